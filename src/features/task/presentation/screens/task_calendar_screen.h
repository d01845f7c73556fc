#pragma once

#include "components/calendar/model/calendar_controller.h"
#include "config/core/tab_type.h"
#include "features/auth/domain/user_entity_types.h"
#include "features/common/domain/linked_mail_entity.h"
#include "features/common/domain/linked_message_entity.h"
#include "features/common/task_domain/task_types.h"
#include "features/preference/domain/local_pref_types.h"
#include "features/task/presentation/calendar_items/task_item_source.h"
#include "features/task/presentation/screens/task_calendar_tile.h"
#include "platform/state/notifier.h"

#include <QCoro/QCoroTask>

#include <QDateTime>
#include <QMap>
#include <QPointer>
#include <QWidget>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QTimer;

namespace zarizo {

class CalendarEventListController;
class CalendarTaskListController;
class TaskCalendarAppbar;
class ZarizoCalendar;
class AppointmentTile;
class MonthCellTile;
class PinchScale;
struct CalendarParameters;
struct AppointmentBuildInfo;
struct CalendarTapInfo;
struct ItemCreateEndInfo;
struct ItemDragEndInfo;
struct ItemDragStartInfo;
struct ItemResizeEndInfo;
struct ItemResizeStartInfo;
struct LocalPrefEntity;
struct UserEntity;

// The task calendar's views, in the order of their stored index.
enum class TaskCalendarType { day, twoDays, threeDays, fourDays, fiveDays, sixDays, week, month };
namespace TaskCalendarTypeX {
// A stored index held to the list: below it day, above it month.
TaskCalendarType fromIndex(int index);
CalendarView view(TaskCalendarType type);
QString getTitle(TaskCalendarType type);
} // namespace TaskCalendarTypeX

// What an inbox row dropped on the calendar gives the task it becomes.
struct InboxDropItem {
  std::optional<QString> title;
  std::optional<QString> description;
  std::optional<QString> summary;
  std::optional<LinkedMailEntity> linkedMail;
  std::optional<LinkedMessageEntity> linkedMessage;
};

// The home calendar's pure rules, kept apart so they are tested alone.
namespace task_calendar_rules {
// The next quarter hour strictly after the present minute, seconds dropped.
QDateTime nextQuarterHour(const QDateTime &now);
// The week view's first day: the latest date on or before `date` that falls
// on startWeekday; unset or 0 ("Today") keeps the date.
QDate weekStartFor(const QDate &date, std::optional<int> startWeekday);
// Slot height after a Ctrl+wheel step: 3 up for a negative delta, 3 down
// otherwise, held to [minimum, 300].
double zoomedSlotHeight(double current, double delta, double minimum);
// The smallest slot height that lets 24 hours fill the calendar's height.
double minSlotHeight(double availableHeight);
// How many item rows a month cell of a calendar this high holds.
int monthItemCount(double availableHeight);
// Where a day's overflow list (200 wide) opens beside the tapped "more"
// region: to its right, or to its left where the screen ends.
QPointF overflowListPosition(QPointF global, QPointF local, const QRectF &region, double zoom,
                             double screenRight);
// The date one period on (or back) from `date` for a view: a day, n days,
// a week or a calendar month.
QDate movedBy(const QDate &date, TaskCalendarType type, int direction);
// What a drag out of a range makes: an event for `calendar`, a task for
// `task`, the last created kind for `lastCreated` (an event unless the last
// was a task).
bool makesEvent(std::optional<InboxCalendarActionType> action,
                std::optional<InboxLastCreateEventType> lastCreated);
// Where a tapped notification's payload moves the calendar: the local time
// of its "date" (milliseconds) for "task" and "gcal" payloads, minutes
// rounded down to the quarter hour; none for other types, a payload of an
// inbox row ("isHome"), a date that does not read, or a day already in view.
std::optional<QDateTime> notificationJumpTarget(const QMap<QString, QString> &payload,
                                                const std::vector<QDate> &visibleDates);
// Two taps on the same kind of spot within 300 ms make a double tap.
bool isDoubleTap(qint64 lastTapMs, qint64 nowMs);
// Where a popup of `width` opens beside a tile or shadow: to its right, or
// to its left when it would pass the screen's right edge.
double popupX(double anchorLeft, double anchorRight, double width, double gap, double screenRight);
} // namespace task_calendar_rules

// The calendar of the home tab: the user's dated tasks beside the events of
// every connected calendar on the calendar engine, with its app bar. Drags
// and resizes are saved through the task and event lists, which show the
// change at once and put it back when the write fails. Signed out it shows
// the sample tasks and events around the sample day.
class TaskCalendarScreen : public QWidget {
  Q_OBJECT
public:
  explicit TaskCalendarScreen(TabType tab, QWidget *parent = nullptr);
  ~TaskCalendarScreen() override;

