// Fills in bands cover exactly the pixels of one fill of the same rectangle,
// blended once each.
#include "components/calendar/render/band_fill.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace zarizo {
namespace {

struct Case {
  const char *name;
  QRectF rect;
  double scale;
  QPointF shift;
  QColor color;
  bool antialiased = false;
};

QImage painted(const Case &c, bool banded) {
  QImage image(260, 900, QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor(250, 250, 250));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, c.antialiased);
  p.translate(c.shift);
  p.scale(c.scale, c.scale);
  // A clip as the tiles set one: the bands keep inside it.
  p.setClipRect(c.rect.adjusted(3, 7, -3, -7), Qt::IntersectClip);
  if (banded)
    fillInBands(p, c.rect, c.color);
  else
    p.fillRect(c.rect, c.color);
  return image;
}

TEST(BandFillTest, BandsPaintThePixelsOfOneFill) {
  const QColor pale(63, 81, 181, 38);
  const Case cases[] = {
      {"short", QRectF(10, 10, 100, 40), 1, {}, pale},
      {"just under a band", QRectF(10, 10, 100, 64.4), 1, {}, pale},
      {"tall", QRectF(10, 12, 100, 700), 1, {}, pale},
      {"fractional edges", QRectF(10.3, 11.7, 80.45, 333.33), 1, {0, -0.4}, pale},
      {"half-pixel edges", QRectF(10.5, 20.5, 50, 400.5), 1, {0.5, 0.5}, pale},
      {"zoomed", QRectF(4, 8.2, 90, 300.7), 1.25, {0, -3.3}, pale},
      {"two device pixels each", QRectF(2, 3.1, 60, 420), 2, {}, pale},
      {"thirds", QRectF(1.0 / 3, 100.0 / 3, 70, 1700.0 / 3), 1.1, {0, 1.0 / 3}, pale},
      {"opaque", QRectF(10, 10, 100, 500), 1, {}, QColor(63, 81, 181)},
      {"antialiased", QRectF(10.2, 10.6, 100, 500.3), 1, {}, pale, true},
  };
  for (const Case &c : cases)
    EXPECT_EQ(painted(c, true), painted(c, false)) << c.name;
}

struct LineCase {
  const char *name;
  double scale;
  QPointF shift;
  double penWidth;
  bool antialiased = false;
  bool clipped = false;
};

enum class Lines { whole, banded, bandRows, tiles, columns };

QImage drawn(const LineCase &c, Lines mode) {
  QImage image(300, 1000, QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor(250, 250, 250));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, c.antialiased);
  p.translate(c.shift);
  p.scale(c.scale, c.scale);
  if (c.clipped)
    p.setClipRect(QRectF(0, 100.3, 200, 500.6));
  QPen pen(QColor(0, 0, 0, 31), c.penWidth);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  const QRectF area(0, 0, 200, 720);
  const bool trimmed = mode != Lines::whole && mode != Lines::banded;
  const auto lines = [&] {
    const auto [top, bottom] = trimmed ? rowsInClip(p, 0, 720) : std::pair{0.0, 720.0};
    const auto [left, right] = trimmed ? columnsInClip(p, 0, 200) : std::pair{0.0, 200.0};
    if (top <= bottom)
      for (double x = 200 / 7.0; x < 200; x += 200 / 7.0)
        if (!trimmed || (x >= left && x <= right))
          p.drawLine(QPointF(x, top), QPointF(x, bottom));
    if (left <= right)
      p.drawLine(QPointF(left, 360.5), QPointF(right, 360.5));
    // A cell's outline, as the month cells draw theirs.
    p.drawRect(QRectF(30.5, 400.7, 150.3, 120.9));
  };
  if (mode == Lines::whole)
    lines();
  else if (mode == Lines::tiles)
    paintInTiles(p, area, lines);
  else if (mode == Lines::columns)
    paintInColumns(p, area, lines);
  else
    paintInBands(p, area, lines);
  return image;
}

TEST(BandFillTest, LinesInBandsPaintThePixelsOfOneDrawing) {
  const LineCase cases[] = {
      {"hairline", 1, {}, 0.5},
      {"shifted", 1, {0.4, -0.7}, 0.5},
      {"zoomed", 1.25, {0, 3.2}, 0.5},
      {"two device pixels each", 1.3, {}, 1},
      {"clipped", 1, {0, 0.5}, 0.5, false, true},
      {"zoomed and clipped", 1.25, {}, 0.5, false, true},
      {"zoomed out", 0.8, {0, 1.7}, 0.5},
      {"zoomed out and clipped", 0.8, {0.3, 0}, 0.5, false, true},
  };
  for (const LineCase &c : cases) {
    const QImage whole = drawn(c, Lines::whole);
    EXPECT_EQ(drawn(c, Lines::banded), whole) << c.name;
    // Each band's lines drawn over its own rows only.
    EXPECT_EQ(drawn(c, Lines::bandRows), whole) << c.name << ", over the bands' rows";
    EXPECT_EQ(drawn(c, Lines::tiles), whole) << c.name << ", in tiles";
    EXPECT_EQ(drawn(c, Lines::columns), whole) << c.name << ", in columns";
  }
}

} // namespace
} // namespace zarizo
