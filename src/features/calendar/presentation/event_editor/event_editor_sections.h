#pragma once

// The sections both event editors show the same way (guests, reminders,
// conference link, the answer bar, the calendar menu and the repeat menu),
// drawn from the editor's state. `changed` is called after every edit the
// section makes; the editor redraws itself then.

#include "components/controls/control_icon/control_icon.h"
#include "features/calendar/presentation/event_editor/event_editor_state.h"

#include <QWidget>

#include <functional>

namespace zarizo {

class ChipInputField;

namespace EventEditorIcons {
ControlIcon location();
ControlIcon guests();
ControlIcon video();
ControlIcon share();
} // namespace EventEditorIcons

struct EventSectionContext {
  EventEditorState *state = nullptr;
  std::function<void()> changed;
  bool large = false; // the full form's sizes
};

// A row: an icon beside the section's content, 16 in from both sides.
QWidget *iconRow(const ControlIcon &icon, bool dimmed, QWidget *content, QWidget *parent, int top = 12);
// The guest summary (more than 5 guests) and the guest editor.
QWidget *buildGuestSection(const EventSectionContext &ctx, QWidget *parent, ChipInputField **editorOut);
// One chip per reminder with its ×.
QWidget *buildReminderSection(const EventSectionContext &ctx, bool removable, QWidget *parent);
// The link (opened when it is a web link, else plain text), Copy or Share
// and Delete.
QWidget *buildConferenceSection(const EventSectionContext &ctx, bool canDelete, QWidget *parent);
// "Going?" with Yes / No / Maybe; onAnswer runs the answer.
QWidget *buildGoingBar(const EventSectionContext &ctx,
                       std::function<void(EventAttendeeResponseStatus)> onAnswer, QWidget *parent);
// The repeat menu; disabled unless the rule may change.
QWidget *buildRepeatButton(const EventSectionContext &ctx, std::function<void()> openCustom, QWidget *parent);
QWidget *buildAllDayButton(const EventSectionContext &ctx, QWidget *parent);
// The calendar menu: the selected calendar first, then the others.
QWidget *buildCalendarMenu(const EventSectionContext &ctx, std::function<void(const CalendarEntity &)> chosen,
                           QWidget *parent);
QColor calendarColor(const CalendarEntity &calendar);
// Copies a web link and says so; other links are never copied.
bool copyConferenceLink(const QString &link);

} // namespace zarizo
