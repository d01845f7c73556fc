/*
 * Turns one Slack message into a plain-text snippet or into HTML, tells whether a user is tagged
 * in it, and lists the user, group and emoji ids it refers to. The snippet, the HTML and the id
 * list use the message text when it has no blocks, then walk blocks and attachments. Rich-text
 * elements stay raw JSON: small readers fetch members by key and throw on a wrong kind, and a
 * guard around an element logs the failure and lets the walk go on. The HTML path passes one
 * buffer down from blocks through lists to leaves.
 */
#include "features/message/domain/entities/slack/slack_message_entity_extension.h"

#include "config/theme/theme_context.h"
#include "features/message/domain/entities/slack/html_buffer.h"
#include "features/message/domain/entities/slack/message_block/slack_message_block_rich_text_element_entity.h"
#include "l10n/app_localizations.h"
#include "platform/json/record_fields.h"

#include <QDebug>
#include <QRegularExpression>
#include <QStringBuilder>

#include <algorithm>
#include <map>

namespace zarizo {

namespace {

using Sub = SlackMessageEntitySubtype;

// The four characters tested must stay the ones toHtmlEscaped replaces, or a text holding just the
// missing one would come back unescaped. A single quote is left as it is, so attributes filled
// from here have to be written in double quotes.
QString escapeHtml(const QString &text) {
  // Most texts need no escape: hand the same (shared) string back.
  for (const QChar c : text)
    if (c == u'&' || c == u'<' || c == u'>' || c == u'"')
      return text.toHtmlEscaped();
  return text;
}

// Plain text handed to the markup converter, which expects Slack's escapes.
QString slackEscape(QString text) {
  // The ampersand goes first: "a<b" becomes "a&lt;b", while replacing it last would also hit the
  // ampersand of the new escape and give "a&amp;lt;b".
  return text.replace(u'&', QLatin1String("&amp;"))
      .replace(u'<', QLatin1String("&lt;"))
      .replace(u'>', QLatin1String("&gt;"));
}

// Whether a member's name is the key, its length known at build time: the
// readers below run for every element of every message.
// The comparison of a size known at build time is a few word compares, not
// a loop that branches on every character.
template <std::size_t N> bool isKey(const std::string &name, const char (&key)[N]) {
  // N counts the closing zero of the literal, so "type" has N = 5 and is compared over 4 bytes.
  // The size test comes first and keeps the byte compare from reading past a shorter name.
  return name.size() == N - 1 && __builtin_memcmp(name.data(), key, N - 1) == 0;
}

// The members of an object already known to be one.
const Json::object_t &membersOf(const Json &object) {
  // get_ptr gives null for any other kind and is dereferenced unchecked, so callers test is_object
  // first.
  return *object.get_ptr<const Json::object_t *>();
}

// The member under key, or null when it is missing or holds JSON null; a
// value that is no object throws.
template <std::size_t N> const Json *richField(const Json &object, const char (&key)[N]) {
  if (!object.is_object())
    throw JsonFormatError(std::string("expected a JSON object around \"") + key + "\"");
  // A plain scan over the members. The pointer returned points into the object and holds as long
  // as that object is neither changed nor destroyed.
  for (const auto &[name, value] : membersOf(object))
    if (isKey(name, key))
      return value.is_null() ? nullptr : &value;
  return nullptr;
}

// Field readers of raw rich-text objects; the wrong kind throws, so that the
// per-item guard reports it.
template <std::size_t N> QString text(const Json &object, const char (&key)[N]) {
  const Json *v = richField(object, key);
  return v ? json::textValue(*v, key) : QString();
}
// Keeps a missing member apart from an empty text, which text() folds into one; callers rely on
// that to pick a fallback.
template <std::size_t N> std::optional<QString> optText(const Json &object, const char (&key)[N]) {
  const Json *v = richField(object, key);
  return v ? std::optional(json::textValue(*v, key)) : std::nullopt;
}
// The fallback covers a missing member and JSON null. A value that is there goes through the
// codec.
template <std::size_t N> qint64 integer(const Json &object, const char (&key)[N], qint64 fallback) {
  const Json *v = richField(object, key);
  return v ? record::Codec<qint64>::read(*v, key) : fallback;
}
// A text member as it is stored, or null when it is missing or holds JSON
// null; another kind throws.
template <std::size_t N> const std::string *stringField(const Json &object, const char (&key)[N]) {
  const Json *v = richField(object, key);
  if (!v)
    return nullptr;
  if (!v->is_string())
    json::throwWrongType(key, "a text");
  return v->get_ptr<const std::string *>();
}

// A short ASCII text seen as UTF-16 without a string of its own; anything
// else converted.
class Utf16Text {
public:
  // A byte below 0x80 has the same value as its UTF-16 unit, so widening byte by byte is a full
  // conversion. An ASCII id of 11 bytes is copied into chars_; one of 49 bytes, or one with any
  // other byte, goes through converted_.
  explicit Utf16Text(std::string_view bytes) {
    if (bytes.size() <= sizeof(chars_) / sizeof(chars_[0]) &&
        std::all_of(bytes.begin(), bytes.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
      std::copy(bytes.begin(), bytes.end(), chars_);
      view_ = QStringView(chars_, qsizetype(bytes.size()));
    } else {
      converted_ = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
      view_ = converted_;
    }
  }
  // view_ may point into chars_ of this very object, so a copied member would still look at the
  // storage of the source. Hence no copies.
  Utf16Text(const Utf16Text &) = delete;
  Utf16Text &operator=(const Utf16Text &) = delete;
  QStringView view() const { return view_; }

private:
  // Left unset beyond the copied text; view_ carries the length, so nothing reads the rest.
  char16_t chars_[48];
  QString converted_;
  QStringView view_;
};

// Missing or null elements read as an empty list, while another kind throws. The empty list is
// static because a reference is returned and must outlive the call.
const Json &elementsOf(const Json &object) {
  static const Json empty = Json::array();
  const Json *v = richField(object, "elements");
  if (!v)
    return empty;
  if (!v->is_array())
    json::throwWrongType("elements", "a list");
  return *v;
}
// A "style" that is a text S counts as {S: true}: lists carry "bullet" or
// "ordered" that way.
template <std::size_t N> bool styleValueFlag(const Json *style, const char (&flag)[N]) {
  if (style && style->is_string())
    return isKey(*style->get_ptr<const std::string *>(), flag);
  // No throw for a wrong kind here: a style that is neither text nor object, or a flag that is not
  // a JSON true, counts as off.
  if (!style || !style->is_object())
    return false;
  for (const auto &[name, value] : membersOf(*style))
    if (isKey(name, flag))
      return value.is_boolean() && value.template get<bool>();
  return false;
}
template <std::size_t N> bool styleFlag(const Json &object, const char (&flag)[N]) {
  return styleValueFlag(richField(object, "style"), flag);
}

// The four styles of a text run, read in one look over its "style".
struct TextStyles {
  // The order of the fields matters: textStylesOf fills them by position and appendElement unpacks
  // them by position.
  bool bold = false, italic = false, strike = false, code = false;
};
// Follows the same rules as styleValueFlag, so that a text run gets the same styles whichever of
// the two reads it: a text names a single style, and in an object only a JSON true turns one on.
TextStyles textStylesOf(const Json *style) {
  TextStyles out;
  if (style && style->is_string()) {
    const std::string &name = *style->get_ptr<const std::string *>();
    out = {isKey(name, "bold"), isKey(name, "italic"), isKey(name, "strike"), isKey(name, "code")};
  } else if (style && style->is_object()) {
    for (const auto &[name, value] : membersOf(*style)) {
      const bool on = value.is_boolean() && value.get<bool>();
      if (isKey(name, "bold"))
        out.bold = on;
      else if (isKey(name, "italic"))
        out.italic = on;
      else if (isKey(name, "strike"))
        out.strike = on;
      else if (isKey(name, "code"))
        out.code = on;
    }
  }
  return out;
}

// The object's "type" when it is a text, else empty.
std::string_view typeOf(const Json &object) {
  // Unlike richField this does not throw, so it can be asked of any element, also outside a guard.
  // The view returned points into the element's own string and must not outlive it.
  if (!object.is_object())
    return {};
  for (const auto &[key, value] : membersOf(object))
    if (isKey(key, "type"))
      return value.is_string() ? std::string_view(*value.get_ptr<const std::string *>()) : std::string_view();
  return {};
}
bool hasType(const Json &object, std::string_view type) {
  return typeOf(object) == type;
}

// Whether a text element's plain text is surely not blank, read without
// building it: a text holding an ASCII character that is no blank.
bool showsPlainText(const Json &item, std::string_view type) {
  if (type != "text")
    return false;
  const Json *value = richField(item, "text");
  if (!value || !value->is_string())
    return false;
  const std::string &bytes = value->get_ref<const std::string &>();
  // The blanks are the space and the range from tab to carriage return, 9 to 13. Bytes from 0x80
  // up are not judged, since a non-breaking space is built from them too: "é" gives false, which
  // means undecided, and the caller then builds the text.
  return std::any_of(bytes.begin(), bytes.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x80 && u != ' ' && (u < '\t' || u > '\r');
  });
}

// The lenient counterpart of elementsOf for a block's own elements: missing or not an array reads
// as empty instead of throwing, as the callers use it outside a guard.
const Json &itemsOf(const std::optional<Json> &elements) {
  static const Json empty = Json::array();
  return elements && elements->is_array() ? *elements : empty;
}

// Swallows the exception after logging it, so the loop around it goes on. Whatever fn did before
// it threw stays done, including text already written; use guardedInto where that must be undone.
template <class Fn> void guarded(Fn &&fn) {
  try {
    fn();
  } catch (const std::exception &e) {
    qDebug().noquote() << "Error parsing rich text element: " + QString::fromUtf8(e.what());
  }
}

// As guarded, for a writer that appends to out: what it wrote before it
// failed is taken back.
template <class Fn> void guardedInto(HtmlBuffer &out, Fn &&fn) {
  // Only the buffer is wound back to this mark. Other state that fn changes is not restored, so fn
  // should do nothing but write to out.
  const qsizetype mark = out.size();
  try {
    fn();
  } catch (const std::exception &e) {
    out.truncate(mark);
    qDebug().noquote() << "Error parsing rich text element: " + QString::fromUtf8(e.what());
  }
}

// Entries without a Slack channel are passed over, so a result is sure to have slackChannel() set;
// callers dereference it without a test. No match gives an empty optional, and callers then show
// the raw id.
std::optional<MessageChannelEntity> channelOf(const SlackMarkupContext &ctx, const QString &id) {
  for (const auto &c : ctx.channels)
    if (c.slackChannel() && c.slackChannel()->id == id)
      return c;
  return std::nullopt;
}
std::optional<MessageGroupEntity> groupOf(const SlackMarkupContext &ctx, const QString &id) {
  for (const auto &g : ctx.groups)
    if (g.payload().id == id)
      return g;
  return std::nullopt;
}

std::optional<QString> systemNotice(const SlackMessageEntity &m, const MessageChannelEntity &channel) {
  // A notice needs a list of blocks that is present and empty, plus a subtype. A message whose
  // blocks are missing altogether gets none.
  if (!m.blocks || !m.blocks->isEmpty() || !m.subtype)
    return std::nullopt;
  const auto kind = m.subtype->known();
  if (!kind)
    return std::nullopt;
  const QString name = channel.name().value_or(QString());
  const auto &t = tr();
  switch (*kind) {
  case Sub::channelJoin:
  case Sub::groupJoin:
    return t.chat_formatted_message_user_joines() + QLatin1String(" #") + name;
  case Sub::channelArchive:
  case Sub::groupArchive:
    return t.chat_formatted_message_user_archived() + QLatin1String(" #") + name + QLatin1String(". ") +
           t.chat_formatted_message_user_archived_description();
  case Sub::channelUnarchive:
  case Sub::groupUnarchive:
    return t.chat_formatted_message_user_unarchived() + QLatin1String(" #") + name;
  case Sub::channelLeave:
  case Sub::groupLeave:
    return t.chat_formatted_message_user_left() + QLatin1String(" #") + name;
  default:
    return std::nullopt;
  }
}

// ---- plain text ----

QString nestedToString(const Json &items, const SlackMarkupContext &ctx) {
  // Walks depth first: quotes, preformatted parts and other containers recurse, while the entries
  // of a list are written here, leaf by leaf. Each recursion has its own counters, so numbering
  // inside a quote does not touch the numbering around it.
  QString out;
  // Ordered entries are numbered on across the sibling lists of one indent
  // (the editor posts one list per entry), and again from 1 below a
  // shallower list or after anything that is not a list.
  std::map<qint64, int> counters;
  for (const Json &item : items) {
    // The guard sits around one element, so a bad one loses the rest of itself and the next is
    // still written.
    guarded([&] {
      if (!item.is_object())
        throw JsonFormatError("a rich-text element is not an object");
      if (hasType(item, "rich_text_list")) {
        const qint64 indent = integer(item, "indent", 0);
        // Forgets the counts of deeper indents before this list is written. Ordered lists of one
        // entry each at indents 0, 1, 1, 0, 1 are numbered 1, 1, 2, 2, 1.
        counters.erase(counters.upper_bound(indent), counters.end());
        // A list without a style is a bullet list; one with any style other than bullet is
        // numbered. nestedInto uses the same test, so both outputs agree on the kind.
        const bool bullet = !richField(item, "style") || styleFlag(item, "bullet");
        for (const Json &entry : elementsOf(item)) {
          // The result is dropped, so the call matters only for an exception: one thrown here
          // leaves the lambda and ends the list at this entry.
          SlackMessageBlockRichTextElementEntity::fromJson(entry);
          // Two spaces per indent, held between 0 and 64 for the padding alone: 2 gives 4 spaces,
          // 1000 gives 128, -1 gives none. The counters keep the indent as it came.
          out += QString(int(std::max<qint64>(0, std::min<qint64>(indent, 64))) * 2, u' ');
          // A new counter starts at 0 and is raised before use, so the first entry is 1. Bullets
          // leave the counters alone.
          out += bullet ? QStringLiteral("• ") : QString::number(++counters[indent]) + QLatin1String(". ");
          for (const Json &leaf : elementsOf(entry))
            out += richTextElementToString(leaf, ctx);
          out += u'\n';
        }
        return;
      }
      counters.clear();
      if (hasType(item, "rich_text_quote"))
        out += QLatin1String("> ") + nestedToString(elementsOf(item), ctx) + u'\n';
      else if (hasType(item, "rich_text_preformatted"))
        out += QLatin1String("```\n") + nestedToString(elementsOf(item), ctx) + QLatin1String("\n```\n");
      else if (richField(item, "elements"))
        out += nestedToString(elementsOf(item), ctx);
      else
        out += richTextElementToString(item, ctx);
    });
  }
  return out;
}

QString blocksToString(const QList<SlackMessageBlockEntity> &blocks, const SlackMarkupContext &ctx) {
  using B = SlackMessageBlockEntityType;
  QString out;
  for (const auto &block : blocks) {
    // A missing type and one that known() does not recognise both end up empty here, and the block
    // is skipped.
    const auto kind = block.type ? block.type->known() : std::nullopt;
    if (!kind)
      continue;
    const QString blockText = block.text ? block.text->text.value_or(QString()) : QString();
    switch (*kind) {
    case B::divider:
      out += QLatin1String("---");
      break;
    case B::richText:
    case B::context:
      out += nestedToString(itemsOf(block.elements), ctx);
      break;
    case B::header:
      out += QLatin1String("# ") + convertSlackTextToString(blockText, ctx) + u'\n';
      break;
    case B::section:
      out += convertSlackTextToString(blockText, ctx) + u'\n';
      break;
    case B::image:
      out += QLatin1String("(Image)\n");
      break;
    case B::video:
      out += QLatin1String("(Video)\n");
      break;
    default:
      break;
    }
  }
  // Without the multiline option the anchors mean the ends of the whole text, so line breaks
  // between blocks stay and only those at the edges go. Static, so that the pattern is compiled
  // once.
  static const QRegularExpression edges(QStringLiteral("^[ \\n\\r]+|[ \\n\\r]+$"));
  return out.remove(edges);
}

QList<SlackMessageBlockEntity> readBlocks(const std::optional<Json> &raw) {
  QList<SlackMessageBlockEntity> out;
  if (raw && raw->is_array())
    for (const Json &item : *raw)
      out.push_back(SlackMessageBlockEntity::fromJson(item));
  return out;
}

// ---- HTML ----

struct HtmlWriter {
  // A reference and the only state, so the writer must not outlive its context. All methods are
  // const and pass the output buffer as an argument, which lets them recurse freely.
  const SlackMarkupContext &ctx;
  QLatin1String tag() const { return ctx.mentionTag(); }

