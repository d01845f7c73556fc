// Starts zarizo-local-world as a person would, signs in through its HTTP
// endpoints as the app does and reads a page from every service; then the
// control address's faults and token expiry as the app would meet them.

#include "platform/json/json.h"
#include "support/local_world/local_world.h"
#include "support/test_env.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>

#include <gtest/gtest.h>

namespace zarizo {
namespace {

struct Answer {
  int status = 0;
  QByteArray body;
  QByteArray location;
  QByteArray retryAfter;
  QNetworkReply::NetworkError error = QNetworkReply::NoError;
  Json json() const { return json::tryParse(body).value_or(Json()); }
};

class LocalWorldProgram : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    process_ = new QProcess;
    const QString dir = test::freshDir(QStringLiteral("local-world"));
    process_->setProgram(QStringLiteral(ZARIZO_LOCAL_WORLD_PROGRAM));
    process_->setArguments({QStringLiteral("--small"), QStringLiteral("--seed"), QStringLiteral("7"),
                            QStringLiteral("--deployment"), dir + QStringLiteral("/deployment")});
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_->start();
    ASSERT_TRUE(process_->waitForStarted(30000));
    QByteArray out;
    while (!out.contains('\n') && process_->state() == QProcess::Running)
      if (process_->waitForReadyRead(60000))
        out += process_->readAllStandardOutput();
    const std::optional<Json> ready = json::tryParse(out.left(out.indexOf('\n')));
    ASSERT_TRUE(ready && ready->value("ready", false)) << out.toStdString();
    ready_ = new Json(*ready);
  }
  static void TearDownTestSuite() {
    if (process_) {
      process_->terminate();
      if (!process_->waitForFinished(10000))
        process_->kill();
      process_->waitForFinished(5000);
    }
    delete process_;
    process_ = nullptr;
    delete ready_;
    ready_ = nullptr;
  }

  static QString at(const char *key) { return QString::fromStdString(ready_->value(key, std::string())); }
  static QUrl url(const char *key, const QString &path) { return QUrl(at(key) + path); }

  Answer send(const QByteArray &method, const QUrl &target, const QByteArray &body = {},
              const QList<QPair<QByteArray, QByteArray>> &headers = {}) {
    QNetworkRequest request(target);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto &[name, value] : headers)
      request.setRawHeader(name, value);
    if (!body.isEmpty() && !request.hasRawHeader("Content-Type"))
      request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    QNetworkReply *reply = network_.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    Answer a;
    a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    a.body = reply->readAll();
    a.location = reply->rawHeader("Location");
    a.retryAfter = reply->rawHeader("Retry-After");
    a.error = reply->error();
    reply->deleteLater();
    return a;
  }

  static QPair<QByteArray, QByteArray> bearer(const QString &token) {
    return {QByteArray("Authorization"), "Bearer " + token.toUtf8()};
  }
  static QPair<QByteArray, QByteArray> form() {
    return {QByteArray("Content-Type"), QByteArray("application/x-www-form-urlencoded")};
  }

  // The browser part of an OAuth sign-in: the world's sign-in page, its
  // "Allow" link, and the redirect it answers (the callback address).
  QUrl browserSignIn(const QUrl &authorize) {
    const Answer page = send("GET", authorize);
    EXPECT_EQ(page.status, 200) << page.body.toStdString();
    const QRegularExpressionMatch link =
        QRegularExpression(QStringLiteral("id=\"approve\" href=\"([^\"]+)\""))
            .match(QString::fromUtf8(page.body));
    EXPECT_TRUE(link.hasMatch()) << page.body.toStdString();
    const QString href = link.captured(1).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    const Answer approved = send("GET", authorize.resolved(QUrl(href)));
    EXPECT_EQ(approved.status, 302);
    return QUrl::fromEncoded(approved.location);
  }

  // Google's or Microsoft's code flow with PKCE; answers the token grant.
  Json codeFlow(const QUrl &authorizeBase, const QUrl &tokenUrl, const QString &redirect) {
    const QByteArray verifier = "world-test-verifier-0123456789-0123456789-abcdef";
    const QString challenge =
        QString::fromLatin1(QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                                .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    QUrl authorize = authorizeBase;
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("client_id"), QStringLiteral("client"));
    q.addQueryItem(QStringLiteral("redirect_uri"), redirect);
    q.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    q.addQueryItem(QStringLiteral("scope"), QStringLiteral("openid email"));
    q.addQueryItem(QStringLiteral("state"), QStringLiteral("st-1"));
    q.addQueryItem(QStringLiteral("code_challenge"), challenge);
    q.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    authorize.setQuery(q);
    const QUrl callback = browserSignIn(authorize);
    const QUrlQuery back(callback);
    EXPECT_EQ(back.queryItemValue(QStringLiteral("state")), QStringLiteral("st-1"))
        << callback.toString().toStdString();
    const QString code = back.queryItemValue(QStringLiteral("code"));
    // A wrong verifier is refused as the provider refuses it.
    QUrlQuery wrong;
    wrong.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("authorization_code"));
    wrong.addQueryItem(QStringLiteral("code"), code);
    wrong.addQueryItem(QStringLiteral("redirect_uri"), redirect);
    wrong.addQueryItem(QStringLiteral("code_verifier"), QStringLiteral("not-the-verifier"));
    const Answer refused = send("POST", tokenUrl, wrong.query(QUrl::FullyEncoded).toUtf8(), {form()});
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.json().value("error", std::string()), "invalid_grant");

    // The code was spent by the refused try, as a provider spends it: sign in again.
    const QUrl again = browserSignIn(authorize);
    QUrlQuery grant;
    grant.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("authorization_code"));
    grant.addQueryItem(QStringLiteral("code"), QUrlQuery(again).queryItemValue(QStringLiteral("code")));
    grant.addQueryItem(QStringLiteral("redirect_uri"), redirect);
    grant.addQueryItem(QStringLiteral("code_verifier"), QString::fromLatin1(verifier));
    const Answer token = send("POST", tokenUrl, grant.query(QUrl::FullyEncoded).toUtf8(), {form()});
    EXPECT_EQ(token.status, 200) << token.body.toStdString();
    return token.json();
  }

  static QProcess *process_;
  static Json *ready_;
  QNetworkAccessManager network_;
};

QProcess *LocalWorldProgram::process_ = nullptr;
Json *LocalWorldProgram::ready_ = nullptr;

