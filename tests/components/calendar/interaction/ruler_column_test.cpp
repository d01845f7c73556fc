// The ruler column beside the day-type pages: its width, the view header's
// height and the all-day toggle at the foot of the ruler's header block.
#include "components/calendar/interaction/pointer_fixture.h"

#include "components/calendar/render/all_day_item_layer.h"
#include "components/controls/button/zarizo_button.h"

#include <QImage>
#include <QPixmap>

namespace zarizo::test {
namespace {

class RulerColumnTest : public PointerFixture {
protected:
  void startWith(double rulerSize, double headerHeight, CalendarView view = CalendarView::week) {
    start(view);
    CalendarParameters parameters = calendar_->parameters();
    parameters.timeGridSettings.timeRulerSize = rulerSize;
    parameters.viewHeaderHeight = headerHeight;
    calendar_->setParameters(parameters);
    settle();
  }
  void click(QPointF p) {
    press(p);
    release(p);
  }
};

TEST_F(RulerColumnTest, TheRulerWidthAndTheHeaderHeightFollowTheParameters) {
  const struct {
    double rulerSize, headerHeight;
    CalendarView view;
    double rulerWidth, header;
  } cases[] = {
      {52, 38, CalendarView::week, 52, 38}, {-1, -1, CalendarView::week, 50, 60},
      {60, -1, CalendarView::day, 60, 60},  {0, 45, CalendarView::week, 0, 45},
      {52, -1, CalendarView::month, 0, 25}, {52, 42, CalendarView::month, 0, 42},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.rulerSize << " " << c.headerHeight << " " << int(c.view));
    startWith(c.rulerSize, c.headerHeight, c.view);
    EXPECT_EQ(page().mapTo(calendar_.get(), QPoint(0, 0)).x(), static_cast<int>(c.rulerWidth));
    EXPECT_DOUBLE_EQ(frame().rulerWidth, c.rulerWidth);
    EXPECT_DOUBLE_EQ(frame().headerHeight, c.header);
    EXPECT_EQ(page().viewHeader()->height(), static_cast<int>(c.header));
    if (c.view == CalendarView::month)
      continue;
    EXPECT_EQ(page().allDayLayer()->y(), static_cast<int>(c.header));
    // A click just right of the ruler, an hour below the top of the slots,
    // lands in the first day at 01:00.
    taps_.clear();
    click(QPointF(c.rulerWidth + 3, frame().slotsTop() + frame().hourHeight() + 2 - frame().scrollOffset));
    ASSERT_EQ(taps_.size(), 1u);
    EXPECT_EQ(taps_[0].targetElement, CalendarHitTarget::calendarCell);
    EXPECT_EQ(taps_[0].date, mar(10, 1));
  }
}

TEST_F(RulerColumnTest, TheToggleOpensAndClosesABandThatHidesRows) {
  // Six all-day rows on Tuesday: 126 high, 84 of it shown collapsed.
  for (int i = 0; i < 6; ++i)
    addAllDay(mar(11), mar(11), "Trip");
  startWith(52, 38);
  ZarizoButton *toggle = pager().allDayToggle();
  ASSERT_TRUE(toggle->isVisible());
  // At the foot of the ruler's header block, against the pages.
  const QRect box(toggle->mapTo(calendar_.get(), QPoint(0, 0)), toggle->size());
  EXPECT_EQ(box.right() + 1, 52);
  EXPECT_EQ(box.bottom() + 1, static_cast<int>(frame().slotsTop()));
  // Its chevron is laid out at its own size in the middle, and drawn.
  QWidget *icon = toggle->content();
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->size(), QSize(12, 12));
  EXPECT_EQ(icon->mapTo(toggle, icon->rect().center()), toggle->rect().center());
  const QImage drawn = icon->grab().toImage();
  int inked = 0;
  for (int y = 0; y < drawn.height(); ++y)
    for (int x = 0; x < drawn.width(); ++x)
      if (qAlpha(drawn.pixel(x, y)) > 0 && qGray(drawn.pixel(x, y)) < 160)
        ++inked;
  EXPECT_GT(inked, 0) << "the chevron draws nothing";
  EXPECT_FALSE(calendar_->isAllDayExpanded());
  EXPECT_EQ(page().allDayHeight(), 84);
  QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
  settle();
  EXPECT_TRUE(calendar_->isAllDayExpanded());
  EXPECT_EQ(page().allDayHeight(), 126);
  // The block grew with the band; the toggle went with it.
  EXPECT_EQ(toggle->mapTo(calendar_.get(), QPoint(0, 0)).y() + toggle->height(), 38 + 126);
  QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
  settle();
  EXPECT_FALSE(calendar_->isAllDayExpanded());
  EXPECT_EQ(page().allDayHeight(), 84);
}

TEST_F(RulerColumnTest, NoToggleWhileTheBandShowsEveryRow) {
  for (int i = 0; i < 4; ++i)
    addAllDay(mar(11), mar(11), "Trip"); // 84: every row shows
  startWith(52, 38);
  EXPECT_FALSE(pager().allDayToggle()->isVisible());
  addAllDay(mar(11), mar(11), "One more");
  source_.notifyListeners(ItemSourceChange::reset, {});
  settle();
  EXPECT_TRUE(pager().allDayToggle()->isVisible());
}

} // namespace
} // namespace zarizo::test
