#pragma once

#include "components/calendar/model/calendar_item.h"

#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace zarizo {

// The geometry of the schedule list: one long list of weeks split at an
// anchor week. Offsets are content offsets: 0 is the top of the anchor week,
// positive below it, negative above it. Everything here is recorded when an
// item is built, so scrolling never measures anything.

// What one week item recorded when it was built.
struct ScheduleItemRecord {
  // Distance from the anchor to the item's far edge (forward: its bottom;
  // backward: its top, measured upwards).
  double height = 0;
  // Distance from the anchor to the lower edge of the item's in-between
  // month header, same direction rule; -1 without one.
  double intersectPoint = -1;
  std::vector<WallTime> rowDates;
  // Content offset of each day row's top.
  std::vector<double> rowPositions;
};

// One row of a week item, top to bottom.
struct ScheduleRow {
  enum class Kind { monthHeader, weekHeader, day, noEvents };
  Kind kind = Kind::day;
  // Month headers: the first day of the month they name; week headers: the
  // week's start; day and "No events" rows: their day.
  WallTime date;
  // Week headers: the week's last day.
  WallTime endDate;
  // Top within the item, and the height drawn (0 for month headers).
  double top = 0;
  double height = 0;
  // Day rows: the appointment list's height N and the space above it when
  // the row is drawn as tall as a "No events" row.
  double listHeight = 0;
  double padding = 0;
  // Day rows: the day's appointments in display order.
  std::vector<CalendarItem> appointments;
};

struct ScheduleWeekItem {
  int index = 0;
  WallTime start;
  WallTime end;
  double height = 0;
  // Content offset of the item's top.
  double top = 0;
  std::vector<ScheduleRow> rows;
};

// One drawn appointment of a day row: its rectangle inside the row's list.
struct ScheduleListEntry {
  const CalendarItem *appointment = nullptr;
  QRectF rect;
  double cornerRadius = 0;
};

struct ScheduleMetrics {
  // The list's width (the component's).
  double width = 0;
  // appointmentItemHeight of the schedule settings (-1: 50 and 25).
  double itemHeight = 46;
  // The day-label column's width setting (-1: 44).
  double dayLabelWidth = -1;
  bool isMobilePlatform = false;
  // 1 Monday ... 7 Sunday.
  int firstDayOfWeek = 1;
  // The zone appointments are shown in (empty: device time).
  QString timeZone;

  double h() const;
  double h2() const;
  double labelWidth() const { return dayLabelWidth == -1 ? 44 : dayLabelWidth; }
  // Height of a "No events" row.
  double noEventsHeight() const;
  // Width of a day row's appointment list.
  double listWidth() const { return width - labelWidth() + 2; }
};

struct ScheduleWeekOps {
  static constexpr double kWeekHeaderHeight = 20;
  static constexpr double kGap = 6;
  static constexpr int kGrowth = 100;
  static constexpr int kGrowthMargin = 20;

  // All-day, spanning, or starting and ending on different days of the month.
  static bool isLong(const CalendarItem &item);
  static int longCount(const std::vector<CalendarItem> &items);
  // Days from start to end inclusive that hold appointments, each with the
  // appointments whose actual times enclose it, in list order.
  static std::map<WallTime, std::vector<CalendarItem>> groupByDay(const std::vector<CalendarItem> &items,
                                                                  WallTime start, WallTime end);
  // The first day of d's week when weeks begin on firstDayOfWeek.
  static WallTime weekStart(WallTime d, int firstDayOfWeek);
  // The Sunday on or before d.
  static WallTime sundayOnOrBefore(WallTime d);
  // The drawn rectangles of one day's list (the list is sorted in place).
  static std::vector<ScheduleListEntry> dayList(std::vector<CalendarItem> &items, const ScheduleMetrics &m,
                                                bool regularHeightForAll);
  // Which appointment a tap at y (local to the day row) hits, or none.
  static std::optional<std::size_t> tapIndex(const std::vector<CalendarItem> &items, double y,
                                             const ScheduleMetrics &m);
};

// The two week lists, their records and the bounds they may reach.
class ScheduleWeeks {
public:
  // records: every appointment of the component (display times are written
  // back into them by the visible pass); not owned.
  void setRecords(std::vector<CalendarItem> *records) { records_ = records; }
  void setMetrics(const ScheduleMetrics &metrics) { metrics_ = metrics; }
  const ScheduleMetrics &metrics() const { return metrics_; }

  // Empties the lists and records and clears the bounds.
  void reset(WallTime displayDate);
  // Fills the lists around the anchor (the tapped date, else the display
  // date), pulls earlier weeks in when the forward weeks would not fill
  // viewHeight, builds item 0 and answers the first offset. now: the
  // present moment.
  double fill(std::optional<WallTime> tappedDate, WallTime now, double viewHeight);

  // The week item of index i (i < 0: backward), or none past either end.
  // Grows the lists near their ends. Items between the anchor and i that
  // were never built are built first, so every item reads a recorded
  // neighbour.
  std::optional<ScheduleWeekItem> item(int index, WallTime now);

  // Offset of the row of target within the anchor week (0 when the anchor
  // week starts on that day or has no row on or before it).
  double initialScrollPosition(WallTime firstWeekStart, WallTime target) const;

  struct ScrollReport {
    // The item's date at the top edge, limited to the fixed bounds.
    WallTime currentDate;
    // The day row under the top edge, the item's date for an item without
    // rows, or none while the top edge is above the item's first row.
    std::optional<WallTime> scrolledDate;
  };
  std::optional<ScrollReport> track(double offset) const;

  const std::vector<WallTime> &nextDates() const { return nextDates_; }
  const std::vector<WallTime> &previousDates() const { return previousDates_; }
  const std::map<int, ScheduleItemRecord> &forwardRecords() const { return forward_; }
  const std::map<int, ScheduleItemRecord> &backwardRecords() const { return backward_; }
  WallTime displayDate() const { return displayDate_; }
  // The display date, moved when the fill pulled earlier weeks in.
  void setDisplayDate(WallTime d) { displayDate_ = d; }
  std::optional<WallTime> minDate() const { return minDate_; }
  std::optional<WallTime> maxDate() const { return maxDate_; }
  // The built extent: top of the highest and bottom of the lowest item
  // recorded so far.
  double builtTop() const;
  double builtBottom() const;

  // For tests: the lists as given.
  void setLists(std::vector<WallTime> next, std::vector<WallTime> previous);

private:
  std::optional<ScheduleWeekItem> build(int index, WallTime now);
  void updateBounds(WallTime d1, WallTime d2);
  std::vector<CalendarItem> visibleBetween(WallTime from, WallTime to);

  std::vector<CalendarItem> *records_ = nullptr;
  ScheduleMetrics metrics_;
  WallTime displayDate_;
  std::vector<WallTime> nextDates_;
  std::vector<WallTime> previousDates_;
  std::map<int, ScheduleItemRecord> forward_;
  std::map<int, ScheduleItemRecord> backward_;
  std::optional<WallTime> minDate_;
  std::optional<WallTime> maxDate_;
};

} // namespace zarizo
