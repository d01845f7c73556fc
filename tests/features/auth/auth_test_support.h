#pragma once

// A signed-in world for the account layer's tests: the process-wide backend
// client over a fake backend on 127.0.0.1, a local database in a fresh
// folder, an analytics endpoint that records, all on a virtual clock.

#include "config/core/asset_bundle.h"
#include "config/core/global_notifiers.h"
#include "config/database/local_db.h"
#include "features/auth/repository/auth_repository.h"
#include "features/common/analytics/log_event.h"
#include "platform/async/throttle.h"
#include "platform/backend/backend_client.h"
#include "platform/crypto/encryption_passphrase.h"
#include "platform/keyring/keyring.h"
#include "platform/store/database.h"
#include "support/await_task.h"
#include "support/fake_backend/fake_backend.h"
#include "support/fake_http_server.h"
#include "support/print_qstring.h"
#include "support/test_env.h"
#include "support/virtual_clock.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>

namespace zarizo::test {

inline const QString kPassword = QStringLiteral("Corr3ct-Horse-Battery");

// Starts a task and keeps its result once it ends, without blocking.
template <class T> class Started {
public:
  explicit Started(QCoro::Task<T> task) : state_(std::make_shared<std::optional<T>>()) {
    keep_ = [](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> out) -> QCoro::Task<void> {
      T value = co_await t;
      out->emplace(std::move(value));
    }(std::move(task), state_);
  }
  bool done() const { return state_->has_value(); }
  bool wait(int timeoutMs = 5000) const {
    return QTest::qWaitFor([this] { return done(); }, timeoutMs);
  }
  const T &value() const { return **state_; }

private:
  std::shared_ptr<std::optional<T>> state_;
  QCoro::Task<void> keep_;
};

// The events sent to the analytics endpoint, decoded.
inline std::vector<Json> analyticsBodies(const FakeHttpServer &server,
                                         const QString &path = QStringLiteral("/track")) {
  std::vector<Json> out;
  for (const FakeRequest &r : server.requestsTo(path)) {
    const QUrlQuery form(QString::fromLatin1(r.body));
    const QByteArray data =
        QUrl::fromPercentEncoding(form.queryItemValue(QStringLiteral("data"), QUrl::FullyEncoded).toLatin1())
            .toLatin1();
    out.push_back(json::parse(QByteArray::fromBase64(data)));
  }
  return out;
}

inline QStringList analyticsEvents(const FakeHttpServer &server) {
  QStringList names;
  for (const Json &body : analyticsBodies(server))
    names << QString::fromStdString(body["event"].get<std::string>());
  return names;
}

// The rows of each table of a local database, by table.
inline std::map<QString, qint64> localRowCounts(LocalDb &db) {
  return awaitFuture(db.serializableConnection().post([](store::Database &d) {
    std::map<QString, qint64> counts;
    for (const auto &table : d.select(QStringLiteral(
             "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%'")))
      counts[table.text(0)] =
          d.select(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table.text(0))).front().integer(0);
    return counts;
  }));
}

class AuthWorld : public ::testing::Test {
protected:
  void SetUp() override {
    auth_testing::resetAuthRepositoryState();
    Throttle::instance().clear();
    authStateListenable().setValue(false);
    Utils::setEncryptionPassphrase(QStringLiteral("test-passphrase"));

    FakeTableOptions users;
    users.ownerColumn = QStringLiteral("id");
    fake_->defineTable(QStringLiteral("users"), users);
    FakeTableOptions tasks;
    tasks.ownerColumn = QStringLiteral("owner_id");
    fake_->defineTable(QStringLiteral("tasks"), tasks);
    FakeTableOptions feedbacks;
    feedbacks.ownerColumn = QStringLiteral("author_id");
    fake_->defineTable(QStringLiteral("feedbacks"), feedbacks);
    FakeTableOptions members;
    members.ownerColumn = std::nullopt;
    fake_->defineTable(QStringLiteral("message_member_info"), members);
    // The server takes the caller from the token and acts on nobody else.
    fake_->onFunction(QStringLiteral("delete_user"), [this](const FakeCall &call) {
      deleteCalls_.push_back(call);
      const QString fromId = QString::fromStdString(call.body.value("from_id", std::string()));
      if (!call.userId || fromId != *call.userId)
        return FakeResponse::json(R"({"message":"not your account"})", 403);
      fake_->revokeSessions(*call.userId);
      return FakeResponse::json(R"({"deleted":true})");
    });

    analytics_.setFallback([](const FakeRequest &) { return FakeResponse::text("1"); });
    Analytics::setEndpoint(analytics_.url(QStringLiteral("/")));
    useAnalyticsToken(QStringLiteral("project-token"));

    const QString folder = freshDir(QStringLiteral("auth-db"));
    keyring_ = std::make_shared<Keyring>(QStringLiteral("zarizo-test"), folder, Keyring::Backend::FileOnly);
    db_ = constructDb(folder, false, keyring_);
    LocalDb *db = db_.get();
    AuthRepositoryServices &services = authRepositoryServices();
    services.localDb = [db]() -> LocalDb & { return *db; };

    startClient();
  }

