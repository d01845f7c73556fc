/*
 * Splits an iCalendar content line into name, parameters and value, and joins the three back into
 * text. Decoding unfolds the text first, then scans it in one pass from left to right, and last
 * copies the views found into an owning ContentLine. The scan needs unfolded text, since it takes
 * any line break left over as an error. It reports failure as a message and a byte offset, which
 * decode turns into an exception.
 */
#include "components/recurrence/content_line.h"

namespace zarizo {

namespace {

bool isNameChar(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

bool isContinuation(unsigned char c, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
  return c >= lo && c <= hi;
}

// Length of the well-formed UTF-8 sequence of two or more bytes at i, or 0.
std::size_t nonAsciiLength(std::string_view s, std::size_t i) {
  // Each branch below tests left before it reads a later byte, so a sequence cut off by the end of
  // the text gives 0 rather than a read past it.
  const std::size_t left = s.size() - i;
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char c = b(0);
  if (c >= 0xC2 && c <= 0xDF)
    return left >= 2 && isContinuation(b(1)) ? 2 : 0;
  // After E0 the second byte starts at A0, and after F0 at 90: lower ones would be overlong forms
  // of shorter sequences.
  if (c == 0xE0)
    return left >= 3 && isContinuation(b(1), 0xA0, 0xBF) && isContinuation(b(2)) ? 3 : 0;
  if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF)
    return left >= 3 && isContinuation(b(1)) && isContinuation(b(2)) ? 3 : 0;
  // ED followed by A0 or more would encode a UTF-16 surrogate, which UTF-8 forbids.
  if (c == 0xED)
    return left >= 3 && isContinuation(b(1), 0x80, 0x9F) && isContinuation(b(2)) ? 3 : 0;
  if (c == 0xF0)
    return left >= 4 && isContinuation(b(1), 0x90, 0xBF) && isContinuation(b(2)) && isContinuation(b(3)) ? 4
                                                                                                         : 0;
  if (c >= 0xF1 && c <= 0xF3)
    return left >= 4 && isContinuation(b(1)) && isContinuation(b(2)) && isContinuation(b(3)) ? 4 : 0;
  // F4 90 and up would lie beyond U+10FFFF, the last code point.
  if (c == 0xF4)
    return left >= 4 && isContinuation(b(1), 0x80, 0x8F) && isContinuation(b(2)) && isContinuation(b(3)) ? 4
                                                                                                         : 0;
  return 0;
}

// Length of the SAFE (quoted = false) or QSAFE character at i, or 0.
std::size_t safeCharLength(std::string_view s, std::size_t i, bool quoted) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  if (c == ' ' || c == '\t' || c == '!')
    return 1;
  if (c < 0x80) {
    if (quoted)
      return c >= 0x23 && c <= 0x7E ? 1 : 0;
    // The gaps leave out the double quote, comma, colon and semicolon, so an unquoted value stops
    // at its delimiter; the quoted form above leaves out just the quote and control characters.
    return (c >= 0x23 && c <= 0x2B) || (c >= 0x2D && c <= 0x39) || (c >= 0x3C && c <= 0x7E) ? 1 : 0;
  }
  return nonAsciiLength(s, i);
}

std::size_t nameRun(std::string_view s, std::size_t i) {
  std::size_t j = i;
  while (j < s.size() && isNameChar(static_cast<unsigned char>(s[j])))
    ++j;
  return j - i;
}

bool isValueEnd(char c) {
  return c == ',' || c == ';' || c == ':';
}

} // namespace

