#include "components/calendar/view/zarizo_calendar.h"

#include "components/calendar/model/appointment_ops.h"
#include "components/calendar/model/calendar_time_zone.h"
#include "components/calendar/model/calendar_view_ops.h"
#include "components/calendar/render/calendar_zoom.h"
#include "components/calendar/render/timed_item_layer.h"
#include "components/calendar/view/calendar_motion.h"
#include "components/calendar/view/calendar_page.h"
#include "components/calendar/view/page_interaction.h"
#include "components/calendar/view/pager_interaction.h"
#include "components/controls/zoom/zoom_factor.h"
#include "platform/async/clock.h"

#include <QNativeGestureEvent>

#include <QApplication>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimeZone>
#include <QTouchEvent>
#include <QWheelEvent>
#include <algorithm>

#include <cmath>

namespace zarizo {

int shiftWheelDays(double delta, int dayCount) {
  const int steps = std::min(static_cast<int>(std::floor(std::abs(delta) / 40)), std::max(dayCount, 0));
  return delta > 0 ? steps : -steps;
}

qint64 msToNextMinute(qint64 nowMs) {
  const qint64 intoMinute = ((nowMs % 60000) + 60000) % 60000;
  return 60000 - intoMinute;
}

namespace {

WallTime clockNow() {
  return DeviceZone::wallClockAt(Clock::instance().nowMs());
}

} // namespace

ZarizoCalendar::ZarizoCalendar(QWidget *parent)
    : QWidget(parent), displayDate_(clockNow().midnight()), header_(new CalendarHeaderView(this)),
      pager_(new CalendarPager(&clockNow, this)), schedule_(new ScheduleList(&clockNow, this)) {
  header_->setOnTap([this] { handleOnTapForHeader(); });
  schedule_->hide();
  setAttribute(Qt::WA_AcceptTouchEvents);
  // Shift+wheel and Ctrl+wheel over the hours are the calendar's own (a
  // day's move, the zoom), but the hours sit in scroll areas that would
  // take them first: see them on the way in.
  qApp->installEventFilter(this);
  schedule_->setRecords(&records_);
  schedule_->setOnTap([this](const CalendarTapInfo &info) {
    if (scheduleCallbacks_.onTap)
      scheduleCallbacks_.onTap(info);
  });
  schedule_->setOnAgendaDateScrolled([this](WallTime date) {
    agendaDate_ = date;
    updateHeader();
    if (scheduleCallbacks_.onAgendaDateScrolled)
      scheduleCallbacks_.onAgendaDateScrolled(date);
  });
  pager_->setOnToggleAllDay([this] { setAllDayExpanded(!allDayExpanded_); });
  // A new zoom changes every logical size that meets the window: the pages
  // are laid out again at the same dates.
  zoomSubscription_ = appZoomNotifier().listen([this](double, double) { rebuild(); });
  schedule_->setSelectedDateSource([this] { return pager_->interaction().context().selectedDate; });
  // A drag held at a timeline's end pages the component, dates and all.
  // Paging back, the drag goes on from the end of the earlier timeline.
  pager_->interaction().context().movePage = [this](bool next) { stepPeriod(next, !next); };
  // A page gets its scroll range once it is shown and laid out: a scroll
  // asked for before then waits for it.
  for (int role = -1; role <= 1; ++role) {
    QScrollBar *bar = pager_->page(role)->verticalBar();
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar] {
      if (scrollTarget_ && bar == pager_->page(0)->verticalBar())
        applyScrollTarget();
    });
    // Any other offset (a wheel, a key, a drag, a jump) ends the wait.
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
      if (heldOffset_ && value != *heldOffset_ && bar == pager_->page(0)->verticalBar()) {
        heldOffset_.reset();
        scrollTarget_.reset();
      }
    });
  }
  rebuild();
  tickAtNextMinute();
}

void ZarizoCalendar::scrollToDate(WallTime date) {
  scrollTarget_ = date;
  heldOffset_.reset();
  applyScrollTarget();
}

void ZarizoCalendar::applyScrollTarget() {
  if (!scrollTarget_)
    return;
  const auto drop = [this] {
    scrollTarget_.reset();
    heldOffset_.reset();
  };
  // Month and schedule have no hours; timelines keep their own positions.
  if (!isDayColumnView(view_))
    return drop();
  const std::vector<WallTime> &dates = pager_->currentDates();
  const WallTime target = *scrollTarget_;
  // A date the page does not show keeps the hours where they are, and so
  // does a page turned to after the target was cut short.
  if (dates.empty() || !isDateWithInDateRange(dates.front(), dates.back(), target) ||
      (heldOffset_ && dates.front() != heldFirst_))
    return drop();
  // Only a shown page has its final scroll range.
  QScrollBar &bar = *pager_->page(0)->verticalBar();
  if (!isVisible() || bar.maximum() <= 0)
    return;
  const double hours = target.hour() + target.minute() / 60.0 + target.second() / 3600.0;
  const int wanted = toWindow(hours * pager_->slotHeight());
  const int offset = std::min(wanted, bar.maximum());
  if (offset < wanted) {
    heldOffset_ = offset;
    heldFirst_ = dates.front();
  } else {
    drop();
  }
  // The page's own bar: the group takes the other pages and the ruler along.
  bar.setValue(offset);
}

void ZarizoCalendar::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  applyScrollTarget();
}

void ZarizoCalendar::hideEvent(QHideEvent *event) {
  QWidget::hideEvent(event);
  // Hidden with whatever holds it (another tab shown), the pages give back
  // their drawn appointments; a switch between its own views keeps them,
  // since the calendar itself stays shown then.
  for (int role : {-1, 0, 1})
    if (CalendarPage *page = pager_->pageSlot(role))
      if (TimedItemLayer *layer = page->itemLayer())
        layer->releaseCache();
}

