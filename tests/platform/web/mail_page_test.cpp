/*
 * Checks how a mail's markup becomes the page that is shown. enableDarkMode must mirror the
 * colours in inline styles and bgcolor attributes, force the body to fixed dark colours and leave
 * pictures alone. The colour helpers are checked on their own against known values, and
 * generateHtmlDocument by fragments of the page it builds. The last test holds
 * generateSanitizedHtmlDocument, which takes the raw mail, to the very page that sanitizing first
 * and building second give.
 */
#include "platform/web/mail_page.h"

#include "platform/web/html_sanitizer.h"

#include "support/print_qstring.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zarizo {
namespace {

using namespace HtmlUtils;

// The body of the dark rewrite of one div with the style.
QString darkDivStyle(const QString &style) {
  // The style lands inside a double-quoted attribute, so a double quote in it has to be written as
  // &quot; or it would end the value early.
  const QString body = enableDarkMode(QStringLiteral("<div style=\"%1\">x</div>").arg(style));
  const qsizetype at = body.indexOf(QStringLiteral("<div style=\""));
  // 12 is the length of the searched text, so start is the first character of the style's value.
  const qsizetype start = at + 12;
  return body.mid(start, body.indexOf(u'"', start) - start);
}

// A rewritten declaration comes out as name, colon, one blank and value, while an untouched one
// keeps its own spelling, as "background:url(...)" without a blank shows. A trailing !important is
// kept.
TEST(DarkMode, InlineColoursOfAnElement) {
  // Mirroring keeps hue and saturation and turns lightness l into 100 - l. #336699 has hue 210,
  // saturation 50 and lightness 40; with lightness 60 it is #6699cc. #ff0000 lies at exactly 50
  // and stays, and #808080 at 50.2 moves to 49.8, which is #7f7f7f. Three digits are doubled
  // first, so #abc is read as #aabbcc and gives #334455.
  const std::pair<const char *, const char *> cases[] = {
      {"color:#abc", "color: #334455"},
      {"color: #336699", "color: #6699cc"},
      {"background-color: white", "background-color: #000000"},
      {"color: black", "color: #ffffff"},
      {"color: red", "color: #ffffff"},
      {"color: #ff0000", "color: #ff0000"},
      {"color: rgb(51, 102, 153)", "color: #6699cc"},
      {"color: rgba(0, 0, 0, 0.5)", "color: #ffffff"},
      {"color: #11223344", "color: #bbccdd"},
      {"color: #808080", "color: #7f7f7f"},
      {"color: transparent", "color: transparent"},
      {"color: inherit", "color: inherit"},
      {"color: Transparent", "color: #ffffff"},
      {"color: #000000 !important", "color: #ffffff !important"},
      {"color: #000; margin: 0; color: #fff", "color: #ffffff; margin: 0; color: #ffffff"},
      // A shorthand's colour is its first word; the picture stays.
      {"background: #ffffff url(http://x/a.png)", "background: #000000 url(http://x/a.png)"},
      {"background: white url('a:b.png') no-repeat", "background: #000000 url('a:b.png') no-repeat"},
      {"color : #000", "color : #000"},
      {"", ""},
      // A picture's address is never taken for a colour, nor cut at its colon.
      {"background:url(&quot;https://x/a.png&quot;)", "background:url(&quot;https://x/a.png&quot;)"},
      {"background: url('https://x/a.png') no-repeat", "background: url('https://x/a.png') no-repeat"},
      {"background: image-set('https://x/a.png' 1x)", "background: image-set('https://x/a.png' 1x)"},
      {"background: #ffffff url(https://x/a.png)", "background: #000000 url(https://x/a.png)"},
      {"background: url(https://x/a.png) center no-repeat #fff !important",
       "background: url(https://x/a.png) center no-repeat #000000 !important"},
      {"background: url(https://x/a!b.png) #000", "background: url(https://x/a!b.png) #ffffff"},
  };
  for (const auto &[in, out] : cases)
    EXPECT_EQ(darkDivStyle(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
}

TEST(DarkMode, BodyIsForcedAndBgcolorsMirror) {
  // The body gets fixed colours instead of mirrored ones. A background that is already there is
  // replaced in its place, declarations not yet there are appended, and other declarations such as
  // the margin stay. Its bgcolor is left alone, unlike a cell's.
  EXPECT_EQ(
      enableDarkMode(
          QStringLiteral("<body style=\"margin: 4px; background:#ffffff\" bgcolor=\"#ffffff\">x</body>")),
      QStringLiteral("<body style=\"margin: 4px; background: #3a3a3c!important; color: #ffffff!important; "
                     "background-color: #3a3a3c!important; font-color: #3a3a3c!important\" "
                     "bgcolor=\"#ffffff\">x</body>"));
  // The body keeps its picture and is still forced dark under it.
  EXPECT_EQ(
      enableDarkMode(QStringLiteral("<body style=\"background:url(&quot;https://x/a.png&quot;)\">x</body>")),
      QStringLiteral("<body style=\"background:url(&quot;https://x/a.png&quot;); color: #ffffff!important; "
                     "background-color: #3a3a3c!important; font-color: #3a3a3c!important\">x</body>"));
  // The em and the img stand beside the table as elements that the dark rewrite does not select.
  const QString table =
      enableDarkMode(QStringLiteral("<table><tr><td bgcolor=\"#ffffff\">a</td><td bgcolor=\"#fff\">b</td><td "
                                    "bgcolor=\"transparent\">c</td></tr></table>"
                                    "<em style=\"color:#000\">e</em><img style=\"color:#000\">"));
  EXPECT_TRUE(table.contains(QStringLiteral("bgcolor=\"#000000\""))) << table.toStdString();
  EXPECT_TRUE(table.contains(QStringLiteral("bgcolor=\"#ffffff\" style=\"\">b")))
      << "three digits are not widened here";
  EXPECT_TRUE(table.contains(QStringLiteral("bgcolor=\"transparent\"")));
  // Elements that are not selected keep their style to the letter, even a black text colour that
  // would otherwise turn white.
  EXPECT_TRUE(table.contains(QStringLiteral("<em style=\"color:#000\">")));
  EXPECT_TRUE(table.contains(QStringLiteral("<img style=\"color:#000\">")));
  EXPECT_TRUE(table.contains(QStringLiteral("<table style=\"\">")))
      << "a selected element gets an empty style";
}

// HSL values of the named colours as CSS Color gives them.
TEST(ColourConversion, RgbAndHslAgainstCssColor) {
  struct Case {
    int r, g, b;
    // Hue is in degrees, saturation and lightness in percent.
    double h, s, l;
  };
  // The lightness is the mean of the largest and the smallest channel: for 0, 128, 0 it is 64 of
  // 255, or 25.098 percent. Greys, black and white have no hue of their own and are expected with
  // hue and saturation 0.
  const Case cases[] = {
      {255, 0, 0, 0, 100, 50},
      {0, 255, 0, 120, 100, 50},
      {0, 0, 255, 240, 100, 50},
      {255, 255, 0, 60, 100, 50},
      {0, 255, 255, 180, 100, 50},
      {255, 0, 255, 300, 100, 50},
      {0, 128, 0, 120, 100, 25.098},
      {0, 0, 128, 240, 100, 25.098},
      {128, 0, 0, 0, 100, 25.098},
      {128, 128, 128, 0, 0, 50.196},
      {0, 0, 0, 0, 0, 0},
      {255, 255, 255, 0, 0, 100},
  };
  for (const Case &c : cases) {
    const auto hsl = rgbToHsl(c.r, c.g, c.b);
    EXPECT_NEAR(hsl[0], c.h, 0.01) << c.r << "," << c.g << "," << c.b;
    EXPECT_NEAR(hsl[1], c.s, 0.01);
    EXPECT_NEAR(hsl[2], c.l, 0.01);
    // Goes back from the unrounded values, so that the round trip must end at exactly the channels
    // it began with.
    const auto rgb = hslToRgb(hsl[0], hsl[1], hsl[2]);
    EXPECT_EQ(std::lround(rgb[0]), c.r);
    EXPECT_EQ(std::lround(rgb[1]), c.g);
    EXPECT_EQ(std::lround(rgb[2]), c.b);
  }
  // Text that is no colour, or has too few channels, gives zero for alpha too, which tells it from
  // a colour that was read, with alpha 255 in the cases below.
  EXPECT_EQ(parseColor(QStringLiteral("nope")), (Rgba{0, 0, 0, 0}));
  EXPECT_EQ(parseColor(QStringLiteral("rgb(256, 1)")), (Rgba{0, 0, 0, 0}));
  // A channel past 255 wraps and is not held at the limit: 257 becomes 257 - 256 = 1.
  EXPECT_EQ(parseColor(QStringLiteral("rgb(257, 1, 2)")), (Rgba{1, 1, 2, 255}));
  EXPECT_EQ(parseColor(QStringLiteral("blueAccent")), (Rgba{0x44, 0x8A, 0xFF, 255}));
}

TEST(MailPage, Assembly) {
  // The address in the attribute and the one in the visible text both turn from http to https.
  const QString light =
      generateHtmlDocument(QStringLiteral("<a href=\"http://x\">see http://y</a>"), false, 600, 16);
  EXPECT_TRUE(light.startsWith(QStringLiteral("<!DOCTYPE html><html><head>")));
  EXPECT_TRUE(light.contains(QStringLiteral("<a href=\"https://x\">see https://y</a></body></html>")));
  EXPECT_TRUE(light.contains(QStringLiteral("font-size:16px")));
  // The width is written with one decimal even when it is whole, while the font size above has
  // none.
  EXPECT_TRUE(light.contains(QStringLiteral("min-width:600.0px")));
  EXPECT_TRUE(light.contains(QStringLiteral("::selection{background:#b7d8ff;}")));
  EXPECT_FALSE(light.contains(QStringLiteral("color-scheme")));
  EXPECT_FALSE(light.contains(QStringLiteral("<script"))) << "the viewer runs the lazy-image code itself";
  EXPECT_TRUE(generateHtmlDocument(QStringLiteral("x"), false, 600.5, 16)
                  .contains(QStringLiteral("min-width:600.5px")));
  // Blanks count as content and go into the page unchanged; only the empty string below gets the
  // placeholder.
  EXPECT_TRUE(generateHtmlDocument(QStringLiteral("   "), false, 1, 16)
                  .contains(QStringLiteral("</head>   </body>")));

  const QString dark = generateHtmlDocument(QString(), true, 320, 14);
  EXPECT_TRUE(dark.contains(QStringLiteral("<meta name=\"color-scheme\" content=\"light dark\">")));
  EXPECT_TRUE(dark.contains(QStringLiteral("::selection{background:#66809e;}")));
  // The dark rewrite of the content already brings a whole body, and the page adds its own closing
  // tag after it, hence the two.
  EXPECT_TRUE(
      dark.contains(QStringLiteral("<body style=\"color: #ffffff!important; background: #3a3a3c!important; "
                                   "background-color: #3a3a3c!important; "
                                   "font-color: #3a3a3c!important\">(No Content)</body></body></html>")));
  EXPECT_TRUE(lazyImageScript().contains(QStringLiteral("IntersectionObserver")));
}

// The one-parse page of a raw mail is the page of its sanitized content,
// light and dark, including where a second parse of that content would
// change it (leading blanks, a line feed after <pre>, line breaks).
TEST(MailPage, RawMailInOneParseMatchesSanitizeThenBuild) {
  const char *const mails[] = {
      "",
      "<!-- only a comment -->",
      "<html><head><style>td{color:red}</style><title>T</title></head>"
      "<body style=\"background:#ffffff\" bgcolor=\"#fff\"><p>Hi</p></body></html>",
      "<table bgcolor=\"#f5f5f5\"><tr><td style=\"color:#333333; font-size:14px\">"
      "<span style=\"color:#1a73e8\">Item</span> <a href=\"http://example.com/1\">read http://x</a>"
      "<img src=\"http://example.com/1.png\" width=\"20\"> caf\u00e9 &amp; more</td></tr></table>",
      "   \n  <p>leading blanks</p>  trailing  ",
      "  <o:p> </o:p>  ",
      "<pre>\n\nkept line feed</pre><pre><o:p>\nunwrapped</o:p></pre><pre>\n</pre>",
      "line&#13;&#10;break&#13;alone<span title=\"a&#13;b\">x</span>",
      "htt<o:p></o:p>p://joined.example<font color=\"#000\" style=\"background: white "
      "url(http://a/b.png)\">f</font>",
      "<div onclick=\"x()\" style=\"color: rgb(51, 102, 153) !important\"><script>alert(1)</script>"
      "<form><input value=\"v\">text</form><svg><style>a{}</style></svg></div>",
      "<frameset><frame src=\"a\"></frameset>",
      "<ul><li style=\"color:#000\">one<li>two</ul><blockquote>&lt;b&gt; &nbsp;</blockquote>",
      "<a href=\"javascript:x\">bad</a><img src=\"data:image/png;base64,AA\"><img src=\"data:text/html,x\">",
  };
  // 300 elements are opened and none is closed: 100 o:p that get unwrapped and 200 divs with a
  // colour to mirror. The script, the address and the bold text come after all of them.
  QString deep;
  for (int i = 0; i < 300; ++i)
    deep += i % 3 ? QStringLiteral("<div style=\"color:#000\">") : QStringLiteral("<o:p>");
  deep += QStringLiteral("<script>beyond the depth</script>http://deep<b>x</b>");
  QStringList all;
  for (const char *mail : mails)
    all << QString::fromUtf8(mail);
  // In the first of these a script, a comment and an o:p split the text, which has to come out as
  // the single run "abdef".
  all << deep
      << QStringLiteral("a<script>x</script>b<!-- c -->d<o:p>e</o:p>f <br><hr><wbr><img src=\"http://i\">")
      << QStringLiteral("<pre>&#13;\nx</pre><pre><b>\nbold first</b></pre>");
  for (const QString &html : all) {
    const std::string mail = html.toStdString();
    // The expected page is built by the two-step way, so this shows that both ways agree and not
    // that the page itself is right. A deliberate change to one way has to be made in the other as
    // well.
    for (const bool dark : {false, true})
      EXPECT_EQ(generateSanitizedHtmlDocument(html, dark, 600, 16),
                generateHtmlDocument(HtmlSanitizer::sanitize(html), dark, 600, 16))
          << mail << (dark ? " (dark)" : " (light)");
  }
}

} // namespace
} // namespace zarizo