TEST_F(LocalWorldProgram, TheDeploymentNamesEveryServiceOn127001) {
  QFile file(QString::fromStdString(ready_->value("deployment", std::string())) +
             QStringLiteral("/config/config.json"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const Json config = json::tryParse(file.readAll()).value_or(Json());
  for (const char *key :
       {"supabaseUrl", "googleAuthorizeUrl", "googleTokenUrl", "gmailApiUrl", "googleCalendarApiUrl",
        "googlePeopleApiUrl", "microsoftLoginUrl", "microsoftGraphUrl", "slackAuthorizeUrl", "slackApiUrl",
        "slackFilesUrl", "slackRelayUrl"})
    EXPECT_TRUE(QString::fromStdString(config.value(key, std::string()))
                    .startsWith(QStringLiteral("http://127.0.0.1:")))
        << key;
  EXPECT_TRUE(QString::fromStdString(config.value("supabaseRealtimeUrl", std::string()))
                  .startsWith(QStringLiteral("ws://127.0.0.1:")));
  // The rest of the shipped configuration is kept as it is.
  EXPECT_EQ(config.value("googleClientIdDesktop", std::string()), "placeholder-google-desktop-client-id");
  EXPECT_TRUE(QFile::exists(QString::fromStdString(ready_->value("deployment", std::string())) +
                            QStringLiteral("/mock/suggestions.json")));
}

TEST_F(LocalWorldProgram, SignsInToTheBackendAndReadsTheUsersTasks) {
  const QPair<QByteArray, QByteArray> key{QByteArray("apikey"), at("anonKey").toUtf8()};
  Json credentials = {{"email", at("userEmail").toStdString()}, {"password", "wrong-password"}};
  const Answer refused = send("POST", url("backend", QStringLiteral("/auth/v1/token?grant_type=password")),
                              QByteArray::fromStdString(credentials.dump()), {key});
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.json().value("error_code", std::string()), "invalid_credentials")
      << refused.body.toStdString();

  credentials["password"] = at("userPassword").toStdString();
  const Answer session = send("POST", url("backend", QStringLiteral("/auth/v1/token?grant_type=password")),
                              QByteArray::fromStdString(credentials.dump()), {key});
  ASSERT_EQ(session.status, 200) << session.body.toStdString();
  const QString access = QString::fromStdString(session.json().value("access_token", std::string()));
  const Answer tasks = send(
      "GET", url("backend", QStringLiteral("/rest/v1/tasks?select=id,title,status&status=eq.none&limit=3")),
      {}, {key, bearer(access)});
  ASSERT_EQ(tasks.status, 200) << tasks.body.toStdString();
  ASSERT_TRUE(tasks.json().is_array());
  EXPECT_EQ(tasks.json().size(), 3u);
  // Titles are sealed with the deployment's key, as the other clients write them.
  EXPECT_TRUE(QString::fromStdString(tasks.json()[0].value("title", std::string()))
                  .startsWith(QStringLiteral("U2FsdGVkX1")));

  // The triage function answers a schema-shaped Responses answer for the items it was given.
  Json triage = {
      {"input", Json::array({{{"role", "user"},
                              {"content", "Items:\n\n[{\"id\":\"m1\",\"title\":\"Urgent: sign today\","
                                          "\"snippet\":\"please sign\"}]\n"}}})}};
  const Answer suggestions = send("POST", url("backend", QStringLiteral("/functions/v1/inbox_suggestions")),
                                  QByteArray::fromStdString(triage.dump()), {key, bearer(access)});
  ASSERT_EQ(suggestions.status, 200) << suggestions.body.toStdString();
  const std::string text = suggestions.json()["output"][0]["content"][0].value("text", std::string());
  const Json parsed = json::tryParse(QByteArray::fromStdString(text)).value_or(Json());
  ASSERT_TRUE(parsed.contains("suggestions")) << text;
  EXPECT_EQ(parsed["suggestions"][0].value("id", std::string()), "m1");
  EXPECT_EQ(parsed["suggestions"][0].value("reason", std::string()), "urgent");

  const Answer out =
      send("POST", url("backend", QStringLiteral("/auth/v1/logout")), {}, {key, bearer(access)});
  EXPECT_EQ(out.status, 204);
}

TEST_F(LocalWorldProgram, ConnectsGoogleThroughTheSignInPageAndReadsMailCalendarAndPeople) {
  const Json grant =
      codeFlow(url("google", QStringLiteral("/o/oauth2/v2/auth")), url("google", QStringLiteral("/token")),
               QStringLiteral("com.googleusercontent.apps.client:/oauth2redirect"));
  const QString token = QString::fromStdString(grant.value("access_token", std::string()));
  ASSERT_FALSE(token.isEmpty());
  const Answer threads =
      send("GET", url("google", QStringLiteral("/gmail/v1/users/me/threads?maxResults=5&labelIds=INBOX")), {},
           {bearer(token)});
  ASSERT_EQ(threads.status, 200) << threads.body.toStdString();
  EXPECT_EQ(threads.json()["threads"].size(), 5u);
  const Answer calendars =
      send("GET", url("google", QStringLiteral("/calendar/v3/users/me/calendarList")), {}, {bearer(token)});
  ASSERT_EQ(calendars.status, 200) << calendars.body.toStdString();
  EXPECT_EQ(calendars.json()["items"].size(), 3u);
  const Answer events = send(
      "GET",
      url("google", QStringLiteral("/calendar/v3/calendars/world.user%40gmail.test/events?maxResults=5")), {},
      {bearer(token)});
  ASSERT_EQ(events.status, 200) << events.body.toStdString();
  EXPECT_EQ(events.json()["items"].size(), 5u);
  const Answer me = send("GET", url("google", QStringLiteral("/v1/people/me?personFields=emailAddresses")),
                         {}, {bearer(token)});
  EXPECT_EQ(me.json()["emailAddresses"][0].value("value", std::string()), at("gmailAddress").toStdString());
  const Answer anonymous = send("GET", url("google", QStringLiteral("/gmail/v1/users/me/labels")));
  EXPECT_EQ(anonymous.status, 401);
  EXPECT_EQ(anonymous.json()["error"].value("code", 0), 401) << anonymous.body.toStdString();
}

// As Gmail's, a label's counters count its messages as they are now: a
// thread read through the world is one unread mail fewer in the inbox, also
// for a client that asks again later (as after a restart).
TEST_F(LocalWorldProgram, GmailLabelCountersFollowAReadThread) {
  const Json grant =
      codeFlow(url("google", QStringLiteral("/o/oauth2/v2/auth")), url("google", QStringLiteral("/token")),
               QStringLiteral("com.googleusercontent.apps.client:/oauth2redirect"));
  const QString token = QString::fromStdString(grant.value("access_token", std::string()));
  const auto inbox = [&] {
    const Answer label =
        send("GET", url("google", QStringLiteral("/gmail/v1/users/me/labels/INBOX")), {}, {bearer(token)});
    EXPECT_EQ(label.status, 200) << label.body.toStdString();
    return std::pair{label.json().value("messagesTotal", -1), label.json().value("messagesUnread", -1)};
  };
  const auto [total, unread] = inbox();
  const Answer threads =
      send("GET", url("google", QStringLiteral("/gmail/v1/users/me/threads?maxResults=1&labelIds=INBOX")), {},
           {bearer(token)});
  ASSERT_EQ(threads.status, 200) << threads.body.toStdString();
  ASSERT_EQ(threads.json()["threads"].size(), 1u);
  const QString thread = QStringLiteral("/gmail/v1/users/me/threads/") +
                         QString::fromStdString(threads.json()["threads"][0].value("id", std::string()));
  int inInbox = 0, unreadInInbox = 0;
  const Json messages = send("GET", url("google", thread), {}, {bearer(token)}).json()["messages"];
  for (const Json &m : messages) {
    const QByteArray ids = QByteArray::fromStdString(m["labelIds"].dump());
    inInbox += ids.contains("\"INBOX\"") ? 1 : 0;
    unreadInInbox += ids.contains("\"INBOX\"") && ids.contains("\"UNREAD\"") ? 1 : 0;
  }
  ASSERT_GT(inInbox, 0);
  struct Step {
    const char *body;
    int unread;
  };
  const Step steps[] = {
      {R"({"addLabelIds": ["UNREAD"]})", unread + inInbox - unreadInInbox},
      {R"({"removeLabelIds": ["UNREAD"]})", unread - unreadInInbox},
  };
  for (const Step &step : steps) {
    const Answer written = send("POST", url("google", thread + QStringLiteral("/modify")), step.body,
                                {bearer(token), {"Content-Type", "application/json"}});
    ASSERT_EQ(written.status, 200) << written.body.toStdString();
    EXPECT_EQ(inbox(), std::pair(total, step.unread)) << step.body;
  }
}

TEST_F(LocalWorldProgram, ConnectsMicrosoftAndReadsMailAndCalendars) {
  const Json grant = codeFlow(url("microsoft", QStringLiteral("/common/oauth2/v2.0/authorize")),
                              url("microsoft", QStringLiteral("/common/oauth2/v2.0/token")),
                              QStringLiteral("msalclient://auth"));
  const QString token = QString::fromStdString(grant.value("access_token", std::string()));
  const Answer inbox =
      send("GET", url("microsoft", QStringLiteral("/v1.0/me/mailFolders/inbox/messages?$top=5")), {},
           {bearer(token)});
  ASSERT_EQ(inbox.status, 200) << inbox.body.toStdString();
  EXPECT_FALSE(inbox.json()["value"].empty());
  const Answer calendars =
      send("GET", url("microsoft", QStringLiteral("/v1.0/me/calendars")), {}, {bearer(token)});
  ASSERT_EQ(calendars.status, 200);
  EXPECT_EQ(calendars.json()["value"].size(), 2u);
  const Answer me = send("GET", url("microsoft", QStringLiteral("/v1.0/me")), {}, {bearer(token)});
  EXPECT_EQ(me.json().value("mail", std::string()), at("outlookAddress").toStdString());
}

TEST_F(LocalWorldProgram, ConnectsSlackThroughTheBackendFunctionAndReadsAChannel) {
  QUrl authorize = url("slack", QStringLiteral("/oauth/v2/authorize"));
  QUrlQuery q;
  q.addQueryItem(QStringLiteral("client_id"), QStringLiteral("client"));
  q.addQueryItem(QStringLiteral("user_scope"), QStringLiteral("channels:history"));
  q.addQueryItem(QStringLiteral("redirect_uri"), at("backend") + QStringLiteral("/functions/v1/slack_auth"));
  q.addQueryItem(QStringLiteral("state"), QStringLiteral("slack-state"));
  authorize.setQuery(q);
  const QUrl toFunction = browserSignIn(authorize);
  const Answer function = send("GET", toFunction);
  ASSERT_EQ(function.status, 302) << function.body.toStdString();
  const QUrl callback = QUrl::fromEncoded(function.location);
  EXPECT_EQ(callback.scheme(), QStringLiteral("com.zazevavi.kestrin.slack"));
  const QUrlQuery back(callback);
  EXPECT_EQ(back.queryItemValue(QStringLiteral("state")), QStringLiteral("slack-state"));
  const QString token = back.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
  const Answer team = send("POST", url("slack", QStringLiteral("/api/team.info")), "null", {bearer(token)});
  ASSERT_EQ(team.status, 200);
  EXPECT_TRUE(team.json().value("ok", false)) << team.body.toStdString();
  const Answer history =
      send("GET", url("slack", QStringLiteral("/api/conversations.history?channel=C0WORLD00&limit=5")), {},
           {bearer(token)});
  EXPECT_TRUE(history.json().value("ok", false)) << history.body.toStdString();
  EXPECT_EQ(history.json()["messages"].size(), 5u);
  // A post is stamped with the world's now, each one later than the last.
  const qint64 before = QDateTime::currentSecsSinceEpoch();
  QStringList posted;
  for (const char *body :
       {R"({"channel":"C0WORLD00","text":"first"})", R"({"channel":"C0WORLD00","text":"second"})"}) {
    const Answer post = send("POST", url("slack", QStringLiteral("/api/chat.postMessage")), body,
                             {bearer(token), {"Content-Type", "application/json"}});
    ASSERT_TRUE(post.json().value("ok", false)) << post.body.toStdString();
    posted << QString::fromStdString(post.json().value("ts", std::string()));
  }
  const qint64 after = QDateTime::currentSecsSinceEpoch();
  for (const QString &ts : posted) {
    EXPECT_GE(ts.section(u'.', 0, 0).toLongLong(), before) << ts.toStdString();
    EXPECT_LE(ts.section(u'.', 0, 0).toLongLong(), after) << ts.toStdString();
  }
  EXPECT_TRUE(posted[0] < posted[1]) << posted.join(u' ').toStdString();
  // A workspace grant without token rotation has no refresh token, and its
  // token does not run out when the others do.
  EXPECT_EQ(send("POST", url("control", QStringLiteral("/expire?service=all"))).status, 200);
  const Answer afterExpiry =
      send("GET", url("slack", QStringLiteral("/api/conversations.history?channel=C0WORLD00&limit=1")), {},
           {bearer(token)});
  EXPECT_TRUE(afterExpiry.json().value("ok", false)) << afterExpiry.body.toStdString();
  const Answer bad = send("GET", url("slack", QStringLiteral("/api/conversations.history?channel=C0WORLD00")),
                          {}, {bearer(QStringLiteral("xoxp-unknown"))});
  EXPECT_EQ(bad.json().value("error", std::string()), "invalid_auth");
}

// What a start drawn from its cache is checked by: a held request is asked
// at once and answered only once released.
TEST_F(LocalWorldProgram, TheTrafficCountsAHeldRequestAskedAndItsAnswerOnlyOnceReleased) {
  const auto traffic = [&] { return send("GET", url("control", QStringLiteral("/traffic"))).json(); };
  const Json before = traffic();
  ASSERT_TRUE(before.contains("answersWritten")) << before.dump();
  const std::size_t asked = before["requests"].value("google", std::size_t(0));
  const std::size_t answered = before.value("answersWritten", std::size_t(0));

  ASSERT_EQ(send("POST", url("control", QStringLiteral("/fault?service=google&mode=hold"))).status, 200);
  QNetworkReply *held =
      network_.get(QNetworkRequest(url("google", QStringLiteral("/gmail/v1/users/me/labels"))));
  ASSERT_TRUE(QTest::qWaitFor([&] { return traffic()["requests"].value("google", std::size_t(0)) > asked; }));
  EXPECT_EQ(traffic()["requests"].value("google", std::size_t(0)), asked + 1);
  EXPECT_EQ(traffic().value("answersWritten", std::size_t(0)), answered);
  EXPECT_FALSE(held->isFinished());

  ASSERT_EQ(send("POST", url("control", QStringLiteral("/clear"))).status, 200);
  ASSERT_TRUE(QTest::qWaitFor([&] { return held->isFinished(); }));
  EXPECT_EQ(held->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 401);
  EXPECT_EQ(traffic().value("answersWritten", std::size_t(0)), answered + 1);
  held->deleteLater();
}

TEST_F(LocalWorldProgram, TheControlAddressSetsFaultsAndExpiresTokens) {
  const Json grant =
      codeFlow(url("google", QStringLiteral("/o/oauth2/v2/auth")), url("google", QStringLiteral("/token")),
               QStringLiteral("com.googleusercontent.apps.client:/oauth2redirect"));
  const QString token = QString::fromStdString(grant.value("access_token", std::string()));
  const QUrl labels = url("google", QStringLiteral("/gmail/v1/users/me/labels"));

  EXPECT_EQ(
      send("POST", url("control", QStringLiteral("/fault?service=google&mode=429&retryAfter=3&count=1")))
          .status,
      200);
  const Answer limited = send("GET", labels, {}, {bearer(token)});
  EXPECT_EQ(limited.status, 429);
  EXPECT_EQ(limited.retryAfter, "3");
  EXPECT_EQ(limited.json()["error"].value("status", std::string()), "RESOURCE_EXHAUSTED");
  EXPECT_EQ(send("GET", labels, {}, {bearer(token)}).status, 200); // the count ran out

  EXPECT_EQ(send("POST", url("control", QStringLiteral("/fault?service=google&mode=500"))).status, 200);
  EXPECT_EQ(send("GET", labels, {}, {bearer(token)}).status, 500);
  EXPECT_EQ(send("GET", labels, {}, {bearer(token)}).status, 500);
  EXPECT_EQ(send("POST", url("control", QStringLiteral("/clear"))).status, 200);

  EXPECT_EQ(
      send("POST", url("control", QStringLiteral("/fault?service=google&mode=cut&at=10&count=1"))).status,
      200);
  const Answer cut = send("GET", labels, {}, {bearer(token)});
  EXPECT_NE(cut.error, QNetworkReply::NoError);

  // Refusing only writes: reads keep working, a PATCH or a DELETE gets the
  // 500 and changes nothing.
  EXPECT_EQ(
      send("POST", url("control", QStringLiteral("/fault?service=google&mode=500&methods=patch,DELETE")))
          .status,
      200);
  const QUrl events = url("google", QStringLiteral("/calendar/v3/calendars/world.user%40gmail.test/events"));
  const Answer listed = send("GET", events, {}, {bearer(token)});
  ASSERT_EQ(listed.status, 200);
  const QString first = QString::fromStdString(listed.json()["items"][0].value("id", std::string()));
  const QUrl one =
      url("google", QStringLiteral("/calendar/v3/calendars/world.user%40gmail.test/events/") + first);
  const Answer patched = send("PATCH", one, R"({"summary":"Refused"})", {bearer(token)});
  EXPECT_EQ(patched.status, 500);
  EXPECT_EQ(patched.json()["error"].value("status", std::string()), "INTERNAL");
  EXPECT_EQ(send("DELETE", one, {}, {bearer(token)}).status, 500);
  const Answer still = send("GET", one, {}, {bearer(token)});
  EXPECT_EQ(still.status, 200);
  EXPECT_NE(still.json().value("summary", std::string()), "Refused");
  EXPECT_EQ(send("POST", url("control", QStringLiteral("/clear"))).status, 200);
  EXPECT_EQ(send("PATCH", one, R"({"summary":"Taken"})", {bearer(token)}).status, 200);

  EXPECT_EQ(send("POST", url("control", QStringLiteral("/expire?service=google"))).status, 200);
  const Answer expired = send("GET", labels, {}, {bearer(token)});
  EXPECT_EQ(expired.status, 401);
  QUrlQuery refresh;
  refresh.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("refresh_token"));
  refresh.addQueryItem(QStringLiteral("refresh_token"),
                       QString::fromStdString(grant.value("refresh_token", std::string())));
  const Answer renewed = send("POST", url("google", QStringLiteral("/token")),
                              refresh.query(QUrl::FullyEncoded).toUtf8(), {form()});
  ASSERT_EQ(renewed.status, 200) << renewed.body.toStdString();
  const QString fresh = QString::fromStdString(renewed.json().value("access_token", std::string()));
  EXPECT_EQ(send("GET", labels, {}, {bearer(fresh)}).status, 200);

  const Answer unknown = send("POST", url("control", QStringLiteral("/fault?service=nowhere&mode=500")));
  EXPECT_EQ(unknown.status, 400);
}

} // namespace
} // namespace zarizo