ZarizoCalendar::~ZarizoCalendar() {
  if (controller_)
    controller_->removePropertyListener(controllerToken_);
  if (source_)
    source_->removeListener(sourceToken_);
}

void ZarizoCalendar::setSource(CalendarItemSource *source) {
  if (source_)
    source_->removeListener(sourceToken_);
  source_ = source;
  pager_->interaction().context().source = source;
  if (source_)
    sourceToken_ =
        source_->addListener([this](ItemSourceChange change,
                                    const std::vector<int> &indices) { applySourceChange(change, indices); },
                             [this] { sourceGone(); });
  reload();
}

void ZarizoCalendar::sourceGone() {
  // The records and every page's items name the source and read their
  // objects from it: with it gone they go too, before anything draws or
  // builds a tile from them.
  source_ = nullptr;
  pager_->interaction().context().source = nullptr;
  reload();
}

void ZarizoCalendar::reload() {
  records_ =
      source_ ? AppointmentOps::generateCalendarItems(*source_, timeZone_) : std::vector<CalendarItem>();
  pager_->setRecordsVersion(++recordsVersion_);
  schedule_->setTimeZone(timeZone_);
  schedule_->setRecords(&records_);
  rebuild();
}

void ZarizoCalendar::applySourceChange(ItemSourceChange change, const std::vector<int> &indices) {
  if (!source_ || change == ItemSourceChange::reset) {
    reload();
    return;
  }
  if (change == ItemSourceChange::remove) {
    // The indices name the items where they stood; the items after them
    // have moved up by the removed ones before them.
    std::vector<int> gone = indices;
    std::sort(gone.begin(), gone.end());
    gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
    std::erase_if(records_, [&](const CalendarItem &r) {
      return r.source == source_ && std::binary_search(gone.begin(), gone.end(), r.sourceIndex);
    });
    for (CalendarItem &r : records_) {
      if (r.source == source_ && r.sourceIndex >= 0)
        r.sourceIndex -=
            static_cast<int>(std::lower_bound(gone.begin(), gone.end(), r.sourceIndex) - gone.begin());
    }
  } else {
    std::vector<int> added;
    for (int i : indices)
      if (i >= 0 && i < source_->count())
        added.push_back(i);
    std::vector<CalendarItem> made = AppointmentOps::generateCalendarItems(*source_, timeZone_, &added);
    records_.insert(records_.end(), std::make_move_iterator(made.begin()),
                    std::make_move_iterator(made.end()));
  }
  pager_->setRecordsVersion(++recordsVersion_);
  schedule_->setRecords(&records_);
  rebuild();
}

void ZarizoCalendar::setView(CalendarView view) {
  if (view_ == view)
    return;
  view_ = view;
  // The list starts anew at the display date whenever it comes into view.
  if (view_ == CalendarView::schedule || view_ == CalendarView::month)
    schedule_->reset(displayDate_);
  rebuild();
}

void ZarizoCalendar::setDisplayDate(WallTime date) {
  const WallTime given = getValidDate(calendarMinDate(), calendarMaxDate(), date);
  displayDate_ = given.midnight();
  givenDisplay_ = given;
  if (view_ == CalendarView::schedule || view_ == CalendarView::month)
    schedule_->reset(displayDate_);
  rebuild();
  scrollToDate(given);
}

WallTime ZarizoCalendar::givenDisplayDate() const {
  // A date given before the page moved elsewhere no longer names it.
  if (givenDisplay_ && isSameDate(*givenDisplay_, displayDate_))
    return *givenDisplay_;
  return displayDate_;
}

void ZarizoCalendar::setLayoutSize(std::optional<QSizeF> size) {
  if (layoutSize_ == size)
    return;
  layoutSize_ = size;
  placeChildren();
}

void ZarizoCalendar::setScheduleSettings(const ScheduleListSettings &settings) {
  schedule_->setSettings(settings);
}

void ZarizoCalendar::setScheduleMonthHeaderBuilder(ScheduleList::MonthHeaderBuilder builder) {
  schedule_->setMonthHeaderBuilder(std::move(builder));
}

void ZarizoCalendar::setScheduleAppointmentBuilder(AppointmentTileBuilder builder) {
  schedule_->setAppointmentBuilder(std::move(builder));
}

void ZarizoCalendar::setFirstDayOfWeek(int day) {
  day = std::clamp(day, 1, 7);
  const bool changed = day != firstDayOfWeek_;
  firstDayOfWeek_ = day;
  pager_->setFirstDayOfWeek(day);
  schedule_->setFirstDayOfWeek(day);
  if (changed)
    rebuild();
  if (view_ == CalendarView::schedule || view_ == CalendarView::month)
    schedule_->reset(displayDate_);
}

int ZarizoCalendar::agendaHeight() const {
  if (view_ != CalendarView::month || !layoutSize_)
    return 0;
  return std::max(static_cast<int>(layoutSize_->height()) - 264, 0);
}

void ZarizoCalendar::updateHeader() {
  const bool schedule = view_ == CalendarView::schedule;
  header_->setHeader(view_, schedule ? std::vector<WallTime>() : pager_->currentDates(),
                     schedule ? std::optional<WallTime>(agendaDate_.value_or(displayDate_)) : std::nullopt,
                     isRtl_);
}

