/*
 * Joins the calendar engine to the app's tasks and events. Controllers and preferences feed
 * updateCalendarDatasource, which refills dataSource_; the calendar then asks buildAppointment and
 * buildMonthCell for its drawings. Gestures come back as callbacks: a drag or resize notes the
 * original times at its start and saves at its end, while a tap opens a popup. Creating shows a
 * shadow first and places the popup beside it, and the popup's edits flow back into the shadow
 * through controller_. Work that may outlive the screen checks alive_, and the date arithmetic
 * sits in free functions without state.
 */
#include "features/task/presentation/screens/task_calendar_screen.h"

#include "components/calendar/model/appointment_ops.h"
#include "components/calendar/model/calendar_time_zone.h"
#include "components/calendar/model/calendar_view_ops.h"
#include "components/calendar/model/item_layout.h"
#include "components/calendar/render/band_fill.h"
#include "components/calendar/render/calendar_zoom.h"
#include "components/calendar/render/dot_stamps.h"
#include "components/calendar/render/month_grid_control.h"
#include "components/calendar/render/timed_item_layer.h"
#include "components/calendar/view/calendar_page.h"
#include "components/calendar/view/calendar_pager.h"
#include "components/calendar/view/interaction_overlays.h"
#include "components/calendar/view/pager_interaction.h"
#include "components/calendar/view/zarizo_calendar.h"
#include "components/controls/anchored_popup/context_menu.h"
#include "components/controls/feature_tour/guide_host.h"
#include "components/controls/overlay_host/overlay_layer.h"
#include "components/controls/popup_card/pinch_scale.h"
#include "config/core/global_notifiers.h"
#include "config/core/providers.h"
#include "config/theme/theme_context.h"
#include "features/auth/application/auth_controller.h"
#include "features/calendar/application/calendar_event_list_controller.h"
#include "features/calendar/application/calendar_list_controller.h"
#include "features/calendar/presentation/calendar_items/appointment_tile_look.h"
#include "features/calendar/presentation/event_editor/calender_simple_create_widget.h"
#include "features/calendar/presentation/screens/calendar_all_day_more_widget.h"
#include "features/calendar/presentation/screens/calendar_gestures.h"
#include "features/calendar/presentation/screens/calendar_screen_rules.h"
#include "features/common/analytics/log_event.h"
#include "features/common/sample/sample_state.h"
#include "features/common/shell_hooks/main_screen_reactions.h"
#include "features/common/shell_hooks/tab_screens.h"
#include "features/common/tour/guide_step_entity.h"
#include "features/common/tour/guide_target.h"
#include "features/common/utils/toast_service.h"
#include "features/notification/application/notification_tap.h"
#include "features/preference/application/local_pref_controller.h"
#include "features/task/application/calendar_task_list_controller.h"
#include "features/task/application/task_action.h"
#include "features/task/presentation/calendar_items/event_backed_linked_event.h"
#include "features/task/presentation/calendar_items/home_calendar_fill.h"
#include "features/task/presentation/create_popup/inbox_simple_task_create_widget.h"
#include "features/task/presentation/screens/task_calendar_appbar.h"
#include "features/task/presentation/screens/task_calendar_tile.h"
#include "features/task/presentation/widgets/task_simple_create_widget.h"
#include "platform/async/clock.h"
#include "platform/async/throttle.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>

#include <cmath>
#include <optional>
#include <unordered_map>

