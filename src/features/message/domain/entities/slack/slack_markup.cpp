#include "features/message/domain/entities/slack/slack_markup.h"

#include "features/common/utils/date_format.h"
#include "features/common/utils/format_utils.h"
#include "features/message/domain/entities/slack/html_buffer.h"

#include <QDateTime>
#include <QStringBuilder>
#include <QVarLengthArray>

#include <QRegularExpression>
#include <algorithm>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zarizo {

namespace {

// The private-use characters U+E000 to U+F008 of a text come out as U+FFFD,
// as they have since the converter first used them for marks of its own:
// the HTML of a message stays what it was.
constexpr char16_t kPrivateFirst = 0xE000;
constexpr char16_t kPrivateLast = 0xF008;
// At most this many tokens are read; the rest of a longer text is plain.
constexpr int kMaxTokens = 0x1000;

bool isPrivateUse(char16_t c) {
  return char16_t(c - kPrivateFirst) <= kPrivateLast - kPrivateFirst;
}

bool holdsPrivateUse(QStringView text) {
  // No early exit, so that the compiler runs the loop over several
  // characters at a time: almost no text holds one.
  unsigned any = 0;
  const char16_t *chars = text.utf16();
  for (qsizetype i = 0; i < text.size(); ++i)
    any |= unsigned(isPrivateUse(chars[i]));
  return any != 0;
}

// A set of ASCII characters: a test of one character, and a search for the
// first of them in a text, eight characters at a time where it can.
template <char16_t... Set> class CharSet {
public:
  static constexpr bool contains(char16_t c) { return c < 128 && kTable.has[c]; }
  // The first place in chars[from, to) whose character is in the set, or to.
  static qsizetype find(const char16_t *chars, qsizetype from, qsizetype to) {
#if defined(__SSE2__)
    for (; from + 8 <= to; from += 8) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(chars + from));
      __m128i hits = _mm_setzero_si128();
      ((hits = _mm_or_si128(hits, _mm_cmpeq_epi16(v, _mm_set1_epi16(short(Set))))), ...);
      if (const int mask = _mm_movemask_epi8(hits))
        return from + (__builtin_ctz(unsigned(mask)) >> 1);
    }
#endif
    while (from < to && !contains(chars[from]))
      ++from;
    return from;
  }

private:
  struct Table {
    bool has[128] = {};
    constexpr Table() { ((has[Set] = true), ...); }
  };
  static constexpr Table kTable{};
};

// Slack's escapes undone and the result escaped for HTML, in one pass: what
// unescapeSlackText(text).toHtmlEscaped() gives.
void appendSlackTextEscaped(HtmlBuffer &out, QStringView text) {
  const char16_t *chars = text.utf16();
  const qsizetype n = text.size();
  qsizetype run = 0;
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = chars[i];
    if (!HtmlBuffer::needsEscape(c))
      continue;
    out += QStringView(chars + run, i - run);
    QLatin1String entity = HtmlBuffer::entityOf(c);
    qsizetype skip = 0;
    if (c == u'&') {
      const QStringView rest = text.mid(i);
      if (rest.startsWith(u"&amp;"))
        skip = 4;
      else if (rest.startsWith(u"&lt;"))
        entity = QLatin1String("&lt;"), skip = 3;
      else if (rest.startsWith(u"&gt;"))
        entity = QLatin1String("&gt;"), skip = 3;
    }
    out += entity;
    i += skip;
    run = i + 1;
  }
  out += QStringView(chars + run, n - run);
}

// An ASCII text lower-cased as QString::toLower does, without a string of
// its own when it is short; anything else through toLower.
void appendEscapedLower(HtmlBuffer &out, const QString &text) {
  char16_t lower[64];
  const qsizetype n = text.size();
  const char16_t *chars = reinterpret_cast<const char16_t *>(text.constData());
  if (n > qsizetype(std::size(lower))) {
    out.addEscaped(text.toLower());
    return;
  }
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t u = chars[i];
    if (u >= 0x80) {
      out.addEscaped(text.toLower());
      return;
    }
    lower[i] = u >= u'A' && u <= u'Z' ? char16_t(u + (u'a' - u'A')) : u;
  }
  out.addEscaped(QStringView(lower, n));
}

