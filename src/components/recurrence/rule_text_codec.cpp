/*
 * Reads an RRULE content line into a RecurrenceRule and writes a rule back as such a line. Reading
 * unfolds and scans the line, splits the value at semicolons, notes each known key in a bit mask
 * that exposes duplicates, and converts the part's value; a table gives the key, target list and
 * range of the numeric lists. Conditions that span several parts wait until the loop is over, as
 * parts may come in any order. Helpers report a problem as a non-empty string, which tryRead()
 * wraps into an error value and read() turns into an exception.
 */
#include "components/recurrence/rule_text_codec.h"

#include "components/recurrence/civil_date_time.h"

#include <charconv>

namespace zarizo {

namespace {

// Indexed by day - 1, so Monday is 1 and Sunday 7; both directions of the conversion rely on this
// order.
constexpr std::string_view kWeekdayCodes[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
constexpr const char *kPlusMinus = "\xC2\xB1";  // ±
constexpr const char *kEnDash = "\xE2\x80\x93"; // –

// One numeric BY list. Where negative is true, min and max bound the magnitude: BYMONTHDAY takes
// -31 to -1 and 1 to 31, and 0 fails because its magnitude is below 1.
struct ListPart {
  std::string_view key;
  std::vector<int> RecurrenceRule::*field;
  int min;
  int max;
  bool negative;
};

// In the order the writer puts them. BYSECOND goes up to 60, the leap second;
// the expansion says what it makes of it.
constexpr ListPart kListParts[] = {
    {"BYSECOND", &RecurrenceRule::bySeconds, 0, 60, false},
    {"BYMINUTE", &RecurrenceRule::byMinutes, 0, 59, false},
    {"BYHOUR", &RecurrenceRule::byHours, 0, 23, false},
    {"BYMONTHDAY", &RecurrenceRule::byMonthDays, 1, 31, true},
    {"BYYEARDAY", &RecurrenceRule::byYearDays, 1, 366, true},
    {"BYWEEKNO", &RecurrenceRule::byWeeks, 1, 53, true},
    {"BYMONTH", &RecurrenceRule::byMonths, 1, 12, false},
    {"BYSETPOS", &RecurrenceRule::bySetPositions, 1, 366, true},
};

// Slots of the duplicate check; UNTIL and COUNT share one.
enum Slot : unsigned {
  kSlotFreq = 1u << 0,
  kSlotEnd = 1u << 1,
  kSlotInterval = 1u << 2,
  kSlotByDay = 1u << 3,
  kSlotWkst = 1u << 4,
  kSlotRscale = 1u << 5,
  kSlotSkip = 1u << 6,
  // Unlike the masks above this is a bit number: list i of kListParts takes bit 7 + i, so BYSECOND
  // gets bit 7 and BYSETPOS bit 14. A new single slot has to move it up.
  kSlotFirstList = 7,
};

// Folds the key alone, so the second argument must already be upper case. The folding covers ASCII
// letters and does not depend on the locale.
bool keyEquals(std::string_view key, std::string_view upper) {
  if (key.size() != upper.size())
    return false;
  for (std::size_t i = 0; i < key.size(); ++i) {
    char c = key[i];
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
    if (c != upper[i])
      return false;
  }
  return true;
}

// A weekday code in any case ("MO", "mo", "Mo"): RFC 5545 makes the
// enumerated values of a rule case-insensitive. 0 when it is none.
int weekdayFromAnyCase(std::string_view code) {
  for (int day = 1; day <= 7; ++day)
    if (keyEquals(code, rule_text_detail::weekdayCode(day)))
      return day;
  return 0;
}

// Relies on the frequencies being numbered 0 to 6 without gaps and on rruleName giving upper-case
// names.
std::optional<Frequency> frequencyFromAnyCase(std::string_view name) {
  for (int i = 0; i < 7; ++i)
    if (keyEquals(name, rruleName(static_cast<Frequency>(i))))
      return static_cast<Frequency>(i);
  return std::nullopt;
}

std::string quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  out += text;
  out += '"';
  return out;
}

std::string rangeMessage(int min, int max, bool negative) {
  std::string out = "Value must be in range ";
  if (negative)
    out += kPlusMinus;
  out += std::to_string(min);
  out += kEnDash;
  out += std::to_string(max);
  return out;
}

std::string invalidIntegerMessage(std::string_view text) {
  return "Invalid integer: " + quoted(text) + ".";
}

RuleReadError formatError(std::string message) {
  RuleReadError e;
  e.kind = RuleReadError::Kind::format;
  e.message = std::move(message);
  return e;
}

RuleReadError wrapValueError(std::string_view key, std::string_view value, const std::string &inner) {
  return formatError("Invalid value for RRULE part " + std::string(key) + ": " + quoted(value) +
                     " (Exception: " + inner + ")");
}

RuleReadError wrapEntryError(std::string_view key, std::string_view value, const std::string &inner) {
  return formatError("Invalid entry in RRULE part " + std::string(key) + ": " + quoted(value) +
                     " (Exception: " + inner + ")");
}

bool allDigits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9')
      return false;
  return !s.empty();
}

// Checks nothing itself: callers pass at most four characters already known to be digits, so the
// int cannot overflow.
int digitsValue(std::string_view s) {
  int v = 0;
  for (char c : s)
    v = v * 10 + (c - '0');
  return v;
}

// YYYYMMDD or YYYYMMDDTHHMMSS (after the "Z" is dropped), read as UTC.
bool parseUntil(std::string_view text, QDateTime &out) {
  // The length alone tells a date from a date-time: 8 characters leave the time at 00:00:00, 15
  // need an upper-case T and six more digits.
  if (text.size() != 8 && text.size() != 15)
    return false;
  if (!allDigits(text.substr(0, 8)))
    return false;
  const int year = digitsValue(text.substr(0, 4));
  const int month = digitsValue(text.substr(4, 2));
  const int day = digitsValue(text.substr(6, 2));
  int hour = 0, minute = 0, second = 0;
  if (text.size() == 15) {
    if (text[8] != 'T' || !allDigits(text.substr(9)))
      return false;
    hour = digitsValue(text.substr(9, 2));
    minute = digitsValue(text.substr(11, 2));
    second = digitsValue(text.substr(13, 2));
  }
  // Fields out of their range are refused rather than rolled over into the
  // next month or day, which would silently move the end of the series.
  if (month < 1 || month > 12 || day < 1 || day > civil::daysInMonth(year, month) || hour > 23 ||
      minute > 59 || second > 59)
    return false;
  // 19700102 gives 1 * 86400 seconds, stored as 86400000 milliseconds.
  const std::int64_t seconds =
      civil::daysFromCivil(year, month, day) * civil::kSecondsPerDay + hour * 3600 + minute * 60 + second;
  out = QDateTime::fromMSecsSinceEpoch(seconds * 1000, Qt::UTC);
  return true;
}

// Reads a BYDAY entry; returns the inner error text on failure. The entry
// codec on its own keeps to upper case; the rule reader takes any case.
std::string decodeWeekdayEntry(std::string_view text, WeekdayRuleEntry &out, bool anyCase) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  const std::size_t digitsStart = i;
  // Reading stops after three digits, enough to tell that there are too many: -1SU has one and
  // passes, 100MO has three and is refused below.
  while (i < text.size() && i - digitsStart < 3 && text[i] >= '0' && text[i] <= '9')
    ++i;
  const std::size_t digits = i - digitsStart;
  const bool signOnly = digits == 0 && digitsStart > 0;
  const auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  // The test for exactly two remaining characters must precede the letter tests, which read them.
  // A sign without a number, as in +MO, is refused too.
  if (signOnly || digits > 2 || text.size() - i != 2 || !isLetter(text[i]) || !isLetter(text[i + 1]))
    return "Cannot parse " + std::string(text);
  std::optional<int> occurrence;
  if (digits > 0) {
    // 0MO and 54MO get this far and fail on the range, which applies to the number before its sign
    // is put back.
    const int n = digitsValue(text.substr(digitsStart, digits));
    if (n < 1 || n > 53)
      return rangeMessage(1, 53, true);
    occurrence = negative ? -n : n;
  }
  const std::string_view code = text.substr(i, 2);
  const int day = anyCase ? weekdayFromAnyCase(code) : rule_text_detail::weekdayFromCode(code);
  if (day == 0)
    return rule_text_detail::invalidWeekdayMessage(code);
  // Set only on success, so a failed call leaves out as it was; the empty string means no error.
  out = WeekdayRuleEntry(day, occurrence);
  return {};
}

