#include "backend_test_support.h"

#include "platform/backend/pkce.h"
#include "support/fake_backend/slow_session_storage.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

namespace zarizo::test {
namespace {

const QString kRedirect = QStringLiteral("com.zazevavi.kestrin://login-callback/");
constexpr qint64 kHourMs = 3600 * 1000;

using AuthFlow = BackendTest;

int refreshRequests(FakeBackend &fake) {
  int n = 0;
  for (const auto &r : fake.requestsTo(QStringLiteral("/auth/v1/token")))
    n += r.query.queryItemValue(QStringLiteral("grant_type")) == QLatin1String("refresh_token");
  return n;
}

BackendJson bodyOf(const FakeRequest &request) {
  return backend_json::parse(request.body).value_or(BackendJson());
}

TEST_F(AuthFlow, SignUpThenConfirmThenSignIn) {
  auto client = makeClient();
  auto events = listen(*client);
  BackendJson data = {{"username", "ann"}};
  auto signUp = run(client->auth().signUp(QStringLiteral("ann@example.com"), QStringLiteral("s3cret-pass"),
                                          data, kRedirect));
  ASSERT_TRUE(signUp.ok()) << signUp.error().toString().toStdString();
  ASSERT_TRUE(signUp->user);
  EXPECT_FALSE(signUp->session);
  EXPECT_FALSE(signUp->user->identities().empty());
  EXPECT_FALSE(client->auth().currentSession());
  const FakeRequest sent = fake_->requestsTo(QStringLiteral("/auth/v1/signup")).back();
  EXPECT_EQ(sent.query.queryItemValue(QStringLiteral("redirect_to"), QUrl::FullyDecoded), kRedirect);
  EXPECT_EQ(bodyOf(sent)["data"], data);
  EXPECT_EQ(bodyOf(sent)["code_challenge_method"], "s256");

  auto early = run(
      client->auth().signInWithPassword(QStringLiteral("ann@example.com"), QStringLiteral("s3cret-pass")));
  ASSERT_FALSE(early.ok());
  EXPECT_EQ(early.error().status, 400);
  EXPECT_EQ(early.error().code, QStringLiteral("email_not_confirmed"));

  ASSERT_TRUE(fake_->confirmEmail(QStringLiteral("ann@example.com")));
  auto session = run(
      client->auth().signInWithPassword(QStringLiteral("ann@example.com"), QStringLiteral("s3cret-pass")));
  ASSERT_TRUE(session.ok()) << session.error().toString().toStdString();
  EXPECT_EQ(session->user.email(), QStringLiteral("ann@example.com"));
  EXPECT_EQ(qs(session->user.userMetadata(), "username"), QStringLiteral("ann"));
  EXPECT_EQ(session->user.provider(), QStringLiteral("email"));
  EXPECT_EQ(fake_->userIdOfToken(client->accessToken()), session->user.id());
  EXPECT_TRUE(events->waitFor(AuthChangeEvent::signedIn));
  EXPECT_TRUE(storage_->items().contains(BackendClient::defaultStorageKey(fake_->url())));
}

TEST_F(AuthFlow, SignUpOfARegisteredAddressAnswersAUserWithoutIdentities) {
  fake_->createUser(QStringLiteral("taken@example.com"), QStringLiteral("s3cret-pass"));
  auto client = makeClient();
  auto signUp = run(client->auth().signUp(QStringLiteral("taken@example.com"), QStringLiteral("other-pass")));
  ASSERT_TRUE(signUp.ok());
  ASSERT_TRUE(signUp->user);
  EXPECT_TRUE(signUp->user->identities().empty());
}

TEST_F(AuthFlow, RefusalsBecomeTypedErrors) {
  fake_->createUser(QStringLiteral("bob@example.com"), QStringLiteral("right-pass"));
  auto client = makeClient();
  struct Case {
    const char *name;
    std::function<QCoro::Task<BackendResult<AuthResponse>>()> call;
    int status;
    const char *code;
  } cases[] = {
      {"wrong password",
       [&]() -> QCoro::Task<BackendResult<AuthResponse>> {
         auto r = co_await client->auth().signInWithPassword(QStringLiteral("bob@example.com"),
                                                             QStringLiteral("wrong-pass"));
         if (!r)
           co_return r.error();
         co_return AuthResponse{r->user, *r};
       },
       400, "invalid_credentials"},
      {"weak password",
       [&] { return client->auth().signUp(QStringLiteral("new@example.com"), QStringLiteral("abc")); }, 422,
       "weak_password"},
      {"bad address",
       [&] { return client->auth().signUp(QStringLiteral("not-an-address"), QStringLiteral("s3cret-pass")); },
       400, "validation_failed"},
  };
  for (const auto &c : cases) {
    auto result = run(c.call());
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(result.error().status, c.status) << c.name;
    EXPECT_EQ(result.error().code, QString::fromLatin1(c.code)) << c.name;
    EXPECT_FALSE(result.error().message.isEmpty()) << c.name;
  }
  EXPECT_FALSE(client->auth().currentSession());
}

TEST_F(AuthFlow, SessionIsRestoredAfterRestart) {
  QString userId;
  {
    auto first = makeClient();
    userId = signIn(*first, QStringLiteral("carol@example.com")).user.id();
  }
  auto second = makeClient();
  ASSERT_TRUE(second->auth().currentSession());
  EXPECT_EQ(second->auth().currentUser()->id(), userId);
  auto events = listen(*second);
  ASSERT_TRUE(events->waitFor(AuthChangeEvent::initialSession));
  ASSERT_EQ(events->states.size(), 1u);
  ASSERT_TRUE(events->states[0].session);
  EXPECT_EQ(events->states[0].session->user.id(), userId);
}

TEST_F(AuthFlow, DebugDatabaseKeepsItsSessionUnderItsOwnKey) {
  const QString debugKey = BackendClient::debugStorageKey(fake_->url());
  EXPECT_EQ(debugKey, QStringLiteral("sb-127-auth-token-debug"));
  {
    auto debug = makeClient(nullptr, debugKey);
    signIn(*debug, QStringLiteral("dev@example.com"));
  }
  EXPECT_TRUE(storage_->items().contains(debugKey));
  EXPECT_FALSE(storage_->items().contains(BackendClient::defaultStorageKey(fake_->url())));
  auto normal = makeClient();
  EXPECT_FALSE(normal->auth().currentSession());
}

// Every sign-in makes a new container, and with it a new process-wide
// client: a call the old one was still making goes on with the new one when
// it holds the same user's session and a repeat changes nothing.
TEST_F(AuthFlow, ReplacingTheProcessClientHandsTheOldOnesCallsOnForTheSameUser) {
  fake_->createUser(QStringLiteral("pia@example.com"), QStringLiteral("s3cret-pass"));
  fake_->defineTable(QStringLiteral("things"));
  BackendOptions options;
  options.url = fake_->url();
  options.anonKey = fake_->anonKey();
  options.sessionStorage = storage_;
  struct Case {
    const char *name;
    QByteArray method;
    bool signedOutMeanwhile;
    bool goesOn;
  } cases[] = {
      {"a read", "GET", false, true},
      {"an upsert", "POST", false, true},
      {"an insert, which a repeat could make twice", "POST", false, false},
      {"a read, the successor signed out", "GET", true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    BackendClient &first = BackendClient::initialize(options);
    run(first.waitUntilReady());
    if (!first.auth().currentSession())
      signIn(first, QStringLiteral("pia@example.com"));
    const QString userId = first.auth().currentUser()->id();
    FakeResponse slow = FakeResponse::json("[]");
    slow.delayMs = 300;
    fake_->scriptOnce(c.method, QStringLiteral("/rest/v1/things"), slow);
    const auto asked = [&] { return fake_->requestsTo(QStringLiteral("/rest/v1/things")).size(); };
    const std::size_t before = asked();
    const BackendJson row = {{"id", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()},
                             {"user_id", userId.toStdString()}};
    auto pending = c.method == "GET" ? first.from(QStringLiteral("things")).select().execute()
                   : std::string_view(c.name).find("upsert") != std::string_view::npos
                       ? first.from(QStringLiteral("things")).upsert(row).execute()
                       : first.from(QStringLiteral("things")).insert(row).execute();
    ASSERT_TRUE(fake_->server().waitForRequests(fake_->requests().size() + 1));
    if (c.signedOutMeanwhile)
      for (const QString &key : storage_->items().keys())
        run(storage_->removeItem(key));
    BackendClient &second = BackendClient::initialize(options);
    EXPECT_EQ(BackendClient::instance(), &second);
    auto ended = run(std::move(pending));
    EXPECT_EQ(ended.ok(), c.goesOn) << (ended.ok() ? QString() : ended.error().message).toStdString();
    if (!c.goesOn) {
      EXPECT_TRUE(ended.error().isDisposed());
    }
    EXPECT_EQ(asked(), before + (c.goesOn ? 2 : 1));
    run(second.waitUntilReady());
    EXPECT_EQ(second.auth().currentSession().has_value(), !c.signedOutMeanwhile);
  }
  BackendClient::disposeInstance();
  EXPECT_EQ(BackendClient::instance(), nullptr);
  drainEvents();
}

// A successor replaced in turn while it still reads the kept session never
// finishes reading: a call waiting to be handed on to it goes on with the
// client current now (or fails as a disposed call would), and so does a call
// made on that successor meanwhile; none of them waits forever.
TEST_F(AuthFlow, ACallWaitingForAClientReplacedWhileItReadsEnds) {
  fake_->defineTable(QStringLiteral("things"));
  struct Case {
    const char *name;
    bool signedOutMeanwhile;
    bool goesOn;
  } cases[] = {
      {"the current client holds the same user", false, true},
      {"the current client holds no session", true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    BackendOptions options;
    options.url = fake_->url();
    options.anonKey = fake_->anonKey();
    options.sessionStorage = storage_;
    BackendClient &first = BackendClient::initialize(options);
    run(first.waitUntilReady());
    if (!first.auth().currentSession())
      signIn(first, QStringLiteral("quin@example.com"));
    FakeResponse slow = FakeResponse::json("[]");
    slow.delayMs = 300;
    fake_->scriptOnce("GET", QStringLiteral("/rest/v1/things"), slow);
    const auto asked = [&] { return fake_->requestsTo(QStringLiteral("/rest/v1/things")).size(); };
    const std::size_t before = asked();
    std::optional<BackendResult<BackendJson>> handed;
    auto handing = storeResult(first.from(QStringLiteral("things")).select().execute(), handed);
    ASSERT_TRUE(fake_->server().waitForRequests(fake_->requests().size() + 1));

    options.sessionStorage = std::make_shared<SlowSessionStorage>(storage_, 2000);
    BackendClient &second = BackendClient::initialize(options);
    std::optional<BackendResult<BackendJson>> onSecond;
    auto asking = storeResult(second.from(QStringLiteral("things")).select().execute(), onSecond);
    drainEvents();
    EXPECT_FALSE(handed);
    if (c.signedOutMeanwhile)
      for (const QString &key : storage_->items().keys())
        run(storage_->removeItem(key));
    options.sessionStorage = std::make_shared<SlowSessionStorage>(storage_, 500);
    BackendClient &third = BackendClient::initialize(options);
    clock_->advance(600);
    ASSERT_TRUE(QTest::qWaitFor([&] { return handed && onSecond; }, 5000));
    EXPECT_EQ(handed->ok(), c.goesOn) << (handed->ok() ? QString() : handed->error().message).toStdString();
    if (!c.goesOn) {
      EXPECT_TRUE(handed->error().isDisposed());
    }
    // Made before that client knew whose session it holds: not handed on.
    ASSERT_FALSE(onSecond->ok());
    EXPECT_TRUE(onSecond->error().isDisposed());
    EXPECT_EQ(asked(), before + (c.goesOn ? 2 : 1));
    EXPECT_EQ(third.auth().currentSession().has_value(), !c.signedOutMeanwhile);
  }
  BackendClient::disposeInstance();
  drainEvents();
}

// A storage that refuses every write, as a locked keyring does, and holds nothing.
class RefusingSessionStorage final : public SessionStorage {
public:
  QStringList refused;
  QCoro::Task<std::optional<QString>> getItem(QString) override { co_return std::nullopt; }
  QCoro::Task<bool> setItem(QString key, QString) override {
    refused << key;
    co_return false;
  }
  QCoro::Task<bool> removeItem(QString) override { co_return true; }
};

// Every sign-in replaces the process-wide client: a session the storage
// refused holds on in memory through the replacements of this run (for the
// same service and storage key), and is gone once signed out.
TEST_F(AuthFlow, ASessionTheStorageRefusedHoldsThroughReplacements) {
  fake_->defineTable(QStringLiteral("things"));
  struct Case {
    const char *name;
    bool signOutFirst;
    bool debugKeyNext;
    bool heldOn;
  } cases[] = {
      {"the next client takes it", false, false, true},
      {"signed out before the replacement", true, false, false},
      {"the next client keeps another storage key", false, true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each container brings a storage object of its own.
    auto storageOf = [] { return std::make_shared<RefusingSessionStorage>(); };
    BackendOptions options;
    options.url = fake_->url();
    options.anonKey = fake_->anonKey();
    auto firstStorage = storageOf();
    options.sessionStorage = firstStorage;
    BackendClient &first = BackendClient::initialize(options);
    run(first.waitUntilReady());
    const QString userId = signIn(first, QStringLiteral("uma@example.com")).user.id();
    EXPECT_TRUE(firstStorage->refused.contains(first.auth().storageKey()));
    if (c.signOutFirst)
      run(first.auth().signOut());

    if (c.debugKeyNext)
      options.storageKey = BackendClient::debugStorageKey(options.url);
    options.sessionStorage = storageOf();
    BackendClient &second = BackendClient::initialize(options);
    run(second.waitUntilReady());
    ASSERT_EQ(second.auth().currentSession().has_value(), c.heldOn);
    if (c.heldOn) {
      EXPECT_EQ(second.auth().currentUser()->id(), userId);
      EXPECT_EQ(fake_->userIdOfToken(second.accessToken()), userId);
      const auto rows = run(second.from(QStringLiteral("things")).select().execute());
      EXPECT_TRUE(rows.ok()) << (rows.ok() ? QString() : rows.error().message).toStdString();
      // And on through the replacement after that one.
      options.sessionStorage = storageOf();
      BackendClient &third = BackendClient::initialize(options);
      run(third.waitUntilReady());
      ASSERT_TRUE(third.auth().currentSession());
      EXPECT_EQ(third.auth().currentUser()->id(), userId);
    }
    // Nothing went anywhere but to the storages that refused it.
    EXPECT_TRUE(storage_->items().isEmpty());
    BackendClient::disposeInstance();
    drainEvents();
  }
}

// A client disposed while it refreshes never finishes that refresh: a call
// waiting to share it ends as disposed, like the refresh itself.
TEST_F(AuthFlow, ACallWaitingForTheRefreshOfADisposedClientEnds) {
  auto client = makeClient();
  signIn(*client, QStringLiteral("rhea@example.com"));
  FakeResponse slow = FakeResponse::json("{}");
  slow.delayMs = 300;
  fake_->scriptOnce("POST", QStringLiteral("/auth/v1/token"), slow);
  std::optional<BackendResult<AuthSession>> refreshing;
  std::optional<BackendResult<AuthSession>> sharing;
  auto first = storeResult(client->auth().refreshSession(), refreshing);
  auto second = storeResult(client->auth().refreshSession(), sharing);
  ASSERT_TRUE(fake_->server().waitForRequests(fake_->requests().size() + 1));
  client.reset();
  ASSERT_TRUE(QTest::qWaitFor([&] { return refreshing && sharing; }, 5000));
  ASSERT_FALSE(refreshing->ok());
  EXPECT_TRUE(refreshing->error().isDisposed());
  ASSERT_FALSE(sharing->ok());
  EXPECT_TRUE(sharing->error().isDisposed());
}

// The next morning: the kept access token has run out while the app was
// closed. The start answers at once with the kept user (the screens paint
// from the cache), the one refresh runs behind it, and the calls made
// meanwhile wait for that refresh instead of starting their own.
TEST_F(AuthFlow, AnExpiredKeptSessionStartsSignedInAndRefreshesBehindTheStart) {
  enum class Outcome { fresh, refused, networkDown };
  struct Case {
    const char *name;
    Outcome outcome;
  } cases[] = {{"the service gives a new session", Outcome::fresh},
               {"the refresh token was revoked", Outcome::refused},
               {"the network is down", Outcome::networkDown}};
  fake_->defineTable(QStringLiteral("tasks"));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    AuthSession old;
    {
      auto first = makeClient();
      old = signIn(*first, QStringLiteral("dave@example.com"));
    }
    clock_->advance(2 * kHourMs);
    if (c.outcome == Outcome::refused)
      fake_->revokeSessions(old.user.id());
    if (c.outcome == Outcome::networkDown) {
      FakeResponse cut = FakeResponse::json(R"({"access_token":"x"})");
      cut.cutBodyAt = 0;
      fake_->scriptOnce("POST", QStringLiteral("/auth/v1/token"), cut);
    }
    const int refreshesBefore = refreshRequests(*fake_);
    const std::size_t answered = fake_->server().answersWritten();
    fake_->server().holdAnswers(true);

    auto second = makeClient();
    ASSERT_TRUE(second->auth().currentSession());
    EXPECT_EQ(second->auth().currentUser()->id(), old.user.id());
    auto events = listen(*second);
    ASSERT_TRUE(events->waitFor(AuthChangeEvent::initialSession));
    ASSERT_TRUE(events->states.front().session);
    EXPECT_EQ(events->states.front().session->user.id(), old.user.id());

    auto firstQuery = second->from(QStringLiteral("tasks"));
    auto secondQuery = second->from(QStringLiteral("tasks"));
    auto firstCall = firstQuery.select().execute();
    auto secondCall = secondQuery.select().execute();
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshRequests(*fake_) == refreshesBefore + 1; }, 5000));
    drainEvents();
    EXPECT_EQ(fake_->server().answersWritten(), answered);
    EXPECT_EQ(fake_->requestsTo(QStringLiteral("/rest/v1/tasks")).size(), 0u) << "waits for the refresh";

    fake_->server().holdAnswers(false);
    const auto firstRows = run(std::move(firstCall));
    const auto secondRows = run(std::move(secondCall));
    const auto bearers = [&] {
      QList<QByteArray> out;
      for (const auto &r : fake_->requestsTo(QStringLiteral("/rest/v1/tasks")))
        out << r.header("authorization");
      return out;
    }();
    switch (c.outcome) {
    case Outcome::fresh:
      EXPECT_EQ(refreshRequests(*fake_), refreshesBefore + 1);
      EXPECT_TRUE(firstRows.ok());
      EXPECT_TRUE(secondRows.ok());
      ASSERT_TRUE(second->auth().currentSession());
      EXPECT_NE(second->accessToken(), old.accessToken);
      EXPECT_EQ(fake_->userIdOfToken(second->accessToken()), old.user.id());
      EXPECT_EQ(events->events(), (std::vector<AuthChangeEvent>{AuthChangeEvent::initialSession,
                                                                AuthChangeEvent::tokenRefreshed}));
      for (const QByteArray &bearer : bearers)
        EXPECT_EQ(bearer, "Bearer " + second->accessToken().toLatin1());
      break;
    case Outcome::refused:
      EXPECT_EQ(refreshRequests(*fake_), refreshesBefore + 1);
      EXPECT_FALSE(second->auth().currentSession());
      EXPECT_FALSE(storage_->items().contains(second->auth().storageKey()));
      EXPECT_EQ(events->events(),
                (std::vector<AuthChangeEvent>{AuthChangeEvent::initialSession, AuthChangeEvent::signedOut}));
      for (const QByteArray &bearer : bearers)
        EXPECT_EQ(bearer, "Bearer " + fake_->anonKey().toLatin1());
      break;
    case Outcome::networkDown:
      // The session is kept; the calls, refused with the old token, bring
      // about one more refresh, which the service now answers.
      EXPECT_EQ(refreshRequests(*fake_), refreshesBefore + 2);
      EXPECT_TRUE(firstRows.ok());
      EXPECT_TRUE(secondRows.ok());
      ASSERT_TRUE(second->auth().currentSession());
      EXPECT_EQ(fake_->userIdOfToken(second->accessToken()), old.user.id());
      EXPECT_TRUE(storage_->items().contains(second->auth().storageKey()));
      for (const auto &s : events->states)
        EXPECT_NE(s.event, AuthChangeEvent::signedOut);
      break;
    }
    fake_->server().clearRequests();
  }
}

// Right after the start the first container's client gives way to the
// signed-in container's own: the refresh the first began is the one the
// second takes, so the rotating refresh token is spent once.
TEST_F(AuthFlow, AClientReplacedWhileItsRefreshIsUnderWaySpendsTheTokenOnce) {
  AuthSession old;
  {
    auto first = makeClient();
    old = signIn(*first, QStringLiteral("ivy@example.com"));
  }
  clock_->advance(2 * kHourMs);
  const int before = refreshRequests(*fake_);
  fake_->server().holdAnswers(true);
  {
    auto replaced = makeClient();
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshRequests(*fake_) == before + 1; }, 5000));
  }
  auto second = makeClient();
  auto events = listen(*second);
  fake_->server().holdAnswers(false);
  ASSERT_TRUE(events->waitFor(AuthChangeEvent::tokenRefreshed));
  EXPECT_EQ(refreshRequests(*fake_), before + 1);
  for (const auto &s : events->states)
    EXPECT_NE(s.event, AuthChangeEvent::signedOut);
  EXPECT_EQ(fake_->userIdOfToken(second->accessToken()), old.user.id());
  auto next = makeClient();
  EXPECT_EQ(next->accessToken(), second->accessToken()) << "the new session is the one kept";
}