namespace content_line_detail {

bool unfold(std::string_view text, std::string &out) {
  if (text.find('\r') == std::string_view::npos)
    return false;
  std::string result;
  result.reserve(text.size());
  bool changed = false;
  for (std::size_t i = 0; i < text.size();) {
    // A CR LF with no space or tab after it is not a fold and is copied through, so scanLine still
    // sees it. "AB", CR LF, space, "CD" becomes "ABCD".
    if (text[i] == '\r' && i + 2 < text.size() && text[i + 1] == '\n' &&
        (text[i + 2] == ' ' || text[i + 2] == '\t')) {
      i += 2;
      while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
      changed = true;
      continue;
    }
    result.push_back(text[i]);
    ++i;
  }
  if (!changed)
    return false;
  out = std::move(result);
  return true;
}

// Walks the line with pos resting on a delimiter between steps. In "DTSTART;TZID=Europe/Paris:X"
// pos goes from 7 (";") to 12 ("=") to 25 (":"), and the value is what follows. That value is not
// checked beyond line breaks. On failure, out and parameters may already hold the parts read so
// far.
bool scanLine(std::string_view s, LineView &out, std::string &message, std::size_t &offset,
              std::vector<std::pair<std::string, std::vector<std::string>>> *parameters) {
  const std::size_t lineBreak = s.find_first_of("\r\n");
  if (lineBreak != std::string_view::npos) {
    message = "Unexpected line break detected";
    offset = lineBreak;
    return false;
  }
  const std::size_t nameLength = nameRun(s, 0);
  if (nameLength == 0 || nameLength >= s.size() || (s[nameLength] != ';' && s[nameLength] != ':')) {
    message = "Expected a property name followed by \";\" or \":\"";
    offset = nameLength;
    return false;
  }
  out.name = s.substr(0, nameLength);
  std::size_t pos = nameLength;
  while (s[pos] == ';') {
    const std::size_t paramStart = pos + 1;
    const std::size_t paramNameLength = paramStart < s.size() ? nameRun(s, paramStart) : 0;
    const std::size_t equals = paramStart + paramNameLength;
    if (paramNameLength == 0 || equals >= s.size() || s[equals] != '=') {
      message = "Expected parameter after \";\" character";
      offset = paramStart;
      return false;
    }
    std::vector<std::string> values;
    pos = equals; // at "=", then at each ","
    do {
      const std::size_t valueStart = pos + 1;
      std::size_t i = valueStart;
      const bool quoted = i < s.size() && s[i] == '"';
      if (quoted)
        ++i;
      while (i < s.size()) {
        const std::size_t n = safeCharLength(s, i, quoted);
        if (n == 0)
          break;
        i += n;
      }
      bool ok = true;
      std::size_t contentEnd = i;
      if (quoted) {
        ok = i < s.size() && s[i] == '"';
        ++i;
      }
      // The character after a value must exist and be a delimiter; this keeps the s[pos] reads in
      // both loop conditions within the text. The offset reported is the start of the value, not
      // the character that failed.
      if (!ok || i >= s.size() || !isValueEnd(s[i])) {
        message = "Invalid parameter value";
        offset = valueStart;
        return false;
      }
      if (parameters) {
        // The surrounding quotes are dropped here, and encode puts them back where they are
        // needed.
        const std::size_t from = quoted ? valueStart + 1 : valueStart;
        values.emplace_back(s.substr(from, contentEnd - from));
      }
      pos = i;
    } while (s[pos] == ',');
    if (parameters) {
      std::string name(s.substr(paramStart, paramNameLength));
      bool replaced = false;
      // Names are compared byte for byte, so "TZID" and "tzid" stay two separate entries.
      for (auto &entry : *parameters)
        if (entry.first == name) {
          entry.second = std::move(values);
          replaced = true;
          break;
        }
      if (!replaced)
        parameters->emplace_back(std::move(name), std::move(values));
    }
  }
  // Every path above stops on ":" or ";", and ";" loops.
  out.value = s.substr(pos + 1);
  return true;
}

} // namespace content_line_detail

std::string ContentLine::toString() const {
  return ContentLineCodec::encode(*this);
}

std::string ContentLineCodec::encode(const ContentLine &line) {
  std::string out = line.name;
  for (const auto &[name, values] : line.parameters) {
    out += ';';
    out += name;
    out += '=';
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i > 0)
        out += ',';
      const std::string &v = values[i];
      // Without quotes, scanLine would end the value at the first of these characters.
      if (v.find_first_of(",:;") != std::string::npos) {
        out += '"';
        out += v;
        out += '"';
      } else {
        out += v;
      }
    }
  }
  out += ':';
  out += line.value;
  return out;
}

ContentLine ContentLineCodec::decode(std::string_view line) {
  // Must outlive text and view, which may point into it until the copies below are made.
  std::string unfolded;
  const std::string_view text =
      content_line_detail::unfold(line, unfolded) ? std::string_view(unfolded) : line;
  ContentLine result;
  content_line_detail::LineView view;
  std::string message;
  std::size_t offset = 0;
  if (!content_line_detail::scanLine(text, view, message, offset, &result.parameters))
    throw ContentLineFormatError(message, std::string(text), offset);
  result.name = std::string(view.name);
  result.value = std::string(view.value);
  return result;
}

} // namespace zarizo
