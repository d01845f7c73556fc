#pragma once

#include "components/calendar/model/calendar_item_source.h"
#include "components/calendar/view/calendar_pager.h"
#include "components/calendar/view/schedule_list.h"
#include "platform/state/notifier.h"

#include <QSizeF>
#include <QWidget>

#include <functional>
#include <optional>

class QWheelEvent;

namespace zarizo {

// The calendar a screen places: give it a source and a view; the user pages
// with the buttons' moves or Shift+wheel, and scrolls the hours. "Now" and
// the minute tick come from the process clock.
// Calendar days a Shift+wheel delta moves a page of dayCount dates (later
// for a positive delta, scrolling down): one day per 40 logical pixels,
// never more than a page.
int shiftWheelDays(double delta, int dayCount);
// Milliseconds from nowMs to the next whole minute of the clock.
qint64 msToNextMinute(qint64 nowMs);

class ZarizoCalendar : public QWidget {
  Q_OBJECT
public:
  struct Callbacks {
    // Both optional: a screen that does not care leaves them empty.
    std::function<void(const std::vector<WallTime> &visibleDates)> onViewChanged;
    std::function<void(bool expanded)> onAllDayToggled;
    std::function<void(int angleDelta)> onControlScroll;
    // A calendar zone the zone database does not hold; appointments then
    // show in device time.
    std::function<void(const QString &message)> onError;
  };
  // What the schedule list (schedule view and month agenda) reports.
  struct ScheduleCallbacks {
    // Taps on days, "No events" rows and appointments.
    std::function<void(const CalendarTapInfo &)> onTap;
    // The date the list scrolled to.
    std::function<void(WallTime)> onAgendaDateScrolled;
  };

  explicit ZarizoCalendar(QWidget *parent = nullptr);
  ~ZarizoCalendar() override;

  void setSource(CalendarItemSource *source);
  void setCallbacks(Callbacks callbacks) { callbacks_ = std::move(callbacks); }
  void setScheduleCallbacks(ScheduleCallbacks callbacks) { scheduleCallbacks_ = std::move(callbacks); }
  void setView(CalendarView view);
  CalendarView view() const { return view_; }
  void setDisplayDate(WallTime date);
  WallTime displayDate() const { return displayDate_; }
  void setLook(const ViewHeaderLook &look, const QColor &cellBorder);
  void setZones(const QString &calendarZone, const QString &secondaryZone);
  // The zone appointments are shown in (empty: device time).
  const QString &timeZone() const { return timeZone_; }
  // The stored preference; toggles are reported through onAllDayToggled.
  void setAllDayExpanded(bool expanded);
  bool isAllDayExpanded() const { return allDayExpanded_; }

  // The size the screen lays the component out in: with it, a month view
  // shows the schedule list under its grid, layout height - 264 tall.
  void setLayoutSize(std::optional<QSizeF> size);
  // The schedule list's settings, its month headers and its appointments'
  // look (the pages keep their own builders).
  void setScheduleSettings(const ScheduleListSettings &settings);
  void setScheduleMonthHeaderBuilder(ScheduleList::MonthHeaderBuilder builder);
  void setScheduleAppointmentBuilder(AppointmentTileBuilder builder);
  // 1 Monday ... 7 Sunday; the schedule's weeks begin on it.
  void setFirstDayOfWeek(int day);
  ScheduleList &scheduleList() { return *schedule_; }

  void forward();
  void backward();
  const std::vector<WallTime> &visibleDates() const { return pager_->currentDates(); }
  CalendarPager &pager() { return *pager_; }

protected:
  void resizeEvent(QResizeEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;

private:
  void reload();
  void rebuild();
  void placeChildren();
  int agendaHeight() const;
  void tickAtNextMinute();
  int stepDays() const;

  CalendarItemSource *source_ = nullptr;
  int sourceToken_ = 0;
  std::vector<CalendarItem> records_;
  CalendarView view_ = CalendarView::week;
  WallTime displayDate_;
  bool allDayExpanded_ = false;
  QString timeZone_;
  bool isRtl_ = false;
  int wheelRemainder_ = 0;
  Callbacks callbacks_;
  ScheduleCallbacks scheduleCallbacks_;
  CalendarPager *pager_;
  ScheduleList *schedule_;
  std::optional<QSizeF> layoutSize_;
  Subscription zoomSubscription_;
};

} // namespace zarizo
