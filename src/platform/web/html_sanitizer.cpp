#include "platform/web/html_sanitizer.h"

#include "platform/web/html_dom.h"

#include <QRegularExpression>

#include <algorithm>
#include <string_view>

namespace zarizo {
namespace {

template <std::size_t N> bool inList(const std::string_view (&list)[N], const QString &name) {
  const QByteArray latin = name.toLatin1();
  const std::string_view key(latin.constData(), static_cast<std::size_t>(latin.size()));
  return !key.empty() && std::find(std::begin(list), std::end(list), key) != std::end(list);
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

// Elements removed together with everything inside them.
constexpr std::string_view kDroppedElements[] = {
    "script",   "style",   "iframe",   "frame",    "frameset", "object",    "embed",  "applet",
    "noscript", "noembed", "noframes", "template", "xmp",      "plaintext", "title",  "head",
    "meta",     "link",    "base",     "svg",      "math",     "textarea",  "select", "option",
    "optgroup", "button",  "input",    "video",    "audio",    "source",    "track",  "canvas",
    "param",    "portal",  "datalist", "keygen",   "picture",  "area"};

constexpr std::string_view kAllowedAttributes[] = {
    "class",   "style",   "title",   "dir",     "lang",     "align", "valign",      "width",
    "height",  "border",  "bgcolor", "color",   "face",     "size",  "cellpadding", "cellspacing",
    "colspan", "rowspan", "nowrap",  "hspace",  "vspace",   "alt",   "href",        "src",
    "target",  "rel",     "start",   "type",    "reversed", "value", "span",        "headers",
    "scope",   "abbr",    "axis",    "summary", "datetime", "cite",  "background",  "clear",
    "noshade", "compact", "open",    "char",    "charoff"};

// Attributes that hold an address.
constexpr std::string_view kUrlAttributes[] = {"href", "src", "cite", "background"};

bool isAllowedElement(const QString &tag) {
  return inList(kAllowedElements, tag);
}

bool keepAttribute(const HtmlNode &element, const HtmlAttribute &a) {
  const QString name = a.name.toLower();
  if (!inList(kAllowedAttributes, name))
    return false;
  if (name == QLatin1String("href") && !element.isElement(QStringLiteral("a")))
    return false;
  if (name == QLatin1String("src") && !element.isElement(QStringLiteral("img")))
    return false;
  if (inList(kUrlAttributes, name))
    return HtmlSanitizer::isSafeUrl(a.value,
                                    element.isElement(QStringLiteral("img")) && name == QLatin1String("src"));
  if (name == QLatin1String("style"))
    return HtmlSanitizer::isSafeStyle(a.value);
  return true;
}

// Browsers ignore tabs, line breaks and other control characters inside an
// address ("java\tscript:"), so the check does too.
QString compactUrl(const QString &url) {
  QString out;
  out.reserve(url.size());
  for (QChar c : url)
    if (c.unicode() > 0x20 && c.unicode() != 0x7f)
      out += c;
  return out;
}

} // namespace

bool HtmlSanitizer::isSafeUrl(const QString &url, bool allowDataImage) {
  const QString compact = compactUrl(url);
  static const QRegularExpression schemeRe(QStringLiteral("^([A-Za-z][A-Za-z0-9+.\\-]*):"));
  const QRegularExpressionMatch m = schemeRe.match(compact);
  if (!m.hasMatch())
    return true; // relative
  const QString scheme = m.captured(1).toLower();
  static constexpr std::string_view kSchemes[] = {"http", "https", "mailto", "tel", "cid"};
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

QString HtmlSanitizer::sanitize(const QString &html) {
  HtmlDocument doc = HtmlDocument::parse(html);
  HtmlNode *body = doc.body();
  if (!body)
    return {};
  sanitizeChildren(*body);
  return serializeChildren(*body);
}

} // namespace zarizo