namespace zarizo {
namespace {

TEST_F(LocalWorldProgram, ASignUpIsConfirmedThroughTheLinkOfTheWorldsMail) {
  const QPair<QByteArray, QByteArray> key{QByteArray("apikey"), at("anonKey").toUtf8()};
  const Json account = {{"email", "new.person@zarizo.test"}, {"password", "a-good-password"}};
  const Answer signUp = send("POST", url("backend", QStringLiteral("/auth/v1/signup")),
                             QByteArray::fromStdString(account.dump()), {key});
  ASSERT_EQ(signUp.status, 200) << signUp.body.toStdString();
  const QUrl grant = url("backend", QStringLiteral("/auth/v1/token?grant_type=password"));
  const Answer early = send("POST", grant, QByteArray::fromStdString(account.dump()), {key});
  EXPECT_EQ(early.json().value("error_code", std::string()), "email_not_confirmed")
      << early.body.toStdString();

  const Answer mails = send("GET", url("control", QStringLiteral("/mails")));
  QString link;
  for (const Json &mail : mails.json())
    if (mail.value("email", std::string()) == "new.person@zarizo.test" &&
        mail.value("kind", std::string()) == "signup")
      link = QString::fromStdString(mail.value("link", std::string()));
  ASSERT_FALSE(link.isEmpty()) << mails.body.toStdString();
  // Opened as a browser opens it: the service confirms and sends the browser on
  // to the site, the session in the fragment (this sign-up used no PKCE); a
  // second opening finds the link spent.
  const Answer opened = send("GET", QUrl(link));
  EXPECT_EQ(opened.status, 303) << opened.body.toStdString();
  EXPECT_TRUE(QUrl(QString::fromUtf8(opened.location)).fragment().contains(QStringLiteral("access_token=")))
      << opened.location.toStdString();
  const Answer again = send("GET", QUrl(link));
  EXPECT_TRUE(
      QUrl(QString::fromUtf8(again.location)).fragment().contains(QStringLiteral("error_code=otp_expired")))
      << again.location.toStdString();
  const Answer session = send("POST", grant, QByteArray::fromStdString(account.dump()), {key});
  EXPECT_EQ(session.status, 200) << session.body.toStdString();
}

// Each live step goes through the service's own data (and its notice path):
// a mail in Gmail's history, a guest's change on the primary calendar, a
// Slack message with a reaction, a task row changed elsewhere.
TEST_F(LocalWorldProgram, LiveStepsChangeTheWorldWhereTheAppReadsIt) {
  const QPair<QByteArray, QByteArray> key{QByteArray("apikey"), at("anonKey").toUtf8()};
  const Json credentials = {{"email", at("userEmail").toStdString()},
                            {"password", at("userPassword").toStdString()}};
  const Answer session = send("POST", url("backend", QStringLiteral("/auth/v1/token?grant_type=password")),
                              QByteArray::fromStdString(credentials.dump()), {key});
  const QString access = QString::fromStdString(session.json().value("access_token", std::string()));
  const QUrl tasksUrl = url("backend", QStringLiteral("/rest/v1/tasks?select=id,title&order=id.asc"));
  const Json tasksBefore = send("GET", tasksUrl, {}, {key, bearer(access)}).json();

  const Json grant =
      codeFlow(url("google", QStringLiteral("/o/oauth2/v2/auth")), url("google", QStringLiteral("/token")),
               QStringLiteral("com.googleusercontent.apps.client:/oauth2redirect"));
  const QString google = QString::fromStdString(grant.value("access_token", std::string()));
  const QUrl history = url("google", QStringLiteral("/gmail/v1/users/me/history?startHistoryId=5000"));
  EXPECT_TRUE(send("GET", history, {}, {bearer(google)}).json().value("history", Json::array()).empty());

  for (int i = 0; i < 4; ++i)
    ASSERT_EQ(send("POST", url("control", QStringLiteral("/step"))).status, 200);

  EXPECT_EQ(send("GET", history, {}, {bearer(google)}).json().value("history", Json::array()).size(), 1u);
  const Answer events =
      send("GET", url("google", QStringLiteral("/calendar/v3/calendars/world.user%40gmail.test/events")), {},
           {bearer(google)});
  EXPECT_TRUE(events.body.contains("(moved by a guest")) << events.body.left(300).toStdString();
  const Answer channel =
      send("GET", url("slack", QStringLiteral("/api/conversations.history?channel=C0WORLD00&limit=3")), {},
           {bearer(QStringLiteral("w0.token-TWORLD01"))});
  EXPECT_TRUE(channel.body.contains("Live message")) << channel.body.left(300).toStdString();
  EXPECT_TRUE(channel.body.contains("\"eyes\""));
  const Json tasksAfter = send("GET", tasksUrl, {}, {key, bearer(access)}).json();
  ASSERT_EQ(tasksAfter.size(), tasksBefore.size());
  int changed = 0;
  for (std::size_t i = 0; i < tasksAfter.size(); ++i)
    changed += tasksAfter[i].value("title", std::string()) != tasksBefore[i].value("title", std::string());
  EXPECT_EQ(changed, 1);
}

// A repeating event is handed out as its occurrences, on the series' own
// clock across a change of summer time; a moved occurrence is an exception in
// its place and a deleted one is gone, as Google's instances and Graph's
// calendar view answer them.
TEST_F(LocalWorldProgram, ARepeatingEventIsListedAsItsOccurrences) {
  const QString google = QString::fromStdString(
      codeFlow(url("google", QStringLiteral("/o/oauth2/v2/auth")), url("google", QStringLiteral("/token")),
               QStringLiteral("com.googleusercontent.apps.client:/oauth2redirect"))
          .value("access_token", std::string()));
  const QString events = QStringLiteral("/calendar/v3/calendars/world.user%40gmail.test/events");
  // Mondays at 09:00 in Berlin from 23 March 2026; summer time starts on the 29th.
  const Json series = {{"summary", "Weekly review"},
                       {"start", {{"dateTime", "2026-03-23T09:00:00+01:00"}, {"timeZone", "Europe/Berlin"}}},
                       {"end", {{"dateTime", "2026-03-23T09:30:00+01:00"}, {"timeZone", "Europe/Berlin"}}},
                       {"recurrence", Json::array({"RRULE:FREQ=WEEKLY;BYDAY=MO;COUNT=4"})}};
  const Answer created =
      send("POST", url("google", events), QByteArray::fromStdString(series.dump()), {bearer(google)});
  ASSERT_EQ(created.status, 200) << created.body.toStdString();
  const QString id = QString::fromStdString(created.json().value("id", std::string()));
  const auto instances = [&](const QString &query = QString()) {
    const Answer a = send("GET", url("google", events + u'/' + id + QStringLiteral("/instances") + query), {},
                          {bearer(google)});
    EXPECT_EQ(a.status, 200) << a.body.toStdString();
    QStringList starts;
    for (const Json &item : a.json().value("items", Json::array()))
      starts << QString::fromStdString(item["start"].value("dateTime", std::string())) + u' ' +
                    QString::fromStdString(item.value("recurringEventId", std::string()));
    return starts;
  };
  const QString of = u' ' + id;
  EXPECT_EQ(instances(), (QStringList{"2026-03-23T09:00:00+01:00" + of, "2026-03-30T09:00:00+02:00" + of,
                                      "2026-04-06T09:00:00+02:00" + of, "2026-04-13T09:00:00+02:00" + of}));
  // The one occurrence the app asks for by its start.
  EXPECT_EQ(instances(QStringLiteral("?timeMin=2026-03-30T07:00:00Z&timeMax=2026-03-30T07:01:00Z")),
            QStringList{"2026-03-30T09:00:00+02:00" + of});

  const Json later = {{"start", {{"dateTime", "2026-03-30T11:00:00+02:00"}, {"timeZone", "Europe/Berlin"}}},
                      {"end", {{"dateTime", "2026-03-30T11:30:00+02:00"}, {"timeZone", "Europe/Berlin"}}}};
  const Answer moved = send("PATCH", url("google", events + u'/' + id + QStringLiteral("_20260330T070000Z")),
                            QByteArray::fromStdString(later.dump()), {bearer(google)});
  ASSERT_EQ(moved.status, 200) << moved.body.toStdString();
  EXPECT_EQ(send("DELETE", url("google", events + u'/' + id + QStringLiteral("_20260406T070000Z")), {},
                 {bearer(google)})
                .status,
            204);
  EXPECT_EQ(instances(), (QStringList{"2026-03-23T09:00:00+01:00" + of, "2026-03-30T11:00:00+02:00" + of,
                                      "2026-04-13T09:00:00+02:00" + of}));

  const QString graph =
      QString::fromStdString(codeFlow(url("microsoft", QStringLiteral("/common/oauth2/v2.0/authorize")),
                                      url("microsoft", QStringLiteral("/common/oauth2/v2.0/token")),
                                      QStringLiteral("msalclient://auth"))
                                 .value("access_token", std::string()));
  const Json master = {
      {"subject", "Team sync"},
      {"start", {{"dateTime", "2026-03-23T09:00:00.0000000"}, {"timeZone", "W. Europe Standard Time"}}},
      {"end", {{"dateTime", "2026-03-23T10:00:00.0000000"}, {"timeZone", "W. Europe Standard Time"}}},
      {"recurrence",
       {{"pattern", {{"type", "weekly"}, {"interval", 1}, {"daysOfWeek", Json::array({"monday"})}}},
        {"range", {{"type", "numbered"}, {"startDate", "2026-03-23"}, {"numberOfOccurrences", 3}}}}}};
  const Answer made = send("POST", url("microsoft", QStringLiteral("/v1.0/me/calendars/AAMkCalMain/events")),
                           QByteArray::fromStdString(master.dump()), {bearer(graph)});
  ASSERT_EQ(made.status, 201) << made.body.toStdString();
  // The zone it was written in is kept as its original one.
  EXPECT_EQ(made.json().value("originalStartTimeZone", std::string()), "W. Europe Standard Time");
  EXPECT_EQ(made.json().value("originalEndTimeZone", std::string()), "W. Europe Standard Time");
  const std::string masterId = made.json().value("id", std::string());
  // The view's occurrences of the series: their type and start, in the zone
  // the Prefer header asks for when one is given.
  const auto view = [&](const QByteArray &prefer = {}) {
    QList<QPair<QByteArray, QByteArray>> headers{bearer(graph)};
    if (!prefer.isEmpty())
      headers.append({QByteArray("Prefer"), prefer});
    const Answer a = send("GET",
                          url("microsoft", QStringLiteral("/v1.0/me/calendars/AAMkCalMain/calendarView?"
                                                          "startDateTime=2026-03-16T00:00:00Z&"
                                                          "endDateTime=2026-04-20T00:00:00Z&$top=500")),
                          {}, headers);
    EXPECT_EQ(a.status, 200) << a.body.toStdString();
    std::vector<std::pair<std::string, std::string>> out; // type, start
    for (const Json &e : a.json().value("value", Json::array()))
      if (e.value("seriesMasterId", std::string()) == masterId || e.value("id", std::string()) == masterId)
        out.emplace_back(e.value("type", std::string()), e["start"].value("dateTime", std::string()) + " " +
                                                             e["start"].value("timeZone", std::string()));
    return out;
  };
  using Items = std::vector<std::pair<std::string, std::string>>;
  const std::string zone = " W. Europe Standard Time";
  EXPECT_EQ(view(), (Items{{"occurrence", "2026-03-23T09:00:00.0000000" + zone},
                           {"occurrence", "2026-03-30T09:00:00.0000000" + zone},
                           {"occurrence", "2026-04-06T09:00:00.0000000" + zone}}));
  // The app moves one occurrence by its id.
  const Answer one = send("GET",
                          url("microsoft", QStringLiteral("/v1.0/me/calendars/AAMkCalMain/events/") +
                                               QString::fromStdString(masterId) +
                                               QStringLiteral("/instances?startDateTime=2026-03-30T07:00:00Z&"
                                                              "endDateTime=2026-03-30T07:01:00Z")),
                          {}, {bearer(graph)});
  ASSERT_EQ(one.json().value("value", Json::array()).size(), 1u) << one.body.toStdString();
  const std::string occurrence = one.json()["value"][0].value("id", std::string());
  const Json shifted = {
      {"start", {{"dateTime", "2026-03-30T14:00:00.0000000"}, {"timeZone", "W. Europe Standard Time"}}},
      {"end", {{"dateTime", "2026-03-30T15:00:00.0000000"}, {"timeZone", "W. Europe Standard Time"}}}};
  ASSERT_EQ(send("PATCH",
                 url("microsoft", QStringLiteral("/v1.0/me/events/") + QString::fromStdString(occurrence)),
                 QByteArray::fromStdString(shifted.dump()), {bearer(graph)})
                .status,
            200);
  EXPECT_EQ(view(), (Items{{"occurrence", "2026-03-23T09:00:00.0000000" + zone},
                           {"exception", "2026-03-30T14:00:00.0000000" + zone},
                           {"occurrence", "2026-04-06T09:00:00.0000000" + zone}}));
  // Asked for UTC, as the app asks, every time comes as UTC's wall clock,
  // across the change to summer time.
  EXPECT_EQ(view(R"(outlook.body-content-type="text", outlook.timezone="UTC")"),
            (Items{{"occurrence", "2026-03-23T08:00:00.0000000 UTC"},
                   {"exception", "2026-03-30T12:00:00.0000000 UTC"},
                   {"occurrence", "2026-04-06T07:00:00.0000000 UTC"}}));
}

} // namespace
} // namespace zarizo

