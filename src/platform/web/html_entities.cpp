/*
 * Turns the character references in a string into the characters they stand for, in one pass from
 * left to right. At each "&" one of two readers tries to read a reference; it appends the decoded
 * characters to the shared output and returns how many source characters it used, or appends
 * nothing and returns 0. The main loop then jumps past the reference or copies the "&" as plain
 * text. Decoded output is not read again, so "&amp;lt;" becomes "&lt;" and stays that way.
 */
#include "platform/web/html_entities.h"

#include "platform/web/html_entities_table.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace zarizo {

namespace {

using html_entities_table::kNamedReferences;
using html_entities_table::NamedReference;

// Numeric references in 0x80..0x9F name the Windows-1252 characters.
constexpr char32_t kC1Replacements[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                          0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                          0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                          0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

constexpr int kLongestName = 32;

// Code points from 0x10000 up take two UTF-16 units: 0x1F600 less 0x10000 is 0xF600, whose upper
// bits 0x3D give 0xD83D and whose lower ten bits 0x200 give 0xDE00.
void append(QString &out, char32_t c) {
  if (c >= 0x10000) {
    const char32_t v = c - 0x10000;
    out += QChar(char16_t(0xD800 + (v >> 10)));
    out += QChar(char16_t(0xDC00 + (v & 0x3FF)));
  } else {
    out += QChar(char16_t(c));
  }
}

// A binary search, so the table must stay in strcmp order; an entry out of order may not be found.
const NamedReference *findName(const std::string &name) {
  const auto *end = std::end(kNamedReferences);
  const auto *it = std::lower_bound(
      std::begin(kNamedReferences), end, name,
      [](const NamedReference &r, const std::string &n) { return std::strcmp(r.name, n.c_str()) < 0; });
  return it != end && name == it->name ? it : nullptr;
}

// Length of the reference at text[i] ('&') and its characters; 0 when none.
qsizetype numeric(QStringView text, qsizetype i, QString &out) {
  qsizetype j = i + 2;
  const bool hex = j < text.size() && (text[j] == u'x' || text[j] == u'X');
  if (hex)
    ++j;
  const qsizetype digitsStart = j;
  char32_t value = 0;
  bool overflow = false;
  for (; j < text.size(); ++j) {
    const char16_t c = text[j].unicode();
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (hex && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      break;
    // After an overflow the remaining digits are still consumed but no longer added, so value
    // cannot wrap and the whole number becomes a single U+FFFD.
    if (!overflow) {
      value = value * (hex ? 16 : 10) + char32_t(d);
      if (value > 0x10FFFF)
        overflow = true;
    }
  }
  if (j == digitsStart)
    return 0;
  if (j < text.size() && text[j] == u';')
    ++j;
  // For example, 150 is 0x96, so "&#150;" takes entry 22 of the table, 0x2013.
  if (overflow || value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
    value = 0xFFFD;
  else if (value >= 0x80 && value <= 0x9F)
    value = kC1Replacements[value - 0x80];
  append(out, value);
  return j - i;
}

qsizetype named(QStringView text, qsizetype i, QString &out) {
  std::string candidate;
  for (qsizetype j = i + 1; j < text.size() && int(candidate.size()) < kLongestName + 1; ++j) {
    const char16_t c = text[j].unicode();
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alnum && c != ';')
      break;
    candidate += char(c);
    if (c == ';')
      break;
  }
  // The longest prefix is tried first: "&notit;" falls back from "notit;" to "not" and uses 4
  // characters, the "&" included, so "it;" stays as text.
  for (qsizetype len = qsizetype(candidate.size()); len >= 2; --len) {
    if (const NamedReference *ref = findName(candidate.substr(0, std::size_t(len)))) {
      append(out, ref->first);
      if (ref->second)
        append(out, ref->second);
      return len + 1;
    }
  }
  return 0;
}

} // namespace

QString decodeHtmlEntities(QStringView text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size();) {
    if (text[i] == u'&' && i + 1 < text.size()) {
      const qsizetype used = text[i + 1] == u'#' ? numeric(text, i, out) : named(text, i, out);
      if (used > 0) {
        i += used;
        continue;
      }
    }
    out += text[i];
    ++i;
  }
  return out;
}

} // namespace zarizo