// The 24 bytes hold any long long, whose longest form is 20 characters. to_chars adds no
// terminating zero, so the end comes from result.ptr.
void appendInt(std::string &out, long long v) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
  out.append(buffer, result.ptr);
}

// width counts digits without the sign: 7 in width 2 gives 07, -5 in width 4 gives -0005. A longer
// number is not cut.
void appendPadded(std::string &out, long long v, int width) {
  if (v < 0) {
    out += '-';
    v = -v;
  }
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
  for (int pad = width - static_cast<int>(result.ptr - buffer); pad > 0; --pad)
    out += '0';
  out.append(buffer, result.ptr);
}

// A size for reserve(). An empty value counts as one entry, which matches the loops in tryRead().
std::size_t countEntries(std::string_view value) {
  std::size_t n = 1;
  for (char c : value)
    n += c == ',';
  return n;
}

} // namespace

namespace rule_text_detail {

// Accepts an optional sign and at least one digit; on failure value is not written.
bool parseInteger(std::string_view text, long long &value) {
  std::size_t i = 0;
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    i = 1;
  }
  if (i >= text.size())
    return false;
  long long v = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9')
      return false;
    // Once v has twelve digits, further digits are checked but no longer added, so input of any
    // length stays below 10^12 without overflowing. That is still far above the limits tested
    // afterwards, so such a number is refused there instead of wrapping into range.
    if (v < 100000000000LL)
      v = v * 10 + (c - '0');
  }
  value = negative ? -v : v;
  return true;
}

