/*
 * Supplies icons by code point and keeps them visible without the icon font. glyphIcon checks for
 * the font on each call; when it is absent, the icon gets a paint function that leads to
 * drawStrokes, which builds the shape from a few lines scaled to the target rectangle.
 */
#include "components/controls/refresh_indicator/glyph_icon.h"

#include "components/controls/control_icon/icon_font.h"

#include <QPainter>
#include <QPainterPath>

namespace zarizo {

bool iconFontInstalled() {
  return iconFontFamily().has_value();
}

namespace {

void drawStrokes(char32_t cp, QPainter &p, const QRectF &r, const QColor &c) {
  // The pen is a tenth of the box, but at least 1.2: a 20 wide box gets 2, a 10 wide one 1.2.
  QPen pen(c, std::max(1.2, r.width() / 10.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  const QRectF in = r.adjusted(r.width() * 0.2, r.height() * 0.2, -r.width() * 0.2, -r.height() * 0.2);
  const QPointF c0 = r.center();
  auto chevron = [&](QPointF a, QPointF tip, QPointF b) {
    QPainterPath path(a);
    path.lineTo(tip);
    path.lineTo(b);
    p.drawPath(path);
  };
  // In a 20 wide box the inner rectangle is 12 wide and h is 3.36, so a left chevron is 6.72 wide
  // and 12 high.
  const double h = in.width() * 0.28; // half the chevron's short side
  switch (cp) {
  case ZazevaviGlyph::chevronLeft:
    chevron({c0.x() + h, in.top()}, {c0.x() - h, c0.y()}, {c0.x() + h, in.bottom()});
    break;
  case ZazevaviGlyph::chevronRight:
    chevron({c0.x() - h, in.top()}, {c0.x() + h, c0.y()}, {c0.x() - h, in.bottom()});
    break;
  case ZazevaviGlyph::chevronDown:
    chevron({in.left(), c0.y() - h}, {c0.x(), c0.y() + h}, {in.right(), c0.y() - h});
    break;
  case ZazevaviGlyph::pullDown:
    p.drawLine(QPointF(c0.x(), in.top()), QPointF(c0.x(), in.bottom()));
    chevron({in.left() + in.width() * 0.15, c0.y() + h * 0.4}, {c0.x(), in.bottom()},
            {in.right() - in.width() * 0.15, c0.y() + h * 0.4});
    break;
  // Both states share the upward arrow, so they look alike when drawn as strokes.
  case ZazevaviGlyph::releaseToRefresh:
  case ZazevaviGlyph::releaseToLoad:
    p.drawLine(QPointF(c0.x(), in.top()), QPointF(c0.x(), in.bottom()));
    chevron({in.left() + in.width() * 0.15, c0.y() - h * 0.4}, {c0.x(), in.top()},
            {in.right() - in.width() * 0.15, c0.y() - h * 0.4});
    break;
  case ZazevaviGlyph::done:
    // The corner sits low and left of the middle, which makes the chevron a tick.
    chevron({in.left(), c0.y()}, {c0.x() - in.width() * 0.12, in.bottom() - in.height() * 0.1},
            {in.right(), in.top() + in.height() * 0.1});
    break;
  case ZazevaviGlyph::failed:
    // The circle is inset from the full box, not from the inner rectangle, to leave room for the
    // mark inside.
    p.drawEllipse(r.adjusted(r.width() * 0.1, r.height() * 0.1, -r.width() * 0.1, -r.height() * 0.1));
    p.drawLine(QPointF(c0.x(), in.top() + 1), QPointF(c0.x(), c0.y() + 1));
    // With the round cap, a single point comes out as a dot as wide as the pen.
    p.drawPoint(QPointF(c0.x(), in.bottom() - 0.5));
    break;
  default:
    p.drawRoundedRect(in, 2, 2);
    break;
  }
}

} // namespace

ControlIcon glyphIcon(char32_t codePoint) {
  ControlIcon icon = ControlIcon::glyph(codePoint);
  if (!iconFontInstalled())
    icon.paint = [codePoint](QPainter &p, const QRectF &r, const QColor &c) {
      drawStrokes(codePoint, p, r, c);
    };
  return icon;
}

} // namespace zarizo
