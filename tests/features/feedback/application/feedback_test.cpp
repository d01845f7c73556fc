#include "features/common/errors/secret_scrubber.h"
#include "features/feedback/infrastructure/supabse_feedback_datasource.h"
#include "feedback_world.h"

using namespace zarizo;
using namespace zarizo::test;

TEST(FeedbackEntity, WritesAllTenKeysInOrderWithALocalTimeWithoutZone) {
  FeedbackEntity entity;
  entity.id = QStringLiteral("f-1");
  entity.createdAt = QDateTime(QDate(2025, 3, 1), QTime(14, 5, 9, 123));
  entity.version = QStringLiteral("v1.2.3+4");
  entity.platform = QStringLiteral("linux");
  entity.osVersion = QStringLiteral("Debian 12");
  entity.errorMessage = QStringLiteral("boom");
  EXPECT_EQ(
      json::dump(entity.toJson()),
      QByteArray(R"({"id":"f-1","author_id":null,"description":"","created_at":"2025-03-01T14:05:09.123",)"
                 R"("file_urls":[],"version":"v1.2.3+4","is_auto_report":true,"platform":"linux",)"
                 R"("os_version":"Debian 12","error_message":"boom"})"));
  EXPECT_TRUE(
      entity.toString().startsWith(QStringLiteral("FeedbackEntity(id: f-1, authorId: null, description: ,")));
  EXPECT_TRUE(entity.toString().endsWith(QStringLiteral("errorMessage: boom)")));
  const FeedbackEntity other = entity.copyWith({.authorId = QStringLiteral("u1")});
  EXPECT_NE(other, entity);
  EXPECT_EQ(other.copyWith({.authorId = std::nullopt}), entity);
}

TEST(SecretScrubber, RemovesCredentialsAndKeepsTheRest) {
  const QString jwt = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2lnbmF0dXJl");
  struct Case {
    QString in;
    QString mustGo;
    QString mustStay;
  } cases[] = {
      {QStringLiteral("Authorization: Bearer abc.def-ghi"), QStringLiteral("abc.def-ghi"),
       QStringLiteral("Authorization")},
      {QStringLiteral("token ") + jwt + QStringLiteral(" expired"), jwt, QStringLiteral("expired")},
      {QStringLiteral(R"({"access_token":"opaque123456","user":"ann"})"), QStringLiteral("opaque123456"),
       QStringLiteral("ann")},
      {QStringLiteral("grant_type=password&password=hunter2hunter&email=a@b.c"),
       QStringLiteral("hunter2hunter"), QStringLiteral("a@b.c")},
      {QStringLiteral("refresh_token: r3fr3sh-t0k3n, retry"), QStringLiteral("r3fr3sh-t0k3n"),
       QStringLiteral("retry")},
      {QStringLiteral("apikey=anon-key-value"), QStringLiteral("anon-key-value"), QStringLiteral("apikey")},
      {QStringLiteral("session secret-session-text leaked"), QStringLiteral("secret-session-text"),
       QStringLiteral("leaked")},
  };
  for (const Case &c : cases) {
    const QString out = scrubSecrets(c.in, {QStringLiteral("secret-session-text")});
    EXPECT_FALSE(out.contains(c.mustGo)) << out.toStdString();
    EXPECT_TRUE(out.contains(c.mustStay)) << out.toStdString();
  }
  EXPECT_EQ(scrubSecrets(QStringLiteral("Invalid login credentials")),
            QStringLiteral("Invalid login credentials"));
}

