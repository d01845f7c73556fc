#include "../infrastructure/calendar_test_support.h"
#include "fake_push_endpoints.h"

#include "features/calendar/application/calendar_push_handler.h"
#include "features/calendar/infrastructure/google_watch_channel_registrar.h"
#include "features/calendar/infrastructure/graph_subscription_registrar.h"
#include "features/calendar/infrastructure/microsoft_calendar_datasource.h"
#include "support/print_qstring.h"
#include "support/virtual_clock.h"

#include <QCoro/QCoroTimer>
#include <QTest>

namespace zarizo::test {
namespace {

const QString kHook = QStringLiteral("https://hooks.example/google-calendar");
const QString kGraphHook = QStringLiteral("https://hooks.example/graph-calendar");

class PushRegistrationTest : public CalendarSourceTest {
protected:
  PushRegistrationTest() : endpoints_(server_) {
    user_.id = QStringLiteral("a1-b2");
    registry_ = std::make_shared<CalendarPushRegistry>();
  }

  std::shared_ptr<GoogleWatchChannelRegistrar> google() {
    return std::make_shared<GoogleWatchChannelRegistrar>(access_, registry_, [] { return kHook; });
  }
  std::shared_ptr<GraphSubscriptionRegistrar> graph() {
    return std::make_shared<GraphSubscriptionRegistrar>(access_, registry_, [] { return kGraphHook; });
  }

  static QString text(const Json &j, const char *key) {
    return calendar_json::textAt(j, key).value_or(QString());
  }

