/*
 * Checks that a change notice from a calendar provider reloads the one calendar it belongs to, and
 * only when it carries the secret of a registered channel that has not expired. The first test
 * calls the handler directly with many payloads. The second runs the whole path: a broadcast
 * through a fake realtime backend reaches the handler, whose callback reads the calendar again and
 * updates the event list. A recording source shows which calendars were asked for on the way.
 */
#include "../application/calendar_world.h"

#include "features/calendar/application/calendar_push_handler.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/realtime_client.h"
#include "support/fake_backend/fake_backend.h"

#include <QTest>

namespace zarizo::test {
namespace {

// Gives a channel with its owning calendar and an expiry in epoch milliseconds. The account email
// is the same for each channel, so it cannot tell them apart.
CalendarPushChannel pushChannel(CalendarPushProvider provider, const QString &id, const QString &secret,
                                const QString &calendarId, qint64 expiresAtMs) {
  CalendarPushChannel c;
  c.provider = provider;
  c.id = id;
  c.secret = secret;
  c.calendar.id = calendarId;
  c.calendar.email = QStringLiteral("ada@example.com");
  c.expiration = QDateTime::fromMSecsSinceEpoch(expiresAtMs);
  return c;
}

// The secret picks the channel. A calendar, channel or subscription id in the payload is optional,
// but one that disagrees with that channel gets the notice dropped, and an id without the secret
// is not enough.
TEST(CalendarPushHandler, OnlyNoticesWithALiveChannelsSecretReloadTheirCalendar) {
  ScopedVirtualClock clock;
  // The expiry times are set relative to the virtual clock, so they do not depend on how long the
  // test takes.
  const qint64 now = clock->nowMs();
  const QString work = CalendarPushRegistry::newSecret();
  const QString old = CalendarPushRegistry::newSecret();
  const QString graph = CalendarPushRegistry::newSecret();
  auto registry = std::make_shared<CalendarPushRegistry>();
  // 86,400,000 ms is one day ahead, so this channel is alive; the next one, at now - 1, ran out a
  // millisecond ago.
  registry->put(pushChannel(CalendarPushProvider::google, "ch-work", work, "work", now + 86'400'000));
  registry->put(pushChannel(CalendarPushProvider::google, "ch-old", old, "home", now - 1));
  registry->put(pushChannel(CalendarPushProvider::microsoft, "sub-1", graph, "outlook", now + 86'400'000));
  QStringList reloaded;
  CalendarPushHandler handler(registry, [&](const CalendarEntity &c) { reloaded << c.id; });

  // Each row goes to one of the two entry points, chosen by the google flag. The row with a Graph
  // secret shows that a secret registered for one provider does not count for the other.
  const struct {
    const char *name;
    bool google;
    Json payload;
    const char *reloads; // nullptr: dropped
  } cases[] = {
      {"google, its token", true, {{"calendarId", "work"}, {"token", work.toStdString()}}, "work"},
      {"google, token and channel id",
       true,
       {{"token", work.toStdString()}, {"channelId", "ch-work"}},
       "work"},
      {"google, another channel's id",
       true,
       {{"token", work.toStdString()}, {"channelId", "ch-old"}},
       nullptr},
      {"google, another calendar", true, {{"calendarId", "home"}, {"token", work.toStdString()}}, nullptr},
      {"google, the calendar id alone", true, {{"calendarId", "work"}}, nullptr},
      {"google, the calendar id as token", true, {{"calendarId", "work"}, {"token", "work"}}, nullptr},
      {"google, an expired channel", true, {{"calendarId", "home"}, {"token", old.toStdString()}}, nullptr},
      {"google, a Graph secret", true, {{"token", graph.toStdString()}}, nullptr},
      {"graph, its client state",
       false,
       {{"eventId", "e1"}, {"clientState", graph.toStdString()}},
       "outlook"},
      {"graph, the user id as state", false, {{"eventId", "e1"}, {"clientState", "user-1"}}, nullptr},
      {"graph, another subscription",
       false,
       {{"clientState", graph.toStdString()}, {"subscriptionId", "sub-2"}},
       nullptr},
  };
  for (const auto &c : cases) {
    // The handler is shared by all rows, so the ids noted for the row before must go first.
    reloaded.clear();
    const bool accepted =
        c.google ? handler.onGcalChanged(c.payload) : handler.onOutlookCalChanged(c.payload);
    // The return value and the callback are checked apart: a dropped notice must give false and
    // also reload nothing.
    EXPECT_EQ(accepted, c.reloads != nullptr) << c.name;
    EXPECT_EQ(reloaded, c.reloads ? QStringList{QString::fromLatin1(c.reloads)} : QStringList()) << c.name;
  }
}

// A source that notes which calendars each window read asked for.
class RecordingCalendarSource : public FakeCalendarSource {
public:
  using FakeCalendarSource::FakeCalendarSource;
  // One entry for each fetchEventLists() call, holding the ids of its calendars in the order
  // given.
  std::vector<QStringList> asked;
  QCoro::Task<Result<CalendarEventResultEntity>> fetchEventLists(QList<CalendarEntity> calendars,
                                                                 QDateTime from, QDateTime to,
                                                                 LocalPrefEntity pref) override {
    QStringList ids;
    for (const CalendarEntity &c : calendars)
      ids << c.id;
    // Noted before the base class reads, so a read that fails would be on record as well.
    asked.push_back(ids);
    auto reading = FakeCalendarSource::fetchEventLists(calendars, from, to, pref);
    co_return co_await std::move(reading);
  }
};

// Puts the recording source in place of the Google one and builds a new repository on it, so reads
// made through that repository are recorded.
class CalendarPushReloadTest : public CalendarWorld {
protected:
  CalendarPushReloadTest() {
    // Members with an initialiser are set up before the constructor body runs, so recording_
    // already exists here. From now on both pointers share one object.
    google_ = recording_;
    CalendarRepository::Sources sources;
    sources[DatasourceType::google] = google_;
    sources[DatasourceType::microsoft] = graph_;
    repository_ = std::make_shared<CalendarRepository>(
        std::move(sources), [](const QString &, const EventEntity &) {},
        [] { return QStringLiteral("moved"); });
  }

