#include "components/controls/button/box_decoration.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

using namespace zarizo;

namespace {

struct ShadowCase {
  const char *name;
  QSizeF size;
  CornerRadii radii;
  double blur;
  QColor color;
};

// A shadow painted by paintBoxShadows is the box blurred as a whole, pixel
// for pixel, for tall cards, wide bars, pills whose corners are cut to fit,
// boxes of fractional size and boxes too small to shorten.
TEST(BoxShadow, APaintedShadowIsTheWholeBoxBlurred) {
  const ShadowCase cases[] = {
      {"tall card", {308, 640}, CornerRadii::circular(12), 12, QColor(0, 0, 0, 51)},
      {"wide bar", {900, 44}, CornerRadii::circular(6), 12, QColor(0, 0, 0, 51)},
      {"pill", {200, 20}, CornerRadii::circular(40), 8, QColor(0, 0, 0, 80)},
      {"fractional", {100.5, 300.25}, CornerRadii{12, 0, 4, 20}, 9, QColor(20, 40, 200, 120)},
      {"square corners", {240, 180}, CornerRadii{}, 6, QColor(0, 0, 0, 255)},
      {"small", {30, 26}, CornerRadii::circular(8), 12, QColor(0, 0, 0, 51)},
  };
  for (const ShadowCase &c : cases) {
    SCOPED_TRACE(c.name);
    const QImage whole =
        blurredBoxMask(c.size, c.radii, c.blur, c.color).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage painted(whole.size(), QImage::Format_ARGB32_Premultiplied);
    painted.fill(Qt::transparent);
    {
      QPainter p(&painted);
      const double pad = std::ceil(c.blur) + 1;
      BoxShadow shadow;
      shadow.color = c.color;
      shadow.blurRadius = c.blur;
      paintBoxShadows(p, QRectF(QPointF(pad, pad), c.size), c.radii, {shadow});
    }
    int differing = 0;
    for (int y = 0; y < whole.height(); ++y)
      for (int x = 0; x < whole.width(); ++x)
        differing += whole.pixel(x, y) != painted.pixel(x, y);
    EXPECT_EQ(differing, 0);
    // The shadow is there at all: dense under the box, none at the corners.
    EXPECT_GT(qAlpha(painted.pixel(whole.width() / 2, whole.height() / 2)), 0);
    EXPECT_EQ(qAlpha(painted.pixel(0, 0)), 0);
  }
}

} // namespace