namespace zarizo {

namespace {

// Opaque, in ARGB order. It stands in when a task or calendar colour is missing or cannot be
// parsed.
constexpr quint32 kRed = 0xFFF44336;

// The home tab's page is the inbox beside this calendar (the inbox screen
// registers it); the refresh button's reload is the calendar's.
const bool homeCalendarRegistered = [] {
  // Runs during static initialisation; the bool exists to give the call a place. The container is
  // therefore looked up when a reload is asked for, not here.
  TabScreens::registerReload(TabType::home, []() -> QCoro::Task<void> {
    // The refresh button reloads what the shown calendar reads.
    ProviderContainer *c = currentContainer();
    if (!c)
      co_return;
    // The list of calendars first, then the events of all of them.
    const QList<CalendarEntity> calendars = co_await reloadAllCalendars(*c);
    if (auto events = c->readIfExists(calendarEventListControllerProvider(TabType::home)))
      co_await events->refresh(calendars, true);
    if (auto tasks = c->readIfExists(calendarTaskListControllerProvider))
      co_await tasks->refresh(true);
  });
  return true;
}();

// Without a container or an auth controller this is a default UserEntity, whose unset options make
// the callers fall back to values such as 60 minutes.
UserEntity currentUser() {
  if (ProviderContainer *c = currentContainer())
    if (auto auth = c->readIfExists(authControllerProvider))
      return auth->value();
  return {};
}

std::shared_ptr<LocalPrefController> prefController() {
  ProviderContainer *c = currentContainer();
  return c ? c->readIfExists(localPrefControllerProvider) : nullptr;
}

// Null until preferences are loaded, which callers must test. The pointer belongs to the
// controller, so read it at once and do not keep it.
const LocalPrefEntity *currentPrefs() {
  auto prefs = prefController();
  return prefs ? prefs->current() : nullptr;
}

WallTime wallOf(const QDateTime &value) {
  return DeviceZone::wallClock(value);
}

QDate dateOf(WallTime value) {
  return QDate(static_cast<int>(value.year()), value.month(), value.day());
}

QDateTime localOf(WallTime value) {
  return DeviceZone::toDateTime(value);
}

// The times of an item dropped at start (already snapped and moved by the
// grip's offset): the shared drop rule, except that an item taken out of the
// all-day row runs the user's default length rather than an hour.
calendar_gestures::Span homeDroppedSpan(const QDateTime &from, const QDateTime &to, bool wasAllDay,
                                        const QDateTime &start, bool dropAllDay,
                                        std::optional<int> defaultMinutes) {
  // An all-day item has no useful length in hours, so its end is set anew. With a default of 30
  // minutes, a drop at 10:00 ends at 10:30; with no default it ends at 11:00. Other moves keep
  // what the shared rule returned.
  calendar_gestures::Span span =
      calendar_gestures::droppedSpan(from, to, wasAllDay, wallOf(start), dropAllDay);
  if (wasAllDay && !dropAllDay)
    span.end = span.start.addSecs(60LL * defaultMinutes.value_or(60));
  return span;
}

// A gripped all-day item's end is taken at the midnight that follows it.
QDateTime endAtMidnight(const QDateTime &end) {
  // An end of 13 September 23:59 becomes 14 September 00:00, while an end already at midnight
  // stays as it is.
  if (end.time() == QTime(0, 0))
    return end;
  return end.date().addDays(1).startOfDay(end.timeZone());
}

// Flattens the lists of the separate accounts into one. It is empty while the list has not been
// loaded, which defaultCalendar reports as no calendar.
QList<CalendarEntity> allCalendars() {
  QList<CalendarEntity> out;
  if (ProviderContainer *c = currentContainer())
    if (auto lists = c->readIfExists(calendarListControllerProvider))
      if (const CalendarListMap *map = lists->value().valueOrNull())
        for (const QList<CalendarEntity> &calendars : *map)
          out.append(calendars);
  return out;
}

std::optional<CalendarEntity> defaultCalendar(const UserEntity &user, const LocalPrefEntity *prefs) {
  const QList<CalendarEntity> calendars = allCalendars();
  if (calendars.isEmpty())
    return std::nullopt;
  // The user's chosen calendar comes first, then the one used last. If neither is set, or the
  // wanted id is no longer in the list, the first calendar is taken.
  QString wanted = user.homeCalendarDefaultCalendarId.value_or(QString());
  if (wanted.isEmpty() && prefs && prefs->lastUsedCalendarIds && !prefs->lastUsedCalendarIds->isEmpty())
    wanted = prefs->lastUsedCalendarIds->front();
  for (const CalendarEntity &calendar : calendars)
    if (!wanted.isEmpty() && CalendarEntityX::uniqueId(calendar) == wanted)
      return calendar;
  return calendars.front();
}

// The stored colour may come with or without its "#": "00FF00" and "#00FF00" both give 0xFF00FF00.
// Empty or unreadable text gives the fallback.
quint32 colorOfHex(const std::optional<QString> &hex, quint32 fallback) {
  if (!hex || hex->isEmpty())
    return fallback;
  const QColor c(hex->startsWith(QLatin1Char('#')) ? *hex : QLatin1Char('#') + *hex);
  return c.isValid() ? c.rgba() : fallback;
}

// Alt on its own duplicates; with any other key it is an ordinary move.
bool isDuplicateDrop() {
  // An exact comparison, not a test for one flag: Alt with Shift held as well counts as a move.
  return QGuiApplication::keyboardModifiers() == Qt::AltModifier;
}

qint64 nowMs() {
  return QDateTime::currentMSecsSinceEpoch();
}

// A screen that callbacks of popups and timers reach only while it is
// whole: false from the start of its destructor on.
struct Guard {
  TaskCalendarScreen *screen;
  std::weak_ptr<bool> alive;
  explicit operator bool() const {
    // Two tests are needed. During the destructor the shared flag still exists but holds false;
    // after it the weak pointer no longer locks.
    const std::shared_ptr<bool> a = alive.lock();
    return a && *a;
  }
  // Does no check of its own, so test the guard first in the same callback.
  TaskCalendarScreen *operator->() const { return screen; }
};

// The widths of the day numbers and the font's height, as QFontMetricsF
// gives them, kept for the font they were measured in (UI thread only): a
// month page measures its 42 numbers on every paint, and each measure
// shapes the text anew.
class DayNumberMeasures {
public:
  struct Measure {
    double width = 0;
    double height = 0;
  };
  static Measure of(const QFont &font, int day) {
    static DayNumberMeasures kept;
    // One font is kept at a time. A different one drops the stored widths, since they would no
    // longer fit the text drawn.
    if (!kept.font_ || *kept.font_ != font) {
      kept.font_ = font;
      kept.widths_.clear();
      kept.height_ = QFontMetricsF(font).height();
    }
    // At most 31 entries build up per font, one for each day number that is asked for.
    auto it = kept.widths_.find(day);
    if (it == kept.widths_.end())
      it = kept.widths_.emplace(day, QFontMetricsF(font).horizontalAdvance(QString::number(day))).first;
    return {it->second, kept.height_};
  }

private:
  std::optional<QFont> font_;
  std::unordered_map<int, double> widths_;
  double height_ = 0;
};

// A month cell: its day number (boxed today) and one dot per item of the
// day; days of the neighbouring months are faded.
class MonthDotsCell final : public MonthCellTile {
public:
  MonthDotsCell(int day, bool inMonth, bool isToday, std::vector<QColor> dots)
      : day_(day), inMonth_(inMonth), isToday_(isToday), dots_(std::move(dots)) {}
  void paint(QPainter &p, const QRectF &cell) const override {
    const ColorScheme &scheme = ThemeContext::colorScheme();
    p.save();
    p.setPen(QPen(scheme.outline, 1));
    p.setBrush(Qt::NoBrush);
    // In tiles, so that Qt blends the outline on this thread.
    paintInTiles(p, cell, [&] { p.drawRect(cell.adjusted(0.5, 0.5, -0.5, -0.5)); });
    // Set after the outline is drawn, so the grid stays at full strength while the number and dots
    // of a neighbouring month fade.
    p.setOpacity(inMonth_ ? 1.0 : 0.2);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont font = ThemeContext::textTheme().labelMedium.toFont();
    p.setFont(font);
    const QString text = QString::number(day_);
    const DayNumberMeasures::Measure measure = DayNumberMeasures::of(font, day_);
    // The box is the text plus 4 pixels on each side and 2 in height, centred across the cell. It
    // is worked out for other days too, so that their numbers and dots sit at the same height as
    // today's.
    const QRectF number(cell.center().x() - measure.width / 2 - 4, cell.top() + 3, measure.width + 8,
                        measure.height + 2);
    if (isToday_) {
      p.setPen(Qt::NoPen);
      p.setBrush(scheme.primary);
      p.drawRoundedRect(number, 4, 4);
      p.setPen(scheme.onPrimary);
    } else {
      p.setPen(scheme.outlineVariant);
    }
    p.drawText(number, Qt::AlignCenter, text);
    // The dots, centred in rows of a 13-high strip that clips the rest.
    const QRectF strip(cell.left() + 3, number.bottom() + 3, cell.width() - 6, 13);
    p.setClipRect(strip, Qt::IntersectClip);
    p.setPen(Qt::NoPen);
    // A dot is 5 wide with a gap of 3, and the last one needs no gap, hence the + 3. A strip of 83
    // holds (83 + 3) / 8 = 10 dots. The max keeps a very narrow cell from giving 0, by which the
    // loop divides.
    const int perRow = std::max(1, static_cast<int>((strip.width() + 3) / 8));
    // Rows below the strip (and a pixel's rounding more) draw nothing.
    const std::size_t shown =
        static_cast<std::size_t>(perRow) * static_cast<std::size_t>(std::ceil((strip.height() + 2) / 8));
    for (std::size_t i = 0; i < std::min(dots_.size(), shown); ++i) {
      const int row = static_cast<int>(i) / perRow;
      // The last row may hold fewer dots and is centred by its own width. With 13 dots and 10 per
      // row, row 1 has 3 dots and is 3 * 5 + 2 * 3 = 21 wide.
      const int inRow = std::min<int>(perRow, static_cast<int>(dots_.size()) - row * perRow);
      const double rowWidth = inRow * 5 + (inRow - 1) * 3;
      // The extra 2.5 is the radius, because the stamp is placed by its centre and rowWidth is
      // measured from the dot's left edge.
      const double x = strip.center().x() - rowWidth / 2 + (static_cast<int>(i) % perRow) * 8 + 2.5;
      DotStamps::instance().draw(p, QPointF(x, strip.top() + 2.5 + row * 8), 2.5, dots_[i]);
    }
    p.restore();
  }

private:
  int day_;
  bool inMonth_;
  bool isToday_;
  std::vector<QColor> dots_;
};

// A month cell's count of the items it has no room for: "+" and the count.
class MoreCountTile final : public AppointmentTile {
public:
  explicit MoreCountTile(int hidden) : hidden_(hidden) {}
  void paint(QPainter &p, const QRectF &rect) const override {
    p.save();
    p.setFont(ThemeContext::textTheme().bodySmall.toFont());
    p.setPen(ThemeContext::inverseSurface());
    p.drawText(rect.adjusted(6, 0, 0, -2), Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine,
               QStringLiteral("+") + QString::number(hidden_));
    p.restore();
  }

private:
  int hidden_;
};

// An item that cannot be drawn (no start, end or colour) takes no room.
class EmptyTile final : public AppointmentTile {
public:
  void paint(QPainter &, const QRectF &) const override {}
};

} // namespace

// --- view kinds -------------------------------------------------------------

namespace TaskCalendarTypeX {
TaskCalendarType fromIndex(int index) {
  // A stored index outside the range becomes the nearest view instead of an invalid enum value: -1
  // gives 0 and 12 gives 7.
  return static_cast<TaskCalendarType>(std::clamp(index, 0, 7));
}

CalendarView view(TaskCalendarType type) {
  switch (type) {
  case TaskCalendarType::day:
    return CalendarView::day;
  case TaskCalendarType::twoDays:
    return CalendarView::twoDays;
  case TaskCalendarType::threeDays:
    return CalendarView::threeDays;
  case TaskCalendarType::fourDays:
    return CalendarView::fourDays;
  case TaskCalendarType::fiveDays:
    return CalendarView::fiveDays;
  case TaskCalendarType::sixDays:
    return CalendarView::sixDays;
  case TaskCalendarType::week:
    return CalendarView::week;
  case TaskCalendarType::month:
    return CalendarView::month;
  }
  return CalendarView::week;
}

QString getTitle(TaskCalendarType type) {
  switch (type) {
  case TaskCalendarType::day:
    return QStringLiteral("Day");
  case TaskCalendarType::week:
    return QStringLiteral("Week");
  case TaskCalendarType::month:
    return QStringLiteral("Month");
  default:
    return QString::number(static_cast<int>(type) + 1) + QStringLiteral(" Days");
  }
}
} // namespace TaskCalendarTypeX

// --- rules ------------------------------------------------------------------

namespace task_calendar_rules {

// Goes to the next quarter even when already on one: 10:07 gives 10:15 and 10:15 gives 10:30. At
// 23:50 the minutes add up to 1440, which lands on midnight of the next day.
QDateTime nextQuarterHour(const QDateTime &now) {
  const QTime t = now.time();
  const int minutes = t.hour() * 60 + t.minute() / 15 * 15 + 15;
  QDateTime out = now.date().startOfDay(now.timeZone());
  return out.addSecs(qint64(minutes) * 60);
}

// Goes back to the latest start weekday on or before the date. For a Wednesday (3) and a Sunday
// start (7), (3 - 7 + 7) % 7 = 3 days back. Adding 7 keeps the remainder from being negative.
// Without a weekday from 1 to 7 the date itself begins the week.
QDate weekStartFor(const QDate &date, std::optional<int> startWeekday) {
  if (!startWeekday || *startWeekday < 1 || *startWeekday > 7)
    return date;
  return date.addDays(-((date.dayOfWeek() - *startWeekday + 7) % 7));
}

// The sign of delta matters and its size does not: one step is 3 pixels, so 60 becomes 63 for a
// negative delta and 57 otherwise. The inner max keeps the upper limit from falling below the
// lower one, which std::clamp does not allow.
double zoomedSlotHeight(double current, double delta, double minimum) {
  const double next = current + (delta < 0 ? 3 : -3);
  return std::clamp(next, minimum, std::max(minimum, 300.0));
}

// Shares what is left after 60 pixels among 24 hours: a height of 1020 gives 40. At 700 the share
// would be about 26.7, so the floor of 34 applies and the day has to scroll.
double minSlotHeight(double availableHeight) {
  return std::max((availableHeight - 60) / 24.0, 34.0);
}

// Takes a sixth of the height under the 24-pixel header, less 28 and 5, in rows of 18. A height of
// 924 gives (150 - 33) / 18 = 6.5, so 6 rows; a very low calendar gives 0 rather than a negative
// count.
int monthItemCount(double availableHeight) {
  return std::max(0, static_cast<int>(std::floor(((availableHeight - 24) / 6 - 28 - 5) / 18)));
}

// Global is in screen pixels while local and region are in calendar units, so each distance from
// the pointer is multiplied by the zoom before it is added.
QPointF overflowListPosition(QPointF global, QPointF local, const QRectF &region, double zoom,
                             double screenRight) {
  constexpr double kWidth = 200;
  // With the pointer at 500 on screen and 50 locally, a region from 40 to 140 and zoom 1, the list
  // opens at 600. It needs room up to 816; on a screen ending at 800 it goes to the left instead,
  // at 500 + (40 - 50 - 200 - 10) = 280.
  const double right = global.x() + (region.right() - local.x() + 10) * zoom;
  const double x = global.x() + (region.right() - local.x() + kWidth + 10 + 16) * zoom > screenRight
                       ? global.x() + (region.left() - local.x() - kWidth - 10) * zoom
                       : right;
  return QPointF(x, global.y() + (region.top() - local.y() - 2) * zoom);
}

// The default branch uses the enum value plus one as the number of days shown, so value 2 moves by
// 3 days. Adding a view out of that order would break the step.
QDate movedBy(const QDate &date, TaskCalendarType type, int direction) {
  switch (type) {
  case TaskCalendarType::month:
    return date.addMonths(direction);
  case TaskCalendarType::week:
    return date.addDays(7 * direction);
  default:
    return date.addDays((static_cast<int>(type) + 1) * direction);
  }
}

// With no setting an event is made. Under "last created" with nothing created yet, the answer is
// an event too.
bool makesEvent(std::optional<InboxCalendarActionType> action,
                std::optional<InboxLastCreateEventType> lastCreated) {
  switch (action.value_or(InboxCalendarActionType::calendar)) {
  case InboxCalendarActionType::calendar:
    return true;
  case InboxCalendarActionType::task:
    return false;
  case InboxCalendarActionType::lastCreated:
    return lastCreated.value_or(InboxLastCreateEventType::calendar) == InboxLastCreateEventType::calendar;
  }
  return true;
}

// Returns nothing when there is no reason to jump: an empty payload, one marked isHome, a type
// other than "task" or "gcal", a date that is no number, or a day already on the page.
std::optional<QDateTime> notificationJumpTarget(const QMap<QString, QString> &payload,
                                                const std::vector<QDate> &visibleDates) {
  if (payload.isEmpty() || payload.contains(QStringLiteral("isHome")))
    return std::nullopt;
  const QString type = payload.value(QStringLiteral("type"));
  if (type != QLatin1String("task") && type != QLatin1String("gcal"))
    return std::nullopt;
  bool ok = false;
  const qint64 ms = payload.value(QStringLiteral("date")).toLongLong(&ok);
  if (!ok)
    return std::nullopt;
  const QDateTime target = QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
  // The comparison is by local calendar day, so the target is turned into local time first.
  if (std::find(visibleDates.begin(), visibleDates.end(), target.date()) != visibleDates.end())
    return std::nullopt;
  // Rounds down to the quarter, so 14:52 opens at 14:45 and the item's start is not above the
  // visible hours.
  const QTime t = target.time();
  return QDateTime(target.date(), QTime(t.hour(), t.minute() / 15 * 15));
}

// Both values are milliseconds of the same clock. A gap of 299 counts as a double tap and one of
// 300 does not.
bool isDoubleTap(qint64 lastTapMs, qint64 nowMs) {
  return nowMs - lastTapMs < 300;
}

// For a tile from 700 to 900, a popup 300 wide and a gap of 10, the right side needs 900 + 300 +
// 10 + 16 = 1226. On a screen ending at 1200 it opens on the left at 390, otherwise at 910. The 16
// is a margin to the screen's edge.
double popupX(double anchorLeft, double anchorRight, double width, double gap, double screenRight) {
  if (anchorRight + width + gap + 16 > screenRight)
    return anchorLeft - width - gap;
  return anchorRight + gap;
}

} // namespace task_calendar_rules

// --- screen -----------------------------------------------------------------

QDateTime TaskCalendarScreen::onboardingTargetTime() {
  // The fixed day is shifted by dateOffset(), so the signed-out start date and the tour's jumps
  // agree on one moment.
  const QDateTime base(QDate(2025, 9, 13), QTime(20, 30));
  return base.addMSecs(dateOffset().count());
}

// The order matters in places: the view and hour height are read before the bar and parameters
// that use them, the item listener goes in before the calendar's own, and the first fill comes
// after the subscriptions. Loading is put off to the event loop.
TaskCalendarScreen::TaskCalendarScreen(TabType tab, QWidget *parent) : QWidget(parent), tab_(tab) {
  setObjectName(QStringLiteral("TaskCalendarScreen"));
  const LocalPrefEntity *prefs = currentPrefs();
  const UserEntity user = currentUser();
  type_ = TaskCalendarTypeX::fromIndex(prefs ? prefs->prefInboxCalendarTypeIndex() : 6);
  // A stored scale of 0 counts as not set and leaves the default; a negative one is used by its
  // size.
  if (prefs && prefs->inboxInitialCalendarScale && *prefs->inboxInitialCalendarScale != 0)
    initialCalendarScale_ = std::abs(*prefs->inboxInitialCalendarScale);
  intervalSize_ = initialCalendarScale_;

  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  TaskCalendarAppbar::Callbacks bar;
  bar.onToday = [this] { today(); };
  bar.onPrev = [this] { movePrev(); };
  bar.onNext = [this] { moveNext(); };
  bar.onPrevDay = [this] { return movePrevDay(); };
  bar.onNextDay = [this] { return moveNextDay(); };
  bar.onDateChanged = [this](const QDate &date) { moveCalendar(date.startOfDay()); };
  bar.onCalendarTypeChanged = [this](TaskCalendarType type) {
    // Remembered before the view changes, so that onPreferencesChanged can tell an older stored
    // choice, arriving late, from the newest one.
    chosenType_ = type;
    setCalendarType(type);
    logAnalyticsEvent(QStringLiteral("home_view_change"),
                      Json{{"view", TaskCalendarTypeX::getTitle(type).toStdString()}});
  };
  appbar_ = new TaskCalendarAppbar(tab_, std::move(bar), this);
  appbar_->setCalendarType(type_);
  column->addWidget(appbar_);

  calendar_ = new ZarizoCalendar(this);
  calendar_->setObjectName(QStringLiteral("TaskCalendar"));
  // A pinch changes the hour height from where the last one left it (not in
  // the month, which has no hours); stored as Ctrl+wheel is.
  pinch_ = new PinchScale(
      calendar_, initialCalendarScale_, 34, [this] { return intervalSize_; },
      [this](double value) {
        if (type_ == TaskCalendarType::month)
          return;
        applySlotHeight(value);
        scaleStore_->start();
      },
      this);
  pinch_->setObjectName(QStringLiteral("TaskCalendarPinchScale"));
  // The tour's step on the calendar, its text above it.
  GuideTargetOptions guide;
  guide.tooltipPosition = GuideBubbleSide::top;
  column->addWidget(new GuideTarget(pinch_, QStringLiteral("taskCalendarGuideKey"), guide, this), 1);

  // Start dates: the next quarter hour, or the sample day signed out; the
  // week view may begin on the user's chosen weekday.
  QDateTime start = task_calendar_rules::nextQuarterHour(Clock::instance().now());
  // Signed out, the calendar opens on the day of the sample items, as today would show an empty
  // page.
  if (!isSignedIn())
    start = onboardingTargetTime();
  QDate display = start.date();
  if (type_ == TaskCalendarType::week)
    display = task_calendar_rules::weekStartFor(display, user.homeCalendarWeekViewStartWeekday);
  // The title follows the start day and not display, which in the week view may lie up to six days
  // earlier, even in another month.
  titleDate_ = start.date();

  const int weekStart = calendar_gestures::userWeekStart();
  // Parameters are copied, changed and set back as one, so the calendar takes the whole group in a
  // single step. The same pattern is used wherever they change later.
  CalendarParameters parameters = calendar_->parameters();
  parameters.weekStartDay = weekStart;
  // The week begins where the screen puts it: on the home week's start
  // weekday, or on the day itself when that is "Today".
  parameters.weekFromDisplayDate = true;
  parameters.selectionDuration = 60;
  parameters.timeGridSettings.timeIntervalHeight = intervalSize_;
  parameters.cellBorderColor = ThemeContext::colorScheme().outline;
  parameters.todayHighlightColor = ThemeContext::colorScheme().primary;
  parameters.appointmentBuilder = [this](const AppointmentBuildInfo &info) { return buildAppointment(info); };
  parameters.allDayAppointmentBuilder = parameters.appointmentBuilder;
  parameters.monthCellBuilder = [this](WallTime date, const std::vector<WallTime> &visible) {
    return buildMonthCell(date, visible);
  };
  parameters.appointmentMonthMoreBuilder = [](WallTime, const std::vector<AppointmentBuildInfo> &,
                                              int hidden) -> std::unique_ptr<AppointmentTile> {
    return std::make_unique<MoreCountTile>(hidden);
  };
  applyViewSettings(parameters);
  if (prefs) {
    parameters.timeZone = prefs->homeDefaultTimezone.value_or(QString());
    parameters.secondaryTimezone = prefs->homeSecondaryTimezone.value_or(QString());
  }
  calendar_->setParameters(parameters);
  calendar_->setFirstDayOfWeek(weekStart);
  calendar_->setApplicationTheme(ThemeContext::colorScheme(), ThemeContext::textTheme(), {});
  // Registered before the calendar's own listener, so that the pages it
  // builds for a change find no dots of the items as they were.
  dataSource_.addListener([this](ItemSourceChange, const std::vector<int> &) {
    monthDots_.clear();
    tileFacts_.clear();
  });
  calendar_->setSource(&dataSource_);
  // Every repaint of a page's items may have moved the sample tiles.
  for (TimedItemLayer *layer : calendar_->findChildren<TimedItemLayer *>())
    layer->installEventFilter(this);
  // A new theme repaints the calendar, its tiles and the bar in it.
  ThemeContext::onChanged(this, [this] {
    CalendarParameters next = calendar_->parameters();
    next.cellBorderColor = ThemeContext::colorScheme().outline;
    next.todayHighlightColor = ThemeContext::colorScheme().primary;
    calendar_->setParameters(next);
    calendar_->setApplicationTheme(ThemeContext::colorScheme(), ThemeContext::textTheme(), {});
    appbar_->setDate(titleDate_);
  });

  ZarizoCalendar::Defaults defaults;
  defaults.view = TaskCalendarTypeX::view(type_);
  // The week may begin days before the start; its hours still open at the
  // start's time of day, not at midnight.
  defaults.displayDate =
      type_ == TaskCalendarType::week ? wallOf(QDateTime(display, start.time())) : wallOf(start);
  defaults.selectedDate = wallOf(start);
  calendar_->setController(&controller_, defaults);

  ZarizoCalendar::Callbacks callbacks;
  callbacks.onViewChanged = [this](const std::vector<WallTime> &) { onViewChanged(); };
  calendar_->setCallbacks(std::move(callbacks));
  controller_.onControlScroll.bind([this](double delta) { zoom(delta); });
  // The refresh hook tests the flag before it starts work, since the binding itself says nothing
  // about the screen's lifetime.
  std::weak_ptr<bool> alive = alive_;
  controller_.onRefresh.bind([this, alive] {
    if (alive.lock())
      refresh();
  });

  InteractionSettings interaction;
  interaction.allowViewNavigation = false;
  // Must be kept in step with the view; setCalendarType sets it again on each switch.
  interaction.resizeEnabled = type_ != TaskCalendarType::month;
  // Month cells show dots: the pages lay out no rows, hit none and hover none.
  interaction.monthSettings.appointmentDisplayMode = MonthItemDisplay::none;
  // Every move selects its date, so a visible selection would mark the same
  // slot on every page the user turns to: taps select quietly.
  interaction.selectionColor = QColor(Qt::transparent);
  interaction.onTap = [this](const CalendarTapInfo &info) { onTap(info); };
  interaction.onDragStart = [this](const ItemDragStartInfo &info) { onDragStart(info); };
  interaction.onDragEnd = [this](const ItemDragEndInfo &info) { onDragEnd(info); };
  interaction.onAppointmentResizeStart = [this](const ItemResizeStartInfo &info) { onResizeStart(info); };
  interaction.onAppointmentResizeEnd = [this](const ItemResizeEndInfo &info) { onResizeEnd(info); };
  interaction.onCreate = [this](const ItemCreateEndInfo &info) { onAppointmentCreate(info); };
  calendar_->setInteractionSettings(interaction);
  calendar_->bindInteractionHooks(controller_);

  scaleStore_ = new QTimer(this);
  scaleStore_->setSingleShot(true);
  // Each zoom step or pinch starts this timer again, so a run of wheel steps leads to one write,
  // half a second after the last.
  scaleStore_->setInterval(500);
  connect(scaleStore_, &QTimer::timeout, this, [this] {
    if (auto p = prefController()) {
      LocalPrefEntity change;
      change.inboxInitialCalendarScale = intervalSize_;
      p->set(change);
    }
  });
  // Once a minute, so the present-time line moves and a new day is shown.
  refreshTimer_ = new QTimer(this);
  refreshTimer_->setInterval(60'000);
  connect(refreshTimer_, &QTimer::timeout, calendar_, qOverload<>(&QWidget::update));
  refreshTimer_->start();

  if (ProviderContainer *c = currentContainer()) {
    // Both stay null when there is no container, which is why they are tested before each use.
    events_ = c->read(calendarEventListControllerProvider(tab_));
    tasks_ = c->read(calendarTaskListControllerProvider);
    subscriptions_.push_back(
        c->listen(calendarEventListControllerProvider(tab_),
                  [this](const CalendarEventListState &, const CalendarEventListState &) {
                    updateCalendarDatasource();
                    updateDefaultCreationData();
                  }));
    subscriptions_.push_back(
        c->listen(calendarTaskListControllerProvider, [this](const TaskListState &, const TaskListState &) {
          updateCalendarDatasource();
          updateDefaultCreationData();
        }));
    if (c->readIfExists(authControllerProvider))
      subscriptions_.push_back(
          c->listen(authControllerProvider, [this](const UserEntity &, const UserEntity &) {
            updateCalendarDatasource();
            updateDefaultCreationData();
          }));
    // The calendar follows the preferences (views, filters, accounts), so it
    // keeps their controller alive while it shows.
    subscriptions_.push_back(
        c->listen(localPrefControllerProvider,
                  [this](const AsyncValue<LocalPrefEntity> &a, const AsyncValue<LocalPrefEntity> &b) {
                    onPreferencesChanged(a.valueOrNull(), b.valueOrNull());
                  }));
  }
  subscriptions_.push_back(pendingNotificationPayload().listen(
      [this](const std::optional<NotificationPayload> &, const std::optional<NotificationPayload> &) {
        checkPayloadThenAction();
      }));
  subscriptions_.push_back(isGuideOn().listen(
      [this](const std::optional<QString> &, const std::optional<QString> &) { onGuideOnListener(); }));
  // Fills the calendar from what the controllers already hold; the listeners above report later
  // changes and not the present state.
  updateCalendarDatasource();
  updateDefaultCreationData();
  updateTitle();
  // The first loads run after the first frame, so the page shows at once.
  QTimer::singleShot(0, this, [this] {
    // Loads when signed out or when nothing is held yet, so data that another screen has already
    // fetched is not loaded twice. A signed-in user then gets a full refresh as well.
    if (tasks_ && (!tasks_->signedIn() || tasks_->tasks().empty()))
      tasks_->load(false, QDateTime(titleDate_, QTime(12, 0)));
    if (events_ && (!events_->signedIn() || events_->events().empty()))
      events_->load({}, false, QDateTime(titleDate_, QTime(12, 0)));
    if (isSignedIn())
      refresh();
    onGuideOnListener();
    checkPayloadThenAction();
  });
}

// The flag goes false first, so popups that close during teardown no longer call in. Subscriptions
// end next. The controller and source are detached last because they are members, destroyed before
// QWidget deletes the calendar that points at them.
TaskCalendarScreen::~TaskCalendarScreen() {
  *alive_ = false;
  for (Subscription &s : subscriptions_)
    s.cancel();
  calendar_->setController(nullptr);
  calendar_->setSource(nullptr);
}

// The list of calendars is loaded before the events, because the event refresh needs to know which
// calendars to ask for.
QCoro::Task<void> TaskCalendarScreen::refresh() {
  std::weak_ptr<bool> alive = alive_;
  ProviderContainer *c = currentContainer();
  if (!c)
    co_return;
  // The controllers are copied into locals, as the screen may be destroyed while the coroutine is
  // suspended; after the first co_await no member may be read without a test of alive.
  auto lists = c->readIfExists(calendarListControllerProvider);
  auto events = events_;
  auto tasks = tasks_;
  if (lists)
    co_await lists->load();
  QList<CalendarEntity> calendars;
  if (lists)
    if (const CalendarListMap *map = lists->value().valueOrNull())
      for (const QList<CalendarEntity> &list : *map)
        calendars.append(list);
  if (events)
    co_await events->refresh(calendars, true);
  if (tasks)
    co_await tasks->refresh(true);
  // From here on onViewChanged may load data for the pages the user turns to.
  if (alive.lock())
    initialRefreshDone_ = true;
}

// Rebuilds the whole item list and does not patch it. Nothing is filled before the preferences are
// loaded, since they decide what is shown.
void TaskCalendarScreen::updateCalendarDatasource() {
  const LocalPrefEntity *prefs = currentPrefs();
  if (!prefs)
    return;
  const UserEntity user = currentUser();
  const std::vector<TaskEntity> tasks = tasks_ ? tasks_->tasks() : std::vector<TaskEntity>();
  const EventList events = events_ ? events_->events() : EventList();
  // The input holds pointers to the locals above, so homeCalendarItems must finish with it before
  // this function returns.
  HomeCalendarFillInput input;
  input.tasks = &tasks;
  input.events = &events;
  input.prefs = prefs;
  input.user = &user;
  dataSource_.setTasks(homeCalendarItems(input));
  checkPayloadThenAction();
}

// Called after fills, on a new payload and when the window becomes active. A call made while the
// target day is on the page finds no target, so it does not move the calendar again.
void TaskCalendarScreen::checkPayloadThenAction() {
  const std::optional<NotificationPayload> &pending = pendingNotificationPayload().value();
  if (!pending)
    return;
  std::vector<QDate> visible;
  for (WallTime day : calendar_->visibleDates())
    visible.push_back(dateOf(day));
  const std::optional<QDateTime> target = task_calendar_rules::notificationJumpTarget(*pending, visible);
  if (!target)
    return;
  // In the week view the page has to begin on the chosen weekday while the selected date stays the
  // target. Passing the target for both would make the week start on that day.
  const std::optional<int> start = currentUser().homeCalendarWeekViewStartWeekday;
  if (type_ == TaskCalendarType::week && start && *start >= 1 && *start <= 7)
    moveCalendar(*target,
                 QDateTime(task_calendar_rules::weekStartFor(target->date(), start), target->time()));
  else
    moveCalendar(*target);
}

// Watches the item layers and never swallows the event. A repaint or resize is the sign that tiles
// may have moved.
bool TaskCalendarScreen::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::Paint || event->type() == QEvent::Resize)
    queueGuidePlaces();
  return QWidget::eventFilter(watched, event);
}