// Looks part up by its exact upper-case key and returns an empty string when the value fits; a
// part not in the table is not checked at all.
std::string checkListValue(std::string_view part, long long value) {
  for (const ListPart &p : kListParts)
    if (p.key == part) {
      // For BYMONTHDAY, -31 becomes 31 and passes; for BYMONTH, -1 stays negative and falls below
      // the minimum.
      const long long magnitude = p.negative && value < 0 ? -value : value;
      if (magnitude < p.min || magnitude > p.max)
        return rangeMessage(p.min, p.max, p.negative);
      return {};
    }
  return {};
}

// The upper bound is the largest 32-bit int, so tryRead() can narrow an accepted value without
// changing it.
std::string checkCountOrInterval(long long value) {
  // Zero or negative would end a series before it starts (or never advance
  // it); such a rule is refused where it enters.
  if (value < 1 || value > 2147483647LL)
    return rangeMessage(1, 2147483647, false);
  return {};
}

int weekdayFromCode(std::string_view code) {
  for (int i = 0; i < 7; ++i)
    if (kWeekdayCodes[i] == code)
      return i + 1;
  return 0;
}

std::string_view weekdayCode(int day) {
  return day >= 1 && day <= 7 ? kWeekdayCodes[day - 1] : "??";
}

std::string invalidWeekdayMessage(std::string_view value) {
  return "Invalid day of week: " + quoted(value) + ". Allowed values are MO,TU,WE,TH,FR,SA,SU.";
}

} // namespace rule_text_detail

// Does not return: the format kind leaves the switch for the final throw. The content-line
// exception alone carries the source and offset.
void RuleReadError::raise() const {
  switch (kind) {
  case Kind::contentLine:
    throw ContentLineFormatError(message, source, offset);
  case Kind::range:
    throw RuleRangeError(message);
  case Kind::format:
    break;
  }
  throw RuleFormatError(message);
}

// Occurrence -1 on day 7 gives -1SU; a positive number is written without a plus sign.
std::string WeekdayRuleEntryCodec::encode(const WeekdayRuleEntry &entry) {
  std::string out;
  if (entry.occurrence)
    appendInt(out, *entry.occurrence);
  out += rule_text_detail::weekdayCode(entry.day);
  return out;
}

