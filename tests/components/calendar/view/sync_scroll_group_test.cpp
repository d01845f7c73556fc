// The shared vertical offset of the time ruler and the pager's pages.
#include "components/calendar/view/sync_scroll_group.h"

#include "support/virtual_clock.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace zarizo {
namespace {

std::unique_ptr<QScrollBar> bar(int maximum = 1000) {
  auto b = std::make_unique<QScrollBar>(Qt::Vertical);
  b->setRange(0, maximum);
  return b;
}

TEST(SyncScrollGroupTest, AMoveReachesEveryMemberOnceAndIsAnnouncedOnce) {
  SyncScrollGroup group;
  auto ruler = bar(), previous = bar(), current = bar(), next = bar();
  for (QScrollBar *b : {ruler.get(), previous.get(), current.get(), next.get()})
    group.addMember(b);
  int changes = 0;
  for (QScrollBar *b : {ruler.get(), previous.get(), current.get(), next.get()})
    QObject::connect(b, &QScrollBar::valueChanged, [&] { ++changes; });
  std::vector<std::optional<int>> announced;
  auto sub = group.offsetNotifier().listen([&](auto &, const auto &now) { announced.push_back(now); });
  current->setValue(300);
  for (QScrollBar *b : {ruler.get(), previous.get(), current.get(), next.get()})
    EXPECT_EQ(b->value(), 300);
  EXPECT_EQ(changes, 4); // one change each: no member echoes back
  EXPECT_EQ(announced, (std::vector<std::optional<int>>{300}));
  EXPECT_EQ(group.offset(), 300);
}

TEST(SyncScrollGroupTest, MembershipFollowsLifetime) {
  SyncScrollGroup group;
  EXPECT_EQ(group.offset(), std::nullopt);
  auto first = bar();
  group.addMember(first.get());
  first->setValue(420);
  // A new page starts where the others are, even when laid out later.
  auto late = std::make_unique<QScrollBar>(Qt::Vertical);
  late->setRange(0, 0);
  group.addMember(late.get());
  late->setRange(0, 1000);
  EXPECT_EQ(late->value(), 420);
  EXPECT_EQ(first->value(), 420);
  // A destroyed page leaves; the rest go on moving together.
  first.reset();
  EXPECT_EQ(group.members().size(), 1u);
  auto again = bar();
  group.addMember(again.get());
  late->setValue(10);
  EXPECT_EQ(again->value(), 10);
  EXPECT_EQ(group.offset(), 10);
}

TEST(SyncScrollGroupTest, AnAnimationCarriesEveryMemberAndAPressStopsIt) {
  test::ScopedVirtualClock clock;
  SyncScrollGroup group;
  QWidget viewport;
  auto ruler = bar(), page = bar();
  group.addMember(ruler.get());
  group.addMember(page.get(), &viewport);
  group.animateTo(800, 250, QEasingCurve(QEasingCurve::Linear));
  clock->advance(125);
  EXPECT_GT(page->value(), 0);
  EXPECT_LT(page->value(), 800);
  EXPECT_EQ(ruler->value(), page->value());
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(&viewport, &press);
  const int held = page->value();
  EXPECT_FALSE(group.isAnimating());
  clock->advance(500);
  EXPECT_EQ(page->value(), held);
  EXPECT_EQ(ruler->value(), held);
  group.animateTo(800, 250, QEasingCurve(QEasingCurve::Linear));
  clock->advance(500);
  EXPECT_EQ(ruler->value(), 800);
}

struct RatioCase {
  const char *name;
  int maximum, value;
  std::optional<double> read;
  double write;
  int written;
};

class ScrollRatioTest : public ::testing::TestWithParam<RatioCase> {};

TEST_P(ScrollRatioTest, ReadAndWrite) {
  const RatioCase &c = GetParam();
  auto b = bar(c.maximum);
  b->setValue(c.value);
  const std::optional<double> read = scrollRatio(*b);
  ASSERT_EQ(read.has_value(), c.read.has_value());
  if (read) {
    EXPECT_DOUBLE_EQ(*read, *c.read);
  }
  setScrollRatio(*b, c.write);
  EXPECT_EQ(b->value(), c.written);
}

INSTANTIATE_TEST_SUITE_P(Extents, ScrollRatioTest,
                         ::testing::Values(RatioCase{"Middle", 1000, 250, 0.25, 0.5, 500},
                                           RatioCase{"Bottom", 1000, 1000, 1.0, 0.0, 0},
                                           RatioCase{"NoExtentReadsNone", 0, 0, std::nullopt, 0.5, 0},
                                           RatioCase{"InfiniteIgnored", 1000, 300, 0.3,
                                                     std::numeric_limits<double>::infinity(), 300},
                                           RatioCase{"NaNIgnored", 1000, 300, 0.3, std::nan(""), 300},
                                           RatioCase{"BeyondClamps", 1000, 0, 0.0, 1.5, 1000}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace zarizo
