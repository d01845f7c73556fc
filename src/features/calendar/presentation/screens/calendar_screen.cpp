#include "features/calendar/presentation/screens/calendar_screen.h"

#include "components/calendar/model/calendar_time_zone.h"
#include "components/calendar/model/calendar_view_ops.h"
#include "components/calendar/view/zarizo_calendar.h"
#include "config/core/providers.h"
#include "config/theme/theme_context.h"
#include "features/auth/application/auth_controller.h"
#include "features/calendar/application/calendar_event_list_controller.h"
#include "features/calendar/presentation/event_editor/mobile_calendar_edit_widget.h"
#include "features/calendar/presentation/screens/calendar_gestures.h"
#include "features/calendar/presentation/screens/calendar_screen_rules.h"
#include "features/common/main_screen/tab_screens.h"
#include "features/preference/application/local_pref_controller.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace zarizo {

namespace {

const bool registered = [] {
  TabScreens::registerScreen(TabType::calendar, [](QWidget *parent) { return new CalendarScreen(parent); });
  TabScreens::registerReload(TabType::calendar, []() -> QCoro::Task<void> {
    if (ProviderContainer *c = currentContainer())
      if (auto controller = c->readIfExists(calendarEventListControllerProvider(TabType::calendar)))
        co_await controller->refresh({});
  });
  return true;
}();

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
  outer->setSpacing(0);

  // The side column: a month to pick dates from, paged on its own.
  sideColumn_ = new QWidget(this);
  sideColumn_->setObjectName(QStringLiteral("CalendarSideColumn"));
  sideColumn_->setFixedWidth(kSideColumnWidth);
  auto *side = new QVBoxLayout(sideColumn_);
  side->setContentsMargins(12, 6, 12, 12);
  side->setSpacing(4);
  auto *sideBar = new QWidget(sideColumn_);
  sideBar->setObjectName(QStringLiteral("SideCalendarAppBar"));
  sideBar->setFixedHeight(36);
  auto *sideRow = new QHBoxLayout(sideBar);
  sideRow->setContentsMargins(4, 0, 0, 0);
  sideTitle_ = new QLabel(sideBar);
  sideTitle_->setObjectName(QStringLiteral("SideCalendarTitle"));
  auto *sidePrev = new QToolButton(sideBar);
  sidePrev->setObjectName(QStringLiteral("SideCalendarPrevButton"));
  sidePrev->setText(QStringLiteral("‹"));
  auto *sideNext = new QToolButton(sideBar);
  sideNext->setObjectName(QStringLiteral("SideCalendarNextButton"));
  sideNext->setText(QStringLiteral("›"));
  sideRow->addWidget(sideTitle_, 1);
  sideRow->addWidget(sidePrev);
  sideRow->addWidget(sideNext);
  side->addWidget(sideBar);
  sideCalendar_ = new ZarizoCalendar(sideColumn_);
  sideCalendar_->setObjectName(QStringLiteral("SideMonthCalendar"));
  sideCalendar_->setFixedHeight(260);
  side->addWidget(sideCalendar_);
  side->addStretch(1);
  outer->addWidget(sideColumn_);

  auto *mainColumn = new QWidget(this);
  outer->addWidget(mainColumn, 1);
  auto *column = new QVBoxLayout(mainColumn);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto *bar = new QWidget(mainColumn);
  bar->setObjectName(QStringLiteral("CalendarScreenAppbar"));
  bar->setFixedHeight(48);
  auto *row = new QHBoxLayout(bar);
  row->setContentsMargins(16, 6, 16, 6);
  row->setSpacing(8);
  auto *today = new QToolButton(bar);
  today->setObjectName(QStringLiteral("CalendarTodayButton"));
  today->setText(tr("Today"));
  auto *prev = new QToolButton(bar);
  prev->setObjectName(QStringLiteral("CalendarPrevButton"));
  prev->setText(QStringLiteral("‹"));
  auto *next = new QToolButton(bar);
  next->setObjectName(QStringLiteral("CalendarNextButton"));
  next->setText(QStringLiteral("›"));
  title_ = new QLabel(bar);
  title_->setObjectName(QStringLiteral("CalendarTitle"));
  QFont titleFont = title_->font();
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
  titleFont.setWeight(QFont::DemiBold);
  title_->setFont(titleFont);
  viewSwitch_ = new QComboBox(bar);
  viewSwitch_->setObjectName(QStringLiteral("CalendarViewSwitch"));
  for (const CalendarViewChoice &choice : calendarTabViewChoices())
    viewSwitch_->addItem(tr(choice.label), static_cast<int>(choice.view));
  row->addWidget(today);
  row->addWidget(prev);
  row->addWidget(next);
  row->addWidget(title_);
  row->addStretch(1);
  row->addWidget(viewSwitch_);
  column->addWidget(bar);

