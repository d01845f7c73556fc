/*
 * Pins the HTML and the plain-text snippets that messages give, by exact text or by the parts that
 * matter. A JSON string goes through message() into an entity, which is then rendered against
 * general() as the conversation and a context that supplies the known members, groups, channels
 * and emoji. The context's forEdit flag picks between two forms, the view and the editor, and many
 * cases expect a different string for each. The helpers at the top are shared by all the tests, so
 * a new name or id in context() can change what several of them expect.
 */
#include "features/message/domain/entities/message_entity.h"

#include "support/print_qstring.h"

#include <gtest/gtest.h>

namespace zarizo {
namespace rendering_test {

// Knows one member (U1), one group (S1) and two channels (C1 and D1). Ids outside this set, such
// as U9, S9 and C9, are used further down to reach the fallback that shows the bare id, so adding
// one of them here would break those expectations.
SlackMarkupContext context(bool forEdit = false) {
  SlackMarkupContext ctx;
  // The flag decides, among other things, the tag of a mention: span in the view, p in the editor.
  ctx.forEdit = forEdit;
  // The account name and the display name differ only in case, so an expected "@Ann" proves that
  // the display name was used.
  ctx.members = {MessageMemberEntity::fromJson(
      Json::parse(R"({"_slackMember":{"id":"U1","name":"ann","profile":{"display_name":"Ann"}}})"))};
  ctx.groups = {MessageGroupEntity::fromJson(Json::parse(R"({"_slackGroup":{"id":"S1","handle":"devs"}})"))};
  // C1 has to stay first because general() takes element 0. D1 is marked is_im, which makes a
  // forwarded link to it read "View Conversation" where C1 gives "View Message".
  ctx.channels = {MessageChannelEntity::fromJson(Json::parse(
                      R"({"_slackChannel":{"id":"C1","name":"general"},"teamId":"T","meId":"U1"})")),
                  MessageChannelEntity::fromJson(
                      Json::parse(R"({"_slackChannel":{"id":"D1","is_im":true},"teamId":"T","meId":"U1"})"))};
  // Stands in for the emoji catalogue. It answers to the short name and to the code in upper case,
  // while the messages below carry the code in lower case ("1f604"). Other names give nullopt,
  // which is how the unknown-emoji cases are reached.
  ctx.standardEmoji = [](const QString &name) -> std::optional<StandardEmoji> {
    if (name == QLatin1String("smile") || name == QLatin1String("1F604"))
      return StandardEmoji{QStringLiteral("\U0001F604"), QStringLiteral("1F604"),
                           QStringLiteral("grinning face")};
    return std::nullopt;
  };
  return ctx;
}

// The channel is copied out of a temporary context and kept in a function static, so the returned
// reference stays valid for the whole run and the context is built for it only once.
const MessageChannelEntity &general() {
  static const MessageChannelEntity channel = context().channels[0];
  return channel;
}

// Takes a plain C string so that literals and built strings both fit. Callers that pass c_str() of
// a temporary do so within one full expression, which keeps the temporary alive until the call,
// and a toHtml chained to it, is done.
MessageEntity message(const char *json) {
  return MessageEntity(SlackMessageEntity::fromJson(Json::parse(json)));
}

// A rich_text block around the given containers.
std::string richText(const std::string &elements) {
  // The argument is pasted between the brackets unchanged, so it must be one or more JSON objects
  // separated by commas, without brackets of its own.
  return R"({"blocks":[{"type":"rich_text","elements":[)" + elements + "]}]}";
}

// The message is an owning string because many cases build it with richText(), whose result would
// be gone by the time the test runs. The two expectations point to literals, which last for the
// whole program.
struct Case {
  std::string message;
  const char *view;
  const char *editor;
};

// Besides the lists, the cases fix which blocks reach the editor. Header, section, image and video
// blocks are drawn in the view but leave nothing in the editor form, while a divider gives <hr> in
// both. The "joined #general" line needs a blocks key, even an empty one, and appears in the view
// only: {"text":"x","subtype":"channel_join"} without blocks stays "x".
class BlocksToHtml : public ::testing::TestWithParam<Case> {};

// One parsed message is rendered twice, view first, so the test also relies on toHtml leaving
// nothing behind that would alter the second result.
TEST_P(BlocksToHtml, InBothForms) {
  const auto m = message(GetParam().message.c_str());
  // The expected text is decoded as UTF-8 because some cases hold characters outside ASCII, such
  // as the no-break space.
  EXPECT_EQ(m.toHtml(general(), context()), QString::fromUtf8(GetParam().view));
  EXPECT_EQ(m.toHtml(general(), context(true)), QString::fromUtf8(GetParam().editor));
}

// A and B sit at indent 0 and C at indent 1. In the view each item is closed before the deeper
// list opens, so the inner ul is a child of the outer ul and not of B's li. The section with D
// then ends both levels, the inner one first.
const char *kNestedView =
    R"(<ul style="list-style-type:disc"><li>A</li><li>B</li><ul style="list-style-type:circle"><li>C</li></ul></ul>D)";
// The same message for the editor: items are left open when the next item or a deeper list starts,
// and a single </li> follows once both lists are closed. The order looks unusual but is compared
// character by character.
const char *kNestedEditor =
    R"(<ul style="list-style-type:disc"><li>A<li>B<ul style="list-style-type:circle"><li>C</ul></ul></li>D)";

// List markers follow kind and depth: bullets are disc at indent 0 and circle at indent 1, and a
// numbered list at indent 0 is decimal. A lone numbered list at indent 1 has no outer list to sit
// in, so two are opened, lower-alpha and then lower-roman, and both are closed at the end. Whether
// an emoji is single is judged per section: the smile beside a space is single="true", while the
// one in the next section, beside mentions, is "false".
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
        // A numbered list after a bulleted one at the same depth is a list
        // of its own, and every level closes with its own tag.
        Case{
            richText(R"({"type":"rich_text_list","style":"bullet","indent":0,"elements":[
               {"type":"rich_text_section","elements":[{"type":"text","text":"A"}]}]},
             {"type":"rich_text_list","style":"ordered","indent":0,"elements":[
               {"type":"rich_text_section","elements":[{"type":"text","text":"B"}]}]},
             {"type":"rich_text_list","style":"bullet","indent":1,"elements":[
               {"type":"rich_text_section","elements":[{"type":"text","text":"C"}]}]},
             {"type":"rich_text_section","elements":[{"type":"text","text":"D"}]})"),
            R"(<ul style="list-style-type:disc"><li>A</li></ul><ol style="list-style-type:decimal"><li>B</li><ul style="list-style-type:circle"><li>C</li></ul></ol>D)",
            R"(<ul style="list-style-type:disc"><li>A</ul><ol style="list-style-type:decimal"><li>B<ul style="list-style-type:circle"><li>C</ul></ol></li>D)"},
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

