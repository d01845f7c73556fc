/*
 * Checks a time picker made of three wheels: hour, minute and AM/PM. The first tests call the
 * static row arithmetic and the snap physics directly, with tables of inputs and expected results.
 * The fixture tests then drive a real picker with drags, flings and mouse wheel events on a
 * virtual clock, and compare the times it reports through onTimeChange. Rows are 40 pixels high
 * and the selected row is one below the scroll offset, so offset 560 is 14 rows down and selects
 * row 15.
 */
#include "components/controls/gestures/physics_scroller.h"
#include "components/controls/time_picker_spinner/time_wheel_picker.h"
#include "components/controls/time_picker_spinner/wheel_snap_physics.h"
#include "support/virtual_clock.h"

#include <QCoreApplication>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

// A looping wheel lays out three copies of its values, so 12 values take 36 rows. A wheel that
// does not loop has its values once, with a blank row at each end: 4 values take 6 rows, and row 1
// holds the first value. A step that does not divide the hour keeps whole steps only, so step 7
// gives 60 / 7 = 8 values, 0 to 49.
TEST(TimeWheel, RowsAndLabelsByStep) {
  const struct {
    int step;
    int values;
    bool loops;
    int rows;
    std::vector<std::pair<int, const char *>> labels; // row -> label
  } cases[] = {
      {1, 60, true, 180, {{0, "0"}, {59, "59"}, {60, "0"}, {179, "59"}}},
      {5, 12, true, 36, {{0, "0"}, {1, "5"}, {11, "55"}, {12, "0"}, {35, "55"}}},
      {15, 4, false, 6, {{0, ""}, {1, "0"}, {2, "15"}, {4, "45"}, {5, ""}}},
      {7, 8, false, 10, {{1, "0"}, {8, "49"}, {9, ""}}},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(TimeWheel::minuteCount(c.step), c.values) << c.step;
    EXPECT_EQ(TimeWheel::isLoop(c.values), c.loops) << c.step;
    EXPECT_EQ(TimeWheel::rowCount(c.values), c.rows) << c.step;
    for (const auto &[row, label] : c.labels)
      EXPECT_EQ(TimeWheel::minuteLabel(row, c.step), QString::fromLatin1(label)) << c.step << " row " << row;
  }
  // Hour labels repeat every 12 rows and the first row of each copy reads 12, so row 35 is 35 % 12
  // = 11.
  const std::pair<int, const char *> hours[] = {{0, "12"},  {1, "1"},   {11, "11"},
                                                {12, "12"}, {23, "11"}, {35, "11"}};
  for (const auto &[row, label] : hours)
    EXPECT_EQ(TimeWheel::hourLabel(row), QString::fromLatin1(label)) << row;
  EXPECT_EQ(TimeWheel::rowCount(TimeWheel::kHourCount), 36);
}

// A looping wheel starts in its middle copy: hour 10 is row 12 + 10 = 22 and midnight is row 12.
// Minutes round down to a step, so minute 7 with step 5 is value 1 on row 12 + 1 = 13, and the
// time read back is 10:05. Step 15 does not loop, so minute 59 is value 3 on row 4, after the
// blank row.
TEST(TimeWheel, StartIndicesAndTheTimeTheyGiveBack) {
  const struct {
    QTime time;
    int step;
    int hourIndex, minuteIndex, apIndex;
    const char *hourLabel;
    const char *minuteLabel;
    QTime shown;
  } cases[] = {
      {QTime(0, 0), 1, 12, 60, 1, "12", "0", QTime(0, 0)},
      {QTime(12, 30), 1, 12, 90, 2, "12", "30", QTime(12, 30)},
      {QTime(10, 7), 5, 22, 13, 1, "10", "5", QTime(10, 5)},
      {QTime(23, 59), 15, 23, 4, 2, "11", "45", QTime(23, 45)},
      // 57 lies past the last step of 7 (49): it shows the last value, never a blank row.
      {QTime(8, 57), 7, 20, 8, 1, "8", "49", QTime(8, 49)},
  };
  for (const auto &c : cases) {
    const int h = TimeWheel::initialHourIndex(c.time), m = TimeWheel::initialMinuteIndex(c.time, c.step),
              ap = TimeWheel::initialApIndex(c.time);
    const auto at = c.time.toString().toStdString();
    EXPECT_EQ(h, c.hourIndex) << at;
    EXPECT_EQ(m, c.minuteIndex) << at;
    EXPECT_EQ(ap, c.apIndex) << at;
    EXPECT_EQ(TimeWheel::hourLabel(h), QString::fromLatin1(c.hourLabel)) << at;
    EXPECT_EQ(TimeWheel::minuteLabel(m, c.step), QString::fromLatin1(c.minuteLabel)) << at;
    // The hour row alone cannot tell midnight from noon: row 12 gives 0 with AM/PM row 1 and 12
    // with row 2.
    EXPECT_EQ(QTime(TimeWheel::hourFor(h, ap), TimeWheel::minuteFor(m, c.step)), c.shown) << at;
    EXPECT_EQ(TimeWheel::indexForOffset(TimeWheel::offsetForIndex(h)), h) << at;
  }
  // Halves round away from zero.
  EXPECT_EQ(TimeWheel::indexForOffset(20), 2);
  // 19.9 / 40 rounds to 0 and 20 / 40 to 1; the selected row is one further, hence 1 and 2.
  EXPECT_EQ(TimeWheel::indexForOffset(19.9), 1);
}

