/*
 * Builds the English phrases that make up a sentence about a repeat rule. The base class reads
 * month and weekday names from a locale once, in its constructor, and holds the joining helpers;
 * the English subclass adds the words around them. Most phrase methods take text that is already
 * joined and wrap it in a lead word and a suffix. Nothing changes after construction, so calls
 * need no order.
 */
#include "components/recurrence/rule_wording.h"

#include "components/recurrence/civil_date_time.h"

#include <QLocale>

#include <stdexcept>
#include <string_view>

namespace zarizo {

RuleWording::RuleWording(const QString &localeName) {
  const QLocale locale(localeName);
  // Names are appended in number order, so month m sits at index m - 1 and weekday d at d - 1;
  // month() and dayOfWeek() rely on this.
  for (int m = 1; m <= 12; ++m)
    monthNames_.append(locale.standaloneMonthName(m, QLocale::LongFormat));
  for (int d = 1; d <= 7; ++d)
    weekdayNames_.append(locale.standaloneDayName(d, QLocale::LongFormat));
}

QString RuleWording::defaultList(const QStringList &items, const QString &lastDelimiter,
                                 const QString &twoDelimiter) {
  // The last line calls items.back(), which needs at least one item.
  if (items.isEmpty())
    throw std::invalid_argument("items must not be empty.");
  if (items.size() == 1)
    return items.front();
  if (items.size() == 2)
    return items[0] + twoDelimiter + items[1];
  // A, B, C with ", and " give "A, B, and C"; with " & " they give "A, B & C".
  return items.mid(0, items.size() - 1).join(QStringLiteral(", ")) + lastDelimiter + items.back();
}

QString RuleWording::range(const QString &a, const QString &b) {
  return a + QChar(0x2009) + QChar(0x2013) + QChar(0x2009) + b;
}

QString RuleWording::month(int month) const {
  // A number outside 1-12 comes back as digits, so 13 gives "13" instead of reading past the list.
  return month >= 1 && month <= 12 ? monthNames_[month - 1] : QString::number(month);
}

QString RuleWording::dayOfWeek(int day) const {
  return day >= 1 && day <= 7 ? weekdayNames_[day - 1] : QString::number(day);
}

const std::vector<int> &RuleWording::weekdays() {
  static const std::vector<int> days{1, 2, 3, 4, 5};
  return days;
}

std::shared_ptr<const RuleWordingEn> RuleWordingEn::create() {
  return std::make_shared<const RuleWordingEn>();
}

namespace {

// "in"/"on", "that are also" (+ " in" for months and weeks), "of".
QString leadWord(LeadWordKind variant, const char *simple) {
  switch (variant) {
  case LeadWordKind::also:
    // The string_view makes == compare characters, not addresses. Only "in" is kept after "also":
    // "that are also in January", but "that are also Monday".
    return std::string_view(simple) == "in" ? QStringLiteral("that are also in")
                                            : QStringLiteral("that are also");
  case LeadWordKind::instanceOf:
    return QStringLiteral("of");
  case LeadWordKind::simple:
    break;
  }
  return QString::fromLatin1(simple);
}

} // namespace

QString RuleWordingEn::frequencyInterval(Frequency frequency, int interval) const {
  static const char *const single[] = {"Annually", "Monthly",  "Weekly",  "Daily",
                                       "Hourly",   "Minutely", "Secondly"};
  static const char *const units[] = {"year", "month", "week", "day", "hour", "minute", "second"};
  const int i = frequencyIndex(frequency);
  // The index must fit both arrays, which run from year (0) to second (6); any other value yields
  // a null string.
  if (i < 0 || i > 6)
    return QString();
  if (interval == 1)
    return QString::fromLatin1(single[i]);
  if (interval == 2)
    return QStringLiteral("Every other ") + QString::fromLatin1(units[i]);
  return QStringLiteral("Every %1 %2s").arg(interval).arg(QString::fromLatin1(units[i]));
}

QString RuleWordingEn::until(const QDateTime &until) const {
  const QDate date = until.date();
  // The Julian day less the epoch's own gives the day count that the civil helper splits into
  // year, month and day.
  const civil::Ymd d = civil::civilFromDays(date.toJulianDay() - civil::kJulianDayOfEpoch);
  const int weekday = civil::weekday(d.year, d.month, d.day);
  // Both names go in with one call as %1 and %2; each later arg() fills the lowest marker left, so
  // the day lands in %3 and the year in %4.
  return QStringLiteral(", until %1, %2 %3, %4")
      .arg(dayOfWeek(weekday), month(d.month))
      .arg(d.day)
      .arg(static_cast<qlonglong>(d.year));
}

QString RuleWordingEn::count(int count) const {
  if (count == 1)
    return QStringLiteral(", once");
  if (count == 2)
    return QStringLiteral(", twice");
  return QStringLiteral(", %1 times").arg(count);
}

QString RuleWordingEn::ordinal(int n) const {
  if (n == -1)
    return QStringLiteral("last");
  // Widened before negating, since the lowest int has no positive counterpart in int.
  const long long m = n < 0 ? -static_cast<long long>(n) : n;
  const char *suffix = "th";
  // The % 100 tests keep the teens on "th": 21 gives "21st", but 11 and 111 give "11th" and
  // "111th". A negative n keeps the suffix of its size, so -2 reads "2nd-to-last".
  if (m % 10 == 1 && m % 100 != 11)
    suffix = "st";
  else if (m % 10 == 2 && m % 100 != 12)
    suffix = "nd";
  else if (m % 10 == 3 && m % 100 != 13)
    suffix = "rd";
  QString text = QString::number(m) + QString::fromLatin1(suffix);
  if (n < 0)
    text += QStringLiteral("-to-last");
  return text;
}

QString RuleWordingEn::list(const QStringList &items, ListJoinKind combination) const {
  switch (combination) {
  case ListJoinKind::conjunctiveLong:
    return defaultList(items, QStringLiteral(", and "), QStringLiteral(" and "));
  case ListJoinKind::disjunctive:
    return defaultList(items, QStringLiteral(", or "), QStringLiteral(" or "));
  case ListJoinKind::conjunctiveShort:
    break;
  }
  return defaultList(items, QStringLiteral(" & "), QStringLiteral(" & "));
}

QString RuleWordingEn::onInstances(const QString &text) const {
  return QStringLiteral("on the ") + text + QStringLiteral(" instance");
}

QString RuleWordingEn::inMonths(const QString &text, LeadWordKind variant) const {
  return leadWord(variant, "in") + QLatin1Char(' ') + text;
}

QString RuleWordingEn::inWeeks(const QString &text, LeadWordKind variant) const {
  return leadWord(variant, "in") + QStringLiteral(" the ") + text + QStringLiteral(" week of the year");
}

QString RuleWordingEn::onDaysOfYear(const QString &text, LeadWordKind variant) const {
  return leadWord(variant, "on") + QStringLiteral(" the ") + text + QStringLiteral(" day of the year");
}

QString RuleWordingEn::onDaysOfMonth(const QString &text, DaySuffixKind daysOfVariant,
                                     LeadWordKind variant) const {
  QString suffix;
  // For "1st" the kinds simple, day and dayAndFrequency read "on the 1st", "on the 1st day" and
  // "on the 1st day of the month".
  if (daysOfVariant == DaySuffixKind::day)
    suffix = QStringLiteral(" day");
  else if (daysOfVariant == DaySuffixKind::dayAndFrequency)
    suffix = QStringLiteral(" day of the month");
  return leadWord(variant, "on") + QStringLiteral(" the ") + text + suffix;
}

QString RuleWordingEn::onDaysOfWeek(const QString &text, std::optional<NthWeekdayUnit> frequency,
                                    bool indicateFrequency, LeadWordKind variant) const {
  QString out = leadWord(variant, "on") + QLatin1Char(' ') + text;
  if (indicateFrequency)
    out += frequency == NthWeekdayUnit::monthly ? QStringLiteral(" of the month")
                                                : QStringLiteral(" of the year");
  return out;
}

QString RuleWordingEn::nthDaysOfWeek(const std::vector<int> &occurrences, const QString &text) const {
  // Weekdays without numbers pass through unchanged; defaultList() would throw on the empty list.
  if (occurrences.empty())
    return text;
  QStringList ordinals;
  for (int n : occurrences)
    ordinals.append(ordinal(n));
  // Occurrences {1, -1} with "Monday" give "the 1st & last Monday".
  return QStringLiteral("the ") + defaultList(ordinals, QStringLiteral(" & "), QStringLiteral(" & ")) +
         QLatin1Char(' ') + text;
}

QString RuleWordingEn::weekdaysString() const {
  return QStringLiteral("weekdays");
}

const Provider<const RuleWordingEn> ruleWordingEnProvider("ruleWordingEnProvider",
                                                          [](Ref &) { return RuleWordingEn::create(); });

} // namespace zarizo
