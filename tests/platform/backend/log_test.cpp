/*
 * Runs a client through sign-up, a failed and a good sign-in, token refreshes, table reads and
 * broken server answers, then checks that no captured log line holds a password, a token or the
 * backend's key. While a LogCapture lives, Qt's message handler appends to a global list behind a
 * mutex. The test gathers the secrets as they come into being and searches the lines for them at
 * the end. The list is shared and cleared by the constructor, so captures must not overlap.
 */
#include "backend_test_support.h"

#include <QLoggingCategory>
#include <QMutex>

namespace zarizo::test {
namespace {

QStringList g_logLines;
QMutex g_logMutex;

void captureMessage(QtMsgType, const QMessageLogContext &context, const QString &message) {
  // Qt calls the handler on whichever thread logs, so the append needs the lock.
  QMutexLocker lock(&g_logMutex);
  g_logLines << QString::fromLatin1(context.category ? context.category : "") + QLatin1Char(' ') + message;
}

// Captures every log line (all categories, debug included) while alive.
class LogCapture {
public:
  LogCapture() : previous_(qInstallMessageHandler(captureMessage)) {
    g_logLines.clear();
    // Debug lines that a category's default level would silence are searched too.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
  }
  ~LogCapture() {
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previous_);
  }
  QStringList lines() const {
    QMutexLocker lock(&g_logMutex);
    return g_logLines;
  }

private:
  QtMessageHandler previous_;
};

using BackendLogs = BackendTest;

TEST_F(BackendLogs, NeverHoldPasswordsTokensOrSessions) {
  const QString password = QStringLiteral("Pa55-word-never-logged");
  QStringList secrets{password};
  {
    LogCapture capture;
    auto client = makeClient();
    auto signUp = run(client->auth().signUp(QStringLiteral("pat@example.com"), password));
    ASSERT_TRUE(signUp.ok());
    // The wrong password ends in the real one, so logging this attempt would also trip the search
    // for the real one.
    run(client->auth().signInWithPassword(QStringLiteral("pat@example.com"),
                                          QStringLiteral("wrong-") + password));
    fake_->confirmEmail(QStringLiteral("pat@example.com"));
    auto session = run(client->auth().signInWithPassword(QStringLiteral("pat@example.com"), password));
    ASSERT_TRUE(session.ok());
    secrets << session->accessToken << session->refreshToken;

    auto events = listen(*client);
    // The listener is attached before the clock moves, or the refresh event could pass unheard.
    // The refresh brings a new pair of tokens, which joins the secrets.
    clock_->advance(3600 * 1000);
    ASSERT_TRUE(events->waitFor(AuthChangeEvent::tokenRefreshed));
    secrets << client->auth().currentSession()->accessToken << client->auth().currentSession()->refreshToken;

    fake_->defineTable(QStringLiteral("notes"));
    run(client->from(QStringLiteral("notes")).select().eq(QStringLiteral("title"), "x").execute());
    // Scripted for a single request: a 200 whose body is not valid JSON, and below it a 503 from
    // the token endpoint, so that the error paths write their lines too.
    fake_->scriptOnce("GET", QStringLiteral("/rest/v1/notes"), FakeResponse::json("{broken", 200));
    run(client->from(QStringLiteral("notes")).select().execute());
    fake_->scriptOnce("POST", QStringLiteral("/auth/v1/token"), FakeResponse::text("nope", 503));
    run(client->auth().refreshSession());
    fake_->revokeSessions(session->user.id());
    run(client->auth().refreshSession());
    EXPECT_FALSE(client->auth().currentSession());

    const QStringList lines = capture.lines();
    ASSERT_FALSE(lines.isEmpty()); // the client does log, so the check below means something
    for (const QString &line : lines) {
      for (const QString &secret : secrets)
        EXPECT_FALSE(line.contains(secret)) << line.toStdString();
      EXPECT_FALSE(line.contains(fake_->anonKey())) << line.toStdString();
    }
  }
}

} // namespace
} // namespace zarizo::test
