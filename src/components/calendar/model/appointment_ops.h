#pragma once

#include "components/calendar/model/calendar_date_ops.h"
#include "components/calendar/model/calendar_enums.h"
#include "components/calendar/model/calendar_item.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace zarizo {

class CalendarItemSource;

using PlacementList = std::vector<std::shared_ptr<ItemPlacement>>;

// The records the pages of one fill draw, never changed once made, so that
// the pages share them instead of each copying the list; and each series'
// occurrences read once for the dates all those pages reach instead of
// walking every rule again for each page.
class PageRecords {
public:
  using List = std::shared_ptr<const std::vector<CalendarItem>>;
  // The series are expanded over firstDate ... lastDate, their display times
  // in the calendar zone (when a range first asks: a fill whose pages read
  // none of them expands nothing).
  PageRecords(List records, const QString &calendarZone, WallTime firstDate, WallTime lastDate);
  // No expansion ahead: every range expands its own.
  PageRecords(List records, const QString &calendarZone);

  const std::vector<CalendarItem> &records() const { return *records_; }
  const List &list() const { return records_; }
  // Made for these records and zone to expand over these dates.
  bool expandsLike(const List &records, const QString &calendarZone, WallTime firstDate,
                   WallTime lastDate) const {
    return expanded_ && records_ == records && zone_ == calendarZone && from_ == firstDate.midnight() &&
           to_ == lastDate.endOfDay();
  }
  const QString &zone() const { return zone_; }
  // The occurrences of the series at index that start on or before
  // rangeEnd's day, with their series' length: a superset of those that
  // touch rangeStart ... rangeEnd. None when this range is not wholly
  // inside the one read ahead, or the series had more occurrences there
  // than one range shows.
  struct Occurrences {
    std::int64_t lengthSecs = 0;
    std::vector<CalendarItem> items;
  };
  const Occurrences *occurrences(std::size_t index, WallTime rangeStart, WallTime rangeEnd) const;

private:
  void expand() const;

  List records_;
  QString zone_;
  WallTime from_;
  WallTime to_;
  bool expanded_ = false;
  mutable bool ready_ = false;
  // Per record; empty for records without a rule.
  mutable std::vector<std::optional<Occurrences>> series_;
};

// What the overlap layout needs of the time-slot views: the slot height and
// the line heights of the title (body) and time (small label) texts after
// the user's text scaling, in pixels.
struct TimeSlotMetrics {
  double timeIntervalHeight = 40;
  double bodyLineHeight = 20;
  double smallLabelLineHeight = 16;
};

struct AppointmentOps {
  // One record per item of the source (or of the given indices), with its
  // display times in the calendar zone.
  static std::vector<CalendarItem> generateCalendarItems(const CalendarItemSource &source,
                                                         const QString &calendarZone,
                                                         const std::vector<int> *indices = nullptr);

  // The appointments and occurrences that touch firstDate ... lastDate, cut
  // into day pieces as the view needs. Writes the recomputed display times
  // into the records.
  static std::vector<CalendarItem> getVisibleAppointments(WallTime firstDate, WallTime lastDate,
                                                          std::vector<CalendarItem> &records,
                                                          const QString &calendarZone, bool monthOrTimeline,
                                                          bool canCreateNewAppointment = true);
  // The same from records shared by several pages: the records stay as they
  // are, and each series is expanded once for all of them.
  static std::vector<CalendarItem> getVisibleAppointments(WallTime firstDate, WallTime lastDate,
                                                          const PageRecords &records, bool monthOrTimeline,
                                                          bool canCreateNewAppointment = true);
  static std::vector<CalendarItem> getSelectedDateAppointments(std::vector<CalendarItem> &records,
                                                               const QString &calendarZone, WallTime date);
  static std::vector<const CalendarItem *>
  getSpecificDateVisibleAppointment(WallTime date, const std::vector<CalendarItem> &records);
  static bool isDateRangeWithinVisibleDateRange(WallTime start, WallTime end, WallTime rangeStart,
                                                WallTime rangeEnd);
  // Crosses days and lasts at least one whole day.
  static bool isSpanned(WallTime start, WallTime end);

  // Overlap columns of the time-slot and timeline views.
  static void setAppointmentPositionAndMaxPosition(PlacementList &views, const TimeSlotMetrics &metrics,
                                                   CalendarView view, std::vector<CalendarItem> &visible);
  static void resetAppointmentView(PlacementList &views);
  // Negative: a before b.
  static int compareAppointments(const CalendarItem *a, const CalendarItem *b);
  // Whether a (being placed) and b (placed) share a row of columns.
  static bool intersectsInDayView(const TimeSlotMetrics &metrics, CalendarView view, const CalendarItem &a,
                                  const CalendarItem &b);

  static bool canAddBackwardSpanIcon(WallTime start, WallTime end, WallTime visibleStart,
                                     WallTime visibleEnd);
  static bool canAddForwardSpanIcon(WallTime start, WallTime end, WallTime visibleStart, WallTime visibleEnd);
  static bool canAddSpanIcon(const std::vector<WallTime> &visibleDates, const CalendarItem &item,
                             CalendarView view);
  // "Subject (Day 2 / 3)".
  static QString getSpanAppointmentText(const CalendarItem &item, WallTime date);
  // The top of a span mark of laid-out height glyphHeight and scaled font
  // size fontSize drawn beside rect.
  static double getYPositionForSpanIcon(double glyphHeight, double fontSize, double rectTop,
                                        double rectHeight);
  static double timeToPosition(WallTime time, double hourHeight);
};

} // namespace zarizo
