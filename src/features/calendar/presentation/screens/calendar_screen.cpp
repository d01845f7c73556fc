#include "features/calendar/presentation/screens/calendar_screen.h"

#include "components/calendar/model/appointment_ops.h"
#include "components/calendar/model/calendar_time_zone.h"
#include "components/calendar/model/calendar_view_ops.h"
#include "components/calendar/render/calendar_zoom.h"
#include "components/calendar/view/calendar_page.h"
#include "components/calendar/view/calendar_pager.h"
#include "components/calendar/view/zarizo_calendar.h"
#include "components/controls/anchored_popup/context_menu.h"
#include "components/controls/control_icon/control_icon.h"
#include "components/controls/keyboard/key_registry.h"
#include "components/controls/popup_card/pinch_scale.h"
#include "components/controls/zoom/zoom_factor.h"
#include "config/core/providers.h"
#include "config/theme/theme_context.h"
#include "features/auth/application/auth_controller.h"
#include "features/calendar/application/calendar_event_list_controller.h"
#include "features/calendar/application/calendar_list_controller.h"
#include "features/calendar/presentation/event_editor/calender_simple_create_widget.h"
#include "features/calendar/presentation/event_editor/mobile_calendar_edit_widget.h"
#include "features/calendar/presentation/screens/calendar_all_day_more_widget.h"
#include "features/calendar/presentation/screens/calendar_event_tiles.h"
#include "features/calendar/presentation/screens/calendar_gestures.h"
#include "features/calendar/presentation/screens/calendar_screen_appbar.h"
#include "features/calendar/presentation/screens/calendar_screen_rules.h"
#include "features/common/analytics/log_event.h"
#include "features/common/controls/integration_place_holder.h"
#include "features/common/controls/loading_bar.h"
#include "features/common/popups/popup_menu.h"
#include "features/common/shell_hooks/tab_screens.h"
#include "features/common/utils/format_utils.h"
#include "features/common/utils/popup_dialog.h"
#include "features/preference/application/local_pref_controller.h"
#include "platform/async/clock.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace zarizo {

namespace {

// The minute of the day the hours open at: the next quarter hour (late at
// night the day's last minute, on the same day).
int openingMinute(const QDateTime &now) {
  return std::min((now.time().hour() * 60 + now.time().minute()) / 15 * 15 + 15, 24 * 60 - 1);
}

const bool registered = [] {
  TabScreens::registerScreen(TabType::calendar, [](QWidget *parent) { return new CalendarScreen(parent); });
  TabScreens::registerReload(TabType::calendar, []() -> QCoro::Task<void> {
    // The list of calendars first, then the events of all of them.
    ProviderContainer *c = currentContainer();
    if (!c)
      co_return;
    const QList<CalendarEntity> calendars = co_await reloadAllCalendars(*c);
    if (auto controller = c->readIfExists(calendarEventListControllerProvider(TabType::calendar)))
      co_await controller->refresh(calendars, true);
  });
  return true;
}();

int userDefaultDuration() {
  if (ProviderContainer *c = currentContainer())
    if (auto auth = c->readIfExists(authControllerProvider))
      if (const std::optional<int> minutes = auth->value().defaultDurationInMinutes; minutes && *minutes > 0)
        return *minutes;
  return 60;
}

QDateTime localTime(WallTime t) {
  return DeviceZone::toDateTime(t);
}

const LocalPrefEntity *currentPrefs() {
  if (ProviderContainer *c = currentContainer())
    if (auto prefs = c->readIfExists(localPrefControllerProvider))
      return prefs->current();
  return nullptr;
}

void storePref(const std::function<void(LocalPrefEntity &)> &fill) {
  if (ProviderContainer *c = currentContainer())
    if (auto prefs = c->readIfExists(localPrefControllerProvider)) {
      LocalPrefEntity change;
      fill(change);
      prefs->set(change);
    }
}

} // namespace

const std::vector<CalendarViewChoice> &calendarTabViewChoices() {
  static const std::vector<CalendarViewChoice> choices = {
      {CalendarView::day, "Day"},          {CalendarView::twoDays, "2 days"},
      {CalendarView::threeDays, "3 days"}, {CalendarView::fourDays, "4 days"},
      {CalendarView::fiveDays, "5 days"},  {CalendarView::sixDays, "6 days"},
      {CalendarView::week, "Week"},        {CalendarView::month, "Month"},
  };
  return choices;
}

CalendarView calendarTabViewAt(int index) {
  const auto &choices = calendarTabViewChoices();
  return choices[static_cast<std::size_t>(std::clamp(index, 0, static_cast<int>(choices.size()) - 1))].view;
}

QString calendarTitleFor(const QDate &first, const QDate &last) {
  const QLocale locale(QLocale::English);
  if (!last.isValid() || (first.year() == last.year() && first.month() == last.month()))
    return locale.toString(first, QStringLiteral("MMMM yyyy"));
  if (first.year() == last.year())
    return locale.toString(first, QStringLiteral("MMM")) + QStringLiteral(" – ") +
           locale.toString(last, QStringLiteral("MMM yyyy"));
  return locale.toString(first, QStringLiteral("MMM yyyy")) + QStringLiteral(" – ") +
         locale.toString(last, QStringLiteral("MMM yyyy"));
}