  QString markup(const QString &text, bool verbatim = true) const {
    return convertSlackTextToHtml(text, ctx, verbatim);
  }
  // A text not written in markup: escaped the way Slack escapes, and its
  // ">" opens no quote.
  QString plain(const QString &text, bool verbatim = true) const {
    return convertSlackTextToHtml(slackEscape(text), ctx, verbatim, true);
  }
  void textObjectInto(HtmlBuffer &out, const std::optional<SlackMessageBlockTextObjectEntity> &object) const {
    if (!object)
      return;
    const QString t = object->text.value_or(QString());
    // Only an explicit mrkdwn type is read as markup. Plain text and a missing type are escaped
    // first, so that angle brackets in them show as typed instead of being read as Slack tokens.
    if (object->type && *object->type == SlackMessageBlockTextObjectEntityType::mrkdwn)
      appendSlackTextHtml(out, t, ctx);
    else
      appendSlackTextHtml(out, slackEscape(t), ctx, true, true);
  }

  // True when the run holds exactly one emoji and everything else in it is blank. An emoji with a
  // space beside it passes; an emoji with "ok" beside it does not.
  bool isSingleEmoji(const Json &items) const {
    // Most runs hold no emoji or several: only a lone one needs the plain
    // text of the rest.
    int emojis = 0;
    // The first pass only counts, and gives up at the second emoji before any text has been built.
    for (const Json &item : items)
      if (typeOf(item) == "emoji" && ++emojis > 1)
        return false;
    if (emojis != 1)
      return false;
    for (const Json &item : items) {
      const std::string_view type = typeOf(item);
      if (!item.is_object() || type == "emoji")
        continue;
      // The cheap test settles most ordinary words; a text it cannot decide falls through to the
      // full plain text below.
      if (showsPlainText(item, type))
        return false;
      // Starts as true, so an element whose plain text cannot be built, and which throws before
      // the assignment, counts as blank and does not stop the emoji from being the lone one.
      bool blank = true;
      guarded([&] { blank = richTextElementToString(item, ctx).trimmed().isEmpty(); });
      if (!blank)
        return false;
    }
    return true;
  }

