#include "calendar_test_support.h"
#include "features/calendar/infrastructure/google_calendar_datasource.h"
#include "features/common/api/page_walk.h"

namespace zarizo {
namespace {

using test::CalendarSourceTest;

class GoogleCalendarDatasourceTest : public CalendarSourceTest {
protected:
  GoogleCalendarDatasource source_{access_};
  const QDateTime from_ = QDateTime(QDate(2025, 9, 1), QTime(0, 0), QTimeZone::utc());
  const QDateTime to_ = QDateTime(QDate(2025, 10, 1), QTime(0, 0), QTimeZone::utc());

  static Json event(const QString &id) {
    Json e = test::googleEventSample();
    e["id"] = id.toStdString();
    e.erase("recurrence");
    return e;
  }
};

TEST_F(GoogleCalendarDatasourceTest, CalendarListFollowsEveryPage) {
  const char *entries[] = {
      R"({"kind": "calendar#calendarListEntry", "id": "me@example.com", "summary": "Me", "backgroundColor": "#9fe1e7",
          "foregroundColor": "#000000", "accessRole": "owner", "defaultReminders": [{"method": "popup", "minutes": 10}]})",
      R"({"id": "team@group.calendar.google.com", "summary": "Team", "backgroundColor": "#16a765",
          "foregroundColor": "#000000", "accessRole": "reader"})",
      R"({"id": "nofg@group.calendar.google.com", "summary": "No colour", "backgroundColor": "#16a765"})",
      R"({"id": "holidays@group.v.calendar.google.com", "summary": "Holidays", "backgroundColor": "#a47ae2",
          "foregroundColor": "#000000", "accessRole": "writer"})"};
  for (const char *entry : entries)
    providers_.googleCalendarList << Json::parse(entry);
  const auto lists = awaitTask(source_.fetchCalendarLists(pref_));
  ASSERT_TRUE(lists.isRight()) << lists.failure().messageText().toStdString();
  const QList<CalendarEntity> calendars = lists.value().value(QStringLiteral("me@example.com"));
  ASSERT_EQ(calendars.size(), 3);
  EXPECT_EQ(calendars[0].defaultReminders->front(), (EventReminderEntity{QStringLiteral("popup"), 10}));
  EXPECT_TRUE(*calendars[0].owned);
  EXPECT_FALSE(*calendars[1].modifiable);
  EXPECT_EQ(calendars[2].id, QStringLiteral("holidays@group.v.calendar.google.com"));
  EXPECT_TRUE(*calendars[2].modifiable);
  EXPECT_EQ(server_.requestsTo(QStringLiteral("/calendar/v3/users/me/calendarList")).size(), 2u);
  EXPECT_EQ(server_.requests()[0].header("authorization"), QByteArray("Bearer token-me@example.com"));
}

