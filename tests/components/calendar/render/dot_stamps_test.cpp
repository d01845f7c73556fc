// Dots drawn from the kept stamps take the pixels drawEllipse gives them,
// wherever they fall within a pixel, at every opacity and scale, under a
// clip, and on devices the stamps leave to drawEllipse.
#include "components/calendar/render/dot_stamps.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace zarizo {
namespace {

struct DotCase {
  const char *name;
  double scale = 1;
  QPointF shift{};
  double opacity = 1;
  double dpr = 1;
  bool clipped = false;
};

// Rows of dots as a month page lays them out: seven columns of a width
// that is no whole number, rows 8 apart, over a background that changes
// from pixel to pixel.
QImage dotsPainted(const DotCase &c, bool stamped) {
  QImage image(static_cast<int>(420 * c.dpr), static_cast<int>(160 * c.dpr),
               QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(c.dpr);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      image.setPixel(x, y, qRgb(200 + x % 50, 255 - y % 60, 120 + (x * y) % 90));
  const QColor colors[] = {QColor(63, 81, 181), QColor(76, 175, 80, 150), QColor(244, 67, 54),
                           QColor(3, 169, 244, 90)};
  QPainter p(&image);
  p.translate(c.shift);
  p.scale(c.scale, c.scale);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setOpacity(c.opacity);
  const double column = 400.0 / 7;
  for (int cell = 0; cell < 14; ++cell) {
    const double left = (cell % 7) * column;
    const double top = (cell / 7) * (140.0 / 6 * 2.5) + 3.3;
    p.save();
    if (c.clipped)
      p.setClipRect(QRectF(left + 3, top, column - 6, 13), Qt::IntersectClip);
    for (int i = 0; i < 12; ++i) {
      const int inRow = cell % 3 == 0 ? 5 : 6;
      const double rowWidth = inRow * 5 + (inRow - 1) * 3;
      const QPointF centre(left + column / 2 - rowWidth / 2 + (i % 6) * 8 + 2.5, top + 2.5 + (i / 6) * 8);
      const QColor &color = colors[(cell + i) % 4];
      if (stamped) {
        DotStamps::instance().draw(p, centre, 2.5, color);
      } else {
        p.setBrush(color);
        p.drawEllipse(centre, 2.5, 2.5);
      }
    }
    p.restore();
  }
  return image;
}

TEST(DotStampsTest, StampedDotsTakeThePixelsOfDrawnOnes) {
  const DotCase cases[] = {
      {"plain"},
      {"faded", 1, {}, 0.2},
      {"half-pixel shift", 1, {0.5, 0.5}},
      {"odd shift", 1, {0.37, 11.81}},
      {"zoomed", 1.25, {0, -3.3}},
      {"zoomed and faded", 1.1, {2.2, 0}, 0.2},
      {"clipped", 1, {0, 0.6}, 1, 1, true},
      {"two device pixels each", 1, {}, 1, 2},
  };
  for (const DotCase &c : cases) {
    DotStamps::instance().clear();
    const QImage drawn = dotsPainted(c, false);
    EXPECT_EQ(dotsPainted(c, true), drawn) << c.name;
    // Drawn again from the stamps kept by the first pass.
    EXPECT_EQ(dotsPainted(c, true), drawn) << c.name << ", again";
  }
}

TEST(DotStampsTest, DotsAtTheSamePlaceWithinAPixelShareOneStamp) {
  DotStamps::instance().clear();
  QImage image(200, 40, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  for (int i = 0; i < 20; ++i)
    DotStamps::instance().draw(p, QPointF(4.5 + i * 8, 10.25), 2.5, Qt::blue);
  EXPECT_EQ(DotStamps::instance().size(), 1);
  DotStamps::instance().draw(p, QPointF(4.75, 30.25), 2.5, Qt::blue);
  DotStamps::instance().draw(p, QPointF(4.5, 30.25), 2.5, Qt::red);
  EXPECT_EQ(DotStamps::instance().size(), 3);
}

TEST(DotStampsTest, ThePaintersStateIsLeftAsItWas) {
  QImage image(60, 60, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::green);
  p.translate(3, 4);
  p.setOpacity(0.4);
  for (const QColor &color : {QColor(Qt::blue), QColor(Qt::blue)})
    DotStamps::instance().draw(p, QPointF(10.3, 10.6), 2.5, color);
  EXPECT_EQ(p.worldTransform(), QTransform::fromTranslate(3, 4));
  EXPECT_EQ(p.opacity(), 0.4);
  EXPECT_EQ(p.brush().color(), QColor(Qt::green));
}

} // namespace
} // namespace zarizo