void ZarizoCalendar::handleOnTapForHeader() {
  CalendarTapInfo info;
  info.date = CalendarHeaderView::tappedDate(
      view_, displayDate_,
      view_ == CalendarView::schedule ? std::vector<WallTime>{displayDate_} : pager_->currentDates());
  info.targetElement = CalendarHitTarget::header;
  const InteractionSettings &settings = pager_->interaction().context().settings;
  if (settings.onTap)
    settings.onTap(info);
  else if (scheduleCallbacks_.onTap)
    scheduleCallbacks_.onTap(info);
}

void ZarizoCalendar::placeChildren() {
  // The header stands over the pages and takes no room.
  header_->setGeometry(0, 0, width(), 0);
  const bool schedule = view_ == CalendarView::schedule;
  schedule_->setMonthAgenda(view_ == CalendarView::month);
  pager_->setVisible(!schedule);
  if (schedule) {
    schedule_->setGeometry(rect());
    schedule_->show();
    return;
  }
  const int agenda = std::min(toWindow(agendaHeight()), height());
  pager_->setGeometry(0, 0, width(), height() - agenda);
  schedule_->setVisible(agenda > 0);
  schedule_->setGeometry(0, height() - agenda, width(), agenda);
}

void ZarizoCalendar::setParameters(const CalendarParameters &parameters) {
  parameters_ = parameters;
  ViewHeaderLook look = look_;
  look.todayHighlightColor = parameters.todayHighlightColor;
  look.todayTextStyle = parameters.todayTextStyle;
  if (parameters.viewHeaderStyle.dateTextStyle)
    look.dateStyle = *parameters.viewHeaderStyle.dateTextStyle;
  if (parameters.viewHeaderStyle.dayTextStyle)
    look.dayStyle = *parameters.viewHeaderStyle.dayTextStyle;
  setLook(look, parameters.cellBorderColor.value_or(cellBorder_));
  schedule_->setSettings(parameters.scheduleListSettings);
  pager_->setBuilders(parameters.appointmentBuilder, parameters.monthCellBuilder,
                      parameters.appointmentMonthMoreBuilder);
  pager_->setAllDayBuilder(parameters.allDayAppointmentBuilder);
  if (parameters.appointmentBuilder)
    schedule_->setAppointmentBuilder(parameters.appointmentBuilder);
  if (parameters.scheduleMonthHeaderBuilder)
    schedule_->setMonthHeaderBuilder(parameters.scheduleMonthHeaderBuilder);
  setLayoutSize(parameters.layoutSize);
  setFirstDayOfWeek(parameters.weekStartDay);
  setZones(parameters.timeZone, parameters.secondaryTimezone);
  pager_->setSlotHeight(parameters.timeGridSettings.timeIntervalHeight);
  pager_->setLayoutSizes(parameters.timeGridSettings.timeRulerSize, parameters.viewHeaderHeight);
  rebuild();
}

void ZarizoCalendar::setViewHeaderHeight(double height) {
  parameters_.viewHeaderHeight = height;
  pager_->setLayoutSizes(parameters_.timeGridSettings.timeRulerSize, height);
}

void ZarizoCalendar::setApplicationTheme(const ColorScheme &colors, const TextTheme &text,
                                         const ZarizoCalendarThemeData &inherited) {
  CalendarThemeInputs in;
  in.inherited = inherited;
  in.colors = colors;
  in.bodyLarge = text.bodyLarge;
  in.bodyMedium = text.bodyMedium;
  in.bodySmall = text.bodySmall;
  in.todayTextStyle = parameters_.todayTextStyle;
  in.timeTextStyle = parameters_.timeGridSettings.timeTextStyle;
  in.viewHeaderDateTextStyle = parameters_.viewHeaderStyle.dateTextStyle;
  in.viewHeaderDayTextStyle = parameters_.viewHeaderStyle.dayTextStyle;
  theme_ = resolveCalendarTheme(in);
  ViewHeaderLook look = look_;
  look.dark = colors.brightness == Brightness::dark;
  look.dateStyle = *theme_.viewHeaderDateTextStyle;
  look.dayStyle = *theme_.viewHeaderDayTextStyle;
  look.todayHighlightColor = *theme_.todayHighlightColor;
  look.todayTextStyle = theme_.todayTextStyle;
  look.primary = colors.primary;
  if (colors.background.isValid())
    look.countFill = colors.background;
  if (colors.inverseSurface.isValid())
    look.countText = colors.inverseSurface;
  if (colors.tertiary.isValid())
    look.tertiary = colors.tertiary;
  setLook(look, *theme_.cellBorderColor);
}

void ZarizoCalendar::setLook(const ViewHeaderLook &look, const QColor &cellBorder) {
  look_ = look;
  cellBorder_ = cellBorder;
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, look.dark ? QColor(0x1C, 0x1B, 0x1F) : QColor(Qt::white));
  setPalette(palette);
  setAutoFillBackground(true);
  pager_->setLook(look, cellBorder);
  ScheduleLook schedule;
  schedule.dark = look.dark;
  schedule.onSurface = look.dark ? QColor(0xE6, 0xE1, 0xE5) : QColor(0x1C, 0x1B, 0x1F);
  schedule.todayHighlightColor = look.todayHighlightColor;
  schedule.todayTextStyle = look.todayTextStyle;
  schedule_->setLook(schedule);
}

void ZarizoCalendar::setZones(const QString &calendarZone, const QString &secondaryZone) {
  // Zones come from the system's tz database and are ready at once; a name
  // it does not hold is reported instead of hiding every appointment.
  QString zone = calendarZone;
  if (!zone.isEmpty() && !QTimeZone(zone.toUtf8()).isValid()) {
    if (callbacks_.onError)
      callbacks_.onError(QStringLiteral("Unknown time zone \"%1\"; showing device time").arg(zone));
    zone.clear();
  }
  pager_->setZones(zone, secondaryZone);
  if (zone != timeZone_) {
    timeZone_ = zone;
    pager_->interaction().context().timeZone = zone;
    reload();
  }
}

