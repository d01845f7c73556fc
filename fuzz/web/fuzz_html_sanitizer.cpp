// libFuzzer target over the HTML sanitizer, which takes mail bodies from
// anyone. Whatever comes in, the sanitized markup is one a page reads back
// as the very tree that was checked (read in standards mode, as our pages
// are), sanitizing it again changes nothing, and the page's tree holds no
// element that runs code or loads a page and no event handler. The input is
// the HTML, as UTF-8.
#include "platform/web/html_dom.h"
#include "platform/web/html_sanitizer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>

using namespace zarizo;

namespace {

[[noreturn]] void fail(const char *what, const QString &detail, const QString &input) {
  std::fprintf(stderr, "%s: %s\nfrom: %s\n", what, detail.toUtf8().constData(), input.toUtf8().constData());
  std::abort();
}

const std::set<QString> &forbiddenElements() {
  static const std::set<QString> tags = {"script", "style",    "iframe",   "frame",    "object",
                                         "embed",  "svg",      "math",     "link",     "meta",
                                         "base",   "form",     "input",    "textarea", "select",
                                         "button", "template", "noscript", "xmp",      "plaintext"};
  return tags;
}

void expectHarmless(const HtmlNode &node, const QString &input) {
  for (const auto &child : node.children()) {
    if (child->type() == HtmlNode::Type::comment)
      fail("a comment came out", child->text(), input);
    if (!child->isElement())
      continue;
    if (child->ns() != HtmlNamespace::html || forbiddenElements().count(child->tag()))
      fail("an element that may run or load came out", child->tag(), input);
    for (const auto &attribute : child->attributes())
      if (attribute.name.startsWith(QLatin1String("on")))
        fail("an event handler came out", attribute.name, input);
    expectHarmless(*child, input);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QString input = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
  const QString out = HtmlSanitizer::sanitize(input);
  HtmlDocument page = HtmlDocument::parse(QStringLiteral("<!DOCTYPE html>") + out);
  if (!page.body())
    fail("the page has no body", out, input);
  const QString readBack = serializeChildren(*page.body());
  if (readBack != out)
    fail("the page reads another tree", readBack + QStringLiteral("\nnot: ") + out, input);
  const QString again = HtmlSanitizer::sanitize(out);
  if (again != out)
    fail("sanitizing twice changes the markup", again + QStringLiteral("\nnot: ") + out, input);
  expectHarmless(*page.body(), input);
  return 0;
}