// The shift is a whole copy, so the label in the selection stays the same: row 5 of 12 values goes
// to 17, row 34 to 22. Rows 12 to 23 are already in the middle, and 4 values do not loop, so they
// stay put.
TEST(TimeWheel, LoopingWheelsComeBackToTheMiddleCopy) {
  const struct {
    int index, count, shift;
  } cases[] = {{5, 12, 12}, {12, 12, 0}, {23, 12, 0}, {24, 12, -12}, {34, 12, -12}, {59, 60, 60}, {3, 4, 0}};
  for (const auto &c : cases)
    EXPECT_EQ(TimeWheel::recenterShift(c.index, c.count), c.shift) << c.index << "/" << c.count;
}

// A fling adds three rows in its direction before rounding to a row: 10.6 + 3 = 13.6 rests on 14,
// and 10.6 - 3 = 7.6 on 8. Without a fling the offset is just rounded.
TEST(WheelSnapPhysics, FlingsAimThreeRowsFurtherAndRound) {
  const WheelSnapPhysics physics;
  const Tolerance tol = physics.tolerance();
  // The furthest target for 36 rows is 33 rows down, which selects row 34 and leaves one row below
  // it.
  const double max = TimeWheel::maxOffset(36);
  const struct {
    double rows; // offset in rows at release
    double velocity;
    double targetRows;
  } cases[] = {
      {10.6, 500, 14}, {10.6, 0, 11},   {10.4, 0, 10},
      {10.5, 0, 11},   {10.6, -500, 8}, {10.6, tol.velocity / 2, 11}, // slower than the tolerance: no fling
      {40, 0, 33},                                                    // beyond the rows: the last row
  };
  for (const auto &c : cases) {
    const ScrollMetrics m{c.rows * 40, 0, max, 156};
    EXPECT_DOUBLE_EQ(physics.getTargetPixels(m, tol, c.velocity), c.targetRows * 40)
        << c.rows << " @ " << c.velocity;
  }
  EXPECT_EQ(physics.createBallisticSimulation({400, 0, max, 156}, 0), nullptr) << "already on a row";
}

class TimeWheelPickerTest : public ::testing::Test {
protected:
  std::unique_ptr<TimeWheelPicker> make(QDateTime start, int step) {
    TimeWheelPicker::Options o;
    o.time = start;
    o.minutesInterval = step;
    // The callback writes into the fixture, so a picker must not outlive it; the tests hold theirs
    // in locals.
    o.onTimeChange = [this](const QDateTime &t) { reported_.push_back(t); };
    auto picker = std::make_unique<TimeWheelPicker>(std::move(o));
    picker->resize(248, 156);
    picker->show();
    return picker;
  }
  // A slow drag of a column by rows (positive: later rows), then its rest.
  void drag(TimeWheelColumn *column, double rows, double releaseVelocity = 0) {
    // A release off a row still has to glide onto one, so the clock moves on 2000 ms and callers
    // read a wheel at rest.
    column->scroller().beginDrag();
    column->scroller().dragBy(rows * 40);
    column->scroller().endDrag(releaseVelocity);
    clock_->advance(2000);
  }
  test::ScopedVirtualClock clock_;
  std::vector<QDateTime> reported_;
};

