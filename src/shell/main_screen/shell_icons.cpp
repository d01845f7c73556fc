/*
 * Pairs glyph codes with stroke drawings, so an icon can still be painted without the font. The
 * drawings are written for a fixed 24-unit box; stroked() wraps each one in a function that maps
 * the box onto the target rectangle, sets up the pen and restores the painter afterwards. The
 * drawings therefore ignore the rectangle they are given and may change the brush freely.
 */
#include "shell/main_screen/shell_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace zarizo::ShellIcons {

namespace {
using Painter = std::function<void(QPainter &, const QRectF &)>;

// The font's glyph, or strokes in a 24-unit box where the font is missing.
ControlIcon stroked(char32_t codePoint, Painter body) {
  // The pen is scaled along with the shape: an 18-pixel icon has a factor of 0.75, so the 1.8
  // stroke comes out 1.35 pixels wide. Width and height scale separately, so a target that is not
  // square stretches the drawing.
  return {codePoint, [body = std::move(body)](QPainter &p, const QRectF &r, const QColor &c) {
            p.save();
            p.translate(r.topLeft());
            p.scale(r.width() / 24.0, r.height() / 24.0);
            QPen pen(c, 1.8);
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            body(p, QRectF(0, 0, 24, 24));
            p.restore();
          }};
}

// The door is three lines without a sill, since the house's lower edge at y = 20 already closes
// it.
void home(QPainter &p, const QRectF &) {
  QPainterPath path;
  path.moveTo(3.5, 11);
  path.lineTo(12, 4);
  path.lineTo(20.5, 11);
  p.drawPath(path);
  p.drawRoundedRect(QRectF(6, 10, 12, 10), 1.5, 1.5);
  p.drawLine(QPointF(10.5, 20), QPointF(10.5, 15.5));
  p.drawLine(QPointF(10.5, 15.5), QPointF(13.5, 15.5));
  p.drawLine(QPointF(13.5, 15.5), QPointF(13.5, 20));
}

void task(QPainter &p, const QRectF &) {
  p.drawRoundedRect(QRectF(4, 4, 16, 16), 4, 4);
  QPainterPath tick;
  tick.moveTo(8, 12.2);
  tick.lineTo(11, 15);
  tick.lineTo(16.2, 9.2);
  p.drawPath(tick);
}

void mail(QPainter &p, const QRectF &) {
  p.drawRoundedRect(QRectF(3, 5.5, 18, 13), 2.5, 2.5);
  QPainterPath flap;
  flap.moveTo(4, 7);
  flap.lineTo(12, 13);
  flap.lineTo(20, 7);
  p.drawPath(flap);
}

// The tail starts and ends at y = 17, the bubble's lower edge (4.5 + 12.5), so the strokes join.
void messages(QPainter &p, const QRectF &) {
  QPainterPath bubble;
  bubble.addRoundedRect(QRectF(3.5, 4.5, 17, 12.5), 4, 4);
  p.drawPath(bubble);
  QPainterPath tail;
  tail.moveTo(8, 17);
  tail.lineTo(7, 20.5);
  tail.lineTo(11.5, 17);
  p.drawPath(tail);
  p.drawLine(QPointF(8, 9.5), QPointF(16, 9.5));
  p.drawLine(QPointF(8, 12.5), QPointF(13.5, 12.5));
}

void calendar(QPainter &p, const QRectF &) {
  p.drawRoundedRect(QRectF(3.5, 5, 17, 15.5), 2.5, 2.5);
  p.drawLine(QPointF(3.5, 10), QPointF(20.5, 10));
  p.drawLine(QPointF(8, 3), QPointF(8, 6.5));
  p.drawLine(QPointF(16, 3), QPointF(16, 6.5));
  // The pen's colour fills the dots, which would otherwise be hollow, as stroked() sets no brush.
  // They land at x = 8, 12 and 16.
  p.setBrush(p.pen().color());
  for (int i = 0; i < 3; ++i)
    p.drawEllipse(QPointF(8 + i * 4, 14.5), 0.6, 0.6);
}

void inbox(QPainter &p, const QRectF &) {
  QPainterPath tray;
  tray.moveTo(3.5, 13);
  tray.lineTo(6, 5);
  tray.lineTo(18, 5);
  tray.lineTo(20.5, 13);
  tray.lineTo(20.5, 19);
  tray.lineTo(3.5, 19);
  tray.closeSubpath();
  p.drawPath(tray);
  // The slot's line begins and ends on the tray's corners at (3.5, 13) and (20.5, 13).
  QPainterPath slot;
  slot.moveTo(3.5, 13);
  slot.lineTo(8.5, 13);
  slot.lineTo(9.5, 15.5);
  slot.lineTo(14.5, 15.5);
  slot.lineTo(15.5, 13);
  slot.lineTo(20.5, 13);
  p.drawPath(slot);
}

void global(QPainter &p, const QRectF &) {
  p.drawEllipse(QRectF(3.5, 3.5, 17, 17));
  p.drawEllipse(QRectF(8, 3.5, 8, 17));
  p.drawLine(QPointF(3.5, 12), QPointF(20.5, 12));
}
} // namespace

