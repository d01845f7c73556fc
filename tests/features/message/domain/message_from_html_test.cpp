/*
 * Checks how HTML from the message editor becomes a Slack message: its rich text blocks, its plain
 * text, and the ids and timestamp it gets. args() builds the same small workspace for the tests,
 * itemsOf() turns the resulting blocks into a JSON string, and section() helps to spell the
 * expected one. The parameterised cases cover the blocks; the tests after them cover the other
 * fields, the clock behind the date and which of two equally named members a mention means.
 */
#include "features/message/domain/entities/message_entity.h"
#include "features/message/domain/entities/slack_time.h"

#include "support/print_qstring.h"
#include "support/virtual_clock.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace zarizo {
namespace from_html_test {

// Zero-width space. It stands on both sides of a mention chip in the cases below, so the chip for
// Ann is kZ, "@Ann", kZ.
const QString kZ = QString(QChar(0x200B));

// Builds a fresh set on each call, so a test can change its own copy, for instance by setting id
// or picked. Ann is U1 and Bob is U2.
SlackMessageFromHtmlArgs args(const QString &html) {
  SlackMessageFromHtmlArgs a{
      MessageChannelEntity::fromJson(
          Json::parse(R"({"_slackChannel":{"id":"C1","name":"general"},"teamId":"T1","meId":"ME"})")),
      html, QStringLiteral("ME")};
  a.known.members = {MessageMemberEntity::fromJson(
                         Json::parse(R"({"_slackMember":{"id":"U1","profile":{"display_name":"Ann"}}})")),
                     MessageMemberEntity::fromJson(
                         Json::parse(R"({"_slackMember":{"id":"U2","profile":{"display_name":"Bob"}}})"))};
  a.known.groups = {
      MessageGroupEntity::fromJson(Json::parse(R"({"_slackGroup":{"id":"S1","handle":"devs"}})"))};
  // The only known channel is the one being written in, so a "#general" chip resolves to C1.
  a.known.channels = {a.channel};
  return a;
}

// The blocks' items, without the random block ids.
std::string itemsOf(const SlackMessageEntity &m) {
  Json out = Json::array();
  // An editor with nothing in it leaves blocks unset rather than empty; the fallback list makes
  // that case come out as "[]".
  for (const auto &b : m.blocks.value_or(QList<SlackMessageBlockEntity>()))
    out.push_back(*b.elements);
  // Comparing dumped text pins the order of the keys as well as their values, so an expected
  // string has to list them exactly as they are written out.
  return out.dump();
}

// The outer array is the element list of one block, so the cases add another pair of brackets for
// the list of blocks.
std::string section(const std::string &leaves) {
  return R"([{"type":"rich_text_section","elements":[)" + leaves + "]}]";
}

struct Case {
  QString html;
  std::string items;
};

class EditorHtml : public ::testing::TestWithParam<Case> {};

TEST_P(EditorHtml, BecomesRichTextBlocks) {
  EXPECT_EQ(itemsOf(slackMessageFromHtml(args(GetParam().html))), GetParam().items)
      << GetParam().html.toStdString();
}

// A line break becomes a text leaf of its own, and neighbouring leaves aren't merged: underline
// adds no style, yet "c " and "d" stay apart. Styles add up through nesting, so y is both italic
// and bold. A list, quote or preformatted part gets a block of its own, so text, list, text gives
// three blocks, while an empty pre gives none. A name that matches nobody stays text, zero-width
// spaces included.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditorHtml,
    ::testing::Values(
        Case{QStringLiteral("<p><br/></p>"), "[]"},
        // Each line typed with Shift+Enter is a paragraph of its own: one
        // section, the lines apart, an empty paragraph an empty line.
        Case{
            QStringLiteral("<p>aaa</p><p>bbb</p>"),
            "[" +
                section(
                    R"({"type":"text","text":"aaa"},{"type":"text","text":"\n"},{"type":"text","text":"bbb"})") +
                "]"},
        Case{
            QStringLiteral("<p>aaa</p><p><br/></p><p><strong>bbb</strong></p>"),
            "[" +
                section(
                    R"({"type":"text","text":"aaa"},{"type":"text","text":"\n"},{"type":"text","text":"\n"},{"type":"text","text":"bbb","style":{"bold":true}})") +
                "]"},
        Case{
            QStringLiteral("<p>a <strong>b</strong><br>c <u>d</u></p>"),
            "[" +
                section(
                    R"({"type":"text","text":"a "},{"type":"text","text":"b","style":{"bold":true}},{"type":"text","text":"\n"},{"type":"text","text":"c "},{"type":"text","text":"d"})") +
                "]"},
        Case{
            QStringLiteral("<p><em>x<strong>y</strong></em> <a href=\"https://a.io\">l</a></p>"),
            "[" +
                section(
                    R"({"type":"text","text":"x","style":{"italic":true}},{"type":"text","text":"y","style":{"italic":true,"bold":true}},{"type":"text","text":" "},{"type":"link","text":"l","url":"https://a.io"})") +
                "]"},
        // Chips: a member, a conversation, a broadcast, and nobody's name.
        Case{
            QStringLiteral("<p>") + kZ + "@Ann" + kZ + " " + kZ + "#general" + kZ + " " + kZ + "@here" + kZ +
                " " + kZ + "@Nobody" + kZ + "</p>",
            "[" +
                section(
                    R"({"type":"user","user_id":"U1"},{"type":"text","text":" "},{"type":"channel","channel_id":"C1"},{"type":"text","text":" "},{"type":"broadcast","range":"here"},{"type":"text","text":" "},{"type":"text","text":")" +
                    (kZ + "@Nobody" + kZ).toStdString() + R"("})") +
                "]"},
        // Elements the view writes are taken where they stand, once.
        Case{
            QStringLiteral("<p>a <span class=\"user-mention\" data-user-id=\"U2\">@Bob</span> "
                           "<emoji name=\"smile\" unicode=\"1f604\" src=\"null\"></emoji> b</p>"),
            "[" +
                section(
                    R"({"type":"text","text":"a "},{"type":"user","user_id":"U2"},{"type":"text","text":" "},{"type":"emoji","name":"smile","unicode":"1f604","url":"null"},{"type":"text","text":" b"})") +
                "]"},
        // Nested lists: every item a list item of its own, nesting as indent.
        Case{
            QStringLiteral("<p>x</p><ol><li>a</li><li>b<ul><li>c</li></ul></li></ol><p>y</p>"),
            "[" + section(R"({"type":"text","text":"x"})") + "," +
                R"([{"type":"rich_text_list","style":"ordered","indent":0,"offset":0,"border":0,"elements":[{"type":"rich_text_section","elements":[{"type":"text","text":"a"}]}]},)"
                R"({"type":"rich_text_list","style":"ordered","indent":0,"offset":0,"border":0,"elements":[{"type":"rich_text_section","elements":[{"type":"text","text":"b"}]}]},)"
                R"({"type":"rich_text_list","style":"bullet","indent":1,"offset":1,"border":0,"elements":[{"type":"rich_text_section","elements":[{"type":"text","text":"c"}]}]}],)" +
                section(R"({"type":"text","text":"y"})") + "]"},
        Case{
            QStringLiteral("<blockquote>q <strong>b</strong></blockquote><pre></pre><pre>a&lt;b</pre>"),
            R"([[{"type":"rich_text_quote","elements":[{"type":"text","text":"q "},{"type":"text","text":"b","style":{"bold":true}}]}],)"
            R"([{"type":"rich_text_preformatted","elements":[{"type":"text","text":"a<b"}]}]])"}));