namespace zarizo {
namespace {

using test::LocalWorld;

// Live mode tells Outlook's changes as Graph does: a change notice with the
// subscription's client state posted to the address the app subscribed
// with, where the backend's function tells the user's channel.
TEST(LocalWorldLive, GraphChangeNoticesReachTheUsersChannel) {
  LocalWorld world(test::LocalWorldOptions{
      .seed = 7, .mailThreads = 10, .events = 20, .channels = 1, .messagesPerChannel = 2, .tasks = 2});
  auto &mailbox = world.graph().graph[QString::fromLatin1(LocalWorld::outlookAddress)];
  const QString functions = world.backend().url().toString() + QStringLiteral("/functions/v1/");
  mailbox.subscriptions << Json{{"id", "sub-mail"},
                                {"resource", "me/messages"},
                                {"changeType", "created,updated,deleted"},
                                {"clientState", "mail-secret"},
                                {"notificationUrl", (functions + QStringLiteral("graph_mail")).toStdString()}}
                        << Json{{"id", "sub-cal"},
                                {"resource", "me/calendars/AAMkCalMain/events"},
                                {"changeType", "created,updated,deleted"},
                                {"clientState", "cal-secret"},
                                {"notificationUrl",
                                 (functions + QStringLiteral("graph_calendar")).toStdString()}}
                        // Another address than this machine's is never posted to.
                        << Json{{"id", "sub-away"},
                                {"resource", "me/messages"},
                                {"changeType", "created"},
                                {"clientState", "x"},
                                {"notificationUrl", "https://example.com/notify"}};

  QWebSocket socket;
  QUrl realtime = world.backend().realtimeUrl();
  QUrlQuery key;
  key.addQueryItem(QStringLiteral("apikey"), world.backend().anonKey());
  realtime.setQuery(key);
  std::vector<Json> heard;
  QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](const QString &frame) {
    const Json j = json::tryParse(frame.toUtf8()).value_or(Json());
    if (j.value("event", std::string()) == "broadcast")
      heard.push_back(j["payload"]);
  });
  socket.open(realtime);
  ASSERT_TRUE(QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 10000));
  const std::string topic = "realtime:" + world.userId().toStdString();
  const Json join = {{"topic", topic},
                     {"event", "phx_join"},
                     {"payload", {{"config", {{"broadcast", {{"self", false}}}}}, {"access_token", nullptr}}},
                     {"ref", "1"},
                     {"join_ref", "1"}};
  socket.sendTextMessage(QString::fromStdString(join.dump()));
  ASSERT_TRUE(world.backend().realtime().waitForSubscribers(QString::fromStdString(topic), 1, 10000));

  const int mailsBefore = int(mailbox.messages.size());
  for (int i = 0; i < 4; ++i) // one turn of live mode: an event changed, ..., a new mail
    world.liveStep();
  const auto named = [&](const char *event) {
    return std::count_if(heard.begin(), heard.end(),
                         [&](const Json &b) { return b.value("event", std::string()) == event; });
  };
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return named("outlook_mail_changed") && named("outlook_cal_changed"); }, 10000));
  ASSERT_EQ(int(mailbox.messages.size()), mailsBefore + 1);
  for (const Json &b : heard) {
    const Json &p = b["payload"];
    if (b.value("event", std::string()) == "outlook_mail_changed") {
      EXPECT_EQ(p.value("messageId", std::string()), mailbox.messages.back().value("id", std::string()));
      EXPECT_EQ(p.value("email", std::string()), LocalWorld::outlookAddress);
      EXPECT_EQ(p.value("changeType", std::string()), "created");
    } else if (b.value("event", std::string()) == "outlook_cal_changed") {
      EXPECT_EQ(p.value("clientState", std::string()), "cal-secret");
      EXPECT_EQ(p.value("subscriptionId", std::string()), "sub-cal");
      EXPECT_NE(p.value("eventId", std::string()), "");
    }
  }
  EXPECT_EQ(named("outlook_mail_changed"), 1);
  EXPECT_EQ(named("outlook_cal_changed"), 1);
  // The posted notice carries the subscription and its client state.
  const auto posted = [&](const QString &function) {
    std::vector<test::FakeRequest> out;
    for (const test::FakeRequest &r : world.backend().requests())
      if (r.path == QStringLiteral("/functions/v1/") + function)
        out.push_back(r);
    return out;
  };
  ASSERT_EQ(posted(QStringLiteral("graph_mail")).size(), 1u);
  const Json sent = json::parse(posted(QStringLiteral("graph_mail")).front().body);
  EXPECT_EQ(sent["value"][0].value("clientState", std::string()), "mail-secret");
  EXPECT_EQ(sent["value"][0].value("subscriptionId", std::string()), "sub-mail");
}