void appendBroadcast(HtmlBuffer &out, const SlackMarkupContext &ctx, QLatin1String range) {
  const QLatin1String tag = ctx.mentionTag();
  out += u'<';
  out += tag;
  out += u" class=\"broadcast-mention\" data-range=\"";
  out += range;
  out += u"\">@";
  out += range;
  out += u"</";
  out += tag;
  out += u'>';
}

qsizetype indexOf(QStringView text, char16_t c, qsizetype from);

// Code text: literal, but the two broadcasts still become chips.
void appendCodeContent(HtmlBuffer &out, QStringView raw, const SlackMarkupContext &ctx) {
  qsizetype last = 0;
  for (qsizetype at = indexOf(raw, u'<', 0); at >= 0; at = indexOf(raw, u'<', at + 1)) {
    const QStringView rest = raw.mid(at);
    const bool here = rest.startsWith(u"<!here>");
    if (!here && !rest.startsWith(u"<!channel>"))
      continue;
    appendSlackTextEscaped(out, raw.mid(last, at - last));
    appendBroadcast(out, ctx, here ? QLatin1String("here") : QLatin1String("channel"));
    last = at + (here ? 7 : 10);
    at = last - 1;
  }
  appendSlackTextEscaped(out, raw.mid(last));
}

} // namespace

