/*
 * Words a recurrence rule as one sentence. convert() copies the rule, normalises the copy and then
 * chooses by frequency which lists to mention and in what order. The helper class turns each list
 * into a phrase and collects the phrases in one buffer; it refers to that copy and to the wording,
 * so both must outlive it. Changes to the copy have to come before the lead word is chosen,
 * because that choice depends on whether set positions remain. The frequency phrase finally goes
 * in front, the until or count phrase behind.
 */
#include "components/recurrence/rule_sentence_writer.h"

#include <algorithm>

namespace zarizo {

namespace {

// The phrase methods return an empty string for an empty list and append() drops it, so convert()
// can ask for a part without first checking that the rule has it.
class SentenceParts {
public:
  SentenceParts(const RuleWording &wording, const RecurrenceRule &rule) : w_(wording), r_(rule) {}

  // Each part is appended after one space; an empty list adds nothing.
  void append(const QString &part) {
    if (!part.isEmpty())
      text_ += QLatin1Char(' ') + part;
  }

  QString setPositions() const {
    if (r_.bySetPositions.empty())
      return {};
    return w_.onInstances(numberList(r_.bySetPositions, ListJoinKind::conjunctiveShort, false));
  }
  QString months(LeadWordKind variant = LeadWordKind::simple,
                 ListJoinKind combination = ListJoinKind::conjunctiveShort) const {
    if (r_.byMonths.empty())
      return {};
    return w_.inMonths(numberList(r_.byMonths, combination, true), variant);
  }
  QString weeks(LeadWordKind variant = LeadWordKind::simple,
                ListJoinKind combination = ListJoinKind::conjunctiveShort) const {
    if (r_.byWeeks.empty())
      return {};
    return w_.inWeeks(numberList(r_.byWeeks, combination, false), variant);
  }
  QString yearDays(LeadWordKind variant, ListJoinKind combination = ListJoinKind::conjunctiveShort) const {
    if (r_.byYearDays.empty())
      return {};
    return w_.onDaysOfYear(numberList(r_.byYearDays, combination, false), variant);
  }
  QString monthDays(LeadWordKind variant, DaySuffixKind daysOf = DaySuffixKind::dayAndFrequency,
                    ListJoinKind combination = ListJoinKind::conjunctiveShort) const {
    if (r_.byMonthDays.empty())
      return {};
    return w_.onDaysOfMonth(numberList(r_.byMonthDays, combination, false), daysOf, variant);
  }
  // Passing a frequency does two things: it asks for "every" before the first plain day name, and
  // it fixes the unit an nth weekday is counted in. Without an explicit indicateFrequency, the
  // flag is set when any entry has an occurrence, as in 2TU.
  QString weekDays(LeadWordKind variant, std::optional<Frequency> frequency = std::nullopt,
                   std::optional<bool> indicateFrequency = std::nullopt) const {
    if (r_.byWeekDays.empty())
      return {};
    const bool anyNth = anyHasOccurrence(r_.byWeekDays);
    // "every Monday" where a frequency is named; not for a yearly rule that
    // is narrowed to one week only, where "every" would mislead.
    bool every = frequency.has_value();
    if (frequency == Frequency::yearly && !anyNth && r_.byMonthDays.empty() && r_.byYearDays.empty() &&
        r_.byWeeks.size() == 1 && r_.byMonths.empty())
      every = false;
    std::optional<NthWeekdayUnit> unit;
    if (frequency)
      unit = *frequency == Frequency::monthly ? NthWeekdayUnit::monthly : NthWeekdayUnit::yearly;
    return w_.onDaysOfWeek(weekdayList(every), unit, indicateFrequency.value_or(anyNth), variant);
  }