// The default world holds what the README promises, and a seed number gives
// the same world every time (and another seed another one).
// A write inside a batch carries its payload: the world applies the body of
// each application/http part, not just its request line.
TEST_F(LocalWorldProgram, AGoogleBatchAppliesEachPartsBody) {
  const Json grant =
      codeFlow(url("google", QStringLiteral("/o/oauth2/v2/auth")), url("google", QStringLiteral("/token")),
               QStringLiteral("com.googleusercontent.apps.client:/oauth2redirect"));
  const QString token = QString::fromStdString(grant.value("access_token", std::string()));
  const QString events = QStringLiteral("/calendar/v3/calendars/world.user%40gmail.test/events");
  const Answer list =
      send("GET", url("google", events + QStringLiteral("?maxResults=2")), {}, {bearer(token)});
  ASSERT_EQ(list.status, 200) << list.body.toStdString();
  ASSERT_EQ(list.json()["items"].size(), 2u);
  const QByteArray first = QByteArray::fromStdString(list.json()["items"][0].value("id", std::string()));
  const QByteArray second = QByteArray::fromStdString(list.json()["items"][1].value("id", std::string()));
  const QByteArray path = events.toUtf8() + '/';
  const QByteArray body = "--batch_part\r\n"
                          "Content-Type: application/http\r\n"
                          "Content-ID: <one>\r\n\r\n"
                          "PATCH " +
                          path + first +
                          "\r\n"
                          "Content-Type: application/json; charset=UTF-8\r\n\r\n"
                          "{\"summary\": \"Batched one\"}\r\n"
                          "--batch_part\r\n"
                          "Content-Type: application/http\r\n"
                          "Content-ID: <two>\r\n\r\n"
                          "PATCH " +
                          path + second +
                          " HTTP/1.1\r\n"
                          "Content-Type: application/json\r\n\r\n"
                          "{\"location\": \"Room\\r\\n2\", \"summary\": \"Batched two\"}\r\n"
                          "--batch_part--\r\n";
  const Answer batch =
      send("POST", url("google", QStringLiteral("/batch/calendar/v3")), body,
           {bearer(token), {QByteArray("Content-Type"), QByteArray("multipart/mixed; boundary=batch_part")}});
  ASSERT_EQ(batch.status, 200) << batch.body.toStdString();
  EXPECT_TRUE(batch.body.contains("Content-ID: <response-one>")) << batch.body.toStdString();
  EXPECT_TRUE(batch.body.contains("Content-ID: <response-two>")) << batch.body.toStdString();
  const Answer one = send("GET", url("google", events + '/' + QString::fromUtf8(first)), {}, {bearer(token)});
  EXPECT_EQ(one.json().value("summary", std::string()), "Batched one") << one.body.toStdString();
  const Answer two =
      send("GET", url("google", events + '/' + QString::fromUtf8(second)), {}, {bearer(token)});
  EXPECT_EQ(two.json().value("summary", std::string()), "Batched two") << two.body.toStdString();
  EXPECT_EQ(two.json().value("location", std::string()), "Room\r\n2");
}

