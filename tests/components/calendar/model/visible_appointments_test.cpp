// The appointments and occurrences of a range of days, and their day pieces.
#include "calendar_test_support.h"
#include "components/calendar/model/appointment_ops.h"
#include "components/calendar/model/calendar_item_source.h"
#include "components/calendar/model/calendar_model_report.h"

#include <gtest/gtest.h>

using namespace zarizo;
using zarizo::test::at;
using zarizo::test::DeviceTimeZone;

namespace {

std::vector<std::string> starts(const std::vector<CalendarItem> &items) {
  std::vector<std::string> out;
  for (const CalendarItem &i : items)
    out.push_back(test::text(i.actualStartTime));
  return out;
}

std::vector<CalendarItem> visible(std::vector<CalendarItem> records, WallTime first, WallTime last,
                                  bool monthOrTimeline = false, bool canCreate = true) {
  return AppointmentOps::getVisibleAppointments(first, last, records, QString(), monthOrTimeline, canCreate);
}

TEST(VisibleAppointmentsTest, CrossMidnightSplitting) {
  const WallTime mon = at(2025, 3, 3);
  const WallTime sun = at(2025, 3, 9);
  {
    SCOPED_TRACE("23:00 to 01:00 in a week view: two pieces keeping the whole times");
    const auto out = visible({test::item(at(2025, 3, 4, 23), at(2025, 3, 5, 1))}, mon, sun);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(test::text(out[0].actualStartTime), "2025-03-04T23:00:00");
    EXPECT_EQ(test::text(out[0].actualEndTime), "2025-03-04T23:59:59");
    EXPECT_EQ(test::text(out[1].actualStartTime), "2025-03-05T00:00:00");
    EXPECT_EQ(test::text(out[1].actualEndTime), "2025-03-05T01:00:00");
    for (const auto &p : out) {
      EXPECT_EQ(p.startTime, at(2025, 3, 4, 23));
      EXPECT_EQ(p.endTime, at(2025, 3, 5, 1));
    }
  }
  struct Whole {
    const char *name;
    CalendarItem item;
    bool monthOrTimeline;
    bool canCreate;
  };
  const std::vector<Whole> wholes = {
      {"ends at midnight", test::item(at(2025, 3, 4, 22), at(2025, 3, 5, 0)), false, true},
      {"lasts 24 hours", test::item(at(2025, 3, 4, 9), at(2025, 3, 5, 9)), false, true},
      {"all-day", test::item(at(2025, 3, 4, 23), at(2025, 3, 5, 1), "a", true), false, true},
      {"schedule list", test::item(at(2025, 3, 4, 23), at(2025, 3, 5, 1)), false, false},
      {"month after a data change", test::item(at(2025, 3, 4, 23), at(2025, 3, 5, 1)), true, true},
  };
  for (const auto &w : wholes) {
    SCOPED_TRACE(w.name);
    const auto out = visible({w.item}, mon, sun, w.monthOrTimeline, w.canCreate);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].actualStartTime, w.item.startTime);
    EXPECT_EQ(out[0].actualEndTime, w.item.endTime);
  }
}

