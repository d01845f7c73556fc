#pragma once

#include "components/calendar/model/calendar_controller.h"
#include "components/calendar/model/calendar_item_source.h"
#include "components/calendar/model/calendar_state_snapshot.h"
#include "components/calendar/style/calendar_theme_data.h"
#include "components/calendar/view/calendar_header.h"
#include "components/calendar/view/calendar_pager.h"
#include "components/calendar/view/interaction_frame.h"
#include "components/calendar/view/schedule_list.h"
#include "components/controls/clock_animation/clock_animation.h"
#include "platform/state/notifier.h"

#include <QSizeF>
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

// The component's settings and builders as a screen gives them. What the
// pages do not read yet (drag, resize and selection lengths) is kept for
// the interaction layers.
struct CalendarParameters {
  std::optional<QSizeF> layoutSize;
  int selectionDuration = 60;
  QString timeZone; // empty: device time
  QString secondaryTimezone;
  int weekStartDay = 1; // 1 Monday ... 7 Sunday
  // A week page starts on the display date itself instead of the week's
  // first day: for screens whose week view starts on a weekday of the
  // user's choosing (or on today), which they set as the display date.
  bool weekFromDisplayDate = false;
  std::optional<QColor> cellBorderColor;
  ScheduleListSettings scheduleListSettings;
  ColumnHeaderStyle viewHeaderStyle;
  double viewHeaderHeight = -1;
  QColor todayHighlightColor = QColor(0x67, 0x50, 0xA4);
  std::optional<TextStyle> todayTextStyle;
  TimeGridSettings timeGridSettings;
  MonthGridSettings monthGridSettings;
  ItemDragSettings itemDragSettings;
  bool dragAndDropEnabled = true;
  bool resizeEnabled = true;
  AppointmentTileBuilder appointmentBuilder;
  // The all-day bars' tiles; empty keeps the engine's own bars.
  AppointmentTileBuilder allDayAppointmentBuilder;
  MonthCellBuilder monthCellBuilder;
  MoreTileBuilder appointmentMonthMoreBuilder;
  ScheduleList::MonthHeaderBuilder scheduleMonthHeaderBuilder;
};

class ZarizoCalendar : public QWidget {
  Q_OBJECT
public:
  struct Callbacks {
    // Both optional: a screen that does not care leaves them empty.
    std::function<void(const std::vector<WallTime> &visibleDates)> onViewChanged{};
    std::function<void(bool expanded)> onAllDayToggled{};
    std::function<void(int angleDelta)> onControlScroll{};
    // A calendar zone the zone database does not hold; appointments then
    // show in device time.
    std::function<void(const QString &message)> onError{};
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
  // The display date as last given, with the time of day the hours were
  // brought to: handed back unchanged, it leaves them where they are.
  WallTime givenDisplayDate() const;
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

  // Applies every parameter the pages and the schedule list read (zones,
  // week start, colours, settings, builders) and keeps the rest.
  void setParameters(const CalendarParameters &parameters);
  const CalendarParameters &parameters() const { return parameters_; }
  // The header height the pages take at their next layout (a view change
  // lays them out anyway), without laying them out now as setParameters
  // does.
  void setViewHeaderHeight(double height);
  // Resolves the calendar theme from the application's scheme and body
  // styles (and the theme record above the component) and repaints in it.
  void setApplicationTheme(const ColorScheme &colors, const TextTheme &text,
                           const ZarizoCalendarThemeData &inherited);
  const ZarizoCalendarThemeData &calendarTheme() const { return theme_; }

  // What the component shows when the controller holds nothing yet.
  struct Defaults {
    CalendarView view = CalendarView::week;
    std::optional<WallTime> displayDate; // none: today
    std::optional<WallTime> selectedDate;
  };
  // Binds the controller's hooks to this component and follows its
  // properties; what the controller lacks is taken from the defaults and
  // written back before the component starts listening. Not owned; give
  // nullptr before the controller goes.
  void setController(CalendarController *controller, const Defaults &defaults);
  void setController(CalendarController *controller);
  std::optional<WallTime> selectedDate() const { return selectedDate_; }
  // The state as the pages see it now.
  CalendarStateSnapshot stateSnapshot() const;
  // A new current date, dates or selection from the pages (after a move or
  // a selection): adopted, reported, and written to the controller.
  void updateCalendarState(CalendarStateSnapshot &snapshot);
  // A loading flag of a screen: each change rebuilds the pages.
  void addLoadingNotifier(ValueNotifier<bool> &loading);
  // While a swipe or a wheel step slides the pages, or they settle.
  bool isHorizontalScrolling() const;
  // The fade of a new period (0.1 .. 1, ease-in, of no duration).
  ValueNotifier<double> &opacity() { return opacity_; }
  // The middle of the visible hours as a share of the day's whole height,
  // so a new slot height written back keeps the same hours in view; none
  // while nothing scrolls. A write ignores values that are not finite.
  std::optional<double> scrollPositionRatio() const;
  void setScrollPositionRatio(double ratio);

