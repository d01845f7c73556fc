#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace zarizo {

// Where a popup is placed relative to its anchor: below it, to its right,
// or (point, top) at the pointer.
enum class PopupMenuLocation { point, bottom, right, top };

// What opens the popup of a ContextMenuZone; none never opens it.
enum class MenuOpenTrigger { none, tap, longPress, secondaryTap };

// Inputs of a popup's placement. Window figures (size, insets, position)
// are in window units; width and heights are in zoomed units.
struct ContextMenuLayoutInput {
  QSizeF window;
  double paddingTop = 0;
  double paddingBottom = 0;
  double z = 1;
  QPointF position;
  double width = 320;
  std::optional<double> height;
  // The content's last measured height (0 before it has been measured).
  double reportedHeight = 0;
  bool anchored = false;
  std::optional<PopupMenuLocation> popupMenuLocation;
  std::optional<QSizeF> popupParentSize;
  // A popup below its anchor that does not fit stays below, cut to the room
  // there (its content scrolls), instead of moving above the anchor.
  bool belowOnly = false;
};

// The popup box's distances from the edges of the window's safe area, in
// zoomed units.
struct ContextMenuInsets {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
  bool operator==(const ContextMenuInsets &) const = default;
};

// Keeps the box inside the window with a 12 × z margin, flips a popup that
// hangs below its anchor to above it when there is no room below (unless it
// is belowOnly), and squeezes boxes larger than the window.
ContextMenuInsets contextMenuInsets(const ContextMenuLayoutInput &in);
// The same box in window units.
QRectF contextMenuBoxRect(const ContextMenuLayoutInput &in);

} // namespace zarizo
