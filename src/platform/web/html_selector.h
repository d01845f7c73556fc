#pragma once

#include "platform/web/html_dom.h"

#include <QString>

#include <vector>

namespace zarizo {

// A list of simple CSS selectors ("p", ".gmail_quote", "#main",
// "[data-outlook-triage=\"container\"]", "div.note[title]", "a, b"): each is
// an optional tag with classes, ids and attribute tests, no combinators.
// Tags and attribute names compare without case; classes, ids and values
// exactly.
class HtmlSelector {
public:
  // A selector that cannot be read matches nothing.
  explicit HtmlSelector(const QString &text);

  bool isValid() const { return valid_; }
  bool matches(const HtmlNode &node) const;
  // Matching elements below root (root excluded), in document order.
  std::vector<HtmlNode *> selectAll(HtmlNode &root) const;
  HtmlNode *selectFirst(HtmlNode &root) const;

private:
  struct Attribute {
    QString name;
    std::optional<QString> value;
  };
  struct Compound {
    QString tag; // empty: any
    std::vector<QString> classes;
    std::vector<QString> ids;
    std::vector<Attribute> attributes;
  };
  static bool matches(const Compound &compound, const HtmlNode &node);
  std::vector<Compound> compounds_;
  bool valid_ = true;
};

} // namespace zarizo