  // The next or the previous period: at once with the fade on the desktop;
  // on a touch platform the pages slide a whole width over 250 ms (the
  // dates are reported at the start, the pages turn at the end).
  void forward();
  void backward();
  void setMobilePlatform(bool mobile);
  bool isMobilePlatform() const { return mobilePlatform_; }
  const std::vector<WallTime> &visibleDates() const { return pager_->currentDates(); }
  CalendarPager &pager() { return *pager_; }
  // The header over the pages: it takes no room; its text names the
  // period, and its tap reports a tap on the header.
  CalendarHeaderView &header() { return *header_; }
  // Every record the source's items made, occurrences not yet expanded.
  const std::vector<CalendarItem> &records() const { return records_; }

  // --- pointer interactions: taps, drag and drop, drag to create, the
  // inbox shadow and resizing ---
  void setInteractionSettings(const InteractionSettings &settings);
  // Binds the controller's create-shadow, inbox-shadow and duration hooks.
  void bindInteractionHooks(CalendarController &controller);

protected:
  bool event(QEvent *event) override;
  void changeEvent(QEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void reload();
  // An add or a removal touches only the records of the items concerned.
  void applySourceChange(ItemSourceChange change, const std::vector<int> &indices);
  // The source was destroyed while still set: drop it and its items.
  void sourceGone();
  void rebuild();
  void placeChildren();
  int agendaHeight() const;
  void bindHooks();
  void onControllerChanged(const QString &changeKey);
  void applyControllerDisplayDate();
  void restartFade();
  void showSelection();
  void raiseViewChanged();
  void reportDates();
  void updateHeader();
  void handleOnTapForHeader();
  // The pages slide to target (logical) and then run done; a new slide
  // takes over from where the running one is.
  void slideTo(double target, std::function<void()> done, const QEasingCurve &curve);
  void slideTo(double target, std::function<void()> done);
  // The immediate move both variants end in, and the sliding one.
  void stepPeriod(bool next, bool timelineToEnd = false);
  void slidePeriod(bool next);
  void onSlideTick();
  void beginSwipe();
  void updateSwipe(double position);
  void endSwipe(double velocity);
  void moveByDays(int laterDays);
  std::vector<int> nonWorkingDays() const;
  void tickAtNextMinute();
  int stepDays() const;
  // The hours scroll so that the time of day of a date given to the
  // component is at the top (clamped to the end of the content), once the
  // current page shows that day and has its scroll range. A time the range
  // cut short stays the aim while the range grows (the all-day row shrinks
  // the hours as items arrive), until the hours are scrolled otherwise.
  void scrollToDate(WallTime date);
  void applyScrollTarget();

  CalendarItemSource *source_ = nullptr;
  int sourceToken_ = 0;
  std::vector<CalendarItem> records_;
  // Counts the changes of records_ (the pager keeps its copy in between).
  std::uint64_t recordsVersion_ = 0;
  CalendarView view_ = CalendarView::week;
  WallTime displayDate_;
  // The display date as given, with its time of day: a new one scrolls the
  // hours to it.
  std::optional<WallTime> givenDisplay_;
  std::optional<WallTime> scrollTarget_;
  // The offset a cut-short scroll target put on the current page's bar,
  // and the first date of that page: another page ends the wait.
  std::optional<int> heldOffset_;
  WallTime heldFirst_;
  bool allDayExpanded_ = false;
  QString timeZone_;
  bool isRtl_ = false;
#if defined(Q_OS_ANDROID) || defined(Q_OS_IOS)
  bool mobilePlatform_ = true;
#else
  bool mobilePlatform_ = false;
#endif
  int wheelRemainder_ = 0;
  Callbacks callbacks_;
  ScheduleCallbacks scheduleCallbacks_;
  CalendarHeaderView *header_;
  CalendarPager *pager_;
  ScheduleList *schedule_;
  // The date the schedule list scrolled to: the schedule's header names it.
  std::optional<WallTime> agendaDate_;
  CalendarParameters parameters_;
  ZarizoCalendarThemeData theme_;
  std::vector<WallTime> reportedDates_;
  ViewHeaderLook look_;
  QColor cellBorder_ = QColor(0xE0, 0xE0, 0xE0);
  int firstDayOfWeek_ = 1;
  CalendarController *controller_ = nullptr;
  int controllerToken_ = 0;
  std::optional<WallTime> selectedDate_;
  std::optional<WallTime> lastTappedDate_;
  bool reporting_ = false;
  ValueNotifier<double> opacity_{1.0};
  std::vector<Subscription> loadingSubscriptions_;
  // Sideways motion of the pages: a swipe's offset, and the settle or wheel
  // step that slides them from slideFrom_ to slideTarget_.
  double position_ = 0;
  double slideFrom_ = 0;
  double slideTarget_ = 0;
  std::function<void()> slideDone_;
  ClockAnimation slide_{250, this, [this] { onSlideTick(); }};
  bool swiping_ = false;
  // Recent (ms, position) samples of a swipe, for its release velocity.
  std::vector<std::pair<qint64, double>> swipeSamples_;
  QPointF touchStart_;
  bool touchHorizontal_ = false;
  std::optional<QSizeF> layoutSize_;
  Subscription zoomSubscription_;
};

} // namespace zarizo