TEST_F(AuthFlow, RefreshesBeforeTheAccessTokenExpires) {
  auto client = makeClient();
  const AuthSession first = signIn(*client, QStringLiteral("erin@example.com"));
  auto events = listen(*client);
  auto refreshes = [&] { return refreshRequests(*fake_); };
  clock_->advance(kHourMs - 61'000);
  drainEvents();
  EXPECT_EQ(refreshes(), 0);
  clock_->advance(2'000);
  ASSERT_TRUE(events->waitFor(AuthChangeEvent::tokenRefreshed));
  EXPECT_EQ(refreshes(), 1);
  const AuthSession second = *client->auth().currentSession();
  EXPECT_NE(second.accessToken, first.accessToken);
  EXPECT_NE(second.refreshToken, first.refreshToken);
  EXPECT_EQ(fake_->userIdOfToken(second.accessToken), first.user.id());

  // The rotated token keeps working for the next round.
  events->states.clear();
  clock_->advance(kHourMs);
  ASSERT_TRUE(events->waitFor(AuthChangeEvent::tokenRefreshed));
  EXPECT_EQ(refreshes(), 2);
  EXPECT_TRUE(client->auth().currentSession());
}

TEST_F(AuthFlow, ARefusedRefreshTokenSignsOutCleanly) {
  auto client = makeClient();
  const AuthSession session = signIn(*client, QStringLiteral("frank@example.com"));
  auto events = listen(*client);
  fake_->revokeSessions(session.user.id());
  clock_->advance(kHourMs);
  ASSERT_TRUE(events->waitFor(AuthChangeEvent::signedOut));
  EXPECT_FALSE(events->states.back().session);
  EXPECT_FALSE(client->auth().currentSession());
  EXPECT_TRUE(client->accessToken().isEmpty());
  EXPECT_FALSE(storage_->items().contains(client->auth().storageKey()));
  // Later calls go out with the anon key.
  fake_->defineTable(QStringLiteral("tasks"));
  run(client->from(QStringLiteral("tasks")).select().execute());
  EXPECT_EQ(fake_->requests().back().header("authorization"), "Bearer " + fake_->anonKey().toLatin1());
}

TEST_F(AuthFlow, ARefreshWithoutAnswerKeepsTheSessionAndTriesAgain) {
  auto client = makeClient();
  signIn(*client, QStringLiteral("gina@example.com"));
  auto events = listen(*client);
  fake_->scriptOnce("POST", QStringLiteral("/auth/v1/token"), FakeResponse::text("upstream down", 503));
  const std::size_t before = fake_->requests().size();
  clock_->advance(kHourMs - 59'000);
  ASSERT_TRUE(fake_->server().waitForRequests(before + 1));
  QTest::qWait(200); // lets the refusal arrive
  EXPECT_TRUE(client->auth().currentSession());
  clock_->advance(5'000);
  ASSERT_TRUE(events->waitFor(AuthChangeEvent::tokenRefreshed));
  for (const auto &s : events->states)
    EXPECT_NE(s.event, AuthChangeEvent::signedOut);
}

TEST_F(AuthFlow, ALateListenerGetsTheLatestEventFromTheEventLoop) {
  auto client = makeClient();
  signIn(*client, QStringLiteral("hank@example.com"));
  std::vector<AuthChangeEvent> seen;
  auto subscription = client->auth().onAuthStateChange([&](const AuthState &s) { seen.push_back(s.event); });
  EXPECT_TRUE(seen.empty()); // not from inside the subscribe call
  drainEvents();
  EXPECT_EQ(seen, std::vector<AuthChangeEvent>{AuthChangeEvent::signedIn});
  subscription.cancel();
  run(client->auth().signOut());
  EXPECT_EQ(seen.size(), 1u);
}

TEST_F(AuthFlow, OAuthSignInExchangesTheCodeWithTheKeptVerifier) {
  fake_->setOAuthUser(QStringLiteral("apple"), QStringLiteral("ivy@example.com"));
  auto client = makeClient();
  auto url = run(client->auth().getOAuthSignInUrl(QStringLiteral("apple"), kRedirect));
  ASSERT_TRUE(url.ok());
  const QUrlQuery query(*url);
  EXPECT_EQ(url->path(), QStringLiteral("/auth/v1/authorize"));
  EXPECT_EQ(query.queryItemValue(QStringLiteral("provider")), QStringLiteral("apple"));
  EXPECT_EQ(query.queryItemValue(QStringLiteral("code_challenge_method")), QStringLiteral("s256"));
  EXPECT_TRUE(storage_->items().contains(client->auth().codeVerifierKey()));

  // The browser's part: the service sends it back to the callback address.
  QNetworkAccessManager browser;
  QNetworkRequest request(*url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  std::unique_ptr<QNetworkReply> reply(browser.get(request));
  ASSERT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 5000));
  const QUrl callback(QString::fromUtf8(reply->rawHeader("Location")));
  ASSERT_TRUE(callback.toString().startsWith(kRedirect)) << callback.toString().toStdString();

  auto session = run(client->auth().getSessionFromUrl(callback));
  ASSERT_TRUE(session.ok()) << session.error().toString().toStdString();
  EXPECT_EQ(session->user.email(), QStringLiteral("ivy@example.com"));
  EXPECT_EQ(session->user.provider(), QStringLiteral("apple"));
  EXPECT_FALSE(storage_->items().contains(client->auth().codeVerifierKey()));

  auto again = run(client->auth().getSessionFromUrl(callback));
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().code, QString::fromLatin1(BackendError::kPkceMissing));

  auto denied = run(client->auth().getSessionFromUrl(
      QUrl(kRedirect + QStringLiteral("?error=access_denied&error_description=User%20cancelled"))));
  ASSERT_FALSE(denied.ok());
  EXPECT_EQ(denied.error().message, QStringLiteral("User cancelled"));
}

TEST_F(AuthFlow, IdTokenSignInGivesTheServiceTheRawNonce) {
  auto client = makeClient();
  const QString raw = nonce::generateRaw();
  const QString idToken =
      fake_->issueIdToken(QStringLiteral("google"), QStringLiteral("jack@example.com"), nonce::digest(raw));

  auto wrong = run(client->auth().signInWithIdToken(QStringLiteral("google"), idToken, nonce::digest(raw)));
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error().message, QStringLiteral("Nonces mismatch"));

  auto session = run(client->auth().signInWithIdToken(QStringLiteral("google"), idToken, raw));
  ASSERT_TRUE(session.ok()) << session.error().toString().toStdString();
  EXPECT_EQ(session->user.email(), QStringLiteral("jack@example.com"));
  EXPECT_EQ(session->user.provider(), QStringLiteral("google"));
  const BackendJson sent = bodyOf(fake_->requestsTo(QStringLiteral("/auth/v1/token")).back());
  EXPECT_EQ(sent["nonce"], raw.toStdString());
  EXPECT_EQ(sent["provider"], "google");
}

TEST_F(AuthFlow, RecoveryLinkSignsInForAPasswordChange) {
  fake_->createUser(QStringLiteral("kim@example.com"), QStringLiteral("old-pass-1"));
  auto client = makeClient();
  auto events = listen(*client);
  ASSERT_TRUE(run(client->auth().resetPasswordForEmail(QStringLiteral("nobody@example.com"))).ok());
  EXPECT_TRUE(fake_->mails().empty());
  ASSERT_TRUE(run(client->auth().resetPasswordForEmail(QStringLiteral("kim@example.com"), kRedirect)).ok());
  ASSERT_EQ(fake_->mails().size(), 1u);
  ASSERT_TRUE(fake_->mails()[0].callback);

  auto session = run(client->auth().getSessionFromUrl(*fake_->mails()[0].callback));
  ASSERT_TRUE(session.ok()) << session.error().toString().toStdString();
  ASSERT_TRUE(events->waitFor(AuthChangeEvent::passwordRecovery));
  UserAttributes change;
  change.password = QStringLiteral("new-pass-2");
  ASSERT_TRUE(run(client->auth().updateUser(change)).ok());
  ASSERT_TRUE(events->waitFor(AuthChangeEvent::userUpdated));
  EXPECT_TRUE(
      run(client->auth().signInWithPassword(QStringLiteral("kim@example.com"), QStringLiteral("new-pass-2")))
          .ok());
}

TEST_F(AuthFlow, UserMetadataUpdatesReachTheSessionUser) {
  auto client = makeClient();
  signIn(*client, QStringLiteral("lee@example.com"));
  EXPECT_TRUE(run(client->auth().getUser()).ok());
  UserAttributes change;
  change.data = BackendJson{{"name", "Lee"}, {"tutorial_done", true}};
  auto user = run(client->auth().updateUser(change));
  ASSERT_TRUE(user.ok()) << user.error().toString().toStdString();
  EXPECT_EQ(client->auth().currentUser()->userMetadata()["name"], "Lee");
  EXPECT_EQ(fake_->userByEmail(QStringLiteral("lee@example.com"))->userMetadata["tutorial_done"], true);

  run(client->auth().signOut());
  auto missing = run(client->auth().getUser());
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().isSessionMissing());
}