void TaskCalendarScreen::queueGuidePlaces() {
  // Many paints in one pass of the event loop lead to a single placement, and the delay keeps
  // widgets from being moved in the middle of a paint.
  if (guidePlacesQueued_)
    return;
  guidePlacesQueued_ = true;
  QTimer::singleShot(0, this, [this] { placeGuidePlaces(); });
}

void TaskCalendarScreen::placeGuidePlaces() {
  guidePlacesQueued_ = false;
  const bool touring = isGuideOn().value().has_value() && !isSignedIn();
  // Children of the current page's item layer, so they scroll with it and
  // are clipped where it is.
  TimedItemLayer *layer = calendar_->pager().page(0)->itemLayer();
  const std::vector<TaskEntity> &tasks = dataSource_.tasks();
  // Finds a sample tile by event id in the current page's layout. Nothing is returned outside the
  // tour, when signed in, in the month view or before the first layout, and the caller then hides
  // the place.
  const auto rectOf = [&](const QString &eventId) -> std::optional<QRectF> {
    if (!touring || type_ == TaskCalendarType::month || !layer->layout())
      return std::nullopt;
    for (const ItemPlacement *v : layer->layout()->views()) {
      if (v->reusable || !v->appointment || !v->rect || v->rect->width() <= 0)
        continue;
      const CalendarItem &a = *v->appointment;
      // The index is checked against the present list before use, and the source is compared so
      // that items from elsewhere are not mistaken for tasks.
      if (a.source == &dataSource_ && a.sourceIndex >= 0 && a.sourceIndex < static_cast<int>(tasks.size()) &&
          tasks[static_cast<std::size_t>(a.sourceIndex)].eventId() == eventId)
        return *v->rect;
    }
    return std::nullopt;
  };
  const auto place = [&](QPointer<QWidget> &slot, const QString &eventId,
                         const std::function<QWidget *(QWidget *)> &make) {
    // Creates a place when its tile first appears and reuses it later. With no tile the place is
    // hidden and not deleted, so its tour key stays bound.
    const std::optional<QRectF> rect = rectOf(eventId);
    if (!rect) {
      if (slot)
        slot->hide();
      return;
    }
    // After paging, the current layer may be another widget. The old place would scroll with the
    // wrong page, so it is deleted, which also clears the QPointer, and made again on the new
    // layer.
    if (!slot || slot->parentWidget() != layer) {
      delete slot.data();
      slot = make(layer);
    }
    slot->setGeometry(toWindow(*rect));
    slot->show();
    slot->raise();
  };
  // The tour's own step on the sample task, its corners as the tile's.
  place(taskGuidePlace_, QStringLiteral("0010e4d1-d5f2-4205-992f-ea9a08295b1e"), [](QWidget *parent) {
    auto *spot = new QWidget;
    GuideTargetOptions options;
    options.targetBorderRadius = GuideRadii::all(4);
    auto *target = new GuideTarget(spot, QStringLiteral("taskOnCalendarGuideKey"), options, parent);
    // The place lies over the tile; clicks have to pass through to the calendar beneath it.
    target->setAttribute(Qt::WA_TransparentForMouseEvents);
    GuideKeys::bind(QString::fromLatin1(GuideKeyNames::taskOnCalendarGuideKey2), target);
    return static_cast<QWidget *>(target);
  });
  // Only a place the tour finds by name, for the sample event's popup.
  place(eventGuidePlace_, QStringLiteral("82ec12262eeb4566b0dab11a"), [](QWidget *parent) {
    auto *spot = new QWidget(parent);
    spot->setAttribute(Qt::WA_TransparentForMouseEvents);
    GuideKeys::bind(QString::fromLatin1(GuideKeyNames::eventOnCalendarGuideKey), spot);
    return spot;
  });
}

