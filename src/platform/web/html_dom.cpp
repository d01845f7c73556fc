#include "platform/web/html_dom.h"

#include <gumbo.h>

#include <QByteArray>
#include <QRegularExpression>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace zarizo {
namespace {

QString fromPiece(const GumboStringPiece &piece) {
  return QString::fromUtf8(piece.data, static_cast<qsizetype>(piece.length));
}

// One shared string per known tag: a mail names the same few tags thousands
// of times, and copying a shared string allocates nothing.
const QString &knownTagName(GumboTag tag) {
  static const std::vector<QString> names = [] {
    std::vector<QString> out(GUMBO_TAG_LAST);
    for (int t = 0; t < GUMBO_TAG_LAST; ++t)
      out[std::size_t(t)] = QString::fromLatin1(gumbo_normalized_tagname(GumboTag(t)));
    return out;
  }();
  return names[std::size_t(tag)];
}

// The name of an element the parser did not know, read from its start tag
// as the HTML tokenizer reads it: up to a tab, line break, form feed,
// space, "/" or ">", with NUL as U+FFFD and ASCII letters in lower case.
// (gumbo_tag_from_original_text stops at any C isspace character, so
// "<p\v>" would come out as a "p" that the parser never treated as one.)
QString unknownTagName(const GumboStringPiece &original) {
  std::string_view text(original.data ? original.data : "", original.length);
  if (text.rfind("</", 0) == 0)
    text.remove_prefix(2);
  else if (text.rfind('<', 0) == 0)
    text.remove_prefix(1);
  const std::size_t end = text.find_first_of(std::string_view("\t\n\f\r />", 7));
  if (end != std::string_view::npos)
    text = text.substr(0, end);
  QString name = QString::fromUtf8(text.data(), qsizetype(text.size()));
  for (QChar &c : name) {
    if (c.unicode() == 0)
      c = QChar(0xFFFD);
    else if (c.unicode() >= 'A' && c.unicode() <= 'Z')
      c = QChar(char16_t(c.unicode() + 32));
  }
  return name;
}

QString tagName(const GumboElement &element) {
  if (element.tag != GUMBO_TAG_UNKNOWN && element.tag < GUMBO_TAG_LAST)
    return knownTagName(element.tag);
  if (element.tag_namespace == GUMBO_NAMESPACE_SVG) {
    GumboStringPiece piece = element.original_tag;
    gumbo_tag_from_original_text(&piece);
    if (const char *fixed = gumbo_normalize_svg_tagname(&piece))
      return QString::fromLatin1(fixed);
    return fromPiece(piece);
  }
  return unknownTagName(element.original_tag);
}

HtmlNamespace toNamespace(GumboNamespaceEnum ns) {
  switch (ns) {
  case GUMBO_NAMESPACE_SVG:
    return HtmlNamespace::svg;
  case GUMBO_NAMESPACE_MATHML:
    return HtmlNamespace::mathml;
  default:
    return HtmlNamespace::html;
  }
}

const GumboVector &childrenOf(const GumboNode *node) {
  return node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
}

constexpr std::string_view kVoidElements[] = {"area",  "base",  "basefont", "bgsound", "br",    "col",
                                              "embed", "frame", "hr",       "img",     "input", "keygen",
                                              "link",  "meta",  "param",    "source",  "track", "wbr"};

bool isVoidElement(QStringView tag) {
  for (std::string_view name : kVoidElements)
    if (tag == QLatin1String(name.data(), qsizetype(name.size())))
      return true;
  return false;
}

// The same test over the raw bytes of a tag name, ASCII case ignored.
bool isVoidElementName(std::string_view tag) {
  for (std::string_view name : kVoidElements)
    if (name.size() == tag.size() && std::equal(name.begin(), name.end(), tag.begin(), [](char a, char b) {
          return a == ((b >= 'A' && b <= 'Z') ? char(b + 32) : b);
        }))
      return true;
  return false;
}

bool isRawTextParent(const HtmlNode *parent) {
  if (!parent || !parent->isElement() || parent->ns() != HtmlNamespace::html)
    return false;
  static const char *const kRaw[] = {"style",   "script",   "xmp",       "iframe",
                                     "noembed", "noframes", "plaintext", "noscript"};
  for (const char *name : kRaw)
    if (parent->tag() == QLatin1String(name))
      return true;
  return false;
}

// Appends text with & < > and no-break spaces (and quotes in attributes) as
// references; the runs between them are copied whole.
void appendEscaped(QString &out, const QString &text, bool attribute) {
  const QChar *data = text.constData();
  const qsizetype n = text.size();
  qsizetype run = 0;
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = data[i].unicode();
    const char *ref;
    switch (c) {
    case '&':
      ref = "&amp;";
      break;
    case '<':
      ref = "&lt;";
      break;
    case '>':
      ref = "&gt;";
      break;
    case 0x00A0:
      ref = "&nbsp;";
      break;
    case '"':
      if (!attribute)
        continue;
      ref = "&quot;";
      break;
    default:
      continue;
    }
    out.append(data + run, i - run);
    out.append(QLatin1String(ref));
    run = i + 1;
  }
  out.append(data + run, n - run);
}