TEST_F(AuthFlow, SignOutEndsTheSessionHereAndAtTheService) {
  auto client = makeClient();
  signIn(*client, QStringLiteral("mia@example.com"));
  auto copy = std::make_shared<MemorySessionStorage>(*storage_);
  auto events = listen(*client);
  ASSERT_TRUE(run(client->auth().signOut()).ok());
  EXPECT_TRUE(events->waitFor(AuthChangeEvent::signedOut));
  EXPECT_FALSE(storage_->items().contains(client->auth().storageKey()));

  // A copy of the old session cannot be brought back to life.
  auto stale = makeClient(copy);
  auto refreshed = run(stale->auth().refreshSession());
  ASSERT_FALSE(refreshed.ok());
  EXPECT_EQ(refreshed.error().code, QStringLiteral("refresh_token_not_found"));
  EXPECT_FALSE(stale->auth().currentSession());
}

TEST_F(AuthFlow, SignOutSucceedsLocallyWhenTheServiceFails) {
  auto client = makeClient();
  signIn(*client, QStringLiteral("ned@example.com"));
  fake_->scriptOnce("POST", QStringLiteral("/auth/v1/logout"),
                    FakeResponse::text("<html>bad gateway</html>", 502));
  ASSERT_TRUE(run(client->auth().signOut()).ok());
  EXPECT_FALSE(client->auth().currentSession());
  EXPECT_FALSE(storage_->items().contains(client->auth().storageKey()));
}