  // Wraps from the inside out: strong is innermost, then em, del, and code outermost.
  // appendElement writes its tags in the same nesting by hand, so a change of order has to be made
  // in both.
  static QString styled(QString html, const Json &item) {
    const Json *style = richField(item, "style");
    if (!style)
      return html;
    if (styleValueFlag(style, "bold"))
      html = QLatin1String("<strong>") % html % QLatin1String("</strong>");
    if (styleValueFlag(style, "italic"))
      html = QLatin1String("<em>") % html % QLatin1String("</em>");
    if (styleValueFlag(style, "strike"))
      html = QLatin1String("<del>") % html % QLatin1String("</del>");
    if (styleValueFlag(style, "code"))
      html = QLatin1String("<code>") % html % QLatin1String("</code>");
    return html;
  }

  // Whether a run of elements is a lone emoji, worked out when an emoji of
  // the run first asks: most runs hold none, and need no look of their own.
  class LoneEmoji {
  public:
    LoneEmoji(const HtmlWriter &writer, const Json &items) : writer_(writer), items_(items) {}
    // The answer is kept after the first call, so the run is scanned at most once however many of
    // its emoji ask.
    bool operator()() const {
      if (!known_)
        lone_ = writer_.isSingleEmoji(items_), known_ = true;
      return lone_;
    }

  private:
    // Both members are references: the writer and the run must outlive this object, which holds
    // for the locals in nestedInto.
    const HtmlWriter &writer_;
    const Json &items_;
    // known_ is apart from lone_ because false is a valid answer that must be remembered too.
    mutable bool known_ = false, lone_ = false;
  };

