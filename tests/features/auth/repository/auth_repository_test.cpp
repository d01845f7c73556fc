#include "features/auth/auth_test_support.h"
#include "features/auth/domain/fake_user.h"
#include "platform/async/clock.h"
#include "platform/crypto/salted_aes.h"
#include "platform/host/app_paths.h"
#include "support/fake_backend/slow_session_storage.h"

#include <QDir>
#include <QFile>

using namespace zarizo;
using namespace zarizo::test;

class AuthRepositoryTest : public AuthWorld {
protected:
  AuthRepository repo_;

  UserEntity sessionRecord() {
    auto user = repo_.currentUser();
    EXPECT_TRUE(user.has_value());
    return user.value_or(UserEntity{});
  }

  // A new process-wide client, as the next container makes, that takes
  // readMs to read the kept session back.
  void replaceClient(int readMs) {
    BackendOptions options;
    options.url = fake_->url();
    options.anonKey = fake_->anonKey();
    options.sessionStorage = std::make_shared<SlowSessionStorage>(storage_, readMs);
    options.realtimeUrl = fake_->realtimeUrl();
    BackendClient::initialize(options);
  }
};

namespace {

UserEntity named(UserEntity user, const QString &name, int badge = 3) {
  user.name = name;
  user.badge = badge;
  user.taskDefaultDurationInMinutes = 45;
  user.mailSignatures = QList<MailSignatureEntity>{};
  user.lastGmailHistoryIds =
      QMap<QString, QString>{{QStringLiteral("a@gmail.example"), QStringLiteral("77")}};
  return user;
}

} // namespace

TEST_F(AuthRepositoryTest, SignUpConfirmSignInThenTheSavedRowReadsBackEqual) {
  const QString email = QStringLiteral("new.user@example.com");
  auto signUp = awaitTask(client().auth().signUp(email, kPassword));
  ASSERT_TRUE(signUp.ok());
  EXPECT_FALSE(signUp->session.has_value());
  ASSERT_TRUE(fake_->confirmEmail(email));
  signIn(email);

  const UserEntity record = named(sessionRecord(), QStringLiteral("New User"));
  const Result<UserEntity> saved = awaitTask(repo_.updateUser(record));
  ASSERT_TRUE(saved.isRight()) << saved.failure().toString().toStdString();
  EXPECT_EQ(saved.value(), userWithBadge(record, 0));
  // Answered only once the row and the metadata were written.
  ASSERT_TRUE(userRow(record.id).has_value());
  EXPECT_EQ(userRow(record.id)->value("badge", -1), 0);

  const Result<UserEntity> reread = awaitTask(repo_.getUser(record.id));
  ASSERT_TRUE(reread.isRight());
  EXPECT_EQ(reread.value(), userWithBadge(record, 0));
}

TEST_F(AuthRepositoryTest, TheMetadataNeverCarriesBadgeSignaturesOrFiltersAndOnlyRemoteLeavesItAlone) {
  struct Case {
    bool onlyRemote;
    bool metadataWritten;
  } cases[] = {{false, true}, {true, false}};
  signIn(QStringLiteral("meta@example.com"));
  int round = 0;
  for (const Case &c : cases) {
    Throttle::instance().clear();
    const std::size_t before = requestCount("PUT", QStringLiteral("/auth/v1/user"));
    UserEntity record = named(sessionRecord(), QStringLiteral("Round %1").arg(++round));
    record.mailInboxFilterTypes = QMap<QString, MailInboxFilterType>{};
    ASSERT_TRUE(awaitTask(repo_.updateUser(record, c.onlyRemote)).isRight());
    EXPECT_EQ(requestCount("PUT", QStringLiteral("/auth/v1/user")) - before, c.metadataWritten ? 1u : 0u);
    EXPECT_EQ(QString::fromStdString(userRow(record.id)->value("name", std::string())), record.name.value());
  }
  const BackendJson metadata = fake_->userByEmail(QStringLiteral("meta@example.com"))->userMetadata;
  EXPECT_EQ(metadata.value("name", std::string()), "Round 1");
  for (const QString &key : metadataExcludedKeys())
    EXPECT_FALSE(metadata.contains(key.toStdString())) << key.toStdString();
  EXPECT_TRUE(metadata.contains("last_gmail_history_ids"));
}

