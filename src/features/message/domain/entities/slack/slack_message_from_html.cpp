/*
 * Turns the message editor's HTML into a local Slack message with two forms of the same content:
 * rich-text blocks and escaped plain text. The HTML is parsed once; Converter walks the body for
 * the blocks, then linedText walks it again for the text. During its walk Converter gathers inline
 * leaves in a pending section, and a list, quote or preformatted block first flushes that section
 * so that the blocks keep the editor's order. Mention names are looked up among the candidates
 * passed with the HTML. The finished message is marked as local and takes a given id or a
 * clock-based ts.
 */
#include "features/message/domain/entities/slack/slack_message_from_html.h"

#include "platform/async/clock.h"
#include "platform/web/html_dom.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>

namespace zarizo {

namespace {

using Style = std::vector<std::string>; // in the order the styles came in

// Styles become flags in an object, so bold text carries "style": {"bold": true}. Unstyled text
// gets no style key at all.
Json textLeaf(const QString &text, const Style &style) {
  Json leaf = Json::object();
  leaf["type"] = "text";
  leaf["text"] = text.toStdString();
  if (!style.empty()) {
    Json s = Json::object();
    for (const auto &name : style)
      s[name] = true;
    leaf["style"] = s;
  }
  return leaf;
}

// Gives JSON null for an absent attribute, so the key is still written in the leaf.
Json nullable(const std::optional<QString> &v) {
  return v ? Json(v->toStdString()) : Json(nullptr);
}

Json leafOf(const char *type, const char *key, const QString &value) {
  Json leaf = Json::object();
  leaf["type"] = type;
  leaf[key] = value.toStdString();
  return leaf;
}

const char *ownStyle(const QString &tag) {
  if (tag == QLatin1String("strong"))
    return "bold";
  if (tag == QLatin1String("em"))
    return "italic";
  if (tag == QLatin1String("s") || tag == QLatin1String("del"))
    return "strike";
  if (tag == QLatin1String("code"))
    return "code";
  return nullptr;
}

// Compares whole class names: "chip user-mention" holds user-mention, while "user-mention-old"
// does not.
bool hasClass(const HtmlNode &node, const char *name) {
  const auto cls = node.attribute(QStringLiteral("class"));
  return cls && cls->split(u' ', Qt::SkipEmptyParts).contains(QLatin1String(name));
}

bool isList(const HtmlNode &node) {
  return node.isElement(QStringLiteral("ol")) || node.isElement(QStringLiteral("ul"));
}

class Converter {
public:
  explicit Converter(const SlackMessageFromHtmlArgs &args) : args_(args) {}

  // The last flush is needed because leaves after the final list, quote or preformatted block are
  // still pending when the walk ends.
  QList<SlackMessageBlockEntity> run(HtmlNode &body) {
    walkBlocks(body);
    flush();
    return blocks_;
  }

private:
  // A mention chip's leaf, or nothing when the name is nobody's.
  std::optional<Json> resolve(const QString &name) const {
    // Picked candidates are searched before known ones, so when two people share a display name
    // the picked one wins. Within a set, members come before groups and groups before channels; a
    // candidate without an id is passed over.
    for (const MentionCandidates *c : {&args_.picked, &args_.known}) {
      for (const auto &m : c->members)
        if (m.displayName() == name && m.payload().id)
          return leafOf("user", "user_id", *m.payload().id);
      for (const auto &g : c->groups)
        if (g.payload().handle == name && g.payload().id)
          return leafOf("usergroup", "usergroup_id", *g.payload().id);
      for (const auto &ch : c->channels)
        if (ch.slackChannel() && ch.slackChannel()->name == name && ch.slackChannel()->id)
          return leafOf("channel", "channel_id", *ch.slackChannel()->id);
    }
    // Reached after both candidate sets, so a member or group actually named "here" takes
    // precedence over the broadcast.
    if (name == QLatin1String("channel") || name == QLatin1String("here"))
      return leafOf("broadcast", "range", name);
    return std::nullopt;
  }

