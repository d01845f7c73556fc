/*
 * Parses a comma-separated list of selectors once, in the constructor, and then tests nodes
 * against it. Each piece becomes one compound whose conditions must all hold, and a node matches
 * when it satisfies at least one compound. Text that fails to parse leaves no compounds, so
 * matching and selecting need no validity check of their own. Selecting walks the tree and
 * collects raw pointers to nodes the tree still owns, so they last only as long as those nodes do.
 */
#include "platform/web/html_selector.h"

#include <QRegularExpression>

namespace zarizo {

namespace {

bool isNameChar(QChar c) {
  return c.isLetterOrNumber() || c == u'-' || c == u'_' || c.unicode() >= 0x80;
}

// Moves i past the name. When no name starts at i, it returns an empty string and leaves i alone,
// which is how the constructor notices a missing name.
QString readName(const QString &text, qsizetype &i) {
  const qsizetype start = i;
  while (i < text.size() && isNameChar(text[i]))
    ++i;
  return text.mid(start, i - start);
}

} // namespace

HtmlSelector::HtmlSelector(const QString &text) {
  for (const QString &piece : text.split(u',')) {
    const QString s = piece.trimmed();
    Compound c;
    qsizetype i = 0;
    if (s.isEmpty()) {
      valid_ = false;
      break;
    }
    if (i < s.size() && s[i] == u'*')
      ++i;
    else
      c.tag = readName(s, i).toLower();
    // Each round consumes at least the kind character, so the loop ends. For "div.note[title]" it
    // reads the class "note", then the attribute "title" without a value, which later tests
    // presence only.
    while (valid_ && i < s.size()) {
      const QChar kind = s[i++];
      if (kind == u'.' || kind == u'#') {
        const QString name = readName(s, i);
        if (name.isEmpty())
          valid_ = false;
        (kind == u'.' ? c.classes : c.ids).push_back(name);
      } else if (kind == u'[') {
        Attribute a;
        a.name = readName(s, i).toLower();
        if (a.name.isEmpty())
          valid_ = false;
        if (i < s.size() && s[i] == u'=') {
          ++i;
          if (i < s.size() && (s[i] == u'"' || s[i] == u'\'')) {
            const QChar quote = s[i++];
            const qsizetype end = s.indexOf(quote, i);
            if (end < 0) {
              valid_ = false;
              break;
            }
            a.value = s.mid(i, end - i);
            i = end + 1;
          } else {
            a.value = readName(s, i);
          }
        }
        if (i >= s.size() || s[i] != u']')
          valid_ = false;
        ++i;
        c.attributes.push_back(std::move(a));
      } else {
        valid_ = false;
      }
    }
    compounds_.push_back(std::move(c));
  }
  // One bad piece voids the whole list: "p, ." does not match paragraphs either.
  if (!valid_)
    compounds_.clear();
}

bool HtmlSelector::matches(const Compound &c, const HtmlNode &node) {
  if (!node.isElement())
    return false;
  if (!c.tag.isEmpty() && node.tag() != c.tag)
    return false;
  // A missing id is an empty optional, which compares unequal to every string.
  for (const QString &id : c.ids)
    if (node.attribute(QStringLiteral("id")) != id)
      return false;
  if (!c.classes.empty()) {
    const QStringList classes = node.attribute(QStringLiteral("class"))
                                    .value_or(QString())
                                    .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (const QString &cls : c.classes)
      if (!classes.contains(cls))
        return false;
  }
  for (const Attribute &a : c.attributes) {
    const std::optional<QString> value = node.attribute(a.name);
    if (!value || (a.value && *value != *a.value))
      return false;
  }
  return true;
}

bool HtmlSelector::matches(const HtmlNode &node) const {
  for (const Compound &c : compounds_)
    if (matches(c, node))
      return true;
  return false;
}

std::vector<HtmlNode *> HtmlSelector::selectAll(HtmlNode &root) const {
  std::vector<HtmlNode *> out;
  if (compounds_.empty())
    return out;
  // Iterative walk: parsed trees are already flattened, but selectors also
  // run over trees built by hand.
  std::vector<HtmlNode *> stack;
  // Children are pushed in reverse so that the first one is popped first, which gives document
  // order.
  for (auto it = root.children().rbegin(); it != root.children().rend(); ++it)
    stack.push_back(it->get());
  while (!stack.empty()) {
    HtmlNode *node = stack.back();
    stack.pop_back();
    if (matches(*node))
      out.push_back(node);
    for (auto it = node->children().rbegin(); it != node->children().rend(); ++it)
      stack.push_back(it->get());
  }
  return out;
}

HtmlNode *HtmlSelector::selectFirst(HtmlNode &root) const {
  const std::vector<HtmlNode *> all = selectAll(root);
  return all.empty() ? nullptr : all.front();
}

} // namespace zarizo