void ZarizoCalendar::setAllDayExpanded(bool expanded) {
  if (allDayExpanded_ == expanded)
    return;
  allDayExpanded_ = expanded;
  pager_->setAllDayExpanded(expanded);
  if (callbacks_.onAllDayToggled)
    callbacks_.onAllDayToggled(expanded);
}

int ZarizoCalendar::stepDays() const {
  switch (view_) {
  case CalendarView::week:
  case CalendarView::workWeek:
  case CalendarView::timelineWeek:
  case CalendarView::timelineWorkWeek:
    return 7;
  default:
    return datesShown(view_);
  }
}

void ZarizoCalendar::rebuild() {
  placeChildren();
  if (view_ == CalendarView::schedule) {
    // The pages wait out of sight at their dates, but their layers still
    // hold the records they were filled with, and a builder change rebuilds
    // tiles from them by index into the source: after a change of the
    // source they must hold its new items, never the old list's.
    pager_->updateAppointmentPainter();
    updateHeader();
    return;
  }
  const std::vector<int> nonWorking = nonWorkingDays();
  // Week pages start on the week's first day (unless the screen picks the
  // start itself); other pages on the display date itself.
  WallTime first = displayDate_;
  const bool snapWeek = !(view_ == CalendarView::week && parameters_.weekFromDisplayDate);
  if (snapWeek && (view_ == CalendarView::week || view_ == CalendarView::workWeek ||
                   view_ == CalendarView::timelineWeek || view_ == CalendarView::timelineWorkWeek))
    first = addDays(first, -((first.weekday() - firstDayOfWeek_ + 7) % 7));
  if (view_ == CalendarView::month || view_ == CalendarView::timelineMonth)
    first = WallTime::fromFields(first.year(), first.month(), 1);
  auto dates = getVisibleDates(first, nonWorking, firstDayOfWeek_, datesShown(view_));
  if (view_ == CalendarView::timelineMonth)
    dates = CalendarDateOps::getCurrentMonthDates(dates);
  pager_->setPages(view_, dates, stepDays(), nonWorking, &records_, isRtl_);
  raiseViewChanged();
}

std::vector<int> ZarizoCalendar::nonWorkingDays() const {
  return view_ == CalendarView::workWeek || view_ == CalendarView::timelineWorkWeek ? std::vector<int>{6, 7}
                                                                                    : std::vector<int>{};
}

void ZarizoCalendar::raiseViewChanged() {
  updateHeader();
  // Only new dates are news: a rebuild around the same dates says nothing.
  if (pager_->currentDates() == reportedDates_)
    return;
  reportedDates_ = pager_->currentDates();
  if (callbacks_.onViewChanged)
    callbacks_.onViewChanged(reportedDates_);
}

void ZarizoCalendar::restartFade() {
  // The fade has no duration: it starts low and is at full opacity at once.
  opacity_.setValue(0.1);
  opacity_.setValue(1.0);
}

void ZarizoCalendar::reportDates() {
  CalendarStateSnapshot snapshot = stateSnapshot();
  updateCalendarState(snapshot);
}

void ZarizoCalendar::forward() {
  mobilePlatform_ ? slidePeriod(true) : stepPeriod(true);
}

void ZarizoCalendar::backward() {
  mobilePlatform_ ? slidePeriod(false) : stepPeriod(false);
}

void ZarizoCalendar::setMobilePlatform(bool mobile) {
  mobilePlatform_ = mobile;
  schedule_->setMobilePlatform(mobile);
}

void ZarizoCalendar::stepPeriod(bool next, bool timelineToEnd) {
  const auto &dates = pager_->currentDates();
  if (next ? !CalendarDateOps::canMoveToNextView(view_, calendarMinDate(), calendarMaxDate(), dates)
           : !CalendarDateOps::canMoveToPreviousView(view_, calendarMinDate(), calendarMaxDate(), dates))
    return;
  restartFade();
  next ? pager_->moveForward() : pager_->moveBackward(timelineToEnd);
  // A month grid starts in the month before: the date on show is the first
  // of the month in its middle.
  const auto &shown = pager_->currentDates();
  if (view_ == CalendarView::month && !shown.empty()) {
    const WallTime middle = shown[shown.size() / 2];
    displayDate_ = WallTime::fromFields(middle.year(), middle.month(), 1);
  } else {
    displayDate_ = shown.front();
  }
  raiseViewChanged();
  reportDates();
}

void ZarizoCalendar::slidePeriod(bool next) {
  const auto &dates = pager_->currentDates();
  if (next ? !CalendarDateOps::canMoveToNextView(view_, calendarMinDate(), calendarMaxDate(), dates)
           : !CalendarDateOps::canMoveToPreviousView(view_, calendarMinDate(), calendarMaxDate(), dates))
    return;
  // One move at a time, and none under a finger that holds the pages.
  if (slide_.isAnimating() || swiping_ || view_ == CalendarView::schedule)
    return;
  // The coming dates are news at once; the pages follow when they arrive.
  const std::vector<WallTime> coming = pager_->page(next ? 1 : -1)->dates();
  if (!coming.empty() && coming != reportedDates_) {
    reportedDates_ = coming;
    if (callbacks_.onViewChanged)
      callbacks_.onViewChanged(reportedDates_);
  }
  // The coming timeline page slides in from its start.
  pager_->positionTimelines(false);
  // Mirrored, the later period waits on the left.
  const double width = pager_->pageWidth();
  const double target = next != isRtl_ ? -width : width;
  slideTo(
      target, [this, next] { stepPeriod(next); }, CalendarCurves::easeInOutBack());
}

