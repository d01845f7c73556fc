#pragma once

// An offscreen calendar over plain appointments, driven by QTest mouse
// events at points given in the calendar's logical coordinates (the window
// pixels divided by the zoom), with every callback recorded.
#include "components/calendar/model/calendar_item_source.h"
#include "components/calendar/model/calendar_view_ops.h"
#include "components/calendar/render/calendar_zoom.h"
#include "components/calendar/view/calendar_page.h"
#include "components/calendar/view/calendar_pager.h"
#include "components/calendar/view/page_interaction.h"
#include "components/calendar/view/pager_interaction.h"
#include "components/calendar/view/zarizo_calendar.h"
#include "support/virtual_clock.h"

#include <QPointer>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace zarizo::test {

inline WallTime at(int month, int day, int hour = 0, int minute = 0) {
  return WallTime::fromFields(2025, month, day, hour, minute);
}

// 10 March 2025 is a Monday.
inline WallTime mar(int day, int hour = 0, int minute = 0) {
  return at(3, day, hour, minute);
}

class PointerFixture : public ::testing::Test {
public:
  void addTimed(WallTime start, WallTime end, const char *title, const char *rule = "") {
    source_.appointments.emplace_back(start, end, false, QString::fromLatin1(title), 0xFF1E88E5,
                                      QString::fromLatin1(rule), noExceptionDates(), QString(),
                                      QString::fromLatin1(title));
  }
  void addAllDay(WallTime start, WallTime end, const char *title) {
    source_.appointments.emplace_back(start, end, true, QString::fromLatin1(title), 0xFF3949AB, QString(),
                                      noExceptionDates(), QString(), QString::fromLatin1(title));
  }

  // Builds the calendar once the source is filled.
  void start(CalendarView view = CalendarView::week, WallTime display = mar(10),
             QSize size = QSize(760, 600)) {
    calendar_ = std::make_unique<ZarizoCalendar>();
    settings_.onTap = [this](const CalendarTapInfo &i) { taps_.push_back(i); };
    settings_.onDragStart = [this](const ItemDragStartInfo &i) { dragStarts_.push_back(i); };
    settings_.onDragEnd = [this](const ItemDragEndInfo &i) { dragEnds_.push_back(i); };
    settings_.onCreate = [this](const ItemCreateEndInfo &i) { creates_.push_back(i); };
    settings_.onAppointmentResizeStart = [this](const ItemResizeStartInfo &i) { resizeStarts_.push_back(i); };
    settings_.onAppointmentResizeEnd = [this](const ItemResizeEndInfo &i) { resizeEnds_.push_back(i); };
    calendar_->setInteractionSettings(settings_);
    calendar_->setSource(&source_);
    calendar_->setView(view);
    calendar_->setDisplayDate(display);
    calendar_->resize(size);
    calendar_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(calendar_.get()));
    // The all-day band grows to its first height on the clock; a user
    // meets the settled page.
    settle();
    // A press right after showing must not count as a double click.
    QTest::qWait(1);
  }
  // Runs the clock past the band's height and expansion animations.
  void settle() { clock_->advance(CalendarPage::kBandHeightMs + CalendarPage::kBandExpandMs); }
  void applySettings() { calendar_->setInteractionSettings(settings_); }

  CalendarPager &pager() { return calendar_->pager(); }
  CalendarPage &page() { return *pager().page(0); }
  CalendarPageInteraction &pageInteraction() { return *page().interaction(); }
  CalendarPagerInteraction &interaction() { return pager().interaction(); }
  PageFrame frame() { return page().frame(); }

  // The pager point of a time in a column of a day-type page (x inside
  // the column by dx).
  QPointF slot(int column, int hour, int minute = 0, double dx = 30) {
    const PageFrame f = frame();
    const double y = f.slotsTop() + (hour * 60 + minute) / 60.0 * f.hourHeight() - f.scrollOffset;
    return QPointF(f.rulerWidth + column * f.columnWidth() + dx, y);
  }
  // The pager point inside a month cell (row, column).
  QPointF cell(int row, int column) {
    const PageFrame f = frame();
    return QPointF(column * f.columnWidth() + 20, f.headerHeight + row * f.monthRowHeight() + 8);
  }

  // A logical point to the window pixel a real pointer would press.
  static QPoint pt(QPointF p) { return (p * calendarZoom()).toPoint(); }
  // QTest hands a widget event to the widget it is given: find the one a
  // real pointer would hit, as the window would.
  QWidget *target(QPointF p, QPoint &local) {
    QWidget *w = calendar_->childAt(pt(p));
    if (!w)
      w = calendar_.get();
    local = w->mapFrom(calendar_.get(), pt(p));
    return w;
  }
  // While the button is held the pressed widget gets every move and the
  // release, wherever the pointer is, as with a real mouse grab.
  void press(QPointF p) {
    QPoint local;
    grab_ = target(p, local);
    QTest::mousePress(grab_, Qt::LeftButton, {}, local);
  }
  void move(QPointF p) {
    QPoint local;
    QWidget *w = grab_ ? grab_.data() : target(p, local);
    local = w->mapFrom(calendar_.get(), pt(p));
    QTest::mouseMove(w, local);
  }
  void release(QPointF p) {
    QPoint local;
    QWidget *w = grab_ ? grab_.data() : target(p, local);
    local = w->mapFrom(calendar_.get(), pt(p));
    grab_.clear();
    QTest::mouseRelease(w, Qt::LeftButton, {}, local);
  }
  void hover(QPointF p) {
    QPoint local;
    QWidget *w = target(p, local);
    QMouseEvent e(QEvent::MouseMove, QPointF(local), w->mapToGlobal(QPointF(local)), Qt::NoButton,
                  Qt::NoButton, {});
    QCoreApplication::sendEvent(w, &e);
  }
  // Press, a move past the drag distance, moves on to the target, release.
  void dragTo(QPointF from, QPointF to, int steps = 4) {
    press(from);
    move(from + QPointF(0, 12));
    for (int i = 1; i <= steps; ++i)
      move(from + (to - from) * (double(i) / steps));
    release(to);
  }

  const Appointment *appointment(const char *title) const {
    for (const Appointment &a : source_.appointments)
      if (a.subject == QLatin1String(title))
        return &a;
    return nullptr;
  }

  QPointer<QWidget> grab_;
  ScopedVirtualClock clock_;
  AppointmentItemSource source_;
  InteractionSettings settings_;
  std::unique_ptr<ZarizoCalendar> calendar_;
  std::vector<CalendarTapInfo> taps_;
  std::vector<ItemDragStartInfo> dragStarts_;
  std::vector<ItemDragEndInfo> dragEnds_;
  std::vector<ItemCreateEndInfo> creates_;
  std::vector<ItemResizeStartInfo> resizeStarts_;
  std::vector<ItemResizeEndInfo> resizeEnds_;
};

inline const Appointment &asAppointment(const std::any &object) {
  return std::any_cast<const Appointment &>(object);
}

} // namespace zarizo::test
