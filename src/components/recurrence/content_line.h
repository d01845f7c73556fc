#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zarizo {

// Every error the RRULE and content-line readers raise derives from this one,
// so a caller can catch them all at once.
class RuleFormatError : public std::runtime_error {
public:
  explicit RuleFormatError(const std::string &message) : std::runtime_error(message) {}
  std::string message() const { return what(); }
};

// A part without "=": the rule text is not made of key=value parts at all.
class RuleRangeError : public RuleFormatError {
public:
  using RuleFormatError::RuleFormatError;
};

// A malformed iCalendar content line; offset is a byte position in source
// (the unfolded line).
class ContentLineFormatError : public RuleFormatError {
public:
  ContentLineFormatError(const std::string &message, std::string source, std::size_t offset)
      : RuleFormatError(message), source_(std::move(source)), offset_(offset) {}
  const std::string &source() const { return source_; }
  std::size_t offset() const { return offset_; }

private:
  std::string source_;
  std::size_t offset_;
};

// One iCalendar content line: NAME;PARAM=value,value:VALUE. Text is UTF-8.
struct ContentLine {
  std::string name;
  // In the order read or given; a later parameter of the same name replaces
  // the earlier one in place.
  std::vector<std::pair<std::string, std::vector<std::string>>> parameters;
  std::string value;

  std::string toString() const;
  friend bool operator==(const ContentLine &, const ContentLine &) = default;
};

struct ContentLineCodec {
  // Parameter values holding ",", ":" or ";" are quoted; lines are not folded.
  static std::string encode(const ContentLine &line);
  // Unfolds, then reads; throws ContentLineFormatError.
  static ContentLine decode(std::string_view line);
};

namespace content_line_detail {

// The parsed shape of a line, as views into the (unfolded) text. Used by the
// RRULE reader, which only needs the name and the value and must not pay for
// copies.
struct LineView {
  std::string_view name;
  std::string_view value;
};

// Reads an already unfolded line. On failure fills message and offset and
// returns false. With parameters non-null, collects them.
bool scanLine(std::string_view text, LineView &out, std::string &message, std::size_t &offset,
              std::vector<std::pair<std::string, std::vector<std::string>>> *parameters);

// Removes CR LF + (spaces or tabs). Returns false when nothing had to change
// (then out is untouched).
bool unfold(std::string_view text, std::string &out);

} // namespace content_line_detail
} // namespace zarizo
