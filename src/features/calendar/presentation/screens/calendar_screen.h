#pragma once

#include "components/calendar/model/calendar_controller.h"
#include "components/calendar/view/interaction_frame.h"
#include "components/calendar/view/zarizo_calendar.h"
#include "features/calendar/domain/event_entity.h"
#include "features/calendar/presentation/calendar_items/event_item_source.h"
#include "features/calendar/presentation/screens/calendar_gestures.h"
#include "platform/state/notifier.h"

#include <QColor>
#include <QDate>
#include <QHash>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <memory>

class QLabel;

class QTimer;

namespace zarizo {

class CalendarEventListController;
class ContextMenu;
struct EventTileContext;
enum class CalendarTaskEditSourceType;
class IntegrationPlaceHolder;
class LoadingBar;
class PinchScale;
class ZarizoButton;
class CalendarScreenAppbar;
class SideCalendarAppBar;
class PopupMenu;
class ZarizoCalendar;
struct CalendarTapInfo;
struct ItemCreateEndInfo;
struct ItemDragEndInfo;
struct ItemDragStartInfo;
struct ItemResizeEndInfo;
struct ItemResizeStartInfo;

// The views the tab's view switch offers, in menu order.
struct CalendarViewChoice {
  CalendarView view;
  const char *label;
};
const std::vector<CalendarViewChoice> &calendarTabViewChoices();
// The view a stored index names, held to the list (below it: day; above: month).
CalendarView calendarTabViewAt(int index);

// "December 2026"; a week across two months names both ("Dec 2026 – Jan 2027"
// when the year changes too).
QString calendarTitleFor(const QDate &first, const QDate &last);

// The calendar tab: the week or month of the tab's event list on the
// calendar engine, an app bar to page, go to today and switch views, and
// drags and resizes saved through the event list (which puts the event back
// when the save fails).
class CalendarScreen : public QWidget {
  Q_OBJECT
public:
  explicit CalendarScreen(QWidget *parent = nullptr);
  ~CalendarScreen() override;

