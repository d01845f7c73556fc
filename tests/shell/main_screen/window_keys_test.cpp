#include "shell/main_screen/window_keys.h"

#include <gtest/gtest.h>

namespace zarizo::test {
namespace {

LogicalKeyboardKey key(char c) {
  return LogicalKeyboardKey::character(QLatin1Char(c));
}

struct KeyCase {
  const char *name;
  LogicalKeyList held;
  LogicalKeyboardKey event;
  bool signedIn;
  bool canPop;
  WindowKeyDecision expected;
};

class WindowKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(WindowKeys, DecideWhatTheKeyDoes) {
  const KeyCase &c = GetParam();
  EXPECT_EQ(decideWindowKey(c.held, c.event, c.signedIn, c.canPop), c.expected) << c.name;
}

const LogicalKeyboardKey ctrl = LogicalKeyboardKey::metaLeft();
const LogicalKeyboardKey super = LogicalKeyboardKey::controlLeft();
const LogicalKeyboardKey shift = LogicalKeyboardKey::shiftLeft();
const LogicalKeyboardKey esc = LogicalKeyboardKey::escape();

INSTANTIATE_TEST_SUITE_P(
    Table, WindowKeys,
    ::testing::Values(
        KeyCase{"ctrl minus signed in",
                {ctrl, key('-')},
                key('-'),
                true,
                false,
                {WindowKeyAction::zoomOut, true}},
        KeyCase{"ctrl minus signed out is eaten",
                {ctrl, key('-')},
                key('-'),
                false,
                false,
                {WindowKeyAction::none, true}},
        KeyCase{"ctrl equal", {ctrl, key('=')}, key('='), true, false, {WindowKeyAction::zoomIn, true}},
        KeyCase{"ctrl zero", {ctrl, key('0')}, key('0'), true, false, {WindowKeyAction::zoomReset, true}},
        KeyCase{"ctrl shift equal is three keys", {ctrl, shift, key('=')}, key('='), true, false, {}},
        KeyCase{"ctrl w signed out closes",
                {ctrl, key('w')},
                key('w'),
                false,
                false,
                {WindowKeyAction::closeWindow, true}},
        KeyCase{"super w is not command", {super, key('w')}, key('w'), true, false, {}},
        KeyCase{"ctrl w with escape held still closes",
                {ctrl, esc, key('w')},
                key('w'),
                true,
                false,
                {WindowKeyAction::closeWindow, true}},
        KeyCase{"escape alone pops", {esc}, esc, true, true, {WindowKeyAction::popRoute, true}},
        KeyCase{"escape alone, nothing to pop, travels on", {esc}, esc, true, false, {}},
        KeyCase{"escape with a key held does nothing", {shift, esc}, esc, true, true, {}},
        KeyCase{"space with no step is not ours",
                {LogicalKeyboardKey::space()},
                LogicalKeyboardKey::space(),
                false,
                true,
                {}},
        KeyCase{"a letter alone", {key('a')}, key('a'), true, true, {}}));

struct ZoomCase {
  double current;
  double window;
  int direction;
  std::optional<double> expected;
};

TEST(ZoomBounds, StepsStayWithinHalfToDouble) {
  const ZoomCase cases[] = {
      {1.0, 1.0, +1, 1.1},
      {1.0, 1.0, -1, 0.9},
      {1.9, 1.0, +1, 2.0},
      {2.0, 1.0, +1, std::nullopt},
      {0.5, 1.0, -1, std::nullopt},
      {0.6, 1.0, -1, 0.5},
      // On a ratio-2 display the factor is the ratio over 2.
      {4.0, 2.0, +1, std::nullopt},
      {3.9, 2.0, +1, 4.0},
      {1.0, 2.0, -1, std::nullopt},
      // A stored ratio outside the bounds is left as it is.
      {5.0, 1.0, +1, std::nullopt},
      {0.1, 1.0, +1, std::nullopt},
      {0.0, 0.0, +1, std::nullopt},
  };
  for (const ZoomCase &c : cases) {
    const std::optional<double> got = steppedZoomRatio(c.current, c.window, c.direction);
    ASSERT_EQ(got.has_value(), c.expected.has_value())
        << c.current << " / " << c.window << " " << c.direction;
    if (got) {
      EXPECT_DOUBLE_EQ(*got, *c.expected) << c.current;
    }
  }
}

TEST(ZoomBounds, TenStepsInFromOneReachTwoExactlyAndStop) {
  double ratio = 1.0;
  int steps = 0;
  while (const std::optional<double> next = steppedZoomRatio(ratio, 1.0, +1)) {
    ratio = *next;
    ++steps;
  }
  EXPECT_EQ(steps, 10);
  EXPECT_DOUBLE_EQ(ratio, 2.0);
}

} // namespace
} // namespace zarizo::test
