#include "features/message/domain/entities/slack/slack_markup.h"

#include "support/print_qstring.h"

#include <gtest/gtest.h>

namespace zarizo {
namespace markup_test {

SlackMarkupContext context(bool forEdit = false) {
  SlackMarkupContext ctx;
  ctx.forEdit = forEdit;
  ctx.members = {MessageMemberEntity::fromJson(
      Json::parse(R"({"_slackMember":{"id":"U1","name":"ann","profile":{"display_name":"ann_<b>"}}})"))};
  ctx.emojis = {MessageEmojiEntity::fromJson(
                    Json::parse(R"({"_slackEmoji":{"name":"party_parrot","url":"https://e/p.gif"}})")),
                MessageEmojiEntity::fromJson(
                    Json::parse(R"({"_slackEmoji":{"name":"shipit","url":"alias:squirrel"}})"))};
  ctx.standardEmoji = [](const QString &name) -> std::optional<StandardEmoji> {
    if (name == QLatin1String("white_check_mark"))
      return StandardEmoji{QStringLiteral("\u2705"), QStringLiteral("2705"),
                           QStringLiteral("White Heavy Check Mark")};
    if (name == QLatin1String("thumbsup::skin-tone-2"))
      return StandardEmoji{{}, QStringLiteral("1F44D-1F3FB"), QStringLiteral("thumbs up: light skin tone")};
    return std::nullopt;
  };
  return ctx;
}

struct Case {
  const char *markup;
  const char *html;
};

class SlackMarkupToHtml : public ::testing::TestWithParam<Case> {};

TEST_P(SlackMarkupToHtml, Converts) {
  EXPECT_EQ(convertSlackTextToHtml(QString::fromUtf8(GetParam().markup), context()),
            QString::fromUtf8(GetParam().html))
      << GetParam().markup;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SlackMarkupToHtml,
    ::testing::Values(
        // Mentions: a known member by display name (escaped), an unknown one by id.
        Case{"hi <@U1>", R"(hi <span class="user-mention" data-user-id="U1">@ann_&lt;b&gt;</span>)"},
        Case{"<@U9>", R"(<span class="user-mention" data-user-id="U9">@U9</span>)"},
        Case{
            "<!here> and <!channel>",
            R"(<span class="broadcast-mention" data-range="here">@here</span> and <span class="broadcast-mention" data-range="channel">@channel</span>)"},
        // A conversation reference is no element of ours: it shows as text.
        Case{"see <#C1|general>", "see &lt;#C1|general&gt;"},
        // Links keep their underscores and labels; bare ones show the address.
        Case{"<https://x.io/a_b_c|the_doc>", R"(<a href="https://x.io/a_b_c" class="link">the_doc</a>)"},
        Case{
            "go https://x.io/a_b?q=1&amp;r=2 now",
            R"(go <a href="https://x.io/a_b?q=1&amp;r=2" class="link">https://x.io/a_b?q=1&amp;r=2</a> now)"},
        Case{"<https://x.io/\"onmouseover=\"x|label>",
             R"(<a href="https://x.io/&quot;onmouseover=&quot;x" class="link">label</a>)"},
        // Code is literal: no styles, no emoji inside, tags escaped.
        Case{"`a *b* :smile: &lt;i&gt;`", "<code>a *b* :smile: &lt;i&gt;</code>"},
        Case{"`<!here>`", R"(<code><span class="broadcast-mention" data-range="here">@here</span></code>)"},
        Case{"`<https://x.io|x_y>`", R"(<code><a href="https://x.io" class="link">x_y</a></code>)"},
        // Quotes, styles, line breaks.
        Case{"&gt; quoted\nnext", "<blockquote>quoted</blockquote><br/>next"},
        Case{"*bold\nline*", "<strong>bold<br/>line</strong>"},
        Case{
            "_it_ ~gone~ *b <@U9>*",
            R"(<em>it</em> <del>gone</del> <strong>b <span class="user-mention" data-user-id="U9">@U9</span></strong>)"},
        // Emoji: standard by short name (with skin tone), custom, alias, unknown.
        Case{":white_check_mark: done",
             R"(<emoji class="emoji" src="null" name="white heavy check mark" unicode="2705"></emoji>done)"},
        Case{
            ":thumbsup::skin-tone-2:",
            R"(<emoji class="emoji" src="null" name="thumbs up: light skin tone" unicode="1f44d-1f3fb"></emoji>)"},
        Case{":party_parrot:", R"(<emoji class="emoji" src="https://e/p.gif" name="party_parrot"></emoji>)"},
        Case{":shipit:", R"(<emoji class="emoji" src="alias:squirrel" name="shipit"></emoji>)"},
        // A name no catalogue knows stays as written, so the view shows what
        // was typed and an edit gives it back: a clock time too.
        Case{":nope:", R"(<emoji class="emoji" src="null" name="nope" unicode="null"></emoji>)"},
        Case{"at 10:30:15", R"(at 10<emoji class="emoji" src="null" name="30" unicode="null"></emoji>15)"},
        // Dates fall back to their text for formats not shown specially.
        Case{"<!date^1392734382^{date_num} {time_secs}|2014-02-18 6:39:42 AM>", " 2014-02-18 6:39:42 AM "},
        // Slack's escapes are shown as the characters they stand for; raw
        // markup-looking text stays text.
        Case{"a &lt;b &amp;amp; \"q\"", "a &lt;b &amp;amp; &quot;q&quot;"},
        // A quote is a line that starts with "&gt;"; elsewhere in a line it
        // is the character.
        Case{"x &gt;y\nz", "x &gt;y<br/>z"}, Case{"40 ms &gt; 20 ms", "40 ms &gt; 20 ms"},
        Case{"&lt;script&gt;alert(1)&lt;/script&gt;", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        Case{"a\n&gt;  b &gt; c\nd", "a<br/><blockquote>b &gt; c</blockquote><br/>d"},
        Case{"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"}));

TEST(SlackMarkupToHtmlForms, EditorTagAndSpacingSpan) {
  EXPECT_EQ(convertSlackTextToHtml(QStringLiteral("<@U1>"), context(true)),
            QStringLiteral(R"(<p class="user-mention" data-user-id="U1">@ann_&lt;b&gt;</p>)"));
  EXPECT_EQ(convertSlackTextToHtml(QStringLiteral("x"), context(), false),
            QStringLiteral(R"(<span style="padding-right: 18px;">x</span>)"));
}

TEST(SlackMarkupToHtmlForms, LongDateHasWeekdayMonthAndOrdinal) {
  const QDateTime day(QDate(2025, 9, 22), QTime(12, 0), Qt::LocalTime);
  const QString html = convertSlackTextToHtml(
      QStringLiteral("<!date^%1^{date_long_pretty}|fallback>").arg(day.toSecsSinceEpoch()), context());
  EXPECT_EQ(html, QStringLiteral(" Monday, September 22nd "));
}

} // namespace markup_test
} // namespace zarizo
