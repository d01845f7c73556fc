#include "calendar_samples.h"
#include "config/core/global_notifiers.h"
#include "features/calendar/domain/event_entity.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace zarizo {
namespace {

class EventEntityTest : public ::testing::Test {
protected:
  EventEntityTest() : wasSignedIn_(authStateListenable().value()) { authStateListenable().setValue(true); }
  ~EventEntityTest() override { authStateListenable().setValue(wasSignedIn_); }

  static EventEntity google(const Json &event) {
    return EventEntity(GcalEvent::fromJson(event), std::nullopt,
                       CalendarEntity::fromJson(test::googleCalendarJson()), CalendarEntityType::google);
  }
  static EventEntity graph(const Json &event) {
    return EventEntity(std::nullopt, OutlookEventEntity::fromJson(event),
                       CalendarEntity::fromJson(test::graphCalendarJson()), CalendarEntityType::microsoft);
  }
  static QString utcIso(const QDateTime &t) { return calendar_json::utcIso(t); }
  static QDateTime utc(const char *text) {
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
  }

  bool wasSignedIn_;
};

TEST_F(EventEntityTest, WrapperRoundTripsBothProviders) {
  for (const EventEntity &event : {google(test::googleEventSample()), graph(test::graphEventSample())}) {
    const EventEntity edited = event.copyWith({.editedStartTime = utc("2025-09-15T08:00:00Z")});
    const EventEntity back = EventEntity::fromJson(edited.toJson());
    EXPECT_EQ(back.storedGoogleEvent(), edited.storedGoogleEvent());
    EXPECT_EQ(back.msEvent(), edited.msEvent());
    EXPECT_EQ(back.calendar(), edited.calendar());
    EXPECT_FALSE(back.editedStartTime());
    EXPECT_FALSE(back.doNotApplyDateOffset());
    const Json wrapper = event.toJson();
    std::vector<std::string> keys;
    for (auto it = wrapper.begin(); it != wrapper.end(); ++it)
      keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"calendarType", "calendar", "googleEvent", "msEvent"}));
  }
  EXPECT_EQ(EventEntity::fromJson(graph(test::graphEventSample()).toJson()).type(),
            CalendarEntityType::microsoft);
}

TEST_F(EventEntityTest, WrapperWithoutKnownTypeNeedsAGoogleEvent) {
  Json wrapper = graph(test::graphEventSample()).toJson();
  wrapper["calendarType"] = "outlook";
  EXPECT_THROW(EventEntity::fromJson(wrapper), JsonFormatError);
  wrapper.erase("calendarType");
  EXPECT_THROW(EventEntity::fromJson(wrapper), JsonFormatError);
  wrapper["googleEvent"] = Json::parse(R"({"id": "a"})");
  EXPECT_EQ(EventEntity::fromJson(wrapper).type(), CalendarEntityType::google);
}

TEST_F(EventEntityTest, Identity) {
  EXPECT_EQ(google(Json::parse(R"({"id": "abc"})")).uniqueId(),
            QStringLiteral("abc-me@example.comme@example.com"));
  EXPECT_EQ(google(Json::object()).uniqueId(), QStringLiteral("null-me@example.comme@example.com"));
  EXPECT_EQ(graph(Json::parse(R"({"seriesMasterId": "m"})")).recurringEventId(), QStringLiteral("m"));
}