// Also called when the guide key has not changed. The places are queued each time, but the jump
// and the popup happen once per key, thanks to lastGuideKey_.
void TaskCalendarScreen::onGuideOnListener() {
  queueGuidePlaces();
  const std::optional<QString> key = isGuideOn().value();
  if (key == lastGuideKey_)
    return;
  lastGuideKey_ = key;
  static const QStringList sampleDaySteps = {QStringLiteral("taskOnCalendarGuideKey"),
                                             QStringLiteral("taskLinkedMailGuideKey"),
                                             QStringLiteral("taskLinkedChatGuideKey")};
  static const QStringList detailSteps = {QStringLiteral("taskLinkedMailDetailGuideKey"),
                                          QStringLiteral("taskLinkedChatDetailGuideKey")};
  // The linked-item steps need their sample tiles on the page, so the calendar goes to the sample
  // day first. Detail steps move it only when they were picked from the open tour list.
  if (key && (sampleDaySteps.contains(*key) || (detailSteps.contains(*key) && tourListOpen().value())))
    moveCalendar(onboardingTargetTime(), onboardingTargetTime());
  if (!key || isSignedIn())
    return;
  // The quick-access steps show a sample item's popup: the task tied to a
  // mail, or the event tied to a chat message, each beside its own tile (the
  // tile the step shows lit next to the popup). A step chosen in the tour
  // list for a quick view needs its popup first, so it opens there too.
  const bool listOpen = tourListOpen().value();
  std::optional<std::pair<const char *, const char *>> sample;
  if (*key == QLatin1String("taskLinkedMailGuideKey") ||
      (listOpen && *key == QLatin1String("taskLinkedMailDetailGuideKey")))
    sample = {GuideKeyNames::taskOnCalendarGuideKey2, "0010e4d1-d5f2-4205-992f-ea9a08295b1e"};
  else if (*key == QLatin1String("taskLinkedChatGuideKey") ||
           (listOpen && *key == QLatin1String("taskLinkedChatDetailGuideKey")))
    sample = {GuideKeyNames::eventOnCalendarGuideKey, "82ec12262eeb4566b0dab11a"};
  if (!sample)
    return;
  // Popups left from an earlier step are closed first, so the sample's popup does not stack on
  // them.
  popToFirstOverlayRoute();
  openGuideSample(*key, QString::fromLatin1(sample->first), QString::fromLatin1(sample->second), 0);
}

void TaskCalendarScreen::popToFirstOverlayRoute() {
  // Stops as soon as a layer refuses to pop. The limit of 32 ends the loop if a layer keeps
  // answering yes without going away.
  for (int guard = 0; guard < 32; ++guard) {
    OverlayLayer *layer = OverlayLayer::main();
    if (!layer || !layer->maybePop())
      return;
  }
}

void TaskCalendarScreen::openGuideSample(const QString &step, const QString &boxKey, const QString &eventId,
                                         int attempt) {
  // After the frames that move the calendar and lay its tiles out: the
  // tile's box is only placed once the sample day is drawn. The step is
  // published to the tour before this runs, so the popup's own tour place
  // finds its step active when it shows.
  const Guard self{this, alive_};
  // The first try waits for the event loop, later ones 50 ms each. Counting up to attempt 40 gives
  // the tile about 2 seconds to appear before the step is left without a popup.
  QTimer::singleShot(attempt == 0 ? 0 : 50, this, [self, step, boxKey, eventId, attempt] {
    // The chain ends when the tour has moved to another step or the screen is going down, so a
    // late try does not open an outdated popup.
    if (!self || isGuideOn().value() != step)
      return;
    QWidget *box = GuideKeys::widgetOf(boxKey);
    const TaskEntity *item = nullptr;
    for (const TaskEntity &t : self->dataSource_.tasks())
      if (t.eventId() == eventId) {
        item = &t;
        break;
      }
    if (!box || !box->isVisible() || !item) {
      // Without its tile the step opens nothing; the calendar has moved.
      if (attempt < 40)
        self->openGuideSample(step, boxKey, eventId, attempt + 1);
      return;
    }
    const QPointF topLeft(box->mapToGlobal(QPoint(0, 0)));
    // The box is already in screen coordinates. Passing the same point as global and local, with a
    // ruler of 0, makes the shift in openPopup zero. The item is copied because the pointer leads
    // into the data source's list, which a refill replaces.
    self->openDetail(TaskEntity(*item), topLeft, topLeft, QRectF(topLeft, QSizeF(box->size())), 0.0);
  });
}

void TaskCalendarScreen::onPreferencesChanged(const LocalPrefEntity *previous, const LocalPrefEntity *next) {
  if (!next)
    return;
  // A refill walks all tasks and events, so it is done just for the preferences that decide what
  // is shown. With no previous value it is done too.
  const bool refill = !previous || previous->showTasksOnHomeTab != next->showTasksOnHomeTab ||
                      previous->inboxExcludedCalendarIds != next->inboxExcludedCalendarIds ||
                      previous->hiddenTaskColorsOnHomeTab != next->hiddenTaskColorsOnHomeTab ||
                      previous->calendarOAuths != next->calendarOAuths;
  // A change of payload is handled by itself: the jump is made and the view and colours are left
  // as they are.
  if (previous && previous->notificationPayload != next->notificationPayload) {
    checkPayloadThenAction();
    return;
  }
  if (refill)
    updateCalendarDatasource();
  const TaskCalendarType stored = TaskCalendarTypeX::fromIndex(next->prefInboxCalendarTypeIndex());
  // Views chosen here are stored one after another; the earlier ones that
  // arrive later must not take the calendar back.
  if (chosenType_ && stored != *chosenType_)
    return updateDefaultCreationData();
  // The store has caught up with the choice made here, so later changes, for example from another
  // window, may set the view again.
  chosenType_.reset();
  if (stored != type_)
    setCalendarType(stored);
  updateDefaultCreationData();
}

// --- slot height ------------------------------------------------------------

void TaskCalendarScreen::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  // The time ruler narrows with the screen.
  CalendarParameters parameters = calendar_->parameters();
  // The limit of 448 and the widths 52 and 60 also appear in applyViewSettings and openDetail;
  // change them together, or popups will be placed off their tiles.
  const double ruler = width() < 448 ? 52 : 60;
  if (parameters.timeGridSettings.timeRulerSize != ruler) {
    applyViewSettings(parameters);
    calendar_->setParameters(parameters);
  }
  // As many month rows as a sixth of the calendar holds under a cell's
  // date; the create shadow in a month cell takes one of them.
  const int rows = task_calendar_rules::monthItemCount(calendar_->height() / calendarZoom());
  InteractionSettings interaction = calendar_->pager().interaction().context().settings;
  if (interaction.monthSettings.appointmentDisplayCount != rows) {
    interaction.monthSettings.appointmentDisplayCount = rows;
    calendar_->setInteractionSettings(interaction);
  }
  // Depends on the height, so it is worked out again on each resize. At 1020 high an hour takes at
  // least 40; if intervalSize_ was 36 it is raised to 40 and stored.
  minIntervalSize_ = task_calendar_rules::minSlotHeight(calendar_->height());
  // The 24 hours never take less than the height there is.
  if (minIntervalSize_ > intervalSize_) {
    applySlotHeight(minIntervalSize_);
    scaleStore_->start();
  }
}

