// Moving appointments by drag and drop on an offscreen calendar.
#include "components/calendar/interaction/pointer_fixture.h"
#include "components/calendar/view/interaction_overlays.h"

#include <QGuiApplication>
#include <QPointingDevice>
#include <QStyleHints>
#include <QWheelEvent>

namespace zarizo::test {
namespace {

// Drives an offscreen calendar with mouse, touch and wheel events and compares the drag reports,
// the records in the source and the outline's geometry. The base data is added before the calendar
// starts, and a test starts it with startWeek or start before it asks for slots or frames, since
// these depend on the layout. Long presses, page slides and edge scrolling run on the virtual
// clock and move on when a test advances it. The lists of reports and source changes grow through
// a test, so loops empty the ones they count.
class DragTest : public PointerFixture {
protected:
  void SetUp() override {
    addTimed(mar(10, 9), mar(10, 10), "Standup");
    addTimed(mar(11, 8), mar(11, 10), "Review"); // two hours
    addAllDay(mar(14), mar(14), "Holiday");
    // Registered after the items are added, so order_ holds only the changes made from here on.
    changes_ =
        source_.addListener([this](ItemSourceChange c, const std::vector<int> &) { order_.push_back(c); });
  }
  // The listener captures this test object and must be gone before the object is.
  void TearDown() override { source_.removeListener(changes_); }
  void startWeek() {
    start();
    // Hours 5 to 18 on screen.
    pager().scrollGroup().jumpTo(200);
    // At 40 pixels an hour, 200 pixels put 05:00 at the top. A failing ASSERT returns from this
    // helper only; the calling test goes on.
    ASSERT_EQ(frame().scrollOffset, 200);
  }
  // Returns the first match in the page's own list, or null. The pointer leads into that list, so
  // look the item up again after anything that may rebuild it.
  const CalendarItem *drawn(const char *title) {
    for (const CalendarItem &a : page().placement().visibleAppointments)
      if (a.subject == QLatin1String(title))
        return &a;
    return nullptr;
  }
  int changes_ = 0;
  std::vector<ItemSourceChange> order_;
};

TEST_F(DragTest, MondayNineToWednesdayHalfPastTwo) {
  startWeek();
  // The press is ten minutes into the 09:00 item and this distance is kept: 14:40 less ten minutes
  // gives a drop at 14:30.
  dragTo(slot(0, 9, 10), slot(2, 14, 40));
  ASSERT_EQ(dragStarts_.size(), 1u);
  EXPECT_EQ(asAppointment(dragStarts_[0].appointment).startTime, mar(10, 9));
  ASSERT_EQ(dragEnds_.size(), 1u);
  EXPECT_EQ(dragEnds_[0].droppingTime, mar(12, 14, 30));
  EXPECT_FALSE(dragEnds_[0].isAllDay);
  const Appointment *moved = appointment("Standup");
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->startTime, mar(12, 14, 30));
  EXPECT_EQ(moved->endTime, mar(12, 15, 30));
  EXPECT_EQ(asAppointment(dragEnds_[0].appointment), *moved);
  // The source was told to drop the old object, then to take the new one.
  EXPECT_EQ(order_, (std::vector<ItemSourceChange>{ItemSourceChange::remove, ItemSourceChange::add}));
  // A finished drag leaves no shadow position behind.
  EXPECT_EQ(interaction().drag().details().position.value(), std::nullopt);
}

TEST_F(DragTest, TheShadowTimeMovesInQuarterHoursWithOneClickPerStep) {
  startWeek();
  int clicks = 0;
  // The sink is shared by the whole process and this lambda refers to a local counter, so it is
  // reset before the test returns.
  CalendarHaptics::sink() = [&](HapticKind k) { clicks += k == HapticKind::selectionClick; };
  const QPointF from = slot(0, 9, 10);
  press(from);
  move(from + QPointF(0, 12)); // the pan starts here
  // Clicks made up to the start of the pan are left out of the comparison.
  const int before = clicks;
  WallTime previous = interaction().drag().details().draggingTime;
  int changes = 0;
  // Three pixels are 4.5 minutes, less than a quarter hour, so no step is jumped over and each
  // change of time can be matched with one click.
  for (int dy = 14; dy <= 80; dy += 3) {
    move(from + QPointF(0, dy));
    const WallTime t = interaction().drag().details().draggingTime;
    EXPECT_EQ(t.minute() % 15, 0) << dy;
    changes += t != previous;
    previous = t;
  }
  release(from + QPointF(0, 80));
  CalendarHaptics::sink() = nullptr;
  // 80 pixels are two hours.
  EXPECT_EQ(previous, mar(10, 11));
  // If the first reading is already 09:15, seven quarter hours remain to 11:00; if it is still
  // 09:00 there are eight.
  EXPECT_GE(changes, 7);
  EXPECT_EQ(clicks - before, changes);
}

TEST_F(DragTest, ThePanStartsOnlyAfterTheDragDistance) {
  startWeek();
  // The distance is a platform setting, so it is read here and not written as a number.
  const int distance = QGuiApplication::styleHints()->startDragDistance();
  const QPointF from = slot(0, 9, 10);
  press(from);
  // One pixel short of the distance must not start a drag; one pixel past it must.
  move(from + QPointF(0, distance - 1));
  EXPECT_TRUE(dragStarts_.empty());
  move(from + QPointF(0, distance + 1));
  EXPECT_EQ(dragStarts_.size(), 1u);
  EXPECT_EQ(page().cursor().shape(), Qt::SizeAllCursor);
  release(from + QPointF(0, distance + 1));
  EXPECT_EQ(page().cursor().shape(), Qt::ArrowCursor);
}

TEST_F(DragTest, ATouchDragWaitsForTheLongPress) {
  startWeek();
  // The events below are mouse events that name this touch screen as their device. The device, not
  // the class of event, makes the long press necessary.
  QPointingDevice touch(QStringLiteral("touch"), 77, QInputDevice::DeviceType::TouchScreen,
                        QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position, 1, 0);
  const QPointF from = slot(0, 9, 10);
  QPoint local;
  QWidget *w = target(from, local);
  // The widget under the position is looked up anew for each event, as a move can end over another
  // one, and the coordinates are made local to it.
  const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButton b, Qt::MouseButtons bs) {
    QPoint l;
    QWidget *tw = target(at, l);
    QMouseEvent e(type, QPointF(l), QPointF(l), tw->mapToGlobal(QPointF(l)), b, bs, {}, &touch);
    QCoreApplication::sendEvent(tw, &e);
  };
  (void)w;
  send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  // Farther than the usual drag distance, yet a finger starts nothing before the long press.
  send(QEvent::MouseMove, from + QPointF(0, 30), Qt::NoButton, Qt::LeftButton);
  EXPECT_TRUE(dragStarts_.empty());
  clock_->advance(CalendarPagerInteraction::kLongPressMs);
  ASSERT_EQ(dragStarts_.size(), 1u);
  send(QEvent::MouseMove, from + QPointF(0, 60), Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, from + QPointF(0, 60), Qt::LeftButton, Qt::NoButton);
  ASSERT_EQ(dragEnds_.size(), 1u);
  // 60 pixels are 90 minutes, counted from the press and not from where the finger was when the
  // long press fired: 09:00 becomes 10:30.
  EXPECT_EQ(dragEnds_[0].droppingTime, mar(10, 10, 30));
}

