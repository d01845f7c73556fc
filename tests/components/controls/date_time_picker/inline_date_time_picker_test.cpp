/*
 * Drives the inline date and time picker through the calendar and wheels inside it and compares
 * the values it hands to its change callback. Two static functions that join a day with a time are
 * checked alone first. The fixture then hosts a picker in a popup route on a virtual clock set to
 * 14:20:33 on 6 December 2025, collects the reported values, and notes whether the route was
 * already closed when the callback ran. A day tap reports at once, whereas a wheel needs the clock
 * advanced until it has settled.
 */
#include "components/controls/button/zarizo_button.h"
#include "components/controls/calendar_date_picker/month_grid_picker.h"
#include "components/controls/date_time_picker/inline_date_time_picker.h"
#include "components/controls/gestures/physics_scroller.h"
#include "components/controls/overlay_host/overlay_layer.h"
#include "components/controls/time_picker_spinner/time_wheel_picker.h"
#include "support/virtual_clock.h"

#include <QTimeZone>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

TEST(InlineDateTimePickerBody, ResultsTakeHourAndMinuteAsStatedAndDropSeconds) {
  const QDate day(2026, 2, 14);
  // The result takes its date from day and its hour and minute from working as written there:
  // 23:15 UTC becomes 23:15 local, with no conversion between zones.
  const struct {
    const char *name;
    QDateTime working;
    QDateTime expected;
  } days[] = {
      {"seconds are dropped", QDateTime(QDate(2025, 12, 6), QTime(9, 30, 45, 500)),
       QDateTime(day, QTime(9, 30))},
      {"a UTC value gives its UTC hour", QDateTime(QDate(2025, 12, 6), QTime(23, 15), QTimeZone::utc()),
       QDateTime(day, QTime(23, 15))},
  };
  for (const auto &c : days) {
    const QDateTime r = InlineDateTimePickerBody::resultForDay(c.working, day);
    EXPECT_EQ(r, c.expected) << c.name;
    // QDateTime equality compares moments, so on a machine set to UTC a result left in UTC would
    // pass the check above.
    EXPECT_EQ(r.timeSpec(), Qt::LocalTime) << c.name;
  }
  // The roles are the other way round here: the date comes from the first argument and the time
  // from the spun value, whose 1999 date is ignored.
  const QDateTime spun(QDate(1999, 1, 1), QTime(22, 5, 42));
  EXPECT_EQ(InlineDateTimePickerBody::resultForTime(QDateTime(day, QTime(10, 7, 3)), spun),
            QDateTime(day, QTime(22, 5)));
}

class InlineDateTimePickerTest : public ::testing::Test {
protected:
  void SetUp() override {
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    window_.resize(800, 700);
    window_.show();
  }
  // A picker in a popup route, as the popup menus host it.
  InlineDateTimePicker *open(InlineDateTimePicker::Options o) {
    route_ = new OverlayRoute(&window_);
    route_->resize(window_.size());
    o.onChanged = [this](const QDateTime &v) {
      results_.push_back(v);
      // Read inside the callback, since afterwards it would be too late to tell which came first,
      // the report or the close.
      closedDuringCallback_ = route_ && route_->isClosed();
    };
    auto *picker = new InlineDateTimePicker(std::move(o), route_);
    picker->resize(picker->sizeHint());
    route_->show();
    return picker;
  }
  // Drags a wheel by a number of rows at 40 units each and lets go with no speed, so it comes to
  // rest on the row it was dragged to. The 2000 ms give it time to settle and report.
  void spin(TimeWheelColumn *column, double rows) {
    column->scroller().beginDrag();
    column->scroller().dragBy(rows * 40);
    column->scroller().endDrag(0);
    clock_->advance(2000);
  }
  test::ScopedVirtualClock clock_{QDateTime(QDate(2025, 12, 6), QTime(14, 20, 33)).toMSecsSinceEpoch()};
  QWidget window_;
  QPointer<OverlayRoute> route_;
  std::vector<QDateTime> results_;
  bool closedDuringCallback_ = false;
};