WeekdayRuleEntry WeekdayRuleEntryCodec::decode(std::string_view text) {
  WeekdayRuleEntry entry;
  const std::string error = decodeWeekdayEntry(text, entry, false);
  if (!error.empty())
    throw RuleFormatError(error);
  return entry;
}

RecurrenceRule RuleTextReader::read(std::string_view text) const {
  RecurrenceRule rule;
  RuleReadError error;
  if (!tryRead(text, rule, error))
    error.raise();
  return rule;
}

// On false, error is filled and rule must not be used: a line that fails to scan or is no RRULE
// leaves it as passed in, a later failure leaves the parts read so far.
bool RuleTextReader::tryRead(std::string_view text, RecurrenceRule &rule, RuleReadError &error) const {
  // Must live as long as line, view and the views cut from them, which point into it when unfold()
  // returned true.
  std::string unfolded;
  const std::string_view line =
      content_line_detail::unfold(text, unfolded) ? std::string_view(unfolded) : text;
  content_line_detail::LineView view;
  {
    std::string message;
    std::size_t offset = 0;
    if (!content_line_detail::scanLine(line, view, message, offset, nullptr)) {
      error.kind = RuleReadError::Kind::contentLine;
      error.message = std::move(message);
      error.source = std::string(line);
      error.offset = offset;
      return false;
    }
  }
  if (!keyEquals(view.name, "RRULE")) {
    error = formatError("Content line is not an RRULE but a " + std::string(view.name) + "!");
    return false;
  }

  // The lists below are appended to, so anything the caller's object held has to go first.
  rule = RecurrenceRule();
  bool haveFrequency = false;
  std::string_view skipValue;
  unsigned filled = 0;
  const std::string_view value = view.value;
  std::size_t partStart = 0;
  // The comparison includes equality so that an empty last part gets a turn and is skipped. For
  // "FREQ=DAILY;" the second part starts at 11, which is the size; partStart then becomes 12 and
  // ends the loop.
  while (partStart <= value.size()) {
    std::size_t partEnd = value.find(';', partStart);
    if (partEnd == std::string_view::npos)
      partEnd = value.size();
    const std::string_view part = value.substr(partStart, partEnd - partStart);
    partStart = partEnd + 1;
    if (part.empty())
      continue;
    const std::size_t equals = part.find('=');
    if (equals == std::string_view::npos) {
      error.kind = RuleReadError::Kind::range;
      error.message = "RRULE part without \"=\": " + quoted(part);
      return false;
    }
    const std::string_view key = part.substr(0, equals);
    const std::string_view partValue = part.substr(equals + 1);

    // Which slot the key fills, and its canonical name for messages.
    unsigned slot = 0;
    std::string_view name;
    const ListPart *listPart = nullptr;
    if (keyEquals(key, "FREQ")) {
      slot = kSlotFreq, name = "FREQ";
    } else if (keyEquals(key, "UNTIL")) {
      slot = kSlotEnd, name = "UNTIL";
    } else if (keyEquals(key, "COUNT")) {
      slot = kSlotEnd, name = "COUNT";
    } else if (keyEquals(key, "INTERVAL")) {
      slot = kSlotInterval, name = "INTERVAL";
    } else if (keyEquals(key, "BYDAY")) {
      slot = kSlotByDay, name = "BYDAY";
    } else if (keyEquals(key, "WKST")) {
      slot = kSlotWkst, name = "WKST";
    } else if (keyEquals(key, "RSCALE")) {
      slot = kSlotRscale, name = "RSCALE";
    } else if (keyEquals(key, "SKIP")) {
      slot = kSlotSkip, name = "SKIP";
    } else {
      for (std::size_t i = 0; i < std::size(kListParts); ++i)
        if (keyEquals(key, kListParts[i].key)) {
          listPart = &kListParts[i];
          slot = 1u << (kSlotFirstList + i);
          name = listPart->key;
          break;
        }
    }
    if (slot == 0)
      continue; // X-NAME and other parts we do not know are ignored.
    // COUNT after UNTIL, or the reverse, finds the shared bit already set. Unknown keys never get
    // here, so they may repeat.
    if (filled & slot) {
      std::string message = "Duplicate part while parsing RRULE: " + std::string(name);
      if (slot == kSlotEnd)
        message += " (Only one of `UNTIL` and `COUNT` may be set.)";
      error = formatError(std::move(message));
      return false;
    }
    filled |= slot;

    if (slot == kSlotFreq) {
      const std::optional<Frequency> f = frequencyFromAnyCase(partValue);
      if (!f) {
        error = wrapValueError(name, partValue, "Invalid frequency: " + quoted(partValue) + ".");
        return false;
      }
      rule.frequency = *f;
      haveFrequency = true;
    } else if (name == "UNTIL") {
      // The Z is optional and changes nothing: with or without it the fields are read as UTC. The
      // error message still quotes the value as given.
      std::string_view dateText = partValue;
      if (!dateText.empty() && dateText.back() == 'Z')
        dateText.remove_suffix(1);
      QDateTime until;
      if (!parseUntil(dateText, until)) {
        error = wrapValueError(name, partValue, "Cannot parse date or date-time: " + quoted(partValue) + ".");
        return false;
      }
      rule.until = until;
    } else if (name == "COUNT" || name == "INTERVAL") {
      long long n = 0;
      if (!rule_text_detail::parseInteger(partValue, n)) {
        error = wrapValueError(name, partValue, invalidIntegerMessage(partValue));
        return false;
      }
      const std::string problem = rule_text_detail::checkCountOrInterval(n);
      if (!problem.empty()) {
        error = wrapValueError(name, partValue, problem);
        return false;
      }
      (name == "COUNT" ? rule.count : rule.interval) = static_cast<int>(n);
    } else if (slot == kSlotWkst) {
      const int day = weekdayFromAnyCase(partValue);
      if (day == 0) {
        error = wrapValueError(name, partValue, rule_text_detail::invalidWeekdayMessage(partValue));
        return false;
      }
      rule.weekStart = day;
    } else if (slot == kSlotRscale) {
      // RFC 7529: a rule in a calendar scale we cannot expand must not be
      // expanded as a Gregorian one. Gregorian is what every rule here is,
      // so naming it changes nothing and is not kept.
      if (!keyEquals(partValue, "GREGORIAN")) {
        error = wrapValueError(name, partValue,
                               "Unsupported calendar scale: " + quoted(partValue) +
                                   ". Only GREGORIAN is supported.");
        return false;
      }
    } else if (slot == kSlotSkip) {
      skipValue = partValue; // checked once all parts are read, against RSCALE
    } else if (slot == kSlotByDay) {
      rule.byWeekDays.reserve(countEntries(partValue));
      std::size_t entryStart = 0;
      // The exit test comes after an entry is handled, so an empty value or a trailing comma still
      // produces an empty entry: "MO," is read as MO and then an empty text, which is refused.
      for (;;) {
        std::size_t entryEnd = partValue.find(',', entryStart);
        if (entryEnd == std::string_view::npos)
          entryEnd = partValue.size();
        WeekdayRuleEntry entry;
        const std::string problem =
            decodeWeekdayEntry(partValue.substr(entryStart, entryEnd - entryStart), entry, true);
        if (!problem.empty()) {
          error = wrapEntryError(name, partValue, problem);
          return false;
        }
        rule.byWeekDays.push_back(entry);
        if (entryEnd == partValue.size())
          break;
        entryStart = entryEnd + 1;
      }
    } else {
      std::vector<int> &list = rule.*(listPart->field);
      list.reserve(countEntries(partValue));
      std::size_t entryStart = 0;
      for (;;) {
        std::size_t entryEnd = partValue.find(',', entryStart);
        if (entryEnd == std::string_view::npos)
          entryEnd = partValue.size();
        const std::string_view entryText = partValue.substr(entryStart, entryEnd - entryStart);
        long long n = 0;
        if (!rule_text_detail::parseInteger(entryText, n)) {
          error = wrapEntryError(name, partValue, invalidIntegerMessage(entryText));
          return false;
        }
        const long long magnitude = listPart->negative && n < 0 ? -n : n;
        if (magnitude < listPart->min || magnitude > listPart->max) {
          error =
              wrapEntryError(name, partValue, rangeMessage(listPart->min, listPart->max, listPart->negative));
          return false;
        }
        list.push_back(static_cast<int>(n));
        if (entryEnd == partValue.size())
          break;
        entryStart = entryEnd + 1;
      }
    }
  }
  // Checked after the loop, since FREQ need not come first; an empty value also ends up here.
  if (!haveFrequency) {
    error = formatError("Frequency was not provided in RRULE");
    return false;
  }
  if (filled & kSlotSkip) {
    // RFC 7529: SKIP is only valid with RSCALE. OMIT, its default, is how
    // the expansion treats a day a month or year lacks (the 30th of
    // February, the 29th in a common year): it has no occurrence. Moving
    // such an occurrence BACKWARD or FORWARD is not done here, so a rule
    // asking for it is refused rather than read as another rule.
    if (!(filled & kSlotRscale)) {
      error = formatError("RRULE part SKIP is only allowed together with RSCALE");
      return false;
    }
    if (!keyEquals(skipValue, "OMIT")) {
      error = wrapValueError("SKIP", skipValue,
                             "Unsupported skip: " + quoted(skipValue) + ". Only OMIT is supported.");
      return false;
    }
  }
  return true;
}