TEST_F(DragTest, UpIntoTheAllDayBandAndBackKeepsTheEventsLength) {
  startWeek();
  const QPointF from = slot(1, 8, 10); // "Review", two hours
  const PageFrame f = frame();
  // Keeps the pointer as far below the shadow's top as it was at the press, so the shadow's top
  // comes to lie 4 pixels inside the band.
  const QPointF band(from.x(), f.headerHeight + 4 + (from.y() - slot(1, 8).y()));
  press(from);
  // The first short move only gets the drag going; the next one enters the band.
  move(from + QPointF(0, -12));
  move(band);
  // Refers to the live drag details, so the checks after the next move see the new state through
  // the same name.
  const DragPaintDetails &d = interaction().drag().details();
  ASSERT_TRUE(d.appointmentView);
  EXPECT_TRUE(d.appointmentView->item.isAllDay);
  EXPECT_EQ(d.draggingTime, mar(11));
  // In the band the item counts as one whole day, whatever its timed length.
  EXPECT_EQ(d.draggingDuration, WallTime::kDay);
  // The page still draws the record as it was.
  ASSERT_NE(drawn("Review"), nullptr);
  EXPECT_FALSE(drawn("Review")->isAllDay);
  EXPECT_EQ(drawn("Review")->startTime, mar(11, 8));
  move(slot(1, 12, 10));
  EXPECT_FALSE(d.appointmentView->item.isAllDay);
  release(slot(1, 12, 10));
  ASSERT_EQ(dragEnds_.size(), 1u);
  EXPECT_FALSE(dragEnds_[0].isAllDay);
  EXPECT_EQ(dragEnds_[0].droppingTime, mar(11, 12));
  // The two hours come back after the visit to the band: a drop at 12:00 ends at 14:00, not a day
  // later or after a default hour.
  EXPECT_EQ(appointment("Review")->endTime, mar(11, 14));
}