bool startsWithDroppedLineBreak(const HtmlNode &element) {
  const QString &tag = element.tag();
  if (tag != QLatin1String("pre") && tag != QLatin1String("textarea") && tag != QLatin1String("listing"))
    return false;
  if (element.children().empty())
    return false;
  const HtmlNode &first = *element.children().front();
  return first.type() == HtmlNode::Type::text && first.text().startsWith(QLatin1Char('\n'));
}

void serializeInto(const HtmlNode &node, QString &out);

void serializeChildrenInto(const HtmlNode &node, QString &out) {
  for (const auto &child : node.children())
    serializeInto(*child, out);
}

void serializeInto(const HtmlNode &node, QString &out) {
  switch (node.type()) {
  case HtmlNode::Type::document:
    if (!node.doctype().isEmpty())
      out += QStringLiteral("<!DOCTYPE ") + node.doctype() + QLatin1Char('>');
    serializeChildrenInto(node, out);
    return;
  case HtmlNode::Type::text:
    if (isRawTextParent(node.parent()))
      out += node.text();
    else
      appendEscaped(out, node.text(), false);
    return;
  case HtmlNode::Type::comment:
    out += QLatin1String("<!--");
    out += node.text();
    out += QLatin1String("-->");
    return;
  case HtmlNode::Type::element:
    out += QLatin1Char('<');
    out += node.tag();
    for (const HtmlAttribute &a : node.attributes()) {
      out += QLatin1Char(' ');
      out += a.name;
      out += QLatin1String("=\"");
      appendEscaped(out, a.value, true);
      out += QLatin1Char('"');
    }
    out += QLatin1Char('>');
    if (node.ns() == HtmlNamespace::html && isVoidElement(node.tag()))
      return;
    // A parser drops the line break that opens a <pre>, <textarea> or
    // <listing>: one that belongs to the text is written twice, so that
    // reading the markup back keeps it.
    if (node.ns() == HtmlNamespace::html && startsWithDroppedLineBreak(node))
      out += QLatin1Char('\n');
    serializeChildrenInto(node, out);
    out += QLatin1String("</");
    out += node.tag();
    out += QLatin1Char('>');
    return;
  }
}

void collectText(const HtmlNode &node, QString &out) {
  if (node.type() == HtmlNode::Type::text)
    out += node.text();
  for (const auto &child : node.children())
    collectText(*child, out);
}

void collectByTag(HtmlNode &node, const QString &tag, std::vector<HtmlNode *> &out) {
  for (const auto &child : node.children()) {
    if (child->isElement(tag))
      out.push_back(child.get());
    collectByTag(*child, tag, out);
  }
}

// An upper bound of how deep the markup nests, from a quick scan of its tags
// (void elements and self-closing tags do not count).
int estimatedNestingDepth(const QByteArray &html) {
  int depth = 0;
  int deepest = 0;
  const char *p = html.constData();
  const char *end = p + html.size();
  auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  while (p < end) {
    const char *lt = static_cast<const char *>(memchr(p, '<', size_t(end - p)));
    if (!lt || lt + 1 >= end)
      break;
    p = lt + 1;
    if (end - p >= 3 && p[0] == '!' && p[1] == '-' && p[2] == '-') {
      const std::string_view rest(p, std::size_t(end - p));
      const std::size_t close = rest.find("-->");
      if (close == std::string_view::npos)
        break;
      p += close + 3;
      continue;
    }
    const bool closing = *p == '/';
    if (closing)
      ++p;
    if (p >= end || !isLetter(*p))
      continue;
    const char *nameStart = p;
    while (p < end && (isLetter(*p) || (*p >= '0' && *p <= '9') || *p == '-' || *p == ':'))
      ++p;
    const std::string_view name(nameStart, std::size_t(p - nameStart));
    const char *gt = static_cast<const char *>(memchr(p, '>', size_t(end - p)));
    const bool selfClosing = gt && gt > p && gt[-1] == '/';
    if (closing) {
      depth = std::max(0, depth - 1);
    } else if (!selfClosing && !isVoidElementName(name)) {
      deepest = std::max(deepest, ++depth);
    }
    if (gt)
      p = gt + 1;
  }
  return deepest;
}

