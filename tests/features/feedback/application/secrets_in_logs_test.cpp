/*
 * Provokes sign-in, repository and feedback failures whose texts quote passwords and tokens, then
 * searches everything that was logged, sent or stored for those strings. While a capture object
 * lives, a Qt message handler puts each log line into a mutex-guarded global list, and the tests
 * read copies of that list. The capture must exist before the action under test, because its
 * constructor empties the list. Other tests settle which strings of the connected accounts count
 * as secrets and on which thread the live secrets may be read.
 */
#include "feedback_world.h"

#include <QLoggingCategory>
#include <QMutex>

#include <thread>

using namespace zarizo;
using namespace zarizo::test;

namespace {

// Global because a Qt message handler is a plain function pointer and cannot carry an object of
// its own.
QStringList g_capturedLines;
// Qt calls the handler on whichever thread logs, so both the handler and lines() take this lock.
QMutex g_captureMutex;

void captureLine(QtMsgType, const QMessageLogContext &context, const QString &message) {
  QMutexLocker lock(&g_captureMutex);
  // The category leads the line, so a test can search for category and message alike. A null
  // category is replaced, since fromLatin1 would otherwise leave nothing to show the difference.
  g_capturedLines << QString::fromLatin1(context.category ? context.category : "") + QLatin1Char(' ') +
                         message;
}

// Every log line of every category, debug included, while alive.
class CapturedLog {
public:
  CapturedLog() : previous_(qInstallMessageHandler(captureLine)) {
    g_capturedLines.clear();
    // Without this rule, debug output that is off by default would not reach the handler, and a
    // secret in it would go unnoticed.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
  }
  ~CapturedLog() {
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previous_);
  }
  // Returns a copy made under the lock, so a caller can walk it while other threads go on logging.
  QStringList lines() const {
    QMutexLocker lock(&g_captureMutex);
    return g_capturedLines;
  }

private:
  QtMessageHandler previous_;
};

} // namespace

class SecretsInLogsTest : public FeedbackWorld {};