TEST_F(DragTest, DroppedInTheBandAnEventBecomesAllDay) {
  startWeek();
  const QPointF from = slot(0, 9, 10);
  const PageFrame f = frame();
  // One column to the right is Tuesday 11 March. The band has no time of day, so the drop reports
  // midnight.
  dragTo(from, QPointF(from.x() + f.columnWidth(), f.headerHeight + 10));
  ASSERT_EQ(dragEnds_.size(), 1u);
  EXPECT_TRUE(dragEnds_[0].isAllDay);
  EXPECT_EQ(dragEnds_[0].droppingTime, mar(11));
  EXPECT_TRUE(appointment("Standup")->isAllDay);
  EXPECT_EQ(appointment("Standup")->startTime, mar(11));
}

struct IntoSlotsCase {
  const char *name;
  // In minutes. When set, it decides the new length; when empty, the cases expect 60.
  std::optional<int> updatedDuration;
  int days;
  std::int64_t minutes;
};

class IntoSlots : public DragTest, public ::testing::WithParamInterface<IntoSlotsCase> {};

TEST_P(IntoSlots, AnAllDayItemTakesTheDefaultTimedLength) {
  const IntoSlotsCase &c = GetParam();
  // The last day is included, hence the minus one: three days from the 12th end on the 14th.
  addAllDay(mar(12), mar(12 + c.days - 1), "Trip");
  startWeek();
  interaction().context().updatedDuration = c.updatedDuration;
  const PageFrame f = frame();
  ItemPlacement *bar = nullptr;
  // The bar has to be found in the laid-out views, because its rectangle is needed for the press.
  for (ItemPlacement *v : page().allDayLayout().views())
    if (v->appointment->subject == QLatin1String("Trip"))
      bar = v;
  ASSERT_NE(bar, nullptr);
  // The bar's rectangle counts from the right of the ruler and from below the header, so both are
  // added.
  const QPointF from(f.rulerWidth + bar->rect->left() + 10, f.headerHeight + bar->rect->center().y());
  dragTo(from, slot(3, 10, 5, 10));
  ASSERT_EQ(dragEnds_.size(), 1u) << c.name;
  EXPECT_FALSE(dragEnds_[0].isAllDay) << c.name;
  const Appointment *trip = appointment("Trip");
  // getDifference gives seconds, so the expected minutes are multiplied by 60.
  EXPECT_EQ(getDifference(trip->startTime, trip->endTime), c.minutes * 60) << c.name;
}

// A three-day and a one-day item both become one hour, so the number of days has no part in the
// result.
INSTANTIATE_TEST_SUITE_P(Lengths, IntoSlots,
                         ::testing::Values(IntoSlotsCase{"selection", std::nullopt, 3, 60},
                                           IntoSlotsCase{"updated", 90, 3, 90},
                                           IntoSlotsCase{"one day", std::nullopt, 1, 60}));