void ZarizoCalendar::moveByDays(int laterDays) {
  if (laterDays == 0)
    return;
  // Calendar days from the shown first date; all three pages around it.
  displayDate_ =
      getValidDate(calendarMinDate(), calendarMaxDate(), addDays(pager_->currentDates().front(), laterDays));
  pager_->setPages(view_, getVisibleDates(displayDate_, nonWorkingDays(), 1, datesShown(view_)), stepDays(),
                   nonWorkingDays(), &records_, isRtl_);
  raiseViewChanged();
  reportDates();
}

bool ZarizoCalendar::isHorizontalScrolling() const {
  return slide_.isAnimating() || position_ != 0 || swiping_;
}

void ZarizoCalendar::slideTo(double target, std::function<void()> done) {
  slideTo(target, std::move(done), CalendarCurves::easeOutCubic());
}

void ZarizoCalendar::slideTo(double target, std::function<void()> done, const QEasingCurve &curve) {
  // Takes over a running slide: its completion never runs.
  slideFrom_ = position_;
  slideTarget_ = target;
  slideDone_ = std::move(done);
  slide_.setCurve(curve);
  slide_.stop();
  slide_.setValue(0);
  slide_.forward();
  if (!slide_.isAnimating()) // nothing to move: finish at once
    onSlideTick();
}

void ZarizoCalendar::onSlideTick() {
  if (!slideDone_)
    return;
  position_ = slideFrom_ + (slideTarget_ - slideFrom_) * slide_.curvedValue();
  pager_->setSwipeOffset(position_);
  if (slide_.isAnimating() || slide_.value() < 1)
    return;
  position_ = 0;
  pager_->setSwipeOffset(0);
  auto done = std::move(slideDone_);
  slideDone_ = nullptr;
  done();
}

void ZarizoCalendar::beginSwipe() {
  // A drag, a sweep or a resize holds the pointer: the pages stay put
  // under it.
  if (view_ == CalendarView::schedule || pager_->interaction().isGestureRunning())
    return;
  slide_.stop();
  slideDone_ = nullptr;
  swiping_ = true;
  // The fingers bring the neighbours in: on a timeline the earlier day
  // shows its end and the later one its start, next to the current one.
  pager_->positionTimelines();
  swipeSamples_.clear();
  swipeSamples_.emplace_back(Clock::instance().nowMs(), position_);
}

void ZarizoCalendar::updateSwipe(double position) {
  if (!swiping_)
    return;
  const auto &dates = pager_->currentDates();
  const double width = pager_->pageWidth();
  // Not past the first or last date the component shows.
  if ((position < 0 &&
       !CalendarDateOps::canMoveToNextView(view_, calendarMinDate(), calendarMaxDate(), dates)) ||
      (position > 0 &&
       !CalendarDateOps::canMoveToPreviousView(view_, calendarMinDate(), calendarMaxDate(), dates)))
    position = 0;
  position_ = std::clamp(position, -width, width);
  pager_->setSwipeOffset(position_);
  const qint64 now = Clock::instance().nowMs();
  swipeSamples_.emplace_back(now, position_);
  // The release velocity reads the last 100 ms.
  while (swipeSamples_.size() > 2 && now - swipeSamples_.front().first > 100)
    swipeSamples_.erase(swipeSamples_.begin());
}

void ZarizoCalendar::endSwipe(double velocity) {
  if (!swiping_)
    return;
  swiping_ = false;
  const double width = pager_->pageWidth();
  if (view_ == CalendarView::month) {
    const double target = monthSwipeTarget(position_, velocity, width);
    // Mirrored, the later month waits on the left: a drag to the right.
    const bool next = isRtl_ ? position_ > 0 : position_ < 0;
    slideTo(target, [this, target, next] {
      if (target != 0)
        stepPeriod(next);
    });
    return;
  }
  const int n = static_cast<int>(pager_->currentDates().size());
  const double dayWidth = n > 0 ? width / n : 0;
  // Positive: earlier dates, as the drag to the right shows them.
  const int days = swipeSettleDays(position_, velocity, dayWidth, n);
  // Right to left the earlier days lie on the right, so the same drag reads
  // the other way round.
  slideTo(days * dayWidth, [this, days] { moveByDays(isRtl_ ? days : -days); });
}

namespace {

double sampledVelocity(const std::vector<std::pair<qint64, double>> &samples) {
  if (samples.size() < 2)
    return 0;
  const double dt = static_cast<double>(samples.back().first - samples.front().first);
  return dt > 0 ? (samples.back().second - samples.front().second) * 1000.0 / dt : 0;
}

} // namespace