// Cards hold much styling that is of no interest here, so the checks look for fragments instead of
// comparing the whole HTML.
TEST(AttachmentCards, ColourFooterAndForwardedLink) {
  // Wraps one attachment object in a message that has nothing else and renders it in the view
  // form, since the editor form draws no card.
  const auto card = [](const char *attachment) {
    return message((std::string(R"({"attachments":[)") + attachment + "]}").c_str())
        .toHtml(general(), context());
  };
  // A colour given without "#" gets one: "36a64f" becomes "#36a64f".
  EXPECT_TRUE(card(R"({"color":"36a64f"})").contains(QLatin1String("border-left: 3px solid #36a64f;")));
  // A colour that already has its "#" is not given a second one, and the three-digit form is
  // accepted too.
  EXPECT_TRUE(card(R"({"color":"#abc"})").contains(QLatin1String("border-left: 3px solid #abc;")));
  // The raw string needs its own delimiter j because the JSON itself contains a bracket followed
  // by a quote, which would end a plain raw string early.
  const QString hostile = card(R"j({"color":"red;background:url(x)"})j");
  // A value that is not a hex colour must not be copied into the style attribute, where its
  // semicolon would start a further CSS declaration. Which colour is used in its place is left
  // open.
  EXPECT_FALSE(hostile.contains(QLatin1String("url(x)")));
  // The channel id in the link's path is looked up in the context, and the kind of channel found
  // there decides the wording.
  EXPECT_TRUE(card(R"({"from_url":"https://t.slack.com/archives/C1/p1"})")
                  .contains(QLatin1String("<span> | View Message</span>")));
  EXPECT_TRUE(card(R"({"from_url":"https://t.slack.com/archives/D1/p1"})")
                  .contains(QLatin1String("<span> | View Conversation</span>")));
  // C9 is not among the context's channels, so the card says nothing about being forwarded.
  EXPECT_FALSE(
      card(R"({"from_url":"https://t.slack.com/archives/C9/p1"})").contains(QLatin1String("forwarded")));
  // One card covers three places where text must be escaped: element content, a link's href and an
  // attribute that holds the footer. The title link contains a real double quote once the JSON is
  // parsed.
  const QString text =
      card(R"({"text":"<#C1|x> <b>","title":"T","title_link":"https://a/\"x","footer":"f<"})");
  // A channel reference in an attachment's text is shown as typed, even though C1 is known, and
  // the angle brackets are escaped. On failure the whole card is printed, since a missing fragment
  // alone says little.
  EXPECT_TRUE(text.contains(QLatin1String("<p>&lt;#C1|x&gt; &lt;b&gt;</p>"))) << text.toStdString();
  // Left unescaped, the quote in the address would end the href attribute early.
  EXPECT_TRUE(text.contains(QLatin1String(R"(<a href="https://a/&quot;x" class="link">T</a>)")));
  EXPECT_TRUE(text.contains(QLatin1String(R"(text="f&lt;"/>)")));
  // The editor form gives nothing for an attachment. QString compares null and empty as equal, so
  // either result passes.
  EXPECT_EQ(message(R"({"attachments":[{}]})").toHtml(general(), context(true)), QString());
}

// The raw string keeps \n as a JSON escape, and the parser turns it into a real line break. Only
// breaks at the two ends are dropped; those inside a message become <br/>, as other cases show.
TEST(MessageHtml, TrimsLineBreaksAtBothEnds) {
  EXPECT_EQ(message(R"({"text":"\n\nhi\n"})").toHtml(general(), context()), QStringLiteral("hi"));
}

// A long run whose escapes fill the room grown for it, then plain text: the
// text after the last escape once went past the end of the message's HTML.
TEST(MessageHtml, LongRunsWithEscapesComeOutWhole) {
  // Each "&" grows from one character to the five of "&amp;", so 300 characters of input become
  // 200 * 5 + 100 = 1100 of output. The plain tail matters: it has to be written after the last
  // escape has used up the extra room.
  const std::string run = std::string(200, '&') + std::string(100, 'x');
  QString escaped;
  for (int i = 0; i < 200; ++i)
    escaped += QLatin1String("&amp;");
  escaped += QString(100, u'x');
  // Text and link labels are both tried. A link adds its closing tag after the label, so its
  // expected end is longer by "</a>".
  const struct {
    std::string leaf;
    QString end;
  } cases[] = {
      {R"({"type":"text","text":")" + run + R"("})", escaped},
      {R"({"type":"link","url":"https://a","text":")" + run + R"("})", escaped + QLatin1String("</a>")}};
  for (const auto &c : cases) {
    const QString html =
        message(richText(R"({"type":"rich_text_section","elements":[)" + c.leaf + "]}").c_str())
            .toHtml(general(), context());
    // Only the end is compared because a link puts its opening tag before the label, but that end
    // still spans the full 1100 characters. The failure message is cut to the first 30 characters
    // of the input and the last 60 of the output to stay readable.
    EXPECT_TRUE(html.endsWith(c.end)) << c.leaf.substr(0, 30) << ": " << html.right(60).toStdString();
  }
}

// The first of each pair is the message's JSON, owned because some are built with richText(); the
// second is the expected snippet.
class Snippets : public ::testing::TestWithParam<std::pair<std::string, const char *>> {};

// Snippets use the same context as the view, so names, groups and emoji resolve alike, but the
// result carries no HTML and its characters are not escaped.
TEST_P(Snippets, ReadAsPlainText) {
  EXPECT_EQ(message(GetParam().first.c_str()).toSnippet(general(), context()),
            QString::fromUtf8(GetParam().second));
}

// Slack's escapes are decoded, so "&lt;b&gt;" reads "<b>", and a link shows its label or, without
// one, its address. An emoji becomes its character and takes the following blank with it, so
// ":smile: x" ends in the emoji directly before the x; an unknown one stays ":nope:". Styles in
// blocks turn back into marks, so bold and italic together give "_*x*_". A bullet at indent 2 is
// set in by four spaces, and a section that already ends in a line break gets no second one before
// the list.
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

// One text message and one rich message that hold every kind the view
// draws, pinned to the HTML they give in both forms: a change to how the
// HTML is written must not change a character of it.
SlackMarkupContext richContext(bool forEdit) {
  // Starts from the shared context and only adds to it, so the smaller tests keep their short
  // expectations.
  SlackMarkupContext ctx = context(forEdit);
  // The display name holds quotes, a tag, an ampersand and a letter outside ASCII, so a mention of
  // U2 shows whether names are escaped: it must come out as "@Bo &quot;&lt;b&gt;&quot; &amp; Ço".
  ctx.members.push_back(MessageMemberEntity::fromJson(Json::parse(
      R"({"_slackMember":{"id":"U2","name":"bo","profile":{"display_name":"Bo \"<b>\" & Ço"}}})")));
  // The address contains "&", which has to become "&amp;" inside the src attribute.
  ctx.emojis = {MessageEmojiEntity::fromJson(
      Json::parse(R"({"_slackEmoji":{"name":"party_parrot","url":"https://e/p.gif?a=1&b=2"}})"))};
  // The base lookup is taken into a variable and captured by value. The new function therefore
  // owns what it calls after this one returns, and it does not call itself through
  // ctx.standardEmoji.
  const auto standard = context().standardEmoji;
  ctx.standardEmoji = [standard](const QString &name) -> std::optional<StandardEmoji> {
    // As with the smile, both the short name, here with its skin tone, and the upper-case code are
    // answered.
    if (name == QLatin1String("thumbsup::skin-tone-3") || name == QLatin1String("1F44D-1F3FC"))
      return StandardEmoji{QStringLiteral("\U0001F44D\U0001F3FC"), QStringLiteral("1F44D-1F3FC"),
                           QStringLiteral("Thumbs Up: Medium-Light Skin Tone")};
    // Names not added here go on to the base lookup, which still knows the smile and gives nullopt
    // for the rest.
    return standard(name);
  };
  return ctx;
}

// The adjacent literals are joined with nothing between them, so the blank at the end of a piece
// is part of the message. The two breaks at the very end are trimmed from the HTML, but the blank
// written after the date stays, which is why the expected strings end in a space.
const char *kRichText =
    R"({"text":"Hi <@U1> and <@U2> and <@U9>, *bold* _it_ ~gone~ *b _i_ ~s~* `a<b> &amp; *x*` ```pre *x*``` )"
    R"(<https://x.io/a_b?q=1&amp;r=2|the_doc &lt;1&gt;> <https://y.io/p_q> https://z.io/under_score )"
    R"(`<https://c.io|code_link>` <!here> <!channel> `<!here>` :smile: :thumbsup::skin-tone-3:  :party_parrot: )"
    R"(:nope: 5 &gt; 3 &amp;&amp; \"q\" 'a' <b>raw</b>\n&gt; quoted *line* &lt;i&gt;\n&gt;no space\nnext line )"
    R"(ünïcødé ✅ 日本語 😀 \uE000 <#C1|general> <!subteam^S1|@devs> )"
    R"(<!date^1392734382^{date_num}|2014-02-18 &amp; later>\n\n"})";

// Text in a rich_text block is literal: "*not markup*" gets no style and "&amp;" is escaped again
// to "&amp;amp;", as is the one in the date's fallback. S9, U9 and C9 are unknown and show as ids.
// The run with all four styles fixes their nesting, from code on the outside through del and em to
// strong. The link without text shows its address.
const char *kRichBlocks = R"({"blocks":[{"type":"rich_text","elements":[
    {"type":"rich_text_section","elements":[
      {"type":"text","text":"Hi "},{"type":"user","user_id":"U1"},{"type":"text","text":" "},
      {"type":"user","user_id":"U2"},{"type":"user","user_id":"U9"},
      {"type":"usergroup","usergroup_id":"S1"},{"type":"usergroup","usergroup_id":"S9"},
      {"type":"channel","channel_id":"C1"},{"type":"channel","channel_id":"C9"},
      {"type":"broadcast","range":"here"},
      {"type":"text","text":"bold","style":{"bold":true}},
      {"type":"text","text":"all <&>\"","style":{"bold":true,"italic":true,"strike":true,"code":true}},
      {"type":"text","text":"it\nnext","style":{"italic":true}},
      {"type":"text","text":"gone","style":{"strike":true}},
      {"type":"text","text":"ünïcødé 日本語 😀 *not markup* &amp;"},
      {"type":"emoji","name":"smile","unicode":"1f604"},
      {"type":"emoji","name":"thumbsup::skin-tone-3","unicode":"1f44d-1f3fc"},
      {"type":"emoji","name":"party_parrot"},
      {"type":"link","url":"https://x.io/a_b?q=1&r=2","text":"the <doc>"},
      {"type":"link","url":"https://y.io/p"},
      {"type":"date","timestamp":1392734382,"format":"{date_num}","fallback":"Feb 18 &amp; <later>"}]},
    {"type":"rich_text_list","style":"bullet","indent":0,"elements":[
      {"type":"rich_text_section","elements":[{"type":"text","text":"first"}]},
      {"type":"rich_text_section","elements":[{"type":"text","text":"second","style":{"code":true}}]}]},
    {"type":"rich_text_list","style":"ordered","indent":1,"elements":[
      {"type":"rich_text_section","elements":[{"type":"emoji","name":"smile"}]}]},
    {"type":"rich_text_list","style":"ordered","indent":0,"elements":[
      {"type":"rich_text_section","elements":[{"type":"text","text":"back"}]}]},
    {"type":"rich_text_quote","elements":[{"type":"text","text":"quote <q>"},{"type":"user","user_id":"U1"}]},
    {"type":"rich_text_preformatted","elements":[{"type":"text","text":"pre <p>\n  *x* & y"}]},
    {"type":"rich_text_section","elements":[{"type":"emoji","name":"smile","unicode":"1f604"}]}]},
  {"type":"section","text":{"type":"mrkdwn","text":"*s* <@U1> :smile:"}},
  {"type":"section","text":{"type":"plain_text","text":"plain *s* &gt; <b>"}}]})";

// In text messages an emoji carries the catalogue's name in lower case, "grinning face", and no
// single attribute. A quote may start with or without a blank after "&gt;", as the two blockquotes
// show.
const char *kRichTextView =
    R"x(Hi <span class="user-mention" data-user-id="U1">@Ann</span> and <span class="user-mention" data-user-id="U2">@Bo &quot;&lt;b&gt;&quot; &amp; Ço</span> and <span class="user-mention" data-user-id="U9">@U9</span>, <strong>bold</strong> <em>it</em> <del>gone</del> <strong>b <em>i</em> <del>s</del></strong> <code>a&lt;b&gt; &amp; *x*</code> ``<code>pre *x*</code>`<code> &lt;https://x.io/a_b?q=1&amp;r=2|the_doc &lt;1&gt;&gt; &lt;https://y.io/p_q&gt; https://z.io/under_score </code><a href="https://c.io" class="link">code_link</a><code> <span class="broadcast-mention" data-range="here">@here</span> <span class="broadcast-mention" data-range="channel">@channel</span> </code><span class="broadcast-mention" data-range="here">@here</span>` <emoji class="emoji" src="null" name="grinning face" unicode="1f604"></emoji><emoji class="emoji" src="null" name="thumbs up: medium-light skin tone" unicode="1f44d-1f3fc"></emoji><emoji class="emoji" src="https://e/p.gif?a=1&amp;b=2" name="party_parrot"></emoji><emoji class="emoji" src="null" name="nope" unicode="null"></emoji>5 &gt; 3 &amp;&amp; &quot;q&quot; 'a' &lt;b&gt;raw&lt;/b&gt;<br/><blockquote>quoted <strong>line</strong> &lt;i&gt;</blockquote><br/><blockquote>no space</blockquote><br/>next line ünïcødé ✅ 日本語 😀 � &lt;#C1|general&gt; &lt;!subteam^S1|@devs&gt;  2014-02-18 &amp; later )x";
// Differs from the view only in the tag around mentions, so a change to styles, links, quotes or
// emoji has to be entered in both strings.
const char *kRichTextEditor =
    R"x(Hi <p class="user-mention" data-user-id="U1">@Ann</p> and <p class="user-mention" data-user-id="U2">@Bo &quot;&lt;b&gt;&quot; &amp; Ço</p> and <p class="user-mention" data-user-id="U9">@U9</p>, <strong>bold</strong> <em>it</em> <del>gone</del> <strong>b <em>i</em> <del>s</del></strong> <code>a&lt;b&gt; &amp; *x*</code> ``<code>pre *x*</code>`<code> &lt;https://x.io/a_b?q=1&amp;r=2|the_doc &lt;1&gt;&gt; &lt;https://y.io/p_q&gt; https://z.io/under_score </code><a href="https://c.io" class="link">code_link</a><code> <p class="broadcast-mention" data-range="here">@here</p> <p class="broadcast-mention" data-range="channel">@channel</p> </code><p class="broadcast-mention" data-range="here">@here</p>` <emoji class="emoji" src="null" name="grinning face" unicode="1f604"></emoji><emoji class="emoji" src="null" name="thumbs up: medium-light skin tone" unicode="1f44d-1f3fc"></emoji><emoji class="emoji" src="https://e/p.gif?a=1&amp;b=2" name="party_parrot"></emoji><emoji class="emoji" src="null" name="nope" unicode="null"></emoji>5 &gt; 3 &amp;&amp; &quot;q&quot; 'a' &lt;b&gt;raw&lt;/b&gt;<br/><blockquote>quoted <strong>line</strong> &lt;i&gt;</blockquote><br/><blockquote>no space</blockquote><br/>next line ünïcødé ✅ 日本語 😀 � &lt;#C1|general&gt; &lt;!subteam^S1|@devs&gt;  2014-02-18 &amp; later )x";
// In blocks an emoji keeps its short name, "smile", and does carry single, unlike in text
// messages. The numbered list at indent 1 sits inside the bulleted one; the next, at indent 0, is
// of another kind, so both open levels close before it starts.
const char *kRichBlocksView =
    R"x(Hi <span class="user-mention" data-user-id="U1">@Ann</span> <span class="user-mention" data-user-id="U2">@Bo &quot;&lt;b&gt;&quot; &amp; Ço</span><span class="user-mention" data-user-id="U9">@U9</span><span class="usergroup-mention" data-group-id="S1">@devs</span><span class="usergroup-mention" data-group-id="S9">@S9</span><span class="channel-mention" data-channel-id="C1">#general</span><span class="channel-mention" data-channel-id="C9">#C9</span><span class="broadcast-mention">@here</span><strong>bold</strong><code><del><em><strong>all &lt;&amp;&gt;&quot;</strong></em></del></code><em>it<br/>next</em><del>gone</del>ünïcødé 日本語 😀 *not markup* &amp;amp;<emoji class="emoji" src="null" name="smile" unicode="1f604" single="false"></emoji><emoji class="emoji" src="null" name="thumbsup::skin-tone-3" unicode="1f44d-1f3fc" single="false"></emoji><emoji class="emoji" src="https://e/p.gif?a=1&amp;b=2" name="party_parrot" unicode="null" single="false"></emoji><a href="https://x.io/a_b?q=1&amp;r=2">the &lt;doc&gt;</a><a href="https://y.io/p">https://y.io/p</a>Feb 18 &amp;amp; &lt;later&gt;<ul style="list-style-type:disc"><li>first</li><li><code>second</code></li><ol style="list-style-type:lower-alpha"><li><emoji class="emoji" src="null" name="smile" unicode="null" single="true"></emoji></li></ol></ul><ol style="list-style-type:decimal"><li>back</li></ol><blockquote>quote &lt;q&gt;<span class="user-mention" data-user-id="U1">@Ann</span></blockquote><pre>pre &lt;p&gt;<br/>  *x* &amp; y</pre><emoji class="emoji" src="null" name="smile" unicode="1f604" single="true"></emoji><p><strong>s</strong> <span class="user-mention" data-user-id="U1">@Ann</span> <emoji class="emoji" src="null" name="grinning face" unicode="1f604"></emoji></p><p>plain <strong>s</strong> &amp;gt; &lt;b&gt;</p>)x";
// Ends at the last emoji because the two section blocks are left out of the editor form. Besides
// the mention tags, the lists differ from the view in where </li> is written.
const char *kRichBlocksEditor =
    R"x(Hi <p class="user-mention" data-user-id="U1">@Ann</p> <p class="user-mention" data-user-id="U2">@Bo &quot;&lt;b&gt;&quot; &amp; Ço</p><p class="user-mention" data-user-id="U9">@U9</p><p class="usergroup-mention" data-group-id="S1">@devs</p><p class="usergroup-mention" data-group-id="S9">@S9</p><p class="channel-mention" data-channel-id="C1">#general</p><p class="channel-mention" data-channel-id="C9">#C9</p><p class="broadcast-mention">@here</p><strong>bold</strong><code><del><em><strong>all &lt;&amp;&gt;&quot;</strong></em></del></code><em>it<br/>next</em><del>gone</del>ünïcødé 日本語 😀 *not markup* &amp;amp;<emoji class="emoji" src="null" name="smile" unicode="1f604" single="false"></emoji><emoji class="emoji" src="null" name="thumbsup::skin-tone-3" unicode="1f44d-1f3fc" single="false"></emoji><emoji class="emoji" src="https://e/p.gif?a=1&amp;b=2" name="party_parrot" unicode="null" single="false"></emoji><a href="https://x.io/a_b?q=1&amp;r=2">the &lt;doc&gt;</a><a href="https://y.io/p">https://y.io/p</a>Feb 18 &amp;amp; &lt;later&gt;<ul style="list-style-type:disc"><li>first<li><code>second</code><ol style="list-style-type:lower-alpha"><li><emoji class="emoji" src="null" name="smile" unicode="null" single="true"></emoji></ol></li></ul><ol style="list-style-type:decimal"><li>back</ol></li><blockquote>quote &lt;q&gt;<p class="user-mention" data-user-id="U1">@Ann</p></blockquote><pre>pre &lt;p&gt;<br/>  *x* &amp; y</pre><emoji class="emoji" src="null" name="smile" unicode="1f604" single="true"></emoji>)x";

// The message is printed on failure because both inputs run through the same two checks and the
// long HTML alone would not tell them apart.
TEST(MessageHtml, RichMessagesKeepTheirHtml) {
  const struct {
    const char *message;
    const char *view;
    const char *editor;
  } cases[] = {{kRichText, kRichTextView, kRichTextEditor},
               {kRichBlocks, kRichBlocksView, kRichBlocksEditor}};
  for (const auto &c : cases) {
    // Parsed once and rendered in both forms, with a fresh context for each call.
    const auto m = message(c.message);
    EXPECT_EQ(m.toHtml(general(), richContext(false)), QString::fromUtf8(c.view)) << c.message;
    EXPECT_EQ(m.toHtml(general(), richContext(true)), QString::fromUtf8(c.editor)) << c.message;
  }
}

} // namespace rendering_test
} // namespace zarizo
