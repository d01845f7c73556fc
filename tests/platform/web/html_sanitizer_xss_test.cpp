#include "platform/web/html_dom.h"
#include "platform/web/html_sanitizer.h"
#include "platform/web/xss_vectors.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace zarizo;
using namespace zarizo::test;

namespace {

// What may not survive in sanitized output, whichever way it was spelled
// going in: looked for in the parsed result, where entities are decoded.
QStringList findings(const HtmlNode &node) {
  static const QStringList kTags = {"script", "style",  "iframe", "frame", "object", "embed",    "svg",
                                    "math",   "meta",   "base",   "link",  "form",   "noscript", "template",
                                    "input",  "button", "video",  "audio", "source", "marquee"};
  static const QStringList kWords = {"javascript:", "vbscript:", "data:text", "data:image/svg",
                                     "expression(", "@import",   "\\"};
  QStringList found;
  if (node.isElement()) {
    if (kTags.contains(node.tag().toLower()))
      found << QStringLiteral("element <%1>").arg(node.tag());
    for (const HtmlAttribute &a : node.attributes()) {
      const QString name = a.name.toLower();
      if (name.startsWith(QLatin1String("on")) || name == QLatin1String("srcdoc") ||
          name == QLatin1String("formaction") || name == QLatin1String("action"))
        found << QStringLiteral("attribute %1").arg(a.name);
      QString value = a.value.toLower();
      value.remove(QRegularExpression(QStringLiteral("[\\x00-\\x20\\x7f]")));
      for (const QString &word : kWords)
        if (value.contains(word))
          found << QStringLiteral("%1=\"%2\"").arg(a.name, a.value);
    }
  }
  for (const auto &child : node.children())
    found << findings(*child);
  return found;
}

} // namespace

namespace zarizo::test {
void PrintTo(const XssVector &v, std::ostream *os) {
  *os << v.name;
}
} // namespace zarizo::test

namespace {

class SanitizerXss : public ::testing::TestWithParam<XssVector> {};

TEST_P(SanitizerXss, LeavesNothingThatRunsOrLoads) {
  const QString html = xssHtml(GetParam(), QStringLiteral("https://127.0.0.1:9"));
  HtmlDocument raw = HtmlDocument::parse(html);
  // A vector is a threat in the parsed tree, or (split tags) to a filter
  // that reads the text.
  ASSERT_TRUE(!findings(raw.root()).isEmpty() ||
              html.contains(QStringLiteral("<script"), Qt::CaseInsensitive))
      << GetParam().name << ": the check does not see this vector";
  const QString clean = HtmlSanitizer::sanitize(html);
  HtmlDocument parsed = HtmlDocument::parse(clean);
  ASSERT_NE(parsed.body(), nullptr);
  const QStringList left = findings(*parsed.body());
  EXPECT_TRUE(left.isEmpty()) << GetParam().name << ": " << left.join(QStringLiteral(", ")).toStdString()
                              << "\n  in: " << clean.toStdString();
  // Sanitizing twice changes nothing: what the page gets is already stable.
  EXPECT_EQ(HtmlSanitizer::sanitize(clean), clean) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Vectors, SanitizerXss, ::testing::ValuesIn(kXssVectors),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