// Read once with the payload for the window merge, which leaves out an
// invitation every guest declined and keeps one with no guests at all.
TEST_F(EventEntityTest, EveryGuestDeclinedIsReadFromEitherPayload) {
  struct Case {
    const char *name;
    const char *google; // attendees as Google writes them
    const char *graph;  // the same as Graph writes them
    bool declined;
  } cases[] = {
      {"noGuests", R"([])", R"([])", false},
      {"oneDeclined", R"([{"responseStatus": "declined"}])", R"([{"status": {"response": "declined"}}])",
       true},
      {"oneOfTwoAccepted", R"([{"responseStatus": "declined"}, {"responseStatus": "accepted"}])",
       R"([{"status": {"response": "declined"}}, {"status": {"response": "accepted"}}])", false},
      {"noAnswerRead", R"([{"responseStatus": "declined"}, {"email": "x@example.com"}])",
       R"([{"status": {"response": "declined"}}, {"type": "required"}])", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(google(Json{{"id", "g"}, {"attendees", Json::parse(c.google)}}).everyGuestDeclined(),
              c.declined);
    EXPECT_EQ(graph(Json{{"id", "m"}, {"attendees", Json::parse(c.graph)}}).everyGuestDeclined(), c.declined);
  }
  EXPECT_FALSE(google(Json{{"id", "g"}}).everyGuestDeclined());
  EXPECT_FALSE(graph(Json{{"id", "m"}}).everyGuestDeclined());
}

TEST_F(EventEntityTest, EveryGoogleRecurrenceLineIsKept) {
  const EventEntity event = google(test::googleEventSample());
  EXPECT_EQ(*event.rrule(), QStringLiteral("RRULE:FREQ=WEEKLY;BYDAY=MO"));
  EXPECT_EQ(event.recurrence()->frequency, Frequency::weekly);
  const QStringList lines = event.googleEvent()->recurrence();
  ASSERT_EQ(lines.size(), 3);
  EXPECT_TRUE(lines[0].startsWith(QLatin1String("EXDATE")));
  EXPECT_TRUE(lines[1].startsWith(QLatin1String("RRULE:FREQ=WEEKLY")));
  EXPECT_TRUE(lines[2].startsWith(QLatin1String("RDATE")));
  // A new rule replaces the RRULE line and the dates stay with the series.
  const EventEntity daily = event.copyWith({.rrule = RecurrenceRule::fromString("RRULE:FREQ=DAILY")});
  const QStringList after = daily.storedGoogleEvent()->recurrence();
  ASSERT_EQ(after.size(), 3);
  EXPECT_EQ(after[1], QStringLiteral("RRULE:FREQ=DAILY"));
  EXPECT_TRUE(after[0].startsWith(QLatin1String("EXDATE")));
}

// A Graph date-time is the wall clock of the zone named beside it (an IANA
// or a Windows name, as Graph's own examples send them); a text with its
// own offset is that instant; no zone, or one nobody knows, is UTC.
TEST_F(EventEntityTest, GraphTimesAreReadInTheZoneTheyName) {
  const struct {
    const char *text, *zone;
    const char *instant;
  } cases[] = {
      {"2025-09-13T10:00:00.0000000", "UTC", "2025-09-13T10:00:00Z"},
      {"2025-09-13T10:00:00.0000000", "Pacific Standard Time", "2025-09-13T17:00:00Z"},
      {"2025-09-13T10:00:00.0000000", "America/Los_Angeles", "2025-09-13T17:00:00Z"},
      {"2025-01-13T10:00:00.0000000", "W. Europe Standard Time", "2025-01-13T09:00:00Z"},
      {"2024-05-01T10:00:00.0000000", "Asia/Tokyo", "2024-05-01T01:00:00Z"},
      {"2024-05-01T10:00:00.0000000", "Tokyo Standard Time", "2024-05-01T01:00:00Z"},
      {"2024-05-01T10:00:00.0000000Z", "Pacific Standard Time", "2024-05-01T10:00:00Z"},
      {"2024-05-01T10:00:00.000Z", "UTC", "2024-05-01T10:00:00Z"},
      {"2024-05-01T10:00:00+02:00", "UTC", "2024-05-01T08:00:00Z"},
      {"2024-05-01T10:00:00.0000000", "Nowhere Standard Time", "2024-05-01T10:00:00Z"},
      {"2024-05-01T10:00:00.0000000", nullptr, "2024-05-01T10:00:00Z"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " " << (c.zone ? c.zone : "(none)"));
    Json time{{"dateTime", c.text}};
    if (c.zone)
      time["timeZone"] = c.zone;
    Json event = Json::object();
    event["start"] = time;
    event["end"] = time;
    event["originalStart"] = c.text;
    if (c.zone)
      event["originalStartTimeZone"] = c.zone;
    event["exceptionOccurrences"] = Json::array({Json{{"start", time}}});
    const EventEntity e = graph(event);
    const QDateTime expected = utc(c.instant);
    EXPECT_EQ(e.startDate().timeSpec(), Qt::LocalTime);
    EXPECT_EQ(e.startDate().toUTC(), expected);
    EXPECT_EQ(e.endDate().toUTC(), expected);
    ASSERT_TRUE(e.startDateTime());
    EXPECT_EQ(e.startDateTime()->toUTC(), expected);
    ASSERT_TRUE(e.payloadStart().utcMsecs);
    EXPECT_EQ(*e.payloadStart().utcMsecs, expected.toMSecsSinceEpoch());
    ASSERT_TRUE(e.originalStartTime());
    EXPECT_EQ(e.originalStartTime()->toUTC(), expected);
    ASSERT_FALSE(e.exceptionDates().isEmpty());
    EXPECT_EQ(e.exceptionDates().front().toUTC(), expected);
  }
}

// An all-day Graph date is the day its wall clock names, in any zone; one
// written as a UTC instant is the day it is in its zone.
TEST_F(EventEntityTest, GraphAllDayDatesAreTheDayTheirZoneNames) {
  const struct {
    const char *text, *zone;
    QDate day;
  } cases[] = {
      {"2025-09-13T00:00:00.0000000", "UTC", QDate(2025, 9, 13)},
      {"2025-09-13T00:00:00.0000000", "Pacific Standard Time", QDate(2025, 9, 13)},
      {"2025-09-13T00:00:00.0000000", "Tokyo Standard Time", QDate(2025, 9, 13)},
      {"2025-09-12T22:00:00.000Z", "Europe/Berlin", QDate(2025, 9, 13)},
      {"2025-09-13T07:00:00.000Z", "Pacific Standard Time", QDate(2025, 9, 13)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " " << c.zone);
    const Json time{{"dateTime", c.text}, {"timeZone", c.zone}};
    EXPECT_EQ(graph_time::allDayDate(DateTimeTimeZone::fromJson(time)), c.day);
    Json event{{"isAllDay", true}, {"start", time}, {"end", time}};
    EXPECT_EQ(graph(event).startDate(), c.day.startOfDay());
  }
}

TEST_F(EventEntityTest, GoogleAllDayAndMissingTimes) {
  const EventEntity allDay =
      google(Json::parse(R"({"start": {"date": "2024-05-01"}, "end": {"date": "2024-05-02"}})"));
  EXPECT_EQ(allDay.startDate(), QDateTime(QDate(2024, 5, 1), QTime(0, 0)));
  EXPECT_EQ(allDay.endDate(), QDateTime(QDate(2024, 5, 2), QTime(0, 0)));
  EXPECT_TRUE(allDay.isAllDay());
  EXPECT_EQ(google(Json::parse(R"({"start": {}})")).startDate(), EventEntity::placeholderDateTime());
  EXPECT_EQ(graph(Json::object()).endDate(), EventEntity::placeholderDateTime());
}

// Ends are read once from the payload; a move must be read again, and a
// copy shares what it copied without seeing later moves of the original.
TEST_F(EventEntityTest, MovesAreReadAgainAndCopiesStayApart) {
  for (EventEntity event :
       {google(Json::parse(R"({"id": "g", "start": {"dateTime": "2025-09-13T08:00:00Z"},
                              "end": {"dateTime": "2025-09-13T09:00:00Z"}})")),
        graph(Json::parse(
            R"({"id": "m", "start": {"dateTime": "2025-09-13T08:00:00.0000000", "timeZone": "UTC"},
                              "end": {"dateTime": "2025-09-13T09:00:00.0000000", "timeZone": "UTC"}})"))}) {
    const EventEntity before = event;
    event.setDates(utc("2025-09-14T11:30:00Z"), false, utc("2025-09-14T10:00:00Z"), std::nullopt);
    EXPECT_EQ(event.startDate().toUTC(), utc("2025-09-14T10:00:00Z"));
    EXPECT_EQ(event.endDate().toUTC(), utc("2025-09-14T11:30:00Z"));
    EXPECT_EQ(event.startDateTime()->toUTC(), utc("2025-09-14T10:00:00Z"));
    EXPECT_EQ(*event.payloadStart().utcMsecs, utc("2025-09-14T10:00:00Z").toMSecsSinceEpoch());
    EXPECT_EQ(before.startDate().toUTC(), utc("2025-09-13T08:00:00Z"));
    EXPECT_NE(event, before);
    EXPECT_EQ(event.uniqueId(), before.uniqueId());
    // To a whole day: the date form replaces the instant.
    event.setDates(QDateTime(QDate(2025, 9, 16), QTime(0, 0)), true,
                   QDateTime(QDate(2025, 9, 15), QTime(0, 0)), std::nullopt);
    EXPECT_FALSE(event.payloadStart().utcMsecs);
    EXPECT_TRUE(event.isAllDay());
    if (event.type() == CalendarEntityType::google) {
      EXPECT_EQ(event.startDate(), QDateTime(QDate(2025, 9, 15), QTime(0, 0)));
    }
  }
}

// Forms the quick reading declines still read as before.
TEST_F(EventEntityTest, UncommonTimeFormsReadThroughTheFullReader) {
  Json fine = Json::object();
  fine["start"] = Json::parse(R"({"dateTime": "2024-05-01T10:00:00.1234567", "timeZone": "UTC"})");
  const EventEntity precise = graph(fine);
  // Read once at the start, it agrees with the full reader to the millisecond.
  if (precise.payloadStart().utcMsecs) {
    EXPECT_EQ(*precise.payloadStart().utcMsecs, utc("2024-05-01T10:00:00.123Z").toMSecsSinceEpoch());
  }
  EXPECT_EQ(precise.startDate().toUTC().toString(Qt::ISODate), QStringLiteral("2024-05-01T10:00:00Z"));
  Json offset = Json::object();
  offset["start"] = Json::parse(R"({"dateTime": "2024-05-01T10:00:00+02:00", "timeZone": "UTC"})");
  EXPECT_EQ(graph(offset).startDate().toUTC(), utc("2024-05-01T08:00:00Z"));
  // Google keeps one canonical UTC form, whatever offset it was given.
  const EventEntity google_ = google(Json::parse(R"({"start": {"dateTime": "2024-05-01T12:00:00+02:00"}})"));
  EXPECT_TRUE(google_.payloadStart().utcMsecs);
  EXPECT_EQ(google_.startDate().toUTC(), utc("2024-05-01T10:00:00Z"));
}

TEST_F(EventEntityTest, SignedOutShiftAppliesToSampleEventsOnly) {
  const EventEntity event = google(Json::parse(R"({"start": {"dateTime": "2025-09-13T08:00:00Z"}})"));
  const QDateTime signedIn = event.startDate();
  authStateListenable().setValue(false);
  EXPECT_NE(event.startDate(), signedIn);
  EXPECT_EQ(event.copyWith({}).startDate(), signedIn);
  EXPECT_EQ(event.copyWith({.editedStartTime = utc("2025-01-01T00:00:00Z")}).startDate(), signedIn);
}

TEST_F(EventEntityTest, OwnAnswerMatchesAddressWithoutCase) {
  Json event = Json::parse(R"({"attendees": [{"email": "ME@example.com", "responseStatus": "declined"}]})");
  EXPECT_TRUE(google(event).isDeclined());
  EXPECT_TRUE(graph(test::graphEventSample()).isRequest());
}

// The calendar's own guest is the first whose address is the calendar's,
// read whole; an event without it has none.
TEST_F(EventEntityTest, OwnAttendeeIsTheFirstWithTheCalendarsAddress) {
  const EventEntity own = google(Json::parse(
      R"({"attendees": [{"email": "ada@example.com", "responseStatus": "accepted"},
                        {"displayName": "Me", "email": "Me@Example.com", "responseStatus": "tentative",
                         "comment": "late", "organizer": true},
                        {"email": "me@example.com", "responseStatus": "declined"}]})"));
  const std::optional<EventAttendeeEntity> found = own.ownAttendee();
  ASSERT_TRUE(found);
  EXPECT_EQ(found->displayName, QStringLiteral("Me"));
  EXPECT_EQ(found->comment, QStringLiteral("late"));
  EXPECT_EQ(found->organizer, true);
  EXPECT_TRUE(own.isMaybe());
  EXPECT_FALSE(own.isDeclined());
  // Addresses a letter off, a letter short or long, or with an accent are others'.
  for (const char *none : {R"({"attendees": [{"email": "ada@example.com"}, {"displayName": "Me"}]})",
                           R"({"attendees": [{"email": "mé@example.com"}, {"email": "me@example.co"},
                                             {"email": "me@example.comm"}, {"email": "ne@example.com"},
                                             {"email": 7}]})",
                           R"({"attendees": []})", R"({"summary": "alone"})"}) {
    EXPECT_FALSE(google(Json::parse(none)).ownAttendee()) << none;
    EXPECT_FALSE(google(Json::parse(none)).isRequest()) << none;
  }
}