void TaskCalendarScreen::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  // Back in the foreground: a notification tapped meanwhile is shown.
  if (event->type() == QEvent::ActivationChange && isActiveWindow())
    checkPayloadThenAction();
}

// intervalSize_ keeps the height as asked for, while the calendar gets it limited to the allowed
// range.
void TaskCalendarScreen::applySlotHeight(double height) {
  intervalSize_ = height;
  CalendarParameters parameters = calendar_->parameters();
  parameters.timeGridSettings.timeIntervalHeight = std::clamp(height, minIntervalSize_, 300.0);
  calendar_->setParameters(parameters);
}

void TaskCalendarScreen::zoom(double delta) {
  if (type_ == TaskCalendarType::month)
    return;
  // Taken before the height changes and put back after it, so the same part of the day stays in
  // view. Without it the hours would slide away while zooming.
  const std::optional<double> ratio = calendar_->scrollPositionRatio();
  applySlotHeight(task_calendar_rules::zoomedSlotHeight(intervalSize_, delta, minIntervalSize_));
  scaleStore_->start();
  if (ratio)
    calendar_->setScrollPositionRatio(*ratio);
}

// --- navigation -------------------------------------------------------------

void TaskCalendarScreen::updateTitle() {
  // While the display date still equals the title's day, the title is left alone. This keeps the
  // date that moveCalendar has just set.
  if (controller_.displayDate && dateOf(*controller_.displayDate) != titleDate_) {
    const std::vector<WallTime> &dates = calendar_->visibleDates();
    // A month page starts in the week before the month: name the month the
    // middle of the page lies in.
    titleDate_ = type_ == TaskCalendarType::month && !dates.empty() ? dateOf(dates[dates.size() / 2])
                                                                    : dateOf(*controller_.displayDate);
  }
  appbar_->setDate(titleDate_);
}

// Runs on each page turn. Loads ask for the data around the date now shown.
void TaskCalendarScreen::onViewChanged() {
  updateTitle();
  // Until the first refresh is through, that refresh fetches the data, and loads for the pages set
  // up meanwhile would only add to it.
  if (!initialRefreshDone_)
    return;
  const QDateTime date =
      controller_.displayDate ? localOf(*controller_.displayDate) : Clock::instance().now();
  if (events_)
    events_->load(allCalendars(), true, date);
  if (tasks_)
    tasks_->load(true, date);
}

// The two dates differ in purpose: date is selected and named in the title, displayDate is where
// the page opens. Without the second, date serves as both. The title is set here at once and does
// not wait for the view to report back.
void TaskCalendarScreen::moveCalendar(const QDateTime &date, std::optional<QDateTime> displayDate) {
  titleDate_ = date.date();
  CalendarPropertyChanges changes;
  changes.selectedDate = wallOf(date);
  changes.tappedDate = wallOf(date);
  changes.displayDate = wallOf(displayDate.value_or(date));
  changes.changeKey = QStringLiteral("move");
  controller_.setProperties(changes);
  appbar_->setDate(titleDate_);
}

void TaskCalendarScreen::movePeriod(int direction) {
  if (type_ == TaskCalendarType::month) {
    // Starts from the first of the month, since adding a month to the 31st would be cut to a
    // shorter month's last day and the following steps would start from there.
    const QDate first(titleDate_.year(), titleDate_.month(), 1);
    moveCalendar(first.addMonths(direction).startOfDay());
    return;
  }
  if (!controller_.displayDate)
    return;
  const QDateTime display = localOf(*controller_.displayDate);
  // The next page opens at the hours the user scrolled to, not at the time
  // the display date was first given.
  QTime time = display.time();
  if (const std::optional<WallTime> aimed = controller_.getCurrentTargetedDisplayDate())
    time = QTime(aimed->toCivil().hour, aimed->toCivil().minute);
  // The date moves by the length of the view and the time of day stays, so paging through days
  // keeps the same hours in sight.
  moveCalendar(QDateTime(task_calendar_rules::movedBy(display.date(), type_, direction), time));
}

void TaskCalendarScreen::moveNext() {
  movePeriod(1);
}

void TaskCalendarScreen::movePrev() {
  movePeriod(-1);
}

bool TaskCalendarScreen::moveDay(int direction) {
  // Without a targeted date there is no page to move from. The false travels through the bar's
  // callback, which then does not claim the arrow key.
  const std::optional<WallTime> aimed = controller_.getCurrentTargetedDisplayDate();
  if (!aimed || !controller_.displayDate)
    return false;
  const QDate day = dateOf(*controller_.displayDate).addDays(direction);
  moveCalendar(QDateTime(day, QTime(aimed->toCivil().hour, aimed->toCivil().minute)));
  return true;
}

bool TaskCalendarScreen::moveNextDay() {
  return moveDay(1);
}

bool TaskCalendarScreen::movePrevDay() {
  return moveDay(-1);
}

void TaskCalendarScreen::today() {
  const QDateTime now = Clock::instance().now();
  // The week view selects today but opens on the week's first day, so today may stand in any
  // column.
  if (type_ == TaskCalendarType::week) {
    const QDate start =
        task_calendar_rules::weekStartFor(now.date(), currentUser().homeCalendarWeekViewStartWeekday);
    moveCalendar(now, QDateTime(start, now.time()));
    return;
  }
  moveCalendar(now);
}

// The early return matters for the way back: a view chosen in the bar also arrives through the
// preferences, and the second call must not move the page again.
void TaskCalendarScreen::setCalendarType(TaskCalendarType type) {
  if (type == type_)
    return;
  // Changed before the controller is told, because the builders read type_ while the pages for the
  // new view are laid out.
  type_ = type;
  appbar_->setCalendarType(type);
  // Only the view changes: new parameters would lay every page out again
  // (looks, builders, pages) before the switch lays them out once more.
  InteractionSettings interaction = calendar_->pager().interaction().context().settings;
  interaction.resizeEnabled = type != TaskCalendarType::month;
  calendar_->setInteractionSettings(interaction);
  const QDateTime from =
      controller_.displayDate ? localOf(*controller_.displayDate) : Clock::instance().now();
  QDateTime display = task_calendar_rules::nextQuarterHour(from);
  if (type == TaskCalendarType::week)
    display = QDateTime(
        task_calendar_rules::weekStartFor(display.date(), currentUser().homeCalendarWeekViewStartWeekday),
        display.time());
  // The month's weekday names take a lower header than the day columns:
  // given ahead, the view change lays the pages out once with it (a
  // settling swipe puts the change off, so the height is applied after).
  const bool settled = !calendar_->isHorizontalScrolling();
  if (settled)
    calendar_->setViewHeaderHeight(viewHeaderHeight(type));
  CalendarPropertyChanges changes;
  changes.view = TaskCalendarTypeX::view(type);
  changes.displayDate = wallOf(display);
  controller_.setProperties(changes);
  CalendarParameters parameters = calendar_->parameters();
  // Reached when a swipe was still settling. The comparison avoids another layout when the height
  // is already right.
  if (!settled && parameters.viewHeaderHeight != viewHeaderHeight(type)) {
    parameters.viewHeaderHeight = viewHeaderHeight(type);
    calendar_->setParameters(parameters);
  }
  updateTitle();
}

double TaskCalendarScreen::viewHeaderHeight(TaskCalendarType type) {
  return type == TaskCalendarType::month ? 24 : 38;
}

// --- gestures ---------------------------------------------------------------

const TaskEntity *TaskCalendarScreen::seriesTaskOf(const TaskEntity &task) const {
  // Null has two meanings, a task that does not recur and one whose series has not been fetched.
  // Callers check recurringTaskId as well to tell them apart.
  if (!task.recurringTaskId || !tasks_)
    return nullptr;
  for (const TaskEntity &candidate : tasks_->fetchedTasks())
    if (candidate.id == task.recurringTaskId)
      return &candidate;
  return nullptr;
}

std::optional<EventEntity> TaskCalendarScreen::seriesBaseOf(const EventEntity &event) const {
  // An event outside a series is returned unchanged. An occurrence gets the series' recurrence
  // rule while keeping its own times, and an empty result means the series is not loaded, so the
  // caller must not save.
  if (!event.recurringEventId())
    return event;
  const std::optional<EventEntity> series = seriesEventOf(event);
  if (!series)
    return std::nullopt;
  EventEntityChanges changes;
  changes.rrule = series->recurrence();
  return event.copyWith(changes);
}

std::optional<EventEntity> TaskCalendarScreen::seriesEventOf(const EventEntity &event) const {
  const std::optional<QString> series = event.recurringEventId();
  if (!series || !events_)
    return std::nullopt;
  for (const EventRef &candidate : events_->events())
    if (candidate && candidate->eventId().value_or(QString()) == *series)
      return *candidate;
  return std::nullopt;
}

// Notes the times the item had when it was gripped; onDragEnd needs them to see whether it moved
// and to tell the save which occurrence was meant.
void TaskCalendarScreen::onDragStart(const ItemDragStartInfo &info) {
  isDragging_ = true;
  const TaskEntity *item = std::any_cast<TaskEntity>(&info.appointment);
  if (!item)
    return;
  const UserEntity user = currentUser();
  if (const std::optional<EventEntity> event = linkedEventOf(*item)) {
    // The calendar gives the occurrence's times to the item, not to its
    // event: a later day of a series is that day, not the series' first.
    const calendar_gestures::Span gripped = calendar_gestures::grippedSpan(*event, item->editedStartTime);
    originalStart_ = gripped.start;
    originalEnd_ = gripped.end;
    originalIsAllDay_ = event->isAllDay();
    // The same default that homeDroppedSpan uses when an all-day item is dropped among the hours,
    // with the events' setting here and the tasks' setting below.
    controller_.updateDuration(user.homeCalendarDefaultDurationInMinutes.value_or(60));
  } else {
    originalStart_ = item->editedStartTime.value_or(item->startDate());
    originalEnd_ = item->editedEndTime.value_or(item->endDate());
    originalIsAllDay_ = item->isAllDay();
    controller_.updateDuration(user.taskDefaultDurationInMinutes.value_or(60));
  }
  // Cleared for each drag, so an offset from an earlier all-day drag does not shift a timed one.
  dragOffsetSecs_ = 0;
  if (*originalIsAllDay_) {
    originalEnd_ = endAtMidnight(*originalEnd_);
    // A several-day item grabbed on a later day keeps its first day ahead
    // of the pointer.
    const QDateTime under = dateOf(info.startTime).startOfDay();
    // For an item from 10 to 12 September gripped on the 12th, the offset is minus two days,
    // -172800 seconds. Dropped on the 20th, it then starts on the 18th.
    dragOffsetSecs_ = under.secsTo(originalStart_->date().startOfDay());
  }
}

// Removes one entry at most, the last one with this event id, and does nothing while the id is
// there just once. The list is copied first because setTasks replaces it.
void TaskCalendarScreen::removeDuplicateOf(const TaskEntity &item) {
  const QString id = item.eventId();
  std::vector<int> same;
  const std::vector<TaskEntity> &list = dataSource_.tasks();
  for (int i = 0; i < static_cast<int>(list.size()); ++i)
    if (list[static_cast<std::size_t>(i)].eventId() == id)
      same.push_back(i);
  if (same.size() < 2)
    return;
  std::vector<TaskEntity> kept = list;
  kept.erase(kept.begin() + same.back());
  dataSource_.setTasks(std::move(kept));
}