ControlIcon tab(TabType tab) {
  switch (tab) {
  case TabType::home:
    return stroked(59475, home);
  case TabType::task:
    return stroked(59413, task);
  case TabType::mail:
    return stroked(59481, mail);
  case TabType::messages:
    return stroked(59419, messages);
  case TabType::calendar:
    return stroked(59406, calendar);
  case TabType::inbox:
    return stroked(59500, inbox);
  // Only the paint function is kept from stroked(), so the 0 passed as its code is dropped.
  case TabType::global:
    // No glyph of its own: always drawn.
    return {std::nullopt, stroked(0, global).paint};
  }
  // Reached only by a value outside the listed cases; the home icon stands in for it.
  return stroked(59475, home);
}

ControlIcon signIn() {
  return stroked(59448, [](QPainter &p, const QRectF &) {
    p.drawEllipse(QRectF(8, 3.5, 8, 8));
    QPainterPath body;
    body.moveTo(4.5, 20.5);
    // The two curves mirror each other about x = 12 and meet at y = 13.8 with level tangents, so
    // the shoulders show no kink.
    body.cubicTo(5, 15.5, 8, 13.8, 12, 13.8);
    body.cubicTo(16, 13.8, 19, 15.5, 19.5, 20.5);
    p.drawPath(body);
  });
}

ControlIcon tour() {
  return stroked(59539, [](QPainter &p, const QRectF &) {
    p.drawEllipse(QRectF(3, 3, 18, 18));
    QPainterPath play;
    play.moveTo(10, 8.2);
    play.lineTo(15.8, 12);
    play.lineTo(10, 15.8);
    play.closeSubpath();
    p.setBrush(p.pen().color());
    p.drawPath(play);
  });
}

ControlIcon tourList() {
  return stroked(59494, [](QPainter &p, const QRectF &) {
    for (int i = 0; i < 3; ++i) {
      const double y = 7 + i * 5;
      p.drawLine(QPointF(9, y), QPointF(19.5, y));
      // With the round cap a point becomes a dot as wide as the pen, level with its line at y = 7,
      // 12 or 17.
      p.drawPoint(QPointF(5, y));
    }
  });
}

ControlIcon refresh() {
  return stroked(59553, [](QPainter &p, const QRectF &) {
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The arc
    // runs from 60 to 350 degrees, leaving a gap of 70 at the upper right; the arrowhead sits at
    // its start, near (15.75, 5.5).
    p.drawArc(QRectF(4.5, 4.5, 15, 15), 60 * 16, 290 * 16);
    QPainterPath head;
    head.moveTo(15.6, 3.6);
    head.lineTo(16.4, 7.4);
    head.lineTo(12.6, 8.2);
    p.drawPath(head);
  });
}

} // namespace zarizo::ShellIcons