TEST_F(GoogleCalendarDatasourceTest, WindowReadFollowsPagesPerCalendar) {
  const QString busy = QStringLiteral("me@example.com");
  const QString odd = QStringLiteral("ops/on call#1&2@group.calendar.google.com");
  for (int i = 0; i < 600; ++i)
    providers_.googleEvents[busy] << event(QStringLiteral("e%1").arg(i));
  Json series = test::googleEventSample();
  series["id"] = "series";
  providers_.googleEvents[odd] << series << event(QStringLiteral("o1"));
  const QList<CalendarEntity> calendars{calendar(busy, CalendarEntityType::google),
                                        calendar(odd, CalendarEntityType::google),
                                        calendar(QStringLiteral("x"), CalendarEntityType::microsoft)};

  const auto result = awaitTask(source_.fetchEventLists(calendars, from_, to_, pref_));
  ASSERT_TRUE(result.isRight()) << result.failure().messageText().toStdString();
  EXPECT_EQ(result.value().eventLists.value(busy).size(), 600);
  ASSERT_EQ(result.value().eventLists.value(odd).size(), 2);
  EXPECT_TRUE(result.value().extra.isEmpty());
  ASSERT_EQ(providers_.googleBatches.size(), 3u);
  EXPECT_EQ(providers_.googleBatches[0], (QStringList{busy, odd}));
  EXPECT_EQ(providers_.googleBatches[1], QStringList{busy});
  EXPECT_EQ(providers_.googleBatches[2], QStringList{busy});

  // The series keeps its exception and extra dates next to its rule.
  const QStringList lines = result.value().eventLists.value(odd)[0].storedGoogleEvent()->recurrence();
  ASSERT_EQ(lines.size(), 3);
  EXPECT_TRUE(lines[0].startsWith(QLatin1String("EXDATE")));
  EXPECT_TRUE(lines[1].startsWith(QLatin1String("RRULE:FREQ=WEEKLY")));

  const QByteArray firstBatch = server_.requestsTo(QStringLiteral("/batch/calendar/v3"))[0].body;
  EXPECT_TRUE(
      firstBatch.contains("GET /calendar/v3/calendars/ops%2Fon%20call%231%262%40group.calendar.google.com/"
                          "events?timeMin=2025-09-01T00%3A00%3A00.000Z&timeMax=2025-10-01T00%3A00%3A00.000Z"
                          "&showHiddenInvitations=false&maxResults=250"));
  EXPECT_TRUE(
      server_.requestsTo(QStringLiteral("/batch/calendar/v3"))[1].body.contains("&pageToken=p%26%2B250"));
}