void TaskCalendarScreen::onDragEnd(const ItemDragEndInfo &info) {
  isDragging_ = false;
  const TaskEntity *item = std::any_cast<TaskEntity>(&info.appointment);
  if (!item)
    return;
  const bool duplicate = isDuplicateDrop();
  const QDateTime dropAt = calendar_rules::snapToQuarterHour(localOf(info.droppingTime));
  // The item came back to where it started, so nothing is saved. The unsnapped time is compared,
  // as an item starting at 10:05 would not match its own start after snapping. A duplicate is
  // exempt, since a copy may lie on its original.
  if (!duplicate && originalStart_ && originalIsAllDay_ &&
      localOf(info.droppingTime).toMSecsSinceEpoch() == originalStart_->toMSecsSinceEpoch() &&
      info.isAllDay == *originalIsAllDay_) {
    removeDuplicateOf(*item);
    return;
  }
  if (!originalStart_ || !originalEnd_)
    return;
  const UserEntity user = currentUser();
  // The drop point is snapped first and the grip's offset added after, which turns the pointer's
  // day into the item's first day.
  const QDateTime start = dropAt.addSecs(dragOffsetSecs_);

  if (const std::optional<EventEntity> linked = linkedEventOf(*item)) {
    // An occurrence is written with its series' rule; one whose series is
    // not loaded cannot be, so nothing is written (the source still holds
    // it where it was).
    const std::optional<EventEntity> occurrenceBase = duplicate ? linked : seriesBaseOf(*linked);
    if (!occurrenceBase)
      return;
    ContextSwitchRecorder::current().onCalendarAction();
    // A duplicate starts from a new event made by duplicatedEvent; a move starts from the
    // occurrence with its series' rule.
    EventEntity base = duplicate ? calendar_gestures::duplicatedEvent(*linked) : *occurrenceBase;
    const calendar_gestures::Span span =
        homeDroppedSpan(base.startDate(), base.endDate(), base.isAllDay(), start, info.isAllDay,
                        user.homeCalendarDefaultDurationInMinutes);
    EventEntityChanges changes;
    changes.startDate = span.start;
    changes.endDate = span.end;
    changes.isAllDay = span.isAllDay;
    const EventEntity moved = base.copyWith(changes);
    if (!duplicate) {
      // Gets both the old and the changed event, and the times at the grip, which name the
      // occurrence that was dragged.
      calendar_gestures::saveEventEdit(events_, *linked, moved, tab_, originalStart_, originalEnd_);
      return;
    }
    // A copy of an event made from an inbox row keeps its links through a
    // task of its own.
    if ((item->linkedMails && !item->linkedMails->empty()) ||
        (item->linkedMessages && !item->linkedMessages->empty())) {
      // The new task must not share identity with the one it is copied from: it gets its own id,
      // creation time and owner, and it leaves the series. Its link points to the copied event,
      // not to the original.
      TaskChanges fresh;
      fresh.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
      fresh.title = moved.storedGoogleEvent() ? moved.storedGoogleEvent()->text("summary")
                                              : (moved.msEvent() ? moved.msEvent()->subject : std::nullopt);
      fresh.removeRrule = true;
      fresh.removeRecurringTaskId = true;
      fresh.createdAt = Clock::instance().nowUtc();
      fresh.ownerId = user.id;
      fresh.linkedEvent = std::make_shared<EventBackedLinkedEvent>(moved);
      fresh.status = TaskStatus::none;
      TaskAction::upsertTask(CalendarTaskEditSourceType::drag, tab_, item->copyWith(fresh));
    }
    calendar_gestures::saveNewEvent(events_, moved, tab_, *originalStart_, *originalEnd_);
    return;
  }

  const TaskEntity *series = seriesTaskOf(*item);
  // Writing an occurrence needs the series' rule; without the series nothing is written. A
  // duplicate passes, because its rule is removed anyway.
  if (!duplicate && item->recurringTaskId && !series)
    return;
  ContextSwitchRecorder::current().onTaskAction();
  TaskEntity base = *item;
  if (duplicate) {
    TaskChanges fresh;
    fresh.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    fresh.createdAt = Clock::instance().nowUtc();
    fresh.ownerId = user.id;
    fresh.status = TaskStatus::none;
    fresh.removeRrule = true;
    fresh.removeRecurringTaskId = true;
    base = base.copyWith(fresh);
  } else if (series) {
    // The occurrence itself may not carry the rule, so it is taken from the series before the new
    // times are applied.
    base.rrule = series->rrule;
  }
  const calendar_gestures::Span span =
      homeDroppedSpan(base.startAt().value_or(*originalStart_), base.endAt().value_or(*originalEnd_),
                      item->isAllDay(), start, info.isAllDay, user.taskDefaultDurationInMinutes);
  TaskChanges changes;
  changes.isAllDay = span.isAllDay;
  changes.startAt = span.start;
  changes.endAt = span.end;
  const TaskEntity next = base.copyWith(changes);
  TaskUpsertOptions options;
  // For a copy there is no earlier version, so the new task stands for its own original.
  options.originalTask = duplicate ? next : *item;
  options.selectedStartDate = originalStart_;
  options.selectedEndDate = originalEnd_;
  TaskAction::upsertTask(CalendarTaskEditSourceType::drag, tab_, next, options);
  // Read back by makesEvent under the "last created" setting, so the next create popup opens as a
  // task. Both moves and copies of tasks come through here.
  if (auto prefs = prefController()) {
    LocalPrefEntity change;
    change.inboxLastCreateEventType = InboxLastCreateEventType::task;
    prefs->set(change);
  }
}

// Notes the times as onDragStart does, but needs no grip offset, since a resize reports the new
// start and end directly.
void TaskCalendarScreen::onResizeStart(const ItemResizeStartInfo &info) {
  const TaskEntity *item = std::any_cast<TaskEntity>(&info.appointment);
  if (!item)
    return;
  bool allDay = false;
  if (const std::optional<EventEntity> event = linkedEventOf(*item)) {
    const calendar_gestures::Span gripped = calendar_gestures::grippedSpan(*event, item->editedStartTime);
    originalStart_ = gripped.start;
    originalEnd_ = gripped.end;
    allDay = event->isAllDay();
  } else {
    originalStart_ = item->editedStartTime.value_or(item->startDate());
    originalEnd_ = item->editedEndTime.value_or(item->endDate());
    allDay = item->isAllDay();
  }
  if (allDay)
    originalEnd_ = endAtMidnight(*originalEnd_);
}

void TaskCalendarScreen::onResizeEnd(const ItemResizeEndInfo &info) {
  const TaskEntity *item = std::any_cast<TaskEntity>(&info.appointment);
  // The original times must have been noted by onResizeStart; without them the save could not name
  // the occurrence.
  if (!item || !originalStart_ || !originalEnd_)
    return;
  if (const std::optional<EventEntity> event = linkedEventOf(*item)) {
    const std::optional<EventEntity> base = seriesBaseOf(*event);
    if (!base)
      return; // an occurrence whose series is not loaded: nothing is written
    calendar_gestures::saveEventEdit(events_, *event,
                                     calendar_gestures::resizedEvent(*base, info.startTime, info.endTime),
                                     tab_, originalStart_, originalEnd_);
    return;
  }
  const TaskEntity *series = seriesTaskOf(*item);
  if (item->recurringTaskId && !series)
    return;
  TaskEntity base = *item;
  if (series)
    base.rrule = series->rrule;
  // Whether the task is all-day does not change in a resize: it is used to work out the span and
  // is not part of the changes.
  const calendar_gestures::Span span =
      calendar_gestures::resizedSpan(item->isAllDay(), info.startTime, info.endTime);
  TaskChanges changes;
  changes.startAt = span.start;
  changes.endAt = span.end;
  TaskUpsertOptions options;
  options.originalTask = *item;
  options.selectedStartDate = originalStart_;
  options.selectedEndDate = originalEnd_;
  TaskAction::upsertTask(CalendarTaskEditSourceType::drag, tab_, base.copyWith(changes), options);
}

// Fills in the settings that depend on the view and the width. The constructor and resizeEvent
// share it, and it alters the caller's copy without setting it on the calendar.
void TaskCalendarScreen::applyViewSettings(CalendarParameters &parameters) const {
  TimeGridSettings &grid = parameters.timeGridSettings;
  grid.startHour = 0;
  grid.endHour = 24;
  grid.nonWorkingDays = {6, 7};
  grid.timeFormat = QStringLiteral("h a");
  grid.dateFormat = QStringLiteral("d");
  grid.dayFormat = QStringLiteral("E");
  grid.timeRulerSize = width() < 448 ? 52 : 60;
  parameters.viewHeaderHeight = viewHeaderHeight(type_);
  MonthGridSettings &month = parameters.monthGridSettings;
  month.dayFormat = QStringLiteral("E");
  month.numberOfWeeksInView = 6;
  month.showAgenda = false;
  // Cells show dots instead of rows.
  month.appointmentDisplayMode = MonthItemDisplay::none;
}

std::unique_ptr<MonthCellTile>
TaskCalendarScreen::buildMonthCell(WallTime date, const std::vector<WallTime> &visible) const {
  const QDate day = dateOf(date);
  bool inMonth = true;
  std::vector<QColor> dots;
  if (!visible.empty()) {
    // The middle of the page tells which month it shows. On a page of 42 days the first of the
    // month is among the first seven, so index 21 lies inside even a month of 28 days.
    const QDate middle = dateOf(visible[visible.size() / 2]);
    inMonth = middle.month() == day.month() && middle.year() == day.year();
    // The reference points into the cache, so the dots are copied out for the cell, which outlives
    // this call.
    const std::map<std::int64_t, std::vector<QColor>> &page = monthDotsOf(visible.front(), visible.back());
    if (const auto found = page.find(date.dayNumber()); found != page.end())
      dots = found->second;
  }
  return std::make_unique<MonthDotsCell>(day.day(), inMonth, day == Clock::instance().now().date(),
                                         std::move(dots));
}

const std::map<std::int64_t, std::vector<QColor>> &TaskCalendarScreen::monthDotsOf(WallTime first,
                                                                                   WallTime last) const {
  // A view change or a new page builds the cells of every month page, each
  // asking for its own dates: the dots of a page are found once per state of
  // the items (and theme) and kept for the pages around it, instead of
  // walking every item and series again for each page and each rebuild.
  const bool light = !ThemeContext::isDarkMode();
  const QString &zone = calendar_->timeZone();
  // A stored page fits when its dates, its light or dark tones and its time zone agree. The items
  // are not part of the test, because the source listener empties the cache when they change.
  for (const MonthDots &page : monthDots_)
    if (page.first == first.dayNumber() && page.last == last.dayNumber() && page.light == light &&
        page.zone == zone)
      return page.dots;
  // Keeps six pages at most and drops the one added first.
  if (monthDots_.size() >= 6)
    monthDots_.erase(monthDots_.begin());
  MonthDots page{first.dayNumber(), last.dayNumber(), light, zone, {}};
  // The calendar's records are read where they are (not copied), and a
  // colour is toned down once however many items carry it.
  const PageRecords records(PageRecords::List(std::shared_ptr<void>(), &calendar_->records()), zone);
  // A short list searched in order, as a page tends to show few colours. The key is the item's raw
  // colour and the value is the tone drawn.
  std::vector<std::pair<quint32, QColor>> tones;
  for (const CalendarItem &item : AppointmentOps::getVisibleAppointments(first, last, records, true)) {
    if (item.cancelled)
      continue;
    auto tone =
        std::find_if(tones.begin(), tones.end(), [&item](const auto &t) { return t.first == item.color; });
    if (tone == tones.end()) {
      const QColor color = QColor::fromRgba(item.color);
      tone = tones.emplace(tones.end(), item.color, light ? toneDownForLight(color) : color);
    }
    const QColor &color = tone->second;
    // An end at midnight belongs to the day before: an item from 22:00 on the 13th to 00:00 on the
    // 14th gets a dot on the 13th alone. The max keeps an item without length on its own start
    // day.
    const std::int64_t end =
        std::max(item.actualStartTime.dayNumber(), item.actualEndTime.plusSeconds(-1).dayNumber());
    for (std::int64_t d = item.actualStartTime.dayNumber(); d <= end; ++d)
      page.dots[d].push_back(color);
  }
  monthDots_.push_back(std::move(page));
  // The reference holds until the next call, which may add to or remove from the vector.
  return monthDots_.back().dots;
}

