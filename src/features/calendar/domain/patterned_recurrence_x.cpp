/*
 * Translates between Graph's recurrence objects and RecurrenceRule, with one main function for
 * each direction. Both rest on the same two tables, which number weekdays from Monday as 1 and
 * give "last" the ordinal -1. On the way to a rule, unknown weekday or index words are errors,
 * while an unknown pattern type falls back to daily. On the way back, a pattern holds one month,
 * one day of the month and one index, so only the first of several is kept.
 */
#include "features/calendar/domain/patterned_recurrence_x.h"

#include <QDate>
#include <QTimeZone>

namespace zarizo {

namespace {

const char *const graphDayNames[] = {"monday", "tuesday",  "wednesday", "thursday",
                                     "friday", "saturday", "sunday"};

struct GraphIndexWord {
  int ordinal;
  const char *word;
};
const GraphIndexWord graphIndexWords[] = {
    {1, "first"}, {2, "second"}, {3, "third"}, {4, "fourth"}, {-1, "last"}};

std::optional<int> dayNumber(const QString &name) {
  for (int i = 0; i < 7; ++i)
    if (name == QLatin1String(graphDayNames[i]))
      return i + 1;
  return std::nullopt;
}

std::optional<int> indexNumber(const QString &word) {
  for (const GraphIndexWord &w : graphIndexWords)
    if (word == QLatin1String(w.word))
      return w.ordinal;
  return std::nullopt;
}

// Ordinals outside the table, such as 5 or -2, have no Graph word and leave the index unset.
std::optional<QString> indexWord(int ordinal) {
  for (const GraphIndexWord &w : graphIndexWords)
    if (w.ordinal == ordinal)
      return QString::fromLatin1(w.word);
  return std::nullopt;
}

// Adding 7 before the remainder lets 0 stand for Sunday: (0 - 1 + 7) % 7 = 6. A day below -6 would
// give a negative index.
QString dayName(int day) {
  return QString::fromLatin1(graphDayNames[(day - 1 + 7) % 7]);
}

// The absolute and relative forms share a frequency, so recurrenceRule looks at the type text
// again to tell them apart.
Frequency frequencyOf(const std::optional<QString> &type) {
  if (!type)
    return Frequency::daily;
  if (*type == QLatin1String("weekly"))
    return Frequency::weekly;
  if (*type == QLatin1String("absoluteMonthly") || *type == QLatin1String("relativeMonthly"))
    return Frequency::monthly;
  if (*type == QLatin1String("absoluteYearly") || *type == QLatin1String("relativeYearly"))
    return Frequency::yearly;
  return Frequency::daily;
}

} // namespace

namespace PatternedRecurrenceX {

std::optional<int> convertGraphIndexToBySetPos(const std::optional<QString> &index) {
  if (!index)
    return std::nullopt;
  return indexNumber(index->toLower());
}

// Counts in 2025, which has no leap day, so March 1 is 59 + 1 = 60 whatever year the event falls
// in.
int getDayOfYear(int dayOfMonth, int month) {
  return int(QDate(2025, 1, 1).daysTo(QDate(2025, month, 1))) + dayOfMonth;
}

std::pair<int, int> convertByYearDayToMonthDay(int dayOfYear, int year) {
  const int length = QDate::isLeapYear(year) ? 366 : 365;
  // Negative days count back from the year's end: -1 in a 365-day year gives 365 - 1 + 1 = 365,
  // December 31.
  const int n = dayOfYear >= 1 ? dayOfYear : length + dayOfYear + 1;
  const QDate date = QDate(year, 1, 1).addDays(n - 1);
  return {date.month(), date.day()};
}

RecurrenceRule recurrenceRule(const PatternedRecurrence &recurrence) {
  RecurrenceRule rule;
  const std::optional<RecurrencePattern> &pattern = recurrence.pattern;
  const RecurrencePattern p = pattern.value_or(RecurrencePattern());
  rule.frequency = frequencyOf(p.type);
  const QString type = p.type.value_or(QString());
  const bool relative = type == QLatin1String("relativeMonthly") || type == QLatin1String("relativeYearly");

  if (p.firstDayOfWeek) {
    const std::optional<int> day = dayNumber(*p.firstDayOfWeek);
    if (!day)
      throw GraphRecurrenceError("unknown first day of the week: " + p.firstDayOfWeek->toStdString());
    if (*day == 1)
      rule.weekStart = 1;
  }

  std::optional<int> ordinal;
  // The index matters for relative types alone; on other patterns it is ignored, so an unknown
  // word there is no error.
  if (relative && p.index) {
    ordinal = indexNumber(*p.index);
    if (!ordinal)
      throw GraphRecurrenceError("unknown index: " + p.index->toStdString());
  }

  std::vector<int> days;
  for (const QString &name : p.daysOfWeek.value_or(QStringList())) {
    // Lowered first because dayNumber knows only lower-case names.
    const std::optional<int> day = dayNumber(name.toLower());
    if (!day)
      throw GraphRecurrenceError("unknown day of the week: " + name.toStdString());
    days.push_back(*day);
  }

  // One weekday of a relative monthly pattern carries its ordinal ("2TU");
  // several weekdays, and yearly patterns, pick by position instead.
  const bool ordinalInByDay = relative && rule.frequency == Frequency::monthly && days.size() == 1 && ordinal;
  // The second Tuesday of each month becomes the entry (2, 2) with no set position. In a yearly
  // pattern it becomes (2, none) with position 2, and the last of Monday to Friday in a month
  // becomes five plain entries with position -1.
  for (int day : days)
    rule.byWeekDays.emplace_back(day, ordinalInByDay ? ordinal : std::nullopt);
  if (relative && ordinal && !days.empty() && !ordinalInByDay)
    rule.bySetPositions = {*ordinal};

  // Zero counts as unset here and for the month, as no day or month has that number.
  if (p.dayOfMonth && *p.dayOfMonth != 0)
    rule.byMonthDays = {*p.dayOfMonth};
  if (p.month && *p.month != 0)
    rule.byMonths = {*p.month};

  if (recurrence.range) {
    const RecurrenceRange &r = *recurrence.range;
    if (r.type == QStringLiteral("endDate") && r.endDate) {
      const QDate end = QDate::fromString(*r.endDate, QStringLiteral("yyyy-MM-dd"));
      // until lies 24 hours after the end date's local midnight, so that the day itself still
      // falls before it. At UTC+1, 2025-03-10 gives 23:00 UTC on the 10th. A date that does not
      // parse leaves until unset.
      if (end.isValid())
        rule.until = end.startOfDay().toUTC().addSecs(24 * 3600);
    } else if (r.type == QStringLiteral("numbered")) {
      rule.count = r.numberOfOccurrences;
    }
  }
  // Without a pattern, p is an empty record, and copying its unset interval would replace the one
  // the new rule starts with.
  if (pattern)
    rule.interval = p.interval;
  return rule;
}

PatternedRecurrence fromRecurrenceRule(const std::optional<QString> &timeZone, const RecurrenceRule &rule,
                                       const std::optional<QString> &startDate) {
  RecurrencePattern p;
  std::optional<QStringList> names;
  if (rule.hasByWeekDays()) {
    names = QStringList();
    for (const WeekdayRuleEntry &entry : rule.byWeekDays)
      names->append(dayName(entry.day));
  }
  p.daysOfWeek = names;
  switch (rule.frequency) {
  case Frequency::weekly:
    p.type = QStringLiteral("weekly");
    break;
  case Frequency::monthly:
    p.type = rule.hasByMonthDays() ? QStringLiteral("absoluteMonthly") : QStringLiteral("relativeMonthly");
    break;
  case Frequency::yearly:
    p.type = rule.hasByYearDays() || rule.hasByMonthDays() ? QStringLiteral("absoluteYearly")
                                                           : QStringLiteral("relativeYearly");
    break;
  default:
    p.type = QStringLiteral("daily");
    break;
  }
  p.interval = rule.interval.value_or(1);
  // Fills gaps only: byMonths takes precedence for the month and byMonthDays for the day.
  std::optional<std::pair<int, int>> yearDay;
  if (rule.hasByYearDays())
    yearDay = convertByYearDayToMonthDay(rule.byYearDays.front());
  if (rule.hasByMonths())
    p.month = rule.byMonths.front();
  else if (yearDay)
    p.month = yearDay->first;
  if (!names) {
    if (rule.hasByMonthDays())
      p.dayOfMonth = rule.byMonthDays.front();
    else if (yearDay)
      p.dayOfMonth = yearDay->second;
  }
  if (rule.weekStart)
    p.firstDayOfWeek = dayName(*rule.weekStart);
  const bool monthlyOrYearly = rule.frequency == Frequency::monthly || rule.frequency == Frequency::yearly;
  // names is set only when hasByWeekDays() held, which the call to front() below relies on.
  if (monthlyOrYearly && names) {
    const WeekdayRuleEntry &first = rule.byWeekDays.front();
    // A rule written as BYDAY=MO,...,FR;BYSETPOS=-1 (the last weekday) keeps
    // its position; otherwise the first entry's ordinal, none meaning first.
    if (first.occurrence)
      p.index = indexWord(*first.occurrence);
    else if (!rule.bySetPositions.empty())
      p.index = indexWord(rule.bySetPositions.front());
    else
      p.index = indexWord(1);
  } else if (!rule.bySetPositions.empty()) {
    p.index = indexWord(rule.bySetPositions.front());
  }

  RecurrenceRange range;
  if (rule.until)
    range.endDate = rule.until->toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
  range.numberOfOccurrences = rule.count;
  range.recurrenceTimeZone = timeZone;
  range.startDate = startDate;
  // until takes precedence over count in choosing the type, though numberOfOccurrences is filled
  // from count either way.
  range.type = rule.until   ? QStringLiteral("endDate")
               : rule.count ? QStringLiteral("numbered")
                            : QStringLiteral("noEnd");
  return PatternedRecurrence{p, range};
}

} // namespace PatternedRecurrenceX

} // namespace zarizo