TEST(VisibleAppointmentsTest, MonthClipsToTheRange) {
  const WallTime first = at(2025, 3, 2);
  const WallTime last = at(2025, 4, 12);
  struct Case {
    const char *name;
    WallTime start, end;
    const char *clippedStart, *clippedEnd;
  };
  const std::vector<Case> cases = {
      {"began before", at(2025, 2, 28, 9), at(2025, 3, 3, 9), "2025-03-02T00:00:00", "2025-03-03T09:00:00"},
      {"ends after", at(2025, 4, 11, 9), at(2025, 4, 14, 9), "2025-04-11T09:00:00", "2025-04-12T23:59:59"},
      {"covers the range", at(2025, 2, 1), at(2025, 5, 1), "2025-03-02T00:00:00", "2025-04-12T23:59:59"},
      {"inside", at(2025, 3, 10, 9), at(2025, 3, 12, 9), "2025-03-10T09:00:00", "2025-03-12T09:00:00"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const auto out = visible({test::item(c.start, c.end)}, first, last, true);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(test::text(out[0].actualStartTime), c.clippedStart);
    EXPECT_EQ(test::text(out[0].actualEndTime), c.clippedEnd);
    EXPECT_TRUE(out[0].isSpanned);
    EXPECT_EQ(out[0].startTime, c.start);
  }
}

CalendarItem series(const char *rule, WallTime start, WallTime end) {
  CalendarItem i = test::item(start, end);
  i.recurrenceRule = QString::fromLatin1(rule);
  return i;
}

struct RepeatCase {
  const char *rule;
  WallTime start;
  std::int64_t lengthMinutes;
  WallTime first, last;
  std::vector<std::string> expected;
};

TEST(VisibleAppointmentsTest, RepeatTable) {
  DeviceTimeZone device("Europe/Berlin");
  const std::vector<RepeatCase> cases = {
      {"FREQ=DAILY;INTERVAL=2",
       at(2025, 3, 1, 9),
       60,
       at(2025, 3, 10),
       at(2025, 3, 12),
       {"2025-03-11T09:00:00"}},
      {"FREQ=DAILY;COUNT=3",
       at(2025, 3, 1, 9),
       60,
       at(2025, 2, 20),
       at(2025, 3, 20),
       {"2025-03-01T09:00:00", "2025-03-02T09:00:00", "2025-03-03T09:00:00"}},
      // 26-hour occurrences: the one begun the day before still shows.
      {"FREQ=DAILY",
       at(2025, 3, 1, 9),
       26 * 60,
       at(2025, 3, 10),
       at(2025, 3, 10),
       {"2025-03-09T09:00:00", "2025-03-10T09:00:00"}},
      {"FREQ=WEEKLY",
       at(2025, 3, 5, 9),
       60,
       at(2025, 3, 1),
       at(2025, 3, 20),
       {"2025-03-05T09:00:00", "2025-03-12T09:00:00", "2025-03-19T09:00:00"}},
      {"FREQ=WEEKLY;BYDAY=MO,WE;COUNT=3",
       at(2025, 3, 5, 9),
       60,
       at(2025, 3, 1),
       at(2025, 4, 30),
       {"2025-03-05T09:00:00", "2025-03-10T09:00:00", "2025-03-12T09:00:00"}},
      {"FREQ=MONTHLY;BYMONTHDAY=31;COUNT=3",
       at(2025, 1, 31, 9),
       60,
       at(2025, 1, 1),
       at(2025, 12, 31),
       {"2025-01-31T09:00:00", "2025-03-31T09:00:00", "2025-05-31T09:00:00"}},
      {"FREQ=MONTHLY;BYMONTHDAY=-1",
       at(2024, 1, 31, 9),
       60,
       at(2024, 2, 1),
       at(2024, 4, 30),
       {"2024-02-29T09:00:00", "2024-03-31T09:00:00", "2024-04-30T09:00:00"}},
      {"FREQ=MONTHLY;BYDAY=MO;BYSETPOS=2;COUNT=2",
       at(2025, 3, 1, 9),
       60,
       at(2025, 1, 1),
       at(2025, 12, 31),
       {"2025-03-10T09:00:00", "2025-04-14T09:00:00"}},
      {"FREQ=MONTHLY;BYDAY=FR;BYSETPOS=-1",
       at(2025, 3, 1, 9),
       60,
       at(2025, 3, 1),
       at(2025, 5, 31),
       {"2025-03-28T09:00:00", "2025-04-25T09:00:00", "2025-05-30T09:00:00"}},
      // A signed ordinal: the last Friday, never a Tuesday.
      {"FREQ=MONTHLY;BYDAY=-1FR",
       at(2025, 3, 1, 9),
       60,
       at(2025, 3, 1),
       at(2025, 5, 31),
       {"2025-03-28T09:00:00", "2025-04-25T09:00:00", "2025-05-30T09:00:00"}},
      // Every day of a BYDAY list counts, not only the first.
      {"FREQ=MONTHLY;BYDAY=1MO,-1WE",
       at(2025, 3, 1, 9),
       60,
       at(2025, 3, 1),
       at(2025, 4, 30),
       {"2025-03-03T09:00:00", "2025-03-26T09:00:00", "2025-04-07T09:00:00", "2025-04-30T09:00:00"}},
      {"FREQ=YEARLY;BYMONTH=10;BYDAY=MO;BYSETPOS=2",
       at(2024, 1, 1, 9),
       60,
       at(2024, 1, 1),
       at(2025, 12, 31),
       {"2024-10-14T09:00:00", "2025-10-13T09:00:00"}},
      {"RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=2MO",
       at(2024, 1, 1, 9),
       60,
       at(2024, 1, 1),
       at(2025, 12, 31),
       {"2024-10-14T09:00:00", "2025-10-13T09:00:00"}},
      // An UNTIL date keeps the whole of its day.
      {"FREQ=DAILY;UNTIL=20250303",
       at(2025, 3, 1, 21),
       60,
       at(2025, 2, 1),
       at(2025, 3, 31),
       {"2025-03-01T21:00:00", "2025-03-02T21:00:00", "2025-03-03T21:00:00"}},
      // The week of the spring change keeps 09:00.
      {"FREQ=DAILY",
       at(2025, 3, 1, 9),
       60,
       at(2025, 3, 29),
       at(2025, 3, 31),
       {"2025-03-29T09:00:00", "2025-03-30T09:00:00", "2025-03-31T09:00:00"}},
      {"FREQ=DAILY", at(2025, 3, 20, 9), 60, at(2025, 3, 1), at(2025, 3, 10), {}},
      // An endless weekly series is expanded only up to the last visible day.
      {"FREQ=WEEKLY;BYDAY=SU",
       at(2000, 1, 2, 9),
       60,
       at(2025, 3, 3),
       at(2025, 3, 9),
       {"2025-03-09T09:00:00"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.rule);
    const auto out = visible({series(c.rule, c.start, c.start.plusSeconds(c.lengthMinutes * 60))}, c.first,
                             c.last, false, false);
    EXPECT_EQ(starts(out), c.expected);
  }
}

TEST(VisibleAppointmentsTest, ExceptionsMatchByDayAndLengthsByMinute) {
  CalendarItem s = series("FREQ=DAILY;COUNT=3", at(2025, 3, 1, 14), at(2025, 3, 1, 15, 30, 45));
  s.recurrenceExceptionDates = std::make_shared<const std::vector<WallTime>>(std::vector{at(2025, 3, 2, 9)});
  const auto out = visible({s}, at(2025, 3, 1), at(2025, 3, 7), false, false);
  ASSERT_EQ(starts(out), (std::vector<std::string>{"2025-03-01T14:00:00", "2025-03-03T14:00:00"}));
  EXPECT_EQ(test::text(out[1].actualEndTime), "2025-03-03T15:30:00");
}

TEST(VisibleAppointmentsTest, RejectedRuleShowsItsFirstOccurrenceAndIsReportedOnce) {
  resetCalendarModelReports();
  QStringList reports;
  const auto previous = setCalendarModelReporter([&](const QString &m) { reports << m; });
  for (const char *rule : {"FREQ=DAILY;INTERVAL=0", "FREQ=DAILY;COUNT"}) {
    SCOPED_TRACE(rule);
    std::vector<CalendarItem> records = {series(rule, at(2025, 3, 2, 9), at(2025, 3, 2, 10))};
    for (int pass = 0; pass < 3; ++pass) {
      const auto out = AppointmentOps::getVisibleAppointments(at(2025, 3, 1), at(2025, 3, 31), records,
                                                              QString(), false, false);
      EXPECT_EQ(starts(out), std::vector<std::string>{"2025-03-02T09:00:00"});
    }
  }
  setCalendarModelReporter(previous);
  EXPECT_EQ(reports.size(), 2);
}

// Everything a page reads of a drawn record, exactly.
std::vector<std::string> described(const std::vector<CalendarItem> &items) {
  std::vector<std::string> out;
  for (const CalendarItem &i : items)
    out.push_back(i.id.toStdString() + " " + test::text(i.startTime) + "/" + test::text(i.endTime) + " " +
                  test::text(i.actualStartTime) + "/" + test::text(i.actualEndTime) + " " +
                  test::text(i.exactStart()) + "/" + test::text(i.exactEnd()) +
                  (i.isSpanned ? " spanned" : "") + (i.hasRule() ? " rule" : ""));
  return out;
}

TEST(VisibleAppointmentsTest, PagesSharingRecordsShowWhatEachReadsAlone) {
  DeviceTimeZone device("Europe/Berlin");
  resetCalendarModelReports();
  QStringList reports;
  const auto previous = setCalendarModelReporter([&](const QString &m) { reports << m; });
  CalendarItem skipping = series("FREQ=DAILY;COUNT=40", at(2025, 2, 20, 23, 30), at(2025, 2, 21, 0, 45));
  skipping.id = QStringLiteral("skipping");
  skipping.recurrenceExceptionDates =
      std::make_shared<const std::vector<WallTime>>(std::vector{at(2025, 3, 4, 9), at(2025, 3, 16)});
  CalendarItem trips = series("FREQ=WEEKLY;BYDAY=FR", at(2025, 2, 28), at(2025, 3, 3));
  trips.id = QStringLiteral("trips");
  trips.isAllDay = true;
  CalendarItem long_ = series("FREQ=WEEKLY", at(2025, 2, 26, 9), at(2025, 3, 1, 17));
  long_.id = QStringLiteral("three days");
  CalendarItem dense = series("FREQ=MINUTELY;INTERVAL=4", at(2025, 3, 1), at(2025, 3, 1, 0, 2));
  dense.id = QStringLiteral("dense");
  CalendarItem unread = series("FREQ=DAILY;INTERVAL=0", at(2025, 3, 11, 9), at(2025, 3, 11, 10));
  unread.id = QStringLiteral("unread");
  CalendarItem later = series("FREQ=DAILY", at(2025, 5, 1, 9), at(2025, 5, 1, 10));
  later.id = QStringLiteral("later");
  const std::vector<CalendarItem> records = {
      test::item(at(2025, 3, 4, 23), at(2025, 3, 5, 1), "night"),
      skipping,
      trips,
      series("FREQ=MONTHLY;BYDAY=-1FR", at(2025, 1, 31, 9), at(2025, 1, 31, 10)),
      test::item(at(2025, 3, 2), at(2025, 3, 20), "fortnight", true),
      long_,
      dense,
      unread,
      later,
      test::item(at(2025, 3, 9, 9), at(2025, 3, 11, 9), "spanned"),
  };
  // Read ahead for 24 February ... 30 March; the pages read parts of it
  // and (the last two) beyond it.
  const PageRecords shared(std::make_shared<const std::vector<CalendarItem>>(records), QString(),
                           at(2025, 2, 24), at(2025, 3, 30));
  const std::pair<WallTime, WallTime> ranges[] = {
      {at(2025, 3, 3), at(2025, 3, 5)},   {at(2025, 2, 24), at(2025, 3, 16)},
      {at(2025, 3, 10), at(2025, 3, 23)}, {at(2025, 2, 24), at(2025, 3, 23)},
      {at(2025, 3, 24), at(2025, 4, 6)},  {at(2025, 2, 1), at(2025, 2, 28)},
  };
  for (const auto &[first, last] : ranges)
    for (const bool monthOrTimeline : {false, true}) {
      SCOPED_TRACE(test::text(first) + " ... " + test::text(last) + (monthOrTimeline ? " month" : ""));
      std::vector<CalendarItem> own = records;
      EXPECT_EQ(
          described(AppointmentOps::getVisibleAppointments(first, last, shared, monthOrTimeline)),
          described(AppointmentOps::getVisibleAppointments(first, last, own, QString(), monthOrTimeline)));
    }
  // The shared records stay as they were given.
  EXPECT_EQ(described(shared.records()), described(records));
  setCalendarModelReporter(previous);
  // The dense series has more occurrences ahead than one range shows, but
  // no page reads that many, so none is reported (the unread rule is).
  EXPECT_EQ(reports.size(), 1) << reports.join(QLatin1Char('\n')).toStdString();
}

TEST(VisibleAppointmentsTest, RecordsFromAPlainSource) {
  AppointmentItemSource source;
  source.appointments = {
      Appointment(at(2025, 3, 5, 10), at(2025, 3, 5, 9, 50), false, QStringLiteral("backwards")),
      Appointment(at(2025, 3, 5, 10), at(2025, 3, 5, 10), false, QStringLiteral("zero")),
      Appointment(at(2025, 3, 6), at(2025, 3, 5), true, QStringLiteral("all-day backwards")),
      Appointment(at(2025, 3, 5, 9), at(2025, 3, 7, 10), false, QStringLiteral("spanned")),
  };
  const auto records = AppointmentOps::generateCalendarItems(source, QString());
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].actualEndTime, at(2025, 3, 5, 10, 30));
  EXPECT_EQ(records[0].endTime, at(2025, 3, 5, 10, 30));
  EXPECT_EQ(records[1].actualEndTime, at(2025, 3, 5, 10));
  EXPECT_EQ(records[2].endTime, at(2025, 3, 5));
  EXPECT_TRUE(records[3].isSpanned);
  EXPECT_FALSE(records[0].isSpanned);
  // A changed occurrence carries no rule of its own.
  const Appointment changed(at(2025, 3, 5), at(2025, 3, 5, 1), false, QStringLiteral("x"), 0,
                            QStringLiteral("FREQ=DAILY"), noExceptionDates(), QStringLiteral("series"));
  EXPECT_TRUE(changed.recurrenceRule.isEmpty());
  EXPECT_EQ(changed.appointmentType, ItemSeriesRole::changedOccurrence);
  EXPECT_EQ(toString(changed.appointmentType), QStringLiteral("ItemSeriesRole.changedOccurrence"));
}

