/*
 * Checks HtmlSanitizer by comparing its output exactly with expected markup, and by parsing that
 * output again. A table of named cases runs as one parameterized test each, with elements,
 * attributes and addresses that must go next to markup that must come through. A second test takes
 * input whose tree a page could read back differently and requires output that survives both
 * another parse and another sanitizing. The last test calls the address check alone, with and
 * without the allowance for pictures.
 */
#include "platform/web/html_sanitizer.h"

#include "platform/web/html_dom.h"

#include "support/print_qstring.h"

#include <gtest/gtest.h>

#include <string_view>

using namespace zarizo;

namespace {

struct SanitizeCase {
  // Becomes part of the test's name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char *name;
  const char *input;
  // Compared character by character, so it must use the serializer's spelling: double quotes
  // around values, and a bare attribute such as lazy written with an empty value.
  const char *expected;
};

// An empty fixture that only carries the case as its parameter; no state passes from one case to
// the next.
class Sanitizer : public ::testing::TestWithParam<SanitizeCase> {};

TEST_P(Sanitizer, Cleans) {
  const SanitizeCase &c = GetParam();
  EXPECT_EQ(HtmlSanitizer::sanitize(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected));
}

// Elements leave in two ways. A script, object, button or svg goes with its content, while a form,
// o:p or custom-tag goes and its children stay, which is why the form case leaves just "t". A
// refused address costs only its own attribute and the element remains, but one refused part in a
// style drops the whole style attribute.
const SanitizeCase kCases[] = {
    {"keeps_formatting",
     "<p style=\"color: red\">Hi <b>you</b> <a href=\"https://x.test/a?b=1&amp;c=2\">link</a></p>",
     "<p style=\"color: red\">Hi <b>you</b> <a href=\"https://x.test/a?b=1&amp;c=2\">link</a></p>"},
    {"script_removed", "a<script>alert(1)</script>b", "ab"},
    {"script_in_head", "<html><head><script>x()</script><style>p{}</style></head><body>t</body></html>", "t"},
    {"style_element", "<style>body{display:none}</style>x", "x"},
    {"event_handlers",
     "<img src=\"cid:1\" onerror=\"alert(1)\" onload=x><div onclick=\"y\" class=\"c\">d</div>",
     "<img src=\"cid:1\"><div class=\"c\">d</div>"},
    {"javascript_link", "<a href=\"javascript:alert(1)\">x</a>", "<a>x</a>"},
    {"javascript_mixed_case_and_tabs", "<a href=\" JaVa\tScRiPt:alert(1)\">x</a>", "<a>x</a>"},
    {"javascript_entities", "<a href=\"&#106;avascript&colon;alert(1)\">x</a>", "<a>x</a>"},
    {"vbscript_link", "<a href=\"vbscript:msgbox\">x</a>", "<a>x</a>"},
    {"data_link", "<a href=\"data:text/html;base64,PHNjcmlwdD4=\">x</a>", "<a>x</a>"},
    {"data_image_on_img", "<img src=\"data:image/png;base64,iVBORw0KGgo=\">",
     "<img src=\"data:image/png;base64,iVBORw0KGgo=\">"},
    {"svg_data_image", "<img src=\"data:image/svg+xml;base64,PHN2Zz4=\">", "<img>"},
    {"relative_and_mail_links", "<a href=\"/x\">a</a><a href=\"mailto:a@b.c\">b</a>",
     "<a href=\"/x\">a</a><a href=\"mailto:a@b.c\">b</a>"},
    {"iframe_object_embed",
     "<iframe src=\"https://x\"></iframe><object data=\"y\">o</object><embed src=\"z\">e", "e"},
    {"forms_and_controls", "<form action=\"https://evil\"><input value=\"p\"><button>b</button>t</form>",
     "t"},
    {"svg_and_math",
     "<svg><script>alert(1)</script><a xlink:href=\"javascript:x\">s</a></svg><math>m</math>k", "k"},
    {"meta_refresh_and_base",
     "<meta http-equiv=\"refresh\" content=\"0;url=https://evil\"><base href=\"https://e/\">q", "q"},
    {"unknown_wrappers_unwrapped", "<o:p>keep</o:p><custom-tag><b>me</b></custom-tag>", "keep<b>me</b>"},
    {"comments_removed", "a<!-- <script>x</script> -->b<!--[if mso]><p>c</p><![endif]-->", "ab"},
    {"style_with_expression", "<p style=\"width: expression(alert(1))\">x</p>", "<p>x</p>"},
    {"style_with_script_url", "<p style=\"background: url('javascript:alert(1)')\">x</p>", "<p>x</p>"},
    {"style_with_escape", "<p style=\"background:u\\72l(javascript:x)\">x</p>", "<p>x</p>"},
    {"style_with_web_image", "<p style=\"background:url(https://x.test/a.png)\">x</p>",
     "<p style=\"background:url(https://x.test/a.png)\">x</p>"},
    {"ids_and_names_dropped", "<div id=\"body\" name=\"n\" title=\"t\">x</div>", "<div title=\"t\">x</div>"},
    {"href_only_on_links", "<div href=\"https://x\" src=\"https://y\">x</div>", "<div>x</div>"},
    // The markup hidden in the attribute stays text, escaped, wherever the
    // parser puts the element.
    {"noscript_mxss_in_head", "<noscript><p title=\"</noscript><img src=x onerror=alert(1)>\"></noscript>",
     "<p title=\"&lt;/noscript&gt;&lt;img src=x onerror=alert(1)&gt;\"></p>"},
    {"noscript_mxss_in_body", "x<noscript><p title=\"</noscript><img src=x onerror=alert(1)>\"></noscript>",
     "x"},
    {"text_is_escaped", "<p>&lt;script&gt;alert(1)&lt;/script&gt;</p>",
     "<p>&lt;script&gt;alert(1)&lt;/script&gt;</p>"},
    // The lazy-image script's attributes stay; its source only as a picture's source would.
    {"lazy_image_kept", "<img lazy data-src=\"https://x.test/a.png\" loading=\"lazy\">",
     "<img lazy=\"\" data-src=\"https://x.test/a.png\" loading=\"lazy\">"},
    {"lazy_background_kept", "<div lazy data-src=\"https://x.test/bg.png\">x</div>",
     "<div lazy=\"\" data-src=\"https://x.test/bg.png\">x</div>"},
    {"lazy_raster_data_image_kept", "<img lazy data-src=\"data:image/png;base64,iVBORw0KGgo=\">",
     "<img lazy=\"\" data-src=\"data:image/png;base64,iVBORw0KGgo=\">"},
    {"lazy_script_source_dropped", "<img lazy data-src=\"javascript:alert(1)\">", "<img lazy=\"\">"},
    {"lazy_svg_source_dropped", "<div lazy data-src=\"data:image/svg+xml;base64,PHN2Zz4=\">x</div>",
     "<div lazy=\"\">x</div>"},
    {"lazy_file_source_dropped", "<img lazy data-src=\"file:///etc/passwd\">", "<img lazy=\"\">"},
    {"attribute_breakout", "<img alt='\"><script>alert(1)</script>'>",
     "<img alt=\"&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;\">"},
};
// Names each instance after its case, as in Html/Sanitizer.Cleans/script_removed, so that a single
// case can be picked with a test filter.
INSTANTIATE_TEST_SUITE_P(Html, Sanitizer, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

// What a page makes of the markup: read in standards mode, as our pages
// are, and written out again.
QString readBack(const QString &markup) {
  // Without the doctype the parser would work in quirks mode, where a table does not close an open
  // paragraph, and the tree would not be the one a page builds.
  HtmlDocument doc = HtmlDocument::parse(QStringLiteral("<!DOCTYPE html>") + markup);
  // Only the body's children are written, because the sanitizer's output is a fragment without
  // html or body around it.
  return doc.body() ? serializeChildren(*doc.body()) : QString();
}

// Trees the unwrapping or a quirks-mode parse leaves, which a page reads as
// another tree: the output is one a page reads back as itself, and
// sanitizing it again changes nothing.
TEST(HtmlSanitizer, OutputReadsBackAsItselfAndIsStable) {
  using namespace std::string_view_literals;
  // Take the heading case: the o:p between h1 and h2 is unwrapped, so h2 would stand directly
  // inside h1. A page closes an open h1 when it meets the start of h2, and would read two headings
  // side by side instead of one inside the other.
  const struct {
    const char *name;
    // Keeps the length beside the text, since the fuzzed input holds zero bytes at which a plain C
    // string would end.
    std::string_view input;
  } cases[] = {
      {"found by fuzzing", "<<p\v\0<\0p><p>"sv},
      {"paragraph in paragraph", "<p>a<marquee><p>b</p></marquee>c</p>"sv},
      {"heading in heading", "<h1>a<o:p><h2>b</h2></o:p></h1>"sv},
      {"item in item", "<ul><li>a<fieldset><li>b</li></fieldset></li></ul>"sv},
      {"link in link",
       "<a href=\"https://a.test\">a<marquee><a href=\"https://b.test\">b</a></marquee></a>"sv},
      {"table in paragraph of a quirks-mode mail", "<p>a<table><tr><td>b</td></tr></table>c</p>"sv},
      {"leading line break of a pre", "<pre>\n\nx</pre>"sv},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The size is passed on for the same reason; fromUtf8 with the pointer alone would stop at the
    // first zero byte.
    const QString out = HtmlSanitizer::sanitize(QString::fromUtf8(c.input.data(), qsizetype(c.input.size())));
    // Equality needs both the same tree and the same spelling of quotes and escapes, as the output
    // is parsed and written out again.
    EXPECT_EQ(readBack(out), out);
    EXPECT_EQ(HtmlSanitizer::sanitize(out), out);
  }
}

// A scheme is matched whatever its case, and a control character in front does not hide it. In
// "page/x:y" the colon comes after a slash, so it ends no scheme and the address counts as
// relative.
TEST(HtmlSanitizer, SafeUrls) {
  const struct {
    const char *url;
    // Whether the address is a picture's source. The same gif data address passes with it and
    // fails without it, and data:text/html fails even with it.
    bool image;
    bool safe;
  } cases[] = {
      {"https://a.test", false, true},
      {"HTTP://a.test", false, true},
      {"cid:abc@x", false, true},
      {"tel:+123", false, true},
      {"#top", false, true},
      {"page/x:y", false, true},
      {"javascript:x", false, false},
      {"\x01javascript:x", false, false},
      {"file:///etc/passwd", false, false},
      {"data:image/gif;base64,R0lG", true, true},
      {"data:image/gif;base64,R0lG", false, false},
      {"data:text/html,x", true, false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(HtmlSanitizer::isSafeUrl(QString::fromLatin1(c.url), c.image), c.safe) << c.url;
}

} // namespace
