#include "platform/web/html_sanitizer.h"

#include "platform/web/html_dom.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <string_view>

namespace zarizo {
namespace {

// Whether the name is one of the list (kept sorted). Every entry is short ASCII, so a name
// that is not is in no list (and is not copied to find out).
template <std::size_t N> bool inList(const std::string_view (&list)[N], QStringView name) {
  char buffer[32];
  const qsizetype n = name.size();
  if (n == 0 || n > qsizetype(sizeof buffer))
    return false;
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = name[i].unicode();
    if (c >= 0x80)
      return false;
    buffer[i] = char(c);
  }
  const std::string_view key(buffer, std::size_t(n));
  return std::binary_search(std::begin(list), std::end(list), key);
}

// Formatting elements that stay (with the attributes allowed below).
constexpr std::string_view kAllowedElements[] = {
    "a",      "abbr",       "acronym", "address", "article", "aside", "b",     "bdi",     "bdo",
    "big",    "blockquote", "br",      "caption", "center",  "cite",  "code",  "col",     "colgroup",
    "dd",     "del",        "details", "dfn",     "div",     "dl",    "dt",    "em",      "figcaption",
    "figure", "font",       "footer",  "h1",      "h2",      "h3",    "h4",    "h5",      "h6",
    "header", "hr",         "i",       "img",     "ins",     "kbd",   "li",    "main",    "mark",
    "nav",    "ol",         "p",       "pre",     "q",       "s",     "samp",  "section", "small",
    "span",   "strike",     "strong",  "sub",     "summary", "sup",   "table", "tbody",   "td",
    "tfoot",  "th",         "thead",   "time",    "tr",      "tt",    "u",     "ul",      "var",
    "wbr"};
static_assert(std::is_sorted(std::begin(kAllowedElements), std::end(kAllowedElements)));

// Elements removed together with everything inside them.
constexpr std::string_view kDroppedElements[] = {
    "applet",   "area",      "audio",    "base",     "button", "canvas",   "datalist", "embed",
    "frame",    "frameset",  "head",     "iframe",   "input",  "keygen",   "link",     "math",
    "meta",     "noembed",   "noframes", "noscript", "object", "optgroup", "option",   "param",
    "picture",  "plaintext", "portal",   "script",   "select", "source",   "style",    "svg",
    "template", "textarea",  "title",    "track",    "video",  "xmp"};
static_assert(std::is_sorted(std::begin(kDroppedElements), std::end(kDroppedElements)));

// "lazy" and "data-src" are what the viewer's lazy-image script reads.
constexpr std::string_view kAllowedAttributes[] = {
    "abbr",        "align",    "alt",      "axis",    "background", "bgcolor", "border", "cellpadding",
    "cellspacing", "char",     "charoff",  "cite",    "class",      "clear",   "color",  "colspan",
    "compact",     "data-src", "datetime", "dir",     "face",       "headers", "height", "href",
    "hspace",      "lang",     "lazy",     "loading", "noshade",    "nowrap",  "open",   "rel",
    "reversed",    "rowspan",  "scope",    "size",    "span",       "src",     "start",  "style",
    "summary",     "target",   "title",    "type",    "valign",     "value",   "vspace", "width"};
static_assert(std::is_sorted(std::begin(kAllowedAttributes), std::end(kAllowedAttributes)));

// Attributes that hold an address.
constexpr std::string_view kUrlAttributes[] = {"background", "cite", "data-src", "href", "src"};
static_assert(std::is_sorted(std::begin(kUrlAttributes), std::end(kUrlAttributes)));

bool isAllowedElement(const QString &tag) {
  return inList(kAllowedElements, tag);
}

// A mail repeats the same few inline styles thousands of times; the answer
// for each is remembered (per thread, a bounded number of them).
bool isSafeStyleRemembered(const QString &style) {
  thread_local QHash<QString, bool> known;
  if (auto it = known.constFind(style); it != known.constEnd())
    return *it;
  const bool safe = HtmlSanitizer::isSafeStyle(style);
  if (known.size() >= 2048)
    known.clear();
  known.insert(style, safe);
  return safe;
}

bool keepAttribute(const HtmlNode &element, const HtmlAttribute &a) {
  // Parsed names are lower case already; only hand-built trees need the copy.
  const bool lower = std::none_of(a.name.begin(), a.name.end(), [](QChar c) { return c.isUpper(); });
  const QString name = lower ? a.name : a.name.toLower();
  if (!inList(kAllowedAttributes, name))
    return false;
  if (name == QLatin1String("href") && !element.isElement(QStringLiteral("a")))
    return false;
  if (name == QLatin1String("src") && !element.isElement(QStringLiteral("img")))
    return false;
  // The lazy-image script makes data-src the picture's source (or its
  // background): it may hold what a picture's source may.
  if (name == QLatin1String("data-src"))
    return HtmlSanitizer::isSafeUrl(a.value, true);
  if (inList(kUrlAttributes, name))
    return HtmlSanitizer::isSafeUrl(a.value,
                                    element.isElement(QStringLiteral("img")) && name == QLatin1String("src"));
  if (name == QLatin1String("style"))
    return isSafeStyleRemembered(a.value);
  return true;
}

// Browsers ignore tabs, line breaks and other control characters inside an
// address ("java\tscript:"), so the check does too.
QString compactUrl(const QString &url) {
  if (std::none_of(url.begin(), url.end(),
                   [](QChar c) { return c.unicode() <= 0x20 || c.unicode() == 0x7f; }))
    return url;
  QString out;
  out.reserve(url.size());
  for (QChar c : url)
    if (c.unicode() > 0x20 && c.unicode() != 0x7f)
      out += c;
  return out;
}

// The scheme of an address ("HTTP" of "HTTP://x"), lower case; empty when
// the address is relative.
QString urlScheme(const QString &url) {
  const auto isAlpha = [](char16_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (url.isEmpty() || !isAlpha(url[0].unicode()))
    return {};
  for (qsizetype i = 1; i < url.size(); ++i) {
    const char16_t c = url[i].unicode();
    if (c == ':')
      return url.left(i).toLower();
    if (!isAlpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '.' && c != '-')
      return {};
  }
  return {};
}

} // namespace

bool HtmlSanitizer::isSafeUrl(const QString &url, bool allowDataImage) {
  const QString compact = compactUrl(url);
  const QString scheme = urlScheme(compact);
  if (scheme.isEmpty())
    return true; // relative
  static constexpr std::string_view kSchemes[] = {"cid", "http", "https", "mailto", "tel"};
  static_assert(std::is_sorted(std::begin(kSchemes), std::end(kSchemes)));
  if (inList(kSchemes, scheme))
    return true;
  if (scheme == QLatin1String("data") && allowDataImage) {
    // Raster images only: an SVG image can carry script.
    static const QRegularExpression dataRe(
        QStringLiteral("^data:image/(png|jpeg|jpg|gif|webp|bmp)(;[^,]*)?,"),
        QRegularExpression::CaseInsensitiveOption);
    return dataRe.match(compact).hasMatch();
  }
  return false;
}

bool HtmlSanitizer::isSafeStyle(const QString &style) {
  QString s = style.toLower();
  // A backslash escape or a comment can spell any of the words below.
  if (s.contains(QLatin1Char('\\')) || s.contains(QStringLiteral("/*")))
    return false;
  s = compactUrl(s);
  for (const char *word : {"expression(", "javascript:", "vbscript:", "-moz-binding", "behavior:", "@import"})
    if (s.contains(QLatin1String(word)))
      return false;
  if (!s.contains(QLatin1String("url(")))
    return true;
  static const QRegularExpression urlRe(QStringLiteral("url\\(([^)]*)\\)"));
  auto it = urlRe.globalMatch(s);
  qsizetype closed = 0;
  while (it.hasNext()) {
    ++closed;
    QString inner = it.next().captured(1);
    inner.remove(QLatin1Char('"'));
    inner.remove(QLatin1Char('\''));
    if (!isSafeUrl(inner, false))
      return false;
  }
  // An unclosed "url(" hides an address the check above never saw.
  return s.count(QStringLiteral("url(")) == closed;
}

void HtmlSanitizer::sanitizeChildren(HtmlNode &node) {
  std::size_t i = 0;
  while (i < node.children().size()) {
    HtmlNode &child = *node.children()[i];
    switch (child.type()) {
    case HtmlNode::Type::text:
      ++i;
      break;
    case HtmlNode::Type::comment:
    case HtmlNode::Type::document:
      node.takeChild(i);
      break;
    case HtmlNode::Type::element: {
      const bool html = child.ns() == HtmlNamespace::html;
      if (!html || inList(kDroppedElements, child.tag())) {
        node.takeChild(i);
        break;
      }
      sanitizeChildren(child);
      if (isAllowedElement(child.tag())) {
        child.filterAttributes([&child](const HtmlAttribute &a) { return keepAttribute(child, a); });
        ++i;
      } else {
        // Unknown wrappers (<o:p>, <html>, <body>, <form>) give way to their
        // already sanitized content, which is looked at again in place.
        const std::size_t count = child.children().size();
        child.unwrap();
        i += count;
      }
      break;
    }
    }
  }
}

namespace {

class SanitizingFilter : public HtmlBodyFilter {
public:
  Action filter(HtmlNode &element) const override {
    if (element.ns() != HtmlNamespace::html || inList(kDroppedElements, element.tag()))
      return Action::drop;
    if (!isAllowedElement(element.tag()))
      return Action::unwrap;
    element.filterAttributes([&element](const HtmlAttribute &a) { return keepAttribute(element, a); });
    return Action::keep;
  }
};

} // namespace

const HtmlBodyFilter &HtmlSanitizer::bodyFilter() {
  static const SanitizingFilter filter;
  return filter;
}

namespace {

QString sanitizeOnce(const QString &html) {
  HtmlDocument doc = HtmlDocument::parse(html, HtmlSanitizer::bodyFilter());
  HtmlNode *body = doc.body();
  if (!body)
    return {};
  return serializeChildren(*body);
}

} // namespace

QString HtmlSanitizer::sanitize(const QString &html) {
  // Unwrapping can leave a tree no parser builds: a <marquee> between two
  // <p> kept them nested, and once it is gone <p><p></p></p> reads back as
  // two paragraphs side by side, so the page would hold another tree than
  // the one checked here. The markup is read back as our pages read it
  // (standards mode) and sanitized again, until reading it back changes
  // nothing.
  constexpr int kRounds = 8;
  QString out = sanitizeOnce(html);
  for (int round = 0; round < kRounds; ++round) {
    QString again = sanitizeOnce(QStringLiteral("<!DOCTYPE html>") + out);
    if (again == out)
      return out;
    out = std::move(again);
  }
  // Never seen; plain text reads back as itself.
  HtmlDocument doc = HtmlDocument::parse(out);
  QString text;
  appendEscapedHtml(text, doc.body() ? doc.body()->textContent() : QString(), false);
  return text;
}

} // namespace zarizo
