#include "components/recurrence/recurrence_expansion.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <numeric>

namespace zarizo {

namespace {

using civil::kSecondsPerDay;

// No period starting after this day is expanded; this ends every endless
// rule, and every rule that never matches, at a known place.
constexpr std::int64_t kLastYear = 9999;
constexpr std::int64_t kLastDay = civil::daysFromCivil(kLastYear, 12, 31);

// The Gregorian calendar repeats every 400 years (146097 days, a whole number
// of weeks, and the week numbering with it). A rule whose periods have all
// been empty for a whole such cycle, aligned to its interval, can never match.
constexpr std::int64_t kCycleDays = 146097;

std::int64_t saturatingLcm(std::int64_t a, std::int64_t b) {
  const std::int64_t g = std::gcd(a, b);
  const std::int64_t q = a / g;
  if (q > std::numeric_limits<std::int64_t>::max() / b)
    return std::numeric_limits<std::int64_t>::max();
  return q * b;
}

std::int64_t ceilDivPositive(std::int64_t a, std::int64_t b) {
  return a <= 0 ? 0 : (a + b - 1) / b;
}

constexpr std::uint32_t fullMonthMask(int days) {
  return ((1u << days) - 1u) << 1;
}

// len (<= 32) bits of a bitmap from bit index pos.
std::uint32_t extractBits(const std::uint64_t *words, int pos, int len) {
  const int word = pos >> 6;
  const int shift = pos & 63;
  std::uint64_t v = words[word] >> shift;
  if (shift != 0 && shift + len > 64)
    v |= words[word + 1] << (64 - shift);
  return static_cast<std::uint32_t>(v & ((1ull << len) - 1ull));
}

void setBit(std::uint64_t *words, int pos) {
  words[pos >> 6] |= 1ull << (pos & 63);
}

// Ascending unique values of list within [lo, hi], written to out; returns the
// count. A value of foldFrom counts as hi.
template <std::size_t N>
int sortedUnique(const std::vector<int> &list, int lo, int hi, std::array<std::uint8_t, N> &out,
                 std::uint64_t &mask, int foldFrom = -1) {
  mask = 0;
  for (int v : list)
    if (v >= lo && v <= hi)
      mask |= 1ull << v;
    else if (v == foldFrom)
      mask |= 1ull << hi;
  int n = 0;
  for (std::uint64_t bits = mask; bits != 0; bits &= bits - 1)
    out[n++] = static_cast<std::uint8_t>(std::countr_zero(bits));
  return n;
}

// Lowest set bit of mask at or above from (from < 64), or -1.
int nextBit(std::uint64_t mask, int from) {
  const std::uint64_t bits = mask & (~0ull << from);
  return bits ? std::countr_zero(bits) : -1;
}

} // namespace

RecurrenceExpansion::RecurrenceExpansion(const RecurrenceRule &rule, const CivilDateTime &start,
                                         const ExpansionBounds &bounds, UntilWallClock untilClock) {
  const auto keyOf = [](const CivilDateTime &t) {
    return Key{civil::daysFromCivil(t.year, t.month, t.day) * kSecondsPerDay + t.hour * 3600 + t.minute * 60 +
                   t.second,
               t.microsecond};
  };
  if (rule.until) {
    const QDateTime until =
        untilClock == UntilWallClock::local ? rule.until->toLocalTime() : rule.until->toUTC();
    until_ = keyOf(CivilDateTime::fromWallClock(until));
  }
  if (bounds.after)
    after_ = keyOf(*bounds.after);
  if (bounds.before)
    before_ = keyOf(*bounds.before);
  includeAfter_ = bounds.includeAfter;
  includeBefore_ = bounds.includeBefore;
  start_ = keyOf(start);
  prepare(rule, start);
}

void RecurrenceExpansion::prepare(const RecurrenceRule &rule, const CivilDateTime &s) {
  frequency_ = rule.frequency;
  if (frequencyIndex(frequency_) < 0 || frequencyIndex(frequency_) > 6) {
    done_ = true;
    return;
  }
  // A rule that cannot advance, or must end before its first occurrence, has
  // none. The reader refuses such values; other creators are caught here.
  interval_ = rule.interval.value_or(1);
  if (interval_ < 1 || (rule.count && *rule.count < 1)) {
    done_ = true;
    return;
  }
  if (rule.count)
    remaining_ = *rule.count;
  weekStart_ = rule.weekStart && *rule.weekStart >= 1 && *rule.weekStart <= 7 ? *rule.weekStart : 1;

  // Defaults from the series start.
  const bool noDayFilter =
      rule.byWeekDays.empty() && rule.byMonthDays.empty() && rule.byYearDays.empty() && rule.byWeeks.empty();
  const std::vector<int> startSecond{s.second}, startMinute{s.minute}, startHour{s.hour};
  const std::vector<int> &secondsList =
      rule.bySeconds.empty() && frequency_ < Frequency::secondly ? startSecond : rule.bySeconds;
  const std::vector<int> &minutesList =
      rule.byMinutes.empty() && frequency_ < Frequency::minutely ? startMinute : rule.byMinutes;
  const std::vector<int> &hoursList =
      rule.byHours.empty() && frequency_ < Frequency::hourly ? startHour : rule.byHours;
  std::uint64_t mask = 0;
  // BYSECOND=60 is the leap second RFC 5545 allows for. Wall clocks here have
  // no leap seconds, so 60 stands for the last second the minute has, 59: a
  // rule asking for the end of a minute keeps an occurrence in every minute
  // it names, and never spills into the next minute, hour or day (which
  // would slip past its BYMINUTE, BYHOUR or day filters).
  secondCount_ = sortedUnique(secondsList, 0, 59, seconds_, secondMask_, 60);
  minuteCount_ = sortedUnique(minutesList, 0, 59, minutes_, minuteMask_);
  hourCount_ = sortedUnique(hoursList, 0, 23, hours_, mask);
  hourMask_ = static_cast<std::uint32_t>(mask);

  // Which lists limit the period start and which spread it into a time set.
  std::int64_t unitSeconds = 0;
  switch (frequency_) {
  case Frequency::hourly:
    limitHours_ = !hoursList.empty();
    timeCount_ = minuteCount_ * secondCount_;
    unitSeconds = 3600;
    break;
  case Frequency::minutely:
    limitHours_ = !hoursList.empty();
    limitMinutes_ = !minutesList.empty();
    timeCount_ = secondCount_;
    unitSeconds = 60;
    break;
  case Frequency::secondly:
    limitHours_ = !hoursList.empty();
    limitMinutes_ = !minutesList.empty();
    limitSeconds_ = !secondsList.empty();
    timeCount_ = 1;
    unitSeconds = 1;
    break;
  default:
    timeCount_ = hourCount_ * minuteCount_ * secondCount_;
    break;
  }
  if (timeCount_ == 0 || (limitHours_ && hourCount_ == 0) || (limitMinutes_ && minuteCount_ == 0) ||
      (limitSeconds_ && secondCount_ == 0)) {
    done_ = true;
    return;
  }
  if (timeCount_ <= kTimeTableSize) {
    int n = 0;
    if (frequency_ <= Frequency::daily) {
      for (int h = 0; h < hourCount_; ++h)
        for (int m = 0; m < minuteCount_; ++m)
          for (int sec = 0; sec < secondCount_; ++sec)
            timeTable_[n++] = hours_[h] * 3600 + minutes_[m] * 60 + seconds_[sec];
    } else if (frequency_ == Frequency::hourly) {
      for (int m = 0; m < minuteCount_; ++m)
        for (int sec = 0; sec < secondCount_; ++sec)
          timeTable_[n++] = minutes_[m] * 60 + seconds_[sec];
    } else if (frequency_ == Frequency::minutely) {
      for (int sec = 0; sec < secondCount_; ++sec)
        timeTable_[n++] = seconds_[sec];
    } else {
      timeTable_[0] = 0;
    }
  }

  // Day filters.
  monthsMask_ = 0x1FFE;
  std::vector<int> defaultMonths;
  const std::vector<int> *months = &rule.byMonths;
  if (noDayFilter && frequency_ == Frequency::yearly && rule.byMonths.empty()) {
    defaultMonths = {s.month};
    months = &defaultMonths;
  }
  if (!months->empty()) {
    monthsMask_ = 0;
    for (int m : *months)
      if (m >= 1 && m <= 12)
        monthsMask_ |= static_cast<std::uint16_t>(1u << m);
  }

  std::vector<int> defaultMonthDays;
  const std::vector<int> *monthDays = &rule.byMonthDays;
  if (noDayFilter && (frequency_ == Frequency::monthly || frequency_ == Frequency::yearly)) {
    defaultMonthDays = {s.day};
    monthDays = &defaultMonthDays;
  }
  hasMonthDays_ = !monthDays->empty();
  for (int v : *monthDays)
    for (int length = 28; length <= 31; ++length) {
      const int d = v > 0 ? v : length + 1 + v;
      if (v != 0 && d >= 1 && d <= length)
        monthDayMask_[length - 28] |= 1u << d;
    }

  std::vector<WeekdayRuleEntry> defaultWeekDays;
  const std::vector<WeekdayRuleEntry> *weekDays = &rule.byWeekDays;
  if (noDayFilter && frequency_ == Frequency::weekly) {
    defaultWeekDays = {WeekdayRuleEntry(civil::weekday(s.year, s.month, s.day))};
    weekDays = &defaultWeekDays;
  }
  hasWeekDays_ = !weekDays->empty();
  // Numbers on weekdays count within the month or year; in weekly and finer
  // rules they have nothing to count in and every such weekday passes.
  const bool numbered = frequency_ == Frequency::monthly || frequency_ == Frequency::yearly;
  nthInYear_ = frequency_ == Frequency::yearly && rule.byMonths.empty();
  unsigned plain = 0;
  for (const WeekdayRuleEntry &e : *weekDays) {
    if (e.day < 1 || e.day > 7)
      continue;
    if (!numbered || !e.occurrence) {
      plain |= 1u << e.day;
    } else if (*e.occurrence >= 1 && *e.occurrence <= 53) {
      nthPositive_[e.day] |= 1ull << *e.occurrence;
      hasNth_ = true;
    } else if (*e.occurrence <= -1 && *e.occurrence >= -53) {
      nthNegative_[e.day] |= 1ull << -*e.occurrence;
      hasNth_ = true;
    }
  }
  for (int first = 1; first <= 7; ++first)
    for (int d = 1; d <= 31; ++d)
      if (plain & (1u << ((first - 1 + d - 1) % 7 + 1)))
        plainWeekdayPattern_[first] |= 1u << d;

  hasYearDays_ = !rule.byYearDays.empty();
  for (int leap = 0; leap < 2; ++leap) {
    const int length = 365 + leap;
    for (int v : rule.byYearDays) {
      const int y = v > 0 ? v : length + 1 + v;
      if (v != 0 && y >= 1 && y <= length)
        setBit(yearDayBits_[leap], y);
    }
  }
  hasWeeks_ = !rule.byWeeks.empty();
  for (int v : rule.byWeeks) {
    if (v >= 1 && v <= 53)
      weekPositive_ |= 1ull << v;
    else if (v <= -1 && v >= -53)
      weekNegative_ |= 1ull << -v;
  }

  hasPositions_ = !rule.bySetPositions.empty();
  for (int p : rule.bySetPositions) {
    if (p >= 1 && p <= 366)
      positionsPositive_.push_back(p);
    else if (p <= -1 && p >= -366)
      positionsNegative_.push_back(-p);
  }
  if (hasPositions_) {
    for (auto *list : {&positionsPositive_, &positionsNegative_}) {
      std::sort(list->begin(), list->end());
      list->erase(std::unique(list->begin(), list->end()), list->end());
    }
    // A position beyond the largest period this rule can have never matches.
    const std::int64_t maxDays = frequency_ == Frequency::yearly    ? 366
                                 : frequency_ == Frequency::monthly ? 31
                                 : frequency_ == Frequency::weekly  ? 7
                                                                    : 1;
    int smallest = std::numeric_limits<int>::max();
    if (!positionsPositive_.empty())
      smallest = positionsPositive_.front();
    if (!positionsNegative_.empty())
      smallest = std::min(smallest, positionsNegative_.front());
    if (smallest > maxDays * timeCount_) {
      done_ = true;
      return;
    }
  }

  // The first period, and the cycle after which a rule that never matched
  // never will.
  const std::int64_t startDay = civil::daysFromCivil(s.year, s.month, s.day);
  const std::int64_t n = interval_;
  switch (frequency_) {
  case Frequency::yearly:
    periodYear_ = s.year;
    cycleLimit_ = saturatingLcm(n, 400);
    break;
  case Frequency::monthly:
    periodYear_ = s.year;
    periodMonth_ = s.month;
    cycleLimit_ = saturatingLcm(n, 4800);
    break;
  case Frequency::weekly:
    periodDay_ = startDay - (civil::weekdayFromDays(startDay) - weekStart_ + 7) % 7;
    cycleLimit_ = saturatingLcm(n, kCycleDays / 7);
    break;
  case Frequency::daily:
    periodDay_ = startDay;
    cycleLimit_ = saturatingLcm(n, kCycleDays);
    break;
  default: {
    periodSecond_ = start_.seconds;
    subDailyStep_ = n * unitSeconds;
    cycleLimit_ = saturatingLcm(n, kCycleDays * (kSecondsPerDay / unitSeconds));
    // Every period start has the start's time of day modulo g. When no
    // accepted time of day shares it (every 60 minutes, at minute 30, from
    // :00), the rule never matches: say so now rather than walk 400 years.
    const std::int64_t g = std::gcd(subDailyStep_, kSecondsPerDay);
    const std::int64_t startSod = civil::floorMod(start_.seconds, kSecondsPerDay);
    const std::int64_t fixed = civil::floorMod(startSod, unitSeconds); // below the unit, never changes
    const auto reachable = [&](std::int64_t sod) { return civil::floorMod(sod - startSod, g) == 0; };
    bool any = false;
    for (int h = 0; h < 24 && !any; ++h) {
      if (limitHours_ && !((hourMask_ >> h) & 1u))
        continue;
      if (frequency_ == Frequency::hourly) {
        any = reachable(h * 3600 + fixed);
        continue;
      }
      for (int m = 0; m < 60 && !any; ++m) {
        if (limitMinutes_ && !((minuteMask_ >> m) & 1u))
          continue;
        if (frequency_ == Frequency::minutely) {
          any = reachable(h * 3600 + m * 60 + fixed);
          continue;
        }
        for (int sec = 0; sec < 60 && !any; ++sec)
          any = (!limitSeconds_ || ((secondMask_ >> sec) & 1u)) && reachable(h * 3600 + m * 60 + sec);
      }
    }
    if (!any) {
      done_ = true;
      return;
    }
    break;
  }
  }

  // Nothing before `after` is produced: go straight to the period that holds
  // it. With a count, what the periods passed over hold is taken off the
  // count first, period by period, without producing any of it.
  if (after_ && *after_ > start_) {
    if (!remaining_)
      moveToPeriodOf(*after_);
    else if (!isFinerThanDaily(frequency_))
      skipCountedPeriods();
    else
      skipCountedSubDaily();
  }
  periodIndex0_ = periodUnitIndex();
}

// Every earlier period ends at or before the start of the one moved to.
void RecurrenceExpansion::moveToPeriodOf(const Key &after) {
  const std::int64_t n = interval_;
  const std::int64_t afterDay = civil::floorDiv(after.seconds, kSecondsPerDay);
  const civil::Ymd a = civil::civilFromDays(afterDay);
  switch (frequency_) {
  case Frequency::yearly:
    if (a.year > periodYear_)
      periodYear_ += (a.year - periodYear_) / n * n;
    break;
  case Frequency::monthly: {
    const std::int64_t from = periodYear_ * 12 + periodMonth_ - 1;
    const std::int64_t to = a.year * 12 + a.month - 1;
    if (to > from) {
      const std::int64_t index = from + (to - from) / n * n;
      periodYear_ = civil::floorDiv(index, 12);
      periodMonth_ = static_cast<int>(index - periodYear_ * 12) + 1;
    }
    break;
  }
  case Frequency::weekly: {
    const std::int64_t afterWeek = afterDay - (civil::weekdayFromDays(afterDay) - weekStart_ + 7) % 7;
    if (afterWeek > periodDay_)
      periodDay_ += (afterWeek - periodDay_) / (7 * n) * 7 * n;
    break;
  }
  case Frequency::daily:
    if (afterDay > periodDay_)
      periodDay_ += (afterDay - periodDay_) / n * n;
    break;
  default:
    periodSecond_ += (after.seconds - periodSecond_) / subDailyStep_ * subDailyStep_;
    break;
  }
}

// For a rule with a count whose window lies beyond its first period: the
// occurrences of the start's period (from the start on) and of each whole
// period up to the one holding `after` are counted from the day masks, and
// the expansion resumes at that period with what is left of the count. A
// period's number of occurrences follows from its number of accepted days.
void RecurrenceExpansion::skipCountedPeriods() {
  const std::int64_t n = interval_;
  const std::int64_t firstYear = periodYear_, firstDay = periodDay_;
  const int firstMonth = periodMonth_;
  const std::int64_t first = periodUnitIndex();
  moveToPeriodOf(*after_);
  const std::int64_t targetYear = periodYear_, targetDay = periodDay_;
  const int targetMonth = periodMonth_;
  const std::int64_t target = periodUnitIndex();
  periodYear_ = firstYear;
  periodMonth_ = firstMonth;
  periodDay_ = firstDay;
  const bool beyond = frequency_ <= Frequency::monthly ? firstYear > kLastYear : firstDay > kLastDay;
  if (target == first || beyond)
    return;

  // The start's period: only what is at or after the start counts.
  std::int64_t passed = 0;
  fillDays();
  if (dayCount_ > 0 && sizePeriod()) {
    const std::int64_t startDay = civil::floorDiv(start_.seconds, kSecondsPerDay);
    const int startSod = static_cast<int>(start_.seconds - startDay * kSecondsPerDay);
    if (!hasPositions_) {
      for (int d = 0; d < dayCount_; ++d) {
        if (days_[d].dayNumber > startDay) {
          passed += timeCount_;
        } else if (days_[d].dayNumber == startDay) {
          // Times of a period ascend: find the first at or after the start.
          std::int64_t lo = 0, hi = timeCount_;
          while (lo < hi) {
            const std::int64_t mid = (lo + hi) / 2;
            if (timeAt(mid) < startSod)
              lo = mid + 1;
            else
              hi = mid;
          }
          passed += timeCount_ - lo;
        }
      }
    } else {
      for (const std::int64_t flat : selected_) {
        const Day &day = days_[static_cast<std::size_t>(flat / timeCount_)];
        passed += day.dayNumber * kSecondsPerDay + timeAt(flat % timeCount_) >= start_.seconds;
      }
    }
  }

  // A period's occurrences by its number of accepted days (set positions
  // pick from days times the times of a day).
  std::array<std::int64_t, 373> byDays;
  byDays.fill(-1);
  const auto occurrences = [&](int days) -> std::int64_t {
    if (days == 0)
      return 0;
    if (!hasPositions_)
      return static_cast<std::int64_t>(days) * timeCount_;
    std::int64_t &known = byDays[static_cast<std::size_t>(days)];
    if (known < 0) {
      dayCount_ = days;
      sizePeriod();
      known = periodSize_;
    }
    return known;
  };
  const auto monthDays = [&](std::int64_t year, int month) {
    return std::popcount(masksFor(year).month[month]);
  };
  const auto exhausted = [&] { return passed >= *remaining_; };

  switch (frequency_) {
  case Frequency::yearly:
    for (std::int64_t y = firstYear + n; y < targetYear && y <= kLastYear && !exhausted(); y += n) {
      int days = 0;
      if (masksFor(y).any)
        for (int m = 1; m <= 12; ++m)
          days += monthDays(y, m);
      passed += occurrences(days);
    }
    break;
  case Frequency::monthly:
    for (std::int64_t index = first + n; index < target && !exhausted(); index += n) {
      const std::int64_t y = civil::floorDiv(index, 12);
      if (y > kLastYear)
        break;
      passed += occurrences(monthDays(y, static_cast<int>(index - y * 12) + 1));
    }
    break;
  case Frequency::weekly:
    for (std::int64_t week = firstDay + 7 * n; week < targetDay && week <= kLastDay && !exhausted();
         week += 7 * n) {
      int days = 0;
      civil::Ymd d = civil::civilFromDays(week);
      for (int i = 0; i < 7; ++i) {
        days += dayAccepted(d.year, d.month, d.day);
        if (++d.day > civil::daysInMonth(d.year, d.month)) {
          d.day = 1;
          if (++d.month > 12) {
            d.month = 1;
            ++d.year;
          }
        }
      }
      passed += occurrences(days);
    }
    break;
  default: {
    // Month by month: the accepted days on the interval's grid.
    const std::int64_t perDay = occurrences(1);
    const std::int64_t from = firstDay + n, to = std::min(targetDay, kLastDay + 1);
    civil::Ymd at = civil::civilFromDays(from);
    std::int64_t monthFirst = civil::daysFromCivil(at.year, at.month, 1);
    while (monthFirst < to && !exhausted()) {
      const int length = civil::daysInMonth(at.year, at.month);
      std::uint32_t bits = masksFor(at.year).month[at.month];
      // Days of the month outside [from, to) do not count.
      const std::int64_t lo = std::max<std::int64_t>(from - monthFirst + 1, 1);
      const std::int64_t hi = std::min<std::int64_t>(to - monthFirst, length); // last day that counts
      bits &= hi >= 1 ? ((hi >= 31 ? ~0u : (1u << (hi + 1)) - 1u) & ~((1u << lo) - 1u)) : 0u;
      if (n == 1) {
        passed += std::popcount(bits) * perDay;
      } else {
        for (; bits != 0; bits &= bits - 1)
          if (civil::floorMod(monthFirst - 1 + std::countr_zero(bits) - firstDay, n) == 0)
            passed += perDay;
      }
      monthFirst += length;
      if (++at.month > 12) {
        at.month = 1;
        ++at.year;
      }
    }
    break;
  }
  }

  cursor_ = periodSize_ = 0;
  dayCount_ = 0;
  if (exhausted()) {
    done_ = true;
    return;
  }
  *remaining_ -= passed;
  everMatched_ = everMatched_ || passed > 0;
  periodYear_ = targetYear;
  periodMonth_ = targetMonth;
  periodDay_ = targetDay;
}

// The same for a rule finer than daily whose periods fall at the same times
// of every day (its step divides a day): a whole day before the window holds
// as many occurrences as any other day that passes the day filters. Other
// steps walk.
void RecurrenceExpansion::skipCountedSubDaily() {
  const std::int64_t step = subDailyStep_;
  const std::int64_t first = periodSecond_;
  const std::int64_t periods = (after_->seconds - first) / step; // the index of the period holding `after`
  if (kSecondsPerDay % step != 0 || periods <= 0)
    return;
  dayCount_ = 1;
  const std::int64_t size = sizePeriod() ? periodSize_ : 0;
  cursor_ = periodSize_ = 0;
  dayCount_ = 0;
  if (size == 0)
    return;
  const auto acceptedDay = [&](std::int64_t day) {
    const civil::Ymd d = civil::civilFromDays(day);
    return dayAccepted(d.year, d.month, d.day);
  };
  const auto passes = [&](std::int64_t second) {
    const std::int64_t day = civil::floorDiv(second, kSecondsPerDay);
    const int sod = static_cast<int>(second - day * kSecondsPerDay);
    return acceptedDay(day) && nextAcceptedTimeOfDay(sod) == sod;
  };

  std::int64_t passed = 0;
  // The start's period: only what is at or after the start counts.
  if (passes(first)) {
    const int sod = static_cast<int>(civil::floorMod(first, kSecondsPerDay));
    const int base = frequency_ == Frequency::hourly     ? sod - sod % 3600
                     : frequency_ == Frequency::minutely ? sod - sod % 60
                                                         : sod;
    if (!hasPositions_) {
      std::int64_t lo = 0, hi = timeCount_;
      while (lo < hi) {
        const std::int64_t mid = (lo + hi) / 2;
        if (base + timeAt(mid) < sod)
          lo = mid + 1;
        else
          hi = mid;
      }
      passed += timeCount_ - lo;
    } else {
      dayCount_ = 1;
      sizePeriod();
      for (const std::int64_t flat : selected_)
        passed += base + timeAt(flat) >= sod;
      cursor_ = periodSize_ = 0;
      dayCount_ = 0;
    }
  }

  const std::int64_t perDay = kSecondsPerDay / step;
  std::int64_t dayPeriods = -1; // periods that pass in a day that passes
  for (std::int64_t k = 1; k < periods && passed < *remaining_;) {
    const std::int64_t second = first + k * step;
    const std::int64_t day = civil::floorDiv(second, kSecondsPerDay);
    if (day > kLastDay)
      break;
    if (second - day * kSecondsPerDay < step && k + perDay <= periods) {
      // The day's first period, and the whole day lies before the window.
      if (acceptedDay(day)) {
        if (dayPeriods < 0) {
          dayPeriods = 0;
          for (std::int64_t j = 0; j < perDay; ++j) {
            const int sod = static_cast<int>(second - day * kSecondsPerDay + j * step);
            dayPeriods += nextAcceptedTimeOfDay(sod) == sod;
          }
        }
        passed += dayPeriods * size;
      }
      k += perDay;
      continue;
    }
    passed += passes(second) ? size : 0;
    ++k;
  }

  if (passed >= *remaining_) {
    done_ = true;
    return;
  }
  *remaining_ -= passed;
  everMatched_ = everMatched_ || passed > 0;
  periodSecond_ = first + periods * step;
}

std::int64_t RecurrenceExpansion::periodUnitIndex() const {
  switch (frequency_) {
  case Frequency::yearly:
    return periodYear_;
  case Frequency::monthly:
    return periodYear_ * 12 + periodMonth_ - 1;
  case Frequency::weekly:
    return civil::floorDiv(periodDay_, 7);
  case Frequency::daily:
    return periodDay_;
  default:
    return civil::floorDiv(periodSecond_, subDailyStep_ / interval_);
  }
}

std::int64_t RecurrenceExpansion::elapsedUnits() const {
  return periodUnitIndex() - periodIndex0_;
}

void RecurrenceExpansion::computeYear(std::int64_t year, YearMasks &out) const {
  out.year = year;
  out.any = 0;
  const bool leap = civil::isLeapYear(year);
  const int yearLength = leap ? 366 : 365;
  const std::int64_t jan1 = civil::daysFromCivil(year, 1, 1);
  const int jan1Weekday = civil::weekdayFromDays(jan1);

  std::uint64_t nthBits[7] = {};
  if (hasWeekDays_ && hasNth_ && nthInYear_) {
    for (int w = 1; w <= 7; ++w) {
      if (!nthPositive_[w] && !nthNegative_[w])
        continue;
      const int first = 1 + (w - jan1Weekday + 7) % 7;
      const int total = (yearLength - first) / 7 + 1;
      for (int k = 1; k <= total; ++k)
        if (((nthPositive_[w] >> k) & 1u) || ((nthNegative_[w] >> (total + 1 - k)) & 1u))
          setBit(nthBits, first + 7 * (k - 1));
    }
  }
  // Week numbers follow the rule's week start (RFC 5545: weeks begin on
  // WKST, week 1 being the first with four days in the year); the days at
  // either end of the year may belong to a week of the neighbouring year.
  std::uint64_t weekBits[7] = {};
  if (hasWeeks_) {
    const std::int64_t yearEnd = jan1 + yearLength - 1;
    for (std::int64_t y = year - 1; y <= year + 1; ++y) {
      const std::int64_t week1 = civil::weekOneStart(y, weekStart_);
      const int weeks = civil::weeksInYear(y, weekStart_);
      for (int w = 1; w <= weeks; ++w) {
        const std::int64_t from = week1 + 7 * (w - 1);
        if (from + 6 < jan1 || from > yearEnd)
          continue;
        if (!((weekPositive_ >> w) & 1u) && !((weekNegative_ >> (weeks + 1 - w)) & 1u))
          continue;
        for (std::int64_t d = std::max(from, jan1); d <= std::min(from + 6, yearEnd); ++d)
          setBit(weekBits, static_cast<int>(d - jan1 + 1));
      }
    }
  }

  int before = 0;
  for (int m = 1; m <= 12; ++m) {
    const int length = civil::daysInMonth(year, m);
    const int firstWeekday = (jan1Weekday - 1 + before) % 7 + 1;
    std::uint32_t mask = (monthsMask_ >> m) & 1u ? fullMonthMask(length) : 0u;
    if (mask && hasMonthDays_)
      mask &= monthDayMask_[length - 28];
    if (mask && hasWeekDays_) {
      std::uint32_t weekdays = plainWeekdayPattern_[firstWeekday];
      if (hasNth_) {
        if (nthInYear_) {
          weekdays |= extractBits(nthBits, before + 1, length) << 1;
        } else {
          for (int w = 1; w <= 7; ++w) {
            if (!nthPositive_[w] && !nthNegative_[w])
              continue;
            const int first = 1 + (w - firstWeekday + 7) % 7;
            const int total = (length - first) / 7 + 1;
            for (int k = 1; k <= total; ++k)
              if (((nthPositive_[w] >> k) & 1u) || ((nthNegative_[w] >> (total + 1 - k)) & 1u))
                weekdays |= 1u << (first + 7 * (k - 1));
          }
        }
      }
      mask &= weekdays;
    }
    if (mask && hasYearDays_)
      mask &= extractBits(yearDayBits_[leap ? 1 : 0], before + 1, length) << 1;
    if (mask && hasWeeks_)
      mask &= extractBits(weekBits, before + 1, length) << 1;
    out.month[m] = mask;
    out.firstDay[m] = jan1 + before;
    out.any |= mask;
    before += length;
  }
}

const RecurrenceExpansion::YearMasks &RecurrenceExpansion::masksFor(std::int64_t year) {
  if (cache_[0].year == year)
    return cache_[0];
  if (cache_[1].year == year)
    return cache_[1];
  YearMasks &slot = cache_[cacheNext_];
  cacheNext_ ^= 1;
  computeYear(year, slot);
  return slot;
}

std::optional<std::int64_t> RecurrenceExpansion::nextAcceptedDay(std::int64_t dayNumber) {
  const civil::Ymd from = civil::civilFromDays(dayNumber);
  std::int64_t year = from.year;
  int month = from.month;
  int day = from.day;
  // Masks depend on the year only through its place in the 400-year cycle:
  // 400 empty years in a row mean no day ever passes.
  for (int scanned = 0; scanned <= 400; ++scanned) {
    if (year > kLastYear + 1)
      return std::nullopt;
    const YearMasks &masks = masksFor(year);
    if (masks.any) {
      for (int m = month; m <= 12; ++m) {
        const std::uint32_t bits = masks.month[m] & (m == month ? ~((1u << day) - 1u) : ~0u);
        if (bits)
          return masks.firstDay[m] + std::countr_zero(bits) - 1;
      }
    }
    ++year;
    month = 1;
    day = 1;
  }
  return std::nullopt;
}

int RecurrenceExpansion::nextAcceptedTimeOfDay(int sod) const {
  const std::uint64_t hoursOk = limitHours_ ? hourMask_ : 0xFFFFFFull;
  const std::uint64_t minutesOk = limitMinutes_ ? minuteMask_ : 0x0FFFFFFFFFFFFFFFull;
  const std::uint64_t secondsOk = limitSeconds_ ? secondMask_ : 0x0FFFFFFFFFFFFFFFull;
  const int h = sod / 3600, m = sod / 60 % 60, s = sod % 60;
  const int firstMinute = std::countr_zero(minutesOk);
  const int firstSecond = std::countr_zero(secondsOk);
  const auto nextHour = [&](int from) {
    const int h2 = from < 24 ? nextBit(hoursOk, from) : -1;
    return h2 < 0 ? -1 : h2 * 3600 + firstMinute * 60 + firstSecond;
  };
  const auto nextMinute = [&](int from) {
    const int m2 = from < 60 ? nextBit(minutesOk, from) : -1;
    return m2 < 0 ? nextHour(h + 1) : h * 3600 + m2 * 60 + firstSecond;
  };
  if (!((hoursOk >> h) & 1u))
    return nextHour(h + 1);
  if (!((minutesOk >> m) & 1u))
    return nextMinute(m + 1);
  if (!((secondsOk >> s) & 1u)) {
    const int s2 = s + 1 < 60 ? nextBit(secondsOk, s + 1) : -1;
    return s2 < 0 ? nextMinute(m + 1) : h * 3600 + m * 60 + s2;
  }
  return sod;
}

void RecurrenceExpansion::fillDaysOfMonth(std::int64_t year, int month) {
  const YearMasks &masks = masksFor(year);
  const std::int64_t base = masks.firstDay[month] - 1;
  for (std::uint32_t bits = masks.month[month]; bits != 0; bits &= bits - 1) {
    const int d = std::countr_zero(bits);
    days_[dayCount_++] = Day{base + d, static_cast<std::int32_t>(year), static_cast<std::int16_t>(month),
                             static_cast<std::int16_t>(d)};
  }
}

void RecurrenceExpansion::fillDays() {
  dayCount_ = 0;
  switch (frequency_) {
  case Frequency::yearly:
    if (masksFor(periodYear_).any)
      for (int m = 1; m <= 12; ++m)
        fillDaysOfMonth(periodYear_, m);
    break;
  case Frequency::monthly:
    fillDaysOfMonth(periodYear_, periodMonth_);
    break;
  case Frequency::weekly: {
    // The whole week, also the days of the first week before the series
    // began: set positions are taken over the whole period (RFC 5545), and
    // the candidates before the start are dropped only after that.
    civil::Ymd d = civil::civilFromDays(periodDay_);
    for (int i = 0; i < 7; ++i) {
      if (dayAccepted(d.year, d.month, d.day))
        days_[dayCount_++] = Day{periodDay_ + i, static_cast<std::int32_t>(d.year),
                                 static_cast<std::int16_t>(d.month), static_cast<std::int16_t>(d.day)};
      if (++d.day > civil::daysInMonth(d.year, d.month)) {
        d.day = 1;
        if (++d.month > 12) {
          d.month = 1;
          ++d.year;
        }
      }
    }
    break;
  }
  default: {
    const civil::Ymd d = civil::civilFromDays(periodDay_);
    if (dayAccepted(d.year, d.month, d.day))
      days_[dayCount_++] = Day{periodDay_, static_cast<std::int32_t>(d.year),
                               static_cast<std::int16_t>(d.month), static_cast<std::int16_t>(d.day)};
    break;
  }
  }
}

bool RecurrenceExpansion::sizePeriod() {
  cursor_ = 0;
  cursorDay_ = 0;
  cursorTime_ = 0;
  const std::int64_t total = static_cast<std::int64_t>(dayCount_) * timeCount_;
  if (!hasPositions_) {
    periodSize_ = total;
    return total > 0;
  }
  // Positions count from either end of the period's ordered set; one beyond
  // the set selects nothing (it never wraps round to the other end).
  selected_.clear();
  for (int p : positionsPositive_) {
    if (p > total)
      break;
    selected_.push_back(p - 1);
  }
  const std::size_t positives = selected_.size();
  for (auto it = positionsNegative_.begin(); it != positionsNegative_.end() && *it <= total; ++it)
    selected_.push_back(total - *it);
  // Negative positions come out descending: merge the two ascending runs.
  std::reverse(selected_.begin() + static_cast<std::ptrdiff_t>(positives), selected_.end());
  std::inplace_merge(selected_.begin(), selected_.begin() + static_cast<std::ptrdiff_t>(positives),
                     selected_.end());
  selected_.erase(std::unique(selected_.begin(), selected_.end()), selected_.end());
  periodSize_ = static_cast<std::int64_t>(selected_.size());
  return periodSize_ > 0;
}

void RecurrenceExpansion::jumpTowards(std::int64_t dayNumber) {
  const std::int64_t n = interval_;
  switch (frequency_) {
  case Frequency::yearly: {
    const std::int64_t year = civil::civilFromDays(dayNumber).year;
    periodYear_ += std::max<std::int64_t>(1, ceilDivPositive(year - periodYear_, n)) * n;
    break;
  }
  case Frequency::monthly: {
    const civil::Ymd d = civil::civilFromDays(dayNumber);
    const std::int64_t from = periodYear_ * 12 + periodMonth_ - 1;
    const std::int64_t index =
        from + std::max<std::int64_t>(1, ceilDivPositive(d.year * 12 + d.month - 1 - from, n)) * n;
    periodYear_ = civil::floorDiv(index, 12);
    periodMonth_ = static_cast<int>(index - periodYear_ * 12) + 1;
    break;
  }
  case Frequency::weekly: {
    const std::int64_t week = dayNumber - (civil::weekdayFromDays(dayNumber) - weekStart_ + 7) % 7;
    periodDay_ += std::max<std::int64_t>(1, ceilDivPositive((week - periodDay_) / 7, n)) * 7 * n;
    break;
  }
  default:
    periodDay_ += std::max<std::int64_t>(1, ceilDivPositive(dayNumber - periodDay_, n)) * n;
    break;
  }
}

bool RecurrenceExpansion::findSubDailyPeriod() {
  for (;;) {
    const std::int64_t day = civil::floorDiv(periodSecond_, kSecondsPerDay);
    if (day > kLastDay)
      return false;
    if (!everMatched_ && elapsedUnits() > cycleLimit_)
      return false;
    const int sod = static_cast<int>(periodSecond_ - day * kSecondsPerDay);
    const civil::Ymd d = civil::civilFromDays(day);
    std::int64_t target;
    if (!dayAccepted(d.year, d.month, d.day)) {
      const std::optional<std::int64_t> next = nextAcceptedDay(day + 1);
      if (!next)
        return false;
      target = *next * kSecondsPerDay;
    } else {
      const int tod = nextAcceptedTimeOfDay(sod);
      if (tod == sod) {
        days_[0] = Day{day, static_cast<std::int32_t>(d.year), static_cast<std::int16_t>(d.month),
                       static_cast<std::int16_t>(d.day)};
        dayCount_ = 1;
        timeBase_ = frequency_ == Frequency::hourly     ? sod - sod % 3600
                    : frequency_ == Frequency::minutely ? sod - sod % 60
                                                        : sod;
        return true;
      }
      target = tod < 0 ? (day + 1) * kSecondsPerDay : day * kSecondsPerDay + tod;
    }
    periodSecond_ += ceilDivPositive(target - periodSecond_, subDailyStep_) * subDailyStep_;
  }
}

bool RecurrenceExpansion::loadPeriod() {
  bool advance = started_;
  started_ = true;
  if (isFinerThanDaily(frequency_)) {
    for (;;) {
      if (advance)
        periodSecond_ += subDailyStep_;
      advance = true;
      if (!findSubDailyPeriod())
        return false;
      if (sizePeriod()) {
        everMatched_ = true;
        return true;
      }
    }
  }
  for (;;) {
    if (advance) {
      switch (frequency_) {
      case Frequency::yearly:
        periodYear_ += interval_;
        break;
      case Frequency::monthly: {
        const std::int64_t index = periodYear_ * 12 + periodMonth_ - 1 + interval_;
        periodYear_ = civil::floorDiv(index, 12);
        periodMonth_ = static_cast<int>(index - periodYear_ * 12) + 1;
        break;
      }
      case Frequency::weekly:
        periodDay_ += 7 * interval_;
        break;
      default:
        periodDay_ += interval_;
        break;
      }
    }
    advance = true;
    const bool beyond = frequency_ <= Frequency::monthly ? periodYear_ > kLastYear : periodDay_ > kLastDay;
    if (beyond || (!everMatched_ && elapsedUnits() > cycleLimit_))
      return false;
    fillDays();
    if (dayCount_ > 0 && sizePeriod()) {
      everMatched_ = true;
      return true;
    }
    // Nothing here: go straight to the period holding the next day that passes.
    std::int64_t periodEnd;
    switch (frequency_) {
    case Frequency::yearly:
      periodEnd = civil::daysFromCivil(periodYear_, 12, 31);
      break;
    case Frequency::monthly:
      periodEnd =
          civil::daysFromCivil(periodYear_, periodMonth_, civil::daysInMonth(periodYear_, periodMonth_));
      break;
    case Frequency::weekly:
      periodEnd = periodDay_ + 6;
      break;
    default:
      periodEnd = periodDay_;
      break;
    }
    const std::optional<std::int64_t> next = nextAcceptedDay(periodEnd + 1);
    if (!next)
      return false;
    jumpTowards(*next);
    advance = false;
  }
}

int RecurrenceExpansion::timeAt(std::int64_t index) const {
  if (timeCount_ <= kTimeTableSize)
    return timeTable_[static_cast<std::size_t>(index)];
  const int t = static_cast<int>(index);
  switch (frequency_) {
  case Frequency::hourly:
    return minutes_[t / secondCount_] * 60 + seconds_[t % secondCount_];
  case Frequency::minutely:
    return seconds_[t];
  default:
    return hours_[t / (secondCount_ * minuteCount_)] * 3600 + minutes_[t / secondCount_ % minuteCount_] * 60 +
           seconds_[t % secondCount_];
  }
}

bool RecurrenceExpansion::next(CivilDateTime &out) {
  while (!done_) {
    if (cursor_ >= periodSize_) {
      if (!loadPeriod()) {
        done_ = true;
        return false;
      }
      continue;
    }
    int dayIndex;
    std::int64_t timeIndex;
    if (!hasPositions_) {
      dayIndex = cursorDay_;
      timeIndex = cursorTime_;
      if (++cursorTime_ == timeCount_) {
        cursorTime_ = 0;
        ++cursorDay_;
      }
    } else {
      const std::int64_t flat = selected_[static_cast<std::size_t>(cursor_)];
      dayIndex = static_cast<int>(flat / timeCount_);
      timeIndex = flat % timeCount_;
    }
    ++cursor_;
    const Day &day = days_[static_cast<std::size_t>(dayIndex)];
    const int sod = timeBase_ + timeAt(timeIndex);
    const Key candidate{day.dayNumber * kSecondsPerDay + sod, start_.micro};
    if (until_ && candidate > *until_) {
      done_ = true;
      return false;
    }
    if (before_ && (includeBefore_ ? candidate > *before_ : candidate >= *before_)) {
      done_ = true;
      return false;
    }
    if (candidate < start_)
      continue;
    const bool produce = !after_ || (includeAfter_ ? candidate >= *after_ : candidate > *after_);
    if (remaining_ && --*remaining_ <= 0)
      done_ = true;
    if (produce) {
      out = CivilDateTime{day.year, day.month, day.day, sod / 3600, sod / 60 % 60, sod % 60, start_.micro};
      return true;
    }
    if (++passedOver_ > kMaxPassedOver) {
      done_ = true;
      return false;
    }
  }
  return false;
}

RecurrenceExpansion getRecurrenceRuleInstances(const RecurrenceRule &rule, const CivilDateTime &start,
                                               const std::optional<CivilDateTime> &after, bool includeAfter,
                                               const std::optional<CivilDateTime> &before, bool includeBefore,
                                               UntilWallClock untilClock) {
  return RecurrenceExpansion(rule, start, ExpansionBounds{after, includeAfter, before, includeBefore},
                             untilClock);
}

} // namespace zarizo
