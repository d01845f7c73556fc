#include "platform/web/html_dom.h"

#include "support/print_qstring.h"

#include <gtest/gtest.h>

#include <string_view>

using namespace zarizo;

namespace {

TEST(HtmlDocument, ParsesIntoHtmlHeadAndBodyAndSerializesBack) {
  HtmlDocument doc = HtmlDocument::parse(
      QStringLiteral("<!DOCTYPE html><title>T</title><p class=\"a\">Hi <b>there</b><br>you &amp; me</p>"));
  ASSERT_NE(doc.head(), nullptr);
  ASSERT_NE(doc.body(), nullptr);
  EXPECT_EQ(doc.root().doctype(), QStringLiteral("html"));
  EXPECT_EQ(serializeChildren(*doc.body()),
            QStringLiteral("<p class=\"a\">Hi <b>there</b><br>you &amp; me</p>"));
  EXPECT_EQ(doc.body()->textContent(), QStringLiteral("Hi thereyou & me"));
  EXPECT_EQ(serializeHtml(doc.root()).left(15), QStringLiteral("<!DOCTYPE html>"));
}

TEST(HtmlDocument, RepairsBrokenMarkupAsBrowsersDo) {
  const struct {
    const char *input;
    const char *body;
  } cases[] = {
      {"<p>one<p>two", "<p>one</p><p>two</p>"},
      {"<b><i>x</b>y</i>", "<b><i>x</i></b><i>y</i>"},
      {"<table><td>cell</table>", "<table><tbody><tr><td>cell</td></tr></tbody></table>"},
      {"a < b > c", "a &lt; b &gt; c"},
      {"<img src=x alt='say \"hi\"'>", "<img src=\"x\" alt=\"say &quot;hi&quot;\">"},
      {"caf\xc3\xa9\xc2\xa0!", "caf\xc3\xa9&nbsp;!"},
  };
  for (const auto &c : cases) {
    HtmlDocument doc = HtmlDocument::parse(QString::fromUtf8(c.input));
    EXPECT_EQ(serializeChildren(*doc.body()), QString::fromUtf8(c.body)) << c.input;
  }
}

// An element the parser does not know is named as the tokenizer read its
// tag: a vertical tab or a NUL is part of the name, so "<p\v>" is no <p>,
// as it is not one to the parser (which lets a real <p> nest in it).
TEST(HtmlDocument, UnknownElementsKeepTheNameTheParserRead) {
  const struct {
    std::string_view input;
    const char16_t *tag;
  } cases[] = {
      {std::string_view("<p\vx>a</p\vx>", 12), u"p\vx"},
      {std::string_view("<p\0>a", 5), u"p\uFFFD"},
      {std::string_view("<O:P>a</O:P>", 12), u"o:p"},
      {std::string_view("<custom-Tag\tid=x>a", 18), u"custom-tag"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.input));
    HtmlDocument doc = HtmlDocument::parse(QString::fromUtf8(c.input.data(), qsizetype(c.input.size())));
    ASSERT_NE(doc.body(), nullptr);
    ASSERT_FALSE(doc.body()->children().empty());
    EXPECT_EQ(doc.body()->children().front()->tag(), QString::fromUtf16(c.tag));
  }
}

TEST(HtmlDocument, RawTextStaysRaw) {
  HtmlDocument doc = HtmlDocument::parse(QStringLiteral("<style>a > b { color: red }</style><p>x</p>"));
  EXPECT_EQ(serializeChildren(*doc.head()), QStringLiteral("<style>a > b { color: red }</style>"));
}

// The parser drops the line break that opens a <pre>, <textarea> or
// <listing>; the text's own first line break is kept through a round trip.
TEST(HtmlDocument, LineBreaksThatOpenPreformattedTextSurviveARoundTrip) {
  const char *const inputs[] = {"<pre>\n\nx</pre>",           "<pre>\n\n</pre>",
                                "<pre>\r\n\r\n\r\ny</pre>",   "<listing>\n\nz</listing>",
                                "<textarea>\n\nt</textarea>", "<pre>\nx</pre>"};
  for (const char *input : inputs) {
    SCOPED_TRACE(input);
    HtmlDocument doc = HtmlDocument::parse(QString::fromUtf8(input));
    const QString once = serializeChildren(*doc.body());
    HtmlDocument again = HtmlDocument::parse(QStringLiteral("<!DOCTYPE html>") + once);
    EXPECT_EQ(serializeChildren(*again.body()), once);
    EXPECT_EQ(again.body()->textContent(), doc.body()->textContent());
  }
  HtmlDocument doc = HtmlDocument::parse(QStringLiteral("<pre>\n\nx</pre>"));
  EXPECT_EQ(serializeChildren(*doc.body()), QStringLiteral("<pre>\n\nx</pre>"));
}

TEST(HtmlNode, EditsInPlace) {
  HtmlDocument doc = HtmlDocument::parse(QStringLiteral("<div id=d><span>a</span><span>b</span></div>"));
  HtmlNode *div = doc.body()->firstElementByTag(QStringLiteral("div"));
  ASSERT_NE(div, nullptr);
  EXPECT_EQ(div->attribute(QStringLiteral("id")), QStringLiteral("d"));
  div->setAttribute(QStringLiteral("title"), QStringLiteral("t"));
  div->removeAttribute(QStringLiteral("id"));
  EXPECT_EQ(div->elementsByTag(QStringLiteral("span")).size(), 2u);
  div->elementsByTag(QStringLiteral("span"))[0]->unwrap();
  div->elementsByTag(QStringLiteral("span"))[0]->remove();
  div->appendChild(HtmlNode::textNode(QStringLiteral("<c>")));
  EXPECT_EQ(serializeChildren(*doc.body()), QStringLiteral("<div title=\"t\">a&lt;c&gt;</div>"));
}

TEST(HtmlDocument, DeepNestingIsFlattenedNotFatal) {
  // Deeper than the tree keeps, but within what is parsed as markup.
  QString html;
  for (int i = 0; i < 600; ++i)
    html += QStringLiteral("<div>");
  html += QStringLiteral("deep");
  HtmlDocument doc = HtmlDocument::parse(html);
  int levels = 0;
  const HtmlNode *node = doc.body();
  while (node && !node->children().empty() && node->children().front()->isElement()) {
    node = node->children().front().get();
    ++levels;
  }
  EXPECT_LT(levels, HtmlDocument::kMaxDepth);
  EXPECT_EQ(doc.body()->textContent(), QStringLiteral("deep"));
  EXPECT_FALSE(serializeHtml(doc.root()).isEmpty());
}

TEST(HtmlDocument, AbsurdNestingIsReadAsText) {
  QString html;
  for (int i = 0; i < 50000; ++i)
    html += QStringLiteral("<div><br>");
  html += QStringLiteral("a &amp; b");
  HtmlDocument doc = HtmlDocument::parse(html);
  EXPECT_EQ(serializeChildren(*doc.body()), QStringLiteral("a &amp; b"));
}

TEST(HtmlEscape, EscapesMarkupAndQuotes) {
  EXPECT_EQ(htmlEscape(QStringLiteral("<a href=\"x\">Tom & 'Jerry'</a>")),
            QStringLiteral("&lt;a href=&quot;x&quot;&gt;Tom &amp; &#39;Jerry&#39;&lt;/a&gt;"));
}

} // namespace
