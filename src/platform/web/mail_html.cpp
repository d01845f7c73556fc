/*
 * Derives two things from the HTML of a mail: a short one-line preview, and a split into the new
 * text and the quoted earlier mail. Both parse the source into their own tree and cut parts out of
 * it by selector. The preview then flattens what is left to text, strips quote lines by pattern
 * and shortens the result. The split tries known quote markup first, then a reply header written
 * as plain text, then two known container elements, each step only if nothing was found before; if
 * no main text would remain, it gives up the split.
 */
#include "platform/web/mail_html.h"

#include "platform/web/html_dom.h"
#include "platform/web/html_entities.h"
#include "platform/web/html_selector.h"

#include <QRegularExpression>

#include <unordered_set>

namespace zarizo {

namespace {

constexpr qsizetype kSnippetLimit = 160;

void removeAll(HtmlNode &root, const QString &selector) {
  std::vector<HtmlNode *> found = HtmlSelector(selector).selectAll(root);
  // Later matches may lie inside earlier ones; remove from the end so that
  // no removed node is touched again.
  for (auto it = found.rbegin(); it != found.rend(); ++it)
    (*it)->remove();
}

// Joins pieces with single spaces and stops at the first that would pass the limit, counting the
// space: after 100 characters a piece of 59 still fits (160), one of 60 does not. The result is
// empty when the first piece alone is too long.
QString joinWithin(const QStringList &pieces) {
  QString out;
  for (const QString &piece : pieces) {
    const qsizetype next = out.isEmpty() ? piece.size() : out.size() + 1 + piece.size();
    if (next > kSnippetLimit)
      break;
    if (!out.isEmpty())
      out += u' ';
    out += piece;
  }
  return out;
}

// Tries whole sentences, then whole words, then a hard cut. The minimum lengths keep a preview
// from being needlessly short: sentences of 40 and 130 characters join to only 40, below 96, so
// the text is cut between words instead. A single very long word ends up at the hard cut.
QString shorten(const QString &text) {
  if (text.size() <= kSnippetLimit)
    return text;
  static const QRegularExpression sentenceEnd(QStringLiteral(u"(?<=\\.|!|\\?|\u2026)\\s"));
  QStringList sentences = text.split(sentenceEnd);
  for (QString &s : sentences)
    s = s.trimmed();
  const QString bySentence = joinWithin(sentences);
  if (!bySentence.isEmpty() && bySentence.size() >= 96)
    return bySentence;
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  const QString byWord = joinWithin(text.split(blanks));
  if (!byWord.isEmpty() && byWord.size() >= 80)
    return byWord + QChar(0x2026);
  QString head = text.left(kSnippetLimit - 1);
  qsizetype n = head.size();
  while (n > 0 && head[n - 1].isSpace())
    --n;
  head.truncate(n);
  return head + QChar(0x2026);
}

// The element at which a reply's quoted part begins, when the body carries a
// reply header as plain text. Children are tested before their parent: an
// element's text holds all of its children's, so testing the parent first
// would stop at the body itself. The match is then widened to the ancestor
// it begins, so that the rest of a header block and the quote after it go
// with it.
HtmlNode *findReplyHeader(HtmlNode &node, HtmlNode &body) {
  for (const auto &child : node.children())
    if (child->isElement())
      if (HtmlNode *found = findReplyHeader(*child, body))
        return found;
  // The body is never the answer: the caller climbs from the result through its parents and stops
  // below the body.
  if (&node == &body)
    return nullptr;
  static const QRegularExpression patterns[] = {
      QRegularExpression(QStringLiteral("On\\s+.+?\\s+wrote:"), QRegularExpression::CaseInsensitiveOption),
      QRegularExpression(QStringLiteral("From:\\s*.+"), QRegularExpression::CaseInsensitiveOption),
      QRegularExpression(QStringLiteral("Sent:\\s*.+"), QRegularExpression::CaseInsensitiveOption),
      QRegularExpression(QStringLiteral("Date:\\s*.+"), QRegularExpression::CaseInsensitiveOption),
      QRegularExpression(QStringLiteral("Subject:\\s*.+"), QRegularExpression::CaseInsensitiveOption),
      QRegularExpression(QStringLiteral("To:\\s*.+"), QRegularExpression::CaseInsensitiveOption),
      QRegularExpression(QStringLiteral("De:\\s*.+"), QRegularExpression::CaseInsensitiveOption),
      QRegularExpression(QStringLiteral("Von:\\s*.+"), QRegularExpression::CaseInsensitiveOption),
      QRegularExpression(QStringLiteral("Enviado:\\s*.+"), QRegularExpression::CaseInsensitiveOption),
      QRegularExpression(QStringLiteral(u"Envoy\u00e9:\\s*.+"), QRegularExpression::CaseInsensitiveOption),
      QRegularExpression(QStringLiteral("Gesendet:\\s*.+"), QRegularExpression::CaseInsensitiveOption),
  };
  // No-break spaces become plain ones so that the patterns' whitespace matches them.
  const QString text = node.textContent().replace(QChar(0xA0), u' ').trimmed();
  for (const QRegularExpression &p : patterns)
    if (p.match(text).hasMatch())
      return &node;
  return nullptr;
}

// Whether no text stands before the node in its parent; earlier siblings that are blank or hold no
// text, such as a <br>, do not count. The node must have a parent.
bool beginsParent(const HtmlNode &node) {
  for (const auto &sibling : node.parent()->children()) {
    if (sibling.get() == &node)
      return true;
    if (!sibling->textContent().trimmed().isEmpty())
      return false;
  }
  return true;
}

// The walk starts at the node itself, so an element that matched two selectors is also recognised
// the second time.
bool insideTaken(const HtmlNode *node, const std::unordered_set<const HtmlNode *> &taken) {
  for (; node; node = node->parent())
    if (taken.count(node))
      return true;
  return false;
}

// A script that is never closed is removed through to the end of the text.
QString withoutScripts(const QString &html) {
  static const QRegularExpression script(QStringLiteral("<script\\b[^>]*>[\\s\\S]*?(</script\\s*>|$)"),
                                         QRegularExpression::CaseInsensitiveOption);
  return QString(html).remove(script);
}

} // namespace

QString HtmlSnippet::extract(const QString &html) {
  if (html.trimmed().isEmpty())
    return QString();
  HtmlDocument doc = HtmlDocument::parse(html);
  for (const char *selector : {"script", "style", "noscript", "template", "header", "footer", "nav", "form",
                               "iframe", ".gmail_quote", ".gmail_attr", "blockquote", ".yahoo_quoted",
                               ".moz-cite-prefix", ".gmail_signature", ".signature"})
    removeAll(doc.root(), QString::fromLatin1(selector));
  // The text of a tree has no line breaks between blocks, yet the quote patterns below work line
  // by line. "<p>Hi</p><p>On Monday you wrote:</p>" becomes two lines, of which the second is
  // removed, leaving "Hi".
  for (const char *selector : {"br", "p", "div", "li"})
    for (HtmlNode *element : HtmlSelector(QString::fromLatin1(selector)).selectAll(doc.root()))
      element->appendChild(HtmlNode::textNode(QStringLiteral("\n")));
  HtmlNode *body = doc.body();
  QString text = decodeHtmlCharacterReferences(body ? body->textContent() : QString());
  using RE = QRegularExpression;
  const auto ci = RE::MultilineOption | RE::CaseInsensitiveOption;
  static const RE quoteLines[] = {
      RE(QStringLiteral("^On .* wrote:\\s*$"), ci), RE(QStringLiteral("^From: .*\\s*$"), ci),
      RE(QStringLiteral("^Sent: .*\\s*$"), ci),     RE(QStringLiteral("^To: .*\\s*$"), ci),
      RE(QStringLiteral("^Subject: .*\\s*$"), ci),  RE(QStringLiteral("^>.*$"), RE::MultilineOption),
  };
  for (const RE &re : quoteLines)
    text.remove(re);
  text.remove(QChar(0x200B));
  static const RE spaces(QStringLiteral("[ \\t]+"));
  static const RE manyLines(QStringLiteral("\\n{3,}"));
  static const RE lineBreak(QStringLiteral("\\s*\\n\\s*"));
  text.replace(spaces, QStringLiteral(" "));
  text = text.replace(manyLines, QStringLiteral("\n\n")).trimmed();
  // Joining the lines has to come after the quote patterns, which need the line starts.
  text = text.replace(lineBreak, QStringLiteral(" ")).trimmed();
  return shorten(text);
}

EmailContent extractQuotedHtml(const QString &html) {
  if (html.trimmed().isEmpty())
    return {};
  HtmlDocument doc = HtmlDocument::parse(html);
  for (const char *selector : {"script", "style", "noscript", "link", "meta"})
    removeAll(doc.root(), QString::fromLatin1(selector));

  QStringList pieces;
  std::vector<HtmlNode *> candidates;
  for (const char *selector :
       {".gmail_quote", ".gmail_attr", "blockquote", ".yahoo_quoted", ".moz-cite-prefix"}) {
    const std::vector<HtmlNode *> found = HtmlSelector(QString::fromLatin1(selector)).selectAll(doc.root());
    candidates.insert(candidates.end(), found.begin(), found.end());
  }
  std::unordered_set<const HtmlNode *> taken;
  std::vector<HtmlNode *> takenInOrder;
  for (HtmlNode *element : candidates) {
    if (insideTaken(element, taken))
      continue;
    pieces.append(serializeHtml(*element));
    taken.insert(element);
    takenInOrder.push_back(element);
  }
  // Removal waits until all candidates are checked, because that check follows parent pointers. An
  // element is taken only if no ancestor was taken before it, so this order does not reach a node
  // that an earlier removal destroyed.
  for (HtmlNode *element : takenInOrder)
    element->remove();

  HtmlNode *body = doc.body();
  if (pieces.isEmpty() && body) {
    if (HtmlNode *start = findReplyHeader(*body, *body)) {
      // In <div><p>From: x</p><p>old</p></div> the header begins its div, so the whole div is
      // taken. With text before the header the climb stops, and that text stays in the main part.
      while (start->parent() != body && beginsParent(*start))
        start = start->parent();
      HtmlNode *parent = start->parent();
      std::size_t index = 0;
      while (parent->children()[index].get() != start)
        ++index;
      QString piece;
      // Taking a child moves the later ones down, so index stays put while the header and
      // everything after it in the parent is removed. Comments are removed too but not copied into
      // the piece.
      while (index < parent->children().size()) {
        std::unique_ptr<HtmlNode> node = parent->takeChild(index);
        if (node->isElement())
          piece += serializeHtml(*node);
        else if (node->type() == HtmlNode::Type::text && !node->text().isEmpty())
          piece += htmlEscape(node->text());
      }
      pieces.append(piece);
    }
  }
  if (pieces.isEmpty()) {
    HtmlNode *container =
        HtmlSelector(QStringLiteral("#mail-editor-reference-message-container")).selectFirst(doc.root());
    if (!container)
      container = HtmlSelector(QStringLiteral("[data-outlook-triage=\"container\"]")).selectFirst(doc.root());
    if (container) {
      pieces.append(serializeHtml(*container));
      container->remove();
    }
  }
  EmailContent out;
  out.main = body ? serializeChildren(*body).trimmed() : QString();
  QStringList kept;
  for (const QString &piece : pieces)
    if (!piece.trimmed().isEmpty())
      kept.append(piece);
  out.quoted = kept.join(u'\n');
  // A mail that is all quote, such as a bare forward, would otherwise show an empty main part. The
  // tree has been taken apart by now, so the source text is returned instead, without its scripts
  // and with nothing marked as quoted.
  if (!out.main.isEmpty() || out.quoted.isEmpty())
    return out;
  return EmailContent{withoutScripts(html.trimmed()), QString()};
}

} // namespace zarizo
