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

TEST(HtmlEntities, DecodesAsTheHtmlTokenizer) {
  for (const Case &c : kCases) {
    const QString in = QString::fromUtf16(c.in);
    EXPECT_EQ(decodeHtmlCharacterReferences(in), QString::fromUtf16(c.out)) << in.toStdString();
  }
}

} // namespace
} // namespace zarizo
