/*
 * Makes edited copies of a repeat rule, passes it to and from RRULE text, opens its expansion,
 * compares and hashes it, and moves its day lists to a new start. Text work goes to RuleTextReader
 * and RuleTextWriter and expansion to RecurrenceExpansion, so what stays here is mostly conversion
 * of inputs. Functions leave the rule they are given unchanged and return new values. Equality and
 * hash cover the same fields and have to change together.
 */
#include "components/recurrence/recurrence_rule.h"

#include "components/recurrence/civil_date_time.h"
#include "components/recurrence/recurrence_instances.h"
#include "components/recurrence/rule_text_codec.h"

#include <QByteArray>

namespace zarizo {

// Neither end condition resets the other here: giving a count to a rule that has an until needs
// clearUntil with it, and the reverse, to keep at most one set. A new until is converted because
// the field is held in UTC.
RecurrenceRule RecurrenceRule::copyWith(const RecurrenceRuleChanges &changes) const {
  RecurrenceRule copy = *this;
  if (changes.frequency)
    copy.frequency = *changes.frequency;
  if (changes.clearUntil)
    copy.until.reset();
  else if (changes.until)
    copy.until = changes.until->toUTC();
  if (changes.clearCount)
    copy.count.reset();
  else if (changes.count)
    copy.count = changes.count;
  if (changes.clearInterval)
    copy.interval.reset();
  else if (changes.interval)
    copy.interval = changes.interval;
  // Generic because byWeekDays has another element type than the int lists. A given but empty list
  // empties the field; only an absent one leaves it as it was.
  const auto replace = [](auto &field, const auto &given) {
    if (given)
      field = *given;
  };
  replace(copy.bySeconds, changes.bySeconds);
  replace(copy.byMinutes, changes.byMinutes);
  replace(copy.byHours, changes.byHours);
  replace(copy.byWeekDays, changes.byWeekDays);
  replace(copy.byMonthDays, changes.byMonthDays);
  replace(copy.byYearDays, changes.byYearDays);
  replace(copy.byWeeks, changes.byWeeks);
  replace(copy.byMonths, changes.byMonths);
  replace(copy.bySetPositions, changes.bySetPositions);
  return copy;
}

RecurrenceRule RecurrenceRule::fromString(std::string_view text) {
  return RuleTextReader().read(text);
}

RecurrenceRule RecurrenceRule::fromString(const QString &text) {
  // Must stay a named local: the string_view below points into its bytes while the reader runs.
  const QByteArray utf8 = text.toUtf8();
  return RuleTextReader().read(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

std::string RecurrenceRule::toStdString(const RuleTextWriteOptions &options) const {
  return RuleTextWriter::write(*this, options);
}

QString RecurrenceRule::toString(const RuleTextWriteOptions &options) const {
  const std::string text = RuleTextWriter::write(*this, options);
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

RecurrenceInstances RecurrenceRule::getInstances(const RecurrenceInstanceQuery &query) const {
  // Floating time: the wall clock of each input in local time is what is
  // expanded, so a series at 09:00 stays at 09:00 across offset changes.
  const auto wallClock = [](const QDateTime &t) { return CivilDateTime::fromWallClock(t.toLocalTime()); };
  ExpansionBounds bounds;
  if (query.after)
    bounds.after = wallClock(*query.after);
  if (query.before)
    bounds.before = wallClock(*query.before);
  bounds.includeAfter = query.includeAfter;
  bounds.includeBefore = query.includeBefore;
  // The expansion keeps prepared values and no reference to the rule, so the returned sequence may
  // outlive it.
  return RecurrenceInstances(
      RecurrenceExpansion(*this, wallClock(query.start), bounds, UntilWallClock::local));
}

QList<QDateTime> RecurrenceRule::getAllInstances(const QDateTime &start) const {
  RecurrenceInstanceQuery query;
  query.start = start;
  return getInstances(query).toList();
}

bool operator==(const RecurrenceRule &a, const RecurrenceRule &b) {
  // Lists compare element by element, so byMonths {1, 2} and {2, 1} make different rules.
  return a.frequency == b.frequency && a.until == b.until && a.count == b.count && a.interval == b.interval &&
         a.bySeconds == b.bySeconds && a.byMinutes == b.byMinutes && a.byHours == b.byHours &&
         a.byWeekDays == b.byWeekDays && a.byMonthDays == b.byMonthDays && a.byYearDays == b.byYearDays &&
         a.byWeeks == b.byWeeks && a.byMonths == b.byMonths && a.bySetPositions == b.bySetPositions;
}

std::size_t RecurrenceRule::hashCode() const {
  std::size_t h = static_cast<std::size_t>(frequencyIndex(frequency)) + 0x9e3779b9u;
  const auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
  // Absent fields mix in 1, 2 or 3, so no count and a count of 2 hash alike. That is a mere
  // collision, which operator== settles.
  mix(until ? static_cast<std::size_t>(until->toMSecsSinceEpoch()) : 1);
  mix(count ? static_cast<std::size_t>(*count) : 2);
  mix(interval ? static_cast<std::size_t>(*interval) : 3);
  for (const std::vector<int> *list :
       {&bySeconds, &byMinutes, &byHours, &byMonthDays, &byYearDays, &byWeeks, &byMonths, &bySetPositions}) {
    // The size goes in first to mark where a list begins: byMinutes {5} gives 0, 1, 5, 0 and
    // byHours {5} gives 0, 0, 1, 5.
    mix(list->size());
    for (int v : *list)
      mix(static_cast<std::size_t>(v));
  }
  mix(byWeekDays.size());
  for (const WeekdayRuleEntry &e : byWeekDays)
    mix(e.hashCode());
  return h;
}

RecurrenceRule reaimRule(const RecurrenceRule &rule, const QDateTime &from, const QDateTime &newStart,
                         WeekdayOrdinals ordinals) {
  // Dates are taken from the inputs as they stand, with no conversion to local time, so both
  // should be in the zone the series is meant in. Entries counted from the end, such as month day
  // -1, never equal the old day's positive number and stay.
  RecurrenceRule r = rule;
  const QDate s = from.date();
  const QDate n = newStart.date();
  for (int &v : r.byMonthDays)
    if (v == s.day())
      v = n.day();
  for (int &v : r.byYearDays)
    if (v == s.dayOfYear())
      v = n.dayOfYear();
  // Week numbers as the rule counts them, from its own week start.
  const int weekStart = rule.weekStart && *rule.weekStart >= 1 && *rule.weekStart <= 7 ? *rule.weekStart : 1;
  // Rebases Qt's Julian day to the epoch day number weekOfDay is given. An absent or out-of-range
  // week start has become Monday by now, as the rule itself checks nothing.
  const auto weekNumber = [weekStart](const QDate &d) {
    return civil::weekOfDay(d.toJulianDay() - civil::kJulianDayOfEpoch, weekStart).week;
  };
  const int oldWeek = weekNumber(s);
  const int newWeek = weekNumber(n);
  for (int &v : r.byWeeks)
    if (v == oldWeek)
      v = newWeek;
  for (int &v : r.byMonths)
    if (v == s.month())
      v = n.month();
  // Days 1 to 7 give 1, 8 to 14 give 2, 29 to 31 give 5.
  const int newOrdinal = (n.day() - 1) / 7 + 1;
  // Moving from Tuesday the 9th to Thursday the 18th turns 2TU into 3TH with followNewDay ((18 -
  // 1) / 7 + 1 = 3) and into 2TH with keep. An entry without a number gets none in either mode.
  for (WeekdayRuleEntry &e : r.byWeekDays)
    if (e.day == s.dayOfWeek())
      e = WeekdayRuleEntry(n.dayOfWeek(), e.occurrence && ordinals == WeekdayOrdinals::followNewDay
                                              ? std::optional<int>(newOrdinal)
                                              : e.occurrence);
  return r;
}

} // namespace zarizo