  QString text(const QString &lead) const { return lead + text_; }

private:
  // Non-negative values ascending, then negative ones ascending; runs of
  // three or more consecutive values become a range.
  QString numberList(const std::vector<int> &values, ListJoinKind combination, bool monthNames) const {
    // Traced with {-1, 3, 1, 2, -2}: ordered becomes 1, 2, 3, -2, -1, and the items are the range
    // 1 to 3, then -2 and -1 singly, since two neighbours are too few for a range.
    std::vector<int> ordered;
    ordered.reserve(values.size());
    for (int v : values)
      if (v >= 0)
        ordered.push_back(v);
    // Taken before the negatives are added, this is the boundary between the two halves, which are
    // sorted separately so that -1 ends up after the positive values.
    const auto split = static_cast<std::ptrdiff_t>(ordered.size());
    for (int v : values)
      if (v < 0)
        ordered.push_back(v);
    std::sort(ordered.begin(), ordered.begin() + split);
    std::sort(ordered.begin() + split, ordered.end());
    const auto name = [&](int v) { return monthNames ? w_.month(v) : w_.ordinal(v); };
    QStringList items;
    for (std::size_t i = 0; i < ordered.size();) {
      std::size_t j = i + 1;
      // Compared as long long so that adding 1 to the largest int cannot overflow. A repeated
      // value does not continue a run, and no run crosses into the negative half, as a negative is
      // never one more than a non-negative.
      while (j < ordered.size() &&
             static_cast<long long>(ordered[j]) == static_cast<long long>(ordered[j - 1]) + 1)
        ++j;
      const std::size_t length = j - i;
      if (length >= 3) {
        items.append(RuleWording::range(name(ordered[i]), name(ordered[j - 1])));
      } else {
        for (std::size_t k = i; k < j; ++k)
          items.append(name(ordered[k]));
      }
      i = j;
    }
    return w_.list(items, combination);
  }

  // The names of one group's weekdays: "weekdays" for Monday to Friday, runs
  // of three or more as ranges; "every " before the first day name when asked.
  QString groupText(std::vector<int> days, bool every) const {
    std::stable_sort(days.begin(), days.end());
    QStringList items;
    const auto &weekdays = RuleWording::weekdays();
    if (std::all_of(weekdays.begin(), weekdays.end(),
                    [&](int d) { return std::find(days.begin(), days.end(), d) != days.end(); })) {
      items.append(w_.weekdaysString());
      // The days now covered by "weekdays" are taken out so they are not named twice. With Monday
      // to Saturday just 6 remains, and since no day name has been used yet, "every " still goes
      // before Saturday when asked for.
      days.erase(std::remove_if(days.begin(), days.end(), [](int d) { return d >= 1 && d <= 5; }),
                 days.end());
    }
    bool firstName = true;
    const auto name = [&](int d) {
      QString text = w_.dayOfWeek(d);
      if (every && firstName)
        text = QStringLiteral("every ") + text;
      firstName = false;
      return text;
    };
    for (std::size_t i = 0; i < days.size();) {
      std::size_t j = i + 1;
      // Sunday (7) never continues a run after Saturday: (6 + 1) mod 7 is 0.
      while (j < days.size() && days[j] == (days[j - 1] + 1) % 7)
        ++j;
      if (j - i >= 3) {
        // Named in a statement of its own because name() changes firstName and the order in which
        // arguments are evaluated is unspecified; inside one call the last day could receive the
        // "every ".
        const QString first = name(days[i]);
        items.append(RuleWording::range(first, name(days[j - 1])));
      } else {
        for (std::size_t k = i; k < j; ++k)
          items.append(name(days[k]));
      }
      i = j;
    }
    return w_.list(items, ListJoinKind::conjunctiveShort);
  }

  QString weekdayList(bool every) const {
    // Groups by occurrence: none (as 0) and positive ascending, then negative ascending.
    const auto rank = [](int occ) { return occ >= 0 ? std::pair{0, occ} : std::pair{1, occ}; };
    std::vector<std::pair<std::optional<int>, std::vector<int>>> groups;
    for (const WeekdayRuleEntry &e : r_.byWeekDays) {
      auto it =
          std::find_if(groups.begin(), groups.end(), [&](const auto &g) { return g.first == e.occurrence; });
      if (it == groups.end()) {
        groups.push_back({e.occurrence, {}});
        it = groups.end() - 1;
      }
      it->second.push_back(e.day);
    }
    std::stable_sort(groups.begin(), groups.end(), [&](const auto &a, const auto &b) {
      return rank(a.first.value_or(0)) < rank(b.first.value_or(0));
    });

    const int firstDay = r_.byWeekDays.front().day;
    const bool sameDay = std::all_of(r_.byWeekDays.begin(), r_.byWeekDays.end(),
                                     [&](const WeekdayRuleEntry &e) { return e.day == firstDay; });
    // "the 1st & last Monday". A list that also holds the plain weekday
    // (MO,1MO) is worded group by group below instead.
    if (sameDay && noneHasOccurrenceMissing()) {
      std::vector<int> occurrences;
      for (const auto &g : groups)
        occurrences.push_back(*g.first);
      return w_.nthDaysOfWeek(occurrences, w_.dayOfWeek(firstDay));
    }
    QStringList items;
    bool allSingle = true;
    for (const auto &[occurrence, days] : groups) {
      // 1MO,2TU has one day per group and gets the short joining; in MO,TU,1FR the first group is
      // itself a list, so the groups are joined with the long form.
      allSingle = allSingle && days.size() == 1;
      if (!occurrence)
        items.append(groupText(days, every));
      else
        items.append(w_.nthDaysOfWeek({*occurrence}, groupText(days, false)));
    }
    return w_.list(items, allSingle ? ListJoinKind::conjunctiveShort : ListJoinKind::conjunctiveLong);
  }