TEST_F(AuthRepositoryTest, ThrottledSavesEndWithTheLatestRecordAndAnswerOnlyAfterItsWrite) {
  signIn(QStringLiteral("throttle@example.com"));
  const UserEntity base = sessionRecord();
  Started<Result<UserEntity>> first(repo_.updateUser(named(base, QStringLiteral("first"))));
  ASSERT_TRUE(first.wait());
  EXPECT_EQ(first.value().value().name, QStringLiteral("first"));

  clock_->advance(300);
  Started<Result<UserEntity>> second(repo_.updateUser(named(base, QStringLiteral("second"))));
  clock_->advance(300);
  Started<Result<UserEntity>> third(repo_.updateUser(named(base, QStringLiteral("third"))));
  drainEvents();
  EXPECT_FALSE(second.done());
  EXPECT_FALSE(third.done());
  EXPECT_EQ(QString::fromStdString(userRow(base.id)->value("name", std::string())), QStringLiteral("first"));

  clock_->advance(400); // the window of the first save closes
  ASSERT_TRUE(third.wait());
  ASSERT_TRUE(second.wait());
  EXPECT_EQ(QString::fromStdString(userRow(base.id)->value("name", std::string())), QStringLiteral("third"));
  // Both calls of the window were carried by the one trailing write.
  EXPECT_EQ(second.value().value().name, QStringLiteral("third"));
  EXPECT_EQ(third.value().value(), userWithBadge(named(base, QStringLiteral("third")), 0));
  EXPECT_EQ(requestCount("POST", QStringLiteral("/rest/v1/users")), 2u);
}

TEST_F(AuthRepositoryTest, ATrailingSaveWaitsForTheSlowWriteBeforeIt) {
  signIn(QStringLiteral("slow@example.com"));
  const UserEntity base = sessionRecord();
  // The first write answers late, after the throttle window has closed.
  const UserEntity first = userWithBadge(named(base, QStringLiteral("first")), 0);
  FakeResponse slow = FakeResponse::json(QByteArray::fromStdString(first.toJson().dump()));
  slow.delayMs = 800;
  fake_->scriptOnce("POST", QStringLiteral("/rest/v1/users"), slow);
  Started<Result<UserEntity>> older(repo_.updateUser(named(base, QStringLiteral("first"))));
  clock_->advance(300);
  Started<Result<UserEntity>> newer(repo_.updateUser(named(base, QStringLiteral("second"))));
  clock_->advance(700); // the trailing save is due while the first still writes
  QTest::qWait(300);
  EXPECT_EQ(requestCount("POST", QStringLiteral("/rest/v1/users")), 1u);
  EXPECT_FALSE(older.done());
  ASSERT_TRUE(older.wait());
  ASSERT_TRUE(newer.wait());
  EXPECT_EQ(requestCount("POST", QStringLiteral("/rest/v1/users")), 2u);
  EXPECT_EQ(QString::fromStdString(userRow(base.id)->value("name", std::string())), QStringLiteral("second"));
  EXPECT_EQ(newer.value().value().name, QStringLiteral("second"));
}

// A sign-in changes the container, and the new one's client replaces this
// one while the sign-in's saves are still in their window: the save that
// comes due while the new client reads the kept session back is written for
// that session's user, not refused as someone else's (and filed as a fault),
// also when that client is replaced once more while it reads.
TEST_F(AuthRepositoryTest, ASaveDueWhileTheNextClientReadsTheKeptSessionIsWritten) {
  signIn(QStringLiteral("switch@example.com"));
  const UserEntity base = sessionRecord();
  Started<Result<UserEntity>> first(repo_.updateUser(named(base, QStringLiteral("first"))));
  ASSERT_TRUE(first.wait());
  clock_->advance(300);
  Started<Result<UserEntity>> trailing(repo_.updateUser(named(base, QStringLiteral("trailing"))));

  replaceClient(2000);
  clock_->advance(800); // the trailing save is due; the session is still being read
  drainEvents();
  EXPECT_FALSE(trailing.done());
  // Replaced again while it reads: the one replaced never finishes reading,
  // and is not waited for.
  replaceClient(500);

  clock_->advance(1500);
  ASSERT_TRUE(trailing.wait());
  ASSERT_TRUE(trailing.value().isRight()) << trailing.value().failure().toString().toStdString();
  EXPECT_EQ(QString::fromStdString(userRow(base.id)->value("name", std::string())),
            QStringLiteral("trailing"));
  EXPECT_TRUE(rowsOf(QStringLiteral("feedbacks")).empty());
}