  calendar_ = new ZarizoCalendar(mainColumn);
  calendar_->setObjectName(QStringLiteral("CalendarTabCalendar"));
  column->addWidget(calendar_, 1);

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
  parameters.timeGridSettings.timeIntervalHeight = slotHeight_;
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
  const QDate weekStart = calendar_rules::firstWeekStart(QDate::currentDate(), weekStartDay_);
  defaults.displayDate = WallTime::fromFields(weekStart.year(), weekStart.month(), weekStart.day());
  calendar_->setController(&controller_, defaults);

  ZarizoCalendar::Callbacks callbacks;
  callbacks.onViewChanged = [this](const std::vector<WallTime> &) { updateTitle(); };
  calendar_->setCallbacks(std::move(callbacks));

  InteractionSettings interaction;
  interaction.onTap = [this](const CalendarTapInfo &info) { onTap(info); };
  interaction.onDragEnd = [this](const ItemDragEndInfo &info) { onDragEnd(info); };
  interaction.onAppointmentResizeEnd = [this](const ItemResizeEndInfo &info) { onResizeEnd(info); };
  calendar_->setInteractionSettings(interaction);
  calendar_->bindInteractionHooks(controller_);

  connect(today, &QToolButton::clicked, this, [this] { goToday(); });
  connect(prev, &QToolButton::clicked, this, [this] { calendar_->backward(); });
  connect(next, &QToolButton::clicked, this, [this] { calendar_->forward(); });
  connect(viewSwitch_, &QComboBox::activated, this,
          [this](int index) { setView(static_cast<CalendarView>(viewSwitch_->itemData(index).toInt())); });
  viewSwitch_->setCurrentIndex(viewSwitch_->findData(static_cast<int>(calendar_->view())));

  CalendarParameters sideParameters = sideCalendar_->parameters();
  sideParameters.weekStartDay = weekStartDay_;
  sideParameters.dragAndDropEnabled = false;
  sideParameters.resizeEnabled = false;
  sideParameters.monthGridSettings.appointmentDisplayMode = MonthItemDisplay::none;
  sideCalendar_->setParameters(sideParameters);
  sideCalendar_->setFirstDayOfWeek(weekStartDay_);
  // A date picker: day numbers only, without event rows or grid lines.
  ZarizoCalendarThemeData sideTheme;
  sideTheme.cellBorderColor = QColor(Qt::transparent);
  sideCalendar_->setApplicationTheme(ThemeContext::colorScheme(), ThemeContext::textTheme(), sideTheme);
  sideCalendar_->setSource(&sideSource_);
  ZarizoCalendar::Defaults sideDefaults;
  sideDefaults.view = CalendarView::month;
  const QDate now = QDate::currentDate();
  sideDefaults.displayDate = WallTime::fromFields(now.year(), now.month(), now.day());
  sideCalendar_->setController(&sideController_, sideDefaults);
  ZarizoCalendar::Callbacks sideCallbacks;
  sideCallbacks.onViewChanged = [this](const std::vector<WallTime> &) { updateSideTitle(); };
  sideCalendar_->setCallbacks(std::move(sideCallbacks));
  // The side month only picks dates: no drags, resizes or new events.
  InteractionSettings sideInteraction;
  sideInteraction.allowDragAndDrop = false;
  sideInteraction.resizeEnabled = false;
  sideInteraction.onTap = [this](const CalendarTapInfo &info) { onSideTap(info); };
  sideCalendar_->setInteractionSettings(sideInteraction);
  connect(sidePrev, &QToolButton::clicked, this, [this] { sideCalendar_->backward(); });
  connect(sideNext, &QToolButton::clicked, this, [this] { sideCalendar_->forward(); });

  if (ProviderContainer *c = currentContainer()) {
    events_ = c->read(calendarEventListControllerProvider(TabType::calendar));
    eventsSubscription_ =
        c->listen(calendarEventListControllerProvider(TabType::calendar),
                  [this](const CalendarEventListState &, const CalendarEventListState &) { applyEvents(); });
    applyEvents();
    if (!events_->signedIn() || events_->events().empty())
      events_->load({}, false, QDateTime::currentDateTime());
  }
  updateTitle();
  updateSideTitle();
  sideColumn_->setVisible(showsSideColumn(width()));
}

CalendarScreen::~CalendarScreen() {
  eventsSubscription_.cancel();
  sideCalendar_->setController(nullptr);
  sideCalendar_->setSource(nullptr);
  calendar_->setController(nullptr);
  calendar_->setSource(nullptr);
}

void CalendarScreen::applyEvents() {
  if (!events_)
    return;
  std::vector<EventEntity> list;
  const EventList shown = events_->events();
  list.reserve(shown.size());
  for (const EventRef &event : shown)
    if (event)
      list.push_back(*event);
  source_.setEvents(std::move(list));
}

double CalendarScreen::zoomedSlotHeight(double current, double wheelDelta, double minimum) {
  const double next = current + (wheelDelta < 0 ? 3 : -3);
  return std::min(300.0, std::max(minimum, next));
}

