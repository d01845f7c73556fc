#pragma once

#include "components/calendar/model/calendar_controller.h"
#include "features/inbox/presentation/inbox_list_screen.h"

#include <functional>
#include <optional>

namespace zarizo {

// Turns the list's drag reports into the calendar's inbox-drop shadow and
// drop. The calendar resolves the drop itself from the last shown shadow;
// nothing here knows where its days and hours are.
class InboxCalendarDrop {
public:
  static constexpr int defaultDurationMinutes = 60;
  static constexpr quint32 defaultColor = 0xFFE53935; // red

  struct Services {
    // The content point in the calendar's own units, none off the calendar.
    std::function<std::optional<QPointF>(QPointF)> toCalendar;
    std::function<std::optional<int>()> taskDurationMinutes;
    std::function<std::optional<quint32>()> taskColor;
    std::function<bool()> isSignedIn;
    // A drop on a time: the host opens the create popup there.
    std::function<void(const InboxEntity &, WallTime, bool isAllDay)> onDrop;
    // A row released over the calendar but on no date it shows.
    std::function<void(const InboxEntity &)> onMissed;
    // The usage event a signed-out drop logs (the analytics log by default).
    std::function<void(const QString &)> logEvent;
  };

  InboxCalendarDrop(CalendarController &calendar, Services services);

  InboxListView::Hooks hooks();
  void onDragUpdate(const InboxEntity &row, QPointF content);
  void onDragEnd(const InboxEntity &row, QPointF content, bool released);

private:
  CalendarController &calendar_;
  Services services_;
  bool shadowShown_ = false;
};

} // namespace zarizo