// The write of a save is still under way when the client is replaced, and
// its successor is replaced in turn while it reads the kept session: the
// write goes on with the client current then, and the save queued behind it
// is written after it, neither waiting on the client that never finishes.
TEST_F(AuthRepositoryTest, ASaveWritingWhileTheClientIsReplacedTwiceEndsAndSoDoesTheNext) {
  signIn(QStringLiteral("twice@example.com"));
  const UserEntity base = sessionRecord();
  FakeResponse slow =
      FakeResponse::json(QByteArray::fromStdString(named(base, QStringLiteral("first")).toJson().dump()));
  slow.delayMs = 300;
  fake_->scriptOnce("POST", QStringLiteral("/rest/v1/users"), slow);
  Started<Result<UserEntity>> first(repo_.updateUser(named(base, QStringLiteral("first"))));
  ASSERT_TRUE(fake_->server().waitForRequests(fake_->requests().size() + 1));
  clock_->advance(300);
  Started<Result<UserEntity>> queued(repo_.updateUser(named(base, QStringLiteral("queued"))));

  replaceClient(2000);
  drainEvents();
  replaceClient(500);
  clock_->advance(800);

  ASSERT_TRUE(first.wait());
  EXPECT_TRUE(first.value().isRight()) << first.value().failure().toString().toStdString();
  ASSERT_TRUE(queued.wait());
  ASSERT_TRUE(queued.value().isRight()) << queued.value().failure().toString().toStdString();
  EXPECT_EQ(QString::fromStdString(userRow(base.id)->value("name", std::string())), QStringLiteral("queued"));
  EXPECT_TRUE(rowsOf(QStringLiteral("feedbacks")).empty());
}

TEST_F(AuthRepositoryTest, AFailedWriteReachesTheCallerInsteadOfSuccess) {
  signIn(QStringLiteral("failing@example.com"));
  fake_->scriptOnce("POST", QStringLiteral("/rest/v1/users"),
                    FakeResponse::json(R"({"code":"XX000","message":"disk full"})", 500));
  const Result<UserEntity> saved =
      awaitTask(repo_.updateUser(named(sessionRecord(), QStringLiteral("lost"))));
  ASSERT_TRUE(saved.isLeft());
  EXPECT_TRUE(saved.failure().isBadRequest());
  EXPECT_TRUE(saved.failure().messageText().contains(QStringLiteral("disk full")));
}

TEST_F(AuthRepositoryTest, TwoUsersRowsAreKeptApart) {
  signIn(QStringLiteral("ann@example.com"));
  const UserEntity ann = sessionRecord();
  ASSERT_TRUE(awaitTask(repo_.updateUser(named(ann, QStringLiteral("Ann")))).isRight());
  Throttle::instance().clear();
  awaitTask(client().auth().signOut());
  signIn(QStringLiteral("bob@example.com"));
  const UserEntity bob = sessionRecord();
  ASSERT_TRUE(awaitTask(repo_.updateUser(named(bob, QStringLiteral("Bob")))).isRight());
  Throttle::instance().clear();

  // Bob cannot read Ann's row, nor write one in her name.
  EXPECT_TRUE(awaitTask(repo_.getUser(ann.id)).isLeft());
  const std::size_t writes = requestCount("POST", QStringLiteral("/rest/v1/users"));
  const Result<UserEntity> forged = awaitTask(repo_.updateUser(named(ann, QStringLiteral("Mallory"))));
  ASSERT_TRUE(forged.isLeft());
  EXPECT_TRUE(forged.failure().messageText().contains(QStringLiteral("auth id and user id do not match")));
  EXPECT_EQ(requestCount("POST", QStringLiteral("/rest/v1/users")), writes);
  EXPECT_EQ(QString::fromStdString(userRow(ann.id)->value("name", std::string())), QStringLiteral("Ann"));
  EXPECT_EQ(awaitTask(repo_.getUser(bob.id)).value().name, QStringLiteral("Bob"));
}

TEST_F(AuthRepositoryTest, SigningOutEmptiesEveryLocalTableAlsoWhenTheServiceCannotBeTold) {
  struct Case {
    const char *name;
    bool serviceFails;
  } cases[] = {{"service answers", false}, {"service fails", true}};
  for (const Case &c : cases) {
    signIn(QStringLiteral("out@example.com"));
    fillLocalDb();
    // Pictures of the user's mails and chats, and a notification picture.
    const QString cache = AppPaths::cache();
    const QStringList cachedFiles{cache + QStringLiteral("/images/3f2a9c"),
                                  cache + QStringLiteral("/avatar.png")};
    QDir().mkpath(cache + QStringLiteral("/images"));
    for (const QString &path : cachedFiles) {
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write("picture");
    }
    if (c.serviceFails)
      fake_->scriptOnce("POST", QStringLiteral("/auth/v1/logout"), FakeResponse::text("down", 503));
    const auto remaining = awaitTask(repo_.signOut());
    EXPECT_TRUE(remaining.isRight()) << c.name;
    if (remaining.isRight()) {
      EXPECT_FALSE(remaining.value().has_value()) << c.name;
    }
    EXPECT_FALSE(repo_.hasSession()) << c.name;
    EXPECT_EQ(localRowCount(), 0) << c.name;
    for (const QString &path : cachedFiles)
      EXPECT_FALSE(QFile::exists(path)) << c.name << " " << path.toStdString();
    EXPECT_TRUE(QDir(cache).exists()) << c.name;
  }
}

