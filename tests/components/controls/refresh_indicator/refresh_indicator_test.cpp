/*
 * Checks how a refresh header and a load footer turn their status into a look: a glyph or a
 * spinner, a size and a colour. Tables of cases go through the static lookFor or through one
 * header whose status changes in place. The footer is also driven by a LoadMoreController, which
 * it mirrors once follow() has been called.
 */
#include "components/controls/loading_indicator/custom_circular_loading_indicator.h"
#include "components/controls/refresh_indicator/glyph_icon.h"
#include "components/controls/refresh_indicator/zazevavi_refresh_footer.h"
#include "components/controls/refresh_indicator/zazevavi_refresh_header.h"
#include "components/controls/virtual_list/load_more_controller.h"
#include "config/theme/theme_context.h"

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

TEST(ZazevaviRefreshHeader, EachStateShowsItsGlyphOrTheSpinner) {
  // Glyph and spinner exclude each other: only the refreshing row has no glyph, and it alone has
  // the spinner and the smaller size.
  const struct {
    RefreshStatus status;
    std::optional<char32_t> glyph;
    double size;
    bool spinner;
  } cases[] = {
      {RefreshStatus::idle, 59584, 16, false},
      {RefreshStatus::canRefresh, 59553, 16, false},
      {RefreshStatus::refreshing, std::nullopt, 12, true},
      {RefreshStatus::completed, 59414, 16, false},
      {RefreshStatus::failed, 59416, 16, false},
  };
  ZazevaviRefreshHeader header;
  EXPECT_EQ(header.height(), ZazevaviRefreshHeader::kHeight);
  for (const auto &c : cases) {
    header.setStatus(c.status);
    const RefreshIndicatorLook look = header.look();
    EXPECT_EQ(look.glyph, c.glyph) << int(c.status);
    EXPECT_EQ(look.size, c.size) << int(c.status);
    EXPECT_EQ(look.spinner, c.spinner) << int(c.status);
    // findChild finds hidden widgets as well, so a spinner that was merely hidden would fail in
    // the completed row, which comes right after refreshing.
    EXPECT_EQ(header.findChild<CustomCircularLoadingIndicator *>() != nullptr, c.spinner) << int(c.status);
  }
  EXPECT_EQ(ZazevaviRefreshHeader::lookFor(RefreshStatus::refreshing).color, ThemeContext::secondary());
}

TEST(ZazevaviRefreshFooter, TextStyleScalesTheIconAndColourTintsTheSpinner) {
  TextStyle big;
  // A font size of 18 gives a spinner of 18 and a glyph of 24, the same ratio of 3 to 4 as the
  // default sizes 12 and 16.
  big.fontSize = 18;
  const struct {
    const char *name;
    LoadStatus status;
    std::optional<QColor> color;
    std::optional<TextStyle> style;
    std::optional<char32_t> glyph;
    double size;
    QColor expectColor;
  } cases[] = {
      {"idle", LoadStatus::idle, {}, {}, 59584, 16, ThemeContext::outlineVariant()},
      {"release to load", LoadStatus::canLoading, {}, {}, 59514, 16, ThemeContext::outlineVariant()},
      {"loading", LoadStatus::loading, {}, {}, std::nullopt, 12, ThemeContext::secondary()},
      {"loading, own colour and style", LoadStatus::loading, QColor(Qt::red), big, std::nullopt, 18, Qt::red},
      {"no more", LoadStatus::noMore, {}, big, 59414, 24, ThemeContext::outlineVariant()},
      {"failed", LoadStatus::failed, {}, {}, 59416, 16, ThemeContext::error()},
  };
  for (const auto &c : cases) {
    const RefreshIndicatorLook look = ZazevaviRefreshFooter::lookFor(c.status, c.color, c.style);
    EXPECT_EQ(look.glyph, c.glyph) << c.name;
    EXPECT_DOUBLE_EQ(look.size, c.size) << c.name;
    EXPECT_EQ(look.color, c.expectColor) << c.name;
  }
}

TEST(ZazevaviRefreshFooter, FollowsTheListsLoadState) {
  // Declared before the footer, so it outlives the footer that follows it.
  LoadMoreController controller;
  ZazevaviRefreshFooter footer;
  footer.follow(&controller);
  // The order matters, as a step starts from the state the previous one left: loading is requested
  // again after a failure, and noMore ends with resetNoData.
  const struct {
    std::function<void()> step;
    LoadStatus expected;
  } steps[] = {
      {[&] { controller.requestLoading(); }, LoadStatus::loading},
      {[&] { controller.loadFailed(); }, LoadStatus::failed},
      {[&] { controller.requestLoading(); }, LoadStatus::loading},
      {[&] { controller.loadNoData(); }, LoadStatus::noMore},
      {[&] { controller.resetNoData(); }, LoadStatus::idle},
  };
  for (const auto &s : steps) {
    s.step();
    // No events are drained after the step, so the footer has to take the status over within the
    // controller's call.
    EXPECT_EQ(footer.status(), s.expected);
  }
}

TEST(GlyphIcon, KnownGlyphsAlwaysDraw) {
  for (char32_t cp : {ZazevaviGlyph::chevronLeft, ZazevaviGlyph::done, ZazevaviGlyph::failed}) {
    const ControlIcon icon = glyphIcon(cp);
    EXPECT_EQ(icon.codePoint, cp);
    // A paint function is there exactly when the icon font is not installed, so the check holds on
    // machines with and without the font.
    EXPECT_EQ(bool(icon.paint), !iconFontInstalled());
  }
}

} // namespace