  void TearDown() override {
    auth_testing::resetAuthRepositoryState();
    Throttle::instance().clear();
    BackendClient::disposeInstance();
    drainEvents();
    authStateListenable().setValue(false);
    AssetBundle::instance().setRoot(sourcePath(QStringLiteral("assets")));
  }

  BackendClient &startClient() {
    BackendOptions options;
    options.url = fake_->url();
    options.anonKey = fake_->anonKey();
    options.sessionStorage = storage_;
    options.realtimeUrl = fake_->realtimeUrl();
    BackendClient &client = BackendClient::initialize(options);
    awaitTask(client.waitUntilReady());
    return client;
  }
  BackendClient &client() { return *BackendClient::instance(); }

  void useAnalyticsToken(const QString &token) {
    const QString dir = freshDir(QStringLiteral("assets"));
    QDir().mkpath(dir + QStringLiteral("/config"));
    Json config = json::parse(AssetBundle::instance().loadBytes(QStringLiteral("assets/config/config.json")));
    config["mixpanelToken"] = token.toStdString();
    QFile f(dir + QStringLiteral("/config/config.json"));
    f.open(QIODevice::WriteOnly);
    f.write(json::dump(config));
    f.close();
    AssetBundle::instance().setRoot(dir);
  }

  // A confirmed account that signs in now; answers its session.
  AuthSession signIn(const QString &email, const QString &password = kPassword) {
    if (!fake_->userByEmail(email))
      fake_->createUser(email, password);
    auto session = awaitTask(client().auth().signInWithPassword(email, password));
    EXPECT_TRUE(session.ok()) << (session ? "" : session.error().toString().toStdString());
    return session ? *session : AuthSession{};
  }

  std::vector<BackendJson> rowsOf(const QString &table) const { return fake_->rows(table); }
  std::optional<BackendJson> userRow(const QString &id) const {
    for (const BackendJson &row : fake_->rows(QStringLiteral("users")))
      if (row.value("id", std::string()) == id.toStdString())
        return std::optional<BackendJson>(row);
    return std::nullopt;
  }
  std::size_t requestCount(const QByteArray &method, const QString &path) const {
    std::size_t n = 0;
    for (const FakeRequest &r : fake_->requests())
      if (r.method == method && r.path == path)
        ++n;
    return n;
  }

  // Puts one row into each kind of local table.
  void fillLocalDb() {
    awaitTask(db_->computeCacheWithDatabaseWithArg(
        {{QStringLiteral("tasks"), QStringLiteral("[\"secret plans\"]")}}));
    awaitTask(db_->flushCache());
    awaitTask(
        db_->upsertMessageChannels({{QStringLiteral("C1"), QStringLiteral("T1"), QStringLiteral("{}")}}));
    awaitTask(db_->upsertChatDraft({QStringLiteral("T1-C1-null"), QStringLiteral("T1"), QStringLiteral("C1"),
                                    std::nullopt, QStringLiteral("<p>draft</p>")}));
    ASSERT_EQ(localRowCount(), 3);
  }
  // Rows in every table of the local database.
  qint64 localRowCount() {
    qint64 total = 0;
    for (const auto &[table, rows] : localRowCounts(*db_))
      total += rows;
    return total;
  }

  ScopedVirtualClock clock_;
  std::unique_ptr<FakeBackend> fake_ = std::make_unique<FakeBackend>();
  std::shared_ptr<MemorySessionStorage> storage_ = std::make_shared<MemorySessionStorage>();
  FakeHttpServer analytics_;
  std::shared_ptr<Keyring> keyring_;
  std::unique_ptr<LocalDb> db_;
  std::vector<FakeCall> deleteCalls_;
};

} // namespace zarizo::test