TEST(EditorHtmlMessage, FieldsOfTheTemporaryMessage) {
  // The entities decode to a channel token typed by hand, and the message text escapes it again.
  // Left raw, it would read as a real broadcast.
  const auto m = slackMessageFromHtml(args(QStringLiteral("<p>&lt;!channel&gt; hi</p>")));
  EXPECT_EQ(m.text, QStringLiteral("&lt;!channel&gt; hi")) << "typed tokens stay text";
  EXPECT_EQ(m.user, QStringLiteral("ME"));
  EXPECT_EQ(m.team, QStringLiteral("T1"));
  EXPECT_EQ(m.channel, QStringLiteral("C1"));
  EXPECT_EQ(m.isLocalTempMessage, true);
  // A ts is a string of whole seconds, a dot and exactly six digits.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d{6}$")).match(*m.ts).hasMatch())
      << m.ts->toStdString();
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Z]{3}$")).match(*(*m.blocks)[0].blockId).hasMatch());
  auto edit = args(QStringLiteral("<p><br/></p>"));
  // With an id given, the message takes it as its ts instead of a new one, so an edit still points
  // at the message being edited.
  edit.id = QStringLiteral("1757159820.000700");
  const auto empty = slackMessageFromHtml(edit);
  EXPECT_EQ(empty.ts, edit.id);
  EXPECT_EQ(empty.text, QString());
  EXPECT_FALSE(empty.blocks);
}