TEST(SecretScrubber, ProviderTokensAndCodesGoWhereverTheyStand) {
  struct Case {
    const char *name;
    QString in;
    QString mustGo;
    QString mustStay;
  } cases[] = {
      {"Google access token", QStringLiteral("calendar read failed for ya29.a0AfB_byC-x9Zq7 after retry"),
       QStringLiteral("ya29.a0AfB_byC-x9Zq7"), QStringLiteral("after retry")},
      {"Google refresh token", QStringLiteral("stored 1//0gLx3-abcdefghijklmnopQRS_tuv for a@b.c"),
       QStringLiteral("1//0gLx3-abcdefghijklmnopQRS_tuv"), QStringLiteral("for a@b.c")},
      {"Slack user token", QStringLiteral("chat.postMessage with xoxp-1234-5678-abcdef denied"),
       QStringLiteral("xoxp-1234-5678-abcdef"), QStringLiteral("denied")},
      {"Slack bot token", QStringLiteral("(xoxb-99-88-ZZtop) invalid_auth"),
       QStringLiteral("xoxb-99-88-ZZtop"), QStringLiteral("invalid_auth")},
      {"Slack client token", QStringLiteral("api_call xoxc-11-22-33-deadbeef"),
       QStringLiteral("xoxc-11-22-33-deadbeef"), QStringLiteral("api_call")},
      {"Slack session cookie", QStringLiteral("Cookie: d=xoxd-AbC%2Fdef%3D%3D; d-s=1700000000"),
       QStringLiteral("xoxd-AbC"), QStringLiteral("d-s=1700000000")},
      {"sk- service key", QStringLiteral("triage call sk-proj-AbCdEf0123456789xyz refused"),
       QStringLiteral("sk-proj-AbCdEf0123456789xyz"), QStringLiteral("refused")},
      {"code in a callback address",
       QStringLiteral("com.zazevavi.kestrin://auth?code=M.C507_BAY.2.U.abc-123&state=s1 was dropped"),
       QStringLiteral("M.C507_BAY.2.U.abc-123"), QStringLiteral("state=s1 was dropped")},
      {"code after another parameter", QStringLiteral("GET /callback?state=xyz&code=4/0AeanS0b-Z"),
       QStringLiteral("4/0AeanS0b-Z"), QStringLiteral("state=xyz")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QString out = scrubSecrets(c.in);
    EXPECT_FALSE(out.contains(c.mustGo)) << out.toStdString();
    EXPECT_TRUE(out.contains(c.mustStay)) << out.toStdString();
  }
  // Ordinary words of the same beginnings stay.
  for (const char *plain : {"sk-learn is a library", "see 1//2 of it", "ya29 things", "qrcode=1 barcode=2"})
    EXPECT_EQ(scrubSecrets(QString::fromLatin1(plain)), QString::fromLatin1(plain));
}

class FeedbackTest : public FeedbackWorld {};

TEST_F(FeedbackTest, NothingIsFiledWhileSignedOut) {
  ASSERT_FALSE(auth().state().isSignedIn());
  Utils::reportAutoFeedback(QStringLiteral("signed-out trouble"));
  awaitTask(feedback().upsertAutoFeedback(QStringLiteral("also signed out")));
  drainEvents();
  EXPECT_TRUE(feedbackRequests().empty());
}

TEST_F(FeedbackTest, EveryReportIsItsOwnRowAndTheReporterNeverWaits) {
  const QString id = signedIn(QStringLiteral("reporter@example.com"));
  // The first upload hangs for a minute; the report returns at once all the same.
  FakeResponse slow = FakeResponse::json("", 201);
  slow.delayMs = 60'000;
  fake_->scriptOnce("POST", QStringLiteral("/rest/v1/feedbacks"), slow);
  Utils::reportAutoFeedback(QStringLiteral("same text"));
  Utils::reportAutoFeedback(QStringLiteral("same text"));
  ASSERT_TRUE(waitForFeedbackRequests(2));
  ASSERT_TRUE(QTest::qWaitFor([&] { return rowsOf(QStringLiteral("feedbacks")).size() == 1; }, 5000));

  awaitTask(feedback().upsertAutoFeedback(QStringLiteral("same text")));
  const auto rows = rowsOf(QStringLiteral("feedbacks"));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_NE(rows[0]["id"], rows[1]["id"]);
  std::vector<std::string> keys;
  for (auto it = rows[0].begin(); it != rows[0].end(); ++it)
    keys.push_back(it.key());
  EXPECT_EQ(keys,
            (std::vector<std::string>{"id", "author_id", "description", "created_at", "file_urls", "version",
                                      "is_auto_report", "platform", "os_version", "error_message"}));
  for (const BackendJson &row : rows) {
    EXPECT_EQ(row["author_id"], id.toStdString());
    EXPECT_EQ(row["is_auto_report"], true);
    EXPECT_EQ(row["file_urls"], BackendJson::array());
    EXPECT_EQ(row["description"], "");
    EXPECT_EQ(row["error_message"], "same text");
    EXPECT_EQ(row["platform"], "linux");
    const QString created = QString::fromStdString(row["created_at"].get<std::string>());
    EXPECT_FALSE(created.endsWith(QLatin1Char('Z')));
    EXPECT_FALSE(created.contains(QLatin1Char('+')));
    EXPECT_TRUE(QString::fromStdString(row["version"].get<std::string>()).startsWith(QLatin1Char('v')));
  }
}

TEST_F(FeedbackTest, AFailedUploadAnswersABadRequestAndFilesNoReportAboutItself) {
  signedIn(QStringLiteral("unlucky@example.com"));
  fake_->scriptOnce("POST", QStringLiteral("/rest/v1/feedbacks"),
                    FakeResponse::json(R"({"code":"XX000","message":"feedback store down"})", 500));
  FeedbackRepository repository(std::make_shared<SupabseFeedbackDatasource>());
  const Result<Unit> stored = awaitTask(
      repository.insertFeedback(feedback().buildAutoFeedback(QStringLiteral("x"), auth().state().id)));
  ASSERT_TRUE(stored.isLeft());
  EXPECT_TRUE(stored.failure().isBadRequest());
  EXPECT_TRUE(stored.failure().messageText().contains(QStringLiteral("feedback store down")));
  clock_->advance(1000);
  drainEvents();
  EXPECT_EQ(feedbackRequests().size(), 1u);
}

TEST_F(FeedbackTest, ARepositoryFailureWhileSignedInIsFiledWithItsText) {
  signedIn(QStringLiteral("failing@example.com"));
  const Result<UserEntity> missing = awaitTask(auth().repository().getUser(QStringLiteral("no-such-user")));
  ASSERT_TRUE(missing.isLeft());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !rowsOf(QStringLiteral("feedbacks")).empty(); }, 5000));
  const QString text =
      QString::fromStdString(rowsOf(QStringLiteral("feedbacks")).back()["error_message"].get<std::string>());
  EXPECT_TRUE(text.startsWith(QStringLiteral("debugLeft: "))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("PGRST116"))) << text.toStdString();
}
