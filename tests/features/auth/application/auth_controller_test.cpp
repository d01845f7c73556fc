#include "features/auth/application/auth_controller.h"
#include "features/auth/auth_test_support.h"
#include "features/auth/domain/fake_user.h"

using namespace zarizo;
using namespace zarizo::test;

class AuthControllerTest : public AuthWorld {
protected:
  void TearDown() override {
    subscription_.cancel();
    container_.reset();
    AuthWorld::TearDown();
  }

  // A fresh container whose auth controller lives as long as it.
  AuthController &newContainer() {
    subscription_.cancel();
    container_ = std::make_unique<ProviderContainer>();
    subscription_ =
        container_->listen(authControllerProvider, [this](const UserEntity &, const UserEntity &next) {
          published_.push_back(next);
        });
    return controller();
  }
  AuthController &controller() { return *container_->read(authControllerProvider); }

  bool waitForState(const std::function<bool(const UserEntity &)> &pred) {
    return QTest::qWaitFor([&] { return pred(controller().state()); }, 5000);
  }
  bool waitForFlag(bool value) {
    return QTest::qWaitFor([&] { return authStateListenable().value() == value; }, 5000);
  }

  // Signs in a fresh confirmed account with the controller watching.
  QString signedIn(const QString &email) {
    newContainer();
    drainEvents();
    signIn(email);
    const QString id = fake_->userByEmail(email)->id;
    EXPECT_TRUE(waitForState([&](const UserEntity &u) { return u.id == id; }));
    EXPECT_TRUE(waitForFlag(true));
    // The sign-in's own row save, so that later writes start a new window.
    EXPECT_TRUE(QTest::qWaitFor([&] { return userRow(id).has_value(); }, 5000));
    Throttle::instance().clear();
    return id;
  }

  std::unique_ptr<ProviderContainer> container_;
  Subscription subscription_;
  std::vector<UserEntity> published_;
};

TEST_F(AuthControllerTest, FromSignedOutThroughSignUpAndSignInToASavedProfile) {
  AuthController &auth = newContainer();
  EXPECT_EQ(auth.state(), fakeUser());
  drainEvents();
  EXPECT_FALSE(authStateListenable().value());

  const QString email = QStringLiteral("fresh@example.com");
  ASSERT_TRUE(awaitTask(client().auth().signUp(email, kPassword)).ok());
  drainEvents();
  EXPECT_EQ(auth.state(), fakeUser()); // not confirmed yet: nobody is signed in
  ASSERT_TRUE(fake_->confirmEmail(email));
  signIn(email);
  const QString id = fake_->userByEmail(email)->id;
  ASSERT_TRUE(waitForState([&](const UserEntity &u) { return u.id == id; }));
  EXPECT_TRUE(authStateListenable().value());
  EXPECT_EQ(auth.state().email, email);
  ASSERT_TRUE(QTest::qWaitFor([&] { return userRow(id).has_value(); }, 5000));

  awaitTask(auth.onSignInSuccess());
  EXPECT_EQ(tabNotifier().value(), TabType::home);
  ASSERT_TRUE(analytics_.waitForRequests(2));
  const auto profiles = analyticsBodies(analytics_, QStringLiteral("/engage"));
  ASSERT_EQ(profiles.size(), 1u);
  EXPECT_EQ(profiles[0]["$distinct_id"], id.toStdString());
  EXPECT_EQ(profiles[0]["$set"]["$email"], email.toStdString());

  clock_->advance(1000);
  UserEntity changed = auth.state();
  changed.name = QStringLiteral("Fresh Person");
  changed.taskColorHex = QStringLiteral("#00ff00");
  const Result<UserEntity> saved = awaitTask(auth.updateUser(changed));
  ASSERT_TRUE(saved.isRight());
  EXPECT_EQ(auth.state().name, QStringLiteral("Fresh Person"));
  EXPECT_EQ(userRow(id)->value("task_color_hex", std::string()), "#00ff00");
  EXPECT_EQ(awaitTask(auth.repository().getUser(id)).value(), userWithBadge(changed, 0));
}