// Gumbo's many small blocks come from one growing arena that is dropped
// whole after the tree is copied out: freeing them one by one cost as much
// as the parse. Freed blocks (the buffers gumbo outgrows) are kept by size
// and handed out again, so the arena stays a few times the input.
class GumboArena {
public:
  ~GumboArena() {
    for (char *chunk : chunks_)
      std::free(chunk);
  }
  static void *allocate(void *self, size_t size) { return static_cast<GumboArena *>(self)->take(size); }
  static void release(void *self, void *block) {
    if (block)
      static_cast<GumboArena *>(self)->give(block);
  }

private:
  // Each block is preceded by its size class; blocks of the larger classes
  // are not reused.
  static constexpr size_t kHeader = 16;
  static constexpr int kReusedClasses = 13; // up to 64 KiB

  void *take(size_t size) {
    int sizeClass = 0;
    while ((size_t(16) << sizeClass) < size)
      ++sizeClass;
    if (sizeClass < kReusedClasses && free_[sizeClass]) {
      FreeBlock *block = free_[sizeClass];
      free_[sizeClass] = block->next;
      return block;
    }
    const size_t need = kHeader + (size_t(16) << sizeClass);
    if (need > left_) {
      const size_t chunk = std::max(need, next_);
      next_ = std::min<size_t>(next_ * 2, size_t(64) << 20);
      char *memory = static_cast<char *>(std::malloc(chunk));
      if (!memory)
        std::abort(); // as gumbo itself would fail on a null block
      chunks_.push_back(memory);
      at_ = memory;
      left_ = chunk;
    }
    char *out = at_ + kHeader;
    *reinterpret_cast<int *>(at_) = sizeClass;
    at_ += need;
    left_ -= need;
    return out;
  }

  void give(void *block) {
    const int sizeClass = *reinterpret_cast<int *>(static_cast<char *>(block) - kHeader);
    if (sizeClass >= kReusedClasses)
      return;
    auto *freed = static_cast<FreeBlock *>(block);
    freed->next = free_[sizeClass];
    free_[sizeClass] = freed;
  }

  struct FreeBlock {
    FreeBlock *next;
  };
  FreeBlock *free_[kReusedClasses] = {};
  std::vector<char *> chunks_;
  char *at_ = nullptr;
  size_t left_ = 0;
  size_t next_ = size_t(64) << 10;
};

// Attribute names repeat (style, href, class…), and so do the short values
// and texts of a mail (colours, widths, styles, the blanks between tags):
// each distinct one is made once per parse and shared.
class StringCache {
public:
  static constexpr std::size_t kMaxShared = 64; // longer ones rarely repeat
  static constexpr std::size_t kMaxEntries = 8192;

  QString get(const char *utf8) {
    const std::string_view key(utf8);
    if (key.size() > kMaxShared)
      return QString::fromUtf8(key.data(), qsizetype(key.size()));
    auto it = strings_.find(key);
    if (it != strings_.end())
      return it->second;
    QString made = QString::fromUtf8(key.data(), qsizetype(key.size()));
    if (strings_.size() < kMaxEntries)
      strings_.emplace(key, made);
    return made;
  }

private:
  std::unordered_map<std::string_view, QString> strings_;
};

} // namespace

std::unique_ptr<HtmlNode> HtmlNode::element(const QString &tag, HtmlNamespace ns) {
  auto node = std::make_unique<HtmlNode>(Type::element);
  node->tag_ = tag;
  node->ns_ = ns;
  return node;
}

std::unique_ptr<HtmlNode> HtmlNode::textNode(const QString &text) {
  auto node = std::make_unique<HtmlNode>(Type::text);
  node->text_ = text;
  return node;
}

