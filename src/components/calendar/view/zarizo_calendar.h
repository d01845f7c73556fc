#pragma once

#include "components/calendar/model/calendar_item_source.h"
#include "components/calendar/view/calendar_pager.h"
#include "components/calendar/view/interaction_frame.h"

#include <QWidget>

#include <functional>
#include <optional>

class QWheelEvent;

namespace zarizo {
class CalendarController;
}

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

  explicit ZarizoCalendar(QWidget *parent = nullptr);
  ~ZarizoCalendar() override;

  void setSource(CalendarItemSource *source);
  void setCallbacks(Callbacks callbacks) { callbacks_ = std::move(callbacks); }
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

  void forward();
  void backward();
  const std::vector<WallTime> &visibleDates() const { return pager_->currentDates(); }
  CalendarPager &pager() { return *pager_; }

  // --- pointer interactions: taps, drag and drop, drag to create, the
  // inbox shadow and resizing ---
  void setInteractionSettings(const InteractionSettings &settings);
  // Binds the controller's create-shadow, inbox-shadow and duration hooks.
  void bindInteractionHooks(CalendarController &controller);

protected:
  void resizeEvent(QResizeEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;

private:
  void reload();
  void rebuild();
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
  CalendarPager *pager_;
};

} // namespace zarizo