TEST_F(DragTest, AMonthDropKeepsTheTimeOfDayAndTheLength) {
  // Drops the shared items, so that only the two below fill the month's cells.
  source_.appointments.clear();
  addTimed(mar(11, 14, 30), mar(11, 15, 30), "Call");
  addAllDay(mar(18), mar(19), "Away");
  start(CalendarView::month, mar(12));
  const auto barOf = [&](const char *title) {
    for (ItemPlacement *v : page().itemLayout().views())
      if (v->appointment->subject == QLatin1String(title))
        return v;
    // Both returns of the lambda must have the same type; a bare nullptr would not match the
    // pointer above.
    return static_cast<ItemPlacement *>(nullptr);
  };
  ItemPlacement *call = barOf("Call");
  ASSERT_NE(call, nullptr);
  const double H = frame().headerHeight;
  const QPointF from(call->rect->left() + 10, call->rect->center().y() + H);
  // Two columns on from the 11th is the 13th. Only the date changes; 14:30 and the hour's length
  // stay.
  dragTo(from, from + QPointF(2 * frame().columnWidth(), 0));
  ASSERT_EQ(dragEnds_.size(), 1u);
  EXPECT_EQ(dragEnds_[0].droppingTime, mar(13, 14, 30));
  EXPECT_FALSE(dragEnds_[0].isAllDay);
  EXPECT_EQ(appointment("Call")->startTime, mar(13, 14, 30));
  EXPECT_EQ(appointment("Call")->endTime, mar(13, 15, 30));

  // Looked up after the first drop and not before it, as that drop changed the source.
  ItemPlacement *away = barOf("Away");
  ASSERT_NE(away, nullptr);
  const QPointF awayFrom(away->rect->left() + 10, away->rect->center().y() + H);
  // One column and one row down are eight days, so 18 to 19 March becomes 26 to 27 March.
  dragTo(awayFrom, awayFrom + QPointF(frame().columnWidth(), frame().monthRowHeight()));
  ASSERT_EQ(dragEnds_.size(), 2u);
  EXPECT_TRUE(dragEnds_[1].isAllDay);
  EXPECT_EQ(appointment("Away")->startTime, mar(26));
  EXPECT_EQ(appointment("Away")->endTime, mar(27));
}

TEST_F(DragTest, ABarTakenByALaterDayLandsWhereItsOutlineShows) {
  addAllDay(mar(12), mar(14), "Conference"); // Wednesday to Friday
  startWeek();
  const PageFrame f = frame();
  ItemPlacement *bar = nullptr;
  for (ItemPlacement *v : page().allDayLayout().views())
    if (v->appointment->subject == QLatin1String("Conference"))
      bar = v;
  ASSERT_NE(bar, nullptr);
  // Taken by its Thursday, moved one column on.
  const QPointF from(f.rulerWidth + 3 * f.columnWidth() + 30, f.headerHeight + bar->rect->center().y());
  press(from);
  move(from + QPointF(12, 0));
  move(from + QPointF(f.columnWidth(), 0));
  // Read before the release, while the drag still has a shadow; the outline is then compared with
  // the place of the drop.
  const auto boxes =
      DragShadowPainter::boxes(interaction().drag().details(), interaction().dragOverlay()->props());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NEAR(boxes[0].left(), 3 * f.columnWidth() + 2, 0.5); // the outline starts on Thursday
  release(from + QPointF(f.columnWidth(), 0));
  ASSERT_EQ(dragEnds_.size(), 1u);
  // The pointer is on Friday, but the bar was taken one day after its start, so it begins on
  // Thursday the 13th and its three days end on the 15th.
  EXPECT_EQ(dragEnds_[0].droppingTime, mar(13));
  EXPECT_EQ(appointment("Conference")->startTime, mar(13));
  EXPECT_EQ(appointment("Conference")->endTime, mar(15));
}

TEST_F(DragTest, ARefusedDropLeavesEverythingAndReportsTheOriginal) {
  settings_.maxDate = mar(12);
  startWeek();
  // A copy taken before the drag, to compare the whole source with afterwards.
  const std::vector<Appointment> before = source_.appointments;
  const QPointF from = slot(0, 9, 10);
  const PageFrame f = frame();
  press(from);
  move(from + QPointF(0, 12));
  // Through the all-day band first, so the copy carries a changed flag...
  move(QPointF(from.x(), f.headerHeight + 6));
  // ... then to Friday, past the last allowed day.
  move(slot(4, 11, 10));
  // The refusal shows while the button is still down, before any drop is tried.
  EXPECT_EQ(page().cursor().shape(), Qt::ForbiddenCursor);
  release(slot(4, 11, 10));
  ASSERT_EQ(dragEnds_.size(), 1u);
  // The report carries the old start, not the refused Friday.
  EXPECT_EQ(dragEnds_[0].droppingTime, mar(10, 9));
  EXPECT_FALSE(dragEnds_[0].isAllDay);
  EXPECT_EQ(asAppointment(dragEnds_[0].appointment), before[0]);
  EXPECT_EQ(source_.appointments, before);
  // No remove and no add: a refused drop never reaches the source.
  EXPECT_TRUE(order_.empty());
  ASSERT_NE(drawn("Standup"), nullptr);
  EXPECT_EQ(drawn("Standup")->startTime, mar(10, 9));
  EXPECT_FALSE(drawn("Standup")->isAllDay);
}

