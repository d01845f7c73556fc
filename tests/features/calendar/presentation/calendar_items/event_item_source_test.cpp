// Events as the calendar engine reads them.
#include "components/calendar/model/appointment_ops.h"
#include "components/calendar/model/calendar_time_zone.h"
#include "components/calendar/model/calendar_view_ops.h"
#include "config/core/global_notifiers.h"
#include "config/theme/value_extensions.h"
#include "features/calendar/presentation/calendar_items/event_item_source.h"
#include "features/common/sample/sample_state.h"

#include <gtest/gtest.h>

namespace zarizo {
namespace {

CalendarEntity calendar(const char *id, const char *color) {
  return CalendarEntity::fromJson(Json{{"id", id},
                                       {"name", "Cal"},
                                       {"email", "me@example.com"},
                                       {"background_color", color},
                                       {"foreground_color", ""},
                                       {"type", "google"}});
}

EventEntity google(Json event, const char *calendarId = "cal", const char *color = "#9fe1e7") {
  return EventEntity(GcalEvent::fromJson(event), std::nullopt, calendar(calendarId, color),
                     CalendarEntityType::google);
}

EventEntity graph(Json event) {
  return EventEntity(std::nullopt, OutlookEventEntity::fromJson(event),
                     CalendarEntity::fromJson(Json{{"id", "AAMkCal="},
                                                   {"name", "Calendar"},
                                                   {"email", "me@example.com"},
                                                   {"background_color", "#0078d4"},
                                                   {"foreground_color", ""},
                                                   {"type", "outlook"}}),
                     CalendarEntityType::microsoft);
}

Json timed(const char *id, const char *start, const char *end) {
  return Json{{"id", id}, {"start", {{"dateTime", start}}}, {"end", {{"dateTime", end}}}};
}

class EventItemSourceTest : public ::testing::Test {
protected:
  EventItemSourceTest() : wasSignedIn_(authStateListenable().value()) {
    authStateListenable().setValue(true);
  }
  ~EventItemSourceTest() override { authStateListenable().setValue(wasSignedIn_); }
  bool wasSignedIn_;
};

TEST_F(EventItemSourceTest, FactsTable) {
  Json titled = timed("e1", "2025-03-05T09:00:00Z", "2025-03-05T10:00:00Z");
  titled["summary"] = "Standup";
  titled["recurringEventId"] = "series-1";
  Json allDay{{"id", "e2"}, {"start", {{"date", "2025-03-05"}}}, {"end", {{"date", "2025-03-06"}}}};
  Json ms{{"id", "m1"},
          {"start", {{"dateTime", "2025-03-05T09:00:00.0000000"}, {"timeZone", "UTC"}}},
          {"end", {{"dateTime", "2025-03-05T10:00:00.0000000"}, {"timeZone", "UTC"}}},
          {"seriesMasterId", "master"}};
  EventItemSource source;
  source.setEvents({google(titled), google(timed("e3", "2025-03-05T09:00:00Z", "2025-03-05T10:00:00Z")),
                    google(allDay), graph(ms),
                    google(timed("e4", "2025-03-05T09:00:00Z", "2025-03-05T10:00:00Z"), "bare", "")});
  struct Expect {
    const char *subject;
    bool allDay;
    quint32 color;
    const char *series;
  };
  const std::vector<Expect> expected = {{"Standup", true && false, 0xFF9FE1E7, "series-1"},
                                        {"New Event", false, 0xFF9FE1E7, ""},
                                        {"New Event", true, 0xFF9FE1E7, ""},
                                        {"New Event", false, 0xFF0078D4, "master"},
                                        {"New Event", false, kFallbackCalendarColor, ""}};
  for (int i = 0; i < source.count(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(source.subject(i), QString::fromLatin1(expected[static_cast<std::size_t>(i)].subject));
    EXPECT_EQ(source.isAllDay(i), expected[static_cast<std::size_t>(i)].allDay);
    EXPECT_EQ(source.color(i), expected[static_cast<std::size_t>(i)].color);
    EXPECT_EQ(source.seriesId(i), QString::fromLatin1(expected[static_cast<std::size_t>(i)].series));
    EXPECT_EQ(source.tieKeys(i).kind, ItemTieKeys::Kind::event);
  }
  EXPECT_EQ(source.tieKeys(0).calendarId, QStringLiteral("cal"));
  EXPECT_EQ(source.tieKeys(0).eventId, QStringLiteral("e1"));
  EXPECT_EQ(source.getStartTime(0).toMSecsSinceEpoch(),
            QDateTime(QDate(2025, 3, 5), QTime(9, 0), Qt::UTC).toMSecsSinceEpoch());
}

TEST(EventItemDrawnEnd, Table) {
  const QDate d(2025, 3, 5);
  auto at = [](const QDate &day, int h, int m = 0) { return QDateTime(day, QTime(h, m)); };
  struct Case {
    const char *name;
    QDateTime start, end;
    bool allDay;
    QDateTime drawn;
  };
  const Case cases[] = {
      {"ten minutes", at(d, 10), at(d, 10, 10), false, at(d, 10, 30)},
      {"no length", at(d, 10), at(d, 10), false, at(d, 11)},
      {"end before start", at(d, 10), at(d, 9), false, at(d, 11)},
      {"long enough", at(d, 10), at(d, 10, 45), false, at(d, 10, 45)},
      {"one all-day date", at(d, 0), at(d.addDays(1), 0), true, at(d, 23)},
      {"two all-day days", at(d, 0), at(d.addDays(2), 0), true, at(d.addDays(1), 23)},
      {"all-day end equals start", at(d, 0), at(d, 0), true, at(d, 23)},
      {"all-day end before start", at(d, 0), at(d.addDays(-2), 0), true, at(d, 23)},
  };
  for (const Case &c : cases)
    EXPECT_EQ(event_item_facts::drawnEnd(c.start, c.end, c.allDay), c.drawn) << c.name;
}

TEST_F(EventItemSourceTest, DrawnEndsOfAGoogleAllDayAndAShortEvent) {
  Json gAllDay{{"id", "g"}, {"start", {{"date", "2025-03-05"}}}, {"end", {{"date", "2025-03-06"}}}};
  Json short10 = timed("s", "2025-03-05T10:00:00Z", "2025-03-05T10:10:00Z");
  EventItemSource source;
  source.setEvents({google(gAllDay), google(short10)});
  EXPECT_EQ(source.getEndTime(0).toLocalTime(), QDateTime(QDate(2025, 3, 5), QTime(23, 0)));
  EXPECT_EQ(source.getStartTime(1).secsTo(source.getEndTime(1)), 30 * 60);
}

TEST_F(EventItemSourceTest, SkippedDatesJoinMovedInstancesAndOwnExceptionsOnce) {
  Json series = timed("s1", "2025-03-03T09:00:00Z", "2025-03-03T10:00:00Z");
  series["recurrence"] = Json::array({"RRULE:FREQ=DAILY"});
  auto moved = [](const char *id, const char *seriesId, const char *original) {
    Json instance = timed(id, "2025-03-10T15:00:00Z", "2025-03-10T16:00:00Z");
    instance["recurringEventId"] = seriesId;
    instance["originalStartTime"] = Json{{"dateTime", original}};
    return instance;
  };
  EventItemSource source;
  source.setEvents({google(series), google(moved("i1", "s1", "2025-03-04T09:00:00Z")),
                    google(moved("i2", "s1", "2025-03-06T09:00:00Z")),
                    google(moved("i3", "s1", "2025-03-04T09:00:00Z")),
                    google(moved("other", "s2", "2025-03-05T09:00:00Z")),
                    google(timed("lone", "2025-03-05T09:00:00Z", "2025-03-05T10:00:00Z"))});
  const std::vector<QDateTime> skipped = source.skippedOccurrenceDates(0);
  ASSERT_EQ(skipped.size(), 2u);
  EXPECT_EQ(skipped[0].toMSecsSinceEpoch(),
            QDateTime(QDate(2025, 3, 4), QTime(9, 0), Qt::UTC).toMSecsSinceEpoch());
  EXPECT_EQ(skipped[1].toMSecsSinceEpoch(),
            QDateTime(QDate(2025, 3, 6), QTime(9, 0), Qt::UTC).toMSecsSinceEpoch());
  // Instances of another series, and events without a series, add nothing.
  EXPECT_TRUE(source.skippedOccurrenceDates(5).empty());
  EXPECT_TRUE(source.skippedOccurrenceDates(1).empty());
}

TEST_F(EventItemSourceTest, IdsKeepUnequalEventsWithOneUniqueIdApart) {
  const Json a = timed("same", "2025-03-05T09:00:00Z", "2025-03-05T10:00:00Z");
  Json b = a;
  b["summary"] = "changed";
  EventItemSource source;
  source.setEvents({google(timed("x", "2025-03-05T09:00:00Z", "2025-03-05T10:00:00Z")),
                    google(timed("y", "2025-03-05T09:00:00Z", "2025-03-05T10:00:00Z")), google(a), google(a),
                    google(timed("z", "2025-03-05T09:00:00Z", "2025-03-05T10:00:00Z")), google(b)});
  const QString unique = source.events()[2].uniqueId();
  EXPECT_EQ(source.itemId(2), unique + QStringLiteral("_2"));
  EXPECT_EQ(source.itemId(3), unique + QStringLiteral("_2"));
  EXPECT_EQ(source.itemId(5), unique + QStringLiteral("_5"));
}

TEST_F(EventItemSourceTest, OccurrencesLeadBackToACopyCarryingTheirTimes) {
  Json weekly = timed("w", "2025-03-03T09:00:00Z", "2025-03-03T10:00:00Z");
  weekly["recurrence"] = Json::array({"RRULE:FREQ=WEEKLY;COUNT=3"});
  EventItemSource source;
  int resets = 0;
  source.addListener([&](ItemSourceChange change, const std::vector<int> &) {
    resets += change == ItemSourceChange::reset;
  });
  source.setEvents({google(weekly), google(timed("one", "2025-03-05T09:00:00Z", "2025-03-05T10:00:00Z"))});
  EXPECT_EQ(resets, 1);
  std::vector<CalendarItem> records = AppointmentOps::generateCalendarItems(source, QString());
  const auto shown = AppointmentOps::getVisibleAppointments(
      WallTime::fromFields(2025, 3, 1), WallTime::fromFields(2025, 3, 31), records, QString(), false);
  ASSERT_EQ(shown.size(), 4u);
  const std::any single = CalendarViewOps::getAppointmentDetail(shown.back());
  EXPECT_EQ(std::any_cast<EventEntity>(single), source.events()[1]);
  const EventEntity third = std::any_cast<EventEntity>(CalendarViewOps::getAppointmentDetail(shown[2]));
  ASSERT_TRUE(third.editedStartTime().has_value());
  EXPECT_EQ(third.editedStartTime()->toMSecsSinceEpoch(),
            QDateTime(QDate(2025, 3, 17), QTime(9, 0), Qt::UTC).toMSecsSinceEpoch());
  EXPECT_EQ(third.editedEndTime()->toMSecsSinceEpoch(),
            QDateTime(QDate(2025, 3, 17), QTime(10, 0), Qt::UTC).toMSecsSinceEpoch());
}

// Signed out, one occurrence of a repeating sample event reads, in its tile
// text and in everything opened from it, the time it is drawn at.
TEST(EventItemSourceSignedOut, AnOccurrenceOfARepeatingSampleEventShowsOneTime) {
  const bool wasSignedIn = authStateListenable().value();
  authStateListenable().setValue(false);
  const QDateTime storedStart(QDate(2025, 9, 13), QTime(13, 30));
  Json series{{"id", "standup"},
              {"summary", "Stand-up"},
              {"start", {{"dateTime", storedStart.toUTC().toString(Qt::ISODate).toStdString()}}},
              {"end", {{"dateTime", storedStart.addSecs(900).toUTC().toString(Qt::ISODate).toStdString()}}},
              {"recurrence", Json::array({"RRULE:FREQ=DAILY"})}};
  const EventEntity sample = google(series);
  ASSERT_FALSE(sample.doNotApplyDateOffset());
  EventItemSource source;
  source.setEvents({sample});
  const QDateTime drawnStart = source.getStartTime(0).toLocalTime().addDays(3);
  const QDateTime drawnEnd = drawnStart.addSecs(900);
  ASSERT_EQ(drawnStart.time(), storedStart.addMSecs(dateOffset().count()).time());
  const Appointment occurrence(DeviceZone::wallClock(drawnStart), DeviceZone::wallClock(drawnEnd), false,
                               QStringLiteral("Stand-up"));
  const std::any held = source.itemFromAppointment(0, occurrence);
  const EventEntity *item = std::any_cast<EventEntity>(&held);
  ASSERT_NE(item, nullptr);
  // The tile's text, its popup and the agenda read the occurrence's times.
  EXPECT_EQ(item->getStartTimeString(drawnStart), DateTimeX::timeString(drawnStart));
  EXPECT_EQ(item->getTimeString(drawnStart),
            DateTimeX::timeString(drawnStart) + QStringLiteral(" - ") + DateTimeX::timeString(drawnEnd));
  EXPECT_EQ(item->startDate().toLocalTime().time(), drawnStart.time());
  authStateListenable().setValue(wasSignedIn);
}

} // namespace
} // namespace zarizo

namespace zarizo {
namespace {

// A short event is drawn half an hour long so it can be seen and gripped;
// what is read out of its tile is the event's own end, for each occurrence
// of a repeating one too.
TEST_F(EventItemSourceTest, ATileReadsOutTheEventsOwnEndNotTheDrawnOne) {
  const struct {
    int firstDay; // of March, at 07:30 local time
    int minutes;  // long
    const char *rule;
    const char *end; // read out for the tile on 5 March
  } cases[] = {
      {5, 15, nullptr, "07 45 AM"},
      {5, 1, nullptr, "07 31 AM"},
      {5, 60, nullptr, "08 30 AM"},
      {5, 0, nullptr, "07 30 AM"},
      {3, 15, "RRULE:FREQ=DAILY;COUNT=10", "07 45 AM"},
  };
  const auto utc = [](const QDateTime &local) { return local.toUTC().toString(Qt::ISODate).toStdString(); };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.firstDay << " " << c.minutes);
    const QDateTime start(QDate(2025, 3, c.firstDay), QTime(7, 30));
    Json event = timed("e1", utc(start).c_str(), utc(start.addSecs(60 * c.minutes)).c_str());
    event["summary"] = "Stand-up";
    if (c.rule)
      event["recurrence"] = Json::array({c.rule});
    EventItemSource source;
    source.setEvents({google(event)});
    std::vector<CalendarItem> records = AppointmentOps::generateCalendarItems(source, QString());
    const WallTime day = WallTime::fromFields(2025, 3, 5);
    const std::vector<CalendarItem> shown =
        AppointmentOps::getVisibleAppointments(day, day.endOfDay(), records, QString(), false);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(CalendarViewOps::getAppointmentSemanticsText(shown.front()),
              QStringLiteral("Stand-up 07 30 AM - %1 05/March/2025").arg(QLatin1String(c.end)));
    // What a tap or a tick hands on (a done occurrence keeps these times)
    // ends where the event does as well.
    const std::any detail = CalendarViewOps::getAppointmentDetail(shown.front());
    const EventEntity *item = std::any_cast<EventEntity>(&detail);
    ASSERT_NE(item, nullptr);
    const std::optional<QDateTime> end = item->editedEndTime() ? item->editedEndTime() : item->endDateTime();
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->toLocalTime().toString(QStringLiteral("hh mm AP")), QLatin1String(c.end));
  }
}

} // namespace
} // namespace zarizo
