#include "features/message/presentation/message_body.h"

#include "config/theme/theme_context.h"
#include "support/print_qstring.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextFragment>
#include <QTextImageFormat>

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
  EXPECT_EQ(chatDocumentText(*body.document()), QString::fromUtf8(GetParam().text)) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BodyRewrite,
    ::testing::Values(
        RewriteCase{"standard emoji by code points",
                    R"(hi <emoji class="emoji" src="null" name="thumbs up" unicode="1f44d-1f3fd"></emoji>)",
                    "hi \U0001F44D\U0001F3FD"},
        RewriteCase{"a big single emoji", R"(<emoji unicode="1f389" single="true" name="tada"></emoji>)",
                    "\U0001F389"},
        RewriteCase{"a message's own picture never passes for an emoji",
                    R"(<img src="zarizo-emoji:1f389/20" alt="x">)", "x"},
        RewriteCase{"custom emoji by name",
                    R"(<emoji class="emoji" src="https://e/x.png" name="party"></emoji>)", ":party:"},
        RewriteCase{"a colour gets a swatch", "<color>#ff0000</color>", "\u25A0 #ff0000"},
        RewriteCase{"a bad colour keeps its text only", "<color>#zz00</color>", "#zz00"},
        RewriteCase{"service line as its text",
                    R"(<serviceicon src="https://s/i.png" text="GitHub"></serviceicon>)", "GitHub"},
        RewriteCase{"icons are dropped", R"(a<icon src="x" alt="y"></icon>b)", "ab"},
        RewriteCase{"mentions keep their text", R"(<span class="user-mention" data-user-id="U1">@Ann</span>)",
                    "@Ann"}));

// Every body showing an emoji at one size draws the same picture: the
// glyph is rendered once, not once per row or paint.
TEST(MessageBody, EmojiArePicturesRenderedOncePerSize) {
  ThemeContext::install();
  const auto picture = [](const char *html) {
    MessageBody body;
    body.setHtml(QString::fromUtf8(html));
    for (auto it = body.document()->begin().begin(); !it.atEnd(); ++it)
      if (it.fragment().charFormat().isImageFormat())
        return body.document()
            ->resource(QTextDocument::ImageResource, QUrl(it.fragment().charFormat().toImageFormat().name()))
            .value<QImage>();
    return QImage();
  };
  const QImage a = picture(R"(a <emoji unicode="1f44d" name="+1"></emoji>)");
  const QImage b = picture(R"(<emoji unicode="1f44d" name="+1"></emoji> b)");
  const QImage big = picture(R"(<emoji unicode="1f44d" single="true" name="+1"></emoji>)");
  ASSERT_FALSE(a.isNull());
  EXPECT_EQ(a.cacheKey(), b.cacheKey());
  EXPECT_GT(big.height(), a.height());
  // Something was drawn into it.
  bool inked = false;
  for (int y = 0; y < a.height() && !inked; ++y)
    for (int x = 0; x < a.width() && !inked; ++x)
      inked = qAlpha(a.pixel(x, y)) > 0;
  EXPECT_TRUE(inked);
}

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
