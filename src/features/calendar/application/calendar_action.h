#pragma once

#include "config/core/tab_type.h"
#include "features/calendar/application/calendar_usage_log.h"
#include "features/calendar/domain/event_entity.h"
#include "features/common/domain/recurring_edit_type.h"

#include <QCoro/QCoroTask>

#include <array>
#include <functional>
#include <optional>

namespace zarizo {

class CalendarEventListController;

// What CalendarAction reaches outside itself; the defaults read the current
// provider container (controllers only when they already exist).
struct CalendarActionServices {
  std::function<CalendarEventListController *(TabType)> controller;
  // A toast with its text and, when given, an "Undo" action.
  std::function<void(const QString &message, std::function<void()> undo)> showToast;
  // Inbox items whose linked tasks point at an event follow its changes.
  std::function<void(const EventEntity &)> upsertLinkedEventForInbox;
  std::function<void(const EventEntity &)> deleteLinkedEventForInbox;
  std::function<void(CalendarTaskEditSourceType source, bool isChannel, bool isLinkedWithMails,
                     bool isLinkedWithMessages, bool isRepeat, const QDateTime &startDate, TabType tab)>
      logCreateEvent;
};
CalendarActionServices &calendarActionServices();
void resetCalendarActionServices();

namespace CalendarActionTexts {
inline constexpr const char *saved = "Calendar event saved";
inline constexpr const char *deleted = "Calendar event deleted";
} // namespace CalendarActionTexts

struct CalendarEditOptions {
  std::optional<CalendarTaskEditSourceType> calendarTaskEditSourceType;
  bool isChannel = false;
  bool isLinkedWithMails = false;
  bool isLinkedWithMessages = false;
  bool isRepeat = false;
  bool showToast = false;
  std::optional<QDateTime> startDate;
  // Called when the acting tab could not write the change and took it back;
  // not when the occurrence question was put away.
  std::function<void()> onRefused;
};

// The one entry through which screens create, move, change and delete
// calendar events. The acting tab's controller writes; only once it has
// carried the change out do the other tabs mirror it, linked inbox items
// follow, and a toast offers Undo, which reverses both sides the same way.
// A refused write changes nothing anywhere.
namespace CalendarAction {
// The tabs that mirror an edit made on `acting` (global counts as home).
std::vector<TabType> mirrorTabs(TabType acting);

QCoro::Task<std::optional<RecurringEventEditType>>
editCalendarEvent(bool isNew, std::optional<EventEntity> newEvent, std::optional<EventEntity> priorEvent,
                  QDateTime occurrenceEnd, QDateTime occurrenceStart, TabType tab,
                  CalendarEditOptions options = {});
QCoro::Task<bool> responseCalendarInvitation(EventEntity event, EventAttendeeResponseStatus status,
                                             TabType tab);
void upsertLinkedTaskForInboxIfLinked(const EventEntity &event);
void deleteLinkedTaskForInboxIfLinked(const EventEntity &event);
} // namespace CalendarAction

} // namespace zarizo