TEST(VisibleAppointmentsTest, RecordsEqualToTheMinute) {
  CalendarItem a = test::item(at(2025, 3, 5, 9, 0, 10), at(2025, 3, 5, 10));
  CalendarItem b = test::item(at(2025, 3, 5, 9, 0, 50), at(2025, 3, 5, 10));
  EXPECT_EQ(a, b);
  a.isAllDay = true;
  (void)qHash(a);
  EXPECT_TRUE(a.isAllDay);
  EXPECT_NE(a, b);
}

TEST(VisibleAppointmentsTest, DayQueries) {
  std::vector<CalendarItem> records = {test::item(at(2025, 3, 5, 9), at(2025, 3, 5, 10), "one"),
                                       series("FREQ=DAILY", at(2025, 3, 1, 8), at(2025, 3, 1, 9)),
                                       test::item(at(2025, 3, 6, 9), at(2025, 3, 6, 10), "other day")};
  const auto day = AppointmentOps::getSelectedDateAppointments(records, QString(), at(2025, 3, 5));
  EXPECT_EQ(starts(day), (std::vector<std::string>{"2025-03-05T09:00:00", "2025-03-05T08:00:00"}));
  EXPECT_EQ(AppointmentOps::getSpecificDateVisibleAppointment(at(2025, 3, 6), records).size(), 1u);
}

} // namespace
