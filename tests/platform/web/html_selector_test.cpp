/*
 * Checks HtmlSelector by running a list of selectors over one small document and comparing the
 * matched elements in document order.
 */
#include "platform/web/html_selector.h"

#include "support/print_qstring.h"

#include <gtest/gtest.h>

namespace zarizo {
namespace {

// The ids of the matching elements, in document order.
QStringList ids(const char *html, const char *selector) {
  HtmlDocument doc = HtmlDocument::parse(QString::fromUtf8(html));
  QStringList out;
  // The result holds strings and not nodes, so nothing points into doc after the return. An
  // element without data-n appears under its tag, which makes an unexpected match visible.
  for (HtmlNode *node : HtmlSelector(QString::fromUtf8(selector)).selectAll(doc.root()))
    out.append(node->attribute(QStringLiteral("data-n")).value_or(node->tag()));
  return out;
}

TEST(HtmlSelector, MatchesSimpleSelectorsAndLists) {
  // The double blank in the first class tests the splitting into names, and the upper-case P must
  // still match the selector p, while the classes a and A stay apart.
  const char *html = R"(<div data-n="1" class="a  gmail_quote"><p data-n="2" id="x">t</p></div>)"
                     R"(<blockquote data-n="3" data-outlook-triage="container" class="b"></blockquote>)"
                     R"(<P data-n="4" class="A"></P>)";
  struct Case {
    const char *selector;
    QStringList expected;
  };
  // An empty or malformed selector is expected to match nothing.
  const Case cases[] = {
      {"p", {"2", "4"}},
      {".gmail_quote", {"1"}},
      {".a", {"1"}},
      {".A", {"4"}},
      {"#x", {"2"}},
      {"p#x", {"2"}},
      {"div#x", {}},
      {"[data-outlook-triage=\"container\"]", {"3"}},
      {"[data-outlook-triage='other']", {}},
      {"[id]", {"2"}},
      {"blockquote.b[data-n=3]", {"3"}},
      {"blockquote, .gmail_quote", {"1", "3"}},
      {"", {}},
      {"p >", {}},
      {"[unclosed", {}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ids(html, c.selector), c.expected) << c.selector;
}

} // namespace
} // namespace zarizo
