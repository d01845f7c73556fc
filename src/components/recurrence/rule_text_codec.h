#pragma once

#include "components/recurrence/content_line.h"
#include "components/recurrence/recurrence_rule.h"
#include "components/recurrence/weekday_rule_entry.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace zarizo {

// The text form of one BYDAY item: MO, 2TU, -1FR.
struct WeekdayRuleEntryCodec {
  static std::string encode(const WeekdayRuleEntry &entry);
  // Upper-case codes only (the JSON form keeps to them); the rule reader
  // takes any case. Throws RuleFormatError.
  static WeekdayRuleEntry decode(std::string_view text);
};

// What the reader does with a part given twice. Raising is the only policy:
// a rule with two FREQ or two BYDAY parts has no single meaning.
enum class DuplicatePartPolicy { exception };

struct RuleTextReadOptions {
  DuplicatePartPolicy duplicatePartPolicy = DuplicatePartPolicy::exception;
};

// A failed read, as a value (what the throwing API raises).
struct RuleReadError {
  enum class Kind { format, contentLine, range };
  Kind kind = Kind::format;
  std::string message;
  // For contentLine errors: the unfolded line and the byte offset in it.
  std::string source;
  std::size_t offset = 0;

  [[noreturn]] void raise() const;
};

// Keys and the values of FREQ, BYDAY, WKST, RSCALE and SKIP are read in any
// case. Only the Gregorian calendar scale is expanded: RSCALE naming another
// one, and SKIP other than OMIT, are refused rather than dropped.
class RuleTextReader {
public:
  explicit RuleTextReader(RuleTextReadOptions options = RuleTextReadOptions()) : options_(options) {}

  // Throws RuleFormatError, ContentLineFormatError or RuleRangeError.
  RecurrenceRule read(std::string_view text) const;
  // The same without exceptions: returns false and fills error on bad input.
  bool tryRead(std::string_view text, RecurrenceRule &rule, RuleReadError &error) const;

private:
  RuleTextReadOptions options_;
};

struct RuleTextWriter {
  static std::string write(const RecurrenceRule &rule, const RuleTextWriteOptions &options);
};

namespace rule_text_detail {

// Shared with the JSON reader, so that both enforce the same ranges and
// messages. Each returns an empty string on success, else the inner error text.
std::string checkListValue(std::string_view part, long long value);
std::string checkCountOrInterval(long long value);
// Optional sign and decimal digits; saturates far outside the int range.
bool parseInteger(std::string_view text, long long &value);
// "MO" ... "SU" -> 1..7, or 0.
int weekdayFromCode(std::string_view code);
std::string_view weekdayCode(int day);
std::string invalidWeekdayMessage(std::string_view value);

} // namespace rule_text_detail
} // namespace zarizo