TEST_F(AuthControllerTest, ASessionIsRestoredAfterARestartFromItsStorage) {
  const QString id = signedIn(QStringLiteral("returning@example.com"));
  UserEntity named = controller().state();
  named.name = QStringLiteral("Returning");
  ASSERT_TRUE(awaitTask(controller().updateUser(named)).isRight());

  // The application ends and starts again: a new client over the same storage.
  subscription_.cancel();
  container_.reset();
  BackendClient::disposeInstance();
  authStateListenable().setValue(false);
  drainEvents();
  startClient();
  ASSERT_TRUE(client().auth().currentSession().has_value());

  AuthController &auth = newContainer();
  EXPECT_EQ(auth.state().id, id);
  ASSERT_TRUE(waitForFlag(true));
  ASSERT_TRUE(waitForState([](const UserEntity &u) { return u.name == QStringLiteral("Returning"); }));
}

TEST_F(AuthControllerTest, AccountDeletionSignsOutOnlyWhenTheServerDeleted) {
  struct Case {
    const char *name;
    int failStatus; // 0: the server deletes
  } cases[] = {{"refused", 500}, {"deleted", 0}};
  int n = 0;
  for (const Case &c : cases) {
    const QString id = signedIn(QStringLiteral("delete%1@example.com").arg(++n));
    fillLocalDb();
    analytics_.clearRequests();
    if (c.failStatus)
      fake_->scriptOnce("POST", QStringLiteral("/functions/v1/delete_user"),
                        FakeResponse::json(R"({"message":"try later"})", c.failStatus));
    const Result<Unit> deleted = awaitTask(controller().deleteUser());
    drainEvents();
    if (c.failStatus) {
      ASSERT_TRUE(deleted.isLeft()) << c.name;
      EXPECT_EQ(deleted.failure().messageText(), QString::fromUtf8(AuthTexts::accountDeletionFailed));
      EXPECT_EQ(controller().state().id, id);
      EXPECT_TRUE(authStateListenable().value());
      EXPECT_TRUE(client().auth().currentSession().has_value());
      EXPECT_EQ(localRowCount(), 3);
      EXPECT_FALSE(analyticsEvents(analytics_).contains(QStringLiteral("delete_account")));
      awaitTask(controller().signOut());
      drainEvents();
    } else {
      ASSERT_TRUE(deleted.isRight()) << c.name;
      EXPECT_EQ(controller().state(), fakeUser());
      EXPECT_TRUE(waitForFlag(false));
      EXPECT_EQ(localRowCount(), 0);
      ASSERT_TRUE(
          QTest::qWaitFor([&] { return analyticsEvents(analytics_).contains("delete_account"); }, 5000));
      for (const Json &body : analyticsBodies(analytics_)) {
        if (body["event"] == "delete_account") {
          EXPECT_EQ(body["properties"]["distinct_id"], id.toStdString());
        }
      }
    }
  }
}

TEST_F(AuthControllerTest, AFailedSaveAnswersItsFailureAndTakesTheChangeBack) {
  signedIn(QStringLiteral("rollback@example.com"));
  const UserEntity before = controller().state();
  UserEntity changed = before;
  changed.name = QStringLiteral("Never Stored");
  fake_->scriptOnce("POST", QStringLiteral("/rest/v1/users"),
                    FakeResponse::json(R"({"code":"XX000","message":"unavailable"})", 503));
  Started<Result<UserEntity>> save(controller().updateUser(changed));
  // Shown at once, while the write is under way.
  EXPECT_EQ(controller().state().name, QStringLiteral("Never Stored"));
  ASSERT_TRUE(save.wait());
  ASSERT_TRUE(save.value().isLeft());
  EXPECT_EQ(controller().state().name, before.name);
}

