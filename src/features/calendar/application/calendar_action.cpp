#include "features/calendar/application/calendar_action.h"

#include "config/core/providers.h"
#include "features/calendar/application/calendar_event_list_controller.h"
#include "features/common/utils/toast_service.h"
#include "platform/async/clock.h"

namespace zarizo {

namespace {
CalendarActionServices defaultServices() {
  CalendarActionServices s;
  s.controller = [](TabType tab) -> CalendarEventListController * {
    ProviderContainer *c = currentContainer();
    return c ? c->readIfExists(calendarEventListControllerProvider(tab)).get() : nullptr;
  };
  s.showToast = [](const QString &message, std::function<void()> undo) {
    std::vector<ToastButton> buttons;
    if (undo)
      buttons.push_back(ToastButton::undo([undo](const ToastModel &) { undo(); }));
    Utils::showToast(ToastModel::text(message, std::move(buttons)));
  };
  // The inbox registers its own when it exists.
  s.upsertLinkedEventForInbox = [](const EventEntity &) {};
  s.deleteLinkedEventForInbox = [](const EventEntity &) {};
  s.logCreateEvent = &logCalendarEventUsage;
  return s;
}

TabType actingTabOf(TabType tab) {
  return tab == TabType::global ? TabType::home : tab;
}

// The copy the provider holds now, with a sequence no lower than it, so that
// writing the former version back is not refused as stale.
EventEntity formerVersion(const EventEntity &former, const std::optional<EventEntity> &saved) {
  if (!saved || former.type() != CalendarEntityType::google)
    return former;
  EventEntityChanges c;
  c.sequence = std::max(event_merge::sequenceNumber(former), event_merge::sequenceNumber(*saved));
  return former.copyWith(c);
}
} // namespace

CalendarActionServices &calendarActionServices() {
  static CalendarActionServices services = defaultServices();
  return services;
}

void resetCalendarActionServices() {
  calendarActionServices() = defaultServices();
}

namespace CalendarAction {

std::vector<TabType> mirrorTabs(TabType acting) {
  const TabType self = actingTabOf(acting);
  std::vector<TabType> out;
  for (TabType t : {TabType::calendar, TabType::home, TabType::inbox, TabType::global})
    if (t != self)
      out.push_back(t);
  return out;
}

void upsertLinkedTaskForInboxIfLinked(const EventEntity &event) {
  calendarActionServices().upsertLinkedEventForInbox(event);
}

void deleteLinkedTaskForInboxIfLinked(const EventEntity &event) {
  calendarActionServices().deleteLinkedEventForInbox(event);
}

QCoro::Task<std::optional<RecurringEventEditType>>
editCalendarEvent(bool isNew, std::optional<EventEntity> newEvent, std::optional<EventEntity> priorEvent,
                  QDateTime occurrenceEnd, QDateTime occurrenceStart, TabType tab,
                  CalendarEditOptions options) {
  CalendarActionServices &s = calendarActionServices();
  const TabType acting = actingTabOf(tab);
  CalendarEventListController *controller = s.controller(acting);
  if (!controller)
    co_return std::nullopt;
  auto applying = controller->applyEdit(isNew, newEvent, priorEvent, occurrenceEnd, occurrenceStart, acting);
  const CalendarEventListController::EditOutcome outcome = co_await std::move(applying);
  if (!outcome.scope) {
    // Refused, cancelled or nothing to change: nothing else moves.
    if (!outcome.dismissed && options.onRefused)
      options.onRefused();
    co_return std::nullopt;
  }

  // A single event is mirrored as the provider stored it, and so is the new
  // part of a split series: every tab holds the same id, so a later change
  // or Undo finds it everywhere.
  const bool single = *outcome.scope == RecurringEventEditType::single;
  const std::optional<EventEntity> stored = single && newEvent && outcome.saved ? outcome.saved : newEvent;
  const std::optional<EventEntity> splitOff =
      *outcome.scope == RecurringEventEditType::thisAndFutureEvents ? outcome.saved : std::nullopt;
  for (TabType mirror : mirrorTabs(acting))
    if (CalendarEventListController *other = s.controller(mirror))
      other->editCalendarEvent(isNew, stored, priorEvent, occurrenceEnd, occurrenceStart, acting,
                               outcome.scope, splitOff);

  if (!newEvent) {
    if (priorEvent)
      deleteLinkedTaskForInboxIfLinked(*priorEvent);
  } else {
    upsertLinkedTaskForInboxIfLinked(*stored);
  }

  if (options.calendarTaskEditSourceType)
    s.logCreateEvent(*options.calendarTaskEditSourceType, options.isChannel, options.isLinkedWithMails,
                     options.isLinkedWithMessages, options.isRepeat,
                     options.startDate.value_or(Clock::instance().now()), acting);

  if (!options.showToast)
    co_return outcome.scope;
  const bool deleted = priorEvent && !newEvent;
  CalendarEditOptions undoOptions;
  undoOptions.calendarTaskEditSourceType = options.calendarTaskEditSourceType;
  std::function<void()> undo;
  if (!priorEvent && newEvent) {
    const EventEntity created = single && outcome.saved ? *outcome.saved : *newEvent;
    undo = [created, tab, undoOptions] {
      editCalendarEvent(false, std::nullopt, created, created.endDate(), created.startDate(), tab,
                        undoOptions);
    };
  } else if (deleted) {
    const EventEntity removed = *priorEvent;
    undo = [removed, tab, undoOptions] {
      editCalendarEvent(true, removed, std::nullopt, removed.endDate(), removed.startDate(), tab,
                        undoOptions);
    };
  } else if (priorEvent && newEvent) {
    const EventEntity changed = single && outcome.saved ? *outcome.saved : *newEvent;
    const EventEntity former = formerVersion(*priorEvent, single ? outcome.saved : std::nullopt);
    undo = [former, changed, tab, undoOptions] {
      editCalendarEvent(false, former, changed, former.endDate(), former.startDate(), tab, undoOptions);
    };
  }
  s.showToast(QString::fromLatin1(deleted ? CalendarActionTexts::deleted : CalendarActionTexts::saved),
              std::move(undo));
  co_return outcome.scope;
}

QCoro::Task<bool> responseCalendarInvitation(EventEntity event, EventAttendeeResponseStatus status,
                                             TabType tab) {
  CalendarActionServices &s = calendarActionServices();
  const TabType acting = actingTabOf(tab);
  CalendarEventListController *controller = s.controller(acting);
  if (!controller)
    co_return false;
  auto answering = controller->responseCalendarInvitation(event, status, acting);
  const bool answered = co_await std::move(answering);
  if (!answered)
    co_return false;
  for (TabType mirror : mirrorTabs(acting))
    if (CalendarEventListController *other = s.controller(mirror))
      other->responseCalendarInvitation(event, status, acting);
  co_return true;
}

} // namespace CalendarAction

} // namespace zarizo