  TabType tab() const { return tab_; }
  ZarizoCalendar &calendar() { return *calendar_; }
  CalendarController &calendarController() { return controller_; }
  TaskItemSource &dataSource() { return dataSource_; }
  TaskCalendarAppbar &appbar() { return *appbar_; }
  PinchScale &pinchScale() { return *pinch_; }
  TaskCalendarType calendarType() const { return type_; }
  double intervalSize() const { return intervalSize_; }

  // The day the sample data is arranged around: 13 September 2025, 20:30,
  // moved by the sample date offset.
  static QDateTime onboardingTargetTime();

  QCoro::Task<void> refresh();
  void updateCalendarDatasource();

  // Navigation.
  void moveCalendar(const QDateTime &date, std::optional<QDateTime> displayDate = std::nullopt);
  void moveNext();
  void movePrev();
  bool moveNextDay();
  bool movePrevDay();
  void today();
  void setCalendarType(TaskCalendarType type);
  // Moves to the day of a tapped task or event notification (again on every
  // refill; harmless once the day is in view).
  void checkPayloadThenAction();
  // The feature tour's steps that show the sample tiles bring the sample day
  // into view.
  void onGuideOnListener();
  QDate titleDate() const { return titleDate_; }

  // Creation hooks a host (an inbox list's create popups) drives.
  void updateIsTask(bool isTask);
  void onTimeChanged(const QDateTime &start, const QDateTime &end, bool isAllDay);
  void onColorChanged(const QColor &color);
  void onTitleChanged(const std::optional<QString> &title);
  void onRemoveCreateShadow();
  void onSaved() { onRemoveCreateShadow(); }
  // Brings the start into view and shows the create shadow there once the
  // calendar has moved (half a second later).
  void onShowCreateShadow(const QDateTime &start, const QDateTime &end, bool isAllDay);
  void updateDefaultCreationData();

  // An inbox row dragged over and dropped on the calendar: the point in the
  // calendar's own units (none off the calendar), and the drop at a time.
  std::optional<QPointF> calendarPointFromGlobal(QPointF global) const;
  void onInboxItemDropped(const InboxDropItem &item, WallTime time, bool isAllDay);
  std::optional<int> taskDefaultDuration() const;
  quint32 taskDefaultColor() const;

  // The create popup every creation path opens, beside the shadow's
  // rectangle on the screen (at the pointer without one); false when none
  // opened (an event without any calendar account shows the toast instead).
  bool showSimpleCreateDialog(QPointF global, const QDateTime &start, const QDateTime &end, bool isAllDay,
                              bool isEvent, std::optional<QRectF> rect,
                              const std::optional<InboxDropItem> &item, CalendarTaskEditSourceType source);
  void showIntegrateCalendarToast();

