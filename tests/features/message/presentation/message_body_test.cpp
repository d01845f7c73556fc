/*
 * Hands small pieces of chat HTML to a MessageBody and reads the result back from its
 * QTextDocument, the document's layout and the boxes the body reports. The tests install the theme
 * context first, because the colours of a render come from it. Those that probe points or compare
 * rectangles also give the body a width, since line wrapping and therefore each position depends
 * on it. Presses are simulated by calling activate or linkAt with a point taken from the layout,
 * and callbacks record where a press led. Theme settings are process-wide, so the test that
 * switches them puts them back at its end.
 */
#include "features/message/presentation/message_body.h"

#include "config/theme/theme_context.h"
#include "support/print_qstring.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <algorithm>

namespace zarizo {
namespace {

// One row of HTML in and plain text out; what is printed only when the row fails.
struct RewriteCase {
  const char *what;
  const char *html;
  const char *text; // the document's plain text
};

// Empty on purpose: the fixture only carries the parameter, so that each row runs as a test of its
// own with a fresh body.
class BodyRewrite : public ::testing::TestWithParam<RewriteCase> {};

// The text is read with chatDocumentText and not with QTextDocument's own toPlainText, because Qt
// holds an inline object as a single replacement character, while a chip's text sits in a property
// of its format.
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
        RewriteCase{"a colour keeps its text (the swatch is an object)", "<color>#ff0000</color>", "#ff0000"},
        RewriteCase{"a bad colour keeps its text only", "<color>#zz00</color>", "#zz00"},
        RewriteCase{"service line as its text",
                    R"(<serviceicon src="https://s/i.png" text="GitHub"></serviceicon>)", "GitHub"},
        RewriteCase{"an icon without a web address is dropped", R"(a<icon src="x" alt="y"></icon>b)", "ab"},
        RewriteCase{"a service line's link shows its label",
                    R"(<footericon text="From &lt;https://ci.example/1|build 7&gt; today"></footericon>)",
                    "From build 7 today"},
        RewriteCase{"mentions keep their text", R"(<span class="user-mention" data-user-id="U1">@Ann</span>)",
                    "@Ann"}));

// The objects a body draws itself, in the order of the text: (kind, text).
QList<QPair<QString, QString>> objectsOf(const MessageBody &body) {
  QList<QPair<QString, QString>> out;
  for (QTextBlock b = body.document()->begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      // Qt leaves object types from UserObject upwards to the application; plain text and ordinary
      // image formats lie below it and are skipped.
      const QTextCharFormat f = it.fragment().charFormat();
      if (f.objectType() < QTextFormat::UserObject)
        continue;
      // Chip kind and text, or a picture's address.
      const QVariant kind = f.property(QTextFormat::UserProperty + 24);
      // The property offsets have to match the ones the body writes: 24 for a chip's kind, 25 for
      // its text, 20 for a picture's address. A swatch has a kind but no text and so comes back as
      // ("swatch", "").
      out.append(
          kind.isValid()
              ? QPair{kind.toString(), f.property(QTextFormat::UserProperty + 25).toString()}
              : QPair{QStringLiteral("picture"), f.property(QTextFormat::UserProperty + 20).toString()});
    }
  return out;
}

// Mentions, swatches, icons and pictures are objects of the body's own,
// each a whole: a mention keeps its link, a bad colour has no swatch.
TEST(MessageBody, ChatElementsAreObjectsOfTheirOwn) {
  ThemeContext::install();
  MessageBody body;
  // The test sets no mention lookup, and then a user mention gets the kind of a known member and a
  // group the kind that does not hold the reader.
  body.setHtml(QStringLiteral(
      R"(<span class="user-mention" data-user-id="U1">@Ann</span> <span class="channel-mention" data-channel-id="C1">#dev</span> )"
      R"(<span class="usergroup-mention" data-group-id="S1">@team</span> <span class="broadcast-mention">@here</span> )"
      R"(<color>#00ff00</color> <color>nope</color> <icon src="https://i.example/a.png"></icon>)"
      R"(<serviceicon src="https://i.example/s.png" text="CI"></serviceicon>)"));
  using P = QPair<QString, QString>;
  // Eight elements go in and seven objects come out, since "nope" is not a colour and gets no
  // swatch. The service line adds only its icon here; its label CI is not an object.
  EXPECT_EQ(objectsOf(body),
            (QList<P>{P{"user", "@Ann"}, P{"channel", "#dev"}, P{"group", "@team"}, P{"broadcast", "@here"},
                      P{"swatch", ""}, P{"picture", "https://i.example/a.png"},
                      P{"picture", "https://i.example/s.png"}}));
  EXPECT_EQ(body.pictureAddresses(), (QStringList{QStringLiteral("https://i.example/a.png"),
                                                  QStringLiteral("https://i.example/s.png")}));
  // The swatch and the two pictures add no characters, so "nope" is followed by one space and then
  // directly by CI.
  EXPECT_EQ(chatDocumentText(*body.document()), QStringLiteral("@Ann #dev @team @here #00ff00 nope CI"));
}

// A known member's chip opens the member's chat, an unknown one is a plain
// box; a group's chip is yellow when the group holds the reader.
TEST(MessageBody, MentionChipsFollowWhoIsKnown) {
  ThemeContext::install();
  struct Case {
    const char *html;
    const char *kind;
    bool link;
  } cases[] = {
      {R"(<span class="user-mention" data-user-id="U1">@Ann</span>)", "user", true},
      {R"(<span class="user-mention" data-user-id="U9">@Who</span>)", "user-unknown", false},
      {R"(<span class="usergroup-mention" data-group-id="S1">@mine</span>)", "group-me", false},
      {R"(<span class="usergroup-mention" data-group-id="S2">@theirs</span>)", "group", false},
  };
  for (const Case &c : cases) {
    MessageBody body;
    // Both lookups are in place before setHtml, because the kind that objectsOf reads is stored in
    // the rendered document.
    body.mentionLookup.isKnownMember = [](const QString &id) { return id == QLatin1String("U1"); };
    body.mentionLookup.groupHasMe = [](const QString &id) { return id == QLatin1String("S1"); };
    body.setWidth(400);
    body.setHtml(QString::fromUtf8(c.html));
    ASSERT_EQ(objectsOf(body).size(), 1) << c.html;
    EXPECT_EQ(objectsOf(body).first().first, QString::fromLatin1(c.kind)) << c.html;
    // The chip is the whole content of the line, so a point 8 pixels in from the block's left edge
    // at half its height falls on it. Of the four rows only U1 gives a link there.
    const QRectF first = body.document()->documentLayout()->blockBoundingRect(body.document()->begin());
    EXPECT_EQ(!body.linkAt(QPointF(first.left() + 8, first.center().y())).isEmpty(), c.link) << c.html;
  }
}

// Every body showing an emoji at one size draws the same picture: the
// glyph is rendered once, not once per row or paint.
TEST(MessageBody, EmojiArePicturesRenderedOncePerSize) {
  ThemeContext::install();
  // Gives the image behind the first image fragment in the first block. Each call has a body of
  // its own that is gone on return, so two calls can share a picture only through something that
  // outlives the bodies.
  const auto picture = [](const char *html) {
    MessageBody body;
    body.setHtml(QString::fromUtf8(html));
    for (auto it = body.document()->begin().begin(); !it.atEnd(); ++it)
      if (it.fragment().charFormat().isImageFormat())
        return body.document()
            ->resource(QTextDocument::ImageResource, QUrl(it.fragment().charFormat().toImageFormat().name()))
            .value<QImage>();
    // Reached when no fragment is an image. The null image is caught by the assertion on a, which
    // has to come before the key comparison, because two null images have equal keys.
    return QImage();
  };
  const QImage a = picture(R"(a <emoji unicode="1f44d" name="+1"></emoji>)");
  const QImage b = picture(R"(<emoji unicode="1f44d" name="+1"></emoji> b)");
  const QImage big = picture(R"(<emoji unicode="1f44d" single="true" name="+1"></emoji>)");
  ASSERT_FALSE(a.isNull());
  // The cache key identifies the pixel data a QImage shares, not its content: a second rendering
  // of the same glyph would look alike and still have another key.
  EXPECT_EQ(a.cacheKey(), b.cacheKey());
  // The attribute single="true" asks for the larger size, so this picture must be a different,
  // taller one.
  EXPECT_GT(big.height(), a.height());
  // Something was drawn into it.
  bool inked = false;
  // A picture can be valid and of the right size and still be fully transparent, so the scan looks
  // for one pixel with some alpha and stops there.
  for (int y = 0; y < a.height() && !inked; ++y)
    for (int x = 0; x < a.width() && !inked; ++x)
      inked = qAlpha(a.pixel(x, y)) > 0;
  EXPECT_TRUE(inked);
}

// The count is of renders, not of calls: after a, a it is 1 and after b it is 2. The result of
// setHtml tells whether there is something to show, so it is true for unchanged HTML too and false
// for blanks and line breaks, which leave a height of 0.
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

// Struck text, quotes and code blocks take their colours from the theme: a
// switch to dark renders the same HTML again in the dark colours.
TEST(MessageBody, TheSameHtmlIsRenderedAgainInANewTheme) {
  ThemeContext::install();
  ThemeContext::setPlatformBrightnessOverride(Brightness::light);
  Utils::setThemeMode(ThemeMode::light);
  MessageBody body;
  const QString html = QStringLiteral("<del>gone</del><blockquote>said</blockquote>");
  ASSERT_TRUE(body.setHtml(html));
  // The colour's name is taken while its theme is active, since onBackground answers for the theme
  // of the moment.
  const QString light = ThemeContext::onBackground().name();
  EXPECT_TRUE(body.document()->defaultStyleSheet().contains(light));
  Utils::setThemeMode(ThemeMode::dark);
  const QString dark = ThemeContext::onBackground().name();
  // If both themes had the same colour, the last style sheet check would pass on a document that
  // was never rendered again.
  ASSERT_NE(dark, light);
  EXPECT_TRUE(body.setHtml(html));
  // The HTML is the same string as before, so the second render can come only from the change of
  // theme.
  EXPECT_EQ(body.renderCount(), 2);
  EXPECT_TRUE(body.document()->defaultStyleSheet().contains(dark));
  // Later tests in the same process would otherwise run in the dark theme with a forced
  // brightness.
  Utils::setThemeMode(ThemeMode::system);
  ThemeContext::setPlatformBrightnessOverride(std::nullopt);
}

// The flag opened stands for two things at once: what activate returns, and whether the link
// opener was called.
struct LinkCase {
  const char *href;
  bool opened;
};

class BodyLinks : public ::testing::TestWithParam<LinkCase> {};

// The opener accepts whatever it is given, so a false from activate shows that the body itself
// turned the address down.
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
  // The label is long enough to lie under a point 10 pixels in from the left edge. A press beside
  // it would also open nothing, and the refused rows would then prove little.
  const QRectF first = body.document()->documentLayout()->blockBoundingRect(body.document()->begin());
  EXPECT_EQ(body.activate(QPointF(first.left() + 10, first.center().y())), GetParam().opened);
  EXPECT_EQ(opened.size(), GetParam().opened ? 1 : 0);
}

// Only http, https and mailto get through. The other rows are well-formed addresses too, so it is
// the scheme alone that decides.
INSTANTIATE_TEST_SUITE_P(Cases, BodyLinks,
                         ::testing::Values(LinkCase{"https://example.com/a", true},
                                           LinkCase{"http://e.com", true}, LinkCase{"mailto:a@b.c", true},
                                           LinkCase{"file:///etc/passwd", false},
                                           LinkCase{"javascript:alert(1)", false},
                                           LinkCase{"slack://open", false}));

// A mention is handled through onMention with its kind and id, here "user U7". The press counts as
// handled, so activate returns true although the link opener, which is set, is not called.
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

// The number of boxes follows the <pre> elements and not the lines: three lines, or one line that
// wraps, still make one box.
struct CodeCase {
  const char *what;
  const char *html;
  int boxes;
};

class CodeBoxes : public ::testing::TestWithParam<CodeCase> {};

// Each <pre> is one box within the body, none over another; the code's
// lines wrap inside their box's insets and every other line stands outside
// the boxes.
TEST_P(CodeBoxes, HoldTheirCodeInsideTheBody) {
  ThemeContext::install();
  const auto &c = GetParam();
  MessageBody body;
  body.setHtml(QString::fromUtf8(c.html));
  // Narrow enough that the long rows wrap. The boxes are asked for after this call because they
  // follow the layout at the current width.
  body.setWidth(240);
  const QList<QRectF> boxes = body.codeBlockBoxes();
  ASSERT_EQ(boxes.size(), c.boxes) << c.what;
  const QRectF all(0, 0, 240, body.height());
  for (int i = 0; i < boxes.size(); ++i) {
    // The intersection equals the box only when the box lies wholly inside the body.
    EXPECT_EQ(all.intersected(boxes[i]), boxes[i]) << c.what << ": box " << i << " within the body";
    if (i > 0) {
      // Boxes are listed from top to bottom. One may end exactly where the next begins, and 0.01
      // takes up rounding.
      EXPECT_LE(boxes[i - 1].bottom(), boxes[i].top() + 0.01) << c.what << ": boxes " << i - 1 << ", " << i;
    }
  }
  int codeLines = 0;
  QTextDocument *document = body.document();
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
    for (int i = 0; i < block.layout()->lineCount(); ++i) {
      const QTextLine line = block.layout()->lineAt(i);
      // A line's position is relative to its block and the layout's position to the document;
      // their sum is in the same coordinates as the boxes. The natural width covers the text
      // itself and not the full width given to the line.
      const QRectF text(block.layout()->position() + line.position(),
                        QSizeF(line.naturalTextWidth(), line.height()));
      // A line belongs to the box that holds its centre. Asking for the whole line here would drop
      // one that sticks out of its box, and the inset check below would never see it.
      const auto in = std::find_if(boxes.begin(), boxes.end(),
                                   [&](const QRectF &box) { return box.contains(text.center()); });
      if (in == boxes.end())
        continue;
      ++codeLines;
      // The box is shrunk by its insets, 12 at the sides and 8 above and below, each loosened by
      // 0.01. A box from 0 to 240 thus leaves the text the room from 12 to 228.
      EXPECT_EQ(in->adjusted(12 - 0.01, 8 - 0.01, -12 + 0.01, -8 + 0.01).intersected(text), text)
          << c.what << ": " << block.text().mid(line.textStart(), line.textLength()).toStdString();
    }
  // This pass takes the blocks outside the code. They are told apart by their first word, which is
  // why the code in the table begins with "code".
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    const QRectF at(block.layout()->position(), block.layout()->boundingRect().size());
    if (block.text().startsWith(QLatin1String("code")))
      continue;
    for (const QRectF &box : boxes) {
      // Half a pixel off the top and bottom lets a text block touch a box's edge without counting
      // as an overlap.
      EXPECT_FALSE(box.intersects(at.adjusted(0, 0.5, 0, -0.5)))
          << c.what << ": " << block.text().toStdString();
    }
  }
  // Lines found in no box are passed over above, so without this count the inset check could pass
  // without having looked at a line.
  EXPECT_GE(codeLines, c.boxes);
}

// The SQL row can wrap at its spaces. The long run of digits has none and must be broken inside
// the word to stay in its box.
INSTANTIATE_TEST_SUITE_P(
    Cases, CodeBoxes,
    ::testing::Values(
        CodeCase{"plain text has none", "text only", 0}, CodeCase{"code alone", "<pre>code a = 1;</pre>", 1},
        CodeCase{"between two lines of text", "before<pre>code b = 2;</pre>after", 1},
        CodeCase{"its lines in one box", "<pre>code one\ncode two\ncode three</pre>", 1},
        CodeCase{"a long line wraps",
                 "<pre>code SELECT id, name, email FROM users WHERE active = 1 ORDER BY name;</pre>", 1},
        CodeCase{"and so does a long word",
                 "<pre>code 0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef</pre>", 1},
        CodeCase{"one right after another stays apart", "<pre>code first</pre><pre>code second</pre>", 2},
        CodeCase{"with text after a pair", "<pre>code first</pre><pre>code second</pre>after", 2}));

// Here boxes counts the pieces per line: one stretch of code that runs over three lines has three.
struct InlineCodeCase {
  const char *what;
  const char *html;
  int boxes;
};

class InlineCodeBoxes : public ::testing::TestWithParam<InlineCodeCase> {};

// Inline code stands in boxes of its own, one per line it is on, inside
// the body and apart from one another: its letters stand clear of each
// box's sides and every other letter outside all of them. A code block's
// code is in the block's box alone.
TEST_P(InlineCodeBoxes, HoldTheCodeAndNothingElse) {
  ThemeContext::install();
  const auto &c = GetParam();
  // pad is the least room between a box's left side and the first letter of its code.
  constexpr qreal width = 240, pad = 4;
  MessageBody body;
  body.setHtml(QString::fromUtf8(c.html));
  body.setWidth(width);
  const QList<QRectF> boxes = body.inlineCodeBoxes();
  ASSERT_EQ(boxes.size(), c.boxes) << c.what;
  const QRectF all(0, 0, width, body.height());
  for (int i = 0; i < boxes.size(); ++i) {
    EXPECT_EQ(all.intersected(boxes[i]), boxes[i]) << c.what << ": box " << i << " within the body";
    for (int j = 0; j < i; ++j) {
      // Each pair is compared, not only neighbours in the list, since boxes can stand side by side
      // on one line. Shaving 0.01 off one of them lets edges touch.
      EXPECT_FALSE(boxes[i].intersects(boxes[j].adjusted(0.01, 0.01, -0.01, -0.01)))
          << c.what << ": boxes " << j << ", " << i;
    }
  }
  QTextDocument *document = body.document();
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    const QTextLayout *layout = block.layout();
    // A left margin of at least 12, the side inset of a code block, marks the blocks that came
    // from a <pre>.
    const bool inCodeBlock = block.blockFormat().leftMargin() >= 12;
    // Kept across the fragments of a block: code with a link inside may be split into several
    // fragments but has only one first letter.
    bool afterCode = false;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      // The document no longer knows the <code> element, so code is recognised by its font family.
      const bool code =
          fragment.charFormat().fontFamilies().toStringList().contains(QStringLiteral("monospace"));
      // Qt would paint a background brush as a plain rectangle behind the letters, under the
      // body's own boxes.
      EXPECT_FALSE(fragment.charFormat().hasProperty(QTextFormat::BackgroundBrush))
          << c.what << ": no square band of fill";
      for (int i = fragment.position(); i < fragment.position() + fragment.length(); ++i) {
        const int at = i - block.position();
        // The state is updated before spaces are skipped. With two pieces of code that have only a
        // space between them, that space ends the first, and the second gets its own first letter.
        const bool first = code && !afterCode;
        afterCode = code;
        // A space at the point where a line wraps can hang past the end of the line, so only
        // visible letters are placed.
        if (block.text().at(at).isSpace())
          continue;
        const QTextLine line = layout->lineForTextPosition(at);
        // Half a pixel to the right of the letter's edge, so that the probe is inside this letter
        // and not on the border with the one before.
        const qreal x = line.cursorToX(at) + 0.5;
        const QPointF mid = layout->position() + QPointF(x, line.y() + line.height() / 2);
        const auto in =
            std::find_if(boxes.begin(), boxes.end(), [&](const QRectF &b) { return b.contains(mid); });
        const std::string letter = block.text().mid(at, 1).toStdString();
        // Code inside a <pre> has the same font as inline code, so the block's margin has to
        // decide that its letters belong to no inline box.
        if (!code || inCodeBlock) {
          EXPECT_EQ(in, boxes.end()) << c.what << ": '" << letter << "' at " << at << " outside the boxes";
          continue;
        }
        ASSERT_NE(in, boxes.end()) << c.what << ": '" << letter << "' at " << at << " in a box";
        // Room before the code's first letter (a line that the code wraps
        // onto starts at its box's side).
        if (first) {
          const qreal left = layout->position().x() + line.cursorToX(at);
          // With a box that starts at x 50, the first letter may start at 53.99 or further right.
          EXPECT_GE(left, in->left() + pad - 0.01) << c.what << ": room before '" << letter << "'";
        }
      }
    }
  }
}

// The three boxes of the wrapping row come from the width of 240 and the width of the letters, so
// another width or font can change that number.
INSTANTIATE_TEST_SUITE_P(
    Cases, InlineCodeBoxes,
    ::testing::Values(InlineCodeCase{"plain text has none", "text only", 0},
                      InlineCodeCase{"between words", "connect <code>Slack</code> now", 1},
                      InlineCodeCase{"opening the line", "<code>make</code> builds it", 1},
                      InlineCodeCase{"two of them", "run <code>a</code> then <code>b</code> twice", 2},
                      InlineCodeCase{"with a link inside",
                                     "see <code><a href=\"https://e.com\">e.com</a></code> ok", 1},
                      InlineCodeCase{"wrapping over lines",
                                     "then <code>SELECT id, name, email FROM users WHERE active = 1 ORDER BY "
                                     "name</code> done",
                                     3},
                      InlineCodeCase{"in a code block", "<pre><code>code a = 1;</code></pre>", 0}));

} // namespace
} // namespace zarizo
