#include "platform/web/html_entities.h"

#include "support/print_qstring.h"

#include <gtest/gtest.h>

namespace zarizo {
namespace {

TEST(HtmlEntities, DecodesAsHtmlTextContentDoes) {
  struct Case {
    const char *in;
    const char *out;
  };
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
    EXPECT_EQ(decodeHtmlEntities(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

} // namespace
} // namespace zarizo