TEST_F(TimeWheelPickerTest, MovingAWheelReportsTheWheelsTime) {
  const QDate day(2025, 12, 6);
  const struct {
    const char *name;
    QTime start;
    int step;
    int column; // 0 hour, 1 minute, 2 AM/PM
    double rows;
    QTime expected;
  } cases[] = {
      {"minute to 45", QTime(12, 30, 0), 1, 1, 15, QTime(12, 45, 0)},
      {"AM/PM to PM keeps the start seconds", QTime(10, 7, 42), 5, 2, 1, QTime(22, 5, 42)},
      {"hour back across 12", QTime(1, 0), 5, 0, -2, QTime(11, 0)},
      {"fifteen-minute wheel stops at its last value", QTime(9, 0), 15, 1, 9, QTime(9, 45)},
  };
  for (const auto &c : cases) {
    // The cases share this vector, so it is emptied before each new picker to keep the count of
    // one report per case exact.
    reported_.clear();
    auto picker = make(QDateTime(day, c.start), c.step);
    EXPECT_TRUE(reported_.empty()) << c.name << ": nothing at start";
    TimeWheelColumn *columns[] = {picker->hourColumn(), picker->minuteColumn(), picker->apColumn()};
    // A report is built from what all three wheels show, not from the start time. Moving AM/PM
    // from 10:07:42 with step 5 therefore gives 22:05:42: the minute is the 5 on its wheel and
    // only the seconds come from the start.
    drag(columns[c.column], c.rows);
    ASSERT_EQ(reported_.size(), 1u) << c.name;
    EXPECT_EQ(reported_[0], QDateTime(day, c.expected)) << c.name;
  }
}

TEST_F(TimeWheelPickerTest, MouseWheelStepsOneRowAndReportsOnceSettled) {
  auto picker = make(QDateTime(QDate(2025, 12, 6), QTime(7, 10)), 5);
  auto wheel = [&](int angle) {
    QWheelEvent e(QPointF(30, 78), QPointF(30, 78), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(picker->minuteColumn(), &e);
  };
  // The second notch comes before the clock moves, so it has to add to the first: 10 minutes plus
  // two steps of 5 is 20, in a single report.
  wheel(-120);
  wheel(-120);
  EXPECT_TRUE(reported_.empty()) << "nothing while the wheel turns";
  clock_->advance(1000);
  ASSERT_EQ(reported_.size(), 1u);
  EXPECT_EQ(reported_[0].time(), QTime(7, 20));
}

TEST_F(TimeWheelPickerTest, HourWheelLoopsAndComesBackToTheMiddle) {
  auto picker = make(QDateTime(QDate(2025, 12, 6), QTime(11, 0)), 1);
  TimeWheelColumn *hour = picker->hourColumn();
  EXPECT_EQ(hour->labelAt(hour->selectedIndex()), QStringLiteral("11"));
  drag(hour, 3); // 11 → 12, 1, 2 into the last copy
  // The wheel starts on row 23 and the drag takes it to 26, which recentring brings back to 26 -
  // 12 = 14. That jump must not cause a second report.
  EXPECT_EQ(picker->currentSelectedHourIndex(), 14);
  EXPECT_EQ(hour->labelAt(hour->selectedIndex()), QStringLiteral("2"));
  ASSERT_EQ(reported_.size(), 1u);
  EXPECT_EQ(reported_[0].time().hour(), 2);
}

TEST_F(TimeWheelPickerTest, FlingsRestOnARow) {
  auto picker = make(QDateTime(QDate(2025, 12, 6), QTime(4, 0)), 5);
  TimeWheelColumn *minute = picker->minuteColumn();
  // Released at row 10.6 while flinging forward: rests on row 14.
  minute->scroller().beginDrag();
  // dragBy takes a distance, so the current offset is subtracted to land on 424 pixels. The fling
  // then aims at 13.6 rows and rests on 14, selecting row 15, which is 15 minutes. That row is in
  // the middle copy, so no recentring changes the offset checked below.
  minute->scroller().dragBy(10.6 * 40 - minute->offset());
  minute->scroller().endDrag(600);
  clock_->advance(3000);
  EXPECT_DOUBLE_EQ(minute->offset(), 14 * 40);
  ASSERT_EQ(reported_.size(), 1u);
  EXPECT_EQ(reported_[0].time(), QTime(4, 15));
  // The AM/PM wheel flung towards PM rests on PM.
  drag(picker->apColumn(), 0.2, 900);
  // A drag of 0.2 rows alone would fall back to AM; the release velocity carries it on, and the
  // end of the wheel stops it at PM.
  EXPECT_EQ(picker->currentSelectedAPIndex(), 2);
  EXPECT_EQ(reported_.back().time().hour(), 16);
}

} // namespace
