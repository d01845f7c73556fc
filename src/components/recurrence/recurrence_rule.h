#pragma once

#include "components/recurrence/frequency.h"
#include "components/recurrence/weekday_rule_entry.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarizo {

class RecurrenceInstances;
class RuleWording;

// How a rule is written as RRULE text.
struct RuleTextWriteOptions {
  // Write UNTIL with a trailing "Z". Every writer of stored or sent rules sets it.
  bool untilIsUtc = false;
};

// The named arguments of RecurrenceRule::copyWith: a given value replaces the
// field; a clear flag removes the field and wins over a value given with it.
struct RecurrenceRuleChanges {
  std::optional<Frequency> frequency{};
  std::optional<QDateTime> until{};
  bool clearUntil = false;
  std::optional<int> count{};
  bool clearCount = false;
  std::optional<int> interval{};
  bool clearInterval = false;
  std::optional<std::vector<int>> bySeconds{};
  std::optional<std::vector<int>> byMinutes{};
  std::optional<std::vector<int>> byHours{};
  std::optional<std::vector<WeekdayRuleEntry>> byWeekDays{};
  std::optional<std::vector<int>> byMonthDays{};
  std::optional<std::vector<int>> byYearDays{};
  std::optional<std::vector<int>> byWeeks{};
  std::optional<std::vector<int>> byMonths{};
  std::optional<std::vector<int>> bySetPositions{};
};

// The named arguments of RecurrenceRule::getInstances. All date-times are read
// as wall-clock values in local time.
struct RecurrenceInstanceQuery {
  QDateTime start{};
  std::optional<QDateTime> after{};
  std::optional<QDateTime> before{};
  // With after: produce occurrences at after (true) or only later ones (false).
  bool includeAfter = false;
  // With before: produce an occurrence exactly at before.
  bool includeBefore = false;
};

// An RFC 5545 repeat rule. A plain value: lists keep the order and duplicates
// they were given (that order is what is written back), the constructor
// checks nothing and the RRULE reader enforces the ranges. `until` is held in
// UTC; at most one of `until` and `count` is set.
struct RecurrenceRule {
  Frequency frequency = Frequency::daily;
  std::optional<QDateTime> until{};
  std::optional<int> count{};
  std::optional<int> interval{};
  std::vector<int> bySeconds{};
  std::vector<int> byMinutes{};
  std::vector<int> byHours{};
  std::vector<WeekdayRuleEntry> byWeekDays{};
  std::vector<int> byMonthDays{};
  std::vector<int> byYearDays{};
  std::vector<int> byWeeks{};
  std::vector<int> byMonths{};
  std::vector<int> bySetPositions{};
  // WKST, Monday = 1 ... Sunday = 7; absent means Monday. Weekly periods
  // begin on it, and BYWEEKNO numbers weeks that begin on it.
  std::optional<int> weekStart{};

  bool hasBySeconds() const { return !bySeconds.empty(); }
  bool hasByMinutes() const { return !byMinutes.empty(); }
  bool hasByHours() const { return !byHours.empty(); }
  bool hasByWeekDays() const { return !byWeekDays.empty(); }
  bool hasByMonthDays() const { return !byMonthDays.empty(); }
  bool hasByYearDays() const { return !byYearDays.empty(); }
  bool hasByWeeks() const { return !byWeeks.empty(); }
  bool hasByMonths() const { return !byMonths.empty(); }

  // weekStart is carried over unchanged.
  RecurrenceRule copyWith(const RecurrenceRuleChanges &changes) const;

  // Reads one RRULE content line; throws RuleFormatError (or one of its
  // subclasses) with the reader's message on bad input.
  static RecurrenceRule fromString(std::string_view text);
  static RecurrenceRule fromString(const QString &text);
  static RecurrenceRule fromString(const char *text) { return fromString(std::string_view(text)); }
  // The RRULE content line, "RRULE:FREQ=...".
  QString toString(const RuleTextWriteOptions &options = RuleTextWriteOptions()) const;
  std::string toStdString(const RuleTextWriteOptions &options = RuleTextWriteOptions()) const;

  // The jCal recur object; fromJson reads it back (throws RuleFormatError).
  nlohmann::ordered_json toJson() const;
  static RecurrenceRule fromJson(const nlohmann::ordered_json &json);

  // One English sentence, e.g. "Every other week on Monday & Friday, 5 times".
  QString toText(const RuleWording &wording) const;

  // The occurrences from query.start on, lazily, in chronological order, in
  // floating local time: the wall-clock fields of the inputs are expanded and
  // given back as local date-times with the same wall-clock fields (seconds
  // and below are zero on output).
  RecurrenceInstances getInstances(const RecurrenceInstanceQuery &query) const;
  // Every occurrence from start, as a list. Meant for series with a count; an
  // endless rule runs up to the year 9999.
  QList<QDateTime> getAllInstances(const QDateTime &start) const;

  // Equality leaves weekStart out: a week start of its own does not make a
  // rule another rule for the editors and stores that compare them.
  friend bool operator==(const RecurrenceRule &a, const RecurrenceRule &b);
  std::size_t hashCode() const;
};

// Whether a numbered weekday ("2nd Tuesday") takes the new day's number when a
// series moves, or keeps its own.
enum class WeekdayOrdinals { keep, followNewDay };

// The rule's day lists moved from one occurrence's day to the new start: a
// month day, year day, week number (counted from the rule's week start),
// month or weekday equal to the old day's becomes the new day's; every other
// entry stays.
RecurrenceRule reaimRule(const RecurrenceRule &rule, const QDateTime &from, const QDateTime &newStart,
                         WeekdayOrdinals ordinals);

} // namespace zarizo

template <> struct std::hash<zarizo::RecurrenceRule> {
  std::size_t operator()(const zarizo::RecurrenceRule &rule) const noexcept { return rule.hashCode(); }
};