  // A text leaf, most of a rich message, and the mentions, emoji and links
  // among them are written straight onto `out`; every other kind goes
  // through element().
  void appendElement(HtmlBuffer &out, const Json &item, const LoneEmoji &single) const {
    // One look over the members for the three a text run needs.
    if (!item.is_object())
      throw JsonFormatError("expected a JSON object around \"type\"");
    // JSON null is treated as a missing member, as richField does, so this shortcut and element()
    // see the same values.
    const Json *typeValue = nullptr, *textValue = nullptr, *style = nullptr;
    for (const auto &[name, value] : membersOf(item)) {
      const Json *v = value.is_null() ? nullptr : &value;
      if (isKey(name, "type"))
        typeValue = v;
      else if (isKey(name, "text"))
        textValue = v;
      else if (isKey(name, "style"))
        style = v;
    }
    // get_ptr gives null when the type is not a text. Such an item goes on to element(), which
    // raises the error for it.
    const std::string *type = typeValue ? typeValue->get_ptr<const std::string *>() : nullptr;
    if (type && !isKey(*type, "text")) {
      if (isKey(*type, "user"))
        return appendUser(out, item);
      if (isKey(*type, "emoji"))
        return appendEmoji(out, item, single());
      if (isKey(*type, "link"))
        return appendLink(out, item);
    }
    // Besides the rarer kinds, this sends on a text run whose "text" is not a text, so that the
    // readers in element() report it.
    if (!type || !isKey(*type, "text") || (textValue && !textValue->is_string())) {
      out += element(item, single);
      return;
    }
    static const std::string none;
    const std::string &bytes = textValue ? *textValue->get_ptr<const std::string *>() : none;
    // Opened in the order code, del, em, strong and closed in reverse, so that the tags nest
    // properly. Nothing from here on reads a JSON member by kind, so no reader can throw between
    // an opening tag and its closing one.
    const auto [bold, italic, strike, code] = textStylesOf(style);
    if (code)
      out += u"<code>";
    if (strike)
      out += u"<del>";
    if (italic)
      out += u"<em>";
    if (bold)
      out += u"<strong>";
    // Escaped, its line breaks as breaks.
    out.addEscapedUtf8(bytes, true);
    if (bold)
      out += u"</strong>";
    if (italic)
      out += u"</em>";
    if (strike)
      out += u"</del>";
    if (code)
      out += u"</code>";
  }

  // A known member is shown by display name and an unknown one by the raw id: an unmatched "U1"
  // becomes "@U1" with "U1" as its data id. A known member without a display name leaves a bare
  // "@".
  void appendUser(HtmlBuffer &out, const Json &item) const {
    const std::string *raw = stringField(item, "user_id");
    const Utf16Text id(raw ? std::string_view(*raw) : std::string_view());
    const MessageMemberEntity *m = findMemberById(ctx.members, id.view());
    out += u'<';
    out += tag();
    out += u" class=\"user-mention\" data-user-id=\"";
    out.addEscaped(m && m->payload().id ? QStringView(*m->payload().id) : id.view());
    out += u"\">@";
    if (!m)
      out.addEscaped(id.view());
    else if (const auto name = m->displayName())
      out.addEscaped(*name);
    out += u"</";
    out += tag();
    out += u'>';
  }

  // All three members are read before the first write. nestedInto may call this under guarded,
  // which takes nothing back, so a wrong kind found between two writes would leave half a tag in
  // the output.
  void appendEmoji(HtmlBuffer &out, const Json &item, bool single) const {
    const std::string *rawName = stringField(item, "name");
    const std::string_view name = rawName ? std::string_view(*rawName) : std::string_view();
    const std::string *rawUrl = stringField(item, "url");
    // Three cases: null means no custom emoji has this name, a pointer to an empty optional means
    // one has but carries no url, and otherwise the url is there.
    const std::optional<QString> *custom = nullptr;
    // The name is converted to UTF-16 only when there are custom emoji to compare it with.
    if (!ctx.emojis.isEmpty()) {
      const QString shortName = QString::fromUtf8(name.data(), qsizetype(name.size()));
      for (const auto &e : ctx.emojis)
        if (e.payload().name == shortName) {
          custom = &e.payload().url;
          break;
        }
    }
    const std::string *unicode = stringField(item, "unicode");
    out += u"<emoji class=\"emoji\" src=\"";
    // A custom emoji wins over the url in the message even when it has none of its own; the source
    // is then the word null, not the message's url.
    if (custom ? bool(*custom) : bool(rawUrl)) {
      if (custom)
        out.addEscaped(**custom);
      else
        out.addEscapedUtf8(*rawUrl);
    } else {
      out += u"null";
    }
    out += u"\" name=\"";
    out.addEscapedUtf8(name);
    out += u"\" unicode=\"";
    if (unicode)
      out.addEscapedUtf8(*unicode);
    else
      out += u"null";
    if (single)
      out += u"\" single=\"true\"></emoji>";
    else
      out += u"\" single=\"false\"></emoji>";
  }

  // Address and label stand in for each other: with only a url it is also the visible text, and
  // with only a text it is also the address. A label that is present but empty counts as present
  // and is kept.
  void appendLink(HtmlBuffer &out, const Json &item) const {
    const std::string *url = stringField(item, "url");
    const std::string *label = stringField(item, "text");
    static const std::string none;
    out += u"<a href=\"";
    out.addEscapedUtf8(url ? *url : label ? *label : none);
    out += u"\">";
    out.addEscapedUtf8(label ? *label : url ? *url : none);
    out += u"</a>";
  }

  // Builds one element as a string of its own, before the caller appends it, so a throw in here
  // leaves the buffer untouched. A missing type gives an empty string, and a type that is not a
  // text throws.
  QString element(const Json &item, const LoneEmoji &single) const {
    const Json *typeValue = richField(item, "type");
    if (!typeValue)
      return {};
    if (!typeValue->is_string())
      json::throwWrongType("type", "a text");
    const std::string_view type = typeValue->get_ref<const std::string &>();
    // Read only by the kinds that pass text through the markup converter.
    const auto verbatim = [&item] {
      // Only a JSON false turns this off; missing, null and other kinds count as true.
      const Json *v = richField(item, "verbatim");
      return !(v && v->is_boolean() && !v->get<bool>());
    };
    if (type == "channel") {
      const QString id = text(item, "channel_id");
      const auto c = channelOf(ctx, id);
      // The arguments are passed in one call on purpose: they are filled in a single pass, so a
      // "%2" inside a channel name stays text. Chained arg calls would replace it. The tag serves
      // both places marked %1.
      return QStringLiteral("<%1 class=\"channel-mention\" data-channel-id=\"%2\">#%3</%1>")
          .arg(tag(), escapeHtml(c ? c->slackChannel()->id.value_or(id) : id),
               escapeHtml(c ? c->slackChannel()->name.value_or(QString()) : id));
    }
    if (type == "user") {
      const QString id = text(item, "user_id");
      const auto m = getMemberFromUserId(ctx.members, id);
      return u'<' % tag() % QLatin1String(" class=\"user-mention\" data-user-id=\"") %
             escapeHtml(m ? m->payload().id.value_or(id) : id) % QLatin1String("\">@") %
             escapeHtml(m ? m->displayName().value_or(QString()) : id) % QLatin1String("</") % tag() % u'>';
    }
    if (type == "usergroup") {
      const QString id = text(item, "usergroup_id");
      const auto g = groupOf(ctx, id);
      return QStringLiteral("<%1 class=\"usergroup-mention\" data-group-id=\"%2\">@%3</%1>")
          .arg(tag(), escapeHtml(g ? g->payload().id.value_or(id) : id),
               escapeHtml(g ? g->payload().handle.value_or(QString()) : id));
    }
    if (type == "broadcast")
      return QStringLiteral("<%1 class=\"broadcast-mention\">@%2</%1>")
          .arg(tag(), escapeHtml(text(item, "range")));
    if (type == "emoji") {
      const QString name = text(item, "name");
      std::optional<QString> src = optText(item, "url");
      for (const auto &e : ctx.emojis)
        if (e.payload().name == name) {
          src = e.payload().url;
          break;
        }
      const auto unicode = optText(item, "unicode");
      return QLatin1String("<emoji class=\"emoji\" src=\"") %
             (src ? escapeHtml(*src) : QStringLiteral("null")) % QLatin1String("\" name=\"") %
             escapeHtml(name) % QLatin1String("\" unicode=\"") %
             (unicode ? escapeHtml(*unicode) : QStringLiteral("null")) % QLatin1String("\" single=\"") %
             QLatin1String(single() ? "true" : "false") % QLatin1String("\"></emoji>");
    }
    if (type == "image")
      return QStringLiteral("<icon src=\"%1\" alt=\"%2\"></icon>")
          .arg(escapeHtml(text(item, "image_url")), escapeHtml(text(item, "alt_text")));
    if (type == "link") {
      const auto url = optText(item, "url");
      const auto label = optText(item, "text");
      return QLatin1String("<a href=\"") % escapeHtml(url.value_or(label.value_or(QString()))) %
             QLatin1String("\">") % escapeHtml(label.value_or(url.value_or(QString()))) %
             QLatin1String("</a>");
    }
    if (type == "text") {
      QString html = escapeHtml(text(item, "text"));
      if (html.contains(u'\n'))
        html.replace(u'\n', QLatin1String("<br/>"));
      return styled(std::move(html), item);
    }
    // nestedInto takes a section that has elements apart by itself. What arrives here is a section
    // without them, or one that is a leaf of a list entry, and just its own text is written.
    if (type == "rich_text_section")
      return styled(plain(text(item, "text"), verbatim()), item);
    // Nothing is formatted from a timestamp here; the date shows the fallback text that came with
    // it.
    if (type == "date")
      return styled(plain(text(item, "fallback"), verbatim()), item);
    if (type == "color")
      return QLatin1String("<color>") + escapeHtml(text(item, "value")) + QLatin1String("</color>");
    // Kinds not named above, known or not, show their text, read as markup only for mrkdwn.
    // Without a text that is an empty string.
    const QString t = text(item, "text");
    return type == "mrkdwn" ? markup(t, verbatim()) : plain(t, verbatim());
  }

