/*
 * Works out geometry for the tag editor without touching widgets: tags run left to right and wrap,
 * with the text field after the last one, and the suggestion box goes to the roomier side of the
 * editor. It also picks a text's reading direction.
 */
#include "components/controls/tag_editor/chip_wrap_layout.h"

#include <algorithm>
#include <numeric>

namespace zarizo {

namespace {
constexpr double kChipRowHeight = 46;
}

ChipWrapLayoutDelegate::Placement
ChipWrapLayoutDelegate::performLayout(double width, const std::vector<QSizeF> &tagSizes,
                                      std::optional<double> fieldHeight) const {
  Placement out;
  double x = 0;
  double y = 0;
  // A new line starts below the tallest child of the line before, so tags
  // of different heights never overlap.
  double lineHeight = 0;
  double lineSum = 0;
  int onLine = 0;
  const int count = std::min<int>(length, int(tagSizes.size()));
  for (int i = 0; i < count; ++i) {
    // A tag wider than the line is cut to the line's width.
    const QSizeF size(std::min(tagSizes[i].width(), width), tagSizes[i].height());
    // Three tags of 120 in a width of 300 without spacing: two make 240, a third would make 360
    // and wraps. The first tag on a line never wraps.
    if (onLine > 0 && lineSum + size.width() + spacing * onLine > width) {
      x = 0;
      y += lineHeight;
      lineHeight = 0;
      lineSum = 0;
      onLine = 0;
    }
    out.tags.emplace_back(QPointF(x, y), size);
    x += size.width() + spacing;
    lineSum += size.width();
    lineHeight = std::max(lineHeight, size.height());
    ++onLine;
  }
  if (!fieldHeight) {
    out.parentSize = QSizeF(width, y + lineHeight);
    return out;
  }
  // If less than the minimum is left, the sum exceeds the width and the field gets a full line
  // below.
  const double room = std::max(width - x, minTextFieldWidth);
  if (x + room > width) {
    out.field = QRectF(0, y + lineHeight, width, *fieldHeight);
  } else {
    out.field = QRectF(x, y, room, *fieldHeight);
  }
  out.parentSize = QSizeF(width, out.field->bottom());
  return out;
}

namespace TextDirectionProbe {
Qt::LayoutDirection getDirectionByEndsText(const QString &text) {
  // Read from the end, so the last letter typed decides.
  for (auto it = text.crbegin(); it != text.crend(); ++it) {
    switch (it->direction()) {
    case QChar::DirR:
    case QChar::DirAL:
      return Qt::RightToLeft;
    case QChar::DirL:
      return Qt::LeftToRight;
    default:
      break; // digits, spaces and punctuation take the direction around them
    }
  }
  return Qt::LeftToRight;
}
} // namespace TextDirectionProbe

ChipSuggestionPlacement placeChipSuggestions(double editorTop, double editorHeight, double screenHeight,
                                             double bottomInset, int rowCount, double yOffsetOnShowTop,
                                             std::optional<double> customYOffsetOnShowBottom) {
  const double below = screenHeight - bottomInset - editorTop - editorHeight;
  const double above = editorTop;
  ChipSuggestionPlacement out;
  out.above = above > below;
  out.maxHeight = std::max(above, below);
  if (out.above)
    out.shift = -(std::min(rowCount * kChipRowHeight, out.maxHeight) + yOffsetOnShowTop + kChipRowHeight);
  else
    out.shift = customYOffsetOnShowBottom.value_or(0);
  return out;
}

} // namespace zarizo
