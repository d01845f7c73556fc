#include "components/calendar/view/zarizo_calendar.h"

#include "components/calendar/model/appointment_ops.h"
#include "components/calendar/model/calendar_time_zone.h"
#include "components/calendar/view/pager_interaction.h"
#include "components/controls/zoom/zoom_factor.h"
#include "platform/async/clock.h"

#include <QResizeEvent>
#include <QTimeZone>
#include <QWheelEvent>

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
    : QWidget(parent), displayDate_(clockNow().midnight()), pager_(new CalendarPager(&clockNow, this)) {
  pager_->setOnToggleAllDay([this] { setAllDayExpanded(!allDayExpanded_); });
  rebuild();
  tickAtNextMinute();
}

ZarizoCalendar::~ZarizoCalendar() {
  if (source_)
    source_->removeListener(sourceToken_);
}

void ZarizoCalendar::setSource(CalendarItemSource *source) {
  if (source_)
    source_->removeListener(sourceToken_);
  source_ = source;
  pager_->interaction().context().source = source;
  if (source_)
    sourceToken_ = source_->addListener([this](ItemSourceChange, const std::vector<int> &) { reload(); });
  reload();
}

void ZarizoCalendar::reload() {
  records_ =
      source_ ? AppointmentOps::generateCalendarItems(*source_, timeZone_) : std::vector<CalendarItem>();
  rebuild();
}

void ZarizoCalendar::setView(CalendarView view) {
  if (view_ == view)
    return;
  view_ = view;
  rebuild();
}

void ZarizoCalendar::setDisplayDate(WallTime date) {
  displayDate_ = date.midnight();
  rebuild();
}

void ZarizoCalendar::setLook(const ViewHeaderLook &look, const QColor &cellBorder) {
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, look.dark ? QColor(0x1C, 0x1B, 0x1F) : QColor(Qt::white));
  setPalette(palette);
  setAutoFillBackground(true);
  pager_->setLook(look, cellBorder);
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
    return 7;
  default:
    return datesShown(view_);
  }
}

void ZarizoCalendar::rebuild() {
  const std::vector<int> nonWorking =
      view_ == CalendarView::workWeek ? std::vector<int>{6, 7} : std::vector<int>{};
  // Week pages start on the week's first day (Monday); other pages on the
  // display date itself.
  WallTime first = displayDate_;
  if (view_ == CalendarView::week || view_ == CalendarView::workWeek)
    first = addDays(first, -((first.weekday() - 1 + 7) % 7));
  if (view_ == CalendarView::month)
    first = WallTime::fromFields(first.year(), first.month(), 1);
  const auto dates = getVisibleDates(first, nonWorking, 1, datesShown(view_));
  pager_->setPages(view_, dates, stepDays(), nonWorking, &records_, isRtl_);
  if (callbacks_.onViewChanged)
    callbacks_.onViewChanged(pager_->currentDates());
}

void ZarizoCalendar::forward() {
  pager_->moveForward();
  displayDate_ = pager_->currentDates().front();
  if (callbacks_.onViewChanged)
    callbacks_.onViewChanged(pager_->currentDates());
}

void ZarizoCalendar::backward() {
  pager_->moveBackward();
  displayDate_ = pager_->currentDates().front();
  if (callbacks_.onViewChanged)
    callbacks_.onViewChanged(pager_->currentDates());
}

void ZarizoCalendar::resizeEvent(QResizeEvent *event) {
  pager_->setGeometry(QRect(QPoint(0, 0), event->size()));
}

void ZarizoCalendar::wheelEvent(QWheelEvent *event) {
  // Qt's delta is positive for scrolling up; the steps count downwards.
  const QPoint pixels = event->pixelDelta();
  // Window pixels to logical units: the day steps count logical pixels, so
  // a zoomed window steps as far per notch as an unzoomed one.
  const double z = appZoomFactor() > 0 ? appZoomFactor() : 1;
  const double delta = (pixels.isNull() ? -event->angleDelta().y() / 3.0 : -pixels.y()) / z;
  if (event->modifiers() & Qt::ControlModifier) {
    if (view_ != CalendarView::month && callbacks_.onControlScroll)
      callbacks_.onControlScroll(static_cast<int>(delta));
    event->accept();
    return;
  }
  if (event->modifiers() & Qt::ShiftModifier) {
    // Shift turns a vertical wheel into a horizontal one on some systems.
    const double shifted = delta != 0 ? delta : -event->angleDelta().x() / 3.0 / z;
    if (view_ == CalendarView::month) {
      // Whole months: any step down is the next one, none or up the previous.
      shifted > 0 ? forward() : backward();
      event->accept();
      return;
    }
    const int days = shiftWheelDays(shifted, static_cast<int>(pager_->currentDates().size()));
    if (days != 0) {
      displayDate_ = addDays(pager_->currentDates().front(), days);
      const std::vector<int> nonWorking =
          view_ == CalendarView::workWeek ? std::vector<int>{6, 7} : std::vector<int>{};
      pager_->setPages(view_, getVisibleDates(displayDate_, nonWorking, 1, datesShown(view_)), stepDays(),
                       nonWorking, &records_, isRtl_);
      if (callbacks_.onViewChanged)
        callbacks_.onViewChanged(pager_->currentDates());
    }
    event->accept();
    return;
  }
  // A plain wheel scrolls the hours of every page and the ruler together.
  if (auto offset = pager_->scrollGroup().offset())
    pager_->scrollGroup().jumpTo(*offset + static_cast<int>(std::lround(delta * z)));
  event->accept();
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