std::unique_ptr<AppointmentTile>
TaskCalendarScreen::buildAppointment(const AppointmentBuildInfo &info) const {
  // The pointer form of any_cast gives null for another type instead of throwing, so an unexpected
  // item ends up as an empty tile.
  const TaskEntity *item =
      info.appointments.empty() ? nullptr : std::any_cast<TaskEntity>(&info.appointments.front());
  // Month cells show their items as dots, not rows.
  if (!item || type_ == TaskCalendarType::month)
    return std::make_unique<EmptyTile>();
  std::optional<TaskTileFacts> facts =
      tileFacts_.factsOf(*item, localOf(info.date), type_ == TaskCalendarType::month);
  if (!facts)
    return std::make_unique<EmptyTile>();
  return std::make_unique<TaskCalendarTile>(std::move(*facts), info.visibleHeight,
                                            ThemeContext::isDarkMode());
}

// Tiles are painted and not widgets, so their buttons are found by laying the tile out again and
// testing the pointer against the parts. True means the tap was used and no popup should open.
bool TaskCalendarScreen::onTileButton(const TaskEntity &item, const CalendarTapInfo &info) {
  if (!info.rect)
    return false;
  const std::optional<TaskTileFacts> facts = taskTileFacts(
      item, info.date ? localOf(*info.date) : item.startDate(), type_ == TaskCalendarType::month);
  if (!facts)
    return false;
  const TaskTileLayout layout = taskTileLayout(*facts, info.rect->size(), 1e6);
  // The layout starts at the tile's own corner, so the tap is moved into those coordinates.
  const QPointF at = info.localPosition - info.rect->topLeft();
  // The check box takes a few pixels more than it shows.
  if (layout.checkbox && layout.checkbox->adjusted(-4, -4, 4, 4).contains(at)) {
    toggleTaskStatus(item);
    return true;
  }
  if (layout.conference && layout.conference->contains(at) && facts->conferenceLink &&
      calendar_rules::isOpenableJoinLink(*facts->conferenceLink)) {
    QDesktopServices::openUrl(QUrl(facts->conferenceLink->trimmed()));
    return true;
  }
  return false;
}

void TaskCalendarScreen::toggleTaskStatus(const TaskEntity &item) {
  // A second press of the same box within 50 ms is the same press.
  const QString key = QStringLiteral("toggleTaskStatus") + item.idText();
  // The key holds the task's id, so ticking two different tasks in quick succession works for
  // both.
  if (Throttle::instance().isOpen(key))
    return;
  const TabType tab = tab_;
  // The item and tab are captured by value, so the work does not depend on the tile or the screen.
  Throttle::instance().run(key, 50, [item, tab] {
    if (item.status == TaskStatus::none)
      logAnalyticsEvent(QStringLiteral("home_task_check_done"));
    TaskAction::toggleStatus(item.editedStartTime ? item.editedStartTime : item.startAt(),
                             item.editedEndTime ? item.editedEndTime : item.endAt(), tab, item);
  });
}

// The time is taken once at the start, so the double-tap test and the stored value refer to the
// same moment.
void TaskCalendarScreen::onTap(const CalendarTapInfo &info) {
  const qint64 now = nowMs();
  switch (info.targetElement) {
  case CalendarHitTarget::appointment:
    if (info.appointments && !info.appointments->empty())
      if (const TaskEntity *item = std::any_cast<TaskEntity>(&info.appointments->front()))
        if (!onTileButton(*item, info))
          openDetail(*item, info.globalPosition, info.localPosition, info.rect);
    return;
  case CalendarHitTarget::moreAppointmentRegion:
    openOverflow(info);
    return;
  case CalendarHitTarget::calendarCell: {
    if (!info.date)
      return;
    // Cells, the all-day row and the day headers share lastTapMs_. In the month view a double tap
    // makes an all-day item, since a cell has no hour.
    const bool twice = task_calendar_rules::isDoubleTap(lastTapMs_, now);
    if (twice)
      openEditWidget(info.globalPosition, localOf(*info.date), type_ == TaskCalendarType::month,
                     info.localPosition);
    else {
      // A single tap selects the slot and gives no displayDate, so the page stays where it is.
      CalendarPropertyChanges changes;
      changes.selectedDate = *info.date;
      changes.tappedDate = *info.date;
      controller_.setProperties(changes);
    }
    lastTapMs_ = now;
    return;
  }
  case CalendarHitTarget::viewHeader:
    // Month headers name weekdays and not dates, so they do nothing. In the other views a header
    // acts like the all-day row below it.
    if (type_ == TaskCalendarType::month)
      return;
    [[fallthrough]];
  case CalendarHitTarget::allDayPanel:
    if (!info.date)
      return;
    if (task_calendar_rules::isDoubleTap(lastTapMs_, now))
      openEditWidget(info.globalPosition, dateOf(*info.date).startOfDay(), true, info.localPosition);
    lastTapMs_ = now;
    return;
  default:
    return;
  }
}

void TaskCalendarScreen::openOverflow(const CalendarTapInfo &info) {
  if (!info.date)
    return;
  // The list shows events; a plain task in the region is reached from the
  // day view the list offers.
  std::vector<EventEntity> events;
  // Items that are not linked to an event are passed over, so the list may be shorter than the
  // count in the region.
  if (info.appointments)
    for (const std::any &a : *info.appointments)
      if (const TaskEntity *item = std::any_cast<TaskEntity>(&a))
        if (const std::optional<EventEntity> event = linkedEventOf(*item))
          events.push_back(*event);
  const Guard self{this, alive_};
  auto *list = new CalendarAllDayMoreWidget(TabType::calendar, std::move(events), dateOf(*info.date),
                                            [self](const QDate &day) {
                                              if (!self)
                                                return;
                                              // Index 0 is the day view. The view is not switched
                                              // here directly: the change in the preferences
                                              // reaches onPreferencesChanged, which does it.
                                              // Without preferences the whole step is skipped.
                                              auto prefs = prefController();
                                              if (!prefs || !prefs->current())
                                                return;
                                              LocalPrefEntity change;
                                              change.inboxCalendarTypeIndex = 0;
                                              prefs->set(change);
                                              self->moveCalendar(day.startOfDay());
                                            });
  ContextMenuRequest request;
  request.child = list;
  request.context = this;
  QWidget *w = window();
  QPointF at = info.globalPosition + QPointF(8, 8);
  if (info.rect) {
    // The far edge of the screen limits the list, with the window's own edge used when no screen
    // is known.
    const double screenRight =
        w->screen() ? w->screen()->geometry().right() : w->mapToGlobal(w->rect().topRight()).x();
    at = task_calendar_rules::overflowListPosition(info.globalPosition, info.localPosition, *info.rect,
                                                   calendarZoom(), screenRight);
  }
  // Up to here the point is in screen coordinates; the request takes a place within the window.
  at = w->mapFromGlobal(at.toPoint());
  request.position = QPointF(std::max(0.0, at.x()), std::max(0.0, at.y()));
  request.borderRadius = 12;
  request.width = 200;
  request.barrierDismissible = true;
  ContextMenuZone::showContextMenu(std::move(request));
}

// An item linked to an event opens the event editor, another one the task editor. The original is
// passed as the thing being edited, with the tapped occurrence's date beside it.
void TaskCalendarScreen::openDetail(const TaskEntity &item, QPointF global, QPointF local,
                                    std::optional<QRectF> rect, std::optional<double> rulerWidth) {
  QWidget *popup = nullptr;
  if (const std::optional<EventEntity> event = linkedEventOf(item)) {
    EventEditorParams params;
    params.event = *event;
    params.tabType = TabType::home;
    // The calendar gives the tapped day's times to the item, not to its
    // event; the event's own may be those of another day it was once
    // dragged from.
    params.selectedDate =
        item.editedStartTime.value_or(event->editedStartTime().value_or(event->startDate()));
    params.sourceType = CalendarTaskEditSourceType::editOriginal;
    if (item.linkedMails)
      params.linkedMails = *item.linkedMails;
    if (item.linkedMessages)
      params.linkedMessages = *item.linkedMessages;
    popup = new CalenderSimpleCreateWidget(std::move(params));
  } else {
    TaskSimpleCreateParams params;
    params.tabType = tab_;
    params.calendarTaskEditSourceType = CalendarTaskEditSourceType::editOriginal;
    params.task = item;
    params.selectedDate = item.editedStartTime.value_or(item.startDate());
    popup = new TaskSimpleCreateWidget(std::move(params));
  }
  // The tile's rectangle does not include the time ruler, so its width is added later. The tour
  // passes 0, as its rectangle is already complete.
  const double ruler = rulerWidth.value_or(width() < 448 ? 52 : 60);
  // How far the popup's top rises above the tile's. A modifiable event gives 38, a read-only one
  // 2, and being all-day adds 2: a modifiable all-day event gets 40.
  double lift = 38;
  if (const std::optional<EventEntity> event = linkedEventOf(item))
    lift = (event->isModifiable() ? 38 : 2) + (event->isAllDay() ? 2 : 0);
  else if (item.isAllDay())
    lift = 40;
  openPopup(popup, global, local, rect, ruler, 10, lift);
}

void TaskCalendarScreen::openPopup(QWidget *popup, QPointF global, QPointF local, std::optional<QRectF> rect,
                                   double ruler, double gap, double lift) {
  // The tile's edges on the screen, from the pointer and its place in the
  // tile.
  std::optional<QRectF> anchor;
  // The difference between global and local is where the page's origin lies on the screen. With
  // global x 500, local x 120, a tile at 100 and a ruler of 60, the tile starts at 100 + 380 + 60
  // = 540.
  if (rect)
    anchor = rect->translated(global - local + QPointF(ruler, 0));
  placePopup(popup, global, anchor, gap, lift);
}

// With an anchor the popup goes beside it, on the side with room. Without one it opens near the
// pointer and is kept inside the window by a margin of 16 pixels.
void TaskCalendarScreen::placePopup(QWidget *popup, QPointF global, std::optional<QRectF> anchor, double gap,
                                    double lift) {
  ContextMenuRequest request;
  request.child = popup;
  request.context = this;
  QWidget *w = window();
  // The width must be known before the place is chosen, because popupX uses it to decide between
  // right and left.
  const double width = calendar_rules::popupWidth(popup, 300);
  QPointF at;
  if (anchor && anchor->isValid()) {
    const double screenRight =
        w->screen() ? w->screen()->geometry().right() : w->mapToGlobal(w->rect().topRight()).x();
    at = QPointF(task_calendar_rules::popupX(anchor->left(), anchor->right(), width, gap, screenRight),
                 anchor->top() - lift);
    at = w->mapFromGlobal(at.toPoint());
  } else {
    at = w->mapFromGlobal(global.toPoint()) + QPointF(8, 8);
    at.setX(std::min(at.x(), w->width() - 16.0 - width));
    at.setY(std::min(at.y(), w->height() - 16.0));
  }
  // A negative position, for example from a tile near the window's top less its lift, is moved to
  // the edge.
  request.position = QPointF(std::max(0.0, at.x()), std::max(0.0, at.y()));
  // The task and event popups draw their own rounded cards and shadows.
  request.backgroundColor = QColor(Qt::transparent);
  request.hideShadow = true;
  request.borderRadius = 6;
  request.width = width;
  request.barrierDismissible = true;
  ContextMenuZone::showContextMenu(std::move(request));
}

std::optional<QRectF> TaskCalendarScreen::besidePointer(QPointF global, const QRectF &shadow) {
  // The engine reports a shadow relative to the pointer, in its own units.
  if (shadow.isEmpty())
    return std::nullopt;
  // Both the offset and the size are scaled. At a zoom of 1.5, a shadow at (-10, 0) of 100 by 50
  // begins 15 pixels left of the pointer and measures 150 by 75.
  const double z = calendarZoom();
  return QRectF(global + shadow.topLeft() * z, shadow.size() * z);
}