CalendarScreen::CalendarScreen(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("CalendarScreen"));
  weekStartDay_ = calendar_gestures::userWeekStart();

  auto *outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // The shell places the page at the window's width: the narrow layout's
  // own minimum must not push the page back out of it.
  outer->setSizeConstraint(QLayout::SetNoConstraint);
  outer->setSpacing(0);

  // The side column: a month to pick dates from, paged on its own.
  sideColumn_ = new QWidget(this);
  sideColumn_->setObjectName(QStringLiteral("CalendarSideColumn"));
  sideColumn_->setFixedWidth(kSideColumnWidth);
  auto *side = new QVBoxLayout(sideColumn_);
  side->setContentsMargins(12, 0, 12, 12);
  side->setSpacing(4);
  sideBar_ = new SideCalendarAppBar([this](const QDate &date) { moveTo(date); }, sideColumn_);
  side->addWidget(sideBar_);
  sideCalendar_ = new ZarizoCalendar(sideColumn_);
  sideCalendar_->setObjectName(QStringLiteral("SideMonthCalendar"));
  sideCalendar_->setFixedHeight(260);
  side->addWidget(sideCalendar_);
  side->addStretch(1);
  outer->addWidget(sideColumn_);

  auto *mainColumn = new QWidget(this);
  mainColumn_ = mainColumn;
  outer->addWidget(mainColumn, 1);
  placeholder_ = IntegrationPlaceHolder::forTab(TabType::calendar, this);
  placeholder_->hide();
  outer->addWidget(placeholder_, 1);
  auto *column = new QVBoxLayout(mainColumn);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  CalendarScreenAppbar::Callbacks bar;
  bar.onToday = [this] { goToday(); };
  bar.onPrevious = [this] { calendar_->backward(); };
  bar.onNext = [this] { calendar_->forward(); };
  bar.onPreviousDay = [this] { moveByDay(-1); };
  bar.onNextDay = [this] { moveByDay(1); };
  bar.onDateChanged = [this](const QDate &date) { moveTo(date); };
  bar.onViewChanged = [this](CalendarView view) {
    setView(view);
    logAnalyticsEvent(QStringLiteral("calendar_view_change"),
                      Json{{"view", calendarTabViewTitle(view).toStdString()}});
  };
  appbar_ = new CalendarScreenAppbar(std::move(bar), mainColumn);
  column->addWidget(appbar_);

  // On narrow windows a thin strip under the app bar shows the event loads.
  loadingBar_ = new LoadingBar(mainColumn);
  loadingBar_->setObjectName(QStringLiteral("CalendarLoadingBar"));
  loadingBar_->setFixedHeight(2);
  loadingBar_->setLoading(tabCalendarEventLoadingListener().value());
  loadingBar_->setOutcome(tabCalendarEventSuccessListener().value());
  loadingBar_->hide();
  column->addWidget(loadingBar_);
  successSubscription_ = tabCalendarEventSuccessListener().listen(
      [this](const std::optional<bool> &, const std::optional<bool> &now) { loadingBar_->setOutcome(now); });

  calendar_ = new ZarizoCalendar;
  calendar_->setObjectName(QStringLiteral("CalendarTabCalendar"));
  // A pinch changes the hour height as Ctrl+wheel does (not in the month).
  pinch_ = new PinchScale(
      calendar_, slotHeight_, 34, [this] { return slotHeight_; },
      [this](double value) {
        if (calendar_->view() != CalendarView::month)
          setSlotHeight(value);
      },
      mainColumn);
  pinch_->setObjectName(QStringLiteral("CalendarPinchScale"));
  column->addWidget(pinch_, 1);

  // The add button of narrow windows, floating over the calendar.
  ZarizoButtonStyle addStyle;
  addStyle.width = 56;
  addStyle.height = 56;
  addStyle.borderRadius = CornerRadii::circular(28);
  addStyle.backgroundColor = ThemeContext::secondary();
  BoxShadow shadow;
  shadow.color = QColor(0, 0, 0, 66);
  shadow.offset = QPointF(0, 2);
  shadow.blurRadius = 4;
  shadow.spreadRadius = 1;
  addStyle.boxShadow = {shadow};
  addButton_ = new ZarizoButton(addStyle, ZarizoButtonAnimationType::scale, mainColumn);
  addButton_->setObjectName(QStringLiteral("CalendarAddButton"));
  addButton_->setChild(new IconView(ControlIcon::glyph(59395), 24, &ThemeContext::onSecondary));
  addButton_->setOnTap([this] { onAddButtonPressed(); });
  addButton_->hide();

  if (ProviderContainer *c = currentContainer())
    if (auto prefs = c->readIfExists(localPrefControllerProvider))
      if (const LocalPrefEntity *p = prefs->current();
          p && p->initialCalendarScale && *p->initialCalendarScale != 0)
        slotHeight_ = std::abs(*p->initialCalendarScale);
  zoomStore_ = new QTimer(this);
  zoomStore_->setSingleShot(true);
  zoomStore_->setInterval(500);
  connect(zoomStore_, &QTimer::timeout, this, [this] {
    if (ProviderContainer *c = currentContainer())
      if (auto prefs = c->readIfExists(localPrefControllerProvider)) {
        LocalPrefEntity change;
        change.initialCalendarScale = slotHeight_;
        prefs->set(change);
      }
  });
  controller_.onControlScroll.bind([this](double delta) { zoom(delta); });

  CalendarParameters parameters = calendar_->parameters();
  parameters.weekStartDay = weekStartDay_;
  // Week pages start where the screen puts them: on the user's start
  // weekday, or on the day moved to when none is chosen.
  parameters.weekFromDisplayDate = true;
  parameters.timeGridSettings.timeIntervalHeight = slotHeight_;
  parameters.appointmentBuilder = eventTileBuilder([this] { return tileContext(false); });
  parameters.monthCellBuilder = eventMonthCellBuilder([this] { return tileContext(false); },
                                                      [this](const QDate &day) { return dotsOn(day); },
                                                      [this] { return shownMonth(*calendar_); });
  parameters.appointmentMonthMoreBuilder = eventMoreTileBuilder();
  wideTiles_ = showsSideColumn(width());
  fillViewSettings(parameters, false);
  calendar_->setParameters(parameters);
  calendar_->setFirstDayOfWeek(weekStartDay_);
  calendar_->setApplicationTheme(ThemeContext::colorScheme(), ThemeContext::textTheme(), {});
  calendar_->setSource(&source_);

  ZarizoCalendar::Defaults defaults;
  defaults.view = CalendarView::week;
  if (ProviderContainer *c = currentContainer())
    if (auto prefs = c->readIfExists(localPrefControllerProvider))
      if (const LocalPrefEntity *p = prefs->current())
        defaults.view = calendarTabViewAt(p->prefCalendarTypeIndex());
  // The tab opens at the next quarter hour, so the hours start there and
  // not at midnight (late at night the day's last minute, on the same day).
  const QDateTime opened = Clock::instance().now();
  const QDate opening = firstShownDay(defaults.view, opened.date());
  defaults.displayDate = WallTime::fromFields(opening.year(), opening.month(), opening.day())
                             .plusSeconds(openingMinute(opened) * 60LL);
  calendar_->setController(&controller_, defaults);

  ZarizoCalendar::Callbacks callbacks;
  callbacks.onViewChanged = [this](const std::vector<WallTime> &) {
    updateTitle();
    followMainOnSide();
    loadAroundDisplayDate();
  };
  callbacks.onAllDayToggled = [](bool expanded) {
    storePref([expanded](LocalPrefEntity &change) { change.allDayPanelExpanded = expanded; });
  };
  calendar_->setCallbacks(std::move(callbacks));
  if (const LocalPrefEntity *p = currentPrefs())
    calendar_->setAllDayExpanded(p->allDayPanelExpanded.value_or(false));
  loading_.setValue(tabCalendarEventLoadingListener().value().value_or(false));
  loadingSubscription_ = tabCalendarEventLoadingListener().listen(
      [this](const std::optional<bool> &, const std::optional<bool> &now) {
        loading_.setValue(now.value_or(false));
        loadingBar_->setLoading(now);
      });
  calendar_->addLoadingNotifier(loading_);

  InteractionSettings &interaction = interaction_;
  interaction.onTap = [this](const CalendarTapInfo &info) { onTap(info); };
  interaction.onDragStart = [this](const ItemDragStartInfo &info) { onDragStart(info); };
  interaction.onDragEnd = [this](const ItemDragEndInfo &info) { onDragEnd(info); };
  interaction.onAppointmentResizeStart = [this](const ItemResizeStartInfo &info) { onResizeStart(info); };
  interaction.onAppointmentResizeEnd = [this](const ItemResizeEndInfo &info) { onResizeEnd(info); };
  interaction.onCreate = [this](const ItemCreateEndInfo &info) { onCreate(info); };
  // Month tiles move but do not stretch.
  interaction.resizeEnabled = calendar_->view() != CalendarView::month;
  interaction.selectionDuration = userDefaultDuration();
  interaction.monthSettings = calendar_->parameters().monthGridSettings;
  interaction.dragSettings = calendar_->parameters().itemDragSettings;
  // The main calendar shows no selected cell; its taps select quietly.
  interaction.selectionColor = QColor(Qt::transparent);
  calendar_->setInteractionSettings(interaction);
  calendar_->bindInteractionHooks(controller_);
  // Sweeps create only once the new event's colour is known.
  updateCreateColor();

  appbar_->setView(calendar_->view());

  CalendarParameters sideParameters = sideCalendar_->parameters();
  sideParameters.weekStartDay = weekStartDay_;
  sideParameters.dragAndDropEnabled = false;
  sideParameters.resizeEnabled = false;
  sideParameters.monthGridSettings.appointmentDisplayMode = MonthItemDisplay::none;
  fillViewSettings(sideParameters, true);
  sideParameters.monthCellBuilder = eventMonthCellBuilder([this] { return tileContext(true); },
                                                          [this](const QDate &day) { return dotsOn(day); },
                                                          [this] { return shownMonth(*sideCalendar_); });
  sideCalendar_->setParameters(sideParameters);
  sideCalendar_->setFirstDayOfWeek(weekStartDay_);
  // A date picker: day numbers only, without event rows or grid lines.
  ZarizoCalendarThemeData sideTheme;
  sideTheme.cellBorderColor = QColor(Qt::transparent);
  sideCalendar_->setApplicationTheme(ThemeContext::colorScheme(), ThemeContext::textTheme(), sideTheme);
  sideCalendar_->setSource(&sideSource_);
  // A theme switch repaints both calendars and their tiles in the new colours.
  ThemeContext::onChanged(this, [this, sideTheme] {
    calendar_->setApplicationTheme(ThemeContext::colorScheme(), ThemeContext::textTheme(), {});
    sideCalendar_->setApplicationTheme(ThemeContext::colorScheme(), ThemeContext::textTheme(), sideTheme);
    applyViewSettings();
  });
  ZarizoCalendar::Defaults sideDefaults;
  sideDefaults.view = CalendarView::month;
  const QDate now = Clock::instance().now().date();
  sideDefaults.displayDate = WallTime::fromFields(now.year(), now.month(), now.day());
  sideCalendar_->setController(&sideController_, sideDefaults);
  ZarizoCalendar::Callbacks sideCallbacks;
  sideCallbacks.onViewChanged = [this](const std::vector<WallTime> &) {
    updateSideTitle();
    followSideOnMain();
    // After the page change, not inside it.
    std::weak_ptr<int> alive = alive_;
    QTimer::singleShot(0, this, [this, alive] {
      if (!alive.expired())
        updateSideDots();
    });
  };
  sideCalendar_->setCallbacks(std::move(sideCallbacks));
  // The side month only picks dates: no drags, resizes or new events.
  InteractionSettings &sideInteraction = sideInteraction_;
  sideInteraction.allowDragAndDrop = false;
  sideInteraction.resizeEnabled = false;
  sideInteraction.selectionColor = sideSelectionColor();
  sideInteraction.onTap = [this](const CalendarTapInfo &info) { onSideTap(info); };
  sideCalendar_->setInteractionSettings(sideInteraction);

  if (ProviderContainer *c = currentContainer()) {
    events_ = c->read(calendarEventListControllerProvider(TabType::calendar));
    eventsSubscription_ =
        c->listen(calendarEventListControllerProvider(TabType::calendar),
                  [this](const CalendarEventListState &, const CalendarEventListState &) { applyEvents(); });
    prefsSubscription_ =
        c->listen(localPrefControllerProvider, [this](const AsyncValue<LocalPrefEntity> &before,
                                                      const AsyncValue<LocalPrefEntity> &after) {
          const LocalPrefEntity *x = before.valueOrNull(), *y = after.valueOrNull();
          const auto excluded = [](const LocalPrefEntity *p) {
            return p ? p->prefExcludedCalendarIds() : QStringList();
          };
          const auto accounts = [](const LocalPrefEntity *p) {
            return p ? p->calendarOAuths.value_or(QList<OAuthEntity>()) : QList<OAuthEntity>();
          };
          const auto viewIndex = [](const LocalPrefEntity *p) {
            return p ? p->calendarTypeIndex : std::nullopt;
          };
          // Preferences that load after the tab was built bring its hour
          // height and all-day choice.
          if (!x && y) {
            if (y->initialCalendarScale && *y->initialCalendarScale != 0) {
              setSlotHeight(std::abs(*y->initialCalendarScale));
              zoomStore_->stop(); // read, not changed: nothing to store
            }
            calendar_->setAllDayExpanded(y->allDayPanelExpanded.value_or(false));
          }
          // A view stored elsewhere (another window, the other device's
          // settings) is shown here too; the one this screen stored is
          // already on screen.
          if (y && viewIndex(x) != viewIndex(y)) {
            const CalendarView stored = calendarTabViewAt(y->prefCalendarTypeIndex());
            if (stored != calendar_->view())
              showView(stored);
          }
          const auto secondZone = [](const LocalPrefEntity *p) {
            return p ? p->secondaryTimezone : std::nullopt;
          };
          if (secondZone(x) != secondZone(y))
            applyViewSettings();
          if (excluded(x) == excluded(y) && accounts(x) == accounts(y))
            return;
          updatePlaceholder();
          applyEvents();
        });
    userSubscription_ =
        c->listen(authControllerProvider, [this](const UserEntity &before, const UserEntity &after) {
          if (before.defaultDurationInMinutes != after.defaultDurationInMinutes) {
            interaction_.selectionDuration = userDefaultDuration();
            calendar_->setInteractionSettings(interaction_);
            applyViewSettings();
          }
          if (before.firstDayOfWeek == after.firstDayOfWeek &&
              before.weekViewStartWeekday == after.weekViewStartWeekday)
            return;
          applyWeekStart();
        });
    applyEvents();
    if (!events_->signedIn() || events_->events().empty())
      events_->load({}, false, Clock::instance().now());
    // After the first frame: the cached events at once, then the calendars
    // and the events loaded afresh.
    std::weak_ptr<int> alive = alive_;
    QTimer::singleShot(0, this, [this, alive] {
      if (alive.expired() || !events_ || !events_->signedIn())
        return;
      events_->initializeLocalData();
      refresh();
      updateCreateColor();
      applyEvents();
    });
  }
  // Once a minute the clock line and today's marks move on; a new day
  // lays the pages out afresh.
  auto *minuteTimer = new QTimer(this);
  minuteTimer->setInterval(60 * 1000);
  connect(minuteTimer, &QTimer::timeout, this, [this] {
    const QDate today = Clock::instance().now().date();
    if (today != shownToday_) {
      shownToday_ = today;
      calendar_->setParameters(calendar_->parameters());
      sideCalendar_->setParameters(sideCalendar_->parameters());
    }
    calendar_->update();
    sideCalendar_->update();
  });
  minuteTimer->start();
  shownToday_ = Clock::instance().now().date();
  updateTitle();
  updateSideTitle();
  updatePlaceholder();
}