TEST_F(AuthFlow, MalformedAnswersBecomeErrorsNotSessions) {
  fake_->createUser(QStringLiteral("olga@example.com"), QStringLiteral("s3cret-pass"));
  auto client = makeClient();
  auto events = listen(*client);
  drainEvents();
  events->states.clear();
  struct Case {
    FakeResponse answer;
    int status;
    const char *code;
  } cases[] = {
      {FakeResponse::json("{\"access_token\": ", 200), 200, BackendError::kMalformed},
      {FakeResponse::json("{\"access_token\":\"x\",\"user\":{}}", 200), 200, BackendError::kMalformed},
      {FakeResponse::json("[1,2,3]", 200), 200, BackendError::kMalformed},
      {FakeResponse::text("<html>bad gateway</html>", 502), 502, "http_error"},
  };
  for (const auto &c : cases) {
    fake_->scriptOnce("POST", QStringLiteral("/auth/v1/token"), c.answer);
    auto result = run(
        client->auth().signInWithPassword(QStringLiteral("olga@example.com"), QStringLiteral("s3cret-pass")));
    ASSERT_FALSE(result.ok()) << c.answer.body.toStdString();
    EXPECT_EQ(result.error().status, c.status);
    EXPECT_EQ(result.error().code, QString::fromLatin1(c.code));
  }
  EXPECT_FALSE(client->auth().currentSession());
  EXPECT_TRUE(events->states.empty());
}

} // namespace
} // namespace zarizo::test