  // Gesture handlers (public for the tests that drive them with records).
  void onTap(const CalendarTapInfo &info);
  void onDragStart(const ItemDragStartInfo &info);
  void onDragEnd(const ItemDragEndInfo &info);
  void onResizeStart(const ItemResizeStartInfo &info);
  void onResizeEnd(const ItemResizeEndInfo &info);
  void onAppointmentCreate(const ItemCreateEndInfo &info);
  // A tile's check box: at most once per task in 50 ms.
  void toggleTaskStatus(const TaskEntity &item);

private:
  void resizeEvent(QResizeEvent *event) override;
  void changeEvent(QEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;
  // Lays the tour's places over the two sample tiles of the current page
  // while a tour step is set (tiles are painted, not widgets).
  void queueGuidePlaces();
  void placeGuidePlaces();
  void applySlotHeight(double height);
  void zoom(double delta);
  void storeView(TaskCalendarType type);
  void updateTitle();
  void onViewChanged();
  void movePeriod(int direction);
  bool moveDay(int direction);
  void onPreferencesChanged(const LocalPrefEntity *previous, const LocalPrefEntity *next);
  void openOverflow(const CalendarTapInfo &info);
  void openDetail(const TaskEntity &item, QPointF global, QPointF local, std::optional<QRectF> rect,
                  std::optional<double> rulerWidth = std::nullopt);
  void popToFirstOverlayRoute();
  void openGuideSample(const QString &step, const QString &boxKey, const QString &eventId, int attempt);
  void openPopup(QWidget *popup, QPointF global, QPointF local, std::optional<QRectF> rect, double ruler,
                 double gap, double lift);
  // A popup to the right of a rectangle on the screen, or to its left when
  // it would pass the screen's right edge; at the pointer without one.
  void placePopup(QWidget *popup, QPointF global, std::optional<QRectF> anchor, double gap, double lift);

  // The shadow the engine reported, on the screen: relative to the pointer
  // at global, or (shown at the pager's origin) in pager units.
  static std::optional<QRectF> besidePointer(QPointF global, const QRectF &shadow);
  std::optional<QRectF> pagerRectOnScreen(const QRectF &shadow) const;

public:
  // The create shadow's rectangle on the screen as the engine draws it now
  // (its last box: the end day of a shadow over several days).
  std::optional<QRectF> createShadowRect() const;

private:
  std::unique_ptr<AppointmentTile> buildAppointment(const AppointmentBuildInfo &info) const;
  // `visible`: the dates of the grid the cell is in (a page either side of
  // the shown one is built ahead).
  std::unique_ptr<MonthCellTile> buildMonthCell(WallTime date, const std::vector<WallTime> &visible) const;
  const std::map<std::int64_t, std::vector<QColor>> &monthDotsOf(WallTime first, WallTime last) const;
  void applyViewSettings(CalendarParameters &parameters) const;
  // The view header's height of a calendar type.
  static double viewHeaderHeight(TaskCalendarType type);
  // A tap on a tile's check box or join button; false when it was elsewhere.
  bool onTileButton(const TaskEntity &item, const CalendarTapInfo &info);
  void openEditWidget(QPointF global, const QDateTime &date, bool isAllDay, QPointF local);
  std::optional<EventEntity> seriesEventOf(const EventEntity &event) const;
  // What a move or resize of the event starts from: an occurrence with its
  // series' rule; none for an occurrence whose series is not loaded.
  std::optional<EventEntity> seriesBaseOf(const EventEntity &event) const;
  const TaskEntity *seriesTaskOf(const TaskEntity &task) const;
  void removeDuplicateOf(const TaskEntity &item);

  TabType tab_;
  TaskItemSource dataSource_;
  CalendarController controller_;
  ZarizoCalendar *calendar_ = nullptr;
  PinchScale *pinch_ = nullptr;
  TaskCalendarAppbar *appbar_ = nullptr;
  TaskCalendarType type_ = TaskCalendarType::week;
  double initialCalendarScale_ = 60;
  double intervalSize_ = 60;
  double minIntervalSize_ = 34;
  QDate titleDate_;
  std::optional<QDateTime> originalStart_;
  std::optional<QDateTime> originalEnd_;
  std::optional<bool> originalIsAllDay_;
  qint64 dragOffsetSecs_ = 0;
  bool isDragging_ = false;
  bool initialRefreshDone_ = false;
  std::optional<QString> lastGuideKey_;
  QPointer<QWidget> taskGuidePlace_;
  QPointer<QWidget> eventGuidePlace_;
  bool guidePlacesQueued_ = false;
  std::optional<TaskCalendarType> chosenType_;
  // Month dots of the latest month pages (by their dates, theme and zone),
  // by day number; emptied whenever the items change.
  struct MonthDots {
    std::int64_t first = 0;
    std::int64_t last = 0;
    bool light = true;
    QString zone;
    std::map<std::int64_t, std::vector<QColor>> dots;
  };
  mutable std::deque<MonthDots> monthDots_;
  // The tiles' facts of event-backed items; emptied whenever the items
  // change.
  mutable TaskTileFactsMemo tileFacts_;
  qint64 lastTapMs_ = 0;
  QTimer *scaleStore_ = nullptr;
  QTimer *refreshTimer_ = nullptr;
  std::shared_ptr<CalendarEventListController> events_;
  std::shared_ptr<CalendarTaskListController> tasks_;
  std::vector<Subscription> subscriptions_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace zarizo
