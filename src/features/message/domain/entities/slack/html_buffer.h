#pragma once

#include <QLatin1String>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zarizo {

// The HTML of one message as it is written: a string grown ahead of the
// pieces and written through a plain pointer. A message is hundreds of small
// pieces, and QString::append checks sharing, room and aliasing for each.
class HtmlBuffer {
public:
  explicit HtmlBuffer(qsizetype capacity = 256) { grow(capacity); }
  // Where the room comes from: a string of the buffer's own, or the
  // thread's spare one when no other buffer holds it. The HTML of one
  // message after another is then written into the same room, and only the
  // text taken out is a string of its own.
  enum class Room { own, spare };
  HtmlBuffer(qsizetype capacity, Room room) {
    QString &spare = spareText();
    if (room == Room::spare && !spare.isNull()) {
      text_ = std::move(spare);
      spare = QString();
      spare_ = true;
      data_ = reinterpret_cast<char16_t *>(text_.data());
    }
    if (text_.size() < capacity)
      grow(capacity);
  }
  ~HtmlBuffer() { giveBackSpare(); }
  // The pointer is into the string's own copy: a copy would share it.
  HtmlBuffer(const HtmlBuffer &) = delete;
  HtmlBuffer &operator=(const HtmlBuffer &) = delete;

  qsizetype size() const { return size_; }
  // The text written so far, valid until the next piece.
  QStringView view() const { return QStringView(data_, size_); }
  // The same, to change in place.
  char16_t *data() { return data_; }
  void truncate(qsizetype size) { size_ = std::clamp<qsizetype>(size, 0, size_); }

  HtmlBuffer &operator+=(char16_t c) {
    room(1);
    data_[size_++] = c;
    return *this;
  }
  HtmlBuffer &operator+=(QChar c) { return *this += c.unicode(); }
  HtmlBuffer &operator+=(QStringView text) {
    room(text.size());
    std::memcpy(data_ + size_, text.utf16(), size_t(text.size()) * sizeof(char16_t));
    size_ += text.size();
    return *this;
  }
  HtmlBuffer &operator+=(const QString &text) { return *this += QStringView(text); }
  // A literal of our own markup (u"<li>"), copied whole.
  template <std::size_t N> HtmlBuffer &operator+=(const char16_t (&literal)[N]) {
    room(qsizetype(N - 1));
    std::memcpy(data_ + size_, literal, (N - 1) * sizeof(char16_t));
    size_ += qsizetype(N - 1);
    return *this;
  }
  HtmlBuffer &operator+=(QLatin1String text) {
    room(text.size());
    char16_t *to = data_ + size_;
    for (const char c : text)
      *to++ = char16_t(static_cast<unsigned char>(c));
    size_ = to - data_;
    return *this;
  }

  // Text escaped for HTML (& < > "), as QString::toHtmlEscaped does.
  void addEscaped(QStringView text) {
    const char16_t *chars = text.utf16();
    const qsizetype n = text.size();
    qsizetype run = 0;
    for (qsizetype i = 0; i < n; ++i) {
      if (!needsEscape(chars[i]))
        continue;
      *this += QStringView(chars + run, i - run);
      *this += entityOf(chars[i]);
      run = i + 1;
    }
    *this += QStringView(chars + run, n - run);
  }
  // UTF-8 text escaped for HTML, and with lineBreaks its line feeds as
  // breaks; plain ASCII, the usual case, without a conversion of its own.
  void addEscapedUtf8(std::string_view bytes, bool lineBreaks = false) {
    const qsizetype start = size_;
    const qsizetype n = qsizetype(bytes.size());
    const auto *chars = reinterpret_cast<const unsigned char *>(bytes.data());
    room(n);
    // Written through a local pointer: a store through data_ could change
    // size_ as far as the compiler knows.
    char16_t *to = data_ + size_;
    qsizetype i = 0;
    while (true) {
      i += copyPlainAscii(chars + i, n - i, to, lineBreaks);
      if (i == n)
        break;
      const unsigned char u = chars[i++];
      if (u >= 0x80) {
        // Not ASCII after all: taken back and converted.
        size_ = start;
        addConvertedUtf8(bytes, lineBreaks);
        return;
      }
      size_ = to - data_;
      if (u == '\n')
        *this += u"<br/>";
      else
        *this += entityOf(u);
      room(n - i);
      to = data_ + size_;
    }
    size_ = to - data_;
  }

