// Random markup and editor HTML from the pieces that matter to the
// converters: whatever comes in, the HTML out parses into our elements
// only, and the editor's message reads back as a Slack message.
#include "features/message/domain/entities/message_entity.h"

#include "platform/web/html_dom.h"

#include <QRandomGenerator>
#include <QSet>

#include <gtest/gtest.h>

namespace zarizo {
namespace property_test {

// Tags the converted markup may contain. If the converter starts to emit another element, it has
// to be added here or the random test fails once that element turns up.
const QSet<QString> kOurElements = {
    QStringLiteral("span"), QStringLiteral("p"),         QStringLiteral("a"),      QStringLiteral("emoji"),
    QStringLiteral("code"), QStringLiteral("br"),        QStringLiteral("strong"), QStringLiteral("em"),
    QStringLiteral("del"),  QStringLiteral("blockquote")};
// Names are checked regardless of the tag they sit on, so href would pass on a span, but onerror
// is reported even on an allowed element.
const QSet<QString> kOurAttributes = {QStringLiteral("class"),      QStringLiteral("data-user-id"),
                                      QStringLiteral("data-range"), QStringLiteral("href"),
                                      QStringLiteral("src"),        QStringLiteral("name"),
                                      QStringLiteral("unicode"),    QStringLiteral("style")};

// Draws count pieces, with repetition. The generator is taken by reference so that the draws
// advance the caller's sequence. The list must not be empty, as bounded(n) picks from 0 to n - 1.
QString randomText(QRandomGenerator &rng, const QStringList &pieces, int count) {
  QString out;
  for (int i = 0; i < count; ++i)
    out += pieces[int(rng.bounded(pieces.size()))];
  return out;
}

// Walks the tree below node depth first. The node itself isn't checked, which lets the caller pass
// the body. EXPECT rather than ASSERT means one walk reports all foreign tags and attributes, each
// with the input behind it.
void expectOnlyOurs(const HtmlNode &node, const QString &input) {
  for (const auto &child : node.children()) {
    // Text is skipped on purpose: a script tag that was escaped into text is fine, and only one
    // that parses as an element counts.
    if (!child->isElement())
      continue;
    EXPECT_TRUE(kOurElements.contains(child->tag()))
        << child->tag().toStdString() << " from " << input.toStdString();
    for (const auto &attribute : child->attributes())
      EXPECT_TRUE(kOurAttributes.contains(attribute.name))
          << attribute.name.toStdString() << " from " << input.toStdString();
    expectOnlyOurs(*child, input);
  }
}

TEST(MarkupProperty, AnyMarkupGivesOnlyOurElements) {
  // Complete Slack tokens are mixed with cut-off ones, bare delimiters, a URL with a quote in it,
  // raw HTML, a zero-width space and private-use characters, so random joins give nested and
  // broken tokens.
  const QStringList pieces = {"<",
                              ">",
                              "&gt;",
                              "&lt;",
                              "&amp;",
                              "&",
                              "\"",
                              "'",
                              "*",
                              "_",
                              "~",
                              "`",
                              ":",
                              "|",
                              "\n",
                              " ",
                              "x",
                              "<@U1>",
                              "<@",
                              "<!here>",
                              "<!channel>",
                              "<!date^1^{time}|f>",
                              "<https://a.io/x_y|l_b>",
                              "https://b.io/\"q",
                              ":smile:",
                              "::skin-tone-2:",
                              "<script>",
                              "<img src=x onerror=y>",
                              "\u200b",
                              "\ue000",
                              "\uf003"};
  // The fixed seed repeats the same sequence on each run, so a failing input comes back. Changing
  // the pieces or the order of the draws changes the inputs too.
  QRandomGenerator rng(20251215);
  SlackMarkupContext ctx;
  for (int round = 0; round < 3000; ++round) {
    // The upper bound is exclusive, so a round joins 1 to 23 pieces.
    const QString markup = randomText(rng, pieces, int(rng.bounded(1, 24)));
    const QString html = convertSlackTextToHtml(markup, ctx);
    HtmlDocument doc = HtmlDocument::parse(html);
    ASSERT_NE(doc.body(), nullptr);
    expectOnlyOurs(*doc.body(), markup);
    // The checks in expectOnlyOurs don't stop the loop, so this ends the test at the first bad
    // markup instead of piling up reports from later rounds.
    if (HasFailure())
      return;
  }
}

TEST(MarkupProperty, AnyEditorHtmlGivesAMessageThatReadsBack) {
  // Opening and closing tags are drawn independently, which gives stray closing tags, unclosed
  // spans and list items outside lists. The last piece is a broadcast token as a user would type
  // it, in escaped form.
  const QStringList pieces = {"<p>",
                              "</p>",
                              "<ol>",
                              "<ul>",
                              "<li>",
                              "</li>",
                              "</ol>",
                              "</ul>",
                              "<blockquote>",
                              "<pre>",
                              "<strong>",
                              "<em>",
                              "<br>",
                              "<a href=\"h\">",
                              "</a>",
                              "text",
                              "\u200b@",
                              "\u200b#",
                              "@here",
                              "<emoji name=\"e\">",
                              "<span class=\"user-mention\" data-user-id=\"U\">",
                              "</span>",
                              "<div>",
                              "&lt;!channel&gt;"};
  QRandomGenerator rng(7);
  const MessageChannelEntity channel(SlackMessageChannelEntity::fromJson(Json{{"id", "C1"}}),
                                     QStringLiteral("T"), QStringLiteral("U"));
  for (int round = 0; round < 2000; ++round) {
    const QString html = randomText(rng, pieces, int(rng.bounded(1, 30)));
    // Only the channel, the HTML and the user id are given. The known and picked lists keep their
    // defaults, unlike in the tests that resolve names to ids.
    const auto message = slackMessageFromHtml({channel, html, QStringLiteral("U")});
    // A field that toJson() or fromJson() loses shows up as an inequality below, as far as the
    // entity's comparison covers it.
    const auto readBack = SlackMessageEntity::fromJson(message.toJson());
    ASSERT_TRUE(readBack == message) << html.toStdString();
    // Blocks hold containers and those hold elements; each element must come back with its type
    // set.
    for (const auto &block : MessageEntity(readBack).blocks())
      for (const auto &container : block.elements())
        for (const auto &leaf : container.elements())
          ASSERT_TRUE(leaf.payload().type.has_value()) << html.toStdString();
    SlackMarkupContext ctx;
    // The message must also render after the round trip. Here the HTML only has to parse into a
    // body; its tags are not compared with the allowed sets.
    HtmlDocument doc = HtmlDocument::parse(MessageEntity(readBack).toHtml(channel, ctx));
    ASSERT_NE(doc.body(), nullptr);
  }
}

} // namespace property_test
} // namespace zarizo