TEST_F(DragTest, WithTheSwitchOffAPressOnAnAppointmentMovesNothing) {
  settings_.allowDragAndDrop = false;
  startWeek();
  dragTo(slot(0, 9, 10), slot(2, 12));
  EXPECT_TRUE(dragStarts_.empty());
  EXPECT_TRUE(dragEnds_.empty());
  // The press must not turn into creating a new appointment either.
  EXPECT_TRUE(creates_.empty());
  EXPECT_EQ(appointment("Standup")->startTime, mar(10, 9));
}

} // namespace
} // namespace zarizo::test

namespace zarizo::test {
namespace {

// Touch reaches the calendar as touch events (Qt makes no mouse events of
// an accepted touch); swipes and the pointer gestures share the finger.
class TouchAndSwipeTest : public DragTest {
protected:
  // The base SetUp runs first, so these tests have the same items and change listener as the mouse
  // tests.
  void SetUp() override {
    DragTest::SetUp();
    screen_ = QTest::createTouchDevice();
  }
  QPoint win(QPointF logical) { return pt(logical); }
  // The temporary touch sequence sends its event as it is destroyed at the end of the statement.
  // All three helpers use point 0, so press, move and release belong to one finger.
  void touchPress(QPointF p) { QTest::touchEvent(calendar_.get(), screen_).press(0, win(p)); }
  void touchMove(QPointF p) { QTest::touchEvent(calendar_.get(), screen_).move(0, win(p)); }
  void touchRelease(QPointF p) { QTest::touchEvent(calendar_.get(), screen_).release(0, win(p)); }
  // A trackpad gesture is a Begin, its Updates and an End, to be sent in that order. A negative dx
  // moves the pages to the left.
  void pan(Qt::ScrollPhase phase, int dx) {
    QWheelEvent event(QPointF(300, 300), QPointF(300, 300), QPoint(dx, 0), QPoint(dx, 0), Qt::NoButton,
                      Qt::NoModifier, phase, false, Qt::MouseEventNotSynthesized,
                      QPointingDevice::primaryPointingDevice());
    QCoreApplication::sendEvent(calendar_.get(), &event);
  }
  QPointingDevice *screen_ = nullptr;
};

TEST_F(TouchAndSwipeTest, AFingerTapSelectsAndReportsTheSlot) {
  startWeek();
  const QPointF p = slot(1, 11, 20);
  touchPress(p);
  touchRelease(p);
  ASSERT_EQ(taps_.size(), 1u);
  // 11:20 is reported as 11:15, the start of its quarter hour.
  EXPECT_EQ(taps_[0].date, mar(11, 11, 15));
  EXPECT_EQ(pager().swipeOffset(), 0);
}

TEST_F(TouchAndSwipeTest, ALongPressDragsEvenSidewaysAndNeverPages) {
  startWeek();
  const std::vector<WallTime> dates = calendar_->visibleDates();
  const QPointF from = slot(0, 9, 10);
  touchPress(from);
  // The long press fires with the finger still, so the drag owns it before the first move.
  clock_->advance(CalendarPagerInteraction::kLongPressMs);
  ASSERT_EQ(dragStarts_.size(), 1u);
  // Two columns to the right: a swipe's move, but the drag has the finger.
  touchMove(from + QPointF(frame().columnWidth(), 0));
  touchMove(slot(2, 14, 40));
  EXPECT_EQ(pager().swipeOffset(), 0);
  touchRelease(slot(2, 14, 40));
  ASSERT_EQ(dragEnds_.size(), 1u);
  EXPECT_EQ(dragEnds_[0].droppingTime, mar(12, 14, 30));
  // Gives a page slide time to finish, in case one had begun, before the dates are compared.
  clock_->advance(300);
  EXPECT_EQ(calendar_->visibleDates(), dates);
  EXPECT_TRUE(taps_.empty());
}

TEST_F(TouchAndSwipeTest, AQuickSidewaysFingerSwipesWithoutATapOrALongPress) {
  startWeek();
  const QPointF from = slot(3, 11);
  touchPress(from);
  touchMove(from - QPointF(20, 0));
  // The finger leaves its place before the long press is due, and so the move becomes a swipe.
  touchMove(from - QPointF(260, 0));
  EXPECT_LT(pager().swipeOffset(), -200);
  // Held past the long press: the swipe keeps the finger.
  clock_->advance(CalendarPagerInteraction::kLongPressMs);
  EXPECT_TRUE(dragStarts_.empty());
  EXPECT_TRUE(creates_.empty());
  touchMove(from - QPointF(260, 0));
  touchRelease(from - QPointF(260, 0));
  // The page slides to its end on the clock; the dates are read after that.
  clock_->advance(300);
  EXPECT_TRUE(taps_.empty());
  EXPECT_TRUE(dragEnds_.empty());
  EXPECT_NE(calendar_->visibleDates().front(), mar(10));
}

TEST_F(TouchAndSwipeTest, ATrackpadPanWaitsWhileTheMouseDrags) {
  startWeek();
  const QPointF from = slot(0, 9, 10);
  press(from);
  move(from + QPointF(0, 12));
  ASSERT_EQ(dragStarts_.size(), 1u);
  pan(Qt::ScrollBegin, 0);
  pan(Qt::ScrollUpdate, -120);
  // The whole pan is ignored while the button is down, and the drop below still lands as if it had
  // not come.
  EXPECT_EQ(pager().swipeOffset(), 0);
  pan(Qt::ScrollEnd, 0);
  move(slot(2, 14, 40));
  release(slot(2, 14, 40));
  ASSERT_EQ(dragEnds_.size(), 1u);
  EXPECT_EQ(dragEnds_[0].droppingTime, mar(12, 14, 30));
  clock_->advance(300);
  EXPECT_EQ(calendar_->visibleDates().front(), mar(10));
  // With the button up the same pan swipes.
  pan(Qt::ScrollBegin, 0);
  pan(Qt::ScrollUpdate, -120);
  EXPECT_LT(pager().swipeOffset(), 0);
  pan(Qt::ScrollEnd, 0);
}

} // namespace
} // namespace zarizo::test

