#include "feedback_world.h"

#include <QLoggingCategory>
#include <QMutex>

using namespace zarizo;
using namespace zarizo::test;

namespace {

QStringList g_capturedLines;
QMutex g_captureMutex;

void captureLine(QtMsgType, const QMessageLogContext &context, const QString &message) {
  QMutexLocker lock(&g_captureMutex);
  g_capturedLines << QString::fromLatin1(context.category ? context.category : "") + QLatin1Char(' ') +
                         message;
}

// Every log line of every category, debug included, while alive.
class CapturedLog {
public:
  CapturedLog() : previous_(qInstallMessageHandler(captureLine)) {
    g_capturedLines.clear();
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
  }
  ~CapturedLog() {
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previous_);
  }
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
  CapturedLog log;
  const QString email = QStringLiteral("careful@example.com");
  const QString password = QStringLiteral("Never-Log-This-Pa55");
  QStringList secrets{password};

  ASSERT_TRUE(awaitTask(client().auth().signUp(email, password)).ok());
  ASSERT_TRUE(fake_->confirmEmail(email));
  // A wrong password first: the failed sign-in is logged and filed (signed out, so dropped).
  const auto wrong = awaitTask(client().auth().signInWithPassword(email, password + QStringLiteral("x")));
  ASSERT_FALSE(wrong.ok());
  auth().onSignInFailed(wrong.error());

  const AuthSession session = signIn(email, password);
  secrets << session.accessToken << session.refreshToken;
  ASSERT_TRUE(QTest::qWaitFor([&] { return auth().state().isSignedIn(); }, 5000));
  awaitTask(auth().onSignInSuccess());

  // Failures while signed in are filed, one of them quoting credentials.
  fake_->scriptOnce("GET", QStringLiteral("/rest/v1/users"),
                    FakeResponse::json(R"({"code":"XX000","message":"upstream said: Authorization: Bearer )" +
                                           session.accessToken.toLatin1() + R"("})",
                                       500));
  ASSERT_TRUE(awaitTask(auth().repository().getUser(session.user.id())).isLeft());
  Utils::reportAutoFeedback(QStringLiteral("retry with refresh_token=") + session.refreshToken +
                            QStringLiteral(" and password: ") + password);
  auth().onSignInFailed(QStringLiteral("sign-in body {\"email\":\"careful@example.com\",\"password\":\"") +
                        password + QStringLiteral("\"}"));
  ASSERT_TRUE(waitForFeedbackRequests(3));

  // A refresh brings new tokens; they stay out of the logs as well.
  clock_->advance(3600 * 1000);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return client().auth().currentSession() && client().auth().accessToken() != session.accessToken;
      },
      5000));
  secrets << client().auth().currentSession()->accessToken << client().auth().currentSession()->refreshToken;
  awaitTask(auth().signOut());
  drainEvents();

  QStringList haystack = log.lines();
  for (const FakeRequest &r : feedbackRequests())
    haystack << QString::fromUtf8(r.body);
  for (const BackendJson &row : rowsOf(QStringLiteral("feedbacks")))
    haystack << QString::fromStdString(row.dump());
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
  EXPECT_TRUE(redacted);
}
