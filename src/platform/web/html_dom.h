#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace zarizo {

enum class HtmlNamespace { html, svg, mathml };

struct HtmlAttribute {
  QString name;
  QString value;
  bool operator==(const HtmlAttribute &) const = default;
};

// One node of a parsed HTML tree. Element names of the HTML namespace are
// lower case. A node owns its children.
class HtmlNode {
public:
  enum class Type { document, element, text, comment };

  explicit HtmlNode(Type type) : type_(type) {}
  static std::unique_ptr<HtmlNode> element(const QString &tag, HtmlNamespace ns = HtmlNamespace::html);
  static std::unique_ptr<HtmlNode> textNode(const QString &text);

  Type type() const { return type_; }
  bool isElement() const { return type_ == Type::element; }
  bool isElement(const QString &tag) const { return type_ == Type::element && tag_ == tag; }
  const QString &tag() const { return tag_; }
  HtmlNamespace ns() const { return ns_; }
  // Text of a text or comment node.
  const QString &text() const { return text_; }
  void setText(const QString &text) { text_ = text; }

  const std::vector<HtmlAttribute> &attributes() const { return attributes_; }
  std::optional<QString> attribute(const QString &name) const;
  void setAttribute(const QString &name, const QString &value);
  void removeAttribute(const QString &name);
  // Keeps only the attributes for which keep answers true.
  template <class Pred> void filterAttributes(Pred keep) {
    std::erase_if(attributes_, [&](const HtmlAttribute &a) { return !keep(a); });
  }

  HtmlNode *parent() const { return parent_; }
  const std::vector<std::unique_ptr<HtmlNode>> &children() const { return children_; }
  HtmlNode *appendChild(std::unique_ptr<HtmlNode> child);
  HtmlNode *insertChild(std::size_t index, std::unique_ptr<HtmlNode> child);
  std::unique_ptr<HtmlNode> takeChild(std::size_t index);
  // Puts this node's children in its place; the node itself is removed.
  void unwrap();
  // Removes this node (and everything under it) from its parent.
  void remove();

  // All text below this node, in document order.
  QString textContent() const;
  // Elements below this node with the tag, in document order.
  std::vector<HtmlNode *> elementsByTag(const QString &tag);
  HtmlNode *firstElementByTag(const QString &tag);

  // The document's doctype name ("html"), when the source had one.
  const QString &doctype() const { return text_; }

private:
  friend class HtmlDocument;
  Type type_;
  QString tag_;
  HtmlNamespace ns_ = HtmlNamespace::html;
  QString text_;
  std::vector<HtmlAttribute> attributes_;
  HtmlNode *parent_ = nullptr;
  std::vector<std::unique_ptr<HtmlNode>> children_;
};

// Decides, while a document is built, what becomes of each element below
// its body: kept (its attributes may be edited), dropped with everything in
// it, or replaced by its children. Comments below the body are left out.
class HtmlBodyFilter {
public:
  enum class Action { keep, drop, unwrap };
  virtual ~HtmlBodyFilter() = default;
  virtual Action filter(HtmlNode &element) const = 0;
};

// Receives the body of a document as it is read, without a tree being
// built: the elements the filter keeps (with its attribute edits) and the
// text between them, neighbouring pieces joined as a built tree would hold
// them. Void elements get no end.
class HtmlBodyWriter {
public:
  virtual ~HtmlBodyWriter() = default;
  virtual void startElement(HtmlNode &element) = 0;
  virtual void endElement(const QString &tag) = 0;
  virtual void text(const QString &text) = 0;
};

// A whole document parsed by the HTML5 algorithm (so <html>, <head> and
// <body> always exist, and broken markup is repaired as browsers do).
class HtmlDocument {
public:
  // Nesting deeper than this is flattened into the element at this depth,
  // so hostile input cannot exhaust the stack of later tree walks.
  static constexpr int kMaxDepth = 256;
  // Sources that nest deeper than this are read for their text only.
  static constexpr int kMaxSourceDepth = 1000;

  static HtmlDocument parse(const QString &html);
  // The same tree with bodyFilter applied below the body as it is built
  // (elements deeper than kMaxDepth are flattened before it sees them).
  static HtmlDocument parse(const QString &html, const HtmlBodyFilter &bodyFilter);
  // What parse(html, bodyFilter) would hold below its body, handed to the
  // writer in document order. False, with nothing written, when the body is
  // a frameset.
  static bool streamBody(const QString &html, const HtmlBodyFilter &bodyFilter, HtmlBodyWriter &writer);

  HtmlNode &root() { return *root_; }
  const HtmlNode &root() const { return *root_; }
  HtmlNode *html();
  HtmlNode *head();
  HtmlNode *body();

private:
  HtmlDocument();
  static HtmlDocument build(const QString &html, const HtmlBodyFilter *bodyFilter);
  std::unique_ptr<HtmlNode> root_;
};

// HTML serialization of a node with everything below it.
QString serializeHtml(const HtmlNode &node);
// The serialization of the node's children only (its inner HTML).
QString serializeChildren(const HtmlNode &node);
// Both appended to out (a page built around them is not copied again).
void appendSerializedHtml(QString &out, const HtmlNode &node);
void appendSerializedChildren(QString &out, const HtmlNode &node);
// Appends text escaped as the serialization does: & < > and no-break spaces
// as references, and quotes too in an attribute value.
void appendEscapedHtml(QString &out, const QString &text, bool inAttribute);
// Text made safe to place in element content or in a quoted attribute value:
// & < > " ' become character references.
QString htmlEscape(const QString &text);

} // namespace zarizo