TEST_F(SecretsInLogsTest, NoPasswordTokenOrSessionReachesALogLineOrAFeedbackRow) {
  // Created first, so the lines of the sign-up are captured too.
  CapturedLog log;
  const QString email = QStringLiteral("careful@example.com");
  const QString password = QStringLiteral("Never-Log-This-Pa55");
  // Grows during the test: each token pair is added as soon as it is issued, and the search at the
  // end covers them all.
  QStringList secrets{password};

  ASSERT_TRUE(awaitTask(client().auth().signUp(email, password)).ok());
  ASSERT_TRUE(fake_->confirmEmail(email));
  // A wrong password first: the failed sign-in is logged and filed (signed out, so dropped).
  const auto wrong = awaitTask(client().auth().signInWithPassword(email, password + QStringLiteral("x")));
  // The wrong password is the real one plus "x", so a line that quotes it still contains the
  // secret and would fail the search below.
  ASSERT_FALSE(wrong.ok());
  auth().onSignInFailed(wrong.error());

  const AuthSession session = signIn(email, password);
  secrets << session.accessToken << session.refreshToken;
  // Reports are dropped while signed out, so the failures below must not start before the
  // controller has seen the session.
  ASSERT_TRUE(QTest::qWaitFor([&] { return auth().state().isSignedIn(); }, 5000));
  awaitTask(auth().onSignInSuccess());

  // Failures while signed in are filed, one of them quoting credentials.
  fake_->scriptOnce("GET", QStringLiteral("/rest/v1/users"),
                    FakeResponse::json(R"({"code":"XX000","message":"upstream said: Authorization: Bearer )" +
                                           session.accessToken.toLatin1() + R"("})",
                                       500));
  // The scripted 500 answer quotes the live access token in its message, so the failure that comes
  // back starts out with a secret in its text.
  ASSERT_TRUE(awaitTask(auth().repository().getUser(session.user.id())).isLeft());
  Utils::reportAutoFeedback(QStringLiteral("retry with refresh_token=") + session.refreshToken +
                            QStringLiteral(" and password: ") + password);
  auth().onSignInFailed(QStringLiteral("sign-in body {\"email\":\"careful@example.com\",\"password\":\"") +
                        password + QStringLiteral("\"}"));
  // Three reports: the failed getUser, the direct reportAutoFeedback and the sign-in failure after
  // it. The earlier wrong password was dropped, so it adds none.
  ASSERT_TRUE(waitForFeedbackRequests(3));

  // A refresh brings new tokens; they stay out of the logs as well.
  clock_->advance(3600 * 1000);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        // The session is checked before its token is compared, so a moment without any session
        // does not pass for a refresh.
        return client().auth().currentSession() && client().auth().accessToken() != session.accessToken;
      },
      5000));
  // Read before signOut(), while there is still a session to take the new tokens from.
  secrets << client().auth().currentSession()->accessToken << client().auth().currentSession()->refreshToken;
  awaitTask(auth().signOut());
  drainEvents();

  // Request bodies are searched as well as stored rows, so a secret that left the client is found
  // even if the row does not show it.
  QStringList haystack = log.lines();
  for (const FakeRequest &r : feedbackRequests())
    haystack << QString::fromUtf8(r.body);
  for (const BackendJson &row : rowsOf(QStringLiteral("feedbacks")))
    haystack << QString::fromStdString(row.dump());
  // This and the next check keep the search from passing merely because there was nothing to
  // search.
  ASSERT_GE(rowsOf(QStringLiteral("feedbacks")).size(), 3u);
  ASSERT_FALSE(log.lines().isEmpty());
  for (const QString &line : haystack)
    for (const QString &secret : secrets)
      ASSERT_FALSE(line.contains(secret)) << "a secret in: " << line.toStdString();
  // The reports are still there, with the credentials taken out.
  bool redacted = false;
  for (const BackendJson &row : rowsOf(QStringLiteral("feedbacks")))
    redacted = redacted || QString::fromStdString(row["error_message"].get<std::string>())
                               .contains(QStringLiteral("[redacted]"));
  // One marked row is enough. It shows that credentials were replaced inside a report, not that
  // the report was emptied.
  EXPECT_TRUE(redacted);
}

TEST(ConnectedAccountSecrets, EveryTokenOfEveryConnectedListIsKnown) {
  LocalPrefEntity pref;
  OAuthEntity google;
  google.email = QStringLiteral("g@x.test");
  google.accessToken =
      Json{{"type", "Bearer"}, {"data", "g-access-opaque"}, {"expiry", "2030-01-01T00:00:00Z"}};
  google.refreshToken = QStringLiteral("g-refresh-opaque");
  // Starts as a copy of the Google account, then each token field gets a value of its own, so a
  // match below can only come from this account.
  OAuthEntity microsoft = google;
  microsoft.type = OAuthType::microsoft;
  microsoft.accessToken = Json{{"type", "Bearer"}, {"data", "EwB-graph-opaque"}};
  microsoft.refreshToken = QStringLiteral("M.R3_refresh");
  microsoft.serverCode = QStringLiteral("server-code-opaque");
  OAuthEntity slack;
  slack.type = OAuthType::slack;
  // This token object has other keys than the two above: both "access_token" and "cookie" hold
  // secrets, and there is no "data".
  slack.accessToken = Json{{"access_token", "slack-web-opaque"}, {"cookie", "slack-cookie-opaque"}};
  pref.calendarOAuths = QList<OAuthEntity>{google};
  pref.mailOAuths = QList<OAuthEntity>{microsoft};
  pref.messengerOAuths = QList<OAuthEntity>{slack};
  const QStringList secrets = connectedAccountSecrets(pref);
  for (const char *secret : {"g-access-opaque", "g-refresh-opaque", "EwB-graph-opaque", "M.R3_refresh",
                             "server-code-opaque", "slack-web-opaque", "slack-cookie-opaque"})
    EXPECT_TRUE(secrets.contains(QString::fromLatin1(secret))) << secret;
  // The token's kind and expiry are no secrets.
  EXPECT_FALSE(secrets.contains(QStringLiteral("Bearer")));
  EXPECT_FALSE(secrets.contains(QStringLiteral("2030-01-01T00:00:00Z")));
  // A preference with no account lists set gives an empty list.
  EXPECT_TRUE(connectedAccountSecrets(LocalPrefEntity{}).isEmpty());
}

