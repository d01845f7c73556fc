#pragma once

#include "config/theme/text_style.h"

#include <QString>

#include <optional>
#include <vector>

namespace zarizo {

// Rich inline text: a tree of spans in which a span's style applies to its
// text and is inherited by its children (which may override parts of it).
struct InlineSpan {
  enum class Kind {
    text, // styled text and/or children
    link, // a pressable inline link to url, showing its children
    code, // an inline code box showing its children
  };

  Kind kind = Kind::text;
  QString text;
  // Style changes of this span. Only the set fields apply.
  std::optional<QColor> color;
  std::optional<int> fontWeight;
  bool italic = false;
  bool lineThrough = false;
  std::optional<QColor> background;
  QString url;
  std::vector<InlineSpan> children;

  bool operator==(const InlineSpan &) const = default;

  static InlineSpan plain(const QString &text) {
    InlineSpan s;
    s.text = text;
    return s;
  }
};

using InlineSpans = std::vector<InlineSpan>;

// One run of text with everything that applies to it, in reading order.
struct StyledRun {
  QString text;
  std::optional<QColor> color;
  int fontWeight = 400;
  bool italic = false;
  bool lineThrough = false;
  std::optional<QColor> background;
  QString url; // of the enclosing link, if any
  bool code = false;
  bool operator==(const StyledRun &) const = default;
};

// The leaves of the tree with the styles they inherit.
std::vector<StyledRun> flattenSpans(const InlineSpans &spans, int baseWeight = 400);
QString plainText(const InlineSpans &spans);
// Qt rich text for a QLabel or QTextDocument, on top of base. Links become
// anchors that the label reports through linkActivated.
QString spansToHtml(const InlineSpans &spans, const TextStyle &base);

} // namespace zarizo