bool ZarizoCalendar::event(QEvent *event) {
  switch (event->type()) {
  case QEvent::TouchBegin:
  case QEvent::TouchUpdate:
  case QEvent::TouchEnd:
  case QEvent::TouchCancel: {
    // A horizontal drag of one finger pages between periods; the rest of a
    // one-finger touch (a tap, a long press that drags or sweeps) belongs
    // to the pages' interactions. Accepting the touch keeps Qt from making
    // mouse events of it, so it is handed on here.
    auto *touch = static_cast<QTouchEvent *>(event);
    CalendarPagerInteraction &pointer = pager_->interaction();
    const bool pages = view_ != CalendarView::schedule;
    if (touch->points().size() != 1) {
      pointer.cancelTouch();
      if (swiping_)
        endSwipe(0);
      touchHorizontal_ = false;
      event->accept();
      return true;
    }
    const QEventPoint &point = touch->points().front();
    const QPointF at = toLogical(point.position());
    const QPointF onPager = toLogical(pager_->mapFrom(this, point.position()));
    const QPointF global = point.globalPosition();
    if (event->type() == QEvent::TouchBegin) {
      touchStart_ = at;
      touchHorizontal_ = false;
      if (pages)
        pointer.touchPress(onPager, global);
      event->accept();
      return true;
    }
    const QPointF moved = at - touchStart_;
    if (event->type() == QEvent::TouchUpdate) {
      // A long press turned the touch into a drag or a sweep: it keeps the
      // finger, sideways or not.
      if (!touchHorizontal_ && pages && pointer.touchMove(onPager, global)) {
        event->accept();
        return true;
      }
      if (!touchHorizontal_ && std::abs(moved.x()) > 8 && std::abs(moved.x()) > std::abs(moved.y())) {
        touchHorizontal_ = true;
        pointer.cancelTouch();
        beginSwipe();
      }
      if (touchHorizontal_)
        updateSwipe(moved.x());
    } else if (touchHorizontal_) {
      endSwipe(event->type() == QEvent::TouchCancel ? 0 : sampledVelocity(swipeSamples_));
      touchHorizontal_ = false;
    } else if (event->type() == QEvent::TouchCancel) {
      pointer.cancelTouch();
    } else if (pages) {
      pointer.touchRelease(onPager, global);
    }
    event->accept();
    return true;
  }
  case QEvent::NativeGesture: {
    // A trackpad's swipe gesture (macOS) moves a whole period.
    auto *gesture = static_cast<QNativeGestureEvent *>(event);
    if (gesture->gestureType() == Qt::SwipeNativeGesture && view_ != CalendarView::schedule) {
      // Not under a running drag, sweep or resize.
      if (pager_->interaction().isGestureRunning()) {
        event->accept();
        return true;
      }
      const double angle = std::fmod(gesture->value() + 360.0, 360.0);
      if (angle > 135 && angle < 225)
        isRtl_ ? backward() : forward();
      else if (angle < 45 || angle > 315)
        isRtl_ ? forward() : backward();
      event->accept();
      return true;
    }
    break;
  }
  default:
    break;
  }
  return QWidget::event(event);
}

void ZarizoCalendar::changeEvent(QEvent *event) {
  // The layout direction decides which side the next period comes from and
  // mirrors every page and the schedule list.
  if (event->type() == QEvent::LayoutDirectionChange) {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    if (rtl != isRtl_) {
      isRtl_ = rtl;
      schedule_->setRtl(rtl);
      reportedDates_.clear();
      rebuild();
    }
  }
  QWidget::changeEvent(event);
}

void ZarizoCalendar::resizeEvent(QResizeEvent *) {
  placeChildren();
}

bool ZarizoCalendar::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() != QEvent::Wheel || watched == this || view_ == CalendarView::schedule)
    return QWidget::eventFilter(watched, event);
  auto *wheel = static_cast<QWheelEvent *>(event);
  auto *target = qobject_cast<QWidget *>(watched);
  if (!(wheel->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) || !target || !isAncestorOf(target))
    return QWidget::eventFilter(watched, event);
  wheelEvent(wheel);
  return wheel->isAccepted();
}

void ZarizoCalendar::wheelEvent(QWheelEvent *event) {
  // Qt's delta is positive for scrolling up; the steps count downwards.
  const QPoint pixels = event->pixelDelta();
  // Window pixels to logical units: the day steps count logical pixels, so
  // a zoomed window steps as far per notch as an unzoomed one.
  const double z = calendarZoom();
  const double delta = (pixels.isNull() ? -event->angleDelta().y() / 3.0 : -pixels.y()) / z;
  // A trackpad's sideways two-finger pan is a swipe: it follows the
  // fingers and settles when they lift (momentum events are its own).
  const bool touchpad = event->device() && event->device()->type() == QInputDevice::DeviceType::TouchPad;
  const bool phased = event->phase() != Qt::NoScrollPhase;
  if ((touchpad || phased) && !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) &&
      view_ != CalendarView::schedule) {
    const double dx = pixels.x() / z;
    if (event->phase() == Qt::ScrollMomentum) {
      event->accept();
      return;
    }
    if (event->phase() == Qt::ScrollEnd) {
      if (swiping_)
        endSwipe(sampledVelocity(swipeSamples_));
      event->accept();
      return;
    }
    if (!swiping_ && std::abs(dx) > std::abs(pixels.y() / z) && dx != 0)
      beginSwipe();
    if (swiping_) {
      updateSwipe(position_ + dx);
      // Without phases there is no lift to wait for.
      if (!phased)
        endSwipe(0);
      event->accept();
      return;
    }
  }
  if (event->modifiers() & Qt::ControlModifier) {
    if (view_ != CalendarView::month && callbacks_.onControlScroll)
      callbacks_.onControlScroll(static_cast<int>(delta));
    if (view_ != CalendarView::month && controller_)
      controller_->onControlScroll(delta);
    event->accept();
    return;
  }
  if (event->modifiers() & Qt::ShiftModifier) {
    // Shift turns a vertical wheel into a horizontal one on some systems.
    const double shifted = delta != 0 ? delta : -event->angleDelta().x() / 3.0 / z;
    const double width = pager_->pageWidth();
    if (view_ == CalendarView::month) {
      // Whole months: any step down is the next one, none or up the previous.
      const bool next = shifted > 0;
      const double target = (next != isRtl_) ? -width : width;
      slideTo(target, [this, next] { stepPeriod(next); });
      event->accept();
      return;
    }
    const int n = static_cast<int>(pager_->currentDates().size());
    const int days = shiftWheelDays(shifted, n);
    if (days != 0 && n > 0)
      slideTo((isRtl_ ? days : -days) * width / n, [this, days] { moveByDays(days); });
    event->accept();
    return;
  }
  // A timeline runs sideways: the wheel moves along its hours.
  if (isTimelineView(view_)) {
    QScrollBar *bar = pager_->page(0)->horizontalBar();
    bar->setValue(bar->value() + static_cast<int>(std::lround(delta * z)));
    event->accept();
    return;
  }
  // A plain wheel scrolls the hours of every page and the ruler together.
  if (auto offset = pager_->scrollGroup().offset())
    pager_->scrollGroup().jumpTo(*offset + static_cast<int>(std::lround(delta * z)));
  event->accept();
}