CalendarScreen::~CalendarScreen() {
  alive_.reset(); // open popups report to nobody from here on
  eventsSubscription_.cancel();
  prefsSubscription_.cancel();
  userSubscription_.cancel();
  loadingSubscription_.cancel();
  sideCalendar_->setController(nullptr);
  sideCalendar_->setSource(nullptr);
  calendar_->setController(nullptr);
  calendar_->setSource(nullptr);
}

void CalendarScreen::applyEvents() {
  if (!events_)
    return;
  const LocalPrefEntity *prefs = currentPrefs();
  const QStringList excluded = prefs ? prefs->prefExcludedCalendarIds() : QStringList();
  const QList<OAuthEntity> accounts =
      prefs ? prefs->calendarOAuths.value_or(QList<OAuthEntity>()) : QList<OAuthEntity>();
  std::vector<EventEntity> list;
  const EventList shown = events_->events();
  list.reserve(shown.size());
  for (const EventRef &event : shown)
    if (event && calendar_rules::isShownEvent(*event, excluded, accounts))
      list.push_back(*event);
  source_.setEvents(std::move(list));
  updateSideDots();
}

void CalendarScreen::updateSideDots() {
  // One dot per event and day of the side month, occurrences of repeating
  // events included, indexed once per fill or page of the side month.
  dotsByDay_.clear();
  const std::vector<WallTime> &dates = sideCalendar_->visibleDates();
  if (!dates.empty()) {
    std::vector<CalendarItem> records = calendar_->records();
    const std::vector<CalendarItem> shown =
        AppointmentOps::getVisibleAppointments(dates.front(), dates.back(), records, QString(), true);
    const QDate first(dates.front().year(), dates.front().month(), dates.front().day());
    const QDate last(dates.back().year(), dates.back().month(), dates.back().day());
    for (const CalendarItem &item : shown) {
      const WallTime s = item.actualStartTime, e = item.actualEndTime;
      QDate from(s.year(), s.month(), s.day());
      QDate to(e.year(), e.month(), e.day());
      // An end at midnight (or an all-day end) belongs to the day before.
      if (to > from && (item.isAllDay || e == e.midnight()))
        to = to.addDays(-1);
      for (QDate d = std::max(from, first); d <= to && d <= last; d = d.addDays(1))
        dotsByDay_[d].push_back(QColor::fromRgba(item.color));
      if (to < from && from >= first && from <= last)
        dotsByDay_[from].push_back(QColor::fromRgba(item.color));
    }
  }
  // The side month draws its cells afresh with the new dots.
  sideCalendar_->setParameters(sideCalendar_->parameters());
}