std::optional<QRectF> TaskCalendarScreen::pagerRectOnScreen(const QRectF &shadow) const {
  // A shadow shown at the pager's origin is reported in pager units.
  if (shadow.isEmpty())
    return std::nullopt;
  // Two steps are needed: toWindow turns calendar units into widget pixels, and mapToGlobal then
  // moves them onto the screen.
  const QRect box = toWindow(shadow);
  const QRectF onScreen(QPointF(calendar_->pager().mapToGlobal(box.topLeft())), QSizeF(box.size()));
  // A shadow scrolled out of sight is no place to open a popup beside.
  const QRectF shown(QPointF(calendar_->mapToGlobal(QPoint(0, 0))), QSizeF(calendar_->size()));
  if (!shown.intersects(onScreen))
    return std::nullopt;
  return onScreen;
}

std::optional<QRectF> TaskCalendarScreen::createShadowRect() const {
  CalendarPagerInteraction &interaction = calendar_->pager().interaction();
  const CreateOverlay *overlay = interaction.createOverlay();
  // No overlay means that no shadow is being shown, and the caller gets no rectangle.
  if (!overlay)
    return std::nullopt;
  // The box the engine draws last is the one it reports for a swept range.
  const std::vector<QRectF> boxes =
      CreateShadowPainter::boxes(interaction.create().details(), overlay->props());
  if (boxes.empty())
    return std::nullopt;
  const QRect box = toWindow(boxes.back());
  const QRectF onScreen(QPointF(overlay->mapToGlobal(box.topLeft())), QSizeF(box.size()));
  // A shadow scrolled out of sight is no place to open a popup beside.
  const QRectF shown(QPointF(calendar_->mapToGlobal(QPoint(0, 0))), QSizeF(calendar_->size()));
  if (!shown.intersects(onScreen))
    return std::nullopt;
  return onScreen;
}

// --- creation ---------------------------------------------------------------

std::optional<int> TaskCalendarScreen::taskDefaultDuration() const {
  return currentUser().taskDefaultDurationInMinutes;
}

quint32 TaskCalendarScreen::taskDefaultColor() const {
  return colorOfHex(currentUser().taskColorHex, kRed);
}

void TaskCalendarScreen::updateDefaultCreationData() {
  // While a shadow is up, its colour and kind belong to the open popup. A refresh of the data must
  // not put the defaults over what the user has picked there.
  if (controller_.isAppointmentCreateViewVisible())
    return;
  const UserEntity user = currentUser();
  const LocalPrefEntity *prefs = currentPrefs();
  const bool event = task_calendar_rules::makesEvent(user.inboxCalendarDragActionType,
                                                     prefs ? prefs->inboxLastCreateEventType : std::nullopt);
  if (event) {
    const std::optional<CalendarEntity> calendar = defaultCalendar(user, prefs);
    controller_.updateCreateColor(calendar ? colorOfHex(calendar->backgroundColor, kRed) : kRed);
  } else {
    controller_.updateCreateColor(taskDefaultColor());
  }
  // During a drag the length was set by onDragStart for the item being moved, so the default for
  // new items would be wrong.
  if (!isDragging_)
    controller_.updateDuration(event ? user.homeCalendarDefaultDurationInMinutes.value_or(60)
                                     : user.taskDefaultDurationInMinutes.value_or(60));
  controller_.updateIsTask(!event);
}

void TaskCalendarScreen::updateIsTask(bool isTask) {
  controller_.updateIsTask(isTask);
}

void TaskCalendarScreen::onTimeChanged(const QDateTime &start, const QDateTime &end, bool isAllDay) {
  controller_.updateCreateTime(wallOf(start), wallOf(end), isAllDay);
}

void TaskCalendarScreen::onColorChanged(const QColor &color) {
  controller_.updateCreateColor(color.rgba());
}

// A missing title becomes an empty one, which clears what the shadow shows.
void TaskCalendarScreen::onTitleChanged(const std::optional<QString> &title) {
  controller_.updateCreateTitle(title.value_or(QString()));
}

void TaskCalendarScreen::onRemoveCreateShadow() {
  // The shadows go first: updateDefaultCreationData does nothing while the create view is visible,
  // and the colour from the last popup would otherwise stay for the next one.
  controller_.hideCreateShadow();
  controller_.endInboxDragShadow();
  updateDefaultCreationData();
}

void TaskCalendarScreen::onShowCreateShadow(const QDateTime &start, const QDateTime &end, bool isAllDay) {
  // The page moves first, and the shadow follows half a second later so that it is drawn on the
  // page moved to. The guard covers a screen that closes in between.
  moveCalendar(start);
  const Guard self{this, alive_};
  QTimer::singleShot(500, this, [self, start, end, isAllDay] {
    if (self)
      self->calendarController().showCreateShadow(wallOf(start), wallOf(end), isAllDay, QPointF(0, 0),
                                                  [](QRectF) {});
  });
}

// Serves double taps and follows the double-click setting, while a swept range follows the drag
// setting. Colour and kind are set before the shadow is shown, so it appears in its final look.
void TaskCalendarScreen::openEditWidget(QPointF global, const QDateTime &date, bool isAllDay, QPointF local) {
  const UserEntity user = currentUser();
  const LocalPrefEntity *prefs = currentPrefs();
  const bool event = task_calendar_rules::makesEvent(user.inboxCalendarDoubleClickActionType,
                                                     prefs ? prefs->inboxLastCreateEventType : std::nullopt);
  if (event) {
    const std::optional<CalendarEntity> calendar = defaultCalendar(user, prefs);
    controller_.updateCreateColor(calendar ? colorOfHex(calendar->backgroundColor, kRed) : kRed);
  } else {
    controller_.updateCreateColor(taskDefaultColor());
  }
  controller_.updateIsTask(!event);
  const int minutes = event ? user.homeCalendarDefaultDurationInMinutes.value_or(60)
                            : user.taskDefaultDurationInMinutes.value_or(60);
  // An all-day item begins and ends on the same date. A timed one gets the user's default length
  // for its kind, or 60 minutes without one.
  const QDateTime end = isAllDay ? date : date.addSecs(60LL * minutes);
  // The popups may close while the screen is being torn down (they sit in
  // its window): they reach it only while it is whole.
  const Guard self{this, alive_};
  // The popup waits for the engine to report where the shadow was drawn, and is then placed beside
  // it. An empty rectangle is passed on unshifted, because it means there is no place and leads to
  // the fallback at the pointer.
  controller_.showCreateShadow(
      wallOf(date), wallOf(end), isAllDay, local,
      [self, global, date, end, isAllDay, event, local](QRectF shadow) {
        // Reported relative to the point it was shown at, in the pager.
        if (self)
          self->showSimpleCreateDialog(
              global, date, end, isAllDay, event,
              self->pagerRectOnScreen(shadow.isEmpty() ? shadow : shadow.translated(local)), std::nullopt,
              CalendarTaskEditSourceType::doubleClick);
      });
}

void TaskCalendarScreen::onAppointmentCreate(const ItemCreateEndInfo &info) {
  const UserEntity user = currentUser();
  const LocalPrefEntity *prefs = currentPrefs();
  const bool event = task_calendar_rules::makesEvent(user.inboxCalendarDragActionType,
                                                     prefs ? prefs->inboxLastCreateEventType : std::nullopt);
  // The shadow already exists, as the user has just swept it, so the popup opens straight away
  // beside the rectangle reported relative to the pointer.
  showSimpleCreateDialog(info.globalPosition, localOf(info.start), localOf(info.end), info.isAllDay, event,
                         besidePointer(info.globalPosition, info.rect.value_or(QRectF())), std::nullopt,
                         CalendarTaskEditSourceType::drag);
}

bool TaskCalendarScreen::showSimpleCreateDialog(QPointF global, const QDateTime &start, const QDateTime &end,
                                                bool isAllDay, bool isEvent, std::optional<QRectF> rect,
                                                const std::optional<InboxDropItem> &item,
                                                CalendarTaskEditSourceType source) {
  const LocalPrefEntity *prefs = currentPrefs();
  // An event needs a connected calendar account. Without one the toast is shown and false is
  // returned; a task passes without this test.
  if (isEvent && (!prefs || !prefs->calendarOAuths || prefs->calendarOAuths->isEmpty())) {
    showIntegrateCalendarToast();
    return false;
  }
  InboxSimpleTaskCreateParams params;
  params.isEvent = isEvent;
  params.isAllDay = isAllDay;
  params.startDate = start;
  params.endDate = end;
  params.tab = tab_;
  params.calendarTaskEditSourceType = source;
  // The popups may close while the screen is being torn down (they sit in
  // its window): they reach it only while it is whole.
  const Guard self{this, alive_};
  params.onRemoveCreateShadow = [self] {
    if (self)
      self->onRemoveCreateShadow();
  };
  params.onSaved = [self] {
    if (self)
      self->onSaved();
  };
  params.onTitleChanged = [self](const std::optional<QString> &title) {
    if (self)
      self->onTitleChanged(title);
  };
  params.onColorChanged = [self](const QColor &color) {
    if (self)
      self->onColorChanged(color);
  };
  params.onTimeChanged = [self](const QDateTime &s, const QDateTime &e, bool allDay) {
    if (self)
      self->onTimeChanged(s, e, allDay);
  };
  params.updateIsTask = [self](bool isTask) {
    if (self)
      self->updateIsTask(isTask);
  };
  if (item) {
    // The summary is preferred when it has text; an empty one falls back to the title.
    params.title = item->summary && !item->summary->isEmpty() ? item->summary : item->title;
    params.description = item->description;
    params.linkedMail = item->linkedMail;
    params.linkedMessage = item->linkedMessage;
  }
  // The gap and the lift match those of a popup beside a tile in purpose, but here the lift grows
  // with the calendar's zoom.
  placePopup(new InboxSimpleTaskCreateWidget(std::move(params)), global, rect, 13, 38 * calendarZoom());
  return true;
}

void TaskCalendarScreen::showIntegrateCalendarToast() {
  ToastButton integrate;
  integrate.text = QStringLiteral("Integrate");
  integrate.backgroundColor = ThemeContext::colorScheme().primary;
  integrate.textColor = ThemeContext::colorScheme().onPrimary;
  integrate.onTap = [](const ToastModel &) { MainScreenReactions::current().openIntegrationSettings(); };
  Utils::showToast(ToastModel::text(QStringLiteral("Connect Calendar to create events"), {integrate}));
  // No popup follows that would clear the shadow later, so it is removed here.
  controller_.hideCreateShadow();
  controller_.endInboxDragShadow();
}

// --- inbox drop -------------------------------------------------------------

std::optional<QPointF> TaskCalendarScreen::calendarPointFromGlobal(QPointF global) const {
  // Gives the point in the calendar's own coordinates, or nothing when the pointer is outside it,
  // so a caller can tell a drop that missed.
  const QPointF local = calendar_->mapFromGlobal(global.toPoint());
  if (!calendar_->rect().contains(local.toPoint()))
    return std::nullopt;
  return local;
}

void TaskCalendarScreen::onInboxItemDropped(const InboxDropItem &item, WallTime time, bool isAllDay) {
  // An all-day drop is set to the start of the day, with its end equal to its start. A timed one
  // runs for the default task length, since a dropped inbox item opens as a task.
  const QDateTime start = isAllDay ? dateOf(time).startOfDay() : localOf(time);
  const QDateTime end = isAllDay ? start : start.addSecs(60LL * taskDefaultDuration().value_or(60));
  // The popup opens beside the shadow once the engine has drawn it there.
  const Guard self{this, alive_};
  // Read now, because the pointer may have moved by the time the engine reports the shadow. It is
  // used when the shadow gives no place for the popup.
  const QPointF pointer = QCursor::pos();
  controller_.showCreateShadow(wallOf(start), wallOf(end), isAllDay, QPointF(0, 0),
                               [self, pointer, start, end, isAllDay, item](QRectF shadow) {
                                 if (self)
                                   self->showSimpleCreateDialog(pointer, start, end, isAllDay, false,
                                                                self->pagerRectOnScreen(shadow), item,
                                                                CalendarTaskEditSourceType::inboxDrag);
                               });
}

} // namespace zarizo

#include "moc_task_calendar_screen.cpp"