TEST_F(InlineDateTimePickerTest, DatePickerReturnsTheDayAtTheValuesTimeThenCloses) {
  InlineDateTimePicker::Options o;
  o.type = InlineDateTimePickerType::date;
  o.value = QDateTime(QDate(2025, 12, 6), QTime(9, 30, 45));
  auto *picker = open(std::move(o));
  MonthGridPicker *grid = picker->body()->calendar()->picker();
  // Computed rather than written out, because the epoch falls on 31 December 1969 in zones west of
  // UTC and on 1 January 1970 elsewhere.
  EXPECT_EQ(grid->options().firstDate,
            QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc()).toLocalTime().date());
  // 3652 days are ten years with the leap days of 2028 and 2032, so the range ends on 6 December
  // 2035.
  EXPECT_EQ(grid->options().lastDate, QDate(2025, 12, 6).addDays(3652));
  EXPECT_FALSE(route_->isClosed());
  grid->dayButton(18)->onTap();
  ASSERT_EQ(results_.size(), 1u);
  EXPECT_EQ(results_[0], QDateTime(QDate(2025, 12, 18), QTime(9, 30)));
  EXPECT_FALSE(closedDuringCallback_) << "the popup closes after onChanged has run";
  EXPECT_TRUE(route_->isClosed());
}

TEST_F(InlineDateTimePickerTest, WithoutAValueTodayAtTheCurrentTime) {
  InlineDateTimePicker::Options o;
  o.type = InlineDateTimePickerType::date;
  auto *picker = open(std::move(o));
  MonthGridPicker *grid = picker->body()->calendar()->picker();
  EXPECT_EQ(grid->selectedDate(), QDate(2025, 12, 6));
  EXPECT_EQ(grid->displayedMonth(), QDate(2025, 12, 1));
  grid->dayButton(6)->onTap();
  ASSERT_EQ(results_.size(), 1u);
  EXPECT_EQ(results_[0], QDateTime(QDate(2025, 12, 6), QTime(14, 20)));
}

TEST_F(InlineDateTimePickerTest, TimePickerReportsOnlyWhenAWheelMoves) {
  InlineDateTimePicker::Options o;
  o.type = InlineDateTimePickerType::time;
  o.minutesInterval = 5;
  o.value = QDateTime(QDate(2025, 12, 20), QTime(10, 7, 12));
  auto *picker = open(std::move(o));
  TimeWheelPicker *wheels = picker->body()->timePicker();
  ASSERT_NE(wheels, nullptr);
  EXPECT_EQ(wheels->hourColumn()->labelAt(wheels->currentSelectedHourIndex()), QStringLiteral("10"));
  // Minute 7 is not on a wheel that moves in fives, so it shows 5. Nothing is reported for that
  // adjustment until a wheel is moved.
  EXPECT_EQ(wheels->minuteColumn()->labelAt(wheels->currentSelectedMinuteIndex()), QStringLiteral("5"));
  EXPECT_EQ(wheels->apColumn()->labelAt(1), QLocale().amText());
  EXPECT_TRUE(results_.empty());
  // One row on from AM is PM, so 10 becomes 22; the minute comes from the wheel's 5, not from the
  // 7 of the initial value.
  spin(wheels->apColumn(), 1);
  ASSERT_EQ(results_.size(), 1u);
  EXPECT_EQ(results_[0], QDateTime(QDate(2025, 12, 20), QTime(22, 5)));
  EXPECT_FALSE(route_->isClosed()) << "a time pick never closes the popup";
}

TEST_F(InlineDateTimePickerTest, DateAndTimeKeepsTheOtherHalfOfTheLastPick) {
  InlineDateTimePicker::Options o;
  o.type = InlineDateTimePickerType::dateAndTime;
  o.value = QDateTime(QDate(2025, 12, 6), QTime(8, 0));
  auto *picker = open(std::move(o));
  InlineDateTimePickerBody *body = picker->body();
  // One row is one minute here, so 45 rows lead from 8:00 to 8:45. The later picks start from the
  // value before them: the day tap keeps 8:45, and two hour rows keep the 24th.
  spin(body->timePicker()->minuteColumn(), 45);
  body->calendar()->picker()->dayButton(24)->onTap();
  spin(body->timePicker()->hourColumn(), 2);
  const std::vector<QDateTime> expected = {QDateTime(QDate(2025, 12, 6), QTime(8, 45)),
                                           QDateTime(QDate(2025, 12, 24), QTime(8, 45)),
                                           QDateTime(QDate(2025, 12, 24), QTime(10, 45))};
  EXPECT_EQ(results_, expected);
  EXPECT_FALSE(route_->isClosed());
  // Rebuilt with the value it reported, the working value starts again from it.
  picker->setValue(results_.back());
  // The body is fetched again, not taken from the pointer above, as a new value may have replaced
  // it.
  EXPECT_EQ(picker->body()->workingValue(), results_.back());
}

} // namespace