  // The three styles repeat with depth: level 4 gives index 1, a circle or lower-alpha. The added
  // 3 is for negative levels, since % keeps the sign in C++: -1 gives 2.
  static const char *listStyle(bool bullet, qint64 level) {
    static const char *const ul[] = {"list-style-type:disc", "list-style-type:circle",
                                     "list-style-type:square"};
    static const char *const ol[] = {"list-style-type:decimal", "list-style-type:lower-alpha",
                                     "list-style-type:lower-roman"};
    const int i = int(((level % 3) + 3) % 3);
    return bullet ? ul[i] : ol[i];
  }

  QString nested(const Json &items) const {
    HtmlBuffer out;
    nestedInto(out, items);
    return out.take();
  }

  // The nested elements written onto out: a section inside a block, a quote
  // inside a list, with no text of their own to copy over.
  void nestedInto(HtmlBuffer &out, const Json &items) const {
    // Belongs to this run alone. Every recursion and every list entry makes its own, so two
    // sections holding one emoji each show both as lone ones.
    const LoneEmoji single(*this, items);
    // The list levels written and not closed yet, innermost last: each is
    // closed with its own tag, and a list of the other kind that follows at
    // the same depth starts a list of its own there.
    struct Level {
      bool bullet;
      qint64 style;
    };
    std::vector<Level> open;
    const auto openLevel = [&](bool bullet, qint64 style) {
      out += bullet ? QLatin1String("<ul style=\"") : QLatin1String("<ol style=\"");
      out += QLatin1String(listStyle(bullet, style));
      out += u"\">";
      open.push_back({bullet, style});
    };
    // Uses the kind the level was opened with, which may differ from that of the list being
    // closed. The fallback decides only when no level is open.
    const auto closeLevel = [&](bool fallback) {
      const bool bullet = open.empty() ? fallback : open.back().bullet;
      if (!open.empty())
        open.pop_back();
      out += bullet ? QLatin1String("</ul>") : QLatin1String("</ol>");
    };
    const auto isList = [](const Json &j) { return typeOf(j) == "rich_text_list"; };
    // The bounds limit the tags one element can cause: the deepest indent, 32, opens at most 33
    // levels.
    const auto indentOf = [](const Json &j) { return std::clamp<qint64>(integer(j, "indent", 0), 0, 32); };
    for (std::size_t i = 0; i < items.size(); ++i) {
      const Json &item = items[i];
      guarded([&] {
        if (!item.is_object())
          throw JsonFormatError("a rich-text element is not an object");
        const std::string_view type = typeOf(item);
        if (type == "rich_text_list") {
          const qint64 indent = indentOf(item);
          const bool bullet = !richField(item, "style") || styleFlag(item, "bullet");
          const Json *prev = i > 0 ? &items[i - 1] : nullptr;
          // True when no list just before this one already reaches its depth, so levels must be
          // opened. Otherwise the level is still open from the previous list and the entries join
          // it, which makes sibling lists of one entry each into one list.
          if (!(prev && isList(*prev) && indentOf(*prev) >= indent)) {
            // The depth already open, or -1 outside a list. Indent 0 with nothing before it opens
            // 1 level; indent 2 after a list at indent 0 opens 2.
            const qint64 p = prev && prev->is_object() && richField(*prev, "indent") ? indentOf(*prev) : -1;
            for (qint64 j = 0; j < indent - p; ++j)
              openLevel(bullet, indent + j);
          } else if (!open.empty() && open.back().bullet != bullet) {
            // Read before closeLevel pops the entry: the list of the other kind takes over the
            // same position in the style cycle.
            const qint64 style = open.back().style;
            closeLevel(bullet);
            openLevel(bullet, style);
          }
          for (const Json &entry : elementsOf(item)) {
            out += u"<li>";
            static const Json none = Json::array();
            // An entry that is no object gives an empty item rather than an exception, which would
            // skip the closing of levels further down.
            const Json &leaves = entry.is_object() ? elementsOf(entry) : none;
            // Hides the outer one on purpose: an emoji in a list entry is judged against that
            // entry's leaves.
            const LoneEmoji single(*this, leaves);
            // Guarded leaf by leaf with the output wound back, so a bad leaf vanishes whole and
            // its neighbours and the item's tags stay.
            for (const Json &leaf : leaves)
              guardedInto(out, [&] { appendElement(out, leaf, single); });
            // For editing the item is left open here, so a deeper list that follows lands inside
            // it; its end is written after levels have been closed below.
            if (!ctx.forEdit)
              out += u"</li>";
          }
          const Json *next = i + 1 < items.size() ? &items[i + 1] : nullptr;
          // The mirror of the opening test: levels stay open while the next list is at least as
          // deep. Going from indent 2 to a list at indent 0 closes 2 and leaves the outermost for
          // it; at the end of the run q is -1 and 3 are closed.
          if (!(next && isList(*next) && indentOf(*next) >= indent)) {
            const qint64 q = next && next->is_object() && richField(*next, "indent") ? indentOf(*next) : -1;
            for (qint64 j = 0; j < indent - q; ++j)
              closeLevel(bullet);
            if (ctx.forEdit)
              out += u"</li>";
          }
          return;
        }
        if (type == "rich_text_quote" || type == "rich_text_preformatted") {
          // Read before the opening tag is written: if the elements are of a wrong kind this
          // throws, and no unclosed tag is left behind.
          const Json &inner = elementsOf(item);
          const bool quote = type == "rich_text_quote";
          out += quote ? QLatin1String("<blockquote>") : QLatin1String("<pre>");
          nestedInto(out, inner);
          out += quote ? QLatin1String("</blockquote>") : QLatin1String("</pre>");
        } else if (richField(item, "elements")) {
          nestedInto(out, elementsOf(item));
        } else {
          appendElement(out, item, single);
        }
      });
    }
  }