TEST_F(AuthRepositoryTest, DeletingTheAccountCallsTheServerWithTheSessionTokenThenForgetsTheUser) {
  const AuthSession session = signIn(QStringLiteral("leaving@example.com"));
  fillLocalDb();
  ASSERT_TRUE(awaitTask(repo_.deleteUser()).isRight());
  ASSERT_EQ(deleteCalls_.size(), 1u);
  EXPECT_EQ(deleteCalls_[0].userId, session.user.id());
  EXPECT_EQ(deleteCalls_[0].request.header("authorization"), "Bearer " + session.accessToken.toLatin1());
  EXPECT_EQ(deleteCalls_[0].request.method, "POST");
  EXPECT_FALSE(repo_.hasSession());
  EXPECT_EQ(localRowCount(), 0);
}

TEST_F(AuthRepositoryTest, ARefusedDeletionChangesNothing) {
  struct Case {
    const char *name;
    bool signedIn;
    int status;
  } cases[] = {{"server error", true, 500}, {"signed out", false, 0}};
  for (const Case &c : cases) {
    if (c.signedIn)
      signIn(QStringLiteral("staying@example.com"));
    else
      awaitTask(client().auth().signOut());
    fillLocalDb();
    if (c.status)
      fake_->scriptOnce("POST", QStringLiteral("/functions/v1/delete_user"),
                        FakeResponse::json(R"({"message":"try later"})", c.status));
    const std::size_t calls = requestCount("POST", QStringLiteral("/functions/v1/delete_user"));
    const Result<Unit> deleted = awaitTask(repo_.deleteUser());
    ASSERT_TRUE(deleted.isLeft()) << c.name;
    EXPECT_TRUE(deleted.failure().isBadRequest()) << c.name;
    EXPECT_EQ(repo_.hasSession(), c.signedIn) << c.name;
    EXPECT_EQ(localRowCount(), 3) << c.name;
    // Signed out, nothing goes out with the anon key alone.
    EXPECT_EQ(requestCount("POST", QStringLiteral("/functions/v1/delete_user")) - calls, c.signedIn ? 1u : 0u)
        << c.name;
    awaitTask(db_->clear());
  }
}

TEST_F(AuthRepositoryTest, ThePasswordResetAsksTheAuthServiceAloneAndAnswersAlikeForAnyAddress) {
  fake_->createUser(QStringLiteral("known@example.com"), kPassword);
  for (const QString &email : {QStringLiteral("known@example.com"), QStringLiteral("nobody@example.com")}) {
    const Result<Unit> sent = awaitTask(repo_.sendPasswordResetEmail(email));
    EXPECT_TRUE(sent.isRight()) << email.toStdString();
  }
  EXPECT_EQ(requestCount("POST", QStringLiteral("/auth/v1/recover")), 2u);
  EXPECT_EQ(fake_->mails().size(), 1u);
  // Signed out, the address lookup answers false without reading any table.
  const Result<bool> exists = awaitTask(repo_.checkUserExistByEmail(QStringLiteral("known@example.com")));
  ASSERT_TRUE(exists.isRight());
  EXPECT_FALSE(exists.value());
  EXPECT_EQ(requestCount("GET", QStringLiteral("/rest/v1/users")), 0u);
}