std::vector<QColor> CalendarScreen::dotsOn(const QDate &day) const {
  return dotsByDay_.value(day);
}

EventTileContext CalendarScreen::tileContext(bool side) const {
  EventTileContext c;
  c.side = side;
  c.wide = wideTiles_;
  c.view = side ? CalendarView::month : calendar_->view();
  c.dark = ThemeContext::colorScheme().brightness == Brightness::dark;
  return c;
}

QDate CalendarScreen::shownMonth(const ZarizoCalendar &calendar) {
  const std::vector<WallTime> &dates = calendar.visibleDates();
  if (dates.empty())
    return {};
  const WallTime middle = dates[dates.size() / 2];
  return QDate(middle.year(), middle.month(), 1);
}

void CalendarScreen::updatePlaceholder() {
  const LocalPrefEntity *prefs = currentPrefs();
  const bool connected = prefs && !prefs->calendarOAuths.value_or(QList<OAuthEntity>()).isEmpty();
  placeholder_->setVisible(!connected);
  mainColumn_->setVisible(connected);
  sideColumn_->setVisible(connected && showsSideColumn(width()));
}

bool CalendarScreen::showsPlaceholder() const {
  return !placeholder_->isHidden();
}

double CalendarScreen::zoomedSlotHeight(double current, double wheelDelta, double minimum) {
  const double next = current + (wheelDelta < 0 ? 3 : -3);
  return std::min(300.0, std::max(minimum, next));
}

void CalendarScreen::zoom(double wheelDelta) {
  setSlotHeight(zoomedSlotHeight(slotHeight_, wheelDelta, minimumSlotHeight()));
}

double CalendarScreen::minimumSlotHeight() const {
  // Twenty-four slots never leave the visible hours half empty.
  return std::max(34.0, (calendar_->height() - 60) / 24.0);
}

void CalendarScreen::setSlotHeight(double height) {
  const double next = std::clamp(height, minimumSlotHeight(), 300.0);
  // The same hour stays in view.
  const std::optional<double> ratio = calendar_->scrollPositionRatio();
  if (next != slotHeight_) {
    slotHeight_ = next;
    CalendarParameters parameters = calendar_->parameters();
    parameters.timeGridSettings.timeIntervalHeight = slotHeight_;
    calendar_->setParameters(parameters);
    if (ratio)
      calendar_->setScrollPositionRatio(*ratio);
  }
  zoomStore_->start();
}

void CalendarScreen::onAddButtonPressed() {
  const bool allDay = calendar_->view() == CalendarView::month;
  const QDateTime now = Clock::instance().now();
  QDateTime start(now.date(), QTime(now.time().hour(), now.time().minute() / 15 * 15));
  start = start.addSecs(15 * 60);
  const QDateTime end = allDay ? start : start.addSecs(userDefaultDuration() * 60LL);
  EventEditorParams params;
  params.tabType = TabType::calendar;
  params.proposedAllDay = allDay;
  params.proposedStart = start;
  params.proposedEnd = end;
  params.selectedDate = QDateTime(start.date(), QTime(0, 0));
  params.sourceType = CalendarTaskEditSourceType::fab;
  Utils::showPopupDialog(
      [params](PopupDialog *) -> QWidget * { return new MobileCalendarEditWidget(params); });
}

bool CalendarScreen::narrowControlsVisible() const {
  return !addButton_->isHidden() && !loadingBar_->isHidden();
}