  QString blocks(const QList<SlackMessageBlockEntity> &list) const {
    HtmlBuffer out;
    blocksInto(out, list);
    return out.take();
  }

  // Writes the blocks in order and skips those of unknown type. In the edit form headers,
  // sections, images and videos are left out, while dividers, rich text and context blocks are
  // kept.
  void blocksInto(HtmlBuffer &out, const QList<SlackMessageBlockEntity> &list) const {
    using B = SlackMessageBlockEntityType;
    for (const auto &block : list) {
      const auto kind = block.type ? block.type->known() : std::nullopt;
      if (!kind)
        continue;
      switch (*kind) {
      case B::divider:
        out += u"<hr>";
        break;
      case B::richText:
        nestedInto(out, itemsOf(block.elements));
        break;
      case B::context:
        // Without elements not even the container is written, so an empty context block leaves no
        // trace.
        if (block.elements && !block.elements->empty()) {
          out += u"<div class=\"context-container\">";
          nestedInto(out, *block.elements);
          out += u"</div>";
        }
        break;
      case B::header:
        if (!ctx.forEdit) {
          out += u"<h3>";
          textObjectInto(out, block.text);
          out += u"</h3>";
        }
        break;
      case B::section:
        if (!ctx.forEdit) {
          out += u"<p>";
          textObjectInto(out, block.text);
          out += u"</p>";
        }
        break;
      case B::image:
        if (!ctx.forEdit)
          out += QStringLiteral("<div class=\"image-container\"><img src=\"%1\" alt=\"%2\"></div>")
                     .arg(escapeHtml(block.imageUrl.value_or(QStringLiteral("null"))),
                          escapeHtml(block.altText.value_or(QString())));
        break;
      case B::video:
        if (!ctx.forEdit) {
          // Works by tests instead of the throwing readers, as no guard surrounds a block at this
          // level: a missing object or a text of another kind gives an empty string.
          const auto objectText = [](const std::optional<Json> &o) {
            if (!o || !o->is_object())
              return QString();
            auto it = o->find("text");
            return it != o->end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                     : QString();
          };
          out += QStringLiteral("<div class=\"video-container\">\n  <p>%1</p>\n  <a href=\"%2\" "
                                "class=\"link\">%3</a>\n</div>")
                     .arg(escapeHtml(objectText(block.description)),
                          escapeHtml(block.videoUrl.value_or(QStringLiteral("null"))),
                          plain(objectText(block.title)));
        }
        break;
      default:
        break;
      }
    }
  }

  // Takes 3, 6 or 8 hex digits with or without "#", so "36a64f" becomes "#36a64f"; a word such as
  // "good" falls back to the theme. The result goes into a style attribute unescaped, so a looser
  // pattern would let raw text into it.
  static QString cardColor(const std::optional<QString> &color) {
    static const QRegularExpression hex(QStringLiteral("^#?([0-9A-Fa-f]{3}|[0-9A-Fa-f]{6}|[0-9A-Fa-f]{8})$"));
    if (color && hex.match(*color).hasMatch())
      return color->startsWith(u'#') ? *color : u'#' + *color;
    QColor theme = ThemeContext::surfaceVariant();
    if (!theme.isValid())
      theme = ThemeContext::surface();
    // Gives "#rrggbb" without the alpha part of the theme colour.
    return theme.name(QColor::HexRgb);
  }

  // Writes the parts in a fixed order, each only when its field is set, inside two wrappers that
  // are opened and closed in every case. Keep the closing line at the end in step with the tags
  // opened at the start.
  QString attachment(const SlackMessageAttachmentEntity &a) const {
    QString out = QLatin1String("<div class=\"attachment\">\n");
    if (a.pretext)
      out += QLatin1String("  <p>") + markup(*a.pretext) + QLatin1String("</p>\n");
    out += QStringLiteral(
               "  <div class=\"attachment-content\" style=\"border-left: 3px solid %1; border-radius: 4px; "
               "padding-left: 8px; margin-top: 8px;\">\n    <div class=\"attachment-content-wrapper\">\n")
               .arg(cardColor(a.color));
    // A missing value is written as the word null, the same mark that emoji and image sources use.
    const auto attr = [](const std::optional<QString> &v) {
      return v ? escapeHtml(*v) : QStringLiteral("null");
    };
    if (a.serviceIcon)
      out +=
          QStringLiteral("      <div class=\"service-info\"><serviceicon src=\"%1\" class=\"service-icon\" "
                         "text=\"%2\"></div>\n")
              .arg(attr(a.serviceIcon), attr(a.serviceName));
    if (a.authorName)
      out += QStringLiteral("      <div class=\"author-info\"><img src=\"%1\" "
                            "class=\"author-icon\"><span>%2</span></div>\n")
                 .arg(attr(a.authorIcon), escapeHtml(*a.authorName));
    if (a.title)
      out += QStringLiteral("      <div class=\"title-section\"><a href=\"%1\" class=\"link\">%2</a></div>\n")
                 .arg(attr(a.titleLink), markup(*a.title));
    if (a.text)
      out += QLatin1String("      <div class=\"text-section\"><p>") + markup(*a.text) +
             QLatin1String("</p></div>\n");
    if (a.blocks && a.blocks->is_array() && !a.blocks->empty()) {
      QList<SlackMessageBlockEntity> list;
      for (const Json &item : *a.blocks)
        try {
          // A block with a format error is left out and the others are still shown. Only
          // JsonFormatError is caught, so other exceptions pass through.
          list.push_back(SlackMessageBlockEntity::fromJson(item));
        } catch (const JsonFormatError &) {
        }
      out += QLatin1String("      <div class=\"blocks-section\">") + blocks(list) + QLatin1String("</div>\n");
    }
    if (a.fields && a.fields->is_array() && !a.fields->empty()) {
      out += QLatin1String("      <div class=\"attachment-fields\">");
      for (const Json &f : *a.fields) {
        if (!f.is_object())
          continue;
        const auto str = [&](const char *key) {
          auto it = f.find(key);
          return it != f.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                  : QString();
        };
        auto v = f.find("verbatim");
        const bool verbatim = !(v != f.end() && v->is_boolean() && !v->get<bool>());
        out += QLatin1String("<div class=\"attachment-field\"><p>") + markup(str("title"), verbatim) +
               QLatin1String("</p><p>") + markup(str("value"), verbatim) + QLatin1String("</p></div>");
      }
      out += QLatin1String("</div>\n");
    }
    if (a.footer)
      out += QStringLiteral(
                 "      <div class=\"attachment-footer\"><footericon src=\"%1\" class=\"footer-icon\" "
                 "text=\"%2\"/></div>\n")
                 .arg(attr(a.footerIcon), escapeHtml(*a.footer));
    // The channel id is taken from the last segment but one: "x/C1/p5" splits into three and gives
    // "C1". The size test keeps the index from going below 0, and the footer appears only when
    // that channel is in the context.
    if (a.fromUrl) {
      const QStringList segments = a.fromUrl->split(u'/');
      if (segments.size() >= 2)
        if (const auto c = channelOf(ctx, segments[segments.size() - 2])) {
          const bool direct =
              c->slackChannel()->isIm.value_or(false) || c->slackChannel()->isMpim.value_or(false);
          out += QLatin1String("      <div class=\"forwarded-message-footer\"><span> | ") +
                 escapeHtml(direct ? tr().chat_view_conversation() : tr().chat_view_message()) +
                 QLatin1String("</span></div>\n");
        }
    }
    out += QLatin1String("    </div>\n  </div>\n</div>");
    return out;
  }
};

// ---- references ----

struct RefCollector {
  // The message is held by reference for its reactions, so it must outlive the collector. The
  // lists below gather ids in the order met, repeats included; unique() clears them at the end.
  const SlackMessageEntity &message;
  QStringList users, groups, emojis;