  void textRun(const QString &text, const Style &style, Json &out) const {
    static const QRegularExpression chips(
        QStringLiteral("@([^\\s]+)|\u200b@([\\s\\S]*?)\u200b|\u200b#([\\s\\S]*?)\u200b"),
        QRegularExpression::UseUnicodePropertiesOption);
    qsizetype last = 0;
    for (auto it = chips.globalMatch(text); it.hasNext();) {
      const auto m = it.next();
      if (m.capturedStart() > last)
        out.push_back(textLeaf(text.mid(last, m.capturedStart() - last), style));
      last = m.capturedEnd();
      QString name = m.captured(0);
      name.remove(QChar(0x200B)).remove(u'@');
      // Group 3 takes part in the # form alone, where it holds the channel name without its marks.
      if (m.capturedStart(3) >= 0)
        name = m.captured(3);
      if (auto leaf = resolve(name))
        out.push_back(*leaf);
      else
        out.push_back(textLeaf(m.captured(0), style));
    }
    if (last < text.size())
      out.push_back(textLeaf(text.mid(last), style));
  }

  // The leaf an element stands for by itself (link, emoji, mention), if any.
  static std::optional<Json> ownLeaf(const HtmlNode &e) {
    // There are three outcomes: an object is the finished leaf, JSON null means a known element
    // that lacks its required attribute and is dropped, and nullopt means the caller must look at
    // the element's children.
    if (e.isElement(QStringLiteral("a"))) {
      Json leaf = Json::object();
      leaf["type"] = "link";
      leaf["text"] = e.textContent().toStdString();
      leaf["url"] = nullable(e.attribute(QStringLiteral("href")));
      return leaf;
    }
    if (e.isElement(QStringLiteral("emoji"))) {
      const auto name = e.attribute(QStringLiteral("name"));
      if (!name)
        return Json();
      Json leaf = Json::object();
      leaf["type"] = "emoji";
      leaf["name"] = name->toStdString();
      leaf["unicode"] = nullable(e.attribute(QStringLiteral("unicode")));
      leaf["url"] = nullable(e.attribute(QStringLiteral("src")));
      return leaf;
    }
    struct Kind {
      const char *cls, *attr, *type, *key;
    };
    for (const Kind &k : {Kind{"user-mention", "data-user-id", "user", "user_id"},
                          Kind{"channel-mention", "data-channel-id", "channel", "channel_id"},
                          Kind{"usergroup-mention", "data-group-id", "usergroup", "usergroup_id"},
                          Kind{"broadcast-mention", "data-range", "broadcast", "range"}})
      if (hasClass(e, k.cls)) {
        const auto v = e.attribute(QLatin1String(k.attr));
        return v ? leafOf(k.type, k.key, *v) : Json();
      }
    return std::nullopt;
  }

  // Leaves of an element's content; a list ends it (the list is taken as
  // blocks by whoever holds it).
  void inlineOf(const HtmlNode &element, const Style &style, Json &out) const {
    for (const auto &child : element.children()) {
      const HtmlNode &n = *child;
      if (n.type() == HtmlNode::Type::text) {
        if (!n.text().isEmpty())
          textRun(n.text(), style, out);
        continue;
      }
      if (!n.isElement())
        continue;
      // Ends this call alone; an enclosing call goes on with its next child.
      if (isList(n))
        return;
      if (n.isElement(QStringLiteral("br"))) {
        out.push_back(textLeaf(QStringLiteral("\n"), {}));
        continue;
      }
      if (n.isElement(QStringLiteral("blockquote"))) {
        Json inner = Json::array();
        inlineOf(n, style, inner);
        out.push_back(Json{{"type", "rich_text_quote"}, {"elements", inner}});
        continue;
      }
      if (auto leaf = ownLeaf(n)) {
        if (!leaf->is_null())
          out.push_back(*leaf);
        continue;
      }
      // Works on a copy, so the style reaches the children but not the following siblings. The
      // search keeps nested tags of one kind, such as s inside del, from adding "strike" twice.
      Style next = style;
      if (const char *own = ownStyle(n.tag()); own && std::find(next.begin(), next.end(), own) == next.end())
        next.push_back(own);
      inlineOf(n, next, out);
    }
  }