TEST_F(AuthControllerTest, ABadgeOnlyChangeKeepsTheStateAndClearingTheBadgeWritesOnlyTheRow) {
  const QString id = signedIn(QStringLiteral("badge@example.com"));
  const UserEntity state = controller().state();
  const std::size_t updates = published_.size();
  controller().updateState(userWithBadge(state, 9));
  EXPECT_EQ(published_.size(), updates);
  EXPECT_EQ(controller().state(), state);

  UserEntity withBadge = userWithBadge(state, 4);
  ASSERT_TRUE(awaitTask(controller().updateUser(withBadge)).isRight());
  clock_->advance(1000);
  const std::size_t metadataWrites = requestCount("PUT", QStringLiteral("/auth/v1/user"));
  const std::size_t rowWrites = requestCount("POST", QStringLiteral("/rest/v1/users"));
  controller().clearBadge();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return requestCount("POST", QStringLiteral("/rest/v1/users")) > rowWrites; }, 5000));
  drainEvents();
  EXPECT_EQ(requestCount("PUT", QStringLiteral("/auth/v1/user")), metadataWrites);
  EXPECT_EQ(userRow(id)->value("badge", -1), 0);
}

TEST_F(AuthControllerTest, SigningOutPublishesTheFakeUserClearsTheDatabaseAndNeverWaitsForAnalytics) {
  signedIn(QStringLiteral("bye@example.com"));
  fillLocalDb();
  // An analytics service that never answers in time.
  analytics_.setFallback([](const FakeRequest &) {
    FakeResponse r = FakeResponse::text("1");
    r.delayMs = 60'000;
    return r;
  });
  analytics_.clearRequests();
  awaitTask(controller().signOut());
  EXPECT_EQ(controller().state(), fakeUser());
  EXPECT_FALSE(authStateListenable().value());
  EXPECT_EQ(localRowCount(), 0);
  ASSERT_TRUE(analytics_.waitForRequests(1));
  EXPECT_EQ(analyticsEvents(analytics_), QStringList{QStringLiteral("sign_out")});
}

TEST_F(AuthControllerTest, ARefreshTheServiceRefusesSignsOutCleanly) {
  const QString id = signedIn(QStringLiteral("expired@example.com"));
  fillLocalDb();
  fake_->revokeSessions(id);
  // Past the access token's life: the client's refresh is refused.
  clock_->advance(3600 * 1000);
  ASSERT_TRUE(waitForState([](const UserEntity &u) { return !u.isSignedIn(); }));
  EXPECT_TRUE(waitForFlag(false));
  EXPECT_FALSE(client().auth().currentSession().has_value());
  EXPECT_EQ(localRowCount(), 0);
}

TEST_F(AuthControllerTest, ThePasswordResetAnswersTheSameTextForAnyAddressWithoutReadingUsers) {
  newContainer();
  fake_->createUser(QStringLiteral("known@example.com"), kPassword);
  QStringList answers;
  for (const QString &email : {QStringLiteral("known@example.com"), QStringLiteral("unknown@example.com")}) {
    const PasswordResetAnswer answer = awaitTask(controller().sendPasswordResetEmail(email));
    EXPECT_TRUE(answer.requested);
    answers << answer.message;
  }
  EXPECT_EQ(answers[0], answers[1]);
  EXPECT_EQ(answers[0], QString::fromUtf8(AuthTexts::passwordResetRequested));
  EXPECT_FALSE(awaitTask(controller().checkUserExistByEmail(QStringLiteral("known@example.com"))));
  EXPECT_EQ(requestCount("GET", QStringLiteral("/rest/v1/users")), 0u);
  // A request that did not go through is not reported as sent.
  fake_->scriptOnce("POST", QStringLiteral("/auth/v1/recover"), FakeResponse::text("down", 503));
  const PasswordResetAnswer failed =
      awaitTask(controller().sendPasswordResetEmail(QStringLiteral("known@example.com")));
  EXPECT_FALSE(failed.requested);
  EXPECT_EQ(failed.message, QString::fromUtf8(AuthTexts::passwordResetFailed));
}