namespace zarizo::test {
namespace {

// A timeline day scrolled so 09:00 is at its left edge: one minute a pixel.
TEST_F(DragTest, TimelineDropsLandOnTheMinuteUnderTheShadow) {
  const struct {
    const char *name;
    int toHour, toMinute; // where the pointer, pressed at 09:10, is let go
    WallTime start, end;
  } cases[] = {
      {"later the same morning", 11, 47, mar(10, 11, 37), mar(10, 12, 37)},
      {"a few minutes on", 9, 18, mar(10, 9, 8), mar(10, 10, 8)},
      {"a little earlier", 9, 40, mar(10, 9, 30), mar(10, 10, 30)},
  };
  for (const auto &c : cases) {
    source_.appointments.clear();
    addTimed(mar(10, 9), mar(10, 10), "Standup");
    // The fixture lives through all three rounds, so the lists are emptied for the checks that
    // expect one entry.
    dragStarts_.clear();
    dragEnds_.clear();
    order_.clear();
    start(CalendarView::timelineDay, mar(10), QSize(1200, 600));
    const PageFrame f = frame();
    ASSERT_TRUE(f.isTimeline()) << c.name;
    // The scroll bar counts zoomed pixels while the frame's lengths are unzoomed, hence the
    // factor.
    page().horizontalBar()->setValue(static_cast<int>(9 * f.slotHeight * calendarZoom()));
    const auto at = [this](int hour, int minute) {
      // Read again on each call, because f was taken before the scroll and holds the old offset.
      const PageFrame g = frame();
      return QPointF(g.rulerWidth + (hour * 60 + minute) / 60.0 * g.slotHeight - g.scrollOffset,
                     g.headerHeight + g.timelineRulerHeight + 12);
    };
    dragTo(at(9, 10), at(c.toHour, c.toMinute));
    ASSERT_EQ(dragStarts_.size(), 1u) << c.name;
    // The start report gives the time under the pointer, 09:10, not the item's own start.
    EXPECT_EQ(dragStarts_[0].startTime, mar(10, 9, 10)) << c.name;
    ASSERT_EQ(dragEnds_.size(), 1u) << c.name;
    // No rounding to quarter hours here: 11:47 less the ten minutes of the press gives 11:37.
    EXPECT_EQ(dragEnds_[0].droppingTime, c.start) << c.name;
    EXPECT_FALSE(dragEnds_[0].isAllDay) << c.name;
    const Appointment *moved = appointment("Standup");
    ASSERT_NE(moved, nullptr) << c.name;
    EXPECT_EQ(moved->startTime, c.start) << c.name;
    EXPECT_EQ(moved->endTime, c.end) << c.name;
    EXPECT_EQ(order_, (std::vector<ItemSourceChange>{ItemSourceChange::remove, ItemSourceChange::add}))
        << c.name;
  }
}

} // namespace
} // namespace zarizo::test