TEST_F(GoogleCalendarDatasourceTest, APagingThatNeverEndsIsCutOffAndFails) {
  using Paging = test::FakeCalendarProviders::Paging;
  providers_.googleCalendarList << Json::parse(R"({"id": "me@example.com", "summary": "Me"})");
  providers_.googleEvents[QStringLiteral("me@example.com")] << event(QStringLiteral("a"));
  struct Case {
    const char *name;
    Paging paging;
    std::size_t listRequests; // calendar list pages read
    std::size_t batches;      // event pages read
  } cases[] = {
      {"a new token on every page", Paging::endless, std::size_t(PageWalk::maxPages),
       std::size_t(PageWalk::maxPages)},
      {"the same token again", Paging::repeating, 2, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    server_.clearRequests();
    providers_.googleBatches.clear();
    providers_.googlePaging = c.paging;
    const auto lists = awaitTask(source_.fetchCalendarLists(pref_));
    ASSERT_TRUE(lists.isLeft());
    EXPECT_TRUE(lists.failure().messageText().contains(QStringLiteral("does not end")));
    EXPECT_EQ(server_.requestsTo(QStringLiteral("/calendar/v3/users/me/calendarList")).size(),
              c.listRequests);

    const auto events = awaitTask(source_.fetchEventLists(
        {calendar(QStringLiteral("me@example.com"), CalendarEntityType::google)}, from_, to_, pref_));
    ASSERT_TRUE(events.isLeft());
    EXPECT_TRUE(events.failure().messageText().contains(QStringLiteral("does not end")));
    EXPECT_EQ(providers_.googleBatches.size(), c.batches);
  }
}

TEST_F(GoogleCalendarDatasourceTest, FailedPartFailsTheReadInsteadOfDroppingTheCalendar) {
  providers_.googleEvents[QStringLiteral("me@example.com")] << event(QStringLiteral("a"));
  providers_.googleEvents[QStringLiteral("team@example.com")] << event(QStringLiteral("b"));
  providers_.googleFailingCalendars.insert(QStringLiteral("team@example.com"));
  const auto result = awaitTask(
      source_.fetchEventLists({calendar(QStringLiteral("me@example.com"), CalendarEntityType::google),
                               calendar(QStringLiteral("team@example.com"), CalendarEntityType::google)},
                              from_, to_, pref_));
  ASSERT_TRUE(result.isLeft());
  EXPECT_TRUE(result.failure().messageText().contains(QStringLiteral("team@example.com")));
  EXPECT_TRUE(result.failure().messageText().contains(QStringLiteral("Rate Limit Exceeded")));
}

TEST_F(GoogleCalendarDatasourceTest, EventsByIdsMatchPartsByContentId) {
  const QString calendarId = QStringLiteral("me@example.com");
  providers_.googleEvents[calendarId] << event(QStringLiteral("a")) << event(QStringLiteral("b/c"));
  const auto result = awaitTask(
      source_.fetchEventsByIds(calendar(calendarId, CalendarEntityType::google),
                               {QStringLiteral("b/c"), QStringLiteral("gone"), QStringLiteral("a")}, pref_));
  ASSERT_TRUE(result.isRight());
  ASSERT_EQ(result.value().size(), 2);
  EXPECT_EQ(*result.value()[0].eventId(), QStringLiteral("b/c"));
  EXPECT_EQ(*result.value()[1].eventId(), QStringLiteral("a"));
  EXPECT_EQ(result.value()[1].storedGoogleEvent()->toMap(),
            GcalEvent::fromJson(event(QStringLiteral("a"))).toMap());
}

TEST_F(GoogleCalendarDatasourceTest, InsertSendsTheDocumentedEventAndKeepsOurTimes) {
  const EventEntity sent(GcalEvent::fromJson(test::googleEventSample()), std::nullopt,
                         calendar(QStringLiteral("me@example.com"), CalendarEntityType::google),
                         CalendarEntityType::google);
  Json answered = test::googleEventSample();
  answered["start"] = Json::parse(R"({"dateTime": "2025-09-15T10:00:00+02:00", "timeZone": "Europe/Paris"})");
  providers_.writeAnswer = answered;
  const auto result = awaitTask(source_.insertCalendar(sent, pref_));
  ASSERT_TRUE(result.isRight()) << result.failure().messageText().toStdString();
  EXPECT_EQ(result.value().storedGoogleEvent()->toMap().dump(), sent.googleEvent()->toMap().dump());

  const test::FakeRequest &request = server_.requests().back();
  EXPECT_EQ(request.method, QByteArray("POST"));
  EXPECT_EQ(request.path, QStringLiteral("/calendar/v3/calendars/me@example.com/events"));
  EXPECT_EQ(request.query.queryItemValue(QStringLiteral("conferenceDataVersion")), QStringLiteral("1"));
  EXPECT_EQ(request.query.queryItemValue(QStringLiteral("sendUpdates")), QStringLiteral("all"));
  const Json body = Json::parse(request.body.toStdString());
  EXPECT_EQ(body["recurrence"].size(), 3u);
  EXPECT_EQ(body["attendees"][0]["optional"], true);
}

TEST_F(GoogleCalendarDatasourceTest, RefusedWritesAreFailures) {
  const EventEntity event(GcalEvent::fromJson(Json::parse(R"({"id": "a/b"})")), std::nullopt,
                          calendar(QStringLiteral("me@example.com"), CalendarEntityType::google),
                          CalendarEntityType::google);
  providers_.writeStatus = 403;
  providers_.writeAnswer = Json::parse(R"({"error": {"code": 403, "message": "Forbidden"}})");
  EXPECT_TRUE(awaitTask(source_.deleteCalendar(event, pref_)).isLeft());
  EXPECT_TRUE(server_.requests().back().rawTarget.startsWith(
      "/calendar/v3/calendars/me%40example.com/events/a%2Fb?"));
  providers_.writeStatus = 204;
  const auto deleted = awaitTask(source_.deleteCalendar(event, pref_));
  ASSERT_TRUE(deleted.isRight());
  EXPECT_EQ(deleted.value(), event);

  LocalPrefEntity noAccounts;
  const std::size_t before = server_.requests().size();
  EXPECT_TRUE(awaitTask(source_.deleteCalendar(event, noAccounts)).isLeft());
  EXPECT_EQ(server_.requests().size(), before);
}

TEST_F(GoogleCalendarDatasourceTest, InvitationAnswerSendsOnlyOurEntryWithItsOtherProperties) {
  Json sample = test::googleEventSample();
  sample["attendees"][1]["email"] = "ME@example.com";
  const EventEntity event(GcalEvent::fromJson(sample), std::nullopt,
                          calendar(QStringLiteral("me@example.com"), CalendarEntityType::google),
                          CalendarEntityType::google);
  providers_.writeAnswer = sample;
  const EventAttendeeEntity own = event.ownAttendee()->copyWith(EventAttendeeResponseStatus::tentative);
  const auto result = awaitTask(source_.responseInvitation(event, own, event.calendar(), pref_));
  ASSERT_TRUE(result.isRight());
  const test::FakeRequest &request = server_.requests().back();
  EXPECT_EQ(request.method, QByteArray("PATCH"));
  const Json body = Json::parse(request.body.toStdString());
  EXPECT_EQ(body.dump(), Json::parse(R"({"attendees": [{"email": "ME@example.com", "organizer": true,
      "responseStatus": "tentative", "self": true}], "attendeesOmitted": true})")
                             .dump());
}

