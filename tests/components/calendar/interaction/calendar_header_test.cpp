// The texts of the component's header and the date its tap reports.
#include "components/calendar/model/calendar_date_ops.h"
#include "components/calendar/view/calendar_header.h"

#include <gtest/gtest.h>

namespace zarizo {
namespace {

// Checks the header's three text and date functions directly, without starting a calendar: the
// title for a view and its dates, the view's name, and the date a tap reports. The tables feed
// them runs of consecutive days from daysFrom, so a row states just a first day and a length,
// while the schedule rows pass an empty list and an optional date of their own.
WallTime day(int y, int m, int d) {
  return WallTime::fromFields(y, m, d);
}

// The first day counts, so seven days from 29 March end on 4 April; a count of zero gives an empty
// list.
std::vector<WallTime> daysFrom(WallTime first, int count) {
  std::vector<WallTime> out;
  for (int i = 0; i < count; ++i)
    out.push_back(addDays(first, i));
  return out;
}

TEST(CalendarHeaderTest, TextsByView) {
  const struct {
    CalendarView view;
    std::vector<WallTime> dates;
    std::optional<WallTime> scheduleDate;
    const char *text;
  } cases[] = {
      // Most of the week lies in April; the first date names it.
      {CalendarView::week, daysFrom(day(2026, 3, 29), 7), std::nullopt, "March 2026"},
      {CalendarView::day, daysFrom(day(2026, 1, 5), 1), std::nullopt, "January 2026"},
      {CalendarView::timelineDay, daysFrom(day(2026, 1, 5), 1), std::nullopt, "January 2026"},
      // One year only, the last date's.
      {CalendarView::timelineWeek, daysFrom(day(2025, 12, 29), 7), std::nullopt, "29 Dec - 4 Jan 2026"},
      {CalendarView::timelineWorkWeek, daysFrom(day(2026, 3, 2), 5), std::nullopt, "2 Mar - 6 Mar 2026"},
      {CalendarView::month, daysFrom(day(2026, 2, 23), 42), std::nullopt, ""},
      {CalendarView::timelineMonth, daysFrom(day(2026, 3, 1), 31), std::nullopt, ""},
      {CalendarView::schedule, {}, day(2026, 5, 17), "May 2026"},
      {CalendarView::schedule, {}, std::nullopt, ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(CalendarHeaderView::headerText(c.view, c.dates, c.scheduleDate), QString::fromLatin1(c.text))
        << c.text;
}

TEST(CalendarHeaderTest, ViewNames) {
  // Three days has no name of its own and shares "Week" with the full week, so the names can't be
  // mapped back to views.
  const std::pair<CalendarView, const char *> cases[] = {
      {CalendarView::day, "Day"},
      {CalendarView::threeDays, "Week"},
      {CalendarView::week, "Week"},
      {CalendarView::workWeek, "Work Week"},
      {CalendarView::timelineDay, "Timeline Day"},
      {CalendarView::timelineWorkWeek, "Timeline Work Week"},
      {CalendarView::month, "Month"},
      {CalendarView::schedule, "Schedule"},
  };
  for (const auto &[view, name] : cases)
    EXPECT_EQ(CalendarHeaderView::viewName(view), QString::fromLatin1(name));
}

TEST(CalendarHeaderTest, TheTappedDate) {
  const auto week = daysFrom(day(2026, 3, 29), 7);
  // The tapped day, 31 March, is not what comes back: a week reports its first date, 29 March.
  EXPECT_EQ(CalendarHeaderView::tappedDate(CalendarView::week, day(2026, 3, 31), week), day(2026, 3, 29));
  // The 42 dates begin on 30 March and the tap falls on 17 April at 09:00. The result is neither
  // of these but midnight on the first of the tapped month.
  EXPECT_EQ(CalendarHeaderView::tappedDate(CalendarView::month, WallTime::fromFields(2026, 4, 17, 9),
                                           daysFrom(day(2026, 3, 30), 42)),
            day(2026, 4, 1));
}

} // namespace
} // namespace zarizo