namespace {

// The blanks of the token grammar: ASCII space, tab, line feed, vertical
// tab, form feed and carriage return.
bool isTokenSpace(char16_t c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// One character's first place from `from` on, or -1: a plain scan (the
// view's own search for one character takes the path for whole texts).
qsizetype indexOf(QStringView text, char16_t c, qsizetype from) {
  from = std::max<qsizetype>(from, 0);
  if (from >= text.size())
    return -1;
  const char16_t *begin = text.utf16();
  const char16_t *hit = std::char_traits<char16_t>::find(begin + from, size_t(text.size() - from), c);
  return hit ? hit - begin : -1;
}

bool startsWithAt(QStringView text, qsizetype at, QLatin1String word) {
  if (at + word.size() > text.size())
    return false;
  for (qsizetype i = 0; i < word.size(); ++i)
    if (text[at + i].unicode() != static_cast<unsigned char>(word.data()[i]))
      return false;
  return true;
}

// Each reader tries one kind of token starting exactly at p.

// <@id>
bool readUser(QStringView t, qsizetype p, SlackToken &k) {
  if (!startsWithAt(t, p, QLatin1String("<@")))
    return false;
  const qsizetype close = indexOf(t, '>', p + 2);
  if (close <= p + 2)
    return false;
  k = {SlackToken::Kind::user, p, close + 1, t.mid(p + 2, close - p - 2), {}, {}};
  return true;
}

// <!date^digits^{format}|fallback>: the format runs to the last "}|" that
// leaves a fallback before the first ">".
bool readDate(QStringView t, qsizetype p, SlackToken &k) {
  if (!startsWithAt(t, p, QLatin1String("<!date^")))
    return false;
  qsizetype i = p + 7;
  while (i < t.size() && t[i] >= u'0' && t[i] <= u'9')
    ++i;
  if (i == p + 7 || !startsWithAt(t, i, QLatin1String("^{")))
    return false;
  const qsizetype formatStart = i + 2;
  const qsizetype close = indexOf(t, '>', formatStart);
  if (close < 0)
    return false;
  for (qsizetype at = close - 3; at >= formatStart + 1; --at) {
    if (t[at] == u'}' && t[at + 1] == u'|') {
      k = {SlackToken::Kind::date,
           p,
           close + 1,
           t.mid(p + 7, i - p - 7),
           t.mid(formatStart, at - formatStart),
           t.mid(at + 2, close - at - 2)};
      return true;
    }
  }
  return false;
}

bool readBroadcast(QStringView t, qsizetype p, SlackToken &k) {
  for (const QLatin1String word : {QLatin1String("<!channel>"), QLatin1String("<!here>")})
    if (startsWithAt(t, p, word)) {
      k = {SlackToken::Kind::broadcast, p, p + word.size(), {}, {}, {}};
      return true;
    }
  return false;
}

// [<]http[s]://address[|label][>]: the address stops at a blank, "|" or ">",
// the label at ">".
bool readLink(QStringView t, qsizetype p, SlackToken &k) {
  qsizetype i = p;
  if (i < t.size() && t[i] == u'<')
    ++i;
  if (!startsWithAt(t, i, QLatin1String("http")))
    return false;
  i += 4;
  if (i < t.size() && t[i] == u's')
    ++i;
  if (!startsWithAt(t, i, QLatin1String("://")))
    return false;
  i += 3;
  const qsizetype addressStart = i;
  while (i < t.size() && !isTokenSpace(t[i].unicode()) && t[i] != u'|' && t[i] != u'>')
    ++i;
  if (i == addressStart)
    return false;
  if (i < t.size() && t[i] == u'|') {
    const qsizetype close = indexOf(t, '>', i + 1);
    i = close < 0 ? t.size() : close;
  }
  if (i < t.size() && t[i] == u'>')
    ++i;
  k = {SlackToken::Kind::link, p, i, {}, {}, {}};
  return true;
}

// `<address|text>`
bool readCodeLink(QStringView t, qsizetype p, SlackToken &k) {
  if (!startsWithAt(t, p, QLatin1String("`<")))
    return false;
  qsizetype i = p + 2;
  while (i < t.size() && t[i] != u'|' && t[i] != u'>')
    ++i;
  if (i == p + 2 || i >= t.size() || t[i] != u'|')
    return false;
  const qsizetype close = indexOf(t, '>', i + 1);
  if (close <= i + 1 || close + 1 >= t.size() || t[close + 1] != u'`')
    return false;
  k = {SlackToken::Kind::codeLink, p, close + 2, t.mid(p + 2, i - p - 2), t.mid(i + 1, close - i - 1), {}};
  return true;
}

// :name: or :name::skin-tone-N: (N 2 to 6), the blanks after it included.
bool readEmoji(QStringView t, qsizetype p, SlackToken &k) {
  if (p >= t.size() || t[p] != u':')
    return false;
  qsizetype i = p + 1;
  while (i < t.size() && t[i] != u':' && !isTokenSpace(t[i].unicode()))
    ++i;
  if (i == p + 1 || i >= t.size() || t[i] != u':')
    return false;
  qsizetype nameEnd = i;
  if (startsWithAt(t, i, QLatin1String("::skin-tone-")) && i + 13 < t.size() && t[i + 12] >= u'2' &&
      t[i + 12] <= u'6' && t[i + 13] == u':')
    nameEnd = i + 13;
  qsizetype end = nameEnd + 1;
  while (end < t.size() && isTokenSpace(t[end].unicode()))
    ++end;
  k = {SlackToken::Kind::emoji, p, end, t.mid(p + 1, nameEnd - p - 1), {}, {}};
  return true;
}

// `text`
bool readCode(QStringView t, qsizetype p, SlackToken &k) {
  if (p >= t.size() || t[p] != u'`')
    return false;
  const qsizetype close = indexOf(t, '`', p + 1);
  if (close <= p + 1)
    return false;
  k = {SlackToken::Kind::code, p, close + 1, t.mid(p + 1, close - p - 1), {}, {}};
  return true;
}

} // namespace

namespace {

// The token that starts exactly at p, if any; the kinds are tried in the
// order nextSlackToken gives.
bool tokenAt(QStringView text, qsizetype p, SlackToken &token) {
  switch (text[p].unicode()) {
  case '<':
    return readUser(text, p, token) || readDate(text, p, token) || readBroadcast(text, p, token) ||
           readLink(text, p, token);
  case 'h':
    return readLink(text, p, token);
  case '`':
    return readCodeLink(text, p, token) || readCode(text, p, token);
  case ':':
    return readEmoji(text, p, token);
  default:
    return false;
  }
}

using TokenStarts = CharSet<u'<', u'h', u'`', u':'>;

} // namespace

std::optional<SlackToken> nextSlackToken(QStringView text, qsizetype from) {
  SlackToken token;
  const char16_t *chars = text.utf16();
  const qsizetype n = text.size();
  for (qsizetype p = TokenStarts::find(chars, std::max<qsizetype>(from, 0), n); p < n;
       p = TokenStarts::find(chars, p + 1, n))
    if (tokenAt(text, p, token))
      return token;
  return std::nullopt;
}

QString formatSlackDate(const QString &seconds, const QString &format, const QString &fallback) {
  bool ok = false;
  const qint64 secs = seconds.toLongLong(&ok);
  const QDateTime time = QDateTime::fromSecsSinceEpoch(secs, Qt::LocalTime);
  if (!ok || !time.isValid())
    return fallback;
  if (format == QLatin1String("time"))
    return Utils::formatDateSkeleton(time, QStringLiteral("jm"));
  if (format == QLatin1String("date_short_pretty"))
    return Utils::formatDateSkeleton(time, QStringLiteral("MMMd"));
  if (format == QLatin1String("date_long_pretty"))
    return Utils::formatDatePattern(time, QStringLiteral("EEEE")) + QLatin1String(", ") +
           Utils::formatDatePattern(time, QStringLiteral("MMMM")) + QLatin1Char(' ') +
           QString::number(time.date().day()) + Utils::getOrdinalSuffix(time.date().day());
  return fallback;
}

namespace {

// The part of a link's text with its brackets taken out.
void appendLinkPart(HtmlBuffer &out, QStringView part) {
  const auto bracket = [](QChar c) { return c == u'<' || c == u'>'; };
  // A bracketed link has its brackets at the ends only, most often.
  QStringView inner = part;
  if (!inner.isEmpty() && inner.front() == u'<')
    inner = inner.mid(1);
  if (!inner.isEmpty() && inner.back() == u'>')
    inner.chop(1);
  if (std::none_of(inner.begin(), inner.end(), bracket)) {
    appendSlackTextEscaped(out, inner);
    return;
  }
  QString text = part.toString();
  text.remove(u'<').remove(u'>');
  appendSlackTextEscaped(out, text);
}

void appendTokenHtml(HtmlBuffer &out, const SlackToken &token, QStringView whole,
                     const SlackMarkupContext &ctx) {
  const QLatin1String tag = ctx.mentionTag();
  switch (token.kind) {
  case SlackToken::Kind::user: {
    // An id holds no escape, most often: it is looked up as it stands.
    const QString unescaped = indexOf(token.first, u'&', 0) >= 0 ? unescapeSlackText(token.first) : QString();
    const QStringView id = unescaped.isNull() ? token.first : QStringView(unescaped);
    const MessageMemberEntity *member = findMemberById(ctx.members, id);
    out += u'<';
    out += tag;
    out += u" class=\"user-mention\" data-user-id=\"";
    out.addEscaped(member && member->payload().id ? QStringView(*member->payload().id) : id);
    out += u"\">@";
    if (member) {
      if (const auto name = member->displayName())
        out.addEscaped(*name);
    } else {
      out.addEscaped(id);
    }
    out += u"</";
    out += tag;
    out += u'>';
    return;
  }
  case SlackToken::Kind::date:
    out += u' ';
    out.addEscaped(
        formatSlackDate(token.first.toString(), token.second.toString(), unescapeSlackText(token.third)));
    out += u' ';
    return;
  case SlackToken::Kind::broadcast:
    appendBroadcast(out, ctx, whole == u"<!here>" ? QLatin1String("here") : QLatin1String("channel"));
    return;
  case SlackToken::Kind::codeLink:
    out += u"<code><a href=\"";
    appendSlackTextEscaped(out, token.first);
    out += u"\" class=\"link\">";
    appendCodeContent(out, token.second, ctx);
    out += u"</a></code>";
    return;
  case SlackToken::Kind::emoji: {
    const QString shortName = unescapeSlackText(token.first);
    for (const auto &emoji : ctx.emojis)
      if (emoji.payload().name == shortName) {
        out += u"<emoji class=\"emoji\" src=\"";
        if (emoji.payload().url)
          out.addEscaped(*emoji.payload().url);
        else
          out += u"null";
        out += u"\" name=\"";
        out.addEscaped(shortName);
        out += u"\"></emoji>";
        return;
      }
    std::optional<StandardEmoji> standard;
    if (ctx.standardEmoji)
      standard = ctx.standardEmoji(shortName);
    out += u"<emoji class=\"emoji\" src=\"null\" name=\"";
    // A name no catalogue knows stays as written, so that the view shows it
    // and an edit of the message gives it back unchanged.
    if (standard)
      appendEscapedLower(out, standard->name);
    else
      out.addEscaped(shortName);
    out += u"\" unicode=\"";
    if (standard)
      appendEscapedLower(out, standard->codePoints);
    else
      out += u"null";
    out += u"\"></emoji>";
    return;
  }
  case SlackToken::Kind::code:
    out += u"<code>";
    appendCodeContent(out, token.first, ctx);
    out += u"</code>";
    return;
  case SlackToken::Kind::link:
    break;
  }
  // A link, bare or in brackets, with or without a label; the label ends at
  // the next bar, if any.
  const qsizetype bar = indexOf(whole, u'|', 0);
  out += u"<a href=\"";
  appendLinkPart(out, bar < 0 ? whole : whole.left(bar));
  out += u"\" class=\"link\">";
  if (bar < 0) {
    appendLinkPart(out, whole);
  } else {
    const qsizetype next = indexOf(whole, u'|', bar + 1);
    QStringView label = whole.mid(bar + 1, next < 0 ? -1 : next - bar - 1);
    // The closing bracket, most often the label's only one, is left off
    // without a copy.
    if (!label.isEmpty() && label.back() == u'>')
      label.chop(1);
    if (indexOf(label, u'>', 0) >= 0) {
      QString text = label.toString();
      text.remove(u'>');
      appendSlackTextEscaped(out, text);
    } else {
      appendSlackTextEscaped(out, label);
    }
  }
  out += u"</a>";
}

// The styles of the plain text, by the place of their marker.
enum MarkerStyle : quint8 { noStyle, delOpen, delClose, emOpen, emClose, strongOpen, strongClose };
constexpr QLatin1String kStyleHtml[] = {
    QLatin1String(),        QLatin1String("<del>"),    QLatin1String("</del>"),   QLatin1String("<em>"),
    QLatin1String("</em>"), QLatin1String("<strong>"), QLatin1String("</strong>")};

// The pass of the pattern M([^M]+)M, left to right without overlaps, over
// the places of one marker in the plain text (a token counts as one
// character, so two places side by side are two markers side by side).
void pairMarkers(quint8 *styles, const QVarLengthArray<qsizetype, 16> &places, MarkerStyle open,
                 MarkerStyle close) {
  qsizetype k = 0;
  while (k + 1 < places.size()) {
    const qsizetype at = places[k], end = places[k + 1];
    if (end == at + 1) {
      // Two markers side by side style nothing; the second may open a run.
      ++k;
      continue;
    }
    styles[at] = open;
    styles[end] = close;
    k += 2;
  }
}

// Slack's three escapes undone onto out (a QString or an HtmlBuffer);
// "&gt;" becomes `gt`. Whether there was one.
template <class Out> bool appendUnescaped(Out &out, QStringView text, QChar gt) {
  bool sawGt = false;
  qsizetype i = 0;
  while (i < text.size()) {
    const qsizetype at = indexOf(text, u'&', i);
    if (at < 0) {
      out += text.mid(i);
      break;
    }
    out += text.mid(i, at - i);
    if (startsWithAt(text, at, QLatin1String("&amp;"))) {
      out += u'&';
      i = at + 5;
    } else if (startsWithAt(text, at, QLatin1String("&lt;"))) {
      out += u'<';
      i = at + 4;
    } else if (startsWithAt(text, at, QLatin1String("&gt;"))) {
      out += gt;
      sawGt = true;
      i = at + 4;
    } else {
      out += u'&';
      i = at + 1;
    }
  }
  return sawGt;
}

QString unescapeSlack(QStringView text, QChar gt) {
  // Most texts hold no escape.
  if (indexOf(text, u'&', 0) < 0)
    return text.toString();
  QString out;
  out.reserve(text.size());
  appendUnescaped(out, text, gt);
  return out;
}

// The plain text text[from, to) between two tokens: Slack's escapes undone
// and the text escaped for HTML (the two together leave "&amp;", "&lt;" and
// "&gt;" as they are), its styles and breaks put in. Quotes, as Slack reads
// them: a line that starts with Slack's "&gt;" is quoted from after it (and
// the blanks that follow) to its end, which may lie past tokens; a "&gt;"
// anywhere else is the character itself ("40 ms &gt; 20 ms"). A plain text
// (one not written in markup) opens no quote.
void appendPlainHtml(HtmlBuffer &out, QStringView text, qsizetype from, qsizetype to, const quint8 *styles,
                     bool plainText, bool &quoted) {
  using Special = CharSet<u'&', u'<', u'>', u'"', u'\n', u'~', u'_', u'*'>;
  // An escape is one only within this piece.
  const QStringView piece = text.left(to);
  const char16_t *chars = text.utf16();
  // Only the start of the text begins a line here: after a token, the line
  // has begun already.
  bool lineStart = from == 0;
  qsizetype run = from;
  for (qsizetype i = from; i < to;) {
    if (lineStart) {
      lineStart = false;
      if (!plainText && startsWithAt(piece, i, QLatin1String("&gt;"))) {
        out += u"<blockquote>";
        quoted = true;
        i += 4;
        while (i < to && (chars[i] == u' ' || chars[i] == u'\t'))
          ++i;
        run = i;
        continue;
      }
    }
    i = Special::find(chars, i, to);
    if (i == to)
      break;
    const char16_t c = chars[i];
    out += QStringView(chars + run, i - run);
    switch (c) {
    case u'&':
      if (startsWithAt(piece, i, QLatin1String("&amp;"))) {
        out += u"&amp;";
        i += 5;
      } else if (startsWithAt(piece, i, QLatin1String("&lt;"))) {
        out += u"&lt;";
        i += 4;
      } else if (startsWithAt(piece, i, QLatin1String("&gt;"))) {
        out += u"&gt;";
        i += 4;
      } else {
        out += u"&amp;";
        ++i;
      }
      break;
    case u'\n':
      if (quoted) {
        out += u"</blockquote>";
        quoted = false;
      }
      out += u"<br/>";
      lineStart = true;
      ++i;
      break;
    case u'~':
    case u'_':
    case u'*':
      if (styles && styles[i] != noStyle)
        out += kStyleHtml[styles[i]];
      else
        out += c;
      ++i;
      break;
    default:
      out += HtmlBuffer::entityOf(c);
      ++i;
      break;
    }
    run = i;
  }
  out += QStringView(chars + run, to - run);
}

} // namespace

QString unescapeSlackText(QStringView text) {
  return unescapeSlack(text, QChar(u'>'));
}

QString convertSlackTextToHtml(const QString &input, const SlackMarkupContext &ctx, bool verbatim,
                               bool plainText) {
  HtmlBuffer out(input.size() * 3 + 64, HtmlBuffer::Room::spare);
  appendSlackTextHtml(out, input, ctx, verbatim, plainText);
  return out.take();
}

void appendSlackTextHtml(HtmlBuffer &out, const QString &input, const SlackMarkupContext &ctx, bool verbatim,
                         bool plainText) {
  QString replaced;
  QStringView text = input;
  if (holdsPrivateUse(text)) {
    replaced = input;
    for (QChar &c : replaced)
      if (isPrivateUse(c.unicode()))
        c = QChar(0xFFFD);
    text = replaced;
  }
  const char16_t *chars = text.utf16();
  const qsizetype n = text.size();

  // 1. One look over the text: the tokens, and the places of the style
  // markers in the plain text between them. Styles run over the plain text
  // only, so that markers inside addresses and short names stay literal.
  using Notable = CharSet<u'<', u'h', u'`', u':', u'~', u'_', u'*'>;
  QVarLengthArray<SlackToken, 16> tokens;
  QVarLengthArray<qsizetype, 16> tildes, underscores, stars;
  SlackToken token;
  for (qsizetype p = Notable::find(chars, 0, n); p < n; p = Notable::find(chars, p + 1, n)) {
    const char16_t c = chars[p];
    if (c == u'~')
      tildes.push_back(p);
    else if (c == u'_')
      underscores.push_back(p);
    else if (c == u'*')
      stars.push_back(p);
    else if (tokens.size() < kMaxTokens && tokenAt(text, p, token)) {
      tokens.push_back(token);
      p = token.end - 1;
    }
  }

  // 2. The markers paired, each marker's places on their own.
  QVarLengthArray<quint8, 256> styles;
  if (tildes.size() > 1 || underscores.size() > 1 || stars.size() > 1) {
    styles.resize(n);
    std::fill(styles.begin(), styles.end(), quint8(noStyle));
    pairMarkers(styles.data(), tildes, delOpen, delClose);
    pairMarkers(styles.data(), underscores, emOpen, emClose);
    pairMarkers(styles.data(), stars, strongOpen, strongClose);
  }

  // 3. The plain text and the tokens' elements, in their order.
  if (!verbatim)
    out += u"<span style=\"padding-right: 18px;\">";
  bool quoted = false;
  qsizetype from = 0;
  for (const SlackToken &t : tokens) {
    appendPlainHtml(out, text, from, t.start, styles.isEmpty() ? nullptr : styles.data(), plainText, quoted);
    appendTokenHtml(out, t, text.mid(t.start, t.end - t.start), ctx);
    from = t.end;
  }
  appendPlainHtml(out, text, from, n, styles.isEmpty() ? nullptr : styles.data(), plainText, quoted);
  if (quoted)
    out += u"</blockquote>";
  if (!verbatim)
    out += u"</span>";
}

} // namespace zarizo