void CalendarScreen::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  sideColumn_->setVisible(!showsPlaceholder() && showsSideColumn(width()));
  appbar_->setLayoutFlags(width() < 448, showsSideColumn(width()));
  const bool narrow = width() < kNarrowBelow;
  loadingBar_->setVisible(narrow);
  addButton_->setVisible(narrow);
  if (narrow) {
    addButton_->adjustSize();
    addButton_->move(mainColumn_->width() - addButton_->width() - 12,
                     mainColumn_->height() - addButton_->height() - 12);
    addButton_->raise();
  }
  // The hours always fill the page's height.
  if (calendar_->view() != CalendarView::month && slotHeight_ < minimumSlotHeight())
    QTimer::singleShot(0, this, [this] { setSlotHeight(slotHeight_); });
  // The layout class and the height set the headers, rulers and rows per
  // month cell.
  const int layoutKey = (showsSideColumn(width()) ? 2 : 0) + (narrow ? 1 : 0);
  if (wideTiles_ != showsSideColumn(width()) || layoutKey != layoutKey_ ||
      calendar_->height() != settingsHeight_) {
    wideTiles_ = showsSideColumn(width());
    applyViewSettings();
  }
}

void CalendarScreen::applyViewSettings(bool sideToo) {
  CalendarParameters parameters = calendar_->parameters();
  fillViewSettings(parameters, false);
  // The pages lay out and hit-test month rows as the interaction says.
  interaction_.monthSettings = parameters.monthGridSettings;
  interaction_.dragSettings = parameters.itemDragSettings;
  calendar_->setInteractionSettings(interaction_);
  calendar_->setParameters(parameters);
  if (sideToo) {
    // The side month marks its selected day in the secondary colour.
    sideInteraction_.selectionColor = sideSelectionColor();
    sideCalendar_->setInteractionSettings(sideInteraction_);
    CalendarParameters side = sideCalendar_->parameters();
    fillViewSettings(side, true);
    sideCalendar_->setParameters(side);
  }
  layoutKey_ = (showsSideColumn(width()) ? 2 : 0) + (width() < kNarrowBelow ? 1 : 0);
  settingsHeight_ = calendar_->height();
}

void CalendarScreen::fillViewSettings(CalendarParameters &p, bool side) const {
  const bool wide = showsSideColumn(width());
  const bool narrow = width() < kNarrowBelow;
  const CalendarView view = side ? CalendarView::month : calendar_->view();
  const bool month = view == CalendarView::month;
  const ColorScheme &colors = ThemeContext::colorScheme();
  const auto colored = [](TextStyle style, const QColor &color) {
    style.color = color;
    return style.appFont();
  };
  p.todayHighlightColor = colors.primary;
  p.todayTextStyle = colored(ThemeContext::bodyLarge(), colors.onTertiary);
  // Weekday names: small on the side month and on layouts that are not
  // wide, larger over the wide month and the day columns.
  const TextStyle &dayStyle = side == wide ? ThemeContext::textTheme().labelSmall
                              : month      ? ThemeContext::titleSmall()
                                           : ThemeContext::textTheme().labelMedium;
  p.viewHeaderStyle.dayTextStyle = colored(dayStyle, colors.inverseSurface);
  p.viewHeaderStyle.dateTextStyle = colored(ThemeContext::headlineSmall(), colors.outlineVariant);
  p.monthGridSettings.dayFormat = QStringLiteral("E");
  if (side)
    return;
  p.cellBorderColor = colors.outline;
  p.selectionDuration = userDefaultDuration();
  p.viewHeaderHeight = month ? (wide ? 42 : 24) : 38;
  TimeGridSettings &grid = p.timeGridSettings;
  grid.startHour = 0;
  grid.endHour = 24;
  grid.nonWorkingDays = {6, 7};
  grid.timeIntervalMinutes = 60;
  grid.timeIntervalWidth = 60;
  grid.timeFormat = QStringLiteral("h a");
  grid.dateFormat = QStringLiteral("d");
  grid.dayFormat = QStringLiteral("E");
  grid.timeRulerSize = narrow ? 52 : 60;
  grid.timeTextStyle = colored(ThemeContext::bodySmall(), colors.onSurface);
  // Month cells list their appointments on wide windows only, as many as
  // fit a sixth of the page; narrower ones show compact cells with dots.
  p.monthGridSettings.appointmentDisplayMode = wide ? MonthItemDisplay::appointment : MonthItemDisplay::none;
  const double header = month ? 42 : 38;
  const int rows =
      static_cast<int>(std::floor(((calendar_->height() / calendarZoom() - header) / 6 - 28 - 5) / 18));
  p.monthGridSettings.appointmentDisplayCount = wide ? std::max(1, rows) : 0;
  // Below the wide layout a month shows its grid over the schedule list.
  p.layoutSize = wide ? std::nullopt : std::optional<QSizeF>(QSizeF(calendar_->size()) / calendarZoom());
  p.itemDragSettings.allowNavigation = false;
  p.itemDragSettings.allowScroll = true;
  p.itemDragSettings.showTimeIndicator = true;
  p.itemDragSettings.indicatorTimeFormat = QString();
  p.itemDragSettings.autoNavigateDelayMs = 1000;
  if (const LocalPrefEntity *prefs = currentPrefs())
    p.secondaryTimezone = prefs->secondaryTimezone.value_or(QString());
}

bool CalendarScreen::sideColumnVisible() const {
  return !sideColumn_->isHidden();
}

void CalendarScreen::updateSideTitle() {
  // The side month's own date, so its arrows keep the day of the month;
  // after paging, when that date lies in the page's leading days, the
  // month's first.
  const WallTime d = sideCalendar_->displayDate();
  const QDate day(d.year(), d.month(), d.day());
  const QDate month = shownMonth(*sideCalendar_);
  sideBar_->setDate(month.isValid() && QDate(day.year(), day.month(), 1) != month ? month : day);
}

void CalendarScreen::onSideTap(const CalendarTapInfo &info) {
  // The side month picks dates: a tap selects the day on both calendars
  // and moves the main one there; it never creates an event.
  if (info.targetElement != CalendarHitTarget::calendarCell || !info.date)
    return;
  const QDate day(info.date->year(), info.date->month(), info.date->day());
  selectOnBoth(*info.date);
  const QDate target = firstShownDay(calendar_->view(), day);
  calendar_->setDisplayDate(atShownHours(target, shownTop()));
  updateTitle();
}

QDate CalendarScreen::firstShownDay(CalendarView view, const QDate &date) const {
  if (view == CalendarView::month)
    return QDate(date.year(), date.month(), 1);
  if (view == CalendarView::week)
    return calendar_rules::weekViewStart(date, calendar_gestures::userWeekViewStartWeekday());
  return date;
}

void CalendarScreen::selectOnBoth(WallTime date) {
  // The pages move through the components, not their controllers: each
  // controller is given the view and date its calendar shows, so the
  // selection moves and switches nothing (the date as given, with its time
  // of day: cut to midnight it would take the hours back to 0:00).
  CalendarPropertyChanges selection;
  selection.selectedDate = date;
  selection.tappedDate = date;
  selection.displayDate = calendar_->givenDisplayDate();
  selection.view = calendar_->view();
  controller_.setProperties(selection);
  selection.displayDate = sideCalendar_->givenDisplayDate();
  selection.view = sideCalendar_->view();
  sideController_.setProperties(selection);
}