  // Flattens nested lists into one array in reading order: an item A holding a sublist with B
  // gives A at indent 0, then B at indent 1. The bullet or ordered style comes from the list that
  // directly holds the item.
  void processList(const HtmlNode &list, int level, Json &items) const {
    const char *style = list.isElement(QStringLiteral("ol")) ? "ordered" : "bullet";
    for (const auto &child : list.children()) {
      if (!child->isElement())
        continue;
      if (child->isElement(QStringLiteral("li"))) {
        Json leaves = Json::array();
        inlineOf(*child, {}, leaves);
        Json item = Json::object();
        item["type"] = "rich_text_list";
        item["style"] = style;
        item["indent"] = level;
        item["offset"] = level;
        item["border"] = 0;
        item["elements"] = Json::array({Json{{"type", "rich_text_section"}, {"elements", leaves}}});
        items.push_back(item);
      }
      // Sublists follow their parent item, whose own leaves stopped before them. The level check
      // bounds the recursion: indents run from 0 to 32, and lists nested deeper are left out.
      for (const auto &grand : child->children())
        if (isList(*grand) && level < 32)
          processList(*grand, level + 1, items);
    }
  }

  // Wraps the elements in a rich-text block whose id is three random letters from A to Z, since
  // bounded(26) yields 0 to 25.
  void addBlock(Json items) {
    SlackMessageBlockEntity block;
    block.type = SlackMessageBlockEntityType::richText;
    QString id;
    for (int i = 0; i < 3; ++i)
      id += QChar(u'A' + QRandomGenerator::global()->bounded(26));
    block.blockId = id;
    block.elements = std::move(items);
    blocks_.push_back(block);
  }

  void flush() {
    // Reset even when nothing is pending: a lone empty paragraph raises the count without adding a
    // leaf, and the next section would otherwise open with a line break.
    paragraphs_ = 0;
    if (pending_.empty())
      return;
    addBlock(Json::array({Json{{"type", "rich_text_section"}, {"elements", pending_}}}));
    pending_ = Json::array();
  }

  // The editor writes each line as a paragraph of its own: consecutive
  // paragraphs are lines of one section, a line break between them, and a
  // paragraph holding only a break is an empty line.
  void paragraph(const HtmlNode &p) {
    // The break goes before each paragraph but the first, so "a", an empty paragraph and "b" give
    // "a", "\n", "\n", "b". The early return below keeps the empty paragraph's own br from adding
    // a third.
    if (paragraphs_++ > 0)
      pending_.push_back(textLeaf(QStringLiteral("\n"), {}));
    const auto &children = p.children();
    if (children.size() == 1 && children.front()->isElement(QStringLiteral("br")))
      return;
    inlineOf(p, {}, pending_);
  }

  void walkBlocks(const HtmlNode &container) {
    for (const auto &child : container.children()) {
      const HtmlNode &n = *child;
      if (n.type() == HtmlNode::Type::text) {
        if (!n.text().isEmpty())
          textRun(n.text(), {}, pending_);
        continue;
      }
      if (!n.isElement())
        continue;
      if (isList(n)) {
        flush();
        Json items = Json::array();
        processList(n, 0, items);
        if (!items.empty())
          addBlock(std::move(items));
      } else if (n.isElement(QStringLiteral("pre"))) {
        // Takes the bare text, so styles and mentions inside a preformatted block are not turned
        // into leaves.
        const QString text = n.textContent();
        if (!text.isEmpty()) {
          flush();
          addBlock(Json::array(
              {Json{{"type", "rich_text_preformatted"}, {"elements", Json::array({textLeaf(text, {})})}}}));
        }
      } else if (n.isElement(QStringLiteral("blockquote"))) {
        // Leaves are gathered before flushing, so an empty quote does not split the section around
        // it.
        Json leaves = Json::array();
        inlineOf(n, {}, leaves);
        if (!leaves.empty()) {
          flush();
          addBlock(Json::array({Json{{"type", "rich_text_quote"}, {"elements", leaves}}}));
        }
      } else if (n.isElement(QStringLiteral("div"))) {
        // A div forms no block itself; its children share the pending section with what surrounds
        // it.
        walkBlocks(n);
      } else if (auto leaf = ownLeaf(n)) {
        if (!leaf->is_null())
          pending_.push_back(*leaf);
      } else if (n.isElement(QStringLiteral("p")) &&
                 std::none_of(n.children().begin(), n.children().end(),
                              [](const auto &inner) { return isList(*inner); })) {
        paragraph(n);
      } else {
        // Paragraphs and any inline run: their leaves in place, then the
        // lists that stand inside them as blocks of their own.
        Style style;
        if (const char *own = ownStyle(n.tag()))
          style.push_back(own);
        inlineOf(n, style, pending_);
        for (const auto &inner : n.children())
          if (isList(*inner)) {
            // Sends out the text that stood before the first list. For a further list in the same
            // element nothing is pending, and flush adds no block.
            flush();
            Json items = Json::array();
            processList(*inner, 0, items);
            if (!items.empty())
              addBlock(std::move(items));
          }
      }
    }
  }

