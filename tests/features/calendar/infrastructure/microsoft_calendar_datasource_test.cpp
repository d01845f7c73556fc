#include "calendar_test_support.h"
#include "features/calendar/infrastructure/microsoft_calendar_datasource.h"

namespace zarizo {
namespace {

using test::CalendarSourceTest;

Json graphCalendar(const QString &id, bool canEdit) {
  Json c =
      Json::parse(R"({"id": "", "name": "Calendar", "color": "auto", "hexColor": "#0078d4", "changeKey": "ck",
      "isDefaultCalendar": false, "canShare": true, "canViewPrivateItems": true, "canEdit": true,
      "isTallyingResponses": true, "isRemovable": false,
      "owner": {"name": "Me", "address": "me@example.com"}})");
  c["id"] = id.toStdString();
  c["canEdit"] = canEdit;
  return c;
}

Json graphEvent(const QString &id, const char *type = "singleInstance") {
  Json e = test::graphEventSample();
  e["id"] = id.toStdString();
  e["type"] = type;
  e.erase("recurrence");
  return e;
}

class MicrosoftCalendarDatasourceTest : public CalendarSourceTest {
protected:
  MicrosoftCalendarDatasource source_{access_};
  const QDateTime from_ = QDateTime(QDate(2025, 9, 1), QTime(0, 0), QTimeZone::utc());
  const QDateTime to_ = QDateTime(QDate(2025, 10, 1), QTime(0, 0), QTimeZone::utc());
};

TEST_F(MicrosoftCalendarDatasourceTest, CalendarListFollowsNextLinks) {
  providers_.graphCalendars << graphCalendar(QStringLiteral("c1"), true)
                            << graphCalendar(QStringLiteral("c2"), false)
                            << graphCalendar(QStringLiteral("c3"), true);
  const auto lists = awaitTask(source_.fetchCalendarLists(pref_));
  ASSERT_TRUE(lists.isRight()) << lists.failure().messageText().toStdString();
  const QList<CalendarEntity> calendars = lists.value().value(QStringLiteral("me@example.com"));
  ASSERT_EQ(calendars.size(), 3);
  EXPECT_EQ(calendars[2].id, QStringLiteral("c3"));
  EXPECT_EQ(calendars[0].foregroundColor, QString());
  EXPECT_TRUE(*calendars[0].owned);
  EXPECT_FALSE(*calendars[1].modifiable);
  EXPECT_EQ(*calendars[0].defaultReminders, (QList<EventReminderEntity>{{QStringLiteral("app"), 30}}));
  EXPECT_EQ(calendars[0].type, CalendarEntityType::microsoft);
}

TEST_F(MicrosoftCalendarDatasourceTest, NextLinkToAnotherHostIsNotFollowed) {
  providers_.graphCalendars << graphCalendar(QStringLiteral("c1"), true)
                            << graphCalendar(QStringLiteral("c2"), true)
                            << graphCalendar(QStringLiteral("c3"), true);
  providers_.graphForeignLinkHost = QStringLiteral("https://graph.example.net");
  const auto lists = awaitTask(source_.fetchCalendarLists(pref_));
  ASSERT_TRUE(lists.isLeft());
  EXPECT_TRUE(lists.failure().messageText().contains(QStringLiteral("away from Graph")));
  struct LinkCase {
    const char *link;
    bool followed;
  };
  const QString root = server_.url().toString() + QStringLiteral("/v1.0");
  const LinkCase cases[] = {{"/me/events?$skip=2", true},
                            {"https://graph.microsoft.com/v1.0/me", false},
                            {"http://evil@127.0.0.1/v1.0/me", false}};
  for (const LinkCase &c : cases) {
    const QString link = QString::fromLatin1(c.link).startsWith(u'/') ? root + QString::fromLatin1(c.link)
                                                                      : QString::fromLatin1(c.link);
    EXPECT_EQ(source_.relativeLink(link).has_value(), c.followed) << c.link;
  }
}

TEST_F(MicrosoftCalendarDatasourceTest, WindowReadBatchesInTwentiesPagesAndMergesSeries) {
  QList<CalendarEntity> calendars;
  for (int i = 0; i < 25; ++i)
    calendars << calendar(QStringLiteral("cal/%1=").arg(i), CalendarEntityType::microsoft);
  const QString busy = calendars[0].id;
  providers_.graphEvents[busy] << graphEvent(QStringLiteral("e1")) << graphEvent(QStringLiteral("e2"))
                               << graphEvent(QStringLiteral("e3"));
  // A weekly series that began long before the window shows up through one
  // of its occurrences only.
  Json master = graphEvent(QStringLiteral("m+1="), "seriesMaster");
  master["recurrence"] = test::graphEventSample()["recurrence"];
  Json changed = graphEvent(QStringLiteral("x1"), "exception");
  changed["seriesMasterId"] = "m+1=";
  master["exceptionOccurrences"] = Json::array({changed});
  providers_.graphMasters.insert(QStringLiteral("m+1="), master);
  providers_.graphOccurrences[calendars[7].id]
      << Json::parse(R"({"id": "o1", "seriesMasterId": "m+1=", "type": "occurrence"})");

  const auto result = awaitTask(source_.fetchEventLists(calendars, from_, to_, pref_));
  ASSERT_TRUE(result.isRight()) << result.failure().messageText().toStdString();
  EXPECT_EQ(result.value().eventLists.value(busy).size(), 3);
  const QList<EventEntity> series = result.value().eventLists.value(calendars[7].id);
  ASSERT_EQ(series.size(), 2);
  EXPECT_EQ(*series[0].eventId(), QStringLiteral("m+1="));
  EXPECT_EQ(series[0].recurrence()->frequency, Frequency::weekly);
  EXPECT_EQ(*series[1].eventId(), QStringLiteral("x1"));
  EXPECT_EQ(*series[1].recurringEventId(), QStringLiteral("m+1="));

  // Event list and calendar view for 25 calendars, the series master, then
  // the second event-list page for the busy calendar alone (the view was
  // read whole with the first).
  EXPECT_EQ(providers_.graphBatchSizes, (std::vector<int>{20, 5, 20, 5, 1, 1}));
  // Ids travel percent-encoded inside every address.
  auto sent = [&](const QString &prefix, const QString &part) {
    return std::any_of(providers_.graphUrls.begin(), providers_.graphUrls.end(),
                       [&](const QString &url) { return url.startsWith(prefix) && url.contains(part); });
  };
  EXPECT_TRUE(sent(QStringLiteral("/me/calendars/cal%2F0%3D/events?"), QStringLiteral("skip=2")));
  EXPECT_TRUE(
      sent(QStringLiteral("/me/calendars/cal%2F0%3D/"
                          "events?$filter=start%2FdateTime%20ge%20%272025-09-01T00%3A00%3A00.000Z%27"),
           QStringLiteral("&$expand=calendar")));
  EXPECT_TRUE(sent(QStringLiteral("/me/events/m%2B1%3D?$select=allowNewTimeProposals%2Cattendees%2C"),
                   QStringLiteral("&$expand=exceptionOccurrences")));
  const QByteArray firstBatch = server_.requestsTo(QStringLiteral("/v1.0/$batch"))[0].body;
  EXPECT_TRUE(firstBatch.contains(R"(outlook.timezone=\"UTC\")"));
}

// A window whose events and calendar view run over many pages: every page
// of both is read and joined, the first pages as much as the last, and a
// series found on several view pages is listed once.
TEST_F(MicrosoftCalendarDatasourceTest, EveryPageOfTheEventsAndTheCalendarViewIsJoined) {
  const QString id = QStringLiteral("AAMkCalMain");
  QStringList singles;
  for (int i = 0; i < 7; ++i) {
    singles << QStringLiteral("single-%1").arg(i);
    providers_.graphEvents[id] << graphEvent(singles.back());
  }
  QStringList series;
  for (int i = 0; i < 3; ++i) {
    series << QStringLiteral("series-%1").arg(i);
    Json master = graphEvent(series.back(), "seriesMaster");
    master["recurrence"] = test::graphEventSample()["recurrence"];
    providers_.graphMasters.insert(series.back(), master);
  }
  // Seven occurrences over four view pages, each series on more than one.
  for (int i = 0; i < 7; ++i) {
    Json occurrence = {{"id", QStringLiteral("occ-%1").arg(i).toStdString()},
                       {"seriesMasterId", series[i % 3].toStdString()},
                       {"type", "occurrence"}};
    providers_.graphOccurrences[id] << occurrence;
  }

  const auto result =
      awaitTask(source_.fetchEventLists({calendar(id, CalendarEntityType::microsoft)}, from_, to_, pref_));
  ASSERT_TRUE(result.isRight()) << result.failure().messageText().toStdString();
  QStringList read;
  for (const EventEntity &e : result.value().eventLists.value(id))
    read << e.eventId().value_or(QString());
  QStringList expected = singles + series;
  expected.sort();
  QStringList once = read;
  once.removeDuplicates();
  once.sort();
  EXPECT_EQ(once, expected);
  EXPECT_EQ(read.size(), once.size()) << read.join(u' ').toStdString();
}

TEST_F(MicrosoftCalendarDatasourceTest, FailedBatchPartFailsTheAccountsRead) {
  providers_.graphEvents[QStringLiteral("c1")] << graphEvent(QStringLiteral("e1"));
  providers_.graphFailingRequests.insert(QStringLiteral("c2"));
  const auto result =
      awaitTask(source_.fetchEventLists({calendar(QStringLiteral("c1"), CalendarEntityType::microsoft),
                                         calendar(QStringLiteral("c2"), CalendarEntityType::microsoft)},
                                        from_, to_, pref_));
  ASSERT_TRUE(result.isLeft());
  EXPECT_TRUE(result.failure().messageText().contains(QStringLiteral("Backend failure")));
}

TEST_F(MicrosoftCalendarDatasourceTest, GraphEventSampleRoundTripsThroughTheBatch) {
  providers_.graphEvents[QStringLiteral("c1")] << test::graphEventSample();
  const auto result = awaitTask(
      source_.fetchEventsByIds(calendar(QStringLiteral("c1"), CalendarEntityType::microsoft),
                               {QStringLiteral("AAMkAGI2TG93AAA="), QStringLiteral("gone")}, pref_));
  ASSERT_TRUE(result.isRight());
  ASSERT_EQ(result.value().size(), 1);
  EXPECT_EQ(*result.value()[0].msEvent(), OutlookEventEntity::fromJson(test::graphEventSample()));
  EXPECT_EQ(EventEntity::fromJson(result.value()[0].toJson()).msEvent(), result.value()[0].msEvent());
}

TEST_F(MicrosoftCalendarDatasourceTest, WritesCheckTheStatus) {
  const EventEntity event(std::nullopt, OutlookEventEntity::fromJson(graphEvent(QStringLiteral("a/b="))),
                          calendar(QStringLiteral("c1"), CalendarEntityType::microsoft),
                          CalendarEntityType::microsoft);
  struct WriteCase {
    const char *name;
    int status;
    bool succeeds;
  };
  const WriteCase deletes[] = {{"refused", 403, false}, {"done", 204, true}};
  for (const WriteCase &c : deletes) {
    providers_.writeStatus = c.status;
    providers_.writeAnswer =
        Json::parse(R"({"error": {"code": "ErrorAccessDenied", "message": "Access is denied."}})");
    EXPECT_EQ(awaitTask(source_.deleteCalendar(event, pref_)).isRight(), c.succeeds) << c.name;
    EXPECT_EQ(server_.requests().back().rawTarget, QByteArray("/v1.0/me/calendars/c1/events/a%2Fb%3D"));
  }

  const WriteCase answers[] = {{"accepted", 202, true}, {"ok is not accepted", 200, false}};
  for (const WriteCase &c : answers) {
    providers_.writeStatus = c.status;
    const EventAttendeeEntity own{std::nullopt, std::nullopt, QStringLiteral("me@example.com"),
                                  std::nullopt, std::nullopt, EventAttendeeResponseStatus::tentative};
    const auto answered = awaitTask(source_.responseInvitation(event, own, event.calendar(), pref_));
    EXPECT_EQ(answered.isRight(), c.succeeds) << c.name;
    EXPECT_EQ(server_.requests().back().path,
              QStringLiteral("/v1.0/me/calendars/c1/events/a/b=/tentativelyAccept"));
    EXPECT_EQ(server_.requests().back().body, QByteArray(R"({"sendResponse":true})"));
  }

  providers_.writeStatus = 202;
  const EventEntity cancelled = event.copyWith({.status = QStringLiteral("cancelled")});
  EXPECT_TRUE(awaitTask(source_.updateCalendar(cancelled, std::nullopt, pref_)).isRight());
  EXPECT_TRUE(server_.requests().back().path.endsWith(QLatin1String("/cancel")));

  providers_.writeStatus = 200;
  providers_.writeAnswer = graphEvent(QStringLiteral("a/b="));
  const auto changed = awaitTask(source_.updateCalendar(event, std::nullopt, pref_));
  ASSERT_TRUE(changed.isRight());
  const Json body = Json::parse(server_.requests().back().body.toStdString());
  EXPECT_EQ(server_.requests().back().method, QByteArray("PATCH"));
  for (const char *absent : {"id", "bodyPreview", "changeKey", "organizer", "transactionId"})
    EXPECT_FALSE(body.contains(absent)) << absent;
}

TEST_F(MicrosoftCalendarDatasourceTest, CreateAndOccurrenceRead) {
  providers_.writeStatus = 201;
  providers_.writeAnswer = graphEvent(QStringLiteral("new"));
  const EventEntity event(std::nullopt, OutlookEventEntity::fromJson(graphEvent(QStringLiteral("local"))),
                          calendar(QStringLiteral("c1"), CalendarEntityType::microsoft),
                          CalendarEntityType::microsoft);
  const auto created = awaitTask(source_.insertCalendar(event, pref_));
  ASSERT_TRUE(created.isRight());
  EXPECT_EQ(*created.value().eventId(), QStringLiteral("new"));
  const Json body = Json::parse(server_.requests().back().body.toStdString());
  EXPECT_EQ(server_.requests().back().path, QStringLiteral("/v1.0/me/calendars/c1/events"));
  for (const char *absent : {"id", "iCalUId", "transactionId", "type", "webLink", "onlineMeeting"})
    EXPECT_FALSE(body.contains(absent)) << absent;
  EXPECT_EQ(body["subject"], "Planning");

  providers_.graphOccurrences[QStringLiteral("c1")] << graphEvent(QStringLiteral("occ"), "occurrence");
  const auto found = awaitTask(source_.getInstnace(
      calendar(QStringLiteral("c1"), CalendarEntityType::microsoft), pref_, QStringLiteral("m=1"), from_));
  ASSERT_TRUE(found.isRight());
  ASSERT_TRUE(found.value());
  EXPECT_EQ(*found.value()->eventId(), QStringLiteral("occ"));
  EXPECT_TRUE(server_.requests().back().rawTarget.startsWith(
      "/v1.0/me/calendars/c1/events/m%3D1/"
      "instances?startDateTime=2025-09-01T00%3A00%3A00.000Z&endDateTime=2025-09-01T00%3A01%3A00.000Z"));
  EXPECT_EQ(server_.requests().back().header("prefer"), MicrosoftCalendarDatasource::preferHeader());
  LocalPrefEntity noAccounts;
  EXPECT_TRUE(awaitTask(source_.getInstnace(calendar(QStringLiteral("c1"), CalendarEntityType::microsoft),
                                            noAccounts, QStringLiteral("m=1"), from_))
                  .isLeft());
}

// Graph reads a written time as the wall clock of the zone named beside it,
// whatever suffix it carries: a record's UTC time goes out as that zone's.
TEST(MicrosoftCalendarBodiesTest, ATimedStartIsWrittenAsTheWallClockOfItsZone) {
  struct TimedCase {
    const char *stored;
    const char *zone;
    const char *written;
    const char *writtenZone;
  };
  const TimedCase cases[] = {
      {"2025-12-07T17:45:00.000Z", "Asia/Tokyo", "2025-12-08T02:45:00.000", "Asia/Tokyo"},
      {"2025-07-01T08:00:00.000Z", "W. Europe Standard Time", "2025-07-01T10:00:00.000",
       "W. Europe Standard Time"},
      // Graph's own form is that zone's wall clock already.
      {"2025-07-01T08:00:00.0000000", "Europe/Berlin", "2025-07-01T08:00:00.000", "Europe/Berlin"},
      {"2025-03-04T09:30:00.000Z", "UTC", "2025-03-04T09:30:00.000", "UTC"},
      {"2025-03-04T09:30:00.000Z", "Nowhere/Unknown", "2025-03-04T09:30:00.000", "UTC"},
  };
  for (const TimedCase &c : cases) {
    const Json written = MicrosoftCalendarDatasource::toTimedJson(
        DateTimeTimeZone{QString::fromLatin1(c.stored), QString::fromLatin1(c.zone)});
    EXPECT_EQ(written["dateTime"], c.written) << c.stored << " " << c.zone;
    EXPECT_EQ(written["timeZone"], c.writtenZone) << c.zone;
  }
  OutlookEventEntity timed;
  timed.id = QStringLiteral("x");
  timed.start = DateTimeTimeZone{QStringLiteral("2025-12-07T17:45:00.000Z"), QStringLiteral("Asia/Tokyo")};
  timed.end = DateTimeTimeZone{QStringLiteral("2025-12-07T18:45:00.000Z"), QStringLiteral("Asia/Tokyo")};
  for (const Json &body :
       {MicrosoftCalendarDatasource::toCreateJson(timed), MicrosoftCalendarDatasource::toUpdateJson(timed)}) {
    EXPECT_EQ(body["start"]["dateTime"], "2025-12-08T02:45:00.000");
    EXPECT_EQ(body["end"]["dateTime"], "2025-12-08T03:45:00.000");
    EXPECT_EQ(body["end"]["timeZone"], "Asia/Tokyo");
  }
}

TEST(MicrosoftCalendarBodiesTest, AllDayStartIsTheDateInTheEventsZone) {
  struct AllDayCase {
    const char *stored;
    const char *zone;
    const char *written;
  };
  const AllDayCase cases[] = {
      {"2025-03-04T00:00:00.0000000", "UTC", "2025-03-04T00:00:00.000"},
      {"2025-03-03T23:00:00.000Z", "Europe/Berlin", "2025-03-04T00:00:00.000"},
      {"2025-03-04T05:00:00.000Z", "America/New_York", "2025-03-04T00:00:00.000"},
      {"2025-03-04T00:00:00.0000000", "W. Europe Standard Time", "2025-03-04T00:00:00.000"},
  };
  for (const AllDayCase &c : cases) {
    const Json written = MicrosoftCalendarDatasource::toAlldayJson(
        DateTimeTimeZone{QString::fromLatin1(c.stored), QString::fromLatin1(c.zone)});
    EXPECT_EQ(written["dateTime"], c.written) << c.stored << " " << c.zone;
    EXPECT_EQ(written["timeZone"], c.zone);
  }
  OutlookEventEntity allDay;
  allDay.id = QStringLiteral("x");
  allDay.isAllDay = true;
  allDay.start = DateTimeTimeZone{QStringLiteral("2025-03-04T00:00:00.0000000"), QStringLiteral("UTC")};
  EXPECT_THROW(MicrosoftCalendarDatasource::toCreateJson(allDay), JsonFormatError);
  allDay.end = DateTimeTimeZone{QStringLiteral("2025-03-05T00:00:00.0000000"), QStringLiteral("UTC")};
  const Json create = MicrosoftCalendarDatasource::toCreateJson(allDay);
  EXPECT_FALSE(create.contains("id"));
  EXPECT_EQ(create["end"]["dateTime"], "2025-03-05T00:00:00.000");
  // The day shown is the same whatever the device's own zone.
  const EventEntity shown(std::nullopt, allDay, CalendarEntity::fromJson(test::graphCalendarJson()),
                          CalendarEntityType::microsoft, std::nullopt, std::nullopt, true);
  EXPECT_EQ(shown.startDate(), QDateTime(QDate(2025, 3, 4), QTime(0, 0)));
}

} // namespace
} // namespace zarizo
