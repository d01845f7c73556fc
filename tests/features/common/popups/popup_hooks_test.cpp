/*
 * Hovers one button under a virtual clock and follows its tooltip from the enter call to the
 * bubble's end after the exit. It then checks that the overlays read the same zoom factor the
 * application sets.
 */
#include "components/controls/anchored_tooltip/anchored_tooltip.h"
#include "components/controls/button/zarizo_button.h"
#include "components/controls/overlay_host/overlay_layer.h"
#include "components/controls/zoom/zoom_factor.h"
#include "config/theme/theme_context.h"
#include "features/common/popups/popup_hooks.h"
#include "support/virtual_clock.h"

#include <QLabel>

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

TEST(PopupHooks, ButtonTooltipsUseTheAnchoredTooltipAndZoomIsShared) {
  test::ScopedVirtualClock clock;
  Popups::install();
  QWidget window;
  window.resize(800, 600);
  window.show();
  Utils::setMainContext(&window);
  auto *button = new ZarizoButton({}, ZarizoButtonAnimationType::scaleAndOpacity, &window);
  button->setChild(new QLabel(QStringLiteral("Send")));
  button->setOnTap([] {});
  ZarizoButtonOptions options;
  options.message = QStringLiteral("Send now");
  options.tooltipLocation = ZarizoButtonTooltipLocation::top;
  button->setOptions(options);
  button->setGeometry(300, 300, 80, 30);
  button->show();
  test::drainEvents();

  button->handleEnter(button->surface()->mapToGlobal(QPoint(4, 4)));
  auto *tooltip = button->surface()->findChild<AnchoredTooltip *>();
  ASSERT_NE(tooltip, nullptr);
  // The tooltip object is looked up right after the enter, but its bubble is checked once 300 ms
  // of virtual time have run.
  clock->advance(300);
  ASSERT_NE(tooltip->bubble(), nullptr);
  EXPECT_EQ(tooltip->opacity(), 1);
  // The button's top edge is at y 300, so a centre with a smaller y lies above it.
  EXPECT_LT(tooltip->bubble()->geometry().center().y(), 300) << "above, as asked";
  button->handleExit();
  clock->advance(300);
  EXPECT_EQ(tooltip->bubble(), nullptr);

  setAppZoomFactor(1.5);
  EXPECT_DOUBLE_EQ(OverlayZoom::factor(), 1.5);
  // The zoom factor outlives this test, so it goes back to 1.
  setAppZoomFactor(1);
  delete button;
  Utils::setMainContext(nullptr);
  test::drainEvents();
}

} // namespace
