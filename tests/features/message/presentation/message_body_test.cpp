#include "features/message/presentation/message_body.h"

#include "config/theme/theme_context.h"
#include "support/print_qstring.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>

#include <gtest/gtest.h>

namespace zarizo {
namespace {

struct RewriteCase {
  const char *what;
  const char *html;
  const char *text; // the document's plain text
};

class BodyRewrite : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(BodyRewrite, DrawsChatElementsAsText) {
  ThemeContext::install();
  MessageBody body;
  body.setHtml(QString::fromUtf8(GetParam().html));
  EXPECT_EQ(body.document()->toPlainText(), QString::fromUtf8(GetParam().text)) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BodyRewrite,
    ::testing::Values(
        RewriteCase{"standard emoji by code points",
                    R"(hi <emoji class="emoji" src="null" name="thumbs up" unicode="1f44d-1f3fd"></emoji>)",
                    "hi \U0001F44D\U0001F3FD"},
        RewriteCase{"custom emoji by name",
                    R"(<emoji class="emoji" src="https://e/x.png" name="party"></emoji>)", ":party:"},
        RewriteCase{"a colour gets a swatch", "<color>#ff0000</color>", "\u25A0 #ff0000"},
        RewriteCase{"a bad colour keeps its text only", "<color>#zz00</color>", "#zz00"},
        RewriteCase{"service line as its text",
                    R"(<serviceicon src="https://s/i.png" text="GitHub"></serviceicon>)", "GitHub"},
        RewriteCase{"icons are dropped", R"(a<icon src="x" alt="y"></icon>b)", "ab"},
        RewriteCase{"mentions keep their text", R"(<span class="user-mention" data-user-id="U1">@Ann</span>)",
                    "@Ann"}));

TEST(MessageBody, RendersAgainOnlyWhenTheHtmlChanges) {
  ThemeContext::install();
  MessageBody body;
  EXPECT_TRUE(body.setHtml(QStringLiteral("<p>a</p>")));
  EXPECT_TRUE(body.setHtml(QStringLiteral("<p>a</p>")));
  EXPECT_EQ(body.renderCount(), 1);
  EXPECT_TRUE(body.setHtml(QStringLiteral("<p>b</p>")));
  EXPECT_EQ(body.renderCount(), 2);
  EXPECT_FALSE(body.setHtml(QStringLiteral("  \n ")));
  EXPECT_EQ(body.height(), 0);
}

struct LinkCase {
  const char *href;
  bool opened;
};

class BodyLinks : public ::testing::TestWithParam<LinkCase> {};

TEST_P(BodyLinks, OnlyWebAndMailLinksLeave) {
  ThemeContext::install();
  MessageBody body;
  body.setWidth(400);
  body.setHtml(QStringLiteral("<a href=\"%1\">linklinklinklink</a>").arg(QString::fromUtf8(GetParam().href)));
  QStringList opened;
  body.setLinkOpener([&](const QString &url) {
    opened << url;
    return true;
  });
  const QRectF first = body.document()->documentLayout()->blockBoundingRect(body.document()->begin());
  EXPECT_EQ(body.activate(QPointF(first.left() + 10, first.center().y())), GetParam().opened);
  EXPECT_EQ(opened.size(), GetParam().opened ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, BodyLinks,
                         ::testing::Values(LinkCase{"https://example.com/a", true},
                                           LinkCase{"http://e.com", true}, LinkCase{"mailto:a@b.c", true},
                                           LinkCase{"file:///etc/passwd", false},
                                           LinkCase{"javascript:alert(1)", false},
                                           LinkCase{"slack://open", false}));

TEST(MessageBody, MentionPressesStayInside) {
  ThemeContext::install();
  MessageBody body;
  body.setWidth(400);
  body.setHtml(QStringLiteral(R"(<span class="user-mention" data-user-id="U7">@Sam Lee and more</span>)"));
  QStringList opened;
  body.setLinkOpener([&](const QString &url) {
    opened << url;
    return true;
  });
  QStringList mentioned;
  body.onMention = [&](bool isUser, const QString &id) { mentioned << (isUser ? "user " : "channel ") + id; };
  const QRectF first = body.document()->documentLayout()->blockBoundingRect(body.document()->begin());
  EXPECT_TRUE(body.activate(QPointF(first.left() + 10, first.center().y())));
  EXPECT_EQ(mentioned, QStringList{QStringLiteral("user U7")});
  EXPECT_TRUE(opened.isEmpty());
}

} // namespace
} // namespace zarizo
