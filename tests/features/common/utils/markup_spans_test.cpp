#include "config/theme/theme_context.h"
#include "features/common/utils/markup_spans.h"
#include "support/print_qstring.h"

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

// A compact picture of the runs: "text" plain, "[b:text]" bold, "[i:text]"
// italic, "[s:text]" struck, "[c:text]" code, "[l:url:text]" link, and
// "{p:text}" / "{s:text}" for text coloured primary / secondary.
QString describe(const InlineSpans &spans) {
  QString out;
  for (const StyledRun &run : flattenSpans(spans)) {
    QString text = run.text;
    if (run.color == ThemeContext::primary())
      text = QStringLiteral("{p:%1}").arg(text);
    else if (run.color == ThemeContext::secondary())
      text = QStringLiteral("{s:%1}").arg(text);
    else if (run.color == QColor::fromRgb(0xFFEB3B))
      text = QStringLiteral("{y:%1}").arg(text);
    if (run.code)
      text = QStringLiteral("[c:%1]").arg(text);
    if (run.fontWeight == 700)
      text = QStringLiteral("[b:%1]").arg(text);
    if (run.italic)
      text = QStringLiteral("[i:%1]").arg(text);
    if (run.lineThrough)
      text = QStringLiteral("[s:%1]").arg(text);
    if (!run.url.isEmpty())
      text = QStringLiteral("[l:%1:%2]").arg(run.url, text);
    out += text + QLatin1Char('|');
  }
  return out;
}

struct MarkupCase {
  const char *name;
  QString text;
  const char *expected;
};

class Markup : public ::testing::TestWithParam<MarkupCase> {
protected:
  void SetUp() override { Utils::setThemeMode(ThemeMode::light); }
};

TEST_P(Markup, Spans) {
  const std::vector<MarkupChannel> channels{
      {QStringLiteral("C1"), QStringLiteral("general"), QStringLiteral("U1")}};
  const std::vector<MarkupGroup> groups{{QStringLiteral("design"), {QStringLiteral("U1")}},
                                        {QStringLiteral("ops"), {QStringLiteral("U9")}}};
  const std::vector<MarkupMember> members{{QStringLiteral("U2"), QStringLiteral("Jo")},
                                          {QStringLiteral("U1"), QStringLiteral("John")},
                                          {QStringLiteral("U3"), QString()},
                                          {QStringLiteral("U4"), std::nullopt},
                                          {QStringLiteral("U5"), QStringLiteral("Anna")}};
  const MarkupCase &c = GetParam();
  EXPECT_EQ(describe(Utils::markdownTextToTextSpan(c.text, QStringLiteral("C1"), channels, groups, members)),
            QString::fromUtf8(c.expected))
      << c.name;
}

const QString zw = QStringLiteral("\u200B");