QList<CalendarEntity> CalendarScreen::allCalendars() {
  // Read, not looked up: signed out nothing else creates the list, and
  // without it the editors offer no calendar.
  if (ProviderContainer *c = currentContainer())
    return c->read(calendarListControllerProvider)->allCalendars();
  return {};
}

QCoro::Task<void> CalendarScreen::refresh() {
  std::weak_ptr<int> alive = alive_;
  ProviderContainer *c = currentContainer();
  if (!c)
    co_return;
  auto lists = c->read(calendarListControllerProvider);
  auto events = events_;
  // The event list turns the notice off when its load ends.
  if (events)
    tabCalendarEventLoadingListener().setValue(true);
  if (lists)
    co_await lists->load();
  if (events)
    co_await events->refresh(allCalendars(), true);
  if (!alive.expired())
    initialRefreshDone_ = true;
}

void CalendarScreen::loadAroundDisplayDate() {
  // Months beyond the first load come as the user pages to them.
  if (!initialRefreshDone_ || !events_)
    return;
  const WallTime d = calendar_->displayDate();
  events_->load(allCalendars(), true, QDateTime(QDate(d.year(), d.month(), d.day()), QTime(12, 0)));
}

QDate CalendarScreen::monthOf(const ZarizoCalendar &calendar) {
  // A month page begins in the month before: its middle names the month.
  if (calendar.view() == CalendarView::month)
    return shownMonth(calendar);
  const WallTime d = calendar.displayDate();
  return QDate(d.year(), d.month(), 1);
}

void CalendarScreen::followMainOnSide() {
  if (followingSide_)
    return;
  // The side month shows the month the main calendar moved to.
  const QDate month = monthOf(*calendar_);
  if (!month.isValid() || month == monthOf(*sideCalendar_))
    return;
  const WallTime main = calendar_->displayDate();
  sideCalendar_->setDisplayDate(
      calendar_->view() == CalendarView::month ? WallTime::fromFields(month.year(), month.month(), 1) : main);
  updateSideTitle();
}

void CalendarScreen::followSideOnMain() {
  // Paging the side month moves the main calendar into that month.
  const QDate month = monthOf(*sideCalendar_);
  if (!month.isValid() || month == monthOf(*calendar_))
    return;
  const QDate target = firstShownDay(calendar_->view(), month);
  followingSide_ = true;
  calendar_->setDisplayDate(atShownHours(target, shownTop()));
  followingSide_ = false;
  updateTitle();
}

void CalendarScreen::applyWeekStart() {
  weekStartDay_ = calendar_gestures::userWeekStart();
  CalendarParameters parameters = calendar_->parameters();
  parameters.weekStartDay = weekStartDay_;
  calendar_->setParameters(parameters);
  CalendarParameters sideParameters = sideCalendar_->parameters();
  sideParameters.weekStartDay = weekStartDay_;
  sideCalendar_->setParameters(sideParameters);
  if (calendar_->view() == CalendarView::week) {
    const WallTime d = calendar_->displayDate();
    const QDate target = firstShownDay(CalendarView::week, QDate(d.year(), d.month(), d.day()));
    calendar_->setDisplayDate(WallTime::fromFields(target.year(), target.month(), target.day()));
  }
  updateTitle();
}

QString CalendarScreen::titleText() const {
  return appbar_->titleText();
}

PopupMenu *CalendarScreen::calendarListButton() const {
  return appbar_->calendarListButton();
}

std::optional<WallTime> CalendarScreen::shownTop() const {
  if (calendar_->view() == CalendarView::month)
    return std::nullopt;
  return controller_.getCurrentTargetedDisplayDate();
}

WallTime CalendarScreen::atShownHours(const QDate &date, std::optional<WallTime> top) const {
  // A move to another day keeps the hours where the user has them: the
  // display date carries the time of day at the top of the hours (a bare
  // date would scroll them back to midnight). Coming from a page without
  // hours, they open at the moment's, as the tab does.
  const WallTime day = WallTime::fromFields(date.year(), date.month(), date.day());
  if (calendar_->view() == CalendarView::month)
    return day;
  const int minute = top ? top->hour() * 60 + top->minute() : openingMinute(Clock::instance().now());
  return day.plusSeconds(minute * 60LL);
}

void CalendarScreen::moveTo(const QDate &date) {
  const WallTime at = atShownHours(date, shownTop());
  calendar_->setDisplayDate(at);
  sideCalendar_->setDisplayDate(at.midnight());
  updateTitle();
}

void CalendarScreen::moveByDay(int days) {
  const WallTime d = addDays(calendar_->displayDate(), days);
  const WallTime at = atShownHours(QDate(d.year(), d.month(), d.day()), shownTop());
  calendar_->setDisplayDate(at);
  sideCalendar_->setDisplayDate(at.midnight());
  updateTitle();
}

void CalendarScreen::updateTitle() {
  const std::vector<WallTime> &dates = calendar_->visibleDates();
  if (dates.empty())
    return;
  auto toDate = [](WallTime t) { return QDate(t.year(), t.month(), t.day()); };
  // A month page starts in the week before the month: name the month the
  // middle of the page lies in.
  // A week across two months is named by its middle day.
  const WallTime named = dates[dates.size() / 2];
  appbar_->setTitleDate(toDate(named));
}

void CalendarScreen::goToday() {
  const QDateTime now = Clock::instance().now();
  const QDate today = now.date();
  sideCalendar_->setDisplayDate(WallTime::fromFields(today.year(), today.month(), today.day()));
  // Today brings the hours of the moment into view, as the tab opens.
  const QDate target = firstShownDay(calendar_->view(), today);
  calendar_->setDisplayDate(WallTime::fromFields(target.year(), target.month(), target.day())
                                .plusSeconds(openingMinute(now) * 60LL));
  updateTitle();
}

void CalendarScreen::setView(CalendarView view) {
  showView(view);
  const auto &views = calendarTabViews();
  const auto at = std::find(views.begin(), views.end(), view);
  if (at != views.end()) {
    const int index = static_cast<int>(at - views.begin());
    storePref([index](LocalPrefEntity &change) { change.calendarTypeIndex = index; });
  }
}

