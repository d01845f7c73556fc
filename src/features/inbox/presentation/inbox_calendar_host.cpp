/*
 * Connects inbox drags to the home calendar screen by filling in the services the drop logic
 * calls. Positions go from list to window to global to calendar coordinates, and a dropped row is
 * converted to an InboxDropItem for the screen. The lambdas share a QPointer, which turns null
 * when the screen is destroyed; the lookups then return nothing and a drop opens no popup.
 */
#include "features/inbox/presentation/inbox_calendar_host.h"

#include "components/controls/zoom/zoom_factor.h"
#include "config/core/global_notifiers.h"
#include "features/common/shell_hooks/main_screen_reactions.h"
#include "features/task/presentation/screens/task_calendar_screen.h"

#include <QCursor>
#include <QPointer>
#include <QWidget>

namespace zarizo {

// Passes on both the row's title and the suggestion's summary; the choice between them is not made
// here.
InboxDropItem inboxDropItemOf(const InboxEntity &row) {
  InboxDropItem item;
  item.title = row.title;
  item.description = row.description;
  if (row.suggestion)
    item.summary = row.suggestion->summary;
  item.linkedMail = row.linkedMail;
  item.linkedMessage = row.linkedMessage;
  return item;
}

namespace {

// A row with both a mail and a message records both switches.
void recordSwitch(const InboxEntity &row) {
  if (row.linkedMail)
    ContextSwitchRecorder::current().onOpenMail(row.linkedMail->hostMail);
  if (row.linkedMessage)
    ContextSwitchRecorder::current().onOpenExternalMessageLink(row.linkedMessage->teamId);
}

} // namespace

InboxCalendarDrop::Services homeCalendarDropServices(TaskCalendarScreen *calendar) {
  QPointer<TaskCalendarScreen> screen(calendar);
  InboxCalendarDrop::Services services;
  services.toCalendar = [screen](QPointF content) -> std::optional<QPointF> {
    if (!screen || !screen->window())
      return std::nullopt;
    // The list reports window pixels over the zoom factor.
    const double zoom = appZoomFactor() > 0 ? appZoomFactor() : 1.0;
    // The zoom is multiplied back in before mapping: at 1.25 a reported (400, 200) is window pixel
    // (500, 250).
    return screen->calendarPointFromGlobal(screen->window()->mapToGlobal((content * zoom).toPoint()));
  };
  services.taskDurationMinutes = [screen]() -> std::optional<int> {
    return screen ? screen->taskDefaultDuration() : std::nullopt;
  };
  services.taskColor = [screen]() -> std::optional<quint32> {
    return screen ? std::optional<quint32>(screen->taskDefaultColor()) : std::nullopt;
  };
  services.isSignedIn = [] { return isSignedIn(); };
  services.onDrop = [screen](const InboxEntity &row, WallTime time, bool isAllDay) {
    // Recorded before the screen is checked, so the switch counts even if the calendar is gone.
    recordSwitch(row);
    if (screen)
      screen->onInboxItemDropped(inboxDropItemOf(row), time, isAllDay);
  };
  services.onMissed = [](const InboxEntity &row) { recordSwitch(row); };
  return services;
}

} // namespace zarizo
