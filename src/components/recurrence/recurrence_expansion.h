#pragma once

#include "components/recurrence/civil_date_time.h"
#include "components/recurrence/recurrence_rule.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace zarizo {

// Bounds of an expansion, as wall-clock values.
struct ExpansionBounds {
  std::optional<CivilDateTime> after{};
  bool includeAfter = false;
  std::optional<CivilDateTime> before{};
  bool includeBefore = false;
};

// How the rule's UTC `until` becomes a wall-clock bound: through local time
// (what getInstances does: a series ending at 17:00Z ends at the local wall
// clock of that instant), or by taking its UTC fields as they are.
enum class UntilWallClock { local, utc };

// The occurrences of a rule from a series start, on wall-clock values, one
// period at a time: nothing is computed before it is asked for, and the work
// per period is bounded by the period's own size, never by how far the next
// match is. Occurrences come in strictly ascending order.
class RecurrenceExpansion {
public:
  RecurrenceExpansion(const RecurrenceRule &rule, const CivilDateTime &start,
                      const ExpansionBounds &bounds = {}, UntilWallClock untilClock = UntilWallClock::local);

  // The next occurrence, or false at the end of the series.
  bool next(CivilDateTime &out);
  std::optional<CivilDateTime> next() {
    CivilDateTime value;
    if (next(value))
      return value;
    return std::nullopt;
  }

private:
  // A point of the expansion: seconds since 1970-01-01 on the wall clock plus
  // the sub-second part.
  struct Key {
    std::int64_t seconds = 0;
    int micro = 0;
    friend auto operator<=>(const Key &, const Key &) = default;
  };
  struct Day {
    std::int64_t dayNumber;
    std::int32_t year;
    std::int16_t month;
    std::int16_t day;
  };
  struct YearMasks {
    std::int64_t year = INT64_MIN;
    // Bit d set: day d of month m passes every day filter.
    std::uint32_t month[13] = {};
    std::int64_t firstDay[13] = {}; // day number of the 1st of each month
    std::uint32_t any = 0;
  };

  void prepare(const RecurrenceRule &rule, const CivilDateTime &start);
  void computeYear(std::int64_t year, YearMasks &out) const;
  const YearMasks &masksFor(std::int64_t year);
  bool dayAccepted(std::int64_t year, int month, int day) {
    return (masksFor(year).month[month] >> day) & 1u;
  }
  // First accepted day at or after dayNumber, or nullopt when there is none
  // before the year bound (or ever).
  std::optional<std::int64_t> nextAcceptedDay(std::int64_t dayNumber);
  // Smallest second of the day >= sod whose hour/minute/second pass the
  // limiting lists of a sub-daily rule, or -1 when none is left that day.
  int nextAcceptedTimeOfDay(int sod) const;

  bool loadPeriod();
  bool findSubDailyPeriod();
  void fillDaysOfMonth(std::int64_t year, int month);
  void fillDays();
  bool sizePeriod();
  int timeAt(std::int64_t index) const;
  std::int64_t elapsedUnits() const;
  std::int64_t periodUnitIndex() const;
  void jumpTowards(std::int64_t dayNumber);
  void moveToPeriodOf(const Key &after);
  void skipCountedPeriods();
  void skipCountedSubDaily();

  // --- prepared rule ---
  Frequency frequency_ = Frequency::daily;
  std::int64_t interval_ = 1;
  std::optional<std::int64_t> remaining_;
  std::optional<Key> until_;
  std::optional<Key> after_;
  bool includeAfter_ = false;
  std::optional<Key> before_;
  bool includeBefore_ = false;
  Key start_;
  int weekStart_ = 1;

  std::uint16_t monthsMask_ = 0; // bit m; 0 = any month
  bool hasMonthDays_ = false;
  std::uint32_t monthDayMask_[4] = {}; // per month length 28..31
  bool hasWeekDays_ = false;
  std::uint32_t plainWeekdayPattern_[8] = {}; // per weekday of the 1st: days 1..31 with a plain weekday
  std::uint64_t nthPositive_[8] = {};         // per weekday: bit n for occurrence n
  std::uint64_t nthNegative_[8] = {};         // per weekday: bit n for occurrence -n
  bool hasNth_ = false;
  bool nthInYear_ = false; // numbered weekdays count within the year
  bool hasYearDays_ = false;
  std::uint64_t yearDayBits_[2][7] = {}; // [leap]: bit y = day of year y passes
  bool hasWeeks_ = false;
  std::uint64_t weekPositive_ = 0, weekNegative_ = 0;

  // Times of day: ascending, unique values of each list (after defaults).
  std::array<std::uint8_t, 60> hours_{}, minutes_{}, seconds_{};
  int hourCount_ = 0, minuteCount_ = 0, secondCount_ = 0;
  std::uint32_t hourMask_ = 0;
  std::uint64_t minuteMask_ = 0, secondMask_ = 0;
  bool limitHours_ = false, limitMinutes_ = false, limitSeconds_ = false;
  // Offsets in seconds of one period's times from the period's base, for
  // small time sets; larger ones are computed from the lists.
  static constexpr int kTimeTableSize = 256;
  std::array<std::int32_t, kTimeTableSize> timeTable_{};
  int timeCount_ = 0;

  std::vector<int> positionsPositive_; // ascending, 1-based
  std::vector<int> positionsNegative_; // ascending magnitudes
  bool hasPositions_ = false;

  // --- iteration state ---
  bool done_ = false;
  // Occurrences passed over one by one before the asked window (`after`).
  // A series with a COUNT reaches a far window by counting whole periods
  // off it, except a sub-daily one whose step does not divide a day; such a
  // series with a huge COUNT (a hostile invite reads
  // "FREQ=HOURLY;INTERVAL=7;COUNT=99999999") still walks, and past this
  // many the series is taken to have no occurrence in the window, so that
  // no rule can hold the caller for more than a moment.
  static constexpr std::int64_t kMaxPassedOver = 5'000'000;
  std::int64_t passedOver_ = 0;
  bool started_ = false;
  bool everMatched_ = false;
  std::int64_t cycleLimit_ = 0; // in units of the frequency
  std::int64_t periodIndex0_ = 0;
  std::int64_t periodYear_ = 0;
  int periodMonth_ = 1;
  std::int64_t periodDay_ = 0;    // day number (weekly: first day of the week; daily: the day)
  std::int64_t periodSecond_ = 0; // sub-daily: the period start
  std::int64_t subDailyStep_ = 0;
  int timeBase_ = 0; // seconds of day added to every time offset of the period

  std::array<Day, 372> days_{};
  int dayCount_ = 0;
  std::vector<std::int64_t> selected_; // flat indices chosen by the set positions
  std::int64_t cursor_ = 0;
  std::int64_t periodSize_ = 0;
  int cursorDay_ = 0;
  int cursorTime_ = 0;

  YearMasks cache_[2];
  int cacheNext_ = 0;
};

// The expansion with the bounds given one by one.
RecurrenceExpansion getRecurrenceRuleInstances(const RecurrenceRule &rule, const CivilDateTime &start,
                                               const std::optional<CivilDateTime> &after, bool includeAfter,
                                               const std::optional<CivilDateTime> &before, bool includeBefore,
                                               UntilWallClock untilClock = UntilWallClock::local);

} // namespace zarizo
