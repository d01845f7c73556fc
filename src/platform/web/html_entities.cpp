#include "platform/web/html_entities.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

namespace zarizo {

namespace {

struct NamedReference {
  const char *name;
  char32_t first;
  char32_t second;
};

constexpr NamedReference kNamed[] = {
#include "platform/web/html_entities_table.inc"
};

// The longest name in the table, ';' included.
constexpr std::size_t kLongestName = 32;

const NamedReference *findNamed(std::string_view name) {
  auto it = std::lower_bound(
      std::begin(kNamed), std::end(kNamed), name,
      [](const NamedReference &r, std::string_view n) { return std::string_view(r.name) < n; });
  if (it != std::end(kNamed) && std::string_view(it->name) == name)
    return it;
  return nullptr;
}

// What the HTML5 parser puts for the C1 controls a numeric reference names.
char32_t windows1252(char32_t c) {
  static constexpr char16_t table[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                         0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                         0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                         0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
  return table[c - 0x80];
}

void appendCodePoint(QString &out, char32_t c) {
  if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
    c = 0xFFFD;
  else if (c >= 0x80 && c <= 0x9F)
    c = windows1252(c);
  out.append(QString::fromUcs4(&c, 1));
}

bool isAsciiAlnum(QChar c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// Decodes the reference starting at text[at] == '&'; answers the index past
// it, or at when there is none.
qsizetype decodeAt(const QString &text, qsizetype at, QString &out) {
  const qsizetype n = text.size();
  qsizetype i = at + 1;
  if (i < n && text[i] == u'#') {
    ++i;
    const bool hex = i < n && (text[i] == u'x' || text[i] == u'X');
    if (hex)
      ++i;
    const qsizetype digitsStart = i;
    char32_t value = 0;
    bool overflow = false;
    while (i < n) {
      const char16_t c = text[i].unicode();
      int digit;
      if (c >= u'0' && c <= u'9')
        digit = c - u'0';
      else if (hex && c >= u'a' && c <= u'f')
        digit = c - u'a' + 10;
      else if (hex && c >= u'A' && c <= u'F')
        digit = c - u'A' + 10;
      else
        break;
      if (!overflow) {
        value = value * (hex ? 16 : 10) + digit;
        overflow = value > 0x10FFFF;
      }
      ++i;
    }
    if (i == digitsStart)
      return at;
    if (i < n && text[i] == u';')
      ++i;
    appendCodePoint(out, overflow ? 0x110000 : value);
    return i;
  }
  // Names are ASCII letters and digits, then an optional ';'.
  char name[kLongestName + 1];
  std::size_t length = 0;
  while (i < n && length < kLongestName && isAsciiAlnum(text[i]))
    name[length++] = char(text[i++].unicode());
  if (length < kLongestName && i < n && text[i] == u';')
    name[length++] = ';';
  for (std::size_t k = length; k > 0; --k) {
    if (const NamedReference *r = findNamed(std::string_view(name, k))) {
      out.append(QString::fromUcs4(&r->first, 1));
      if (r->second)
        out.append(QString::fromUcs4(&r->second, 1));
      return at + 1 + qsizetype(k);
    }
  }
  return at;
}

} // namespace

QString decodeHtmlCharacterReferences(const QString &text) {
  if (!text.contains(u'&'))
    return text;
  QString out;
  out.reserve(text.size());
  const qsizetype n = text.size();
  qsizetype i = 0;
  while (i < n) {
    if (text[i] != u'&') {
      out.append(text[i++]);
      continue;
    }
    const qsizetype next = decodeAt(text, i, out);
    if (next == i)
      out.append(text[i++]);
    else
      i = next;
  }
  return out;
}

} // namespace zarizo
