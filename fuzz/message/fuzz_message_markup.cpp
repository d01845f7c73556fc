// libFuzzer target over the chat conversions that take outside text: Slack
// markup to the message view's HTML, and editor HTML to a message (read
// back, then rendered). Whatever comes in, the HTML out parses and holds
// only the elements and attributes the message view knows. The first byte
// picks the conversion and its switches; the rest is the text, as UTF-8.
#include "features/message/domain/entities/message_entity.h"
#include "platform/web/html_dom.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

using namespace zarizo;

namespace {

const std::set<QString> &markupElements() {
  static const std::set<QString> tags = {"span", "p",      "a",  "emoji", "code",
                                         "br",   "strong", "em", "del",   "blockquote"};
  return tags;
}

// The message view's own elements: the markup ones and the block ones.
const std::set<QString> &messageElements() {
  static const std::set<QString> tags = [] {
    std::set<QString> out = markupElements();
    for (const char *tag : {"ul", "ol", "li", "pre", "icon", "color", "hr", "div", "h3"})
      out.insert(QString::fromLatin1(tag));
    return out;
  }();
  return tags;
}

const std::set<QString> &ourAttributes() {
  static const std::set<QString> names = {
      "class", "data-user-id", "data-channel-id", "data-group-id", "data-range", "href",
      "src",   "name",         "unicode",         "single",        "style",      "alt"};
  return names;
}

[[noreturn]] void fail(const char *what, const QString &detail, const QString &input) {
  std::fprintf(stderr, "%s: %s\nfrom: %s\n", what, detail.toUtf8().constData(), input.toUtf8().constData());
  std::abort();
}

void expectOnlyOurs(const HtmlNode &node, const std::set<QString> &elements, const QString &input) {
  for (const auto &child : node.children()) {
    if (child->type() == HtmlNode::Type::comment)
      fail("a comment came out", child->text(), input);
    if (!child->isElement())
      continue;
    if (!elements.count(child->tag()))
      fail("an element not ours came out", child->tag(), input);
    for (const auto &attribute : child->attributes())
      if (!ourAttributes().count(attribute.name))
        fail("an attribute not ours came out", attribute.name, input);
    expectOnlyOurs(*child, elements, input);
  }
}

void expectParsesIntoOurs(const QString &html, const std::set<QString> &elements, const QString &input) {
  HtmlDocument doc = HtmlDocument::parse(html);
  if (!doc.body())
    fail("the HTML has no body", html, input);
  if (doc.head() && !doc.head()->children().empty())
    fail("the HTML put something in the head", html, input);
  expectOnlyOurs(*doc.body(), elements, input);
}

SlackMarkupContext context(bool forEdit) {
  SlackMarkupContext ctx;
  ctx.forEdit = forEdit;
  ctx.members = {MessageMemberEntity::fromJson(
      Json::parse(R"({"_slackMember":{"id":"U1","name":"ann","profile":{"display_name":"ann_<b>\""}}})"))};
  ctx.emojis = {MessageEmojiEntity::fromJson(
      Json::parse(R"({"_slackEmoji":{"name":"party_parrot","url":"https://e/p.gif?a=1&b=\"2\""}})"))};
  ctx.standardEmoji = [](const QString &name) -> std::optional<StandardEmoji> {
    if (name == QLatin1String("smile"))
      return StandardEmoji{QStringLiteral("\U0001F604"), QStringLiteral("1f604"), QStringLiteral("<smile>")};
    return std::nullopt;
  };
  return ctx;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0)
    return 0;
  const uint8_t mode = data[0];
  const QString input = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
  const SlackMarkupContext ctx = context(mode & 2);
  if ((mode & 1) == 0) {
    const QString html = convertSlackTextToHtml(input, ctx, mode & 4, mode & 8);
    expectParsesIntoOurs(html, markupElements(), input);
    return 0;
  }
  static const MessageChannelEntity channel(SlackMessageChannelEntity::fromJson(Json{{"id", "C1"}}),
                                            QStringLiteral("T"), QStringLiteral("U"));
  const SlackMessageEntity message = slackMessageFromHtml({channel, input, QStringLiteral("U")});
  const SlackMessageEntity readBack = SlackMessageEntity::fromJson(message.toJson());
  if (!(readBack == message))
    fail("the message does not read back", QString::fromStdString(message.toJson().dump()), input);
  expectParsesIntoOurs(MessageEntity(readBack).toHtml(channel, ctx), messageElements(), input);
  return 0;
}