void CalendarScreen::showView(CalendarView view) {
  // The display date stays: the month opens at the month it lies in, and a
  // week shown before the month comes back as it was.
  const std::vector<WallTime> shown = calendar_->visibleDates();
  const CalendarView before = calendar_->view();
  // A month has no hours: the way back opens at those the user left.
  std::optional<WallTime> top = shownTop();
  if (before == CalendarView::month)
    top = hoursBeforeMonth_;
  else if (view == CalendarView::month)
    hoursBeforeMonth_ = top;
  calendar_->setView(view);
  // A week starts on the user's start weekday on or before the day shown.
  if (view == CalendarView::week && before != CalendarView::week) {
    const WallTime d = calendar_->displayDate();
    calendar_->setDisplayDate(atShownHours(firstShownDay(view, QDate(d.year(), d.month(), d.day())), top));
  } else if (before == CalendarView::month && view != CalendarView::month) {
    const WallTime d = calendar_->displayDate();
    calendar_->setDisplayDate(atShownHours(QDate(d.year(), d.month(), d.day()), top));
  }
  // The day views start at today while today is on screen.
  const QDate today = Clock::instance().now().date();
  const WallTime todayAt = WallTime::fromFields(today.year(), today.month(), today.day());
  const bool dayRange = view != CalendarView::week && view != CalendarView::month;
  if (dayRange && !shown.empty() && shown.front() <= todayAt && todayAt <= shown.back())
    calendar_->setDisplayDate(atShownHours(today, top));
  interaction_.resizeEnabled = view != CalendarView::month;
  applyViewSettings(false); // the side month does not change with the view
  appbar_->setView(view);
  updateTitle();
}

void CalendarScreen::onTap(const CalendarTapInfo &tapped) {
  // The engine reports the pointer of a day page less its time ruler's
  // width: put the ruler back, so every popup is placed from the pointer.
  CalendarTapInfo info = tapped;
  if (calendar_->view() != CalendarView::month)
    info.globalPosition.rx() += calendar_->pager().page(0)->frame().rulerWidth;
  switch (info.targetElement) {
  case CalendarHitTarget::appointment: {
    if (!info.appointments || info.appointments->empty())
      return;
    const EventEntity *event = std::any_cast<EventEntity>(&info.appointments->front());
    if (!event)
      return;
    const WallTime date = info.date.value_or(DeviceZone::wallClock(event->startDate()));
    if (info.rect) {
      const EventTile tile({eventTileFacts(*event, QDate(date.year(), date.month(), date.day()))},
                           tileContext(false), 1000000);
      const std::optional<QRectF> join = tile.joinButtonArea(*info.rect, 0);
      if (join && join->contains(info.localPosition)) {
        QDesktopServices::openUrl(QUrl(tile.events().front().joinLink));
        return;
      }
    }
    openEvent(*event, date, info.globalPosition, info.localPosition, info.rect);
    return;
  }
  case CalendarHitTarget::moreAppointmentRegion:
    openOverflow(info);
    return;
  case CalendarHitTarget::viewHeader:
    if (calendar_->view() != CalendarView::month && info.date)
      doubleTapCheck(info, true);
    return;
  case CalendarHitTarget::allDayPanel:
    if (info.date)
      doubleTapCheck(info, true);
    return;
  case CalendarHitTarget::calendarCell:
    if (info.date && !doubleTapCheck(info, calendar_->view() == CalendarView::month))
      selectOnBoth(*info.date); // a single tap selects the date
    return;
  default:
    return;
  }
}

bool CalendarScreen::doubleTapCheck(const CalendarTapInfo &info, bool allDay) {
  const qint64 now = Clock::instance().nowMs();
  const bool second = now - lastTapMs_ < kDoubleTapMs;
  lastTapMs_ = now;
  if (!second)
    return false;
  lastTapMs_ = 0; // a third tap starts over
  openCreateShadow(info.globalPosition, *info.date, allDay, info.localPosition);
  return true;
}

void CalendarScreen::openCreateShadow(QPointF global, WallTime date, bool allDay, QPointF local) {
  const WallTime start = allDay ? date.midnight() : date;
  const WallTime end = allDay ? start : start.plusSeconds(userDefaultDuration() * 60LL);
  if (!controller_.showCreateShadow.isBound()) {
    showCreatePopup(global, start, end, allDay, local, std::nullopt, CalendarTaskEditSourceType::doubleClick);
    return;
  }
  std::weak_ptr<int> alive = alive_;
  // The popup opens beside the shadow once the engine has drawn it.
  controller_.showCreateShadow(
      start, end, allDay, local, [this, alive, global, start, end, allDay, local](QRectF shadow) {
        if (alive.expired())
          return;
        // Reported relative to the point it was shown at, in the pager; the
        // popup takes it relative to the pointer.
        std::optional<QRectF> beside;
        if (!shadow.isEmpty()) {
          const double z = calendarZoom();
          const QRect box = toWindow(shadow.translated(local));
          const QPointF onScreen = QPointF(calendar_->pager().mapToGlobal(box.topLeft()));
          beside = QRectF((onScreen - global) / z, shadow.size());
        }
        showCreatePopup(global, start, end, allDay, local, beside, CalendarTaskEditSourceType::doubleClick);
      });
}

ContextMenu *CalendarScreen::showCreatePopup(QPointF global, WallTime start, WallTime end, bool allDay,
                                             std::optional<QPointF> local, std::optional<QRectF> rect,
                                             CalendarTaskEditSourceType source) {
  QPoint at = (global + QPointF(8, 8)).toPoint();
  EventEditorParams params;
  params.tabType = TabType::calendar;
  params.proposedAllDay = allDay;
  params.proposedStart = localTime(start);
  params.proposedEnd = localTime(end);
  params.selectedDate = localTime(start.midnight());
  params.sourceType = source;
  // The popup may outlive the screen (it sits over the whole window).
  std::weak_ptr<int> alive = alive_;
  const bool moves = local.has_value();
  params.onTimeChanged = [this, alive, moves](const QDateTime &from, const QDateTime &to, bool isAllDay) {
    if (!alive.expired() && moves)
      controller_.updateCreateTime(DeviceZone::wallClock(from), DeviceZone::wallClock(to), isAllDay);
  };
  params.onTitleChanged = [this, alive](const std::optional<QString> &title) {
    if (!alive.expired())
      controller_.updateCreateTitle(title.value_or(QString()));
  };
  params.onColorChanged = [this, alive](const QColor &color) {
    if (!alive.expired())
      controller_.updateCreateColor(color.rgba());
  };
  params.onClose = [this, alive] {
    if (alive.expired())
      return;
    controller_.hideCreateShadow();
    updateCreateColor();
  };
  auto *popup = new CalenderSimpleCreateWidget(std::move(params));
  const double width = calendar_rules::popupWidth(popup, 300);
  // The engine reports the shadow relative to the pointer, in its own
  // units.
  if (rect && !rect->isEmpty()) {
    const double z = calendarZoom();
    at = calendar_rules::popupBeside(QRectF(global + rect->topLeft() * z, rect->size() * z),
                                     width * appZoomFactor(), screenRight());
  }
  return showPopup(popup, at, width);
}