std::optional<double> ZarizoCalendar::scrollPositionRatio() const {
  if (view_ == CalendarView::month || view_ == CalendarView::schedule)
    return std::nullopt;
  // The middle of the visible hours as a share of the whole day's height:
  // a slot height change keeps that hour in the middle. (A share of the
  // scroll extent would not: the extent less the visible height grows
  // faster than the day, and each zoom step would move the hours on.) No
  // extent (all hours fit) has no ratio.
  const QScrollBar &bar = *pager_->page(0)->verticalBar();
  const double m = bar.maximum() - bar.minimum();
  const double h = bar.pageStep();
  if (m <= 0 || h <= 0)
    return std::nullopt;
  return (bar.value() - bar.minimum() + h / 2) / (m + h);
}

void ZarizoCalendar::setScrollPositionRatio(double ratio) {
  if (!std::isfinite(ratio) || view_ == CalendarView::month || view_ == CalendarView::schedule)
    return;
  QScrollBar &bar = *pager_->page(0)->verticalBar();
  const double m = bar.maximum() - bar.minimum();
  const double h = bar.pageStep();
  if (m <= 0 || h <= 0)
    return;
  // The group carries the other pages and the ruler along.
  const double offset = std::clamp((m + h) * ratio - h / 2, 0.0, m);
  pager_->scrollGroup().jumpTo(bar.minimum() + static_cast<int>(std::lround(offset)));
}

// ---- Controller ----

void ZarizoCalendar::setController(CalendarController *controller) {
  setController(controller, Defaults());
}

void ZarizoCalendar::setController(CalendarController *controller, const Defaults &defaults) {
  if (controller_ == controller)
    return;
  if (controller_)
    controller_->removePropertyListener(controllerToken_);
  controller_ = controller;
  if (!controller_)
    return;
  bindHooks();
  const WallTime display =
      getValidDate(calendarMinDate(), calendarMaxDate(),
                   controller_->displayDate.value_or(defaults.displayDate.value_or(displayDate_)));
  CalendarPropertyChanges start;
  start.selectedDate = controller_->selectedDate ? controller_->selectedDate : defaults.selectedDate;
  start.displayDate = display;
  start.view = controller_->view.value_or(defaults.view);
  // Written before listening: the component does not hear its own start.
  controller_->setProperties(start);
  selectedDate_ = controller_->selectedDate;
  lastTappedDate_ = controller_->tappedDate;
  displayDate_ = display.midnight();
  const CalendarView view = controller_->view.value_or(defaults.view);
  if (view != view_) {
    view_ = view;
    if (view_ == CalendarView::schedule || view_ == CalendarView::month)
      schedule_->reset(selectedDate_.value_or(displayDate_), lastTappedDate_);
  }
  rebuild();
  givenDisplay_ = display;
  scrollToDate(display);
  controllerToken_ =
      controller_->addPropertyListener([this](const QString &key) { onControllerChanged(key); });
}

void ZarizoCalendar::bindHooks() {
  // The hooks reach this component through a guard: one that outlives it
  // answers empty values.
  QPointer<ZarizoCalendar> self(this);
  CalendarController &c = *controller_;
  c.forward.bind([self] {
    if (self)
      self->forward(); // the later period, from whichever side it comes
  });
  c.backward.bind([self] {
    if (self)
      self->backward();
  });
  c.getCurrentVisibleDates.bind([self] { return self ? self->visibleDates() : std::vector<WallTime>(); });
  c.getCurrentTargetedDisplayDate.bind([self]() -> std::optional<WallTime> {
    if (!self || self->pager_->currentDates().empty())
      return std::nullopt;
    // The date and time at the current page's top-left corner.
    const WallTime first = self->pager_->currentDates().front();
    if (self->view_ == CalendarView::month)
      return first;
    const int offset = self->pager_->page(0)->verticalBar()->value();
    const int minutes = static_cast<int>(offset / calendarZoom() / self->pager_->slotHeight() * 60);
    return first.plusSeconds(std::clamp(minutes, 0, 24 * 60 - 1) * 60LL);
  });
  c.getCurrentScrollPositionRatio.bind(
      [self] { return self ? self->scrollPositionRatio().value_or(0.0) : 0.0; });
  c.setCurrentScrollPositionRatio.bind([self](double ratio) {
    if (self)
      self->setScrollPositionRatio(ratio);
  });
}