TEST_F(AuthRepositoryTest, MalformedOrEmptyAnswersBecomeFailuresAndEmptyMemberListsSendNothing) {
  signIn(QStringLiteral("odd@example.com"));
  const QString id = sessionRecord().id;
  struct Case {
    const char *name;
    FakeResponse response;
  } cases[] = {
      {"not json", FakeResponse::json("{not json", 200)},
      {"unknown enum",
       FakeResponse::json(("{\"id\":\"" + id.toUtf8() + "\",\"update_channel\":\"nightly\"}"), 200)},
      {"no row",
       FakeResponse::json(
           R"({"code":"PGRST116","message":"Cannot coerce the result to a single JSON object"})", 406)},
  };
  for (const Case &c : cases) {
    fake_->scriptOnce("GET", QStringLiteral("/rest/v1/users"), c.response);
    const Result<UserEntity> row = awaitTask(repo_.getUser(id));
    ASSERT_TRUE(row.isLeft()) << c.name;
    EXPECT_FALSE(row.failure().messageText().isEmpty()) << c.name;
  }
  const auto before = fake_->requests().size();
  EXPECT_TRUE(awaitTask(repo_.updateMessageInfos({})).value());
  EXPECT_EQ(fake_->requests().size(), before);
  Json row = Json::object();
  row["id"] = "T1-U1";
  row["name"] = "member";
  EXPECT_TRUE(awaitTask(repo_.updateMessageInfos({row})).value());
  EXPECT_EQ(rowsOf(QStringLiteral("message_member_info")).size(), 1u);
}

// ---- auth events ---------------------------------------------------------------------

TEST_F(AuthRepositoryTest, ASignInIsASignUpWithinTenSecondsOfCreationAndOnlyASignUpGetsTheOnboardingTasks) {
  struct Case {
    qint64 afterCreationMs;
    const char *event;
    std::size_t tasks;
  } cases[] = {
      {0, "signup_email_success", 5}, {9900, "signup_email_success", 5}, {10000, "login_email_success", 0}};
  int n = 0;
  for (const Case &c : cases) {
    const QString email = QStringLiteral("event%1@example.com").arg(++n);
    const QString id = fake_->createUser(email, kPassword);
    clock_->advance(c.afterCreationMs);
    analytics_.clearRequests();
    std::vector<std::optional<UserEntity>> published;
    repo_.authStateChange([&](std::optional<UserEntity> user) { published.push_back(user); });
    drainEvents();
    published.clear();
    signIn(email);
    ASSERT_FALSE(published.empty()) << c.event;
    EXPECT_EQ(published.back()->id, id);
    auto signInBodies = [&] {
      std::vector<Json> out;
      for (const Json &body : analyticsBodies(analytics_))
        if (body["event"] != "sign_out")
          out.push_back(body);
      return out;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !signInBodies().empty(); }, 5000)) << c.event;
    EXPECT_EQ(signInBodies()[0]["event"], c.event);
    EXPECT_EQ(signInBodies()[0]["properties"]["distinct_id"], id.toStdString());

    auto tasksOf = [&] {
      std::vector<BackendJson> own;
      for (const BackendJson &task : rowsOf(QStringLiteral("tasks")))
        if (task["owner_id"] == id.toStdString())
          own.push_back(task);
      return own;
    };
    clock_->advance(2999);
    drainEvents();
    EXPECT_EQ(tasksOf().size(), 0u) << c.event;
    clock_->advance(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return tasksOf().size() == c.tasks; }, 2000)) << c.event;
    ASSERT_EQ(tasksOf().size(), c.tasks) << c.event;
    for (const BackendJson &task : tasksOf()) {
      EXPECT_EQ(task["status"], "none");
      // Stored encrypted: the plain title never reaches the backend.
      const QString title = QString::fromStdString(task["title"].get<std::string>());
      EXPECT_FALSE(Utils::decryptSaltedAes(title, QStringLiteral("test-passphrase")).isEmpty());
    }
    // A listener built later gets the same sign-in again and runs nothing twice.
    repo_.authStateChange([](std::optional<UserEntity>) {});
    clock_->advance(5000);
    drainEvents();
    EXPECT_EQ(tasksOf().size(), c.tasks) << c.event;
    EXPECT_EQ(signInBodies().size(), 1u) << c.event;
    awaitTask(client().auth().signOut());
    drainEvents();
  }
}

TEST_F(AuthRepositoryTest, ASignedOutEventPublishesNobodyLogsTheEventAndEmptiesTheLocalDatabase) {
  signIn(QStringLiteral("evented@example.com"));
  std::vector<std::optional<UserEntity>> published;
  repo_.authStateChange([&](std::optional<UserEntity> user) { published.push_back(user); });
  drainEvents();
  fillLocalDb();
  analytics_.clearRequests();
  published.clear();
  awaitTask(client().auth().signOut());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !published.empty(); }, 5000));
  EXPECT_FALSE(published.back().has_value());
  EXPECT_EQ(localRowCount(), 0);
  ASSERT_TRUE(analytics_.waitForRequests(1));
  EXPECT_EQ(analyticsEvents(analytics_), QStringList{QStringLiteral("sign_out")});
}