  // Held by reference, so the arguments must outlive the converter.
  const SlackMessageFromHtmlArgs &args_;
  QList<SlackMessageBlockEntity> blocks_;
  Json pending_ = Json::array();
  int paragraphs_ = 0; // in the pending section
};

bool isLineBlock(const HtmlNode &n) {
  static const QStringList tags{QStringLiteral("p"),         QStringLiteral("div"), QStringLiteral("li"),
                                QStringLiteral("ul"),        QStringLiteral("ol"),  QStringLiteral("pre"),
                                QStringLiteral("blockquote")};
  return n.isElement() && tags.contains(n.tag());
}

// The plain text of the message, a line for each line of the editor: the
// text a notification or a client without blocks shows.
void linedText(const HtmlNode &node, QString &out) {
  for (const auto &child : node.children()) {
    const HtmlNode &n = *child;
    if (n.type() == HtmlNode::Type::text) {
      out += n.text();
    } else if (n.isElement(QStringLiteral("br"))) {
      out += u'\n';
    } else if (n.isElement()) {
      // Starts a new line only when the output is not empty and not already at a line start, so an
      // li inside a ul adds one break, not two. A paragraph holding just a br still gives an empty
      // line: "a\n\nb".
      if (isLineBlock(n) && !out.isEmpty() && !out.endsWith(u'\n'))
        out += u'\n';
      linedText(n, out);
    }
  }
}

// A new message's ts: the application's clock to the millisecond (the
// clock the screens take "today" from, and the sample shift its moment),
// then a count, so two messages written within one millisecond still get a
// ts each, in the order written.
QString nowTs() {
  static qint64 last = 0;
  qint64 micros = Clock::instance().nowMs() * 1000;
  // Within one millisecond the value counts on from the last: ...123000, ...123001, ...123002. A
  // clock set back further than that is followed as it stands.
  if (micros <= last && last - micros < 1000)
    micros = last + 1;
  last = micros;
  // The fraction is padded to six digits: 1700000000005 ms becomes "1700000000.005000".
  return QStringLiteral("%1.%2").arg(micros / 1'000'000).arg(micros % 1'000'000, 6, 10, QLatin1Char('0'));
}

} // namespace

SlackMessageEntity slackMessageFromHtml(const SlackMessageFromHtmlArgs &args) {
  HtmlDocument doc = HtmlDocument::parse(args.html);
  HtmlNode *body = doc.body();
  QList<SlackMessageBlockEntity> blocks;
  // This exact markup counts as an empty message: it gets no blocks and an empty text.
  if (body && args.html != QLatin1String("<p><br/></p>"))
    blocks = Converter(args).run(*body);

  SlackMessageEntity m;
  m.type = QStringLiteral("message");
  m.user = args.userId;
  // Slack's escaped form, so that a typed "<!channel>" stays text.
  const bool empty = args.html == QLatin1String("<p><br/></p>");
  QString text;
  if (body && !empty)
    linedText(*body, text);
  // The ampersand must be replaced first, or the one in "&lt;" would be escaped again to
  // "&amp;lt;". "a<b & c" becomes "a&lt;b &amp; c".
  m.text = text.replace(u'&', QLatin1String("&amp;"))
               .replace(u'<', QLatin1String("&lt;"))
               .replace(u'>', QLatin1String("&gt;"));
  m.team = args.channel.teamId();
  m.ts = args.id ? *args.id : nowTs();
  if (args.channel.slackChannel())
    m.channel = args.channel.slackChannel()->id;
  m.isLocalTempMessage = true;
  m.files = args.files;
  // Without blocks the member stays unset instead of holding an empty list.
  if (!blocks.isEmpty())
    m.blocks = blocks;
  return m;
}

} // namespace zarizo