  // Every scan of a text also takes the reactions (their names and the
  // users who reacted), even of an empty text.
  void fromText(const QString &text) {
    // Each search starts where the last token ended. Tokens other than users and emoji are passed
    // over.
    for (auto token = nextSlackToken(text, 0); token; token = nextSlackToken(text, token->end)) {
      if (token->kind == SlackToken::Kind::user)
        users << token->first.toString();
      else if (token->kind == SlackToken::Kind::emoji)
        emojis << token->first.toString();
    }
    // Runs once per scan, so a message with three plain text leaves adds the same reactions three
    // times. The result depends on unique() to drop the repeats.
    for (const auto &r : message.reactions.value_or(QList<SlackMessageReactionEntity>())) {
      if (r.name)
        emojis << *r.name;
      users << r.users.value_or(QStringList());
    }
  }
  void fromLeaf(const Json &leaf) {
    // Leaves that carry an id add it directly. A date has its fallback scanned for tokens, and any
    // other kind scans an empty text, which adds just the reactions.
    if (hasType(leaf, "emoji"))
      emojis << text(leaf, "name");
    else if (hasType(leaf, "user"))
      users << text(leaf, "user_id");
    else if (hasType(leaf, "usergroup"))
      groups << text(leaf, "usergroup_id");
    else if (hasType(leaf, "date"))
      fromText(text(leaf, "fallback"));
    else
      fromText(QString());
  }
  // Takes lists, containers and leaves apart the way nestedInto does, so a kind of nesting added
  // there needs its match here, or the ids inside it are not found. Ids gathered before an element
  // fails are kept.
  void fromNested(const Json &items) {
    for (const Json &item : items)
      guarded([&] {
        if (!item.is_object())
          throw JsonFormatError("a rich-text element is not an object");
        if (hasType(item, "rich_text_list")) {
          for (const Json &entry : elementsOf(item))
            if (entry.is_object())
              for (const Json &leaf : elementsOf(entry))
                fromLeaf(leaf);
        } else if (hasType(item, "rich_text_quote") || hasType(item, "rich_text_preformatted") ||
                   richField(item, "elements")) {
          fromNested(elementsOf(item));
        } else {
          fromLeaf(item);
        }
      });
  }
  void fromBlocks(const QList<SlackMessageBlockEntity> &blocks) {
    using B = SlackMessageBlockEntityType;
    for (const auto &block : blocks) {
      const auto kind = block.type ? block.type->known() : std::nullopt;
      // An empty optional equals none of these values, so blocks of missing or unknown type drop
      // out without a test of their own.
      if (kind == B::richText || kind == B::context)
        fromNested(itemsOf(block.elements));
      else if (kind == B::header || kind == B::section)
        fromText(block.text ? block.text->text.value_or(QString()) : QString());
    }
  }
};

// Keeps the first occurrence and the order, so the message's author stays at the head of the user
// ids. The lookup is linear, which suits short lists.
QStringList unique(const QStringList &list) {
  QStringList out;
  for (const QString &s : list)
    if (!out.contains(s))
      out << s;
  return out;
}

// The HTML without the breaks at either end, read off the buffer before
// the text is taken out.
QString trimmedHtml(HtmlBuffer &out) {
  constexpr char16_t br[] = u"<br/>";
  // The array includes the closing zero, 6 units in all, so n is 5.
  constexpr qsizetype n = std::size(br) - 1;
  const QStringView all = out.view();
  // Compares n units without a bounds check; both loops make sure first that so many are left.
  const auto breakAt = [&](qsizetype at) { return std::equal(br, br + n, all.utf16() + at); };
  qsizetype from = 0, to = all.size();
  while (to - from >= n && breakAt(from))
    from += n;
  // Starts from the already moved front, so a text of nothing but breaks ends empty: with three of
  // them from reaches 15, and this loop does not run.
  while (to - from >= n && breakAt(to - n))
    to -= n;
  // With nothing to trim the buffer gives up its text whole. The view looks into that buffer and
  // must not be used after this call.
  if (from == 0 && to == all.size())
    return out.take();
  return all.mid(from, to - from).toString();
}

} // namespace

// Plain text of one leaf, for the snippet and for the lone-emoji test. It throws on an element
// that is no object or on a member of the wrong kind, so callers wrap it in a guard.
QString richTextElementToString(const Json &leaf, const SlackMarkupContext &ctx) {
  if (!leaf.is_object())
    throw JsonFormatError("a rich-text element is not an object");
  const std::optional<QString> type = optText(leaf, "type");
  if (!type)
    return {};
  if (*type == QLatin1String("channel")) {
    const QString id = text(leaf, "channel_id");
    const auto c = channelOf(ctx, id);
    return u'#' + (c ? c->slackChannel()->name.value_or(QString()) : id);
  }
  if (*type == QLatin1String("emoji")) {
    // The code point is looked up in upper case, "1f600" as "1F600". Without a code point, a
    // lookup function or a match, the name between colons is shown.
    const auto unicode = optText(leaf, "unicode");
    if (unicode && ctx.standardEmoji)
      if (const auto standard = ctx.standardEmoji(unicode->toUpper()))
        return standard->character;
    return u':' + text(leaf, "name") + u':';
  }
  if (*type == QLatin1String("link")) {
    const auto label = optText(leaf, "text");
    return label ? *label : text(leaf, "url");
  }
  if (*type == QLatin1String("text")) {
    QString t = text(leaf, "text");
    // Wrapped from the inside out, in the same nesting as styled(): the star is innermost, then
    // underscore and tilde, with the backtick outermost.
    if (styleFlag(leaf, "bold"))
      t = u'*' + t + u'*';
    if (styleFlag(leaf, "italic"))
      t = u'_' + t + u'_';
    if (styleFlag(leaf, "strike"))
      t = u'~' + t + u'~';
    if (styleFlag(leaf, "code"))
      t = u'`' + t + u'`';
    return t;
  }
  if (*type == QLatin1String("user")) {
    const QString id = text(leaf, "user_id");
    const auto m = getMemberFromUserId(ctx.members, id);
    return u'@' + (m ? m->displayName().value_or(QString()) : id);
  }
  if (*type == QLatin1String("usergroup")) {
    const QString id = text(leaf, "usergroup_id");
    const auto g = groupOf(ctx, id);
    return u'@' + (g ? g->payload().handle.value_or(QString()) : id);
  }
  if (*type == QLatin1String("broadcast"))
    return u'@' + text(leaf, "range");
  return text(leaf, "text");
}

QMap<QString, QStringList> slackMessageUserGroupEmojiIds(const SlackMessageEntity &m) {
  // Without an author the map itself is empty, so the three keys are missing rather than mapped to
  // empty lists.
  if (!m.user)
    return {};
  // Filled by position: the message, then the users, which begin with the author, then groups and
  // emoji.
  RefCollector c{m, {*m.user}, {}, {}};
  if ((!m.blocks || m.blocks->isEmpty()) && m.text)
    c.fromText(*m.text);
  c.fromBlocks(m.blocks.value_or(QList<SlackMessageBlockEntity>()));
  for (const auto &a : m.attachments.value_or(QList<SlackMessageAttachmentEntity>())) {
    // Called even for missing parts, since fromText also takes the reactions when the text is
    // empty.
    c.fromText(a.pretext.value_or(QString()));
    c.fromText(a.title.value_or(QString()));
    c.fromText(a.text.value_or(QString()));
    c.fromBlocks(readBlocks(a.blocks));
    if (a.fields && a.fields->is_array())
      for (const Json &f : *a.fields) {
        const auto str = [&](const char *key) {
          auto it = f.is_object() ? f.find(key) : f.end();
          return f.is_object() && it != f.end() && it->is_string()
                     ? QString::fromStdString(it->get<std::string>())
                     : QString();
        };
        c.fromText(str("title"));
        c.fromText(str("value"));
      }
  }
  // Covers a message whose walk never reached fromText, such as one without text, blocks or
  // attachments. Names already taken are dropped by unique() below.
  for (const auto &r : m.reactions.value_or(QList<SlackMessageReactionEntity>()))
    if (r.name)
      c.emojis << *r.name;
  return {{QStringLiteral("userIds"), unique(c.users)},
          {QStringLiteral("groupIds"), unique(c.groups)},
          {QStringLiteral("emojiIds"), unique(c.emojis)}};
}

// When there are blocks they alone decide, and the text is not looked at even if they hold no
// mention. The text search below is for messages without blocks.
bool slackMessageIsUserTagged(const SlackMessageEntity &m, const QList<MessageGroupEntity> &groups,
                              const QList<MessageMemberEntity> &members, const QString &userId) {
  const auto groupHoldsUser = [&](const MessageGroupEntity &g) {
    return g.payload().users && g.payload().users->contains(userId);
  };
  if (m.blocks && !m.blocks->isEmpty()) {
    bool tagged = false;
    for (const auto &block : *m.blocks) {
      if (!block.type || !(*block.type == SlackMessageBlockEntityType::richText) || !block.elements)
        continue;
      for (const Json &container : *block.elements) {
        if (!container.is_object())
          continue;
        const Json *leaves = richField(container, "elements");
        if (!leaves || !leaves->is_array())
          continue;
        for (const Json &leaf : *leaves) {
          if (!leaf.is_object())
            continue;
          if (hasType(leaf, "user")) {
            auto it = leaf.find("user_id");
            if (it == leaf.end() || !it->is_string())
              continue;
            const QString id = QString::fromStdString(it->get<std::string>());
            // The id must match and also belong to a known member; a mention of someone missing
            // from the list does not count.
            if (id == userId && getMemberFromUserId(members, id))
              tagged = true;
          } else if (hasType(leaf, "usergroup")) {
            auto it = leaf.find("usergroup_id");
            if (it == leaf.end() || !it->is_string())
              continue;
            // groupOf reads nothing but the groups of a context, so the other parts are left
            // empty.
            const auto g = groupOf(SlackMarkupContext{{}, {}, groups, {}},
                                   QString::fromStdString(it->get<std::string>()));
            if (g && groupHoldsUser(*g))
              tagged = true;
          } else if (hasType(leaf, "broadcast")) {
            // A broadcast addresses everyone, so it counts for any user whatever its range.
            tagged = true;
          }
        }
      }
    }
    return tagged;
  }
  const QString t = m.text.value_or(QString());
  // The closing bracket is part of the search, so user "U1" is not found in a mention of "U12".
  if (t.contains(QLatin1String("<@") + userId + QLatin1Char('>')) ||
      t.contains(QLatin1String("<!channel>")) || t.contains(QLatin1String("<!here>")))
    return true;
  // The test for an empty id matters: every text contains the empty string, so such a group would
  // tag its members in every message.
  for (const auto &g : groups)
    if (g.payload().id && !g.payload().id->isEmpty() && groupHoldsUser(g) && t.contains(*g.payload().id))
      return true;
  return false;
}

QString slackMessageToSnippet(const SlackMessageEntity &m, const MessageChannelEntity &channel,
                              const SlackMarkupContext &ctx) {
  QString out;
  // Slack sends the text as a fallback beside the blocks, so writing both would repeat the
  // content.
  if ((!m.blocks || m.blocks->isEmpty()) && m.text)
    out += convertSlackTextToString(*m.text, ctx);
  if (const auto notice = systemNotice(m, channel))
    out += convertSlackTextToString(*notice, ctx);
  out += blocksToString(m.blocks.value_or(QList<SlackMessageBlockEntity>()), ctx);
  for (const auto &a : m.attachments.value_or(QList<SlackMessageAttachmentEntity>())) {
    // Pointers, so that the three fields are walked in display order without copying them. Each
    // one that is set ends its own line.
    for (const auto *piece : {&a.pretext, &a.title, &a.text})
      if (*piece)
        out += convertSlackTextToString(**piece, ctx) + u'\n';
    out += blocksToString(readBlocks(a.blocks), ctx);
    if (a.fields && a.fields->is_array())
      for (const Json &f : *a.fields) {
        const auto str = [&](const char *key) {
          auto it = f.is_object() ? f.find(key) : f.end();
          return f.is_object() && it != f.end() && it->is_string()
                     ? QString::fromStdString(it->get<std::string>())
                     : QString();
        };
        out += convertSlackTextToString(str("title"), ctx) + QLatin1String(": ") +
               convertSlackTextToString(str("value"), ctx) + u'\n';
      }
  }
  for (const auto &f : m.files.value_or(QList<SlackMessageFileEntity>()))
    out += f.name.value_or(QString()) + u'\n';
  return out;
}

// Writes text or notice, blocks and attachments in that order into one buffer. The edit form
// leaves out the notice and the attachments here, and blocksInto drops further blocks from it.
QString slackMessageToHtml(const SlackMessageEntity &m, const MessageChannelEntity &channel,
                           const SlackMarkupContext &ctx) {
  const HtmlWriter w{ctx};
  HtmlBuffer out(1024, HtmlBuffer::Room::spare);
  if ((!m.blocks || m.blocks->isEmpty()) && m.text)
    appendSlackTextHtml(out, *m.text, ctx);
  if (!ctx.forEdit)
    if (const auto notice = systemNotice(m, channel)) {
      out += u"<p>";
      // Escaped but not converted: a channel name in the notice is shown literally, whereas the
      // snippet passes the notice through the markup converter.
      out.addEscaped(*notice);
      out += u"</p>";
    }
  if (m.blocks)
    w.blocksInto(out, *m.blocks);
  if (!ctx.forEdit && m.attachments)
    for (const auto &a : *m.attachments)
      out += w.attachment(a);
  return trimmedHtml(out);
}

} // namespace zarizo