// Every change key rebuilds at once: the pages lay out synchronously, so a
// "move" has nothing to wait for.
void ZarizoCalendar::onControllerChanged(const QString & /*changeKey*/) {
  CalendarController &c = *controller_;
  if (!CalendarViewOps::isSameTimeSlot(c.selectedDate, selectedDate_)) {
    selectedDate_ = c.selectedDate;
    showSelection();
  }
  if (!CalendarViewOps::isSameTimeSlot(c.tappedDate, lastTappedDate_))
    lastTappedDate_ = c.tappedDate;
  // Its own report: the pages already show that date.
  if (reporting_) {
    if (c.displayDate) {
      displayDate_ = c.displayDate->midnight();
      givenDisplay_ = c.displayDate;
    }
    return;
  }
  const CalendarView view = c.view.value_or(view_);
  if (view == view_) {
    applyControllerDisplayDate();
    return;
  }
  view_ = view;
  // The controller always holds a display date once the component started;
  // a switch without a selection falls back to the current date.
  displayDate_ =
      getValidDate(calendarMinDate(), calendarMaxDate(), c.displayDate.value_or(displayDate_)).midnight();
  restartFade();
  if (view_ == CalendarView::schedule || view_ == CalendarView::month)
    schedule_->reset(view_ == CalendarView::schedule ? c.selectedDate.value_or(displayDate_).midnight()
                                                     : displayDate_,
                     lastTappedDate_);
  if (!isHorizontalScrolling())
    rebuild();
  if (c.displayDate) {
    givenDisplay_ = c.displayDate;
    scrollToDate(*c.displayDate);
  }
}

void ZarizoCalendar::showSelection() {
  // A date the screen selects (a tap on the other calendar) is drawn as a
  // tap here would draw it.
  pager_->interaction().context().selectedDate = selectedDate_;
  for (int role = -1; role <= 1; ++role)
    if (CalendarPage *page = pager_->pageSlot(role))
      if (CalendarPageInteraction *interaction = page->interaction())
        interaction->taps().repaint();
}

void ZarizoCalendar::applyControllerDisplayDate() {
  CalendarController &c = *controller_;
  if (!c.displayDate)
    return;
  const WallTime d = *c.displayDate;
  // Out of range: replaced on the controller, which notifies again.
  if (d < calendarMinDate() && !isSameDate(d, calendarMinDate())) {
    CalendarPropertyChanges fix;
    fix.displayDate = calendarMinDate();
    c.setProperties(fix);
    return;
  }
  if (d > calendarMaxDate() && !isSameDate(d, calendarMaxDate())) {
    CalendarPropertyChanges fix;
    fix.displayDate = calendarMaxDate();
    c.setProperties(fix);
    return;
  }
  if (view_ == CalendarView::schedule) {
    if (isSameDate(d, displayDate_))
      return;
    restartFade();
    displayDate_ = d.midnight();
    schedule_->reset(displayDate_, lastTappedDate_);
    return;
  }
  if (view_ == CalendarView::month) {
    const auto &dates = pager_->currentDates();
    if (isSameDate(d, displayDate_))
      return;
    if (!dates.empty() && isDateWithInDateRange(dates.front(), dates.back(), d) &&
        d.month() == dates[dates.size() / 2].month()) {
      displayDate_ = d.midnight();
      return;
    }
  }
  restartFade();
  displayDate_ = d.midnight();
  if (view_ == CalendarView::month)
    schedule_->reset(displayDate_, lastTappedDate_);
  if (!isHorizontalScrolling())
    rebuild();
  // A move to a date (the screens' today, a jump to an item) brings its
  // time of day into view; the same date again leaves the hours alone.
  if (givenDisplay_ != d) {
    givenDisplay_ = d;
    scrollToDate(d);
  }
}

CalendarStateSnapshot ZarizoCalendar::stateSnapshot() const {
  CalendarStateSnapshot s;
  s.currentDate = displayDate_;
  s.currentViewVisibleDates = pager_->currentDates();
  s.selectedDate = selectedDate_;
  const CalendarPlacement &placement = pager_->page(0)->placement();
  s.visibleAppointmentList = &placement.visibleAppointments;
  s.allDayPanelExtent = placement.allDayPanelExtent;
  s.allDayViews = &placement.allDayViews;
  s.timedViews = &placement.timedViews;
  s.allAppointments = &records_;
  return s;
}

void ZarizoCalendar::updateCalendarState(CalendarStateSnapshot &snapshot) {
  std::optional<WallTime> newDisplay;
  if (snapshot.currentDate && controller_ &&
      !(controller_->displayDate && isSameDate(*snapshot.currentDate, *controller_->displayDate))) {
    newDisplay = getValidDate(calendarMinDate(), calendarMaxDate(), *snapshot.currentDate);
    snapshot.currentDate = newDisplay;
  }
  std::optional<WallTime> newSelected;
  if (snapshot.selectedDate && !CalendarViewOps::isSameTimeSlot(snapshot.selectedDate, selectedDate_)) {
    selectedDate_ = snapshot.selectedDate;
    newSelected = selectedDate_;
  } else if (!snapshot.selectedDate) {
    // None from the pages clears the component's, not the controller's.
    selectedDate_.reset();
  }
  if (!controller_ || (!newDisplay && !newSelected))
    return;
  CalendarPropertyChanges changes;
  changes.displayDate = newDisplay;
  changes.selectedDate = newSelected;
  // The component hears its own report with the display date it already
  // shows: nothing is rebuilt.
  reporting_ = true;
  controller_->setProperties(changes);
  reporting_ = false;
}

void ZarizoCalendar::addLoadingNotifier(ValueNotifier<bool> &loading) {
  loadingSubscriptions_.push_back(loading.listen([this](bool, bool) {
    if (!isHorizontalScrolling())
      rebuild();
  }));
}

void ZarizoCalendar::tickAtNextMinute() {
  Clock::instance().startTimer(static_cast<int>(msToNextMinute(Clock::instance().nowMs())), this, [this] {
    pager_->tickMinute();
    tickAtNextMinute();
  });
}

void ZarizoCalendar::setInteractionSettings(const InteractionSettings &settings) {
  pager_->interaction().context().settings = settings;
  pager_->interaction().refreshProps();
}

void ZarizoCalendar::bindInteractionHooks(CalendarController &controller) {
  pager_->interaction().create().bindHooks(controller);
}

} // namespace zarizo

#include "moc_zarizo_calendar.cpp"