TEST_F(EventEntityTest, AttendeeWriteBackKeepsWhatItDoesNotChange) {
  const EventEntity g = google(test::googleEventSample());
  QList<EventAttendeeEntity> attendees = g.attendees();
  attendees[0] = attendees[0].copyWith(EventAttendeeResponseStatus::declined);
  const Json written = g.copyWith({.attendees = attendees}).storedGoogleEvent()->value("attendees");
  EXPECT_EQ(written[0]["responseStatus"], "declined");
  EXPECT_EQ(written[0]["optional"], true);
  EXPECT_EQ(written[0]["additionalGuests"], 1);
  EXPECT_EQ(written[1]["self"], true);

  const EventEntity m = graph(test::graphEventSample());
  QList<EventAttendeeEntity> msAttendees = m.attendees();
  msAttendees[1] = msAttendees[1].copyWith(EventAttendeeResponseStatus::accepted);
  const QList<Json> msWritten = *m.copyWith({.attendees = msAttendees}).msEvent()->attendees;
  EXPECT_EQ(msWritten[1]["type"], "optional");
  EXPECT_EQ(msWritten[1]["status"]["response"], "accepted");
  EXPECT_EQ(msWritten[0]["status"]["response"], "tentativelyAccepted");
}

TEST_F(EventEntityTest, GoogleCopyRules) {
  const EventEntity source = google(Json::parse(
      R"({"id": "a", "sequence": 3, "start": {"date": "2025-09-15"}, "end": {"date": "2025-09-16"},
          "attachments": [{"fileId": "f"}], "reminders": {"useDefault": true}})"));
  const EventEntity plain = source.copyWith({});
  EXPECT_EQ(*plain.storedGoogleEvent()->sequence(), 4);
  EXPECT_TRUE(plain.doNotApplyDateOffset());
  EXPECT_EQ(plain.storedGoogleEvent()->start(), source.storedGoogleEvent()->start());

  const QDateTime at = QDateTime(QDate(2025, 9, 20), QTime(9, 0));
  EXPECT_EQ(source.copyWith({.startDate = at}).storedGoogleEvent()->start()->dateTime, at.toUTC());
  EXPECT_EQ(source.copyWith({.isAllDay = true, .startDate = at}).storedGoogleEvent()->start()->date,
            at.date());

  EXPECT_FALSE(source.copyWith({.id = QString()}).storedGoogleEvent()->id());
  EXPECT_FALSE(source.copyWith({.id = QStringLiteral("b"), .removeId = true}).storedGoogleEvent()->id());
  const EventEntity emptyLists = source.copyWith(
      {.attachments = QList<EventAttachmentEntity>{}, .reminders = QList<EventReminderEntity>{}});
  EXPECT_EQ(emptyLists.attachments().size(), 1);
  EXPECT_EQ(emptyLists.storedGoogleEvent()->value("reminders"),
            source.storedGoogleEvent()->value("reminders"));

  const EventEntity meet = source.copyWith({.conferenceLink = QStringLiteral("added")});
  const Json request = meet.storedGoogleEvent()->value("conferenceData")["createRequest"];
  EXPECT_EQ(request["conferenceSolutionKey"]["type"], "hangoutsMeet");
  EXPECT_NE(request["requestId"], source.copyWith({.conferenceLink = QStringLiteral("added")})
                                      .storedGoogleEvent()
                                      ->value("conferenceData")["createRequest"]["requestId"]);
  EXPECT_FALSE(source.copyWith({.forceConferenceDataToNull = true, .conferenceLink = QStringLiteral("added")})
                   .storedGoogleEvent()
                   ->has("conferenceData"));
  EXPECT_FALSE(
      source.copyWith({.rrule = RecurrenceRule::fromString("RRULE:FREQ=DAILY"), .removeRecurrence = true})
          .storedGoogleEvent()
          ->has("recurrence"));

  const EventEntity deleted =
      google(Json::parse(R"({"id": "a", "sequence": 2, "summary": "x"})")).copyDeletedWith();
  EXPECT_EQ(
      deleted.storedGoogleEvent()->toMap().dump(),
      Json::parse(R"({"id": "a", "kind": "calendar#event", "sequence": 3, "status": "cancelled"})").dump());
}

TEST_F(EventEntityTest, GraphCopyRules) {
  const EventEntity source = graph(Json::parse(
      R"({"id": "g", "isCancelled": true, "hasAttachments": true, "attachments": [{"id": "f"}],
          "start": {"dateTime": "2025-09-15T08:00:00.0000000", "timeZone": "Europe/Berlin"},
          "recurrence": {"pattern": {"type": "daily", "interval": 1}, "range": {"type": "noEnd", "startDate": "2025-09-15"}}})"));
  EXPECT_EQ(*source.copyWith({.id = QString()}).msEvent()->id, QString());
  EXPECT_TRUE(*source.copyWith({.status = QStringLiteral("confirmed")}).msEvent()->isCancelled);
  const EventEntity emptied = source.copyWith({.attachments = QList<EventAttachmentEntity>{}});
  EXPECT_TRUE(emptied.msEvent()->attachments->isEmpty());
  EXPECT_FALSE(emptied.msEvent()->hasAttachments);
  const QDateTime at = QDateTime(QDate(2025, 9, 20), QTime(9, 30), QTimeZone::utc());
  const EventEntity moved =
      source.copyWith({.rrule = RecurrenceRule::fromString("RRULE:FREQ=WEEKLY"), .startDate = at});
  EXPECT_EQ(*moved.msEvent()->start,
            (DateTimeTimeZone{QStringLiteral("2025-09-20T09:30:00.000Z"), QStringLiteral("Europe/Berlin")}));
  EXPECT_EQ(*moved.msEvent()->recurrence->pattern->type, QStringLiteral("weekly"));
  EXPECT_EQ(*moved.msEvent()->recurrence->range->recurrenceTimeZone, QStringLiteral("Europe/Berlin"));
  EXPECT_FALSE(
      source.copyWith({.rrule = RecurrenceRule::fromString("RRULE:FREQ=DAILY"), .removeRecurrence = true})
          .msEvent()
          ->recurrence);
  const EventEntity deleted = graph(Json::object()).copyDeletedWith();
  EXPECT_EQ(deleted.msEvent()->toJson().dump(), R"({"id":"","isCancelled":true,"transactionId":"0"})");
}

TEST_F(EventEntityTest, Reminders) {
  EXPECT_FALSE(google(Json::parse(R"({"reminders": {"useDefault": true}})")).reminders());
  const auto graphReminders =
      graph(Json::parse(R"({"isReminderOn": false, "reminderMinutesBeforeStart": 15})")).reminders();
  ASSERT_TRUE(graphReminders);
  EXPECT_EQ(graphReminders->front(), (EventReminderEntity{QStringLiteral("app"), 15}));
  EXPECT_EQ(EventReminderEntity::fromJson(Json::parse(R"({"minutes": 10.7})")).toJson().dump(),
            R"({"minutes":10})");
}

TEST_F(EventEntityTest, GraphExceptionDates) {
  const EventEntity series = graph(Json::parse(
      R"({"start": {"dateTime": "2025-09-15T08:00:00.0000000", "timeZone": "UTC"},
          "cancelledOccurrences": ["OID.AAMk=.2025-09-22", "OID.AAMk=.2025-09-22"],
          "exceptionOccurrences": [{"start": {"dateTime": "2025-09-29T09:00:00.0000000"}}]})"));
  const QList<QDateTime> dates = series.exceptionDates();
  ASSERT_EQ(dates.size(), 2);
  EXPECT_EQ(dates[0].toUTC(), utc("2025-09-29T09:00:00Z"));
  EXPECT_EQ(dates[1].toUTC(), utc("2025-09-22T08:00:00Z"));
  EXPECT_TRUE(google(test::googleEventSample()).exceptionDates().isEmpty());
}

TEST_F(EventEntityTest, TimeTextsNearADate) {
  struct TextCase {
    const char *event;
    QDateTime drawnAt;
    const char *start;
    const char *range;
  };
  auto local = [](int y, int m, int d, int h) { return QDateTime(QDate(y, m, d), QTime(h, 0)); };
  auto at = [](const QDateTime &t) { return utcIso(t).toStdString(); };
  const std::string weekly = R"({"recurrence": ["RRULE:FREQ=WEEKLY;BYDAY=MO"], "start": {"dateTime": ")" +
                             at(local(2025, 1, 6, 9)) + R"("}, "end": {"dateTime": ")" +
                             at(local(2025, 1, 6, 10)) + R"("}})";
  const std::string night = R"({"start": {"dateTime": ")" + at(local(2025, 9, 13, 23)) +
                            R"("}, "end": {"dateTime": ")" + at(local(2025, 9, 14, 1)) + R"("}})";
  const std::string days = R"({"start": {"dateTime": ")" + at(local(2025, 9, 13, 9)) +
                           R"("}, "end": {"dateTime": ")" + at(local(2025, 9, 15, 10)) + R"("}})";
  const TextCase cases[] = {
      {weekly.c_str(), local(2025, 9, 15, 9), "9 AM", "9 AM - 10 AM"},
      {night.c_str(), local(2025, 9, 13, 23), "11 PM", "11 PM - 1 AM"},
      {days.c_str(), local(2025, 9, 13, 9), "9 AM",
       "Sat, Sep 13, 2025 \u2022 9 AM - Mon, Sep 15, 2025 \u2022 10 AM"},
      {R"({"start": {"date": "2025-09-13"}, "end": {"date": "2025-09-14"}})", local(2025, 9, 13, 0), "12 AM",
       "All day"},
  };
  for (const TextCase &c : cases) {
    const EventEntity event = google(Json::parse(c.event));
    EXPECT_EQ(event.getStartTimeString(c.drawnAt), QString::fromUtf8(c.start)) << c.event;
    EXPECT_EQ(event.getTimeString(c.drawnAt), QString::fromUtf8(c.range)) << c.event;
  }
  EXPECT_EQ(*google(Json::object()).backgroundColor(), QColor(0x9f, 0xe1, 0xe7));
}