// Google answers a write with the sequence number it was given (and refuses
// one below the event's own), for an occurrence written by its own id as
// for its series; and it sets the guest list's read-only marks itself:
// `organizer` on the organizer's entry, `self` on the calendar's own, each
// left out where it does not hold, whatever the client wrote.
TEST_F(LocalWorldProgram, GoogleKeepsAWrittenSequenceAndMarksTheOrganizersAndTheCalendarsOwnGuest) {
  const Json grant =
      codeFlow(url("google", QStringLiteral("/o/oauth2/v2/auth")), url("google", QStringLiteral("/token")),
               QStringLiteral("com.googleusercontent.apps.client:/oauth2redirect"));
  const auto auth = bearer(QString::fromStdString(grant.value("access_token", std::string())));
  const QString events = QStringLiteral("/calendar/v3/calendars/world.user%40gmail.test/events");
  const auto marks = [](const Json &event) {
    std::map<std::string, std::string> out; // email: "organizer,self"
    for (const Json &a : event.value("attendees", Json::array()))
      out[a.value("email", std::string())] = std::string(a.value("organizer", false) ? "organizer" : "") +
                                             "," + (a.value("self", false) ? "self" : "");
    return out;
  };
  const std::map<std::string, std::string> google = {{"world.user@gmail.test", "organizer,self"},
                                                     {"ada@example.test", ","}};
  // The client claims the guest organizes and is this calendar's own.
  const Json guests = Json::array({{{"email", "world.user@gmail.test"}, {"responseStatus", "accepted"}},
                                   {{"email", "ada@example.test"}, {"organizer", true}, {"self", true}}});
  const Json series = {{"summary", "Daily review"},
                       {"start", {{"dateTime", "2026-03-23T09:00:00Z"}, {"timeZone", "UTC"}}},
                       {"end", {{"dateTime", "2026-03-23T09:30:00Z"}, {"timeZone", "UTC"}}},
                       {"recurrence", Json::array({"RRULE:FREQ=DAILY;COUNT=3"})},
                       {"attendees", guests},
                       {"sequence", 3}};
  const Answer created =
      send("POST", url("google", events), QByteArray::fromStdString(series.dump()), {auth});
  ASSERT_EQ(created.status, 200) << created.body.toStdString();
  EXPECT_EQ(created.json().value("sequence", -1), 3);
  EXPECT_EQ(marks(created.json()), google) << created.body.toStdString();
  const std::string id = created.json().value("id", std::string());

  // The second day, written by its own id without the read-only fields, as
  // the app writes "this event only".
  const QString occurrence = events + u'/' + QString::fromStdString(id) + QStringLiteral("_20260324T090000Z");
  Json day = series;
  day.erase("recurrence");
  day["id"] = id + "_20260324T090000Z";
  day["recurringEventId"] = id;
  day["originalStartTime"] = {{"dateTime", "2026-03-24T09:00:00Z"}, {"timeZone", "UTC"}};
  day["start"] = {{"dateTime", "2026-03-24T11:00:00Z"}, {"timeZone", "UTC"}};
  day["end"] = {{"dateTime", "2026-03-24T11:30:00Z"}, {"timeZone", "UTC"}};
  day["attendees"] = Json::array({{{"email", "world.user@gmail.test"}, {"responseStatus", "accepted"}},
                                  {{"email", "ada@example.test"}, {"organizer", true}}});
  day["sequence"] = 7;
  const Answer moved = send("PUT", url("google", occurrence), QByteArray::fromStdString(day.dump()), {auth});
  ASSERT_EQ(moved.status, 200) << moved.body.toStdString();
  const Json exception = moved.json();
  EXPECT_EQ(exception.value("sequence", -1), 7) << moved.body.toStdString();
  EXPECT_EQ(exception.value("recurringEventId", std::string()), id);
  EXPECT_EQ(exception["organizer"].value("email", std::string()), "world.user@gmail.test");
  EXPECT_TRUE(exception["organizer"].value("self", false)) << moved.body.toStdString();
  EXPECT_EQ(marks(exception), google) << moved.body.toStdString();

  // An older sequence is refused and changes nothing; a write without one
  // counts as the next change.
  day["sequence"] = 6;
  day["summary"] = "Stale";
  const Answer stale = send("PUT", url("google", occurrence), QByteArray::fromStdString(day.dump()), {auth});
  EXPECT_EQ(stale.status, 400) << stale.body.toStdString();
  EXPECT_EQ(stale.json()["error"]["errors"][0].value("reason", std::string()), "invalid");
  EXPECT_EQ(send("GET", url("google", occurrence), {}, {auth}).json().value("summary", std::string()),
            "Daily review");
  const Answer renamed = send("PATCH", url("google", occurrence), R"({"summary":"Renamed"})", {auth});
  ASSERT_EQ(renamed.status, 200) << renamed.body.toStdString();
  EXPECT_EQ(renamed.json().value("sequence", -1), 8);
  EXPECT_EQ(marks(renamed.json()), google);

  // A guest's answer written with attendeesOmitted changes that guest's
  // entry alone: the other guests stay on the event.
  const Answer answered = send(
      "PATCH", url("google", occurrence),
      R"({"attendeesOmitted":true,"attendees":[{"email":"World.User@gmail.test","responseStatus":"declined"}]})",
      {auth});
  ASSERT_EQ(answered.status, 200) << answered.body.toStdString();
  const Json kept = send("GET", url("google", occurrence), {}, {auth}).json();
  EXPECT_EQ(marks(kept), google) << kept.dump();
  EXPECT_FALSE(kept.contains("attendeesOmitted"));
  ASSERT_EQ(kept["attendees"].size(), 2u) << kept.dump();
  EXPECT_EQ(kept["attendees"][0].value("responseStatus", std::string()), "declined") << kept.dump();
  EXPECT_EQ(kept["attendees"][1], renamed.json()["attendees"][1]) << kept.dump();
}

