// The calendar component over the plain source with sample data, in a real
// window: day, three-day and week pages, after a move forward, after a
// Shift+wheel step and with the all-day band open. PNGs under
// ui-screens/calendar-component for review.
#include "components/calendar/model/calendar_item_source.h"
#include "components/calendar/view/zarizo_calendar.h"
#include "support/test_env.h"
#include "support/virtual_clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QPainter>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace zarizo {
namespace {

WallTime day(int d, int h = 0, int m = 0) {
  return WallTime::fromFields(2025, 3, d, h, m);
}

// The demo host's data: a week of overlaps, a daily series, all-day rows
// and a bar running past the page.
AppointmentItemSource demoSource() {
  AppointmentItemSource s;
  const auto add = [&](WallTime a, WallTime b, const char *title, quint32 color, bool allDay = false,
                       const char *rule = "") {
    s.appointments.emplace_back(a, b, allDay, QString::fromLatin1(title), color, QString::fromLatin1(rule),
                                noExceptionDates(), QString(), QString::fromLatin1(title));
  };
  add(day(10, 9), day(10, 10), "Standup", 0xFF1E88E5, false, "FREQ=DAILY;COUNT=14");
  add(day(10, 9), day(10, 9, 30), "Same minute", 0xFFE53935);
  add(day(11, 13), day(11, 16), "Long review", 0xFF8E24AA);
  add(day(11, 14), day(11, 15), "Drawn over", 0xFFFB8C00);
  add(day(14, 8), day(14, 8, 30), "Early", 0xFF6D4C41);
  add(day(18, 11), day(18, 12, 30), "Planning", 0xFF00897B);
  for (int i = 0; i < 5; ++i)
    add(day(12), day(12), "All-day item", 0xFF3949AB, true);
  add(day(7), day(18), "Conference trip", 0xFFD81B60, true);
  return s;
}

class CalendarComponent : public ::testing::Test {
protected:
  static void SetUpTestSuite() { QDir().mkpath(test::screenDir(QStringLiteral("calendar-component"))); }

  void SetUp() override {
    calendar_ = std::make_unique<ZarizoCalendar>();
    ViewHeaderLook look;
    look.dayStyle.color = QColor(0x49, 0x45, 0x4F);
    look.dateStyle.color = QColor(0x1C, 0x1B, 0x1F);
    look.primary = look.todayHighlightColor = QColor(0x67, 0x50, 0xA4);
    calendar_->setLook(look, QColor(0xE0, 0xE0, 0xE0));
    calendar_->setZones(QStringLiteral("Europe/Berlin"), QStringLiteral("America/New_York"));
    calendar_->setSource(&source_);
    calendar_->setDisplayDate(day(12));
    calendar_->resize(1040, 720);
    calendar_->show();
    QCoreApplication::processEvents();
    calendar_->pager().scrollGroup().jumpTo(7 * 40);
  }

  void save(const char *what) {
    clock_->advance(400); // the band's height animation settles
    QCoreApplication::processEvents();
    QImage image(calendar_->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    calendar_->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.end();
    const QString name = QStringLiteral("%1/%2.png")
                             .arg(test::screenDir(QStringLiteral("calendar-component")), QLatin1String(what));
    EXPECT_TRUE(image.save(name)) << name.toStdString();
  }

  test::ScopedVirtualClock clock_{QDateTime(QDate(2025, 3, 12), QTime(10, 30)).toMSecsSinceEpoch()};
  AppointmentItemSource source_ = demoSource();
  std::unique_ptr<ZarizoCalendar> calendar_;
};

TEST_F(CalendarComponent, Views) {
  const struct {
    CalendarView view;
    const char *name;
    WallTime first;
  } cases[] = {{CalendarView::day, "day", day(12)},
               {CalendarView::threeDays, "three-days", day(12)},
               {CalendarView::week, "week", day(10)},
               {CalendarView::month, "month", WallTime::fromFields(2025, 2, 24)},
               {CalendarView::timelineWeek, "timeline-week", day(10)},
               {CalendarView::timelineMonth, "timeline-month", day(1)}};
  for (const auto &c : cases) {
    calendar_->setView(c.view);
    EXPECT_EQ(calendar_->visibleDates().front(), c.first) << c.name;
    save(c.name);
  }
}

TEST_F(CalendarComponent, ScheduleAndMonthAgenda) {
  calendar_->setView(CalendarView::schedule);
  EXPECT_TRUE(calendar_->scheduleList().isVisible());
  save("schedule");
  calendar_->setLayoutSize(QSizeF(1040, 720));
  calendar_->setView(CalendarView::month);
  EXPECT_EQ(calendar_->scheduleList().height(), 720 - 264);
  save("month-agenda");
}

TEST_F(CalendarComponent, WeekAfterAMoveAShiftWheelStepAndWithTheBandOpen) {
  calendar_->forward();
  EXPECT_EQ(calendar_->visibleDates().front(), day(17));
  save("week-forward");
  calendar_->backward();
  QWheelEvent wheel(QPointF(500, 300), QPointF(500, 300), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::ShiftModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(calendar_.get(), &wheel);
  clock_->advance(300); // the pages slide a day's width first
  EXPECT_EQ(calendar_->visibleDates().front(), day(11));
  save("week-shift-wheel");
  bool stored = false;
  calendar_->setCallbacks({{}, [&](bool expanded) { stored = expanded; }, {}});
  calendar_->setAllDayExpanded(true);
  EXPECT_TRUE(stored);
  clock_->advance(150); // the band grows over 100 ms
  save("week-all-day-open");
}

} // namespace
} // namespace zarizo