ContextMenu *CalendarScreen::openEvent(const EventEntity &event, WallTime date, QPointF global,
                                       std::optional<QPointF> local, std::optional<QRectF> rect) {
  EventEditorParams params;
  params.event = event;
  params.tabType = TabType::calendar;
  const QDateTime start = event.startDate().toLocalTime();
  params.selectedDate = QDateTime(QDate(date.year(), date.month(), date.day()), start.time());
  params.sourceType = CalendarTaskEditSourceType::editOriginal;
  auto *popup = new CalenderSimpleCreateWidget(std::move(params));
  const double width = calendar_rules::popupWidth(popup, 276);
  QPoint at = (global + QPointF(8, 8)).toPoint();
  if (rect && local) {
    const double extraUp = (event.isModifiable() ? 36 : 0) + (event.isAllDay() ? 2 : 0);
    at = calendar_rules::popupBeside(onScreen(*rect, *local, global), width * appZoomFactor(), screenRight(),
                                     extraUp * appZoomFactor());
  }
  return showPopup(popup, at, width);
}

QColor CalendarScreen::sideSelectionColor() {
  QColor color = ThemeContext::colorScheme().secondary;
  color.setAlphaF(0.2);
  return color;
}

QRectF CalendarScreen::onScreen(const QRectF &rect, QPointF local, QPointF global) {
  // The engine measures in logical units; the screen in zoomed pixels.
  const double z = calendarZoom();
  return QRectF(global + (rect.topLeft() - local) * z, rect.size() * z);
}

ContextMenu *CalendarScreen::showPopup(QWidget *content, QPoint globalTopLeft, double width) {
  ContextMenuRequest request;
  request.child = content;
  request.context = this;
  request.hideShadow = true;
  request.backgroundColor = QColor(Qt::transparent);
  request.borderRadius = 12;
  request.width = width;
  request.position = window() ? QPointF(window()->mapFromGlobal(globalTopLeft)) : QPointF(globalTopLeft);
  return ContextMenuZone::showContextMenu(std::move(request));
}

double CalendarScreen::screenRight() const {
  if (const QScreen *s = screen())
    return s->availableGeometry().right();
  return window() ? window()->geometry().right() : 1e9;
}

void CalendarScreen::updateCreateColor() {
  ProviderContainer *c = currentContainer();
  if (!c)
    return;
  auto calendars = c->read(calendarListControllerProvider);
  const CalendarListMap *map = calendars ? calendars->state().valueOrNull() : nullptr;
  std::optional<QString> defaultId;
  if (auto auth = c->readIfExists(authControllerProvider))
    defaultId = auth->value().defaultCalendarId;
  const LocalPrefEntity *prefs = currentPrefs();
  const std::optional<CalendarEntity> calendar = calendar_rules::calendarForNewEvents(
      map ? *map : CalendarListMap(), defaultId, prefs ? prefs->prefLastUsedCalendarIds() : QStringList());
  const QColor color = calendar ? QColor(calendar->backgroundColor) : QColor();
  controller_.updateCreateColor(color.isValid() ? color.rgba() : kFallbackCalendarColor);
}

void CalendarScreen::onCreate(const ItemCreateEndInfo &info) {
  showCreatePopup(info.globalPosition, info.start, info.end, info.isAllDay, info.localPosition, info.rect,
                  CalendarTaskEditSourceType::drag);
}

void CalendarScreen::onDragStart(const ItemDragStartInfo &info) {
  // The occurrence as the calendar shows it: a later day of a series names
  // that day, which the write acts on, not the series' first.
  if (const EventEntity *event = std::any_cast<EventEntity>(&info.appointment))
    gripped_ = calendar_gestures::grippedSpan(*event);
}

void CalendarScreen::onResizeStart(const ItemResizeStartInfo &info) {
  if (const EventEntity *event = std::any_cast<EventEntity>(&info.appointment))
    gripped_ = calendar_gestures::grippedSpan(*event);
}

void CalendarScreen::onDragEnd(const ItemDragEndInfo &info) {
  const EventEntity *event = std::any_cast<EventEntity>(&info.appointment);
  // A drop whose start was never seen names no occurrence.
  if (!event || !gripped_)
    return;
  const calendar_gestures::Span from = *gripped_;
  const QDateTime drop = calendar_rules::snapToQuarterHour(DeviceZone::toDateTime(info.droppingTime));
  const calendar_rules::DropTimes times =
      calendar_rules::droppedTimes(from.start, from.end, from.isAllDay, drop, info.isAllDay);
  const bool duplicate = calendar_rules::isDuplicateDrop(KeyRegistry::instance().heldKeys());
  // Put back where it was: nothing to save (a copy there is still made).
  if (!duplicate && times.start == from.start && times.isAllDay == from.isAllDay)
    return;
  EventEntityChanges changes;
  changes.startDate = times.start;
  changes.endDate = times.end;
  changes.isAllDay = times.isAllDay;
  if (duplicate) {
    changes.id = Utils::generateBase32HexStringFromTimestamp();
    changes.removeRecurrence = true;
    changes.removeICalUID = true;
    changes.removeRecurringId = true;
    calendar_gestures::saveNewEvent(events_, event->copyWith(changes), TabType::calendar, from.start,
                                    from.end);
    return;
  }
  const std::optional<EventEntity> base = calendar_gestures::withSeriesRule(*event, events_.get());
  if (!base)
    return;
  calendar_gestures::saveEventEdit(events_, *event, base->copyWith(changes), TabType::calendar, from.start,
                                   from.end);
}

void CalendarScreen::onResizeEnd(const ItemResizeEndInfo &info) {
  const EventEntity *event = std::any_cast<EventEntity>(&info.appointment);
  if (!event || !gripped_)
    return;
  const std::optional<EventEntity> base = calendar_gestures::withSeriesRule(*event, events_.get());
  if (!base)
    return;
  calendar_gestures::saveEventEdit(events_, *event,
                                   calendar_gestures::resizedEvent(*base, info.startTime, info.endTime),
                                   TabType::calendar, gripped_->start, gripped_->end);
}

} // namespace zarizo

namespace zarizo {

ContextMenu *CalendarScreen::openOverflow(const CalendarTapInfo &info) {
  if (!info.date || !info.appointments)
    return nullptr;
  std::vector<EventEntity> events;
  for (const std::any &a : *info.appointments)
    if (const EventEntity *e = std::any_cast<EventEntity>(&a))
      events.push_back(*e);
  const QDate day(info.date->year(), info.date->month(), info.date->day());
  std::weak_ptr<int> alive = alive_;
  auto *list =
      new CalendarAllDayMoreWidget(TabType::calendar, std::move(events), day, [this, alive](const QDate &d) {
        if (alive.expired())
          return;
        setView(CalendarView::day);
        moveTo(d);
      });
  QPoint at = (info.globalPosition + QPointF(8, 8)).toPoint();
  if (info.rect)
    at = calendar_rules::popupBeside(onScreen(*info.rect, info.localPosition, info.globalPosition),
                                     200 * appZoomFactor(), screenRight());
  ContextMenuRequest request;
  request.child = list;
  request.context = this;
  request.borderRadius = 12;
  request.width = 200;
  request.position = window() ? QPointF(window()->mapFromGlobal(at)) : QPointF(at);
  return ContextMenuZone::showContextMenu(std::move(request));
}

} // namespace zarizo

#include "moc_calendar_screen.cpp"