  // Whether c is one of the four characters addEscaped replaces: one test
  // for most characters, as all four are below '?'.
  static bool needsEscape(char16_t c) {
    constexpr quint64 kEscaped =
        (quint64(1) << '&') | (quint64(1) << '<') | (quint64(1) << '>') | (quint64(1) << '"');
    return c < 64 && ((kEscaped >> c) & 1) != 0;
  }

  // The text written; the buffer is empty after. A text much shorter than
  // the room grown for it is copied out at its size, so that a view that
  // keeps thousands of messages does not keep their spare room too.
  QString take() {
    QString out;
    if (spare_ || text_.size() - size_ > size_ / 2 + 64) {
      out = QString(reinterpret_cast<const QChar *>(data_), size_);
      giveBackSpare();
    } else {
      text_.truncate(size_);
      out = std::move(text_);
    }
    text_ = QString();
    data_ = nullptr;
    size_ = 0;
    return out;
  }

  static QLatin1String entityOf(char16_t c) {
    switch (c) {
    case u'&':
      return QLatin1String("&amp;");
    case u'<':
      return QLatin1String("&lt;");
    case u'>':
      return QLatin1String("&gt;");
    case u'"':
      return QLatin1String("&quot;");
    default:
      return {};
    }
  }

private:
  void room(qsizetype n) {
    if (size_ + n > text_.size())
      grow(std::max(text_.size() * 2, size_ + n));
  }
  void grow(qsizetype capacity) {
    text_.resize(capacity);
    data_ = reinterpret_cast<char16_t *>(text_.data());
  }

  // The plain ASCII at the start of chars[0, n) (no escaped character, and
  // no line feed with lineBreaks) copied onto `to`, which is moved past it;
  // its length. There is room for n characters at `to`.
  static qsizetype copyPlainAscii(const unsigned char *chars, qsizetype n, char16_t *&to, bool lineBreaks) {
    qsizetype i = 0;
#if defined(__SSE2__)
    // Sixteen at a time: all sixteen are written, and those before the first
    // one that is not plain ASCII are kept.
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(chars + i));
      __m128i special = _mm_or_si128(
          _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('&')), _mm_cmpeq_epi8(v, _mm_set1_epi8('<'))),
          _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('>')), _mm_cmpeq_epi8(v, _mm_set1_epi8('"'))));
      if (lineBreaks)
        special = _mm_or_si128(special, _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
      // A byte from 0x80 on has its top bit set, as a match has.
      const unsigned mask = unsigned(_mm_movemask_epi8(_mm_or_si128(special, v)));
      _mm_storeu_si128(reinterpret_cast<__m128i *>(to), _mm_unpacklo_epi8(v, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i *>(to + 8), _mm_unpackhi_epi8(v, zero));
      if (mask != 0) {
        const int plain = __builtin_ctz(mask);
        to += plain;
        return i + plain;
      }
      to += 16;
    }
#endif
    for (; i < n; ++i) {
      const unsigned char u = chars[i];
      // The four escaped characters and the line feed are all below '?'.
      if (u >= 0x80 || (u <= '>' && (needsEscape(u) || (lineBreaks && u == '\n'))))
        break;
      *to++ = u;
    }
    return i;
  }
  void addConvertedUtf8(std::string_view bytes, bool lineBreaks) {
    const auto convert = [](std::string_view part) {
      return QString::fromUtf8(part.data(), qsizetype(part.size()));
    };
    if (!lineBreaks) {
      addEscaped(convert(bytes));
      return;
    }
    // Line by line, so that each line is converted on its own.
    std::size_t run = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i)
      if (bytes[i] == '\n') {
        addEscaped(convert(bytes.substr(run, i - run)));
        *this += u"<br/>";
        run = i + 1;
      }
    addEscaped(convert(bytes.substr(run)));
  }
  static QString &spareText() {
    // Not the first buffer's: a thread starts with spare room of its own.
    thread_local QString spare(1024, Qt::Uninitialized);
    return spare;
  }
  void giveBackSpare() {
    if (!spare_)
      return;
    spare_ = false;
    // A message far longer than most keeps its room to itself.
    constexpr qsizetype kLargestSpare = 64 * 1024;
    if (text_.size() <= kLargestSpare)
      spareText() = std::move(text_);
    text_ = QString();
    data_ = nullptr;
  }

  QString text_;
  char16_t *data_ = nullptr;
  qsizetype size_ = 0;
  bool spare_ = false;
};

} // namespace zarizo