namespace zarizo::test {
namespace {

// A shadow held at a timeline's right edge: after 200 ms the slots pass
// under it one per 100 ms step and its time follows; at the end of the day
// the component pages on once a second, unless navigation is off.
TEST_F(DragTest, ATimelineScrollsAndPagesUnderAShadowHeldAtItsEdge) {
  for (const bool navigation : {true, false}) {
    source_.appointments.clear();
    addTimed(mar(10, 9), mar(10, 10), "Standup");
    dragEnds_.clear();
    settings_.allowViewNavigation = navigation;
    start(CalendarView::timelineDay, mar(10), QSize(1200, 600));
    page().horizontalBar()->setValue(0);
    const PageFrame f = frame();
    const double y = f.headerHeight + f.timelineRulerHeight + 12;
    // Ten pixels past 09:00, inside the item's bar.
    const QPointF from(f.rulerWidth + 9 * f.slotHeight + 10, y);
    // The shadow's right edge a few pixels past the pager's.
    const QPointF edge(logicalWidth(&pager()) - 45, y);
    press(from);
    move(from + QPointF(0, 12));
    move(edge);
    ASSERT_TRUE(interaction().drag().isDragging()) << navigation;
    // Taken after the move to the edge, so the checks count only what the timer scrolls.
    const int before = page().horizontalBar()->value();
    const WallTime shownBefore = interaction().drag().details().draggingTime;
    clock_->advance(199);
    EXPECT_EQ(page().horizontalBar()->value(), before) << navigation;
    clock_->advance(101);
    // One slot in the scroll bar's zoomed units, rounded to a whole pixel.
    const int slot = static_cast<int>(std::lround(f.slotHeight * calendarZoom()));
    // Where less than a slot remains, the step ends at the maximum.
    EXPECT_EQ(page().horizontalBar()->value(), std::min(before + slot, page().horizontalBar()->maximum()))
        << navigation;
    // The pointer has not moved; the time grows because the slots move under it.
    EXPECT_GT(interaction().drag().details().draggingTime, shownBefore) << navigation;
    // On to the end of the day: the page does not move yet ...
    clock_->advance(300);
    EXPECT_EQ(page().horizontalBar()->value(), page().horizontalBar()->maximum()) << navigation;
    EXPECT_EQ(calendar_->visibleDates().front(), mar(10)) << navigation;
    // ... until the shadow has rested a second at the end.
    clock_->advance(1050);
    EXPECT_EQ(calendar_->visibleDates().front(), navigation ? mar(11) : mar(10)) << navigation;
    release(edge);
    ASSERT_EQ(dragEnds_.size(), 1u) << navigation;
    // Let go, nothing scrolls or pages any more.
    const auto dates = calendar_->visibleDates();
    // Three seconds would be enough for several more pages if a timer had outlived the drop.
    clock_->advance(3000);
    EXPECT_EQ(calendar_->visibleDates(), dates) << navigation;
  }
}

} // namespace
} // namespace zarizo::test