std::optional<QString> HtmlNode::attribute(const QString &name) const {
  for (const HtmlAttribute &a : attributes_)
    if (a.name == name)
      return a.value;
  return std::nullopt;
}

void HtmlNode::setAttribute(const QString &name, const QString &value) {
  for (HtmlAttribute &a : attributes_)
    if (a.name == name) {
      a.value = value;
      return;
    }
  attributes_.push_back({name, value});
}

void HtmlNode::removeAttribute(const QString &name) {
  std::erase_if(attributes_, [&](const HtmlAttribute &a) { return a.name == name; });
}

HtmlNode *HtmlNode::appendChild(std::unique_ptr<HtmlNode> child) {
  return insertChild(children_.size(), std::move(child));
}

HtmlNode *HtmlNode::insertChild(std::size_t index, std::unique_ptr<HtmlNode> child) {
  child->parent_ = this;
  HtmlNode *raw = child.get();
  children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(std::min(index, children_.size())),
                   std::move(child));
  return raw;
}

std::unique_ptr<HtmlNode> HtmlNode::takeChild(std::size_t index) {
  std::unique_ptr<HtmlNode> child = std::move(children_.at(index));
  children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(index));
  child->parent_ = nullptr;
  return child;
}

void HtmlNode::unwrap() {
  HtmlNode *p = parent_;
  if (!p)
    return;
  std::size_t at = 0;
  while (p->children_[at].get() != this)
    ++at;
  std::unique_ptr<HtmlNode> self = p->takeChild(at);
  for (auto &child : self->children_) {
    child->parent_ = p;
    p->children_.insert(p->children_.begin() + static_cast<std::ptrdiff_t>(at++), std::move(child));
  }
  self->children_.clear();
}

void HtmlNode::remove() {
  HtmlNode *p = parent_;
  if (!p)
    return;
  for (std::size_t i = 0; i < p->children_.size(); ++i)
    if (p->children_[i].get() == this) {
      p->takeChild(i); // destroys this node
      return;
    }
}

QString HtmlNode::textContent() const {
  QString out;
  collectText(*this, out);
  return out;
}

std::vector<HtmlNode *> HtmlNode::elementsByTag(const QString &tag) {
  std::vector<HtmlNode *> out;
  collectByTag(*this, tag, out);
  return out;
}

HtmlNode *HtmlNode::firstElementByTag(const QString &tag) {
  for (const auto &child : children_) {
    if (child->isElement(tag))
      return child.get();
    if (HtmlNode *found = child->firstElementByTag(tag))
      return found;
  }
  return nullptr;
}

HtmlDocument::HtmlDocument() : root_(std::make_unique<HtmlNode>(HtmlNode::Type::document)) {}

HtmlDocument HtmlDocument::parse(const QString &html) {
  return build(html, nullptr);
}

HtmlDocument HtmlDocument::parse(const QString &html, const HtmlBodyFilter &bodyFilter) {
  return build(html, &bodyFilter);
}

namespace {

// Gumbo's parse of a text, held with the arena it lives in and the bytes
// its nodes point into (original tag texts).
struct GumboParse {
  GumboArena arena;
  QByteArray utf8;
  GumboOutput *output = nullptr;

  explicit GumboParse(const QString &html) : utf8(html.toUtf8()) {
    // The parser slows down with the square of the nesting depth; markup
    // nested absurdly deep (a hostile mail) is read for its text alone, so
    // that a reply to it does not freeze the window.
    if (estimatedNestingDepth(utf8) > HtmlDocument::kMaxSourceDepth) {
      static const QRegularExpression tags(QStringLiteral("<[^>]*>?"));
      utf8 = QString(html).remove(tags).toUtf8();
    }
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = &GumboArena::allocate;
    options.deallocator = &GumboArena::release;
    options.userdata = &arena;
    // Parse errors are only ever counted, never read: not recording them
    // saves an allocation per error in broken mail.
    options.max_errors = 0;
    output = gumbo_parse_with_options(&options, utf8.constData(), static_cast<size_t>(utf8.size()));
  }
  // The arena frees everything gumbo made.
};

} // namespace

