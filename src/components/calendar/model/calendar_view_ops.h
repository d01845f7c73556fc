/*
 * Carries calendar events from the component out to a screen and declares stateless helpers for
 * dates, text and sizes. A screen fills CalendarCallbacks with functions. The raise helpers at the
 * end of CalendarViewOps take the loose values of an event, and four of the plain structs are the
 * arguments those functions receive. Appointments travel as std::any, so a receiver has to know
 * the type it casts to. Everything in CalendarViewOps is static and the class holds no data, so
 * its helpers depend on no order of calls.
 */
#pragma once

#include "components/calendar/model/calendar_date_ops.h"
#include "components/calendar/model/calendar_enums.h"
#include "components/calendar/model/calendar_item.h"

#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <any>
#include <functional>
#include <optional>
#include <vector>

namespace zarizo {

struct CalendarTapInfo {
  // Being optional, this keeps "no appointments apply" apart from an empty list, so test it before
  // reading.
  std::optional<std::vector<std::any>> appointments;
  std::optional<WallTime> date;
  CalendarHitTarget targetElement = CalendarHitTarget::calendarCell;
  QPointF globalPosition;
  QPointF localPosition;
  std::optional<QRectF> rect;
};
// Has no fields: a receiver learns that the view changed, not which dates are now visible.
struct VisibleRangeChange {};
struct ScheduleMonthLabelInfo {
  WallTime date;
};
struct MonthCellInfo {
  WallTime date;
  // A plain list, unlike the one in CalendarTapInfo: a cell with nothing in it is an empty vector.
  std::vector<std::any> appointments;
  std::vector<WallTime> visibleDates;
};
struct ItemDragStartInfo {
  std::any appointment;
  WallTime startTime;
};
struct ItemDragEndInfo {
  std::any appointment;
  WallTime droppingTime;
  bool isAllDay = false;
};
struct ItemResizeStartInfo {
  std::any appointment;
};
// Carries both ends, so a receiver can store the new times without knowing which edge was dragged.
struct ItemResizeEndInfo {
  std::any appointment;
  WallTime startTime;
  WallTime endTime;
};
struct ItemCreateEndInfo {
  WallTime start;
  WallTime end;
  bool isAllDay = false;
  QPointF globalPosition;
  QPointF localPosition;
  std::optional<QRectF> rect;
};

// The callbacks a screen sets on the component; any may be unset.
struct CalendarCallbacks {
  std::function<void(const CalendarTapInfo &)> onTap;
  std::function<void(const VisibleRangeChange &)> onViewChanged;
  std::function<void(const ItemResizeStartInfo &)> onAppointmentResizeStart;
  std::function<void(const ItemResizeEndInfo &)> onAppointmentResizeEnd;
};

struct CalendarViewOps {
  // Answers false for every view, so code that branches on it takes the path for views without day
  // handling.
  static constexpr bool isDayView(CalendarView) { return false; }
  static constexpr bool isResourceEnabled() { return false; }
  // The zarizo:: prefix is required: without it the name would find this member again and the call
  // would recurse without end.
  static bool isTimelineView(CalendarView view) { return zarizo::isTimelineView(view); }
  // Compares the whole string, so "ar" matches but "ar_EG" does not.
  static bool isRtlLocale(const QString &locale) { return locale == QLatin1String("ar"); }
  // The width limit is inclusive: 767 counts as mobile and 768 does not, unless mobilePlatform is
  // set, which wins at every width.
  static bool isMobileLayoutUI(bool mobilePlatform, double width) { return mobilePlatform || width <= 767; }
  // The limit is exclusive: a cell 100 wide gets 0 and one 101 wide gets 10, while a month view
  // gets 0 at any width. The layouts in item_layout.cpp repeat the same numbers for their own
  // padding, so change them together.
  static double getCellEndPadding(bool isMonthView, double cellWidth) {
    return !isMonthView && cellWidth > 100 ? 10 : 0;
  }
  // Slot length in whole minutes that divides the day.
  static int getTimeInterval(int intervalMinutes);
  static double getHorizontalLinesCount(int intervalMinutes, CalendarView view);
  static double getTimeToPosition(std::int64_t secondsSinceMidnight, double minuteHeight);

  static bool isSameTimeSlot(const OptionalWallTime &a, const OptionalWallTime &b);
  // The bound comes first and the tested time second, here and in the next helper. Both have the
  // same type, so swapped arguments still compile.
  static bool isSameOrAfterDateTime(WallTime bound, WallTime d);
  static bool isSameOrBeforeDateTime(WallTime bound, WallTime d);
  static bool isDateTimeWithInDateTimeRange(WallTime start, WallTime end, WallTime d, int slotMinutes);
  static bool isDateInDateCollection(const std::vector<WallTime> *dates, WallTime d);
  static bool isDateCollectionEqual(const std::vector<WallTime> *a, const std::vector<WallTime> *b);

  // "dd MMM" -> "dd", " ", "MMM".
  static QStringList getListFromString(const QString &pattern);
  static QString getFormattedString(WallTime d, const QString &part, const QString &locale);
  static QString getLocalizedString(WallTime d, const QStringList &parts, const QString &locale);
  static QString getAppointmentSemanticsText(const CalendarItem &item);
  static double getScheduleAppointmentHeight(bool hasMonthSettings, std::optional<double> scheduleItemHeight);
  static double getScheduleAllDayAppointmentHeight(bool hasMonthSettings,
                                                   std::optional<double> scheduleItemHeight);
  static bool isDraggingAppointmentHasDisabledCell(const std::vector<WallTime> &blackoutDates, WallTime start,
                                                   WallTime end, bool isMonthView, WallTime minDate,
                                                   WallTime maxDate, int slotMinutes);

  // The object a drawn record stands for: the application's own object for a
  // single appointment, a copy carrying the occurrence's times for one of a
  // series, the public record when there is no object behind it.
  static std::any getAppointmentDetail(const CalendarItem &item);
  // Takes plain pointers and no ownership; the items must stay alive for the length of the call.
  static std::vector<std::any> getCustomAppointments(const std::vector<const CalendarItem *> &items);

  // Each calls its callback when it is set, and does nothing otherwise.
  static void raiseCalendarTapCallback(const CalendarCallbacks &callbacks, std::optional<WallTime> date,
                                       std::optional<std::vector<std::any>> appointments,
                                       CalendarHitTarget element, QPointF global, QPointF local,
                                       std::optional<QRectF> rect);
  static void raiseViewChangedCallback(const CalendarCallbacks &callbacks);
  static void raiseAppointmentResizeStartCallback(const CalendarCallbacks &callbacks, std::any appointment);
  static void raiseAppointmentResizeEndCallback(const CalendarCallbacks &callbacks, std::any appointment,
                                                WallTime start, WallTime end);
};

} // namespace zarizo
