/*
 * Plain value records that configure the calendar views, with defaults in place so that a
 * default-constructed one is complete. An empty optional means that nothing was set, which differs
 * from a set but transparent colour or a set but empty text. The records can be compared with ==,
 * mostly by defaulted operators that take in new members by themselves; those declared with named
 * parameters are written out by hand and need each new member added.
 */
#pragma once

#include "components/calendar/model/calendar_enums.h"
#include "components/calendar/model/wall_time.h"
#include "config/theme/text_style.h"

#include <QColor>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace zarizo {

using OptionalStyle = std::optional<TextStyle>;

enum class LabelAlign { start, center, end };

// The time-based views: how the day is divided and labelled.
struct TimeGridSettings {
  double startHour = 0;
  double endHour = 24;
  // Compared as a sequence: {6, 7} and {7, 6} count as different settings.
  std::vector<int> nonWorkingDays{6, 7};
  int timeIntervalMinutes = 60;
  double timeIntervalHeight = 40;
  double timeIntervalWidth = -2;
  QString timeFormat = QStringLiteral("h a");
  double minimumAppointmentDuration = -1;
  std::optional<QString> timeRulerLabel;
  QString dateFormat = QStringLiteral("d");
  QString dayFormat = QStringLiteral("EE");
  double timeRulerSize = -1;
  OptionalStyle timeTextStyle;
  // Not compared: nothing of the views varies with them.
  std::optional<QString> allDayLabel;
  // Changing only this leaves two records equal, so a check built on == will not notice it.
  int visibleResourceCount = -1;

  friend bool operator==(const TimeGridSettings &a, const TimeGridSettings &b);
};

// An unset colour or style equals only another unset one; setting a member to the value a view
// would have used anyway still makes the records differ.
struct MonthCellLook {
  OptionalStyle textStyle, trailingDatesTextStyle, leadingDatesTextStyle, todayTextStyle;
  std::optional<QColor> backgroundColor, todayBackgroundColor, trailingDatesBackgroundColor;
  friend bool operator==(const MonthCellLook &, const MonthCellLook &) = default;
};

struct AgendaLook {
  OptionalStyle appointmentTextStyle;
  // Set by default, unlike its neighbours, so it has to be reset to become empty. The designated
  // initialisers need TextStyle to remain an aggregate with fontSize declared before color.
  OptionalStyle dateTextStyle = TextStyle{.fontSize = 15, .color = QColor(Qt::gray)};
  OptionalStyle dayTextStyle;
  std::optional<QColor> placeholderColor;
  std::optional<QColor> backgroundColor;
  friend bool operator==(const AgendaLook &, const AgendaLook &) = default;
};

// Its defaulted comparison goes down into monthCellStyle and agendaStyle, so a change to one
// nested colour makes the whole record unequal.
struct MonthGridSettings {
  QString dayFormat = QStringLiteral("E");
  double agendaItemHeight = -1;
  bool showTrailingAndLeadingDates = true;
  MonthCellLook monthCellStyle;
  AgendaLook agendaStyle;
  int numberOfWeeksInView = 6;
  int appointmentDisplayCount = 3;
  MonthItemDisplay appointmentDisplayMode = MonthItemDisplay::appointment;
  bool showAgenda = false;
  double agendaViewHeight = -1;
  MonthPagingAxis navigationDirection = MonthPagingAxis::horizontal;
  friend bool operator==(const MonthGridSettings &, const MonthGridSettings &) = default;
};

// The schedule list's labels. Their callbacks take no part in equality.
struct ScheduleMonthLabelSettings {
  // Empty by default, and calling an empty std::function throws std::bad_function_call, so test it
  // first. Replacing only the callback leaves the settings equal.
  std::function<void(WallTime)> dateCallback;
  QString monthFormat = QStringLiteral("MMMM yyyy");
  double height = 0;
  LabelAlign textAlign = LabelAlign::start;
  QColor backgroundColor = QColor(0x11, 0xB2, 0xC7);
  OptionalStyle monthTextStyle;
  friend bool operator==(const ScheduleMonthLabelSettings &a, const ScheduleMonthLabelSettings &b);
};

struct ScheduleWeekLabelSettings {
  std::function<void(WallTime)> dateCallback;
  // Both patterns start out unset, whereas the month and day labels come with a default pattern.
  std::optional<QString> startDateFormat;
  std::optional<QString> endDateFormat;
  double height = 20;
  LabelAlign textAlign = LabelAlign::start;
  // A valid colour with alpha 0, which is not the same as a default-constructed, invalid QColor.
  QColor backgroundColor = QColor(Qt::transparent);
  OptionalStyle weekTextStyle;
  friend bool operator==(const ScheduleWeekLabelSettings &a, const ScheduleWeekLabelSettings &b);
};

struct ScheduleDayLabelSettings {
  std::function<void(WallTime)> dateCallback;
  QString dayFormat = QStringLiteral("E");
  double width = -1;
  OptionalStyle dayTextStyle;
  OptionalStyle dateTextStyle;
  friend bool operator==(const ScheduleDayLabelSettings &a, const ScheduleDayLabelSettings &b);
};

// The defaulted comparison calls the label structs' own operators, so their callbacks are left out
// here too. A std::function placed directly in this struct would cause the defaulted operator to
// be deleted.
struct ScheduleListSettings {
  ScheduleMonthLabelSettings monthLabelSettings;
  ScheduleWeekLabelSettings weekLabelSettings;
  ScheduleDayLabelSettings dayLabelSettings;
  std::optional<QString> placeholderText;
  OptionalStyle appointmentTextStyle = TextStyle{.fontSize = 15, .color = QColor(Qt::gray)};
  double appointmentItemHeight = 46;
  bool hideEmptyScheduleWeek = false;
  friend bool operator==(const ScheduleListSettings &, const ScheduleListSettings &) = default;
};

struct ItemDragSettings {
  bool allowNavigation = true;
  bool allowScroll = true;
  bool showTimeIndicator = true;
  std::optional<QString> overlayLabel;
  QString indicatorTimeFormat = QStringLiteral("h:mm a");
  // In milliseconds, so the default is one second.
  int autoNavigateDelayMs = 1000;
  friend bool operator==(const ItemDragSettings &, const ItemDragSettings &) = default;
};

struct ColumnHeaderStyle {
  std::optional<QColor> backgroundColor;
  OptionalStyle dateTextStyle;
  OptionalStyle dayTextStyle;
  friend bool operator==(const ColumnHeaderStyle &, const ColumnHeaderStyle &) = default;
};

struct PeriodHeaderStyle {
  std::optional<QColor> backgroundColor;
  LabelAlign textAlign = LabelAlign::start;
  OptionalStyle textStyle;
  friend bool operator==(const PeriodHeaderStyle &, const PeriodHeaderStyle &) = default;
};

struct ResourcePanelSettings {
  // This count takes part in equality, unlike the member of the same name in TimeGridSettings.
  int visibleResourceCount = -1;
  OptionalStyle displayNameTextStyle;
  double size = 75;
  bool showAvatar = true;
  friend bool operator==(const ResourcePanelSettings &, const ResourcePanelSettings &) = default;
};

struct WeekIndexStyle {
  std::optional<QColor> backgroundColor;
  OptionalStyle textStyle;
  friend bool operator==(const WeekIndexStyle &, const WeekIndexStyle &) = default;
};

} // namespace zarizo