  bool noneHasOccurrenceMissing() const {
    return std::all_of(r_.byWeekDays.begin(), r_.byWeekDays.end(),
                       [](const WeekdayRuleEntry &e) { return e.occurrence.has_value(); });
  }

  const RuleWording &w_;
  const RecurrenceRule &r_;
  QString text_;
};

// True for the seven days, each once and without an occurrence. Seven entries alone do not prove
// that, so each day sets its bit: days 1 to 7 give 2 + 4 + ... + 128 = 0xFE, while a repeated
// Monday leaves another bit clear. The range check comes before the shift, which needs a valid bit
// number.
bool isEveryWeekdayPlain(const std::vector<WeekdayRuleEntry> &days) {
  if (days.size() != 7)
    return false;
  unsigned seen = 0;
  for (const WeekdayRuleEntry &e : days) {
    if (e.occurrence || e.day < 1 || e.day > 7)
      return false;
    seen |= 1u << e.day;
  }
  return seen == 0xFEu;
}

} // namespace

QString RuleSentenceWriter::convert(const RecurrenceRule &original) const {
  RecurrenceRule rule = original;
  if (rule.interval == 1)
    rule.interval.reset();
  // "the last instance of every day of the week" is simply "the last day".
  if (rule.frequency == Frequency::monthly && rule.bySeconds.empty() && rule.byMinutes.empty() &&
      rule.byHours.empty() && isEveryWeekdayPlain(rule.byWeekDays) && rule.byMonthDays.empty() &&
      rule.byYearDays.empty() && rule.byWeeks.empty() && rule.byMonths.empty() &&
      !rule.bySetPositions.empty()) {
    // MONTHLY with all seven days and BYSETPOS=-1 becomes BYMONTHDAY=-1. Clearing the positions
    // also makes the lead word below the simple one.
    rule.byMonthDays = rule.bySetPositions;
    rule.byWeekDays.clear();
    rule.bySetPositions.clear();
  }

  SentenceParts parts(wording_, rule);
  const LeadWordKind v = rule.bySetPositions.empty() ? LeadWordKind::simple : LeadWordKind::instanceOf;
  const bool hasWeekDays = !rule.byWeekDays.empty();
  switch (rule.frequency) {
  case Frequency::daily:
    parts.append(parts.months());
    parts.append(parts.setPositions());
    parts.append(parts.weekDays(v));
    // Weekdays and month days must both match, so Friday with 13 is worded as a Friday that is
    // also the 13th. A date needs to match just one of the numbers, so they are then joined with
    // the disjunctive kind.
    parts.append(parts.monthDays(hasWeekDays ? LeadWordKind::also : v, DaySuffixKind::dayAndFrequency,
                                 hasWeekDays ? ListJoinKind::disjunctive : ListJoinKind::conjunctiveShort));
    break;
  case Frequency::weekly:
    parts.append(parts.months());
    parts.append(parts.setPositions());
    parts.append(parts.weekDays(v));
    break;
  case Frequency::monthly: {
    parts.append(parts.months());
    parts.append(parts.setPositions());
    parts.append(parts.weekDays(v, Frequency::monthly, false));
    const bool negativeDay =
        std::any_of(rule.byMonthDays.begin(), rule.byMonthDays.end(), [](int d) { return d < 0; });
    // 1MO with 13 takes dayAndFrequency, -1 without an nth weekday takes day, and 15 alone takes
    // simple.
    const DaySuffixKind daysOf = anyHasOccurrence(rule.byWeekDays) ? DaySuffixKind::dayAndFrequency
                                 : negativeDay                     ? DaySuffixKind::day
                                                                   : DaySuffixKind::simple;
    parts.append(parts.monthDays(hasWeekDays ? LeadWordKind::also : v, daysOf,
                                 hasWeekDays ? ListJoinKind::disjunctive : ListJoinKind::conjunctiveShort));
    break;
  }
  case Frequency::yearly: {
    parts.append(parts.setPositions());
    // A yearly rule may combine many lists, so the flags note which ones are already worded;
    // whatever is left over is gathered into one closing group of "also" phrases.
    bool monthDaysDone = false, yearDaysDone = false, weeksDone = false, monthsDone = false;
    if (hasWeekDays) {
      // The first Monday with BYMONTH=3 is counted within the month; once month days or year days
      // are present, or no month is given, it is counted within the year.
      const Frequency unit = !rule.byYearDays.empty() || !rule.byMonthDays.empty() ? Frequency::yearly
                             : !rule.byMonths.empty()                              ? Frequency::monthly
                                                                                   : Frequency::yearly;
      parts.append(parts.weekDays(v, unit));
    } else if (!rule.byMonthDays.empty()) {
      parts.append(parts.monthDays(v));
      monthDaysDone = true;
    } else if (!rule.byYearDays.empty()) {
      parts.append(parts.yearDays(v));
      yearDaysDone = true;
    } else if (!rule.byWeeks.empty()) {
      parts.append(parts.weeks(v));
      weeksDone = true;
    } else if (!rule.byMonths.empty()) {
      parts.append(parts.months(v));
      monthsDone = true;
    }
    // Weekdays alone are followed directly by their weeks or, failing that, their months; month
    // days are followed by their months, as in the 25th with BYMONTH=12.
    if (hasWeekDays && rule.byMonthDays.empty() && rule.byYearDays.empty()) {
      if (!rule.byWeeks.empty()) {
        parts.append(parts.weeks());
        weeksDone = true;
      } else if (!rule.byMonths.empty()) {
        parts.append(parts.months());
        monthsDone = true;
      }
    } else if (!hasWeekDays && rule.byYearDays.empty() && !rule.byMonthDays.empty() && rule.byWeeks.empty() &&
               !rule.byMonths.empty()) {
      parts.append(parts.months());
      monthsDone = true;
    }
    // For BYDAY=FR;BYMONTHDAY=13;BYMONTH=10 the weekdays are worded first, neither branch above
    // applies, and the month day and the month are both collected here.
    QStringList others;
    const auto other = [&](bool done, const QString &text) {
      if (!done && !text.isEmpty())
        others.append(text);
    };
    other(monthDaysDone,
          parts.monthDays(LeadWordKind::also, DaySuffixKind::dayAndFrequency, ListJoinKind::disjunctive));
    other(yearDaysDone, parts.yearDays(LeadWordKind::also, ListJoinKind::disjunctive));
    other(weeksDone, parts.weeks(LeadWordKind::also, ListJoinKind::disjunctive));
    other(monthsDone, parts.months(LeadWordKind::also, ListJoinKind::disjunctive));
    if (!others.isEmpty())
      parts.append(RuleWording::defaultList(others, QStringLiteral(", and "), QStringLiteral(" and ")));
    break;
  }
  default:
    // Finer than daily: the frequency phrase and the end only.
    break;
  }

  // An absent interval is worded like an interval of 1. The end is added without a space, so the
  // wording must bring its own separator, and until takes precedence if a rule holds both ends.
  QString sentence = parts.text(wording_.frequencyInterval(rule.frequency, rule.interval.value_or(1)));
  if (rule.until)
    sentence += wording_.until(*rule.until);
  else if (rule.count)
    sentence += wording_.count(*rule.count);
  return sentence;
}

QString RecurrenceRule::toText(const RuleWording &wording) const {
  return RuleSentenceWriter(wording).convert(*this);
}

} // namespace zarizo