HtmlDocument HtmlDocument::build(const QString &html, const HtmlBodyFilter *bodyFilter) {
  HtmlDocument doc;
  GumboParse parse(html);
  GumboOutput *output = parse.output;
  const GumboDocument &source = output->document->v.document;
  if (source.has_doctype && source.name)
    doc.root_->text_ = QString::fromUtf8(source.name);

  // An explicit stack: the source may nest far deeper than a call stack can.
  struct Pending {
    const GumboNode *node;
    HtmlNode *target;
    int depth;
    bool filtered; // below the body, with a filter
  };
  std::vector<Pending> stack;
  StringCache strings;
  auto pushChildren = [&stack](const GumboNode *node, HtmlNode *target, int depth, bool filtered) {
    const GumboVector &kids = childrenOf(node);
    target->children_.reserve(target->children_.size() + kids.length);
    for (unsigned i = kids.length; i-- > 0;)
      stack.push_back({static_cast<const GumboNode *>(kids.data[i]), target, depth, filtered});
  };
  pushChildren(output->document, doc.root_.get(), 1, false);
  bool bodySeen = false;
  while (!stack.empty()) {
    const Pending item = stack.back();
    stack.pop_back();
    const GumboNode *node = item.node;
    switch (node->type) {
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_WHITESPACE:
    case GUMBO_NODE_CDATA: {
      // Adjacent text from flattened levels joins into one node.
      const QString text = strings.get(node->v.text.text);
      auto &siblings = item.target->children_;
      if (!siblings.empty() && siblings.back()->type_ == HtmlNode::Type::text)
        siblings.back()->text_ += text;
      else
        item.target->appendChild(HtmlNode::textNode(text));
      break;
    }
    case GUMBO_NODE_COMMENT: {
      if (item.filtered)
        break;
      auto comment = std::make_unique<HtmlNode>(HtmlNode::Type::comment);
      comment->text_ = QString::fromUtf8(node->v.text.text);
      item.target->appendChild(std::move(comment));
      break;
    }
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: {
      if (item.depth >= kMaxDepth) {
        pushChildren(node, item.target, item.depth, item.filtered);
        break;
      }
      const GumboElement &e = node->v.element;
      auto element = HtmlNode::element(tagName(e), toNamespace(e.tag_namespace));
      element->attributes_.reserve(e.attributes.length);
      for (unsigned i = 0; i < e.attributes.length; ++i) {
        const auto *a = static_cast<const GumboAttribute *>(e.attributes.data[i]);
        element->attributes_.push_back({strings.get(a->name), strings.get(a->value)});
      }
      if (item.filtered) {
        const HtmlBodyFilter::Action action = bodyFilter->filter(*element);
        if (action == HtmlBodyFilter::Action::drop)
          break;
        if (action == HtmlBodyFilter::Action::unwrap) {
          pushChildren(node, item.target, item.depth + 1, true);
          break;
        }
      }
      // The body is the first body or frameset of the html element.
      const bool isBody =
          bodyFilter && !bodySeen && item.depth == 2 && item.target->isElement(QStringLiteral("html")) &&
          item.target->parent_ == doc.root_.get() &&
          (element->tag_ == QLatin1String("body") || element->tag_ == QLatin1String("frameset"));
      bodySeen = bodySeen || isBody;
      HtmlNode *added = item.target->appendChild(std::move(element));
      pushChildren(node, added, item.depth + 1, item.filtered || isBody);
      break;
    }
    case GUMBO_NODE_DOCUMENT:
      break;
    }
  }
  return doc;
}

