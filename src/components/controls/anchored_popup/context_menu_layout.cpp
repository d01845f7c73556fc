/*
 * Turns a popup's requested position into four distances from the window's safe area, then into a
 * rectangle. contextMenuInsets starts from the raw position and moves or squeezes the box edge by
 * edge. contextMenuBoxRect calls it and only converts the result back to window units, so the two
 * describe one box. No state is kept between calls.
 */
#include "components/controls/anchored_popup/context_menu_layout.h"

#include <algorithm>

namespace zarizo {

ContextMenuInsets contextMenuInsets(const ContextMenuLayoutInput &in) {
  const double z = in.z > 0 ? in.z : 1;
  const double W = in.window.width();
  const double A = in.window.height() - in.paddingTop - in.paddingBottom;
  const double c = 12 * z;
  const double x = in.position.x();
  const double y = in.position.y();

  double h = in.height.value_or(in.reportedHeight);
  if (h > A)
    h = A;
  // Content as tall as the window keeps room for the title strip.
  if (h == A)
    h = (A - 40) / z - c;

  ContextMenuInsets r;
  r.left = x / z;
  r.right = W / z - r.left - in.width;
  if (r.left < c) {
    r.right -= c - r.left;
    r.left = c;
  }
  r.top = (y - in.paddingTop) / z;
  r.bottom = A / z - r.top - h;
  if (r.top < c) {
    r.bottom -= c - r.top;
    r.top = c;
  }
  // With z 1, a window 400 wide, a box of 320 and x at 200, right starts at -120. Left then drops
  // by 132 to 68 and right becomes 12, which still adds up to 400.
  if (r.right < c) {
    r.left -= c - r.right;
    r.right = c;
  }
  if (r.bottom < c) {
    const bool anchoredBelow = in.anchored && in.popupMenuLocation == PopupMenuLocation::bottom;
    // An anchor at the window's foot leaves no room to cut to: flip then.
    if (anchoredBelow && in.belowOnly && A / z - r.top > 2 * c) {
      r.bottom = c;
    } else if (anchoredBelow) {
      const double anchorHeight = in.popupParentSize ? in.popupParentSize->height() : 0;
      const double yA = y - (anchorHeight + 8 + in.paddingTop) * z;
      r.top = std::max((yA - 8) / z - h, c);
      r.bottom = (A - yA + 8) / z;
    } else {
      r.top += r.bottom - c;
      r.bottom = c;
    }
  }
  // Left is still short only when the box and both margins exceed the window, so both sides take
  // the margin.
  if (r.left < c)
    r.left = r.right = c;
  if (r.top < c)
    r.top = r.bottom = c;
  r.left = std::max(r.left, 0.0);
  r.top = std::max(r.top, 0.0);
  r.right = std::max(r.right, 0.0);
  r.bottom = std::max(r.bottom, 0.0);
  return r;
}

QRectF contextMenuBoxRect(const ContextMenuLayoutInput &in) {
  const double z = in.z > 0 ? in.z : 1;
  const ContextMenuInsets r = contextMenuInsets(in);
  const double A = in.window.height() - in.paddingTop - in.paddingBottom;
  const double w = in.window.width() / z - r.left - r.right;
  const double h = A / z - r.top - r.bottom;
  return {r.left * z, in.paddingTop + r.top * z, std::max(w, 0.0) * z, std::max(h, 0.0) * z};
}

} // namespace zarizo
