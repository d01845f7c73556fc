#pragma once

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

namespace zarizo {

// Places the tags of a chip editor in lines, each tag at most the offered
// width, and the text field after them in the rest of the last line (or on
// a line of its own when less than minTextFieldWidth is left).
struct ChipWrapLayoutDelegate {
  int length = 0;
  double minTextFieldWidth = 1;
  double spacing = 0;

  struct Placement {
    std::vector<QRectF> tags;
    std::optional<QRectF> field;
    QSizeF parentSize;
  };

  // tagSizes are the tags' own sizes (a tag wider than the width is cut to
  // it); fieldHeight is absent when there is no field.
  Placement performLayout(double width, const std::vector<QSizeF> &tagSizes,
                          std::optional<double> fieldHeight) const;

  static QString getTagId(int index) { return QStringLiteral("tag_") + QString::number(index); }
};

// Which way a typed text runs: right to left when its last letter is of a
// right-to-left script.
namespace TextDirectionProbe {
Qt::LayoutDirection getDirectionByEndsText(const QString &text);
}

// Where the suggestion box of a chip editor opens: below the editor unless
// there is more room above, limited to the larger room.
struct ChipSuggestionPlacement {
  bool above = false;
  double maxHeight = 0;
  // The box's top relative to the anchor under the editor (the editor's
  // bottom edge): positive is down.
  double shift = 0;
};
ChipSuggestionPlacement placeChipSuggestions(double editorTop, double editorHeight, double screenHeight,
                                             double bottomInset, int rowCount, double yOffsetOnShowTop,
                                             std::optional<double> customYOffsetOnShowBottom);

} // namespace zarizo