void CalendarScreen::zoom(double wheelDelta) {
  const std::optional<double> ratio = calendar_->scrollPositionRatio();
  // Twenty-four slots never leave the visible hours half empty.
  const double minimum = std::max(34.0, (calendar_->height() - 60) / 24.0);
  slotHeight_ = zoomedSlotHeight(slotHeight_, wheelDelta, minimum);
  CalendarParameters parameters = calendar_->parameters();
  parameters.timeGridSettings.timeIntervalHeight = slotHeight_;
  calendar_->setParameters(parameters);
  if (ratio)
    calendar_->setScrollPositionRatio(*ratio);
  zoomStore_->start();
}

void CalendarScreen::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  sideColumn_->setVisible(showsSideColumn(width()));
}

bool CalendarScreen::sideColumnVisible() const {
  return !sideColumn_->isHidden();
}

void CalendarScreen::updateSideTitle() {
  const std::vector<WallTime> &dates = sideCalendar_->visibleDates();
  if (dates.empty())
    return;
  const WallTime middle = dates[dates.size() / 2];
  sideTitle_->setText(calendarTitleFor(QDate(middle.year(), middle.month(), middle.day()), {}));
}

void CalendarScreen::onSideTap(const CalendarTapInfo &info) {
  if (!info.date)
    return;
  const QDate day(info.date->year(), info.date->month(), info.date->day());
  const CalendarView view = calendar_->view();
  const QDate target = view == CalendarView::week ? calendar_rules::firstWeekStart(day, weekStartDay_) : day;
  calendar_->setDisplayDate(WallTime::fromFields(target.year(), target.month(), target.day()));
  updateTitle();
}

QString CalendarScreen::titleText() const {
  return title_->text();
}

void CalendarScreen::updateTitle() {
  const std::vector<WallTime> &dates = calendar_->visibleDates();
  if (dates.empty())
    return;
  auto toDate = [](WallTime t) { return QDate(t.year(), t.month(), t.day()); };
  if (calendar_->view() == CalendarView::month) {
    // A month page starts in the week before the month: name the month the
    // middle of the page lies in.
    const QDate middle = toDate(dates[dates.size() / 2]);
    title_->setText(calendarTitleFor(middle, middle));
    return;
  }
  title_->setText(calendarTitleFor(toDate(dates.front()), toDate(dates.back())));
}

void CalendarScreen::goToday() {
  const QDate today = QDate::currentDate();
  sideCalendar_->setDisplayDate(WallTime::fromFields(today.year(), today.month(), today.day()));
  const QDate target = calendar_->view() == CalendarView::month || calendar_->view() == CalendarView::day
                           ? today
                           : calendar_rules::firstWeekStart(today, weekStartDay_);
  calendar_->setDisplayDate(WallTime::fromFields(target.year(), target.month(), target.day()));
  updateTitle();
}

void CalendarScreen::setView(CalendarView view) {
  calendar_->setView(view);
  const int index = viewSwitch_->findData(static_cast<int>(view));
  if (index >= 0)
    if (ProviderContainer *c = currentContainer())
      if (auto prefs = c->readIfExists(localPrefControllerProvider)) {
        LocalPrefEntity change;
        change.calendarTypeIndex = index;
        prefs->set(change);
      }
  viewSwitch_->setCurrentIndex(viewSwitch_->findData(static_cast<int>(view)));
  updateTitle();
}

void CalendarScreen::onTap(const CalendarTapInfo &info) {
  if (info.targetElement != CalendarHitTarget::appointment || !info.appointments ||
      info.appointments->empty())
    return;
  const EventEntity *event = std::any_cast<EventEntity>(&info.appointments->front());
  if (!event)
    return;
  EventEditorParams params;
  params.event = *event;
  params.tabType = TabType::calendar;
  params.selectedDate = event->startDate();
  auto *popup = new MobileCalendarEditWidget(std::move(params), nullptr, nullptr);
  popup->setAttribute(Qt::WA_DeleteOnClose);
  popup->setWindowFlag(Qt::Popup);
  popup->resize(420, 560);
  QPoint at = info.globalPosition.toPoint() + QPoint(12, 0);
  if (QWidget *w = window()) {
    const QRect area = w->geometry();
    at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - popup->width())));
    at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - popup->height())));
  }
  popup->move(at);
  popup->show();
}

void CalendarScreen::onDragEnd(const ItemDragEndInfo &info) {
  const EventEntity *event = std::any_cast<EventEntity>(&info.appointment);
  if (!event)
    return;
  save(*event, calendar_gestures::droppedEvent(*event, info.droppingTime, info.isAllDay));
}

void CalendarScreen::onResizeEnd(const ItemResizeEndInfo &info) {
  const EventEntity *event = std::any_cast<EventEntity>(&info.appointment);
  if (!event)
    return;
  save(*event, calendar_gestures::resizedEvent(*event, info.startTime, info.endTime));
}

void CalendarScreen::save(const EventEntity &prior, const EventEntity &next) {
  calendar_gestures::saveEventEdit(events_, prior, next, TabType::calendar);
}

} // namespace zarizo