// A calendar list with a sync token answers only what changed since it,
// a deletion as a "cancelled" item; a token the world never gave is gone.
TEST_F(LocalWorldProgram, GoogleCalendarListsOnlyWhatChangedSinceASyncToken) {
  const Json grant =
      codeFlow(url("google", QStringLiteral("/o/oauth2/v2/auth")), url("google", QStringLiteral("/token")),
               QStringLiteral("com.googleusercontent.apps.client:/oauth2redirect"));
  const auto auth = bearer(QString::fromStdString(grant.value("access_token", std::string())));
  const QString events = QStringLiteral("/calendar/v3/calendars/team%40group.calendar.google.com/events");
  Json full = send("GET", url("google", events + QStringLiteral("?maxResults=2500")), {}, {auth}).json();
  ASSERT_GE(full["items"].size(), 3u);
  const QString token = QString::fromStdString(full.value("nextSyncToken", std::string()));
  ASSERT_FALSE(token.isEmpty());
  const Answer unchanged =
      send("GET", url("google", events + QStringLiteral("?syncToken=") + token), {}, {auth});
  ASSERT_EQ(unchanged.status, 200) << unchanged.body.toStdString();
  EXPECT_EQ(unchanged.json()["items"].size(), 0u) << unchanged.body.toStdString();

  const QString changedId = QString::fromStdString(full["items"][0].value("id", std::string()));
  const QString deletedId = QString::fromStdString(full["items"][1].value("id", std::string()));
  EXPECT_EQ(
      send("PATCH", url("google", events + u'/' + changedId), R"({"summary":"Changed here"})", {auth}).status,
      200);
  EXPECT_EQ(send("DELETE", url("google", events + u'/' + deletedId), {}, {auth}).status, 204);
  const Answer delta = send("GET", url("google", events + QStringLiteral("?syncToken=") + token), {}, {auth});
  ASSERT_EQ(delta.status, 200) << delta.body.toStdString();
  std::map<std::string, std::string> seen;
  const Json changes = delta.json();
  for (const Json &item : changes["items"])
    seen[item.value("id", std::string())] =
        item.value("status", std::string()) + '|' + item.value("summary", std::string());
  EXPECT_EQ(seen.size(), 2u) << delta.body.toStdString();
  EXPECT_EQ(seen[changedId.toStdString()].substr(seen[changedId.toStdString()].find('|') + 1),
            "Changed here");
  EXPECT_EQ(seen[deletedId.toStdString()].substr(0, 9), "cancelled");
  const QString next = QString::fromStdString(delta.json().value("nextSyncToken", std::string()));
  EXPECT_NE(next, token);
  EXPECT_EQ(send("GET", url("google", events + QStringLiteral("?syncToken=") + next), {}, {auth})
                .json()["items"]
                .size(),
            0u);

  for (const QString &unknown : {QStringLiteral("sync-999999"), QStringLiteral("not-a-token")}) {
    const Answer gone =
        send("GET", url("google", events + QStringLiteral("?syncToken=") + unknown), {}, {auth});
    EXPECT_EQ(gone.status, 410) << unknown.toStdString();
    EXPECT_EQ(gone.json()["error"]["errors"][0].value("reason", std::string()), "fullSyncRequired")
        << gone.body.toStdString();
    EXPECT_EQ(gone.json()["error"].value("code", 0), 410);
  }
}