TEST_F(SecretsInLogsTest, ARepositoryErrorIsScrubbedBeforeItIsLoggedOrFiled) {
  const QString accountToken = QStringLiteral("EwB-opaque-graph-token-1234");
  // Only accountToken is handed over as a known secret. The other four strings below are not
  // registered with the controller, so they have to be recognised from the text itself.
  FeedbackController controller(
      nullptr, PackageInfo{}, [] { return std::optional<QString>(); },
      [&] { return QStringList{accountToken}; });
  // Comes before the failure is made, because debugLeftFailure is a free function and is not given
  // the controller.
  controller.installAsSink();
  const QStringList secrets{accountToken, QStringLiteral("ya29.a0AfB_secret"),
                            QStringLiteral("xoxb-1-2-three"), QStringLiteral("sk-abcdefghijklmnop1234"),
                            QStringLiteral("4/0AeanS0b-code")};
  CapturedLog log;
  const Failure failure = Utils::debugLeftFailure(std::make_exception_ptr(
      std::runtime_error(("GET /me/events with " + accountToken +
                          " failed; google ya29.a0AfB_secret, slack xoxb-1-2-three, key "
                          "sk-abcdefghijklmnop1234, callback ?code=4/0AeanS0b-code&state=s")
                             .toStdString())));
  const QString logged = log.lines().join(QLatin1Char('\n'));
  // The harmless parts must survive; blanking the whole message would hide the secrets but make
  // the log useless.
  EXPECT_TRUE(logged.contains(QStringLiteral("repository error"))) << logged.toStdString();
  EXPECT_TRUE(logged.contains(QStringLiteral("/me/events"))) << logged.toStdString();
  for (const QString &secret : secrets)
    EXPECT_FALSE(logged.contains(secret)) << secret.toStdString();
  // The same failure text now takes the second way out, into a report that is built here but not
  // sent.
  const QString filed =
      controller.buildAutoFeedback(failure.messageText(), QStringLiteral("u1")).errorMessage;
  for (const QString &secret : secrets)
    EXPECT_FALSE(filed.contains(secret)) << secret.toStdString();
}

TEST(KnownSecrets, AreReadOnlyOnTheThreadThatInstalledTheirSource) {
  int reads = 0;
  Utils::setKnownSecretsSource([&] {
    ++reads;
    return QStringList{QStringLiteral("live-token-text")};
  });
  // Starts with a marker, so an empty list afterwards proves that the worker really assigned its
  // result.
  QStringList elsewhere{QStringLiteral("unset")};
  std::thread worker([&] { elsewhere = Utils::knownSecrets(); });
  // After the join the worker is finished, so `elsewhere` and `reads` can be read without a lock.
  worker.join();
  EXPECT_TRUE(elsewhere.isEmpty());
  // Zero reads means the source was not even called on the other thread, rather than called and
  // its answer thrown away.
  EXPECT_EQ(reads, 0);
  EXPECT_EQ(Utils::knownSecrets(), QStringList{QStringLiteral("live-token-text")});
  // The source captures the local `reads` by reference, so it has to be removed before the test
  // returns.
  Utils::setKnownSecretsSource(nullptr);
  EXPECT_TRUE(Utils::knownSecrets().isEmpty());
}