TEST_F(GoogleCalendarDatasourceTest, WithoutATokenSourceNothingIsSent) {
  CalendarApiAccess unwired = access_;
  unwired.accessToken = nullptr;
  GoogleCalendarDatasource source(unwired);
  const auto lists = awaitTask(source.fetchCalendarLists(pref_));
  ASSERT_TRUE(lists.isLeft());
  EXPECT_TRUE(lists.failure().isUnauthorized());
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(GoogleCalendarDatasourceTest, OccurrenceReadAndReplaceAddresses) {
  const QString calendarId = QStringLiteral("me@example.com");
  Json occurrence = event(QStringLiteral("s_20250915T080000Z"));
  occurrence["recurringEventId"] = "s";
  providers_.googleEvents[calendarId] << occurrence;
  const QDateTime at = QDateTime(QDate(2025, 9, 15), QTime(8, 0), QTimeZone::utc());
  const auto found = awaitTask(
      source_.getInstnace(calendar(calendarId, CalendarEntityType::google), pref_, QStringLiteral("s"), at));
  ASSERT_TRUE(found.isRight());
  ASSERT_TRUE(found.value());
  EXPECT_EQ(*found.value()->eventId(), QStringLiteral("s_20250915T080000Z"));
  EXPECT_EQ(server_.requests().back().query.queryItemValue(QStringLiteral("timeMax"), QUrl::FullyDecoded),
            QStringLiteral("2025-09-15T08:01:00.000Z"));
  // An account that is no longer connected has no occurrence to give.
  const auto none =
      awaitTask(source_.getInstnace(calendar(QStringLiteral("other"), CalendarEntityType::google)
                                        .copyWith({.email = QStringLiteral("gone@example.com")}),
                                    pref_, QStringLiteral("s"), at));
  ASSERT_TRUE(none.isRight());
  EXPECT_FALSE(none.value());

  providers_.writeAnswer = event(QStringLiteral("a"));
  const EventEntity moved(GcalEvent::fromJson(event(QStringLiteral("a"))), std::nullopt,
                          calendar(calendarId, CalendarEntityType::google), CalendarEntityType::google);
  const EventEntity previous(GcalEvent::fromJson(event(QStringLiteral("a"))), std::nullopt,
                             calendar(QStringLiteral("old@example.com"), CalendarEntityType::google),
                             CalendarEntityType::google);
  ASSERT_TRUE(awaitTask(source_.updateCalendar(moved, previous, pref_)).isRight());
  const test::FakeRequest &put = server_.requests().back();
  EXPECT_EQ(put.method, QByteArray("PUT"));
  EXPECT_EQ(put.path, QStringLiteral("/calendar/v3/calendars/old@example.com/events/a"));
  EXPECT_EQ(put.query.queryItemValue(QStringLiteral("alwaysIncludeEmail")), QStringLiteral("true"));
  EXPECT_EQ(put.query.queryItemValue(QStringLiteral("conferenceDataVersion")), QStringLiteral("1"));
}

} // namespace
} // namespace zarizo