TEST_F(AuthControllerTest, AFailedSignInPublishesNobodyAndGmailHistoryIdsMergeIntoTheRecord) {
  newContainer();
  drainEvents();
  controller().onSignInFailed(BackendError::make(400, QStringLiteral("invalid_credentials"),
                                                 QStringLiteral("Invalid login credentials")));
  EXPECT_EQ(controller().state(), fakeUser());
  EXPECT_FALSE(authStateListenable().value());
  // Signed out there is nothing to record.
  EXPECT_TRUE(
      awaitTask(controller().updateGmailHistoryId({{QStringLiteral("a@x.example"), QStringLiteral("1")}}))
          .isLeft());

  const QString id = signedIn(QStringLiteral("gmail@example.com"));
  ASSERT_TRUE(
      awaitTask(controller().updateGmailHistoryId({{QStringLiteral("a@x.example"), QStringLiteral("1")}}))
          .isRight());
  clock_->advance(1000);
  const auto saved =
      awaitTask(controller().updateGmailHistoryId({{QStringLiteral("b@x.example"), QStringLiteral("2")}}));
  ASSERT_TRUE(saved.isRight());
  const QMap<QString, QString> expected{{QStringLiteral("a@x.example"), QStringLiteral("1")},
                                        {QStringLiteral("b@x.example"), QStringLiteral("2")}};
  EXPECT_EQ(controller().state().lastGmailHistoryIds, expected);
  EXPECT_EQ(userRow(id)->at("last_gmail_history_ids").size(), 2u);
}

TEST_F(AuthControllerTest, TheUserChannelKeepsTheStateInStepButABadgeAloneChangesNothing) {
  const QString id = signedIn(QStringLiteral("chan@example.com"));
  QStringList tasks;
  controller().attachUserChannelListener(
      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
      recordCallback<QString>(
          [](const Json &row) { return QString::fromStdString(row.at("id").get<std::string>()); },
          [&](const QString &task) { tasks << task; }));
  ASSERT_TRUE(fake_->realtime().waitForSubscribers(QStringLiteral("realtime:") + id, 1));
  ASSERT_TRUE(QTest::qWaitFor([&] { return controller().isUserListenerConnected(); }, 5000));

  // Another device of the same user.
  BackendOptions options;
  options.url = fake_->url();
  options.anonKey = fake_->anonKey();
  BackendClient other(options);
  awaitTask(other.waitUntilReady());
  ASSERT_TRUE(awaitTask(other.auth().signInWithPassword(QStringLiteral("chan@example.com"), kPassword)).ok());
  const std::size_t before = published_.size();
  ASSERT_TRUE(
      awaitTask(
          other.from(QStringLiteral("users")).update({{"badge", 9}}).eq(QStringLiteral("id"), id).execute())
          .ok());
  ASSERT_TRUE(awaitTask(other.from(QStringLiteral("tasks"))
                            .insert({{"id", "t1"}, {"owner_id", id.toStdString()}, {"title", "x"}})
                            .execute())
                  .ok());
  ASSERT_TRUE(QTest::qWaitFor([&] { return tasks.size() == 1; }, 5000));
  EXPECT_EQ(published_.size(), before) << "a badge alone is no change of the user";
  ASSERT_TRUE(awaitTask(other.from(QStringLiteral("users"))
                            .update({{"name", "Chan"}})
                            .eq(QStringLiteral("id"), id)
                            .execute())
                  .ok());
  ASSERT_TRUE(waitForState(
      [](const UserEntity &u) { return u.name == std::optional<QString>(QStringLiteral("Chan")); }));
}

TEST_F(AuthControllerTest, ASignOutThatOutlivesItsContainerLeavesTheGoneControllerAlone) {
  signedIn(QStringLiteral("leaving@example.com"));
  fillLocalDb();
  // The sign-out is still under way (and holds the controller's flag) when
  // the container and its controller go.
  QCoro::Task<void> pending = controller().signOut();
  subscription_.cancel();
  container_.reset();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return !client().auth().currentSession() && localRowCount() == 0; }, 5000));
  drainEvents();
  // The signed-out event reached no controller: nothing published the flag.
  EXPECT_TRUE(authStateListenable().value());
}