TEST_F(EventEntityTest, BuiltFromEditorInput) {
  EventEntityInput input;
  input.calendar = CalendarEntity::fromJson(test::graphCalendarJson());
  input.calendarType = CalendarEntityType::microsoft;
  input.start = utc("2025-09-15T08:00:00Z");
  input.end = utc("2025-09-15T09:00:00Z");
  input.eventId = QStringLiteral("e1");
  input.timeZone = QStringLiteral("Europe/Berlin");
  input.title = QStringLiteral("Planning");
  input.reminders = {{QStringLiteral("app"), 30}, {QStringLiteral("app"), 10}};
  input.conferenceLink = QStringLiteral("added");
  const OutlookEventEntity ms = *EventEntity::create(input).msEvent();
  EXPECT_EQ(*ms.reminderMinutesBeforeStart, 10);
  EXPECT_EQ(*ms.onlineMeetingProvider, OnlineMeetingProviderType::unknown);
  EXPECT_EQ(*ms.start->dateTime, QStringLiteral("2025-09-15T08:00:00.000Z"));

  input.calendarType = CalendarEntityType::google;
  input.calendar = CalendarEntity::fromJson(test::googleCalendarJson());
  input.isAllDay = true;
  input.rrule = RecurrenceRule::fromString("RRULE:FREQ=WEEKLY;UNTIL=20251231T000000Z");
  const GcalEvent g = *EventEntity::create(input).storedGoogleEvent();
  EXPECT_EQ(g.start()->date, input.start.toLocalTime().date());
  EXPECT_EQ(g.recurrence(), QStringList{QStringLiteral("RRULE:FREQ=WEEKLY;UNTIL=20251231T000000Z")});
  EXPECT_EQ(g.value("reminders")["useDefault"], false);
  EXPECT_EQ(g.value("conferenceData")["createRequest"]["conferenceSolutionKey"]["type"], "hangoutsMeet");
}

// The editors' texts read the wall clock of the device, whatever zone the
// value arrives in.
TEST(EventEntityEditorTexts, DayAndTimesOfTheLocalWallClock) {
  const struct {
    QDateTime local;
    const char *day;
    const char *time;
    const char *withMinutes;
  } cases[] = {
      {QDateTime(QDate(2025, 9, 13), QTime(15, 5)), "Sat, Sep 13", "3:05 PM", "3:05 PM"},
      {QDateTime(QDate(2025, 9, 14), QTime(9, 0)), "Sun, Sep 14", "9 AM", "9:00 AM"},
      {QDateTime(QDate(2025, 12, 31), QTime(0, 30)), "Wed, Dec 31", "12:30 AM", "12:30 AM"},
  };
  for (const auto &c : cases)
    for (const QDateTime &given : {c.local, c.local.toUTC()}) {
      EXPECT_EQ(EventEntity::getDateForEditSimple(given), QString::fromLatin1(c.day));
      EXPECT_EQ(EventEntity::getTimeForEdit(given), QString::fromLatin1(c.time));
      EXPECT_EQ(EventEntity::getTimeForEditWithMinutes(given), QString::fromLatin1(c.withMinutes));
    }
}

} // namespace
} // namespace zarizo