const MarkupCase kMarkup[] = {
    {"empty", QString(), ""},
    {"plain", QStringLiteral("hello"), "hello|"},
    {"bold", QStringLiteral("a **b** c"), "a |[b:b]| c|"},
    {"italic_before_bold_stays_plain", QStringLiteral("*x* then **y**"), "*x* then |[b:y]|"},
    {"bold_ends_at_first_pair", QStringLiteral("**x *y***"), "[b:x *y]|*|"},
    {"italic", QStringLiteral("an *idea*"), "an |[i:idea]|"},
    {"strike", QStringLiteral("~_gone_~ now"), "[s:[i:gone]]| now|"},
    {"link", QStringLiteral("see [the **doc**](https://x.test) ok"),
     "see |[l:https://x.test:{p:the }]|[l:https://x.test:[b:{p:doc}]]| ok|"},
    {"code", QStringLiteral("run `make`"), "run |[c:make]|"},
    {"no_line_crossing", QStringLiteral("~_a\nb_~"), "~_a\nb_~|"},
    {"member_prefix_in_list_order", QStringLiteral("@John hi"), "{s:@Jo}|hn hi|"},
    {"member_rest_plain", QStringLiteral("@Anna see this"), "{s:@Anna}| see this|"},
    {"me_enclosed", zw + QStringLiteral("@John") + zw + QStringLiteral(" ok"), "{s:@Jo}|\u200Bhn\u200B| ok|"},
    {"group_with_me", QStringLiteral("@design team"), "{p:@design}| team|"},
    {"group_without_me", QStringLiteral("@ops"), "{s:@ops}|"},
    {"here", QStringLiteral("@here"), "{s:@here}|"},
    {"here_followed_by_text_is_plain", QStringLiteral("@here now"), "@here now|"},
    {"channel_enclosed_broadcast",
     QStringLiteral("hi ") + zw + QStringLiteral("@channel") + zw + QStringLiteral(" all"),
     "hi |{s:@channel}|\u200B\u200B| all|"},
    {"channel_reference", zw + QStringLiteral("#general") + zw, "{s:#general}|\u200B\u200B|"},
    {"unknown_mention_plain", QStringLiteral("@nobody"), "@nobody|"},
    {"nested_in_bold", QStringLiteral("**hey @Anna**"), "[b:hey ]|[b:{s:@Anna}]|"},
};
INSTANTIATE_TEST_SUITE_P(Chat, Markup, ::testing::ValuesIn(kMarkup),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Markup, MeIsPrimaryInTheCurrentChannel) {
  Utils::setThemeMode(ThemeMode::light);
  const std::vector<MarkupChannel> channels{
      {QStringLiteral("C1"), QStringLiteral("general"), QStringLiteral("U1")}};
  const std::vector<MarkupMember> members{{QStringLiteral("U1"), QStringLiteral("John")}};
  EXPECT_EQ(describe(Utils::markdownTextToTextSpan(QStringLiteral("@John"), QStringLiteral("C1"), channels,
                                                   {}, members)),
            QStringLiteral("{p:@John}|"));
  // Without a current channel nobody is "me".
  EXPECT_EQ(
      describe(Utils::markdownTextToTextSpan(QStringLiteral("@John"), std::nullopt, channels, {}, members)),
      QStringLiteral("{s:@John}|"));
}

TEST(Markup, DeepNestingStopsConverting) {
  QString text;
  for (int i = 0; i < 200; ++i)
    text += QStringLiteral("~_");
  text += QStringLiteral("x");
  for (int i = 0; i < 200; ++i)
    text += QStringLiteral("_~");
  EXPECT_TRUE(
      plainText(Utils::markdownTextToTextSpan(text, std::nullopt, {}, {}, {})).contains(QLatin1Char('x')));
}

TEST(SearchHighlight, MatchesLiterallyIgnoringCase) {
  const struct {
    const char *query;
    const char *text;
    const char *expected;
  } cases[] = {
      {"", "Hello", "Hello|"},
      {"lo", "Hello LOw", "Hel|{y:lo}| |{y:LO}|w|"},
      {"a+b", "a+b aab", "{y:a+b}| aab|"},
      {"x", "none", "none|"},
      {"ab", "ab", "{y:ab}|"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(
        describe(Utils::highlightSearchQuery(QString::fromLatin1(c.query), QString::fromLatin1(c.text))),
        QString::fromLatin1(c.expected))
        << c.query;
}

TEST(Spans, HtmlEscapesTextAndKeepsStyles) {
  InlineSpan bold;
  bold.fontWeight = 700;
  bold.children = {InlineSpan::plain(QStringLiteral("<b>"))};
  const QString html = spansToHtml({InlineSpan::plain(QStringLiteral("a & ")), bold}, TextStyle());
  EXPECT_TRUE(html.contains(QStringLiteral("a &amp; ")));
  EXPECT_TRUE(html.contains(QStringLiteral("font-weight:700")));
  EXPECT_TRUE(html.contains(QStringLiteral("&lt;b&gt;")));
}

} // namespace
