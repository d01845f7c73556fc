/*
 * Checks decodeHtmlCharacterReferences against two tables of input and expected text. The first
 * table is written in UTF-16 and the second in UTF-8. Both cover named, decimal and hexadecimal
 * references, names without a semicolon, numbers that stand for no character, and text that must
 * stay as it is.
 */
#include "platform/web/html_entities.h"

#include "support/print_qstring.h"

#include <gtest/gtest.h>

namespace zarizo {
namespace {

struct Case {
  const char16_t *in;
  const char16_t *out;
};

// Expected values as Python's html.unescape gives them (which follows the
// HTML5 tokenizer for text content).
const Case kCases[] = {
    {u"Tom &amp; Jerry", u"Tom & Jerry"},
    {u"&AMP; &amp &ampx", u"& & &x"},
    {u"&notit; &notin;", u"\u00ACit; \u2209"},
    {u"&nGt;", u"\u226B\u20D2"},
    {u"&CounterClockwiseContourIntegral;", u"\u2233"},
    {u"&#38;&#x26;&#X26", u"&&&"},
    {u"&#128;&#x9F;", u"\u20AC\u0178"},
    {u"&#0;&#xD800;&#x110000;&#99999999999;", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {u"&#x1F600;", u"\U0001F600"},
    {u"&#; &#x; &unknown; & done &", u"&#; &#x; &unknown; & done &"},
    {u"&amp;lt;", u"&lt;"},
};

// Decoding is a single pass: "&amp;lt;" gives "&lt;" and stops there. Numbers 128 and 0x9F go
// through the windows-1252 table of the HTML standard, while zero, a surrogate and numbers above
// 0x10FFFF give U+FFFD.
TEST(HtmlEntities, DecodesAsTheHtmlTokenizer) {
  for (const Case &c : kCases) {
    const QString in = QString::fromUtf16(c.in);
    EXPECT_EQ(decodeHtmlCharacterReferences(in), QString::fromUtf16(c.out)) << in.toStdString();
  }
}

// Cases chat snippets lean on.
TEST(HtmlEntities, DecodesChatSnippetsAsHtmlTextContentDoes) {
  // Hides the UTF-16 Case of the namespace inside this test.
  struct Case {
    const char *in;
    const char *out;
  };
  // The braced list lives until the loop ends, so the reference stays valid.
  for (const Case &c : {
           Case{"a &amp; b &lt;i&gt; &quot;q&quot; &#39;", "a & b <i> \"q\" '"},
           Case{"&eacute;t&eacute; &hellip;", "été …"},
           Case{"&#x1F600; &#128512; &#X41;", "\U0001F600 \U0001F600 A"},
           Case{"&#0; &#xD800; &#x110000; &#99999999999;", "\uFFFD \uFFFD \uFFFD \uFFFD"},
           Case{"&#128; &#x9F;", "\u20AC \u0178"},
           Case{"&NotEqualTilde; &fjlig;", "\u2242\u0338 fj"},
           // Legacy names also without ";", the longest known name wins.
           Case{"&amp &copy2025 &notin; &notit", "& \u00A92025 \u2209 \u00ACit"},
           // Not references: stay as they are.
           Case{"&unknown; & &; &#; &#x; AT&T", "&unknown; & &; &#; &#x; AT&T"},
           Case{"&amp;amp;", "&amp;"},
           Case{"&#65", "A"},
       })
    EXPECT_EQ(decodeHtmlCharacterReferences(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

} // namespace
} // namespace zarizo