namespace zarizo::test {
namespace {

// On a timeline the outline is the drawn bar riding with the shadow: its
// leading edge (the right one when mirrored) on the time the drop reads.
TEST_F(DragTest, TheTimelineOutlineStartsAtTheTimeTheDropReads) {
  for (bool rtl : {false, true}) {
    dragEnds_.clear();
    start(CalendarView::timelineDay, mar(10), QSize(1200, 600));
    if (rtl) {
      calendar_->setLayoutDirection(Qt::RightToLeft);
      // The mirrored layout has to be in place before the frame and positions are read.
      settle();
    }
    page().horizontalBar()->setValue(static_cast<int>(9 * frame().slotHeight * calendarZoom()));
    const PageFrame f = frame();
    const auto at = [&](int hour, int minute) {
      // The distance from the leading edge, the same for both directions; mirrored, it is taken
      // off the width instead.
      const double along = (hour * 60 + minute) / 60.0 * f.slotHeight - f.scrollOffset;
      return QPointF(rtl ? f.width - along : along, f.headerHeight + f.timelineRulerHeight + 12);
    };
    press(at(9, 10));
    // Straight down, so the drag starts without a change of time.
    move(at(9, 10) + QPointF(0, 12));
    move(at(11, 47));
    ASSERT_TRUE(interaction().drag().isDragging()) << rtl;
    const WallTime shown = interaction().drag().details().draggingTime;
    EXPECT_EQ(shown, mar(10, 11, 37)) << rtl;
    const auto boxes =
        DragShadowPainter::boxes(interaction().drag().details(), interaction().dragOverlay()->props());
    ASSERT_EQ(boxes.size(), 1u) << rtl;
    const double lead = at(11, 37).x();
    // The outline begins one pixel inside the time's position, so that pixel is taken out on the
    // leading side: left normally, right when mirrored.
    EXPECT_NEAR(rtl ? boxes[0].right() + 1 : boxes[0].left() - 1, lead, 1.0) << rtl;
    EXPECT_NEAR(boxes[0].width(), f.slotHeight - 1 - 2, 1.0) << rtl; // one hour, less the gaps
    EXPECT_NEAR(boxes[0].top(), f.headerHeight + f.timelineRulerHeight + 1, 1.0) << rtl;
    release(at(11, 47));
    ASSERT_EQ(dragEnds_.size(), 1u) << rtl;
    // The drop must read the same time the outline showed just before the release.
    EXPECT_EQ(dragEnds_[0].droppingTime, shown) << rtl;
    // The next round starts from the 09:00 bar again.
    source_.appointments.clear();
    addTimed(mar(10, 9), mar(10, 10), "Standup");
  }
}

// One occurrence of a series dragged away stands alone; the series itself,
// with every other occurrence, stays where it was (as with a resize).
TEST_F(DragTest, AMovedOccurrenceLosesItsRuleAndTheSeriesStays) {
  // Five days from the 10th, so the week shows one occurrence a day until the 14th.
  addTimed(mar(10, 8), mar(10, 9), "Daily", "FREQ=DAILY;COUNT=5");
  startWeek();
  // Takes the occurrence of the 12th. With the ten minutes of the press taken off, it lands on the
  // 13th at 14:00.
  dragTo(slot(2, 8, 10), slot(3, 14, 10));
  ASSERT_EQ(dragEnds_.size(), 1u);
  const Appointment &changed = asAppointment(dragEnds_[0].appointment);
  EXPECT_EQ(changed.subject, QStringLiteral("Daily"));
  EXPECT_TRUE(changed.recurrenceRule.isEmpty());
  EXPECT_EQ(changed.startTime, mar(13, 14));
  EXPECT_EQ(changed.endTime, mar(13, 15));
  const Appointment *series = appointment("Daily");
  ASSERT_NE(series, nullptr);
  // Looking up the subject still finds the series, with its rule and first start unchanged.
  EXPECT_EQ(series->recurrenceRule, QStringLiteral("FREQ=DAILY;COUNT=5"));
  EXPECT_EQ(series->startTime, mar(10, 8));
  EXPECT_TRUE(order_.empty()) << "the source keeps the series";
}

} // namespace
} // namespace zarizo::test
