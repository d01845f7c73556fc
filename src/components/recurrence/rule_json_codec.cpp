/*
 * Turns a repeat rule into a jCal recur object and back. Writing adds only the members the rule
 * has and checks no ranges; reading checks types and ranges and throws RuleFormatError at the
 * first problem, so no half-read rule gets out. The integer lists are read through one table,
 * while weekdays, until and the week start have their own steps. Range checks come from
 * rule_text_detail, and weekday entries go through WeekdayRuleEntryCodec. RecurrenceRule::toJson
 * and fromJson are the entry points at the end.
 */
#include "components/recurrence/rule_json_codec.h"

#include "components/recurrence/civil_date_time.h"
#include "components/recurrence/rule_text_codec.h"

#include <cstdio>

namespace zarizo {

namespace {

// The member pointer lets one loop in the reader fill whichever vector a JSON member belongs to.
struct JsonListMember {
  const char *member;
  std::string_view part; // the RRULE part, for the range check
  std::vector<int> RecurrenceRule::*field;
};

// Names must match those RuleJsonWriter::write uses: the reader ignores members it does not know,
// so a mismatch would drop a list silently. The weekday list is not here because its elements are
// texts.
constexpr JsonListMember kJsonLists[] = {
    {"bysecond", "BYSECOND", &RecurrenceRule::bySeconds},
    {"byminute", "BYMINUTE", &RecurrenceRule::byMinutes},
    {"byhour", "BYHOUR", &RecurrenceRule::byHours},
    {"bymonthday", "BYMONTHDAY", &RecurrenceRule::byMonthDays},
    {"byyearday", "BYYEARDAY", &RecurrenceRule::byYearDays},
    {"byweekno", "BYWEEKNO", &RecurrenceRule::byWeeks},
    {"bymonth", "BYMONTH", &RecurrenceRule::byMonths},
    {"bysetpos", "BYSETPOS", &RecurrenceRule::bySetPositions},
};

// Works from the instant, so the text is in UTC whatever zone the value carries; no "Z" is written
// and milliseconds are dropped. Years outside 0 to 9999 come out longer than the shape readUntil
// accepts.
std::string untilText(const QDateTime &until) {
  // Rounding down keeps the second of day non-negative before 1970: -1 ms gives second -1, day -1
  // and second of day 86399, which is 1969-12-31T23:59:59.
  const std::int64_t seconds = civil::floorDiv(until.toMSecsSinceEpoch(), 1000);
  const std::int64_t days = civil::floorDiv(seconds, civil::kSecondsPerDay);
  const std::int64_t sod = seconds - days * civil::kSecondsPerDay;
  const civil::Ymd d = civil::civilFromDays(days);
  char buffer[64];
  const long long year = d.year;
  std::snprintf(buffer, sizeof buffer, "%s%04lld-%02d-%02dT%02lld:%02lld:%02lld", year < 0 ? "-" : "",
                year < 0 ? -year : year, d.month, d.day, static_cast<long long>(sod / 3600),
                static_cast<long long>(sod / 60 % 60), static_cast<long long>(sod % 60));
  return buffer;
}

[[noreturn]] void fail(const std::string &member, const std::string &why) {
  throw RuleFormatError("Invalid member \"" + member + "\" in recurrence JSON (" + why + ")");
}

int readInt(const nlohmann::ordered_json &value, const std::string &member) {
  if (!value.is_number_integer())
    fail(member, "not an integer");
  // Read wide first, so that 2147483648 is still itself when the range is tested and the narrowing
  // cast cannot change a value that passed.
  const long long n = value.get<long long>();
  if (n < -2147483647LL - 1 || n > 2147483647LL)
    fail(member, "out of range");
  return static_cast<int>(n);
}

// Text with and without the "Z" is read as UTC alike. The result is written only on success.
bool readUntil(const std::string &text, QDateTime &out) {
  // Exactly YYYY-MM-DDTHH:MM:SS, optionally with a "Z".
  static constexpr char kShape[] = "dddd-dd-ddTdd:dd:dd";
  const std::size_t length = sizeof kShape - 1;
  if (text.size() != length && !(text.size() == length + 1 && text.back() == 'Z'))
    return false;
  // In the shape, "d" stands for a digit and other characters for themselves. Passing this loop is
  // what lets field() below subtract '0' without checking.
  for (std::size_t i = 0; i < length; ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kShape[i] == 'd' ? !digit : text[i] != kShape[i])
      return false;
  }
  const auto field = [&](std::size_t at, std::size_t width) {
    int v = 0;
    for (std::size_t i = at; i < at + width; ++i)
      v = v * 10 + (text[i] - '0');
    return v;
  };
  const int y = field(0, 4), mo = field(5, 2), d = field(8, 2), h = field(11, 2), mi = field(14, 2),
            s = field(17, 2);
  // The month is tested before the day so that daysInMonth is asked about months 1 to 12 only. A
  // leap second, written as 60, is refused.
  if (mo < 1 || mo > 12 || d < 1 || d > civil::daysInMonth(y, mo) || h > 23 || mi > 59 || s > 59)
    return false;
  const std::int64_t seconds =
      civil::daysFromCivil(y, mo, d) * civil::kSecondsPerDay + h * 3600 + mi * 60 + s;
  out = QDateTime::fromMSecsSinceEpoch(seconds * 1000, Qt::UTC);
  return true;
}

} // namespace

