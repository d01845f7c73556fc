// libFuzzer target: any bytes as an RRULE line. A rule that reads must write
// back to an equal rule (as text and as JSON), describe itself, and expand in
// strictly ascending order within its bounds, in bounded time.
#include "components/recurrence/recurrence.h"
#include "components/recurrence/rule_json_codec.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

using namespace zarizo;

namespace {

[[noreturn]] void fail(const char *what, std::string_view input) {
  std::fprintf(stderr, "recurrence fuzz: %s for %.*s\n", what, static_cast<int>(input.size()), input.data());
  std::abort();
}

std::uint64_t hashOf(std::string_view s) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s)
    h = (h ^ c) * 1099511628211ull;
  return h;
}

// A start derived from the input, so that each input always runs the same way.
CivilDateTime startFor(std::uint64_t h) {
  CivilDateTime s;
  s.year = 1900 + static_cast<int>(h % 250);
  s.month = 1 + static_cast<int>((h >> 8) % 12);
  s.day = 1 + static_cast<int>((h >> 12) % 28) + ((h >> 17) % 4 == 0 ? 3 : 0); // sometimes 29-31
  if (s.day > civil::daysInMonth(s.year, s.month))
    s.day = civil::daysInMonth(s.year, s.month);
  s.hour = static_cast<int>((h >> 20) % 24);
  s.minute = static_cast<int>((h >> 25) % 60);
  s.second = static_cast<int>((h >> 31) % 60);
  return s;
}

void expandChecked(const RecurrenceRule &rule, const CivilDateTime &start, const ExpansionBounds &bounds,
                   std::string_view input) {
  RecurrenceExpansion expansion(rule, start, bounds, UntilWallClock::utc);
  std::optional<CivilDateTime> until;
  if (rule.until)
    until = CivilDateTime::fromWallClock(rule.until->toUTC());
  CivilDateTime value, previous;
  int n = 0;
  while (n < 400 && expansion.next(value)) {
    if (value < start)
      fail("occurrence before the start", input);
    if (n > 0 && !(previous < value))
      fail("occurrences out of order or repeated", input);
    if (until && until < value)
      fail("occurrence after until", input);
    if (bounds.before && (bounds.includeBefore ? *bounds.before < value : !(value < *bounds.before)))
      fail("occurrence after before", input);
    if (bounds.after && (bounds.includeAfter ? value < *bounds.after : !(*bounds.after < value)))
      fail("occurrence before after", input);
    if (value.month < 1 || value.month > 12 || value.day < 1 ||
        value.day > civil::daysInMonth(value.year, value.month) || value.hour > 23 || value.minute > 59 ||
        value.second > 59)
      fail("impossible date-time", input);
    previous = value;
    ++n;
  }
  if (rule.count && n > *rule.count)
    fail("more occurrences than the count", input);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char *>(data), size);
  try {
    ContentLineCodec::decode(input);
  } catch (const ContentLineFormatError &) {
  }

  RecurrenceRule rule;
  RuleReadError error;
  const bool read = RuleTextReader().tryRead(input, rule, error);
  bool threw = false;
  try {
    RuleTextReader().read(input);
  } catch (const RuleFormatError &) {
    threw = true;
  }
  if (read == threw)
    fail("tryRead and read disagree", input);
  if (!read)
    return 0;

  const std::string text = RuleTextWriter::write(rule, {.untilIsUtc = true});
  RecurrenceRule again;
  if (!RuleTextReader().tryRead(text, again, error) || !(again == rule) || again.weekStart != rule.weekStart)
    fail("text round trip", input);
  if (!(RecurrenceRule::fromJson(rule.toJson()) == rule))
    fail("JSON round trip", input);
  static const auto wording = RuleWordingEn::create();
  (void)rule.toText(*wording);

  const std::uint64_t h = hashOf(input);
  const CivilDateTime start = startFor(h);
  expandChecked(rule, start, {}, input);
  ExpansionBounds bounds;
  CivilDateTime after = start;
  after.year += static_cast<int>((h >> 40) % 30);
  // Moving a 29 February by whole years can land on a day that does not exist.
  after.day = std::min(after.day, civil::daysInMonth(after.year, after.month));
  CivilDateTime before = after;
  before.year += 1 + static_cast<int>((h >> 45) % 5);
  before.day = std::min(before.day, civil::daysInMonth(before.year, before.month));
  bounds.after = after;
  bounds.includeAfter = (h >> 50) & 1u;
  bounds.before = before;
  bounds.includeBefore = (h >> 51) & 1u;
  expandChecked(rule, start, bounds, input);
  return 0;
}
