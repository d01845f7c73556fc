#include "components/controls/zoom/zoom_factor.h"
#include "features/common/controls/reverse_device_pixel_ratio.h"

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

// Inside the zoomed window the web view's box gets the type of an unzoomed
// window back, fills its box, and follows later zoom changes.
TEST(ReverseDevicePixelRatioTest, TheChildGetsTheUnzoomedTypeAndFollowsTheZoom) {
  QWidget zoomed;
  QFont base = zoomed.font();
  base.setPointSizeF(12);
  const struct { double zoom; } cases[] = {{1.5}, {1.25}, {1.0}};
  QWidget web;
  setAppZoomFactor(cases[0].zoom);
  QFont f = base;
  f.setPointSizeF(12 * cases[0].zoom);
  zoomed.setFont(f);
  auto *box = new ReverseDevicePixelRatio(&web, &zoomed);
  box->resize(300, 200);
  zoomed.show();
  for (const auto &c : cases) {
    setAppZoomFactor(c.zoom);
    f.setPointSizeF(12 * c.zoom);
    zoomed.setFont(f);
    EXPECT_DOUBLE_EQ(box->scale(), c.zoom);
    EXPECT_NEAR(web.font().pointSizeF(), 12, 0.01) << c.zoom;
    EXPECT_EQ(web.geometry(), QRect(0, 0, 300, 200));
  }
  web.setParent(nullptr);
  setAppZoomFactor(1);
}

} // namespace
