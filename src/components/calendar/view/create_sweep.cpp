#include "components/calendar/view/create_sweep.h"

#include "components/calendar/model/calendar_controller.h"
#include "components/calendar/model/calendar_view_ops.h"
#include "components/calendar/view/calendar_page.h"
#include "components/calendar/view/calendar_pager.h"
#include "components/calendar/view/interaction_overlays.h"
#include "components/calendar/view/pager_interaction.h"
#include "platform/async/clock.h"

#include <QRandomGenerator>

namespace zarizo {

struct CreateSweep::Frame {
  PageFrame page;
  double R = 0, H = 0, A = 0;
  double pageX(QPointF p) const { return page.isRtl ? p.x() : p.x() - R; }
};

CreateSweep::CreateSweep(CalendarPager &pager, InteractionContext &context)
    : pager_(pager), context_(context) {}

CreateSweep::~CreateSweep() = default;

CreateSweep::Frame CreateSweep::frame() const {
  Frame f;
  f.page = pager_.page(0)->frame();
  f.R = f.page.rulerWidth;
  f.H = f.page.headerHeight;
  f.A = f.page.allDayHeight;
  return f;
}

QScrollBar *CreateSweep::slotScroll() const {
  CalendarPage *page = pager_.page(0);
  return isTimelineView(page->view()) ? page->horizontalBar() : page->verticalBar();
}

bool CreateSweep::timelineSweepsDays(QPointF P, const Frame &f) {
  return f.page.view == CalendarView::timelineMonth || P.y() <= f.H;
}

QPointF CreateSweep::randomPoint() {
  return QPointF(QRandomGenerator::global()->generateDouble(), QRandomGenerator::global()->generateDouble());
}

void CreateSweep::afterFrame(std::function<void()> fn) {
  std::weak_ptr<int> alive = alive_;
  Clock::instance().startTimer(0, &pager_, [alive, fn = std::move(fn)] {
    if (alive.lock())
      fn();
  });
}

void CreateSweep::handleAppointmentCreateStart(QPointF P) {
  const Frame f = frame();
  if (f.page.isMonth()) {
    if (P.y() <= f.H)
      return;
    create_.visibleStartDate = f.page.dates.front();
    const std::optional<WallTime> d = f.page.dateAt(f.pageX(P), P.y() - f.H);
    if (!d)
      return;
    create_.isAllDay = true;
    create_.startDate = create_.endDate = d;
    create_.position.setValue(P);
    return;
  }
  create_.timeIntervalHeight = f.page.slotHeight;
  create_.timeSlotScroll = slotScroll();
  create_.visibleStartDate = f.page.dates.front();
  std::optional<WallTime> d;
  bool allDay = false;
  if (f.page.isTimeline()) {
    // The time runs sideways: the pointer's x alone names it. The day
    // header sweeps whole days, as the timeline month always does.
    allDay = timelineSweepsDays(P, f);
    d = f.page.dateAt(f.pageX(P), 0);
    if (d && allDay)
      d = d->midnight();
  } else if (P.y() > f.H + f.A) {
    d = f.page.dateAt(f.pageX(P), P.y() - f.H - f.A);
  } else {
    d = f.page.dateAt(f.pageX(P), 0);
    if (d)
      d = d->midnight();
    allDay = true;
  }
  if (!d)
    return;
  create_.isAllDay = allDay;
  create_.startDate = create_.endDate = d;
  create_.allDayPanelHeight = f.A;
  create_.position.setValue(P);
}

std::optional<WallTime> CreateSweep::sweptEnd(QPointF P, const Frame &f) const {
  if (f.page.isMonth())
    return f.page.dateAt(f.pageX(P), P.y() - f.H);
  if (f.page.isTimeline()) {
    const std::optional<WallTime> d = f.page.dateAt(f.pageX(P), 0);
    if (d && create_.isAllDay.value_or(false))
      return d->midnight();
    return d;
  }
  const double y = create_.isAllDay.value_or(false) ? 0 : P.y() - f.H - f.A;
  return f.page.dateAt(f.pageX(P), y);
}

void CreateSweep::handleAppointmentCreateMove(QPointF P) {
  const Frame f = frame();
  if (f.page.isMonth() && P.y() <= f.H)
    return;
  const std::optional<WallTime> d = sweptEnd(P, f);
  if (d != create_.endDate)
    CalendarHaptics::feedback(HapticKind::selectionClick);
  if (d)
    create_.endDate = d;
  create_.position.setValue(P);
}

void CreateSweep::handleAppointmentCreateEnd(QPointF P, QPointF G) {
  const Frame f = frame();
  if (f.page.isMonth() && P.y() <= f.H)
    return;
  const std::optional<WallTime> d = sweptEnd(P, f);
  // Without an anchor (the press fell on the month header) or a date under
  // the release there is no range to report; the shadow stays as it was.
  if (!d || !create_.startDate)
    return;
  create_.endDate = d;
  create_.position.setValue(P);
  if (!context_.settings.onCreate || !create_.color)
    return;
  const WallTime a = *create_.startDate, b = *create_.endDate;
  const WallTime earlier = std::min(a, b), later = std::max(a, b);
  ItemCreateEndInfo info;
  info.globalPosition = G;
  info.localPosition = P;
  info.rect = create_.shadowRect;
  if (f.page.isMonth() || create_.isAllDay.value_or(false)) {
    info.isAllDay = true;
    info.start = earlier.midnight();
    info.end = addDays(later, 1);
  } else {
    info.isAllDay = false;
    info.start = earlier;
    // A timed creation lasts at least a quarter hour.
    info.end = std::max(later, earlier.plusSeconds(15 * 60));
  }
  context_.settings.onCreate(info);
}

void CreateSweep::createAppointmentCreateShadow(WallTime start, WallTime end, bool isAllDay, QPointF point,
                                                std::function<void(QRectF)> rectCallback) {
  const Frame f = frame();
  create_.endDate = end;
  create_.startDate = start;
  create_.isAllDay = isAllDay;
  create_.title.reset();
  create_.timeIntervalHeight = f.page.slotHeight;
  create_.timeSlotScroll = slotScroll();
  create_.visibleStartDate = f.page.dates.empty() ? std::nullopt : std::optional(f.page.dates.front());
  create_.allDayPanelHeight = f.A;
  // A rectangle left from an earlier shadow is never reported for this one.
  create_.shadowRect.reset();
  create_.position.setValue(point);
  if (rectCallback)
    afterFrame([this, rectCallback] {
      // Where the overlay draws the shadow, whether or not its paint has
      // run yet (a hidden window paints nothing).
      if (const CreateOverlay *overlay = pager_.interaction().createOverlay())
        CreateShadowPainter::storeShadowRect(create_, overlay->props());
      rectCallback(create_.shadowRect.value_or(QRectF()));
    });
}

void CreateSweep::removeAppointmentCreateShadow() {
  create_.endDate.reset();
  create_.startDate.reset();
  create_.title.reset();
  afterFrame([this] { create_.position.setValue(randomPoint()); });
}

void CreateSweep::nudge() {
  afterFrame([this] {
    const std::optional<QPointF> at = create_.position.value();
    if (!at) {
      create_.position.setValue(randomPoint());
      return;
    }
    create_.position.setValue(QPointF(at->x(), at->y() - 1));
    create_.position.setValue(*at);
  });
}

void CreateSweep::updateCreateTime(WallTime start, WallTime end, bool isAllDay) {
  create_.endDate = end;
  create_.startDate = start;
  create_.isAllDay = isAllDay;
  nudge();
}

void CreateSweep::updateCreateIsTask(bool isTask) {
  create_.isTask = isTask;
  nudge();
}

void CreateSweep::updateCreateColor(QColor color) {
  create_.color = color;
  nudge();
}

void CreateSweep::updateCreateTitle(const QString &title) {
  create_.title = title;
  nudge();
}

bool CreateSweep::isAppointmentCreateViewVisible() const {
  return create_.title || create_.endDate || create_.startDate;
}

void CreateSweep::handleInboxDragStart(QPointF P, int durationMinutes, QColor color,
                                       std::function<void(QRectF)> rectCallback) {
  const Frame f = frame();
  if (f.page.isMonth()) {
    if (P.y() > f.H) {
      inbox_.visibleStartDate = f.page.dates.front();
      const std::optional<WallTime> d = f.page.dateAt(f.pageX(P), P.y() - f.H);
      if (!d)
        return;
      inbox_.isAllDay = true;
      inbox_.startDate = inbox_.endDate = d;
      inbox_.color = color;
      inbox_.position.setValue(P);
    }
  } else {
    inbox_.timeIntervalHeight = f.page.slotHeight;
    inbox_.timeSlotScroll = slotScroll();
    inbox_.visibleStartDate = f.page.dates.front();
    if (f.page.isTimeline() && !timelineSweepsDays(P, f)) {
      const std::optional<WallTime> d = f.page.dateAt(f.pageX(P), 0);
      if (!d)
        return;
      inbox_.isAllDay = false;
      inbox_.endDate = d->plusSeconds(std::int64_t(durationMinutes) * 60);
      inbox_.startDate = d;
      inbox_.allDayPanelHeight = 0;
    } else if (f.page.isTimeline()) {
      const std::optional<WallTime> d = f.page.dateAt(f.pageX(P), 0);
      if (!d)
        return;
      inbox_.isAllDay = true;
      inbox_.startDate = inbox_.endDate = d->midnight();
    } else if (P.y() > f.H + f.A) {
      const std::optional<WallTime> d = f.page.dateAt(f.pageX(P), P.y() - f.H - f.A);
      if (!d)
        return;
      inbox_.isAllDay = false;
      inbox_.endDate = d->plusSeconds(std::int64_t(durationMinutes) * 60);
      inbox_.startDate = d;
      inbox_.allDayPanelHeight = f.A;
    } else {
      const std::optional<WallTime> d = f.page.dateAt(f.pageX(P), 0);
      if (!d)
        return;
      inbox_.isAllDay = true;
      inbox_.startDate = inbox_.endDate = d->midnight();
    }
    inbox_.color = color;
    inbox_.position.setValue(P);
  }
  if (rectCallback)
    afterFrame([this, rectCallback] {
      if (const InboxOverlay *overlay = pager_.interaction().inboxOverlay())
        InboxShadowPainter::storeShadowRect(inbox_, overlay->props());
      rectCallback(inbox_.shadowRect.value_or(QRectF()));
    });
}

void CreateSweep::removeInboxDragShadow() {
  inbox_.endDate.reset();
  inbox_.startDate.reset();
  afterFrame([this] { inbox_.position.setValue(randomPoint()); });
}

std::optional<WallTime> CreateSweep::getInboxDragTime() const {
  const std::vector<WallTime> &dates = pager_.page(0)->dates();
  if (!inbox_.startDate || dates.empty())
    return std::nullopt;
  if (*inbox_.startDate < dates.front().midnight() || *inbox_.startDate >= addDays(dates.back(), 1))
    return std::nullopt;
  return inbox_.startDate;
}

void CreateSweep::bindHooks(CalendarController &c) {
  // The controller belongs to the screen and may outlive this pager: every
  // hook reaches it through a guard and answers its empty value once it is
  // gone.
  const std::weak_ptr<int> alive = alive_;
  const auto guarded = [this, alive](auto fn) {
    return [this, alive, fn](auto &&...args) {
      using R = decltype(fn(this, std::forward<decltype(args)>(args)...));
      if (alive.expired()) {
        if constexpr (std::is_void_v<R>)
          return;
        else
          return R{};
      }
      return fn(this, std::forward<decltype(args)>(args)...);
    };
  };
  c.showCreateShadow.bind(guarded([](CreateSweep *self, WallTime s, WallTime e, bool allDay, QPointF p,
                                     std::function<void(QRectF)> done) {
    self->createAppointmentCreateShadow(s, e, allDay, p, std::move(done));
  }));
  c.hideCreateShadow.bind(guarded([](CreateSweep *self) { self->removeAppointmentCreateShadow(); }));
  c.updateCreateTime.bind(guarded(
      [](CreateSweep *self, WallTime s, WallTime e, bool allDay) { self->updateCreateTime(s, e, allDay); }));
  c.updateCreateColor.bind(
      guarded([](CreateSweep *self, quint32 argb) { self->updateCreateColor(QColor::fromRgba(argb)); }));
  c.updateCreateTitle.bind(guarded([](CreateSweep *self, const QString &t) { self->updateCreateTitle(t); }));
  c.updateIsTask.bind(guarded([](CreateSweep *self, bool t) { self->updateCreateIsTask(t); }));
  c.isAppointmentCreateViewVisible.bind(
      guarded([](CreateSweep *self) { return self->isAppointmentCreateViewVisible(); }));
  c.showInboxDragShadow.bind(
      guarded([](CreateSweep *self, QPointF p, int minutes, quint32 argb, std::function<void(QRectF)> done) {
        self->handleInboxDragStart(p, minutes, QColor::fromRgba(argb), std::move(done));
      }));
  c.endInboxDragShadow.bind(guarded([](CreateSweep *self) { self->removeInboxDragShadow(); }));
  c.getInboxDragTime.bind(guarded([](CreateSweep *self) { return self->getInboxDragTime(); }));
  c.getInboxDragIsAllDay.bind(
      guarded([](CreateSweep *self) { return self->getInboxDragIsAllDay().value_or(false); }));
  c.updateDuration.bind(guarded(
      [](CreateSweep *self, std::optional<int> minutes) { self->context_.updatedDuration = minutes; }));
}

void CreateSweep::unbindHooks(CalendarController &c) {
  c.showCreateShadow.unbind();
  c.hideCreateShadow.unbind();
  c.updateCreateTime.unbind();
  c.updateCreateColor.unbind();
  c.updateCreateTitle.unbind();
  c.updateIsTask.unbind();
  c.isAppointmentCreateViewVisible.unbind();
  c.showInboxDragShadow.unbind();
  c.endInboxDragShadow.unbind();
  c.getInboxDragTime.unbind();
  c.getInboxDragIsAllDay.unbind();
  c.updateDuration.unbind();
}

} // namespace zarizo