// The plain text reaches notifications and clients without blocks: a line
// for each line of the editor.
TEST(EditorHtmlMessage, ThePlainTextKeepsTheLines) {
  // Each row pairs editor HTML with the text it must give. Paragraphs and list items make a line
  // each, without bullets or numbers, and an empty paragraph counts as an empty line, hence the
  // two newlines in the second row. The last row shows that the text stays escaped.
  const struct {
    const char *html;
    const char *text;
  } cases[] = {
      {"<p>aaa</p><p>bbb</p>", "aaa\nbbb"},
      {"<p>aaa</p><p><br/></p><p>bbb</p>", "aaa\n\nbbb"},
      {"<p>a<br>b</p>", "a\nb"},
      {"<p>x</p><ul><li>a</li><li>b</li></ul><p>y</p>", "x\na\nb\ny"},
      {"<p>a &lt; b</p>", "a &lt; b"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(slackMessageFromHtml(args(QString::fromUtf8(c.html))).text, QString::fromUtf8(c.text))
        << c.html;
}

// A message written now is dated by the application's clock, the one the
// screens read "today" from; two written within the same millisecond still
// get a ts each.
TEST(EditorHtmlMessage, ATemporaryMessageIsDatedByTheApplicationsClock) {
  // Has to be in place before the messages are made, as they read the time on creation. The value
  // is in milliseconds, so the whole seconds of both ts are 1765000000.
  test::ScopedVirtualClock clock(1'765'000'000'000);
  const auto first = slackMessageFromHtml(args(QStringLiteral("<p>one</p>")));
  const auto second = slackMessageFromHtml(args(QStringLiteral("<p>two</p>")));
  // Both are dereferenced below, so an unset ts ends the test here.
  ASSERT_TRUE(first.ts && second.ts);
  EXPECT_EQ(slackTsToMillis(*first.ts), 1'765'000'000'000);
  EXPECT_EQ(slackTsToMillis(*second.ts), 1'765'000'000'000);
  // Since both convert back to the same millisecond, the difference has to lie in the digits finer
  // than that.
  EXPECT_NE(*first.ts, *second.ts);
}

// The chip carries only a name, and two members share it: Ann is U1 among the known members and U7
// among the picked ones. The picked list has to decide, so U7 comes out.
TEST(EditorHtmlMessage, PickedMentionsWinOverNamesakes) {
  auto a = args(QStringLiteral("<p>") + kZ + "@Ann" + kZ + "</p>");
  a.picked.members = {MessageMemberEntity::fromJson(
      Json::parse(R"({"_slackMember":{"id":"U7","profile":{"display_name":"Ann"}}})"))};
  EXPECT_EQ(itemsOf(slackMessageFromHtml(a)), "[" + section(R"({"type":"user","user_id":"U7"})") + "]");
}

} // namespace from_html_test
} // namespace zarizo
