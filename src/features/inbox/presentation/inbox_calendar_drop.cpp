/*
 * Follows an inbox row dragged over the calendar and turns its release into a drop. hooks() feeds
 * the list's reports into onDragUpdate, which shows or removes the shadow, and onDragEnd, which
 * reads the time from that shadow and calls onDrop or onMissed. shadowShown_ links the two: it
 * tells whether the last position was on the calendar.
 */
#include "features/inbox/presentation/inbox_calendar_drop.h"

#include "features/common/analytics/log_event.h"

namespace zarizo {

InboxCalendarDrop::InboxCalendarDrop(CalendarController &calendar, Services services)
    : calendar_(calendar), services_(std::move(services)) {
  // logEvent is later called without a check, so it needs a default; the other services may stay
  // empty.
  if (!services_.logEvent)
    services_.logEvent = [](const QString &event) { logAnalyticsEvent(event); };
}

// The hooks capture this, so the object must outlive whoever holds them.
InboxListView::Hooks InboxCalendarDrop::hooks() {
  InboxListView::Hooks h;
  h.onDragUpdate = [this](const InboxEntity &row, QPointF p) { onDragUpdate(row, p); };
  h.onDragEnd = [this](const InboxEntity &row, QPointF p, bool released) { onDragEnd(row, p, released); };
  return h;
}

void InboxCalendarDrop::onDragUpdate(const InboxEntity &, QPointF content) {
  const std::optional<QPointF> at = services_.toCalendar ? services_.toCalendar(content) : std::nullopt;
  if (!at) {
    // Off the calendar: no shadow stays behind where the pointer left it.
    if (shadowShown_)
      calendar_.endInboxDragShadow();
    shadowShown_ = false;
    return;
  }
  const std::optional<int> minutes =
      services_.taskDurationMinutes ? services_.taskDurationMinutes() : std::nullopt;
  const std::optional<quint32> color = services_.taskColor ? services_.taskColor() : std::nullopt;
  calendar_.showInboxDragShadow(*at, minutes.value_or(defaultDurationMinutes), color.value_or(defaultColor),
                                nullptr);
  shadowShown_ = true;
}

void InboxCalendarDrop::onDragEnd(const InboxEntity &row, QPointF content, bool released) {
  // A cancelled drag only takes the shadow away; it never opens the popup.
  std::optional<WallTime> time;
  bool allDay = false;
  const bool overCalendar = released && shadowShown_;
  if (overCalendar) {
    // Moves the shadow to the release point before the time is read from it. If that point is off
    // the calendar, shadowShown_ turns false and no time is read.
    onDragUpdate(row, content);
    if (shadowShown_) {
      time = calendar_.getInboxDragTime();
      allDay = calendar_.getInboxDragIsAllDay();
    }
  }
  // Must come after the time was read, because the calendar resolves it from the shadow.
  calendar_.endInboxDragShadow();
  shadowShown_ = false;
  if (!time) {
    if (overCalendar && services_.onMissed)
      services_.onMissed(row);
    return;
  }
  if (services_.isSignedIn && !services_.isSignedIn())
    services_.logEvent(QStringLiteral("onboarding_drag_drop"));
  if (services_.onDrop)
    services_.onDrop(row, *time, allDay);
}

} // namespace zarizo
