#include "platform/web/mail_page.h"

#include "platform/web/html_dom.h"
#include "platform/web/html_sanitizer.h"

#include <QHash>
#include <QLocale>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

namespace zarizo::HtmlUtils {

namespace {

const char *const kDarkElements = "body, p, h1, h2, h3, h4, h5, h6, a, span, div, td, th, li, table, link, "
                                  "ul, tbody, tr, font, b, u, title, time, "
                                  "thead, tfoot, textarea, template, svg, sup, summary, sub, style, strong, "
                                  "source, small, select, section, search, "
                                  "script, samp, s, ruby, rt, rp, q, progress, pre, param, output, option, "
                                  "optgroup, ol, object, noscript, nav, "
                                  "meter, meta, menu, mark, legend, label, kbd, ins, input";

// The elements whose colours the dark rewrite turns (every one of them
// gets a style attribute, empty when it had none).
bool isDarkElement(const HtmlNode &node) {
  static const std::vector<std::string_view> tags = [] {
    std::vector<std::string_view> out;
    const std::string_view all(kDarkElements);
    for (std::size_t at = 0; at < all.size();) {
      std::size_t end = all.find(", ", at);
      if (end == std::string_view::npos)
        end = all.size();
      out.push_back(all.substr(at, end - at));
      at = end + 2;
    }
    std::sort(out.begin(), out.end());
    return out;
  }();
  if (!node.isElement())
    return false;
  // Tags are short ASCII; anything else is in no list.
  char buffer[16];
  const QString &tag = node.tag();
  if (tag.isEmpty() || tag.size() > qsizetype(sizeof buffer))
    return false;
  for (qsizetype i = 0; i < tag.size(); ++i) {
    if (tag[i].unicode() >= 0x80)
      return false;
    buffer[i] = char(tag[i].unicode());
  }
  return std::binary_search(tags.begin(), tags.end(), std::string_view(buffer, std::size_t(tag.size())));
}

// Mails repeat the same few styles and colours thousands of times: each
// distinct one is rewritten once per page.
struct DarkMemo {
  static constexpr qsizetype kMaxEntries = 4096;
  QHash<QString, QString> styles;
  QHash<QString, QString> bgcolors;
};

void appendHex2(QString &out, int v) {
  static const char digits[] = "0123456789abcdef";
  out += QLatin1Char(digits[(v >> 4) & 0xF]);
  out += QLatin1Char(digits[v & 0xF]);
}

QString rewriteDeclarations(const QString &style, bool isBody);

template <class Make> QString memoized(QHash<QString, QString> &memo, const QString &key, Make make) {
  if (auto it = memo.constFind(key); it != memo.constEnd())
    return *it;
  QString value = make();
  if (memo.size() < DarkMemo::kMaxEntries)
    memo.insert(key, value);
  return value;
}

void rewriteStyle(HtmlNode &element, bool isBody, DarkMemo &memo) {
  const std::optional<QString> style = element.attribute(QStringLiteral("style"));
  if (isBody) {
    element.setAttribute(QStringLiteral("style"), rewriteDeclarations(style.value_or(QString()), true));
    return;
  }
  // Without a style there is nothing to turn but a bgcolor; the element
  // still gets its empty style.
  element.setAttribute(
      QStringLiteral("style"),
      style ? memoized(memo.styles, *style, [&] { return rewriteDeclarations(*style, false); }) : QString());
  const std::optional<QString> bgcolor = element.attribute(QStringLiteral("bgcolor"));
  if (!bgcolor || *bgcolor == QLatin1String("transparent") || bgcolor->trimmed().isEmpty())
    return;
  element.setAttribute(QStringLiteral("bgcolor"), memoized(memo.bgcolors, *bgcolor, [&] {
                         return invertColor(parseColor(bgcolor->trimmed()));
                       }));
}

// Every element of the dark list below root (root excluded), rewritten.
void darkenBelow(HtmlNode &root, const HtmlNode *body, DarkMemo &memo) {
  std::vector<HtmlNode *> stack;
  for (auto it = root.children().rbegin(); it != root.children().rend(); ++it)
    stack.push_back(it->get());
  while (!stack.empty()) {
    HtmlNode *node = stack.back();
    stack.pop_back();
    if (isDarkElement(*node))
      rewriteStyle(*node, node == body, memo);
    for (auto it = node->children().rbegin(); it != node->children().rend(); ++it)
      stack.push_back(it->get());
  }
}

// One word of a declaration's value, as offsets into it.
struct ValueWord {
  qsizetype start = 0;
  qsizetype end = 0;
};

// The first index from `from` whose character meets `stop` outside
// brackets and quotes; the value's size when none does.
template <class Stop> qsizetype topLevelIndex(const QString &value, qsizetype from, Stop stop) {
  int depth = 0;
  QChar quote;
  for (qsizetype i = from; i < value.size(); ++i) {
    const QChar c = value[i];
    if (!quote.isNull()) {
      if (c == quote)
        quote = QChar();
    } else if (c == u'"' || c == u'\'') {
      quote = c;
    } else if (c == u'(') {
      ++depth;
    } else if (c == u')') {
      depth = std::max(0, depth - 1);
    } else if (depth == 0 && stop(c)) {
      return i;
    }
  }
  return value.size();
}

// The value's words at its top level: blanks inside brackets and quotes
// ("rgb(51, 102, 153)", "url('a b.png')") belong to their word.
std::vector<ValueWord> valueWords(const QString &value) {
  std::vector<ValueWord> words;
  qsizetype i = 0;
  const qsizetype n = value.size();
  while (i < n) {
    while (i < n && value[i].isSpace())
      ++i;
    if (i >= n)
      break;
    const qsizetype end = topLevelIndex(value, i, [](QChar c) { return c.isSpace(); });
    words.push_back(ValueWord{i, end});
    i = end;
  }
  return words;
}

// The value up to its first "!" outside brackets and quotes: an address
// may hold one.
qsizetype priorityStart(const QString &value) {
  return topLevelIndex(value, 0, [](QChar c) { return c == u'!'; });
}

// Whether a word of a value can be its colour. Pictures (url(), image-set(),
// gradients), numbers, positions and the shorthands' other keywords are
// not, so that their text is never taken for a colour and rewritten.
bool isColourWord(QStringView word) {
  if (word.isEmpty())
    return false;
  if (word.front() == u'#')
    return true;
  if (const qsizetype bracket = word.indexOf(u'('); bracket >= 0) {
    const QString name = word.left(bracket).toString().toLower();
    return name == QLatin1String("rgb") || name == QLatin1String("rgba") || name == QLatin1String("hsl") ||
           name == QLatin1String("hsla");
  }
  const auto isLetter = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
  if (!isLetter(word.front()))
    return false;
  for (QChar c : word)
    if (!isLetter(c) && !(c >= u'0' && c <= u'9') && c != u'-')
      return false;
  static const QSet<QString> keywords = {
      QStringLiteral("none"),        QStringLiteral("auto"),        QStringLiteral("initial"),
      QStringLiteral("unset"),       QStringLiteral("revert"),      QStringLiteral("currentcolor"),
      QStringLiteral("repeat"),      QStringLiteral("repeat-x"),    QStringLiteral("repeat-y"),
      QStringLiteral("no-repeat"),   QStringLiteral("space"),       QStringLiteral("round"),
      QStringLiteral("scroll"),      QStringLiteral("fixed"),       QStringLiteral("local"),
      QStringLiteral("top"),         QStringLiteral("bottom"),      QStringLiteral("left"),
      QStringLiteral("right"),       QStringLiteral("center"),      QStringLiteral("border-box"),
      QStringLiteral("padding-box"), QStringLiteral("content-box"), QStringLiteral("text"),
      QStringLiteral("cover"),       QStringLiteral("contain")};
  return !keywords.contains(word.toString().toLower());
}

// "#abc" is "#aabbcc".
QString widened(const QString &colour) {
  if (colour.size() != 4 || !colour.startsWith(u'#'))
    return colour;
  return QStringLiteral("#") + colour[1] + colour[1] + colour[2] + colour[2] + colour[3] + colour[3];
}

QString rewriteDeclarations(const QString &style, bool isBody) {
  QStringList declarations;
  for (const QString &piece : style.split(u';')) {
    const QString d = piece.trimmed();
    if (!d.isEmpty())
      declarations.append(d);
  }
  for (const char *name : {"color", "background", "background-color", "font-color"}) {
    const QString prefix = QString::fromLatin1(name) + u':';
    const bool shorthand = std::string_view(name) == "background";
    const QString *found = nullptr;
    for (const QString &d : declarations)
      if (d.startsWith(prefix)) {
        found = &d;
        break;
      }
    // The colour is one word of the value: the first one that can be a
    // colour. A picture's address ("url(https://…)") is never looked into.
    QString value;
    std::optional<ValueWord> colour;
    bool first = true;
    if (found) {
      value = found->mid(prefix.size());
      value.truncate(priorityStart(value));
      const std::vector<ValueWord> words = valueWords(value);
      for (std::size_t i = 0; i < words.size(); ++i)
        if (isColourWord(QStringView(value).mid(words[i].start, words[i].end - words[i].start))) {
          colour = words[i];
          first = i == 0;
          break;
        }
      if (words.empty())
        value.clear();
    }
    const QString trimmed = colour ? value.mid(colour->start, colour->end - colour->start) : value.trimmed();
    if (trimmed == QLatin1String("transparent") || trimmed == QLatin1String("inherit"))
      continue;
    const QString forced = QString::fromLatin1(std::string_view(name) == "color" ? "#ffffff" : "#3a3a3c");
    const QString forcedDeclaration =
        QString::fromLatin1(name) + QStringLiteral(": ") + forced + QStringLiteral("!important");
    if (!found || value.trimmed().isEmpty()) {
      if (isBody)
        declarations.append(forcedDeclaration);
      continue;
    }
    if (!colour) {
      // A value without a colour word ("url(…) no-repeat") stays whole.
      // The body still gets its forced colour, except from a picture
      // shorthand, whose colour the forced background-color gives.
      if (isBody && !shorthand)
        declarations.append(forcedDeclaration);
      continue;
    }
    QString rewritten;
    if (first) {
      // Blanks between the colour and what follows it ("!important") stay.
      const QString replaced = prefix + value.left(colour->end);
      QString replacement;
      if (isBody) {
        replacement = forcedDeclaration;
      } else {
        replacement =
            QString::fromLatin1(name) + QStringLiteral(": ") + invertColor(parseColor(widened(trimmed)));
      }
      rewritten = QString(*found).replace(replaced, replacement);
    } else {
      // The colour after a picture ("url(…) #fff"): that word alone turns.
      // On the body the forced background-color covers it.
      if (isBody)
        continue;
      rewritten = found->left(prefix.size() + colour->start) + invertColor(parseColor(widened(trimmed))) +
                  found->mid(prefix.size() + colour->end);
    }
    for (QString &d : declarations)
      if (d.startsWith(prefix))
        d = rewritten;
  }
  return declarations.join(QStringLiteral("; "));
}

QString formatWidth(double width) {
  if (std::isfinite(width) && width == std::floor(width))
    return QString::number(width, 'f', 1);
  return QString::number(width, 'g', QLocale::FloatingPointShortest);
}

} // namespace

Rgba parseColor(const QString &text) {
  static const QHash<QString, Rgba> palette = {
      {QStringLiteral("black"), {0, 0, 0, 255}},
      {QStringLiteral("white"), {255, 255, 255, 255}},
      {QStringLiteral("grey"), {0x9E, 0x9E, 0x9E, 255}},
      {QStringLiteral("transparent"), {0, 0, 0, 0}},
      {QStringLiteral("clear"), {0, 0, 0, 0}},
      {QStringLiteral("redAccent"), {0xFF, 0x52, 0x52, 255}},
      {QStringLiteral("amber"), {0xFF, 0xC1, 0x07, 255}},
      {QStringLiteral("amberAccent"), {0xFF, 0xD7, 0x40, 255}},
      {QStringLiteral("blue"), {0x21, 0x96, 0xF3, 255}},
      {QStringLiteral("blueAccent"), {0x44, 0x8A, 0xFF, 255}},
      {QStringLiteral("blueGrey"), {0x60, 0x7D, 0x8B, 255}},
      {QStringLiteral("brown"), {0x79, 0x55, 0x48, 255}},
      {QStringLiteral("cyan"), {0x00, 0xBC, 0xD4, 255}},
      {QStringLiteral("cyanAccent"), {0x18, 0xFF, 0xFF, 255}},
      {QStringLiteral("orange"), {0xFF, 0x98, 0x00, 255}},
      {QStringLiteral("orangeAccent"), {0xFF, 0xAB, 0x40, 255}},
      {QStringLiteral("deepOrange"), {0xFF, 0x57, 0x22, 255}},
      {QStringLiteral("deepOrangeAccent"), {0xFF, 0x6E, 0x40, 255}},
      {QStringLiteral("green"), {0x4C, 0xAF, 0x50, 255}},
      {QStringLiteral("greenAccent"), {0x69, 0xF0, 0xAE, 255}},
      {QStringLiteral("lightGreen"), {0x8B, 0xC3, 0x4A, 255}},
      {QStringLiteral("lightGreenAccent"), {0xB2, 0xFF, 0x59, 255}},
      {QStringLiteral("purple"), {0x9C, 0x27, 0xB0, 255}},
      {QStringLiteral("purpleAccent"), {0xE0, 0x40, 0xFB, 255}},
      {QStringLiteral("deepPurple"), {0x67, 0x3A, 0xB7, 255}},
      {QStringLiteral("deepPurpleAccent"), {0x7C, 0x4D, 0xFF, 255}},
  };
  if (auto it = palette.constFind(text); it != palette.constEnd())
    return *it;
  const QString lower = text.toLower();
  if (lower.startsWith(QLatin1String("rgb"))) {
    QString rest = text;
    rest.remove(QStringLiteral("rgba(")).remove(QStringLiteral("rgb(")).remove(u')');
    const QStringList pieces = rest.split(u',');
    const bool hasAlpha = lower.startsWith(QLatin1String("rgba"));
    if (pieces.size() < (hasAlpha ? 4 : 3))
      return {};
    int channels[3];
    for (int i = 0; i < 3; ++i) {
      bool ok = false;
      const qint64 v = pieces[i].trimmed().toLongLong(&ok);
      if (!ok)
        return {};
      channels[i] = int(v & 0xFF);
    }
    int alpha = 255;
    if (hasAlpha) {
      bool ok = false;
      const double a = pieces[3].trimmed().toDouble(&ok);
      if (!ok)
        return {};
      alpha = std::clamp(int(std::lround(a * 255)), 0, 255);
    }
    return {channels[0], channels[1], channels[2], alpha};
  }
  QString digits = text.toUpper();
  digits.remove(u'#');
  bool ok = false;
  const quint64 v = digits.toULongLong(&ok, 16);
  if (!ok || digits.startsWith(u'+') || digits.startsWith(u'-'))
    return {};
  if (digits.size() == 6)
    return {int(v >> 16 & 0xFF), int(v >> 8 & 0xFF), int(v & 0xFF), 255};
  if (digits.size() == 8)
    return {int(v >> 16 & 0xFF), int(v >> 8 & 0xFF), int(v & 0xFF), int(v >> 24 & 0xFF)};
  return {};
}

std::array<double, 3> rgbToHsl(int R, int G, int B) {
  if (R == G && G == B) {
    if (R == 0)
      return {0, 0, 0};
    if (R == 255)
      return {0, 0, 100};
    return {0, 0, R / 255.0 * 100};
  }
  const double r = R / 255.0, g = G / 255.0, b = B / 255.0;
  const double x = std::max({r, g, b}), n = std::min({r, g, b});
  const double l = (x + n) / 2;
  const double s = l <= 0.5 ? (x - n) / (x + n) : (x - n) / (2 - x - n);
  double h;
  if (x == r)
    h = ((g - b) / (x - n) + (g < b ? 6 : 0)) / 6;
  else if (x == g)
    h = ((b - r) / (x - n) + 2) / 6;
  else
    h = ((r - g) / (x - n) + 4) / 6;
  return {h * 360, s * 100, l * 100};
}

std::array<double, 3> hslToRgb(double H, double S, double L) {
  const double h = H / 360, s = S / 100, l = L / 100;
  auto scale = [](double c) { return 1 - c < 0.000001 ? 255.0 : c * 255; };
  if (s == 0)
    return {scale(l), scale(l), scale(l)};
  const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
  const double p = 2 * l - q;
  auto channel = [&](double t) {
    if (t < 0)
      t += 1;
    if (t > 1)
      t -= 1;
    if (t < 1.0 / 6)
      return p + (q - p) * 6 * t;
    if (t < 1.0 / 2)
      return q;
    if (t < 2.0 / 3)
      return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
  };
  return {scale(channel(h + 1.0 / 3)), scale(channel(h)), scale(channel(h - 1.0 / 3))};
}

QString invertColor(const Rgba &color) {
  const auto [h, s, l] = rgbToHsl(color.r, color.g, color.b);
  const double rotated = std::fmod(h + 180, 360);
  const auto rgb = hslToRgb(rotated < 0 ? rotated + 360 : rotated, s, l);
  QString out;
  out.reserve(7);
  out += QLatin1Char('#');
  for (double c : rgb)
    appendHex2(out, std::clamp(int(std::round(255 - c)), 0, 255));
  return out;
}

QString enableDarkMode(const QString &html) {
  HtmlDocument doc = HtmlDocument::parse(html);
  HtmlNode *body = doc.body();
  if (!body)
    return QString();
  DarkMemo memo;
  darkenBelow(doc.root(), body, memo);
  return serializeHtml(*body);
}

namespace {

QString pageHead(bool dark, double width, int textSizePx) {
  QString page = QStringLiteral("<!DOCTYPE html><html><head>"
                                "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">"
                                "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">");
  if (dark)
    page += QStringLiteral("<meta name=\"color-scheme\" content=\"light dark\">");
  page += QStringLiteral(
              "<style>"
              ":root{--ui-sans:\"Segoe UI Variable\",\"Segoe UI\",system-ui,-apple-system,Arial,sans-serif;"
              "--ui-kr:\"Pretendard Variable\",\"Noto Sans KR\",\"Malgun Gothic\",sans-serif;}"
              "body{font-family:var(--ui-sans),var(--ui-kr);}"
              ".copy,.nav,.label{font-weight:500;}"
              "*{font-family:sans-serif;}"
              "html,body{margin:0;padding:0;overflow:hidden;font-size:%1px;}"
              "p{padding-left:8px;padding-right:8px;}"
              "::selection{background:%2;}"
              ".zarizo-mail-content{min-height:0.0px;min-width:%3px;overflow:auto;}"
              ".zarizo-mail-content::-webkit-scrollbar{display:none;}"
              ".zarizo-mail-content{-ms-overflow-style:none;scrollbar-width:none;}"
              "</style></head>")
              .arg(textSizePx)
              .arg(dark ? QStringLiteral("#66809e") : QStringLiteral("#b7d8ff"))
              .arg(formatWidth(width));
  return page;
}

QString withLineFeeds(const QString &text) {
  return QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
}

QString withHttps(const QString &text) {
  if (!text.contains(u':') || !text.contains(QLatin1String("http://")))
    return text;
  return QString(text).replace(QLatin1String("http://"), QLatin1String("https://"));
}

void appendStartTag(QString &out, const HtmlNode &element) {
  out += u'<';
  out += element.tag();
  for (const HtmlAttribute &a : element.attributes()) {
    out += u' ';
    out += a.name;
    out += QLatin1String("=\"");
    appendEscapedHtml(out, a.value, true);
    out += u'"';
  }
  out += u'>';
}

bool isParserSpace(QChar c);

// Writes the sanitized body content of a mail as the page holds it: every
// "http://" of texts and attribute values made "https://" (as the
// replacement over the serialized content does) and, when dark, what
// reading that content once more would change (line breaks become line
// feeds, a line feed right after <pre> and the blanks the content starts
// with go) and the dark rewrite of the elements.
class PageContentWriter : public HtmlBodyWriter {
public:
  PageContentWriter(QString &out, bool dark) : out_(out), dark_(dark) {}

  bool wroteAnything() const { return wroteAnything_; }

  void startElement(HtmlNode &element) override {
    wroteAnything_ = true;
    atStart_ = false;
    for (const HtmlAttribute &a : element.attributes()) {
      // In place: the list keeps its order.
      if (a.value.contains(QLatin1String("http://")))
        element.setAttribute(a.name, withHttps(a.value));
      if (dark_ && a.value.contains(u'\r'))
        element.setAttribute(a.name, withLineFeeds(a.value));
    }
    if (dark_ && isDarkElement(element))
      rewriteStyle(element, false, memo_);
    afterPreStart_ = dark_ && element.isElement(QStringLiteral("pre"));
    appendStartTag(out_, element);
  }

  void endElement(const QString &tag) override {
    afterPreStart_ = false;
    out_ += QLatin1String("</");
    out_ += tag;
    out_ += u'>';
  }

  void text(const QString &piece) override {
    wroteAnything_ = true;
    QString text = withHttps(piece);
    if (dark_) {
      if (text.contains(u'\r'))
        text = withLineFeeds(text);
      if (afterPreStart_ && text.startsWith(u'\n'))
        text.remove(0, 1);
      if (atStart_) {
        qsizetype blanks = 0;
        while (blanks < text.size() && isParserSpace(text[blanks]))
          ++blanks;
        text.remove(0, blanks);
      }
    }
    afterPreStart_ = false;
    if (text.isEmpty())
      return;
    atStart_ = false;
    appendEscapedHtml(out_, text, false);
  }

private:
  QString &out_;
  const bool dark_;
  DarkMemo memo_;
  bool wroteAnything_ = false;
  bool atStart_ = true;
  bool afterPreStart_ = false;
};

bool isParserSpace(QChar c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r';
}

} // namespace

QString generateHtmlDocument(const QString &content, bool dark, double width, int textSizePx) {
  QString page = pageHead(dark, width, textSizePx);
  QString body = content.isEmpty()
                     ? QStringLiteral("(No Content)")
                     : QString(content).replace(QStringLiteral("http://"), QStringLiteral("https://"));
  if (dark)
    body = enableDarkMode(body);
  page += body;
  page += QStringLiteral("</body></html>");
  return page;
}

QString generateSanitizedHtmlDocument(const QString &html, bool dark, double width, int textSizePx) {
  // Only a tree that the browser parses back as the same tree is shown, and
  // only the sanitizer's read-back makes sure of that: content written
  // straight from the first parse could nest what the browser splits apart.
  return generateHtmlDocument(HtmlSanitizer::sanitize(html), dark, width, textSizePx);
}

namespace {

// An address as the page fetches it: browsers drop the blanks around it
// and every tab and line break in it.
bool isRemoteImageAddress(const QString &address) {
  QString url = withHttps(address).trimmed();
  url.remove(u'\t').remove(u'\n').remove(u'\r');
  const qsizetype colon = url.indexOf(u':');
  return colon > 0 && url.left(colon).compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
         colon + 1 < url.size();
}

// The text of a CSS string or url() body starting at `at` (after any
// blanks): quoted, or up to the closing bracket.
QString cssAddressAt(const QString &style, qsizetype at) {
  while (at < style.size() && style[at].isSpace())
    ++at;
  if (at >= style.size())
    return {};
  const QChar quote = style[at];
  if (quote == u'"' || quote == u'\'') {
    const qsizetype end = style.indexOf(quote, at + 1);
    return style.mid(at + 1, end < 0 ? -1 : end - at - 1);
  }
  const qsizetype end = style.indexOf(u')', at);
  return style.mid(at, end < 0 ? -1 : end - at);
}

// The declarations of an inline style, split at the semicolons outside
// brackets and quotes ("url(data:image/png;base64,…)" is one).
QStringList styleDeclarations(const QString &style) {
  QStringList out;
  for (qsizetype from = 0; from <= style.size();) {
    const qsizetype end = topLevelIndex(style, from, [](QChar c) { return c == u';'; });
    out << style.mid(from, end - from);
    from = end + 1;
  }
  return out;
}

// Whether an inline style names a remote picture in a url(…) the engine
// fetches. Our engine knows image-set() only as -webkit-image-set() with
// url() entries: a declaration that uses the plain function is dropped
// whole, and quoted entries are never fetched.
bool styleHasRemoteImage(const QString &style) {
  for (const QString &declaration : styleDeclarations(style)) {
    const QString lower = declaration.toLower();
    bool dropped = false;
    for (qsizetype at = lower.indexOf(QLatin1String("image-set(")); at >= 0 && !dropped;
         at = lower.indexOf(QLatin1String("image-set("), at + 10))
      dropped = !QStringView(lower).left(at).endsWith(QLatin1String("-webkit-"));
    if (dropped)
      continue;
    for (qsizetype at = lower.indexOf(QLatin1String("url(")); at >= 0;
         at = lower.indexOf(QLatin1String("url("), at + 4))
      if (isRemoteImageAddress(cssAddressAt(declaration, at + 4)))
        return true;
  }
  return false;
}

bool loadsRemoteImage(const HtmlNode &element) {
  if (element.isElement(QStringLiteral("img")))
    if (const std::optional<QString> src = element.attribute(QStringLiteral("src")))
      if (isRemoteImageAddress(*src))
        return true;
  // The lazy-image script makes it the source (or the background).
  if (element.attribute(QStringLiteral("lazy")))
    if (const std::optional<QString> src = element.attribute(QStringLiteral("data-src")))
      if (isRemoteImageAddress(*src))
        return true;
  // Only tables and their parts draw a background attribute.
  static const QSet<QString> backgroundTags = {
      QStringLiteral("table"), QStringLiteral("thead"), QStringLiteral("tbody"), QStringLiteral("tfoot"),
      QStringLiteral("tr"),    QStringLiteral("td"),    QStringLiteral("th")};
  if (backgroundTags.contains(element.tag()))
    if (const std::optional<QString> background = element.attribute(QStringLiteral("background")))
      if (isRemoteImageAddress(*background))
        return true;
  if (const std::optional<QString> style = element.attribute(QStringLiteral("style")))
    if (style->contains(u'(') && styleHasRemoteImage(*style))
      return true;
  return false;
}

} // namespace

bool hasRemoteImages(const QString &content) {
  // The tree the page holds: the content read in standards mode.
  HtmlDocument doc = HtmlDocument::parse(QStringLiteral("<!DOCTYPE html>") + content);
  HtmlNode *body = doc.body();
  if (!body)
    return false;
  std::vector<const HtmlNode *> stack{body};
  while (!stack.empty()) {
    const HtmlNode *node = stack.back();
    stack.pop_back();
    if (node->isElement() && node->ns() == HtmlNamespace::html && loadsRemoteImage(*node))
      return true;
    for (const auto &child : node->children())
      stack.push_back(child.get());
  }
  return false;
}

QString lazyImageScript() {
  return QStringLiteral(R"JS((function () {
  var targets = document.querySelectorAll('[lazy]');
  if (!targets.length || !('IntersectionObserver' in window)) return;
  var observer = new IntersectionObserver(function (entries) {
    entries.forEach(function (entry) {
      if (!entry.isIntersecting) return;
      var el = entry.target;
      var src = el.getAttribute('data-src');
      if (el.tagName === 'IMG') el.src = src;
      else el.style.backgroundImage = "url('" + src + "')";
      el.removeAttribute('lazy');
      observer.unobserve(el);
    });
  });
  targets.forEach(function (el) { observer.observe(el); });
})();)JS");
}

} // namespace zarizo::HtmlUtils