  // Kept under its own type so that a test can reach asked.
  std::shared_ptr<RecordingCalendarSource> recording_ = std::make_shared<RecordingCalendarSource>(false);
};

TEST_F(CalendarPushReloadTest, AGcalChangedPushReloadsOnlyTheCalendarItNames) {
  auto list = std::make_shared<CalendarEventListController>(TabType::calendar, repository_, env());
  const EventEntity w1 = googleEvent("w1", at(2025, 12, 8, 9), at(2025, 12, 8, 10));
  // Built as an event of the work calendar first, then copied with the other Google calendar in
  // its place. One source therefore serves events of two calendars.
  const EventEntity h1 = [&] {
    EventEntityChanges c;
    c.calendar = otherGoogleCalendar_;
    return googleEvent("h1", at(2025, 12, 9, 9), at(2025, 12, 9, 10)).copyWith(c);
  }();
  google_->window = {w1, h1};
  graph_->window = {graphEvent("o1", at(2025, 12, 10, 9), at(2025, 12, 10, 10))};
  awaitTask(list->load({googleCalendar_, otherGoogleCalendar_, graphCalendar_}, true, at(2025, 12, 15)));
  drainEvents();
  // Fixes the starting point; the test has no meaning if the first load does not show all three
  // events.
  ASSERT_EQ(shown(*list), QStringList({"h1 @12-09 09:00", "o1 @12-10 09:00", "w1 @12-08 09:00"}));

  // Both Google calendars changed at the provider; only "work" is notified.
  google_->window = {moved(w1, at(2025, 12, 8, 14), at(2025, 12, 8, 15)),
                     googleEvent("w2", at(2025, 12, 11, 9), at(2025, 12, 11, 10)),
                     moved(h1, at(2025, 12, 9, 16), at(2025, 12, 9, 17))};
  // Forgets the reads of the first load, so that what is recorded from here on comes from the
  // push.
  recording_->asked.clear();

  const QString secret = CalendarPushRegistry::newSecret();
  auto registry = std::make_shared<CalendarPushRegistry>();
  CalendarPushChannel channel;
  channel.id = QStringLiteral("user_1_work");
  channel.secret = secret;
  channel.calendar = googleCalendar_;
  channel.expiration = clock_->now().addDays(30);
  registry->put(channel);
  const std::optional<LocalPrefEntity> pref = env().preferences();
  int reloads = 0;
  // Does the real reload instead of noting an id, and counts the calls so that a notice accepted
  // by mistake shows up.
  CalendarPushHandler handler(registry, [&](const CalendarEntity &calendar) {
    ++reloads;
    refreshCalendarEvents(list, repository_, calendar, *pref);
  });

  // Declared before the client, so it is destroyed after it and the client never outlives its
  // server.
  FakeBackend backend;
  BackendOptions options;
  options.url = backend.url();
  options.anonKey = backend.anonKey();
  options.realtimeUrl = backend.realtimeUrl();
  BackendClient client(options);
  awaitTask(client.waitUntilReady());
  RealtimeChannel *userChannel = client.channel(QStringLiteral("user-1"));
  // The handler is attached before the channel is joined, so no notice can arrive between joining
  // and listening.
  handler.listenOn(*userChannel);
  bool joined = false;
  userChannel->subscribe([&](RealtimeSubscribeStatus s, const QString &) {
    // Once true it stays true, even if a later status is a different one.
    joined = joined || s == RealtimeSubscribeStatus::subscribed;
  });
  // Waits with the event loop running, since the join is answered over a connection; after 5000 ms
  // the test gives up.
  ASSERT_TRUE(QTest::qWaitFor([&] { return joined; }, 5000));

  // A forged notice first (the calendar id is no secret), then the real one.
  backend.realtime().sendBroadcast(userChannel->topic(), QStringLiteral("gcal_changed"),
                                   {{"calendarId", "home"}, {"token", "home"}});
  // Sent second on the same topic. When its effect shows in the list, the first notice, delivered
  // in order, has been dealt with too.
  backend.realtime().sendBroadcast(userChannel->topic(), QStringLiteral("gcal_changed"),
                                   {{"calendarId", "work"}, {"token", secret.toStdString()}});
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return shown(*list).contains(QStringLiteral("w2 @12-11 09:00")); }, 5000));
  drainEvents();
  // One reload for two notices: the one with the calendar id in place of the token was dropped.
  EXPECT_EQ(reloads, 1);
  // Exactly one read, and it asked for "work" alone, not for all Google calendars.
  EXPECT_EQ(recording_->asked, std::vector<QStringList>{QStringList{QStringLiteral("work")}});
  // w1 has moved to 14:00 and w2 is new, while h1 still shows 09:00 although the source already
  // has it at 16:00. Its calendar was not read again, and the Graph event is untouched.
  EXPECT_EQ(shown(*list),
            QStringList({"h1 @12-09 09:00", "o1 @12-10 09:00", "w1 @12-08 14:00", "w2 @12-11 09:00"}));
}

} // namespace
} // namespace zarizo::test
