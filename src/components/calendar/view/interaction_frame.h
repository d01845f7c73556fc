#pragma once

#include "components/calendar/model/calendar_date_ops.h"
#include "components/calendar/model/calendar_enums.h"
#include "components/calendar/style/calendar_settings.h"

#include <QCursor>
#include <QPointF>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace zarizo {

// Where things are on one page, as the interactions need it. Page x is 0 at
// the first day column's left edge; dateAt takes y from the top of the
// visible time slots (day-type pages) or of the month grid.
struct PageFrame {
  CalendarView view = CalendarView::week;
  std::vector<WallTime> dates;
  double width = 0;  // the page, without the time ruler
  double height = 0; // the page, header included
  double headerHeight = 0;
  double allDayHeight = 0;        // as laid out now
  double allDayExtent = 0;        // every all-day row
  double slotHeight = 40;         // one slot (height, or width on timelines)
  double timelineRulerHeight = 0; // the hour labels under a timeline's header
  int slotMinutes = 60;
  double scrollOffset = 0;
  double maxScroll = 0;
  double rulerWidth = 0;
  bool isRtl = false;
  WallTime minDate = calendarMinDate();
  WallTime maxDate = calendarMaxDate();

  bool isMonth() const { return view == CalendarView::month; }
  bool isTimeline() const { return isTimelineView(view); }
  bool isDayType() const { return isDayColumnView(view); }
  int columnCount() const;
  double columnWidth() const;
  double hourHeight() const { return slotHeight * 60.0 / slotMinutes; }
  // The top of the time slots in page coordinates.
  double slotsTop() const { return headerHeight + allDayHeight; }
  double monthRowHeight() const { return (height - headerHeight) / 6.0; }
  // A timeline's content (its dates side by side, the layouts' frame,
  // mirrored right to left) scrolls under the page: right to left the
  // scroll's start shows the content's right end.
  double timelineContentWidth() const;
  double timelineContentOrigin() const { return isRtl ? maxScroll - scrollOffset : scrollOffset; }
  double timelineContentX(double x) const { return x + timelineContentOrigin(); }
  // How far along the timeline's time page x lies.
  double timelineTimeX(double x) const {
    return isRtl ? timelineContentWidth() - timelineContentX(x) : timelineContentX(x);
  }
  // The column under page x, or -1.
  int columnAt(double x) const;
  // The date-time under a point, in steps of regulationMinutes; a negative y
  // gives the day alone. None outside the page's dates.
  std::optional<WallTime> dateAt(double x, double y, int regulationMinutes = 15) const;
  // The time of day at content position y + the scroll offset on date's day,
  // to the minute; the day alone above the first slot.
  WallTime timeFromPosition(WallTime date, double y, bool addScroll = true) const;
  bool inRange(WallTime t) const;
  bool dayInRange(WallTime d) const;
};

// The page cursor. The resize kinds tell the resize which edge moves.
enum class CursorKind { basic, move, noDrop, resizeUp, resizeDown, resizeLeft, resizeRight };
Qt::CursorShape cursorShape(CursorKind kind);
inline bool isResizeCursor(CursorKind k) {
  return k == CursorKind::resizeUp || k == CursorKind::resizeDown || k == CursorKind::resizeLeft ||
         k == CursorKind::resizeRight;
}

// Desktop hardware has no haptic engine: every impact goes to a sink that
// does nothing unless a test or a host installs one.
enum class HapticKind { medium, light, selectionClick };
struct CalendarHaptics {
  static void feedback(HapticKind kind);
  static std::function<void(HapticKind)> &sink();
};

// The texts the create shadow shows; the screens hand in their translations.
struct CreateShadowTexts {
  QString newEvent = QStringLiteral("New Event");
  QString newTask = QStringLiteral("New Task");
};

// What a screen gives the pointer interactions; every callback may be unset.
struct ItemDragStartInfo;
struct ItemDragEndInfo;
struct ItemCreateEndInfo;
struct ItemResizeStartInfo;
struct ItemResizeEndInfo;
struct CalendarTapInfo;
struct InteractionSettings {
  bool allowDragAndDrop = true;
  bool resizeEnabled = true;
  bool isMobilePlatform = false;
  // A drag held at a timeline's end may page the component on.
  bool allowViewNavigation = true;
  WallTime minDate = calendarMinDate();
  WallTime maxDate = calendarMaxDate();
  int selectionDuration = 60;
  // The fill of a selected cell; none: the engine's own light blue.
  std::optional<QColor> selectionColor;
  ItemDragSettings dragSettings;
  MonthGridSettings monthSettings;
  CreateShadowTexts texts;
  std::function<void(const CalendarTapInfo &)> onTap;
  std::function<void(const ItemDragStartInfo &)> onDragStart;
  std::function<void(const ItemDragEndInfo &)> onDragEnd;
  std::function<void(const ItemCreateEndInfo &)> onCreate;
  std::function<void(const ItemResizeStartInfo &)> onAppointmentResizeStart;
  std::function<void(const ItemResizeEndInfo &)> onAppointmentResizeEnd;
};

// "9 AM", "9:30 AM".
QString shadowTimeText(WallTime t);

} // namespace zarizo