  ZarizoCalendar &calendar() { return *calendar_; }
  EventItemSource &source() { return source_; }
  ZarizoCalendar &sideCalendar() { return *sideCalendar_; }
  // The side month column shows on wide windows only.
  static constexpr int kSideColumnWidth = 280;
  static constexpr int kWideFrom = 729;
  static bool showsSideColumn(int width) { return width >= kWideFrom; }
  // Narrower windows get the add button and the loading strip.
  static constexpr int kNarrowBelow = 448;
  bool narrowControlsVisible() const;
  ZarizoButton *addButton() const { return addButton_; }
  PinchScale *pinchScale() const { return pinch_; }
  // The hour height, held between the page's minimum and 300, and stored
  // once a burst of changes is over.
  void setSlotHeight(double height);
  double minimumSlotHeight() const;
  // Narrow windows: the full form for a new event at the next quarter hour.
  void onAddButtonPressed();
  bool sideColumnVisible() const;
  // Without a connected calendar account the tab shows only the connect
  // placeholder.
  bool showsPlaceholder() const;
  // The "Show / Hide calendars" button; absent while the settings have not
  // registered the calendar list.
  PopupMenu *calendarListButton() const;
  CalendarScreenAppbar &appbar() const { return *appbar_; }
  SideCalendarAppBar &sideAppBar() const { return *sideBar_; }
  // Ctrl+wheel zoom: three pixels a step (up grows the slots), kept between
  // minimum and 300.
  static double zoomedSlotHeight(double current, double wheelDelta, double minimum);
  double slotHeight() const { return slotHeight_; }
  QString titleText() const;
  void goToday();
  // Two taps on a cell or header closer than this make a new event.
  static constexpr qint64 kDoubleTapMs = 300;
  // The new event's popup beside the create shadow (at the pointer without
  // a rectangle), and an event's popup beside its tile.
  ContextMenu *showCreatePopup(QPointF global, WallTime start, WallTime end, bool allDay,
                               std::optional<QPointF> local, std::optional<QRectF> rect,
                               CalendarTaskEditSourceType source);
  ContextMenu *openEvent(const EventEntity &event, WallTime date, QPointF global,
                         std::optional<QPointF> local, std::optional<QRectF> rect);
  // A day's overflow list beside its "more" region.
  ContextMenu *openOverflow(const CalendarTapInfo &info);
  // The calendar's gesture handlers.
  void onTap(const CalendarTapInfo &info);
  // The side month's taps: select and move, never create.
  void onSideTap(const CalendarTapInfo &info);
  void onDragStart(const ItemDragStartInfo &info);
  void onDragEnd(const ItemDragEndInfo &info);
  void onResizeStart(const ItemResizeStartInfo &info);
  void onResizeEnd(const ItemResizeEndInfo &info);
  void onCreate(const ItemCreateEndInfo &info);
  // Shows a view and stores it as the tab's view.
  void setView(CalendarView view);
  // The first day a view shows when moved to date: a month's first, a
  // week's start weekday on or before it, else the date.
  QDate firstShownDay(CalendarView view, const QDate &date) const;

private:
  void resizeEvent(QResizeEvent *event) override;
  void zoom(double wheelDelta);
  void applyEvents();
  void updatePlaceholder();
  void updateSideTitle();
  void updateTitle();
  void showView(CalendarView view);
  void selectOnBoth(WallTime date);
  void followMainOnSide();
  void followSideOnMain();
  void applyWeekStart();
  // The headers, ruler, slots, month rows, drag settings and colours of
  // both calendars for the current view, layout class and height.
  void applyViewSettings(bool sideToo = true);
  void fillViewSettings(CalendarParameters &parameters, bool side) const;
  // The calendar list, then the tab's events loaded afresh; later view
  // changes load the months around the display date.
  QCoro::Task<void> refresh();
  void loadAroundDisplayDate();
  static QList<CalendarEntity> allCalendars();
  void moveTo(const QDate &date);
  // The date and time at the top of the hours shown; none in the month.
  std::optional<WallTime> shownTop() const;
  // The day at the time of day `top` (else the hours of the moment).
  WallTime atShownHours(const QDate &date, std::optional<WallTime> top) const;
  void moveByDay(int days);
  // True when the tap was the second of a double tap (and created).
  bool doubleTapCheck(const CalendarTapInfo &info, bool allDay);
  void openCreateShadow(QPointF global, WallTime date, bool allDay, QPointF local);
  ContextMenu *showPopup(QWidget *content, QPoint globalTopLeft, double width);
  double screenRight() const;
  static QColor sideSelectionColor();
  // A rectangle the engine reports beside the pointer's local position, on
  // the screen.
  static QRectF onScreen(const QRectF &rect, QPointF local, QPointF global);
  void updateCreateColor();
  EventTileContext tileContext(bool side) const;
  std::vector<QColor> dotsOn(const QDate &day) const;
  void updateSideDots();
  static QDate shownMonth(const ZarizoCalendar &calendar);
  static QDate monthOf(const ZarizoCalendar &calendar);

  EventItemSource source_;
  EventItemSource sideSource_;
  CalendarController controller_;
  ZarizoCalendar *calendar_ = nullptr;
  CalendarController sideController_;
  QWidget *sideColumn_ = nullptr;
  ZarizoCalendar *sideCalendar_ = nullptr;
  SideCalendarAppBar *sideBar_ = nullptr;
  CalendarScreenAppbar *appbar_ = nullptr;
  QWidget *mainColumn_ = nullptr;
  LoadingBar *loadingBar_ = nullptr;
  PinchScale *pinch_ = nullptr;
  ZarizoButton *addButton_ = nullptr;
  Subscription successSubscription_;
  IntegrationPlaceHolder *placeholder_ = nullptr;
  std::shared_ptr<CalendarEventListController> events_;
  Subscription eventsSubscription_;
  Subscription prefsSubscription_;
  Subscription userSubscription_;
  bool followingSide_ = false;
  // The time at the top of the hours when the month view opened.
  std::optional<WallTime> hoursBeforeMonth_;
  bool initialRefreshDone_ = false;
  InteractionSettings interaction_;
  InteractionSettings sideInteraction_;
  int layoutKey_ = -1;
  int settingsHeight_ = -1;
  QDate shownToday_;
  // The engine rebuilds its pages on each change of a plain flag; the
  // tab's loading notice may also be unset.
  ValueNotifier<bool> loading_;
  Subscription loadingSubscription_;
  int weekStartDay_ = 7;
  qint64 lastTapMs_ = 0;
  bool wideTiles_ = false;
  QHash<QDate, std::vector<QColor>> dotsByDay_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  double slotHeight_ = 60;
  // The occurrence the last drag or resize began on; a new gesture
  // replaces it.
  std::optional<calendar_gestures::Span> gripped_;
  // A burst of wheel steps is stored once, after the last.
  QTimer *zoomStore_ = nullptr;
};

} // namespace zarizo
