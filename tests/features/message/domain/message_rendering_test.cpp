#include "features/message/domain/entities/message_entity.h"

#include "support/print_qstring.h"

#include <gtest/gtest.h>

namespace zarizo {
namespace rendering_test {

SlackMarkupContext context(bool forEdit = false) {
  SlackMarkupContext ctx;
  ctx.forEdit = forEdit;
  ctx.members = {MessageMemberEntity::fromJson(
      Json::parse(R"({"_slackMember":{"id":"U1","name":"ann","profile":{"display_name":"Ann"}}})"))};
  ctx.groups = {MessageGroupEntity::fromJson(Json::parse(R"({"_slackGroup":{"id":"S1","handle":"devs"}})"))};
  ctx.channels = {MessageChannelEntity::fromJson(Json::parse(
                      R"({"_slackChannel":{"id":"C1","name":"general"},"teamId":"T","meId":"U1"})")),
                  MessageChannelEntity::fromJson(
                      Json::parse(R"({"_slackChannel":{"id":"D1","is_im":true},"teamId":"T","meId":"U1"})"))};
  ctx.standardEmoji = [](const QString &name) -> std::optional<StandardEmoji> {
    if (name == QLatin1String("smile") || name == QLatin1String("1F604"))
      return StandardEmoji{QStringLiteral("\U0001F604"), QStringLiteral("1F604"),
                           QStringLiteral("grinning face")};
    return std::nullopt;
  };
  return ctx;
}

const MessageChannelEntity &general() {
  static const MessageChannelEntity channel = context().channels[0];
  return channel;
}

MessageEntity message(const char *json) {
  return MessageEntity(SlackMessageEntity::fromJson(Json::parse(json)));
}

// A rich_text block around the given containers.
std::string richText(const std::string &elements) {
  return R"({"blocks":[{"type":"rich_text","elements":[)" + elements + "]}]}";
}

struct Case {
  std::string message;
  const char *view;
  const char *editor;
};

class BlocksToHtml : public ::testing::TestWithParam<Case> {};

TEST_P(BlocksToHtml, InBothForms) {
  const auto m = message(GetParam().message.c_str());
  EXPECT_EQ(m.toHtml(general(), context()), QString::fromUtf8(GetParam().view));
  EXPECT_EQ(m.toHtml(general(), context(true)), QString::fromUtf8(GetParam().editor));
}

const char *kNestedView =
    R"(<ul style="list-style-type:disc"><li>A</li><li>B</li><ul style="list-style-type:circle"><li>C</li></ul></ul>D)";
const char *kNestedEditor =
    R"(<ul style="list-style-type:disc"><li>A<li>B<ul style="list-style-type:circle"><li>C</ul></ul></li>D)";

INSTANTIATE_TEST_SUITE_P(
    Cases, BlocksToHtml,
    ::testing::Values(
        Case{R"({})", "", ""},
        Case{R"({"text":"hi <@U1>","blocks":[],"subtype":"channel_join"})",
             R"(hi <span class="user-mention" data-user-id="U1">@Ann</span><p>joined #general</p>)",
             R"(hi <p class="user-mention" data-user-id="U1">@Ann</p>)"},
        Case{R"({"text":"x","subtype":"channel_join"})", "x", "x"},
        Case{
            R"({"blocks":[{"type":"divider"},{"type":"header","text":{"type":"plain_text","text":"<b>T</b>"}},
             {"type":"section","text":{"type":"mrkdwn","text":"*s*"}},{"type":"image","image_url":"https://i/x.png","alt_text":"a\"b"}]})",
            R"(<hr><h3>&lt;b&gt;T&lt;/b&gt;</h3><p><strong>s</strong></p><div class="image-container"><img src="https://i/x.png" alt="a&quot;b"></div>)",
            "<hr>"},
        Case{richText(R"({"type":"rich_text_list","style":"bullet","indent":0,"elements":[
               {"type":"rich_text_section","elements":[{"type":"text","text":"A"}]},
               {"type":"rich_text_section","elements":[{"type":"text","text":"B"}]}]},
             {"type":"rich_text_list","style":"bullet","indent":1,"elements":[
               {"type":"rich_text_section","elements":[{"type":"text","text":"C"}]}]},
             {"type":"rich_text_section","elements":[{"type":"text","text":"D"}]})"),
             kNestedView, kNestedEditor},
        Case{
            richText(R"({"type":"rich_text_list","style":"ordered","indent":1,"elements":[
               {"type":"rich_text_section","elements":[{"type":"text","text":"A"}]}]})"),
            R"(<ol style="list-style-type:lower-alpha"><ol style="list-style-type:lower-roman"><li>A</li></ol></ol>)",
            R"(<ol style="list-style-type:lower-alpha"><ol style="list-style-type:lower-roman"><li>A</ol></ol></li>)"},
        // Text runs are escaped and styled, code outermost.
        Case{richText(R"({"type":"rich_text_section","elements":[
               {"type":"text","text":"a<i>\nb","style":{"bold":true,"code":true}}]})"),
             "<code><strong>a&lt;i&gt;<br/>b</strong></code>",
             "<code><strong>a&lt;i&gt;<br/>b</strong></code>"},
        Case{
            richText(
                R"({"type":"rich_text_section","elements":[{"type":"emoji","name":"smile","unicode":"1f604"},
               {"type":"text","text":" "}]},
             {"type":"rich_text_section","elements":[{"type":"emoji","name":"smile"},{"type":"user","user_id":"U9"},
               {"type":"usergroup","usergroup_id":"S1"},{"type":"channel","channel_id":"C1"}]})"),
            R"(<emoji class="emoji" src="null" name="smile" unicode="1f604" single="true"></emoji> <emoji class="emoji" src="null" name="smile" unicode="null" single="false"></emoji><span class="user-mention" data-user-id="U9">@U9</span><span class="usergroup-mention" data-group-id="S1">@devs</span><span class="channel-mention" data-channel-id="C1">#general</span>)",
            R"(<emoji class="emoji" src="null" name="smile" unicode="1f604" single="true"></emoji> <emoji class="emoji" src="null" name="smile" unicode="null" single="false"></emoji><p class="user-mention" data-user-id="U9">@U9</p><p class="usergroup-mention" data-group-id="S1">@devs</p><p class="channel-mention" data-channel-id="C1">#general</p>)"},
        // A lone emoji beside blanks only (here a no-break space and a tab)
        // is single; a styled blank, or any letter beside it, is not.
        Case{
            richText("{\"type\":\"rich_text_section\",\"elements\":[{\"type\":\"emoji\",\"name\":\"smile\"},"
                     "{\"type\":\"text\",\"text\":\"\u00a0\\t\"}]},"
                     "{\"type\":\"rich_text_section\",\"elements\":[{\"type\":\"emoji\",\"name\":\"smile\"},"
                     "{\"type\":\"text\",\"text\":\" \",\"style\":{\"bold\":true}}]},"
                     "{\"type\":\"rich_text_section\",\"elements\":[{\"type\":\"text\",\"text\":\" x\"},"
                     "{\"type\":\"emoji\",\"name\":\"smile\"}]}"),
            "<emoji class=\"emoji\" src=\"null\" name=\"smile\" unicode=\"null\" "
            "single=\"true\"></emoji>\u00a0\t"
            "<emoji class=\"emoji\" src=\"null\" name=\"smile\" unicode=\"null\" "
            "single=\"false\"></emoji><strong> </strong>"
            " x<emoji class=\"emoji\" src=\"null\" name=\"smile\" unicode=\"null\" single=\"false\"></emoji>",
            "<emoji class=\"emoji\" src=\"null\" name=\"smile\" unicode=\"null\" "
            "single=\"true\"></emoji>\u00a0\t"
            "<emoji class=\"emoji\" src=\"null\" name=\"smile\" unicode=\"null\" "
            "single=\"false\"></emoji><strong> </strong>"
            " x<emoji class=\"emoji\" src=\"null\" name=\"smile\" unicode=\"null\" "
            "single=\"false\"></emoji>"},
        // A kind this build does not know renders nothing, the rest stays.
        Case{
            richText(
                R"({"type":"rich_text_section","elements":[{"type":"sparkle","text":"<s>"},{"type":"text","text":"ok"}]})"),
            "&lt;s&gt;ok", "&lt;s&gt;ok"},
        Case{
            R"({"blocks":[{"type":"video","video_url":"https://v/1","title":{"type":"plain_text","text":"T<i>"},
               "description":{"type":"plain_text","text":"<script>x</script>"}}]})",
            "<div class=\"video-container\">\n  <p>&lt;script&gt;x&lt;/script&gt;</p>\n  <a "
            "href=\"https://v/1\" class=\"link\">T&lt;i&gt;</a>\n</div>",
            ""}));