// The relay is asked to follow a workspace as the app asks it: the signed-in
// user's session, that user's id and the workspace's credentials; once.
TEST_F(LocalWorldProgram, TheRelayFollowsAWorkspaceForTheSignedInUserOnce) {
  const QPair<QByteArray, QByteArray> key{QByteArray("apikey"), at("anonKey").toUtf8()};
  const Json credentials = {{"email", at("userEmail").toStdString()},
                            {"password", at("userPassword").toStdString()}};
  const Answer session = send("POST", url("backend", QStringLiteral("/auth/v1/token?grant_type=password")),
                              QByteArray::fromStdString(credentials.dump()), {key});
  ASSERT_EQ(session.status, 200) << session.body.toStdString();
  const QString access = QString::fromStdString(session.json().value("access_token", std::string()));
  const std::string userId = session.json()["user"].value("id", std::string());
  const auto connect = [&](Json body, const QString &token) {
    return send("POST", url("slackRelay", QStringLiteral("/connect")), QByteArray::fromStdString(body.dump()),
                token.isEmpty() ? QList<QPair<QByteArray, QByteArray>>{} : QList{bearer(token)});
  };
  const Json good = {{"userId", userId},
                     {"workspaceId", at("slackTeam").toStdString()},
                     {"authorizationHeaders", {{"Authorization", "Bearer xoxp-world-token"}}}};
  const auto with = [&](const char *field, Json value) {
    Json out = good;
    out[field] = std::move(value);
    return out;
  };
  struct Case {
    const char *what;
    Json body;
    bool signedIn;
    int status;
  } refused[] = {
      {"no session", good, false, 401},
      {"another user", with("userId", "00000000-0000-4000-8000-00000000dead"), true, 403},
      {"another workspace", with("workspaceId", "TOTHER"), true, 404},
      {"no credentials", with("authorizationHeaders", nullptr), true, 400},
  };
  for (const Case &c : refused)
    EXPECT_EQ(connect(c.body, c.signedIn ? access : QString()).status, c.status) << c.what;
  const Answer first = connect(good, access);
  EXPECT_EQ(first.status, 200) << first.body.toStdString();
  EXPECT_EQ(first.json().value("status", std::string()), "connecting");
  const Answer again = connect(good, access);
  EXPECT_EQ(again.status, 409) << again.body.toStdString();
  EXPECT_EQ(again.json().value("status", std::string()), "already_connected");
}

TEST(LocalWorldSeed, TheDefaultWorldIsLargeAndTheSameForASeed) {
  LocalWorld world;
  const auto &gmail = world.gmail().gmail[QString::fromLatin1(LocalWorld::gmailAddress)];
  const auto &outlook = world.graph().graph[QString::fromLatin1(LocalWorld::outlookAddress)];
  EXPECT_GE(gmail.messages.size() + outlook.messages.size(), 2000);
  QSet<QString> threads;
  bool html = false, attachment = false, inlineImage = false, quoted = false, nonAscii = false;
  for (const Json &m : gmail.messages) {
    threads.insert(QString::fromStdString(m.value("threadId", std::string())));
    const QByteArray dump = QByteArray::fromStdString(m.dump());
    html = html || dump.contains("text/html");
    attachment = attachment || dump.contains("application/pdf");
    inlineImage = inlineImage || dump.contains("Content-ID");
    quoted = quoted || dump.contains("In-Reply-To");
    nonAscii = nonAscii || QString::fromUtf8(dump).contains(QStringLiteral("Zoë"));
  }
  EXPECT_LT(threads.size(), gmail.messages.size()); // threads of several mails
  EXPECT_TRUE(html && attachment && inlineImage && quoted && nonAscii);
  EXPECT_GE(world.googleEventCount() + world.graphEventCount(), 400);
  test::FakeSlackWorkspace &ws = world.slack().workspace(QString::fromLatin1(LocalWorld::slackTeam));
  EXPECT_EQ(ws.conversations.size(), 20u);
  for (const auto &[channel, messages] : ws.history)
    EXPECT_EQ(messages.size(), 300u) << channel.toStdString();
  EXPECT_EQ(world.backend().rows(QStringLiteral("tasks")).size(), 100u);
  // The inbox counters are the mailboxes' own: as many unread as the inbox
  // holds, no drafts where there are none.
  int unreadInInbox = 0;
  for (const Json &m : gmail.messages) {
    const QByteArray ids = QByteArray::fromStdString(m["labelIds"].dump());
    unreadInInbox += ids.contains("\"INBOX\"") && ids.contains("\"UNREAD\"") ? 1 : 0;
  }
  EXPECT_GT(unreadInInbox, 3);
  for (const Json &label : gmail.labels) {
    const std::string id = label.value("id", std::string());
    if (id == "INBOX") {
      EXPECT_EQ(label.value("messagesUnread", -1), unreadInInbox);
    } else if (id == "DRAFT") {
      EXPECT_EQ(label.value("messagesTotal", -1), int(gmail.drafts.size()));
    }
  }
  int unreadInOutlookInbox = 0;
  for (const Json &m : outlook.messages)
    unreadInOutlookInbox +=
        m.value("parentFolderId", std::string()) == "id-inbox" && !m.value("isRead", true);
  EXPECT_EQ(outlook.folders[QStringLiteral("inbox")].value("unreadItemCount", -1), unreadInOutlookInbox);
  // The home calendar asks for tasks by their start and their series end:
  // every seeded row carries both, the series end never before the start.
  for (const BackendJson &task : world.backend().rows(QStringLiteral("tasks"))) {
    const QDateTime start = QDateTime::fromString(
        QString::fromStdString(task.value("start_at", std::string())), Qt::ISODateWithMs);
    const QDateTime seriesEnd = QDateTime::fromString(
        QString::fromStdString(task.value("recurrence_end_at", std::string())), Qt::ISODateWithMs);
    ASSERT_TRUE(start.isValid() && seriesEnd.isValid()) << task.dump();
    EXPECT_LE(start, seriesEnd) << task.dump();
    if (const auto rule = task.find("rrule"); rule == task.end() || rule->is_null()) {
      EXPECT_EQ(task.value("recurrence_end_at", std::string()), task.value("end_at", std::string()));
    }
  }

  LocalWorld same;
  LocalWorld other(test::LocalWorldOptions{.seed = 2});
  const auto dumpOf = [](LocalWorld &w) {
    return w.gmail().gmail[QString::fromLatin1(LocalWorld::gmailAddress)].messages.front().dump() +
           w.slack()
               .workspace(QString::fromLatin1(LocalWorld::slackTeam))
               .history.begin()
               ->second.back()
               .dump();
  };
  EXPECT_EQ(dumpOf(world), dumpOf(same));
  EXPECT_NE(dumpOf(world), dumpOf(other));
}

} // namespace
} // namespace zarizo