  ScopedVirtualClock clock_;
  FakePushEndpoints endpoints_;
  std::shared_ptr<CalendarPushRegistry> registry_;
  UserEntity user_;
};

TEST(GoogleWatchChannelId, KeepsOnlyTheCharactersGoogleAllows) {
  const struct {
    const char *user, *calendar, *expected;
  } cases[] = {
      {"a1-b2", "c1.team_x", "a1_b2_c1team_x"},
      {"u-1", "me@example.com", "u_1_meexamplecom"},
      {"u", "a+b/c=d#e f", "u_a+b/c=def"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(
        GoogleWatchChannelRegistrar::channelId(QString::fromLatin1(c.user), QString::fromLatin1(c.calendar)),
        QString::fromLatin1(c.expected))
        << c.calendar;
}

TEST_F(PushRegistrationTest, GoogleChannelsCarryRandomTokensAndOldOnesAreStoppedFirst) {
  endpoints_.watchable(QStringLiteral("c1"));
  endpoints_.watchable(QStringLiteral("c2"));
  // The Graph calendar shares the account's address; it is not Google's.
  const QList<CalendarEntity> calendars{calendar(QStringLiteral("c1"), CalendarEntityType::google),
                                        calendar(QStringLiteral("c2"), CalendarEntityType::google),
                                        calendar(QStringLiteral("c1"), CalendarEntityType::google),
                                        calendar(QStringLiteral("AAMkCal="), CalendarEntityType::microsoft)};
  auto registrar = google();
  awaitTask(registrar->attach(calendars, pref_, user_));
  EXPECT_EQ(endpoints_.calls, QStringList({"POST watch c1", "POST watch c2"}));
  ASSERT_EQ(endpoints_.watchBodies.size(), 2u);
  const Json &first = endpoints_.watchBodies[0];
  EXPECT_EQ(text(first, "id"), QStringLiteral("a1_b2_c1"));
  EXPECT_EQ(text(first, "type"), QStringLiteral("web_hook"));
  EXPECT_EQ(text(first, "address"), kHook);
  EXPECT_EQ(text(first, "expiration"), QString::number(clock_->nowMs() + 2'592'000'000LL));
  QStringList firstTokens;
  for (const Json &body : endpoints_.watchBodies)
    firstTokens << text(body, "token");
  // Random, naming neither the channel nor the user (a two-letter id such
  // as "c1" turns up in one random token in fifty).
  for (const QString &token : firstTokens) {
    EXPECT_EQ(token.size(), 43);
    EXPECT_FALSE(token.contains(QStringLiteral("a1_b2_c")) || token.contains(user_.id))
        << token.toStdString();
  }
  EXPECT_NE(firstTokens[0], firstTokens[1]);

  clock_->advance(3'600'000);
  endpoints_.calls.clear();
  awaitTask(registrar->attach(calendars, pref_, user_));
  EXPECT_EQ(endpoints_.calls,
            QStringList({"POST stop a1_b2_c1", "POST stop a1_b2_c2", "POST watch c1", "POST watch c2"}));
  EXPECT_EQ(text(endpoints_.stopBodies[0], "resourceId"), QStringLiteral("res-1"));
  EXPECT_EQ(endpoints_.openChannels.size(), 2);
  // A notice carrying a stopped channel's token is no longer believed.
  EXPECT_FALSE(registry_->verify(CalendarPushProvider::google, firstTokens[0]));
  const QString fresh = text(endpoints_.watchBodies[2], "token");
  EXPECT_NE(fresh, firstTokens[0]);
  const auto channel = registry_->verify(CalendarPushProvider::google, fresh, QStringLiteral("a1_b2_c1"));
  ASSERT_TRUE(channel);
  EXPECT_EQ(channel->calendar.id, QStringLiteral("c1"));
}

TEST_F(PushRegistrationTest, AChannelThatCouldNotBeStoppedStaysBelieved) {
  endpoints_.watchable(QStringLiteral("c1"));
  const QList<CalendarEntity> calendars{calendar(QStringLiteral("c1"), CalendarEntityType::google)};
  auto registrar = google();
  awaitTask(registrar->attach(calendars, pref_, user_));
  const QString token = text(endpoints_.watchBodies[0], "token");
  endpoints_.stopStatus = 500;
  awaitTask(registrar->attach(calendars, pref_, user_));
  awaitTask(registrar->attach(calendars, pref_, user_));
  // Still open at Google, so its notices still count; the stop is retried.
  EXPECT_TRUE(registry_->verify(CalendarPushProvider::google, token));
  EXPECT_EQ(endpoints_.calls.count(QStringLiteral("POST stop a1_b2_c1")), 2);
  EXPECT_EQ(endpoints_.openChannels.size(), 1);
}

TEST_F(PushRegistrationTest, GraphKeepsOneSubscriptionPerUserAndCalendar) {
  const QString resource = QStringLiteral("me/calendars/AAMkCal=/events");
  const Json mine = Json::parse(R"({"userId": "a1-b2", "calendarId": "AAMkCal="})");
  const Json theirs = Json::parse(R"({"userId": "z9", "calendarId": "AAMkCal="})");
  struct Seed {
    const char *id;
    std::optional<Json> options;
    const char *clientState;
  };
  const struct {
    const char *name;
    std::vector<Seed> seeded;
    int registrations;
    QStringList lastCalls;
  } cases[] = {
      {"a calendar without one gets one", {}, 1, {"GET subscriptions", "POST subscriptions"}},
      {"the next registration renews it", {}, 2, {"GET subscriptions", "PATCH sub-1"}},
      {"ones this process cannot check are replaced",
       {{"old-1", std::optional<Json>(mine), "a1-b2"}, {"other-2", std::optional<Json>(theirs), "z9"}},
       1,
       {"GET subscriptions", "DELETE old-1", "DELETE other-2", "POST subscriptions"}},
      {"one without query options is replaced",
       {{"bare-1", std::nullopt, "x"}},
       1,
       {"GET subscriptions", "DELETE bare-1", "POST subscriptions"}},
  };
  for (const auto &c : cases) {
    FakeHttpServer server;
    FakePushEndpoints endpoints(server);
    access_.endpoints.microsoftGraph = server.url();
    access_.microsoftHosts = CredentialHosts({server.url()});
    registry_->clear();
    for (const Seed &s : c.seeded)
      endpoints.seedSubscription(QString::fromLatin1(s.id), resource, s.options,
                                 QString::fromLatin1(s.clientState));
    auto registrar = graph();
    const QList<CalendarEntity> calendars{calendar(QStringLiteral("AAMkCal="), CalendarEntityType::microsoft),
                                          calendar(QStringLiteral("c1"), CalendarEntityType::google)};
    std::vector<qint64> startedAt;
    for (int i = 0; i < c.registrations; ++i) {
      if (i)
        clock_->advance(86'400'000);
      endpoints.calls.clear();
      startedAt.push_back(clock_->nowMs());
      awaitTask(registrar->attach(calendars, pref_, user_));
    }
    EXPECT_EQ(endpoints.calls, c.lastCalls) << c.name;
    EXPECT_EQ(endpoints.subscriptions.size(), 1) << c.name;
    ASSERT_EQ(endpoints.subscriptionBodies.size(), 1u) << c.name;
    const Json &body = endpoints.subscriptionBodies[0];
    EXPECT_EQ(text(body, "resource"), resource) << c.name;
    EXPECT_EQ(text(body, "changeType"), QStringLiteral("created,updated,deleted")) << c.name;
    EXPECT_EQ(text(body, "notificationUrl"), kGraphHook) << c.name;
    EXPECT_EQ(json::tryParse(text(body, "notificationQueryOptions").toUtf8()), mine) << c.name;
    EXPECT_EQ(text(body, "expirationDateTime"),
              calendar_json::utcIso(QDateTime::fromMSecsSinceEpoch(startedAt[0] + 604'200'000LL)))
        << c.name;
    const QString secret = text(body, "clientState");
    EXPECT_EQ(secret.size(), 43) << c.name;
    EXPECT_TRUE(registry_->verify(CalendarPushProvider::microsoft, secret, QStringLiteral("sub-1")))
        << c.name;
    if (c.registrations == 2) {
      // The renewal counts its seven days from the renewal, not from the start.
      ASSERT_EQ(endpoints.renewalBodies.size(), 1u);
      EXPECT_EQ(text(endpoints.renewalBodies[0], "expirationDateTime"),
                calendar_json::utcIso(QDateTime::fromMSecsSinceEpoch(startedAt[1] + 604'200'000LL)));
    }
  }
}

TEST_F(PushRegistrationTest, GraphReadsEverySubscriptionPageBeforeChangingAny) {
  const QString resource = QStringLiteral("me/calendars/AAMkCal=/events");
  const Json theirs = Json::parse(R"({"userId": "z9", "calendarId": "AAMkCal="})");
  const QString otherResource = QStringLiteral("me/calendars/elsewhere/events");
  const struct {
    const char *name;
    qsizetype pageSize;
    // "away": every page links to another host.
    const char *nextLink;
    QStringList calls;
  } cases[] = {
      // The stale subscription sits on the last page; it is found and removed.
      {"three pages",
       2,
       "",
       {"GET subscriptions", "GET subscriptions 2", "GET subscriptions 4", "DELETE stale-5",
        "POST subscriptions"}},
      {"one page", 0, "", {"GET subscriptions", "DELETE stale-5", "POST subscriptions"}},
      // A link that leaves Graph would take the token along: nothing changes.
      {"a link to another host", 2, "away", {"GET subscriptions"}},
  };
  for (const auto &c : cases) {
    FakeHttpServer server;
    FakePushEndpoints endpoints(server);
    access_.endpoints.microsoftGraph = server.url();
    access_.microsoftHosts = CredentialHosts({server.url()});
    registry_->clear();
    for (int i = 1; i <= 4; ++i)
      endpoints.seedSubscription(QStringLiteral("elsewhere-%1").arg(i), otherResource,
                                 std::optional<Json>(theirs), QStringLiteral("z9"));
    endpoints.seedSubscription(QStringLiteral("stale-5"), resource, std::optional<Json>(theirs),
                               QStringLiteral("z9"));
    endpoints.pageSize = c.pageSize;
    if (QLatin1String(c.nextLink) == QLatin1String("away"))
      endpoints.nextLinkOverride =
          QStringLiteral("https://graph.example.invalid/v1.0/subscriptions?$skiptoken=2");
    awaitTask(
        graph()->attach({calendar(QStringLiteral("AAMkCal="), CalendarEntityType::microsoft)}, pref_, user_));
    EXPECT_EQ(endpoints.calls, c.calls) << c.name;
  }
}

TEST_F(PushRegistrationTest, AGraphListingThatNeverEndsStopsAtThePageCap) {
  FakeHttpServer server;
  FakePushEndpoints endpoints(server);
  access_.endpoints.microsoftGraph = server.url();
  access_.microsoftHosts = CredentialHosts({server.url()});
  endpoints.nextLinkOverride = server.url(QStringLiteral("/v1.0/subscriptions")).toString();
  awaitTask(
      graph()->attach({calendar(QStringLiteral("AAMkCal="), CalendarEntityType::microsoft)}, pref_, user_));
  EXPECT_EQ(endpoints.calls.size(), MicrosoftCalendarDatasource::maxPages);
  EXPECT_EQ(endpoints.calls.count(QStringLiteral("GET subscriptions")),
            MicrosoftCalendarDatasource::maxPages);
  EXPECT_TRUE(endpoints.subscriptionBodies.empty());
}

// The keyring as a restart leaves it: what one run wrote, the next reads,
// each answer given a moment later as the keyring's are.
struct KeptStore {
  std::shared_ptr<std::optional<QByteArray>> kept = std::make_shared<std::optional<QByteArray>>();
  CalendarPushRegistry::Store store() const {
    CalendarPushRegistry::Store s;
    s.read = [kept = kept]() -> QCoro::Task<std::optional<QByteArray>> {
      co_await QCoro::sleepFor(std::chrono::milliseconds(1));
      co_return *kept;
    };
    s.write = [kept = kept](QByteArray bytes) -> QCoro::Task<void> {
      co_await QCoro::sleepFor(std::chrono::milliseconds(1));
      *kept = std::move(bytes);
    };
    return s;
  }
};

TEST_F(PushRegistrationTest, ChannelsAndSubscriptionsMadeBeforeARestartAreStillOursAfterIt) {
  access_.endpoints.microsoftGraph = server_.url();
  access_.microsoftHosts = CredentialHosts({server_.url()});
  endpoints_.watchable(QStringLiteral("c1"));
  const QList<CalendarEntity> calendars{calendar(QStringLiteral("c1"), CalendarEntityType::google),
                                        calendar(QStringLiteral("AAMkCal="), CalendarEntityType::microsoft)};
  KeptStore keyring;
  registry_ = std::make_shared<CalendarPushRegistry>(keyring.store());
  awaitTask(google()->attach(calendars, pref_, user_));
  awaitTask(graph()->attach(calendars, pref_, user_));
  ASSERT_EQ(endpoints_.watchBodies.size(), 1u);
  ASSERT_EQ(endpoints_.subscriptionBodies.size(), 1u);
  const QString token = text(endpoints_.watchBodies[0], "token");
  const QString state = text(endpoints_.subscriptionBodies[0], "clientState");
  ASSERT_TRUE(QTest::qWaitFor([&] { return keyring.kept->has_value(); }));
  // Secrets only in the keyring: nothing of them in the clear elsewhere.
  EXPECT_TRUE(keyring.kept->value().contains(token.toUtf8()));

  // The next run: a new registry over the same keyring. A notice that comes
  // before the kept channels are read is judged once they are.
  clock_->advance(3'600'000);
  registry_ = std::make_shared<CalendarPushRegistry>(keyring.store());
  QStringList reloaded;
  CalendarPushHandler handler(registry_, [&](const CalendarEntity &c) { reloaded << c.id; });
  std::vector<bool> accepted;
  const Json gcal = {{"calendarId", "c1"}, {"token", token.toStdString()}, {"channelId", "a1_b2_c1"}};
  const Json outlook = {{"eventId", "e1"}, {"clientState", state.toStdString()}, {"subscriptionId", "sub-1"}};
  const Json forgedGcal = {{"calendarId", "c1"}, {"token", "c1"}, {"channelId", "a1_b2_c1"}};
  const Json forgedOutlook = {{"eventId", "e1"}, {"clientState", "a1-b2"}, {"subscriptionId", "sub-1"}};
  registry_->whenLoaded([&] {
    accepted = {handler.onGcalChanged(gcal), handler.onOutlookCalChanged(outlook),
                handler.onGcalChanged(forgedGcal), handler.onOutlookCalChanged(forgedOutlook)};
  });
  EXPECT_TRUE(accepted.empty());
  awaitTask(registry_->load());
  EXPECT_EQ(accepted, std::vector<bool>({true, true, false, false}));
  EXPECT_EQ(reloaded, QStringList({"c1", "AAMkCal="}));

  // Registering again stops the kept Google channel before opening the next,
  // and renews the kept Graph subscription instead of replacing it.
  endpoints_.calls.clear();
  awaitTask(google()->attach(calendars, pref_, user_));
  awaitTask(graph()->attach(calendars, pref_, user_));
  EXPECT_EQ(endpoints_.calls,
            QStringList({"POST stop a1_b2_c1", "POST watch c1", "GET subscriptions", "PATCH sub-1"}));
  EXPECT_EQ(endpoints_.openChannels.size(), 1);
  EXPECT_FALSE(registry_->verify(CalendarPushProvider::google, token));
  EXPECT_TRUE(registry_->verify(CalendarPushProvider::google, text(endpoints_.watchBodies[1], "token")));
  EXPECT_TRUE(registry_->verify(CalendarPushProvider::microsoft, state, QStringLiteral("sub-1")));

  // What the keyring holds follows: a third run knows the new channel, not the stopped one.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    return keyring.kept->value().contains(text(endpoints_.watchBodies[1], "token").toUtf8()) &&
           !keyring.kept->value().contains(token.toUtf8());
  }));
}

TEST(CalendarPushRegistry, AnUnreadableKeptListCountsAsEmpty) {
  for (const QByteArray &kept : {QByteArray("not json"), QByteArray(R"([{"provider":"google"}, 7])")}) {
    CalendarPushRegistry::Store store;
    store.read = [kept]() -> QCoro::Task<std::optional<QByteArray>> { co_return kept; };
    store.write = [](QByteArray) -> QCoro::Task<void> { co_return; };
    auto registry = std::make_shared<CalendarPushRegistry>(store);
    awaitTask(registry->load());
    EXPECT_TRUE(registry->isLoaded());
    EXPECT_TRUE(registry->channels(CalendarPushProvider::google).empty());
  }
}

} // namespace
} // namespace zarizo::test