// Writes one unfolded line without a line break. The values are taken as they stand, without the
// reader's range checks.
std::string RuleTextWriter::write(const RecurrenceRule &rule, const RuleTextWriteOptions &options) {
  std::string out;
  out.reserve(64);
  out += "RRULE:FREQ=";
  out += rruleName(rule.frequency);
  if (rule.until) {
    const std::int64_t ms = rule.until->toMSecsSinceEpoch();
    // floorDiv rounds down, which matters before 1970: -1 ms gives second -1, day -1 and second of
    // day 86399, written as 19691231T235959. Plain division would round towards zero and give day
    // 0. Milliseconds are dropped.
    const std::int64_t seconds = civil::floorDiv(ms, 1000);
    const std::int64_t days = civil::floorDiv(seconds, civil::kSecondsPerDay);
    const std::int64_t sod = seconds - days * civil::kSecondsPerDay;
    const civil::Ymd ymd = civil::civilFromDays(days);
    out += ";UNTIL=";
    // Padding is needed because parseUntil() takes the fields by position. An end read as a date
    // without a time is written back with T000000.
    appendPadded(out, ymd.year, 4);
    appendPadded(out, ymd.month, 2);
    appendPadded(out, ymd.day, 2);
    out += 'T';
    appendPadded(out, sod / 3600, 2);
    appendPadded(out, sod / 60 % 60, 2);
    appendPadded(out, sod % 60, 2);
    if (options.untilIsUtc)
      out += 'Z';
  }
  if (rule.count) {
    out += ";COUNT=";
    appendInt(out, *rule.count);
  }
  if (rule.interval) {
    out += ";INTERVAL=";
    appendInt(out, *rule.interval);
  }
  // An empty list is left out, as the reader refuses a list key with no value. Values keep their
  // stored order.
  const auto writeList = [&](std::string_view key, const std::vector<int> &values) {
    if (values.empty())
      return;
    out += ';';
    out += key;
    out += '=';
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i > 0)
        out += ',';
      appendInt(out, values[i]);
    }
  };
  writeList("BYSECOND", rule.bySeconds);
  writeList("BYMINUTE", rule.byMinutes);
  writeList("BYHOUR", rule.byHours);
  // BYDAY is written apart from the other lists because its entries pair a day with an optional
  // number and need the entry codec.
  if (!rule.byWeekDays.empty()) {
    out += ";BYDAY=";
    for (std::size_t i = 0; i < rule.byWeekDays.size(); ++i) {
      if (i > 0)
        out += ',';
      out += WeekdayRuleEntryCodec::encode(rule.byWeekDays[i]);
    }
  }
  writeList("BYMONTHDAY", rule.byMonthDays);
  writeList("BYYEARDAY", rule.byYearDays);
  writeList("BYWEEKNO", rule.byWeeks);
  writeList("BYMONTH", rule.byMonths);
  writeList("BYSETPOS", rule.bySetPositions);
  if (rule.weekStart) {
    out += ";WKST=";
    out += rule_text_detail::weekdayCode(*rule.weekStart);
  }
  return out;
}

} // namespace zarizo
