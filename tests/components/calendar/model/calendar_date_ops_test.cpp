// Dates of the views: visible dates, paging, week numbers and index look-ups.
#include "calendar_test_support.h"
#include "components/calendar/model/calendar_date_ops.h"
#include "components/calendar/model/calendar_view_ops.h"

#include <QProcess>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace zarizo;
using zarizo::test::at;

namespace {

// Keeps the first ten characters, the yyyy-mm-dd part, so a mismatch prints as a plain date
// without the time of day.
std::vector<std::string> texts(const std::vector<WallTime> &dates) {
  std::vector<std::string> out;
  for (WallTime d : dates)
    out.push_back(d.toCivil().toString().substr(0, 10));
  return out;
}

struct VisibleDatesCase {
  const char *name;
  WallTime date;
  // Weekdays count from 1 for Monday to 7 for Sunday, here and in firstDayOfWeek, so {6, 7} is the
  // weekend.
  std::vector<int> nonWorking;
  int firstDayOfWeek;
  int count;
  std::vector<std::string> expected; // first and last only when more than two
};

TEST(CalendarDateOpsTest, VisibleDatesTable) {
  // For the January row, the 1st is a Wednesday, so the grid goes back three days to Sunday 29
  // December and its 42nd day is 8 February. The fourteen days from Wednesday 5 March go back to
  // Monday the 3rd. A work week asked for on a Saturday moves on to the next Monday instead of
  // back.
  const std::vector<VisibleDatesCase> cases = {
      // A week is not snapped to the first day of the week.
      {"week from a Wednesday", at(2025, 3, 5), {}, 7, 7, {"2025-03-05", "2025-03-11"}},
      {"month from the 15th, Sunday weeks", at(2025, 1, 15), {}, 7, 42, {"2024-12-29", "2025-02-08"}},
      // 1 June 2025 is a Sunday: the offset of -7 becomes 0.
      {"month whose 1st is the week start", at(2025, 6, 20), {}, 7, 42, {"2025-06-01", "2025-07-12"}},
      {"work week from a Saturday", at(2025, 3, 8), {6, 7}, 1, 5, {"2025-03-10", "2025-03-14"}},
      {"three days over a month end", at(2024, 2, 28), {}, 1, 3, {"2024-02-28", "2024-03-01"}},
      {"fourteen days snap to Monday", at(2025, 3, 5), {}, 1, 14, {"2025-03-03", "2025-03-16"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<WallTime> dates = getVisibleDates(c.date, c.nonWorking, c.firstDayOfWeek, c.count);
    // Guards front() and back() below, which need a list that is not empty.
    ASSERT_EQ(static_cast<int>(dates.size()), c.count);
    EXPECT_EQ(texts({dates.front()})[0], c.expected[0]);
    EXPECT_EQ(texts({dates.back()})[0], c.expected[1]);
    // Checks the dates between the two ends as well: none may fall on a non-working weekday.
    for (WallTime d : dates)
      EXPECT_EQ(std::count(c.nonWorking.begin(), c.nonWorking.end(), d.weekday()), 0);
  }
}

TEST(CalendarDateOpsTest, NextAndPreviousViewsStepByCalendarDays) {
  const std::vector<int> weekend = {6, 7};
  // A day step across the spring change of a zone stays at midnight.
  EXPECT_EQ(CalendarDateOps::getNextViewStartDate(CalendarView::day, at(2025, 3, 30), 1, {}),
            at(2025, 3, 31));
  // A month steps to the 1st of its neighbour whatever day it starts from, so 31 January leads to
  // 1 February and does not run over into March. In December the year moves along.
  EXPECT_EQ(CalendarDateOps::getNextViewStartDate(CalendarView::month, at(2025, 1, 31), 42, {}),
            at(2025, 2, 1));
  EXPECT_EQ(CalendarDateOps::getNextViewStartDate(CalendarView::month, at(2025, 12, 9), 42, {}),
            at(2026, 1, 1));
  EXPECT_EQ(CalendarDateOps::getPreviousViewStartDate(CalendarView::month, at(2025, 1, 9), 42, {}),
            at(2024, 12, 1));
  // Five working days from Monday the 10th end on Friday the 14th, and the weekend is skipped to
  // reach Monday the 17th.
  EXPECT_EQ(CalendarDateOps::getNextViewStartDate(CalendarView::workWeek, at(2025, 3, 10), 5, weekend),
            at(2025, 3, 17));
  // Three working days from Thursday: Thu, Fri, (Sat, Sun), Mon -> the next view starts Tuesday.
  EXPECT_EQ(CalendarDateOps::getNextViewStartDate(CalendarView::workWeek, at(2025, 3, 13), 3, weekend),
            at(2025, 3, 18));
  EXPECT_EQ(CalendarDateOps::getNextViewStartDate(CalendarView::schedule, at(2025, 3, 13), 1, {}),
            at(2025, 3, 14));
}

TEST(CalendarDateOpsTest, PagingStopsAtTheBounds) {
  const WallTime minDate = calendarMinDate();
  const WallTime maxDate = calendarMaxDate();
  // A month is passed as its whole grid of 42 days, which also holds days of the neighbouring
  // months.
  const auto month = [](int y, int m) { return getVisibleDates(at(y, m, 15), {}, 7, 42); };
  EXPECT_FALSE(CalendarDateOps::canMoveToPreviousView(CalendarView::month, minDate, maxDate, month(1, 1)));
  EXPECT_TRUE(CalendarDateOps::canMoveToPreviousView(CalendarView::month, minDate, maxDate, month(1, 2)));
  EXPECT_FALSE(CalendarDateOps::canMoveToNextView(CalendarView::month, minDate, maxDate, month(9999, 12)));
  // Right to left: paging back moves into the future.
  EXPECT_FALSE(
      CalendarDateOps::canMoveToPreviousView(CalendarView::month, minDate, maxDate, month(9999, 12), true));
  // A single day on the lower bound can't go back but can still go forward.
  const std::vector<WallTime> firstDay = {minDate};
  EXPECT_FALSE(CalendarDateOps::canMoveToPreviousView(CalendarView::day, minDate, maxDate, firstDay));
  EXPECT_TRUE(CalendarDateOps::canMoveToNextView(CalendarView::day, minDate, maxDate, firstDay));
  // The schedule is not held at the lower bound: the same date that stops the day view lets it
  // page back.
  EXPECT_TRUE(CalendarDateOps::canMoveToPreviousView(CalendarView::schedule, minDate, maxDate, firstDay));
}

TEST(CalendarDateOpsTest, IndexLookups) {
  // Wednesday ... Tuesday of a work week, the weekend left out.
  const std::vector<WallTime> dates = {at(2025, 3, 5), at(2025, 3, 6), at(2025, 3, 7), at(2025, 3, 10),
                                       at(2025, 3, 11)};
  // A day that is left out resolves to the next visible one: Saturday the 8th gives index 3,
  // Monday the 10th. Days before the first or after the last give -1, and the time of day plays no
  // part, so 23:59 on the last day still finds it.
  EXPECT_EQ(CalendarDateOps::getIndex(dates, at(2025, 3, 8, 14)), 3);
  EXPECT_EQ(CalendarDateOps::getIndex(dates, at(2025, 3, 12, 0)), -1);
  EXPECT_EQ(CalendarDateOps::getIndex(dates, at(2025, 3, 11, 23, 59)), 4);
  EXPECT_EQ(CalendarDateOps::getIndex(dates, at(2025, 3, 4, 23, 59)), -1);
  // This look-up wants the very day, so the same Saturday gives -1 where getIndex gave 3.
  EXPECT_EQ(CalendarDateOps::getVisibleDateIndex(dates, at(2025, 3, 8)), -1);
  EXPECT_EQ(CalendarDateOps::getVisibleDateIndex(dates, at(2025, 3, 10, 9)), 3);
  // The Monday grid for March 2025 starts on 24 February; the days of the other months must be
  // dropped, leaving 31.
  const auto month = getVisibleDates(at(2025, 3, 1), {}, 1, 42);
  const auto inMonth = CalendarDateOps::getCurrentMonthDates(month);
  ASSERT_EQ(inMonth.size(), 31u);
  EXPECT_EQ(inMonth.front(), at(2025, 3, 1));
}

TEST(CalendarDateOpsTest, DayComparisonsAndHelpers) {
  // Asks whether the second date is on or after the first, by day alone: 8:00 passes against 10:00
  // on the same day.
  EXPECT_TRUE(isSameOrAfterDate(at(2025, 3, 5, 10), at(2025, 3, 5, 8)));
  EXPECT_FALSE(isSameOrAfterDate(at(2025, 3, 5, 10), at(2025, 3, 4, 23)));
  // The bounds may come in either order; here the 9th is given before the 5th. A missing date is
  // in no range.
  EXPECT_TRUE(isDateWithInDateRange(at(2025, 3, 9), at(2025, 3, 5), at(2025, 3, 7, 12)));
  EXPECT_FALSE(isDateWithInDateRange(at(2025, 3, 5), at(2025, 3, 9), std::nullopt));
  // Two missing dates count as the same day, one missing date does not match a present one.
  EXPECT_TRUE(isSameDate(OptionalWallTime{}, OptionalWallTime{}));
  EXPECT_FALSE(isSameDate(OptionalWallTime{at(2025, 1, 1)}, OptionalWallTime{}));
  EXPECT_EQ(getMonthEndDate(at(2024, 2, 10)), at(2024, 2, 29));
  // A date outside the bounds is moved to the nearer one: June 2024 to the minimum, June 2026 to
  // the maximum.
  EXPECT_EQ(getValidDate(at(2025, 1, 1), at(2025, 12, 31), at(2024, 6, 1)), at(2025, 1, 1));
  EXPECT_EQ(getValidDate(at(2025, 1, 1), at(2025, 12, 31), at(2026, 6, 1)), at(2025, 12, 31));
  // Day 32 of January is 1 February.
  EXPECT_EQ(WallTime::fromFields(2025, 1, 32), at(2025, 2, 1));
  // Day 0 is the day before the 1st, here the last of February.
  EXPECT_EQ(WallTime::fromFields(2025, 3, 0), at(2025, 2, 28));
}

TEST(CalendarDateOpsTest, SlotLengthsAndMinuteTests) {
  // A length that divides the 1440 minutes of a day is kept, such as 45, which fits 32 times.
  // Others go up to the next divisor: 7 to 8, 25 to 30, 50 to 60, 100 to 120, 1000 to 1440. Past a
  // whole day, 2000 falls back to 60.
  const std::vector<std::pair<int, int>> intervals = {{15, 15},   {30, 30},     {60, 60},  {1440, 1440},
                                                      {45, 45},   {7, 8},       {25, 30},  {50, 60},
                                                      {100, 120}, {1000, 1440}, {2000, 60}};
  for (const auto &[given, expected] : intervals)
    EXPECT_EQ(CalendarViewOps::getTimeInterval(given), expected) << given;
  // The first argument is in seconds and only whole minutes count: 5430 seconds are 90 minutes, at
  // 2 per minute 180, not 181. A negative time stays at the top, at 0.
  EXPECT_EQ(CalendarViewOps::getTimeToPosition(90 * 60 + 30, 2), 180);
  EXPECT_EQ(CalendarViewOps::getTimeToPosition(-5, 2), 0);
  // The 30 minutes from 10:15 reach beyond the start at 10:30, so the slot counts although it
  // begins earlier.
  EXPECT_TRUE(CalendarViewOps::isDateTimeWithInDateTimeRange(at(2025, 3, 5, 10, 30), at(2025, 3, 5, 11),
                                                             at(2025, 3, 5, 10, 15), 30));
  // A slot that begins at 9:45 does not count for a range from 10:00, even though 30 minutes from
  // there would run to 10:15.
  EXPECT_FALSE(CalendarViewOps::isDateTimeWithInDateTimeRange(at(2025, 3, 5, 10), at(2025, 3, 5, 11),
                                                              at(2025, 3, 5, 9, 45), 30));
  // Seconds are ignored: 9:00:05 and 9:00:55 share a slot.
  EXPECT_TRUE(CalendarViewOps::isSameTimeSlot(at(2025, 3, 5, 9, 0, 5), at(2025, 3, 5, 9, 0, 55)));
  // Separators stay in the list as entries of their own, so joining the formatted parts gives back
  // the spacing. An empty pattern gives an empty list.
  EXPECT_EQ(CalendarViewOps::getListFromString(QStringLiteral("dd MMM")),
            (QStringList{QStringLiteral("dd"), QStringLiteral(" "), QStringLiteral("MMM")}));
  EXPECT_TRUE(CalendarViewOps::getListFromString(QString()).isEmpty());
  // A separator entry comes through the formatter unchanged.
  EXPECT_EQ(CalendarViewOps::getFormattedString(at(2025, 3, 5), QStringLiteral(" "), QStringLiteral("en")),
            QStringLiteral(" "));
  EXPECT_EQ(CalendarViewOps::getLocalizedString(
                at(2025, 3, 5, 15), CalendarViewOps::getListFromString(QStringLiteral("EEE, MMM d h a")),
                QStringLiteral("en")),
            QStringLiteral("Wed, Mar 5 3 PM"));
  // The layout changes at a width of 768: 767 is still the mobile one.
  EXPECT_TRUE(CalendarViewOps::isMobileLayoutUI(false, 767));
  EXPECT_FALSE(CalendarViewOps::isMobileLayoutUI(false, 768));
  // The padding of 10 starts just above a width of 100, and with the first argument true there is
  // none even at 300.
  EXPECT_EQ(CalendarViewOps::getCellEndPadding(true, 300), 0);
  EXPECT_EQ(CalendarViewOps::getCellEndPadding(false, 100), 0);
  EXPECT_EQ(CalendarViewOps::getCellEndPadding(false, 100.5), 10);
}

TEST(CalendarDateOpsTest, AccessibilityTextOfAppointments) {
  CalendarItem meeting = test::item(at(2026, 3, 3, 9), at(2026, 3, 3, 9, 15));
  // Within one day the date is said once, after both times.
  meeting.subject = QStringLiteral("Standup");
  EXPECT_EQ(CalendarViewOps::getAppointmentSemanticsText(meeting),
            QStringLiteral("Standup 09 00 AM - 09 15 AM 03/March/2026"));
  // The all-day flag drops the times and the date, although the record still holds them.
  meeting.isAllDay = true;
  EXPECT_EQ(CalendarViewOps::getAppointmentSemanticsText(meeting), QStringLiteral("Standup All day"));
  // Over several days each end carries its own date, and "to" takes the place of the dash.
  CalendarItem trip = test::item(at(2026, 3, 3, 9), at(2026, 3, 5, 18));
  trip.subject = QStringLiteral("Trip");
  EXPECT_EQ(CalendarViewOps::getAppointmentSemanticsText(trip),
            QStringLiteral("Trip 09 00 AM 03/March/2026 to 06 00 PM 05/March/2026"));
}

// The week numbers of a table of dates against Debian python's isocalendar,
// read when the test runs.
TEST(CalendarDateOpsTest, IsoWeeksMatchPython) {
  std::vector<WallTime> dates = {at(1, 1, 1),      at(1, 12, 31),    at(4, 12, 31),    at(2000, 2, 29),
                                 at(2004, 12, 31), at(2005, 1, 1),   at(2008, 12, 29), at(2014, 12, 29),
                                 at(2015, 12, 31), at(2016, 1, 3),   at(2020, 12, 31), at(2021, 1, 1),
                                 at(2021, 1, 4),   at(2024, 2, 29),  at(2026, 12, 31), at(2027, 1, 1),
                                 at(2100, 3, 1),   at(9999, 12, 31), at(9999, 1, 1)};
  // ISO week 1 is the week that holds 4 January, so a date can belong to the neighbouring year's
  // weeks only from 1 to 3 January and from 29 to 31 December. Each year adds 1 to 4 January and
  // 28 to 31 December, which covers these days and the first safe one on either side.
  for (int y = 1995; y <= 2035; ++y)
    for (int d : {1, 2, 3, 4})
      dates.push_back(at(y, 1, d)), dates.push_back(at(y, 12, 28 + d - 1));
  // Each date becomes a [year, month, day] triple, which the script unpacks into datetime.date.
  nlohmann::json request = nlohmann::json::array();
  for (WallTime d : dates)
    request.push_back({d.year(), d.month(), d.day()});
  QProcess python;
  python.start(
      QStringLiteral("/usr/bin/python3"),
      {QStringLiteral("-c"), QStringLiteral("import sys, json, datetime\n"
                                            "print(json.dumps([datetime.date(*d).isocalendar()[1] for d in "
                                            "json.load(sys.stdin)]))")});
  ASSERT_TRUE(python.waitForStarted(10000));
  python.write(QByteArray::fromStdString(request.dump()));
  // json.load reads up to the end of its input, so without closing the channel Python would keep
  // waiting and the finish below would time out.
  python.closeWriteChannel();
  ASSERT_TRUE(python.waitForFinished(30000));
  const auto weeks = nlohmann::json::parse(python.readAllStandardOutput().toStdString());
  // Results are matched to dates by position, which needs equal lengths.
  ASSERT_EQ(weeks.size(), dates.size());
  for (std::size_t i = 0; i < dates.size(); ++i)
    EXPECT_EQ(CalendarDateOps::getWeekNumberOfYear(dates[i]), weeks[i].get<int>()) << test::text(dates[i]);
  // Two fixed answers that do not rest on Python: 1 January 2021 still belongs to week 53 of 2020,
  // and Monday 29 December 2014 already to week 1 of 2015.
  EXPECT_EQ(CalendarDateOps::getWeekNumberOfYear(at(2021, 1, 1)), 53);
  EXPECT_EQ(CalendarDateOps::getWeekNumberOfYear(at(2014, 12, 29)), 1);
}

} // namespace