nlohmann::ordered_json RuleJsonWriter::write(const RecurrenceRule &rule) {
  // An ordered object keeps insertion order, so the order of the statements below is the order of
  // members in the output.
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["freq"] = std::string(rruleName(rule.frequency));
  if (rule.until)
    json["until"] = untilText(*rule.until);
  if (rule.count)
    json["count"] = *rule.count;
  if (rule.interval)
    json["interval"] = *rule.interval;
  const auto list = [&](const char *member, const std::vector<int> &values) {
    // An empty list is left out, which reads back as an empty list.
    if (!values.empty())
      json[member] = values;
  };
  list("bysecond", rule.bySeconds);
  list("byminute", rule.byMinutes);
  list("byhour", rule.byHours);
  if (!rule.byWeekDays.empty()) {
    nlohmann::ordered_json days = nlohmann::ordered_json::array();
    for (const WeekdayRuleEntry &e : rule.byWeekDays)
      days.push_back(WeekdayRuleEntryCodec::encode(e));
    json["byday"] = std::move(days);
  }
  list("bymonthday", rule.byMonthDays);
  list("byyearday", rule.byYearDays);
  list("byweekno", rule.byWeeks);
  list("bymonth", rule.byMonths);
  list("bysetpos", rule.bySetPositions);
  if (rule.weekStart)
    json["wkst"] = std::string(rule_text_detail::weekdayCode(*rule.weekStart));
  return json;
}

RecurrenceRule RuleJsonReader::read(const nlohmann::ordered_json &json) {
  if (!json.is_object())
    throw RuleFormatError("Recurrence JSON is not an object");
  RecurrenceRule rule;
  const auto freq = json.find("freq");
  // The type is tested before get, here and below, because nlohmann's own type error is not a
  // RuleFormatError and callers are promised the latter.
  if (freq == json.end() || !freq->is_string())
    throw RuleFormatError("Frequency was not provided in recurrence JSON");
  const std::optional<Frequency> f = frequencyFromRruleName(freq->get<std::string>());
  if (!f)
    fail("freq", "Invalid frequency: \"" + freq->get<std::string>() + "\".");
  rule.frequency = *f;

  if (const auto until = json.find("until"); until != json.end()) {
    QDateTime value;
    if (!until->is_string() || !readUntil(until->get<std::string>(), value))
      fail("until", "not a date-time YYYY-MM-DDTHH:MM:SS");
    rule.until = value;
  }
  for (const char *member : {"count", "interval"}) {
    const auto it = json.find(member);
    if (it == json.end())
      continue;
    const int n = readInt(*it, member);
    // An empty text means the value is accepted; otherwise it is the reason passed on in the
    // exception. The list check further down works the same way.
    const std::string problem = rule_text_detail::checkCountOrInterval(n);
    if (!problem.empty())
      fail(member, problem);
    (std::string_view(member) == "count" ? rule.count : rule.interval) = n;
  }
  // Refused here because the rule itself does not enforce that at most one of the two is set.
  if (rule.until && rule.count)
    throw RuleFormatError("Only one of \"until\" and \"count\" may be set in recurrence JSON");

  // jCal allows a single value where a list has one element.
  const auto elements = [](const nlohmann::ordered_json &value) {
    // Gives back an array by value, which the range-for loops keep alive while they run. With
    // "bymonth": 3 the loop sees [3]; a null or an object is wrapped too and then refused by the
    // element's type check.
    return value.is_array() ? value : nlohmann::ordered_json::array({value});
  };
  for (const JsonListMember &list : kJsonLists) {
    const auto it = json.find(list.member);
    if (it == json.end())
      continue;
    std::vector<int> &values = rule.*(list.field);
    for (const auto &element : elements(*it)) {
      const int n = readInt(element, list.member);
      const std::string problem = rule_text_detail::checkListValue(list.part, n);
      if (!problem.empty())
        fail(list.member, problem);
      // Appended as given, so order and duplicates survive a round trip.
      values.push_back(n);
    }
  }
  if (const auto byday = json.find("byday"); byday != json.end()) {
    for (const auto &element : elements(*byday)) {
      if (!element.is_string())
        fail("byday", "not a weekday text");
      // Caught and thrown again through fail, so that the message names the "byday" member as well
      // as the decoder's reason.
      try {
        rule.byWeekDays.push_back(WeekdayRuleEntryCodec::decode(element.get<std::string>()));
      } catch (const RuleFormatError &e) {
        fail("byday", e.what());
      }
    }
  }
  if (const auto wkst = json.find("wkst"); wkst != json.end()) {
    // Zero stands for both a value that is not text and a code that is not a weekday, so "wkst": 1
    // fails although 1 is Monday inside the rule.
    const int day = wkst->is_string() ? rule_text_detail::weekdayFromCode(wkst->get<std::string>()) : 0;
    if (day == 0)
      fail("wkst", "not a weekday code");
    rule.weekStart = day;
  }
  return rule;
}

nlohmann::ordered_json RecurrenceRule::toJson() const {
  return RuleJsonWriter::write(*this);
}

RecurrenceRule RecurrenceRule::fromJson(const nlohmann::ordered_json &json) {
  return RuleJsonReader::read(json);
}

} // namespace zarizo