TEST(AttachmentCards, ColourFooterAndForwardedLink) {
  const auto card = [](const char *attachment) {
    return message((std::string(R"({"attachments":[)") + attachment + "]}").c_str())
        .toHtml(general(), context());
  };
  EXPECT_TRUE(card(R"({"color":"36a64f"})").contains(QLatin1String("border-left: 3px solid #36a64f;")));
  EXPECT_TRUE(card(R"({"color":"#abc"})").contains(QLatin1String("border-left: 3px solid #abc;")));
  const QString hostile = card(R"j({"color":"red;background:url(x)"})j");
  EXPECT_FALSE(hostile.contains(QLatin1String("url(x)")));
  EXPECT_TRUE(card(R"({"from_url":"https://t.slack.com/archives/C1/p1"})")
                  .contains(QLatin1String("<span> | View Message</span>")));
  EXPECT_TRUE(card(R"({"from_url":"https://t.slack.com/archives/D1/p1"})")
                  .contains(QLatin1String("<span> | View Conversation</span>")));
  EXPECT_FALSE(
      card(R"({"from_url":"https://t.slack.com/archives/C9/p1"})").contains(QLatin1String("forwarded")));
  const QString text =
      card(R"({"text":"<#C1|x> <b>","title":"T","title_link":"https://a/\"x","footer":"f<"})");
  EXPECT_TRUE(text.contains(QLatin1String("<p>&lt;#C1|x&gt; &lt;b&gt;</p>"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QLatin1String(R"(<a href="https://a/&quot;x" class="link">T</a>)")));
  EXPECT_TRUE(text.contains(QLatin1String(R"(text="f&lt;"/>)")));
  EXPECT_EQ(message(R"({"attachments":[{}]})").toHtml(general(), context(true)), QString());
}

TEST(MessageHtml, TrimsLineBreaksAtBothEnds) {
  EXPECT_EQ(message(R"({"text":"\n\nhi\n"})").toHtml(general(), context()), QStringLiteral("hi"));
}

class Snippets : public ::testing::TestWithParam<std::pair<std::string, const char *>> {};

TEST_P(Snippets, ReadAsPlainText) {
  EXPECT_EQ(message(GetParam().first.c_str()).toSnippet(general(), context()),
            QString::fromUtf8(GetParam().second));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Snippets,
    ::testing::Values(
        std::pair{std::string(R"({"text":"<@U1> and <@S1> and <@U9>"})"), "@Ann and @devs and @U9"},
        std::pair{std::string(R"({"text":"<https://a.io|label> <https://b.io> `<!here>` :smile: x"})"),
                  "label https://b.io `@here` \U0001F604x"},
        std::pair{std::string(R"({"text":"&gt; quoted &amp; &lt;b&gt;"})"), "> quoted & <b>"},
        // As in the view, only a line's leading "&gt;" quotes.
        std::pair{std::string(R"({"text":"40 ms &gt; 20 ms\n&gt;   next"})"), "40 ms > 20 ms\n> next"},
        std::pair{std::string(R"({"blocks":[],"subtype":"channel_join"})"), "joined #general"},
        // Ordered entries count on, whether the lists hold one entry each
        // or one list holds them all.
        std::pair{
            richText(
                R"({"type":"rich_text_list","style":"ordered","elements":[{"type":"rich_text_section","elements":[{"type":"text","text":"a"}]}]},
             {"type":"rich_text_list","style":"ordered","elements":[{"type":"rich_text_section","elements":[{"type":"text","text":"b"}]}]},
             {"type":"rich_text_list","style":"ordered","elements":[{"type":"rich_text_section","elements":[{"type":"text","text":"c"}]},{"type":"rich_text_section","elements":[{"type":"text","text":"d"}]}]})"),
            "1. a\n2. b\n3. c\n4. d"},
        std::pair{richText(R"({"type":"rich_text_section","elements":[{"type":"text","text":"L\n"}]},
             {"type":"rich_text_list","style":"bullet","indent":2,"elements":[{"type":"rich_text_section","elements":[{"type":"text","text":"x","style":{"bold":true,"italic":true}}]}]},
             {"type":"rich_text_quote","elements":[{"type":"text","text":"q"}]},
             {"type":"rich_text_preformatted","elements":[{"type":"text","text":"c"}]},
             {"type":"rich_text_section","elements":[{"type":"emoji","name":"nope"},{"type":"emoji","name":"smile","unicode":"1f604"}]})"),
                  "L\n    • _*x*_\n> q\n```\nc\n```\n:nope:\U0001F604"},
        std::pair{std::string(
                      R"({"blocks":[{"type":"section","text":{"type":"mrkdwn","text":"s"}},{"type":"divider"},
             {"type":"section","text":{"type":"mrkdwn","text":"t"}},{"type":"image"},{"type":"video"}]})"),
                  "s\n---t\n(Image)\n(Video)"},
        std::pair{
            std::string(
                R"({"text":"m","attachments":[{"pretext":"p","title":"t","fields":[{"title":"k","value":"v"}]}],
             "files":[{"name":"a.pdf"}]})"),
            "mp\nt\nk: v\na.pdf\n"}));

} // namespace rendering_test
} // namespace zarizo