namespace zarizo {

QString convertSlackTextToString(const QString &input, const SlackMarkupContext &ctx) {
  // Only a line that starts with "&gt;" is a quote, as in the view.
  static const QRegularExpression quote(QStringLiteral("^&gt;[ \\t]*"), QRegularExpression::MultilineOption);
  QString text = input;
  text.replace(quote, QStringLiteral("> "));
  QString out;
  qsizetype last = 0;
  for (auto token = nextSlackToken(text, 0); token; token = nextSlackToken(text, token->end)) {
    out += QStringView(text).mid(last, token->start - last);
    last = token->end;
    const QStringView whole = QStringView(text).mid(token->start, token->end - token->start);
    switch (token->kind) {
    case SlackToken::Kind::user: {
      const QString id = token->first.toString();
      if (auto member = getMemberFromUserId(ctx.members, id)) {
        out += u'@' + member->displayName().value_or(QString());
        break;
      }
      bool found = false;
      for (const auto &group : ctx.groups)
        if (group.payload().id == id) {
          out += u'@' + group.payload().handle.value_or(QString());
          found = true;
          break;
        }
      if (!found)
        out += u'@' + id;
      break;
    }
    case SlackToken::Kind::date:
      out += u' ' +
             formatSlackDate(token->first.toString(), token->second.toString(), token->third.toString()) +
             u' ';
      break;
    case SlackToken::Kind::codeLink:
      out += u'`' + token->second.toString() + u'`';
      break;
    case SlackToken::Kind::emoji: {
      std::optional<StandardEmoji> standard;
      if (ctx.standardEmoji)
        standard = ctx.standardEmoji(token->first.toString());
      out += standard ? standard->character : token->first.toString();
      break;
    }
    case SlackToken::Kind::code:
    case SlackToken::Kind::broadcast:
      out += whole;
      break;
    case SlackToken::Kind::link: {
      const qsizetype bar = whole.indexOf(u'|');
      if (bar >= 0) {
        const qsizetype next = whole.indexOf(u'|', bar + 1);
        out += whole.mid(bar + 1, next < 0 ? -1 : next - bar - 1).toString().remove(u'>');
      } else {
        out += whole.toString().remove(u'<').remove(u'>');
      }
      break;
    }
    }
  }
  out += QStringView(text).mid(last);
  out.replace(QLatin1String("<!channel>"), QLatin1String("@channel"));
  out.replace(QLatin1String("<!here>"), QLatin1String("@here"));
  return out;
}

} // namespace zarizo