bool HtmlDocument::streamBody(const QString &html, const HtmlBodyFilter &bodyFilter, HtmlBodyWriter &writer) {
  GumboParse parse(html);
  // The body as body() finds it: the first body or frameset of the first
  // html element.
  const GumboNode *body = nullptr;
  const GumboVector &top = parse.output->document->v.document.children;
  for (unsigned i = 0; i < top.length; ++i) {
    const auto *element = static_cast<const GumboNode *>(top.data[i]);
    if (element->type != GUMBO_NODE_ELEMENT || element->v.element.tag != GUMBO_TAG_HTML)
      continue;
    const GumboVector &parts = element->v.element.children;
    for (unsigned j = 0; j < parts.length && !body; ++j) {
      const auto *part = static_cast<const GumboNode *>(parts.data[j]);
      if (part->type == GUMBO_NODE_ELEMENT &&
          (part->v.element.tag == GUMBO_TAG_BODY || part->v.element.tag == GUMBO_TAG_FRAMESET))
        body = part;
    }
    break;
  }
  if (!body || body->v.element.tag != GUMBO_TAG_BODY)
    return false;

  // The same walk as the tree build; "end" entries close kept elements.
  struct Pending {
    const GumboNode *node; // null: close the element named end
    int depth;
    QString end;
  };
  std::vector<Pending> stack;
  StringCache strings;
  QString text;
  auto flush = [&] {
    if (!text.isEmpty()) {
      writer.text(text);
      text.clear();
    }
  };
  auto pushChildren = [&stack](const GumboNode *node, int childDepth) {
    const GumboVector &kids = childrenOf(node);
    for (unsigned i = kids.length; i-- > 0;)
      stack.push_back({static_cast<const GumboNode *>(kids.data[i]), childDepth, QString()});
  };
  // The body stands at depth 2 (below the document and html), as in build().
  pushChildren(body, 3);
  HtmlNode scratch(HtmlNode::Type::element);
  while (!stack.empty()) {
    const Pending item = std::move(stack.back());
    stack.pop_back();
    if (!item.node) {
      flush();
      writer.endElement(item.end);
      continue;
    }
    const GumboNode *node = item.node;
    switch (node->type) {
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_WHITESPACE:
    case GUMBO_NODE_CDATA:
      text += strings.get(node->v.text.text);
      break;
    case GUMBO_NODE_COMMENT:
    case GUMBO_NODE_DOCUMENT:
      break;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: {
      if (item.depth >= kMaxDepth) {
        pushChildren(node, item.depth);
        break;
      }
      const GumboElement &e = node->v.element;
      scratch.tag_ = tagName(e);
      scratch.ns_ = toNamespace(e.tag_namespace);
      scratch.attributes_.clear();
      for (unsigned i = 0; i < e.attributes.length; ++i) {
        const auto *a = static_cast<const GumboAttribute *>(e.attributes.data[i]);
        scratch.attributes_.push_back({strings.get(a->name), strings.get(a->value)});
      }
      const HtmlBodyFilter::Action action = bodyFilter.filter(scratch);
      if (action == HtmlBodyFilter::Action::drop)
        break;
      if (action == HtmlBodyFilter::Action::unwrap) {
        pushChildren(node, item.depth + 1);
        break;
      }
      flush();
      writer.startElement(scratch);
      if (scratch.ns_ == HtmlNamespace::html && isVoidElement(scratch.tag_))
        break;
      stack.push_back({nullptr, 0, scratch.tag_});
      pushChildren(node, item.depth + 1);
      break;
    }
    }
  }
  flush();
  return true;
}

HtmlNode *HtmlDocument::html() {
  for (const auto &child : root_->children())
    if (child->isElement(QStringLiteral("html")))
      return child.get();
  return nullptr;
}

HtmlNode *HtmlDocument::head() {
  HtmlNode *h = html();
  if (!h)
    return nullptr;
  for (const auto &child : h->children())
    if (child->isElement(QStringLiteral("head")))
      return child.get();
  return nullptr;
}

HtmlNode *HtmlDocument::body() {
  HtmlNode *h = html();
  if (!h)
    return nullptr;
  for (const auto &child : h->children())
    if (child->isElement(QStringLiteral("body")) || child->isElement(QStringLiteral("frameset")))
      return child.get();
  return nullptr;
}

QString serializeHtml(const HtmlNode &node) {
  QString out;
  serializeInto(node, out);
  return out;
}

QString serializeChildren(const HtmlNode &node) {
  QString out;
  serializeChildrenInto(node, out);
  return out;
}

void appendSerializedHtml(QString &out, const HtmlNode &node) {
  serializeInto(node, out);
}

void appendSerializedChildren(QString &out, const HtmlNode &node) {
  serializeChildrenInto(node, out);
}

void appendEscapedHtml(QString &out, const QString &text, bool inAttribute) {
  appendEscaped(out, text, inAttribute);
}

QString htmlEscape(const QString &text) {
  QString out;
  out.reserve(text.size() + 8);
  for (QChar c : text) {
    switch (c.unicode()) {
    case '&':
      out += QLatin1String("&amp;");
      break;
    case '<':
      out += QLatin1String("&lt;");
      break;
    case '>':
      out += QLatin1String("&gt;");
      break;
    case '"':
      out += QLatin1String("&quot;");
      break;
    case '\'':
      out += QLatin1String("&#39;");
      break;
    default:
      out += c;
    }
  }
  return out;
}

} // namespace zarizo
