#pragma once

#include "platform/backend/backend_json.h"
#include "support/fake_backend/fake_realtime.h"
#include "support/fake_http_server.h"

#include <QObject>
#include <QStringList>
#include <QUrl>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace zarizo::test {

// One table of the fake's REST service.
struct FakeTableOptions {
  // A signed-in user reads and writes only rows whose owner column holds
  // their id; nullopt leaves every row to every signed-in user.
  std::optional<QString> ownerColumn = QStringLiteral("user_id");
  QStringList primaryKey{QStringLiteral("id")};
  // Further unique keys an upsert may name in on_conflict.
  std::vector<QStringList> uniqueKeys;
  // Requests with the anon key alone may read and insert (tables without an owner column).
  bool anonAccess = false;
  // A row inserted without "id" gets a fresh UUID (single "id" primary key only).
  bool generateIds = true;
};

struct FakeAuthUser {
  QString id;
  QString email;
  QString password;
  QString provider = QStringLiteral("email");
  bool confirmed = false;
  QString createdAt;
  QString updatedAt;
  std::optional<QString> lastSignInAt;
  std::optional<QString> emailConfirmedAt;
  BackendJson userMetadata = BackendJson::object();
};

// A mail the auth service would have sent.
struct FakeMail {
  QString kind; // "signup", "recovery", "reauthentication"
  QString email;
  std::optional<QUrl> callback; // the link's destination with ?code= when the request used PKCE
  // A sign-up mail's link, as the service writes it: its /auth/v1/verify
  // with the token, the type and the sign-up's redirect address.
  QUrl link;
};

struct FakeObject {
  QByteArray bytes;
  QByteArray contentType;
  QString ownerId;
};

// A call of a remote procedure or server function as its handler sees it.
struct FakeCall {
  FakeRequest request;
  std::optional<QString> userId; // the caller, from a valid session token; nullopt for the anon key
  BackendJson body;              // parsed JSON body (null when none or not JSON)
};

// An in-process stand-in for the hosted backend on 127.0.0.1, speaking its
// HTTP protocols: the auth service (sign-up, password, refresh, PKCE and
// ID-token grants, sign-out, recovery, user), the REST service (tables with
// its filter syntax, upserts, single-row answers, remote procedures), server
// functions and storage uploads. Tokens are HS256-signed, expire on
// zarizo::Clock, and refresh tokens are single use. Every request is recorded.
class FakeBackend : public QObject {
  Q_OBJECT
public:
  using CallHandler = std::function<FakeResponse(const FakeCall &)>;

  explicit FakeBackend(QObject *parent = nullptr);
  ~FakeBackend() override;

  QUrl url() const;
  QString anonKey() const { return anonKey_; }
  FakeHttpServer &server() { return server_; }
  const std::vector<FakeRequest> &requests() const { return server_.requests(); }
  std::vector<FakeRequest> requestsTo(const QString &path) const { return server_.requestsTo(path); }

  // --- auth -----------------------------------------------------------------
  void setEmailConfirmationRequired(bool required) { confirmationRequired_ = required; }
  void setAccessTokenLifetime(int seconds) { accessLifetimeS_ = seconds; }
  QString createUser(const QString &email, const QString &password, bool confirmed = true,
                     BackendJson userMetadata = BackendJson::object());
  // Confirms the address as its confirmation link would; callback receives
  // the link's destination when the sign-up asked for one with PKCE.
  bool confirmEmail(const QString &email, QUrl *callback = nullptr);
  std::optional<FakeAuthUser> userByEmail(const QString &email) const;
  std::optional<FakeAuthUser> userById(const QString &id) const;
  const std::vector<FakeMail> &mails() const { return mails_; }
  // Every access token handed out so far counts as expired from now on
  // (refresh tokens still work).
  void expireAccessTokens() { ++tokenGeneration_; }
  // Ends every session of the user (their refresh tokens stop working).
  void revokeSessions(const QString &userId);
  // The OAuth provider's sign-in ends at once for this address.
  void setOAuthUser(const QString &provider, const QString &email) { oauthUsers_[provider] = email; }
  // An ID token of the provider ("google", "apple") for the address; with
  // nonceClaim its "nonce" claim (the digest the provider was given).
  QString issueIdToken(const QString &provider, const QString &email,
                       std::optional<QString> nonceClaim = std::nullopt) const;
  // The user id of a valid (signed, unexpired) access token.
  std::optional<QString> userIdOfToken(const QString &token) const;

  // --- REST -----------------------------------------------------------------
  void defineTable(const QString &name, FakeTableOptions options = {});
  std::vector<BackendJson> rows(const QString &table) const;
  // Adds rows as the service role would (no access rules).
  void seedRows(const QString &table, const BackendJson &rows);
  // Replaces the row with the same primary key as the service role would
  // (no access rules, nothing told to realtime); false when there is none.
  bool updateRowAsService(const QString &table, const BackendJson &row);
  void onRpc(const QString &name, CallHandler handler) { rpcs_[name] = std::move(handler); }
  // The procedure "get_tasks_for_inboxes" as the hosted one runs it: for the
  // caller of the session only (it takes no user id; a call naming one is
  // not found), answering every task of the "tasks" table linked to one of
  // the given "host_mail:message_id" or "team:channel:ts" keys under the
  // inbox row id of that item.
  void serveTasksForInboxes();

  // --- functions and storage -----------------------------------------------
  void onFunction(const QString &name, CallHandler handler) { functions_[name] = std::move(handler); }
  // A function deployed without the JWT check (a browser reaches it by a
  // redirect, with neither the key nor a session).
  void onPublicFunction(const QString &name, CallHandler handler) {
    publicFunctions_.insert(name);
    functions_[name] = std::move(handler);
  }
  void createBucket(const QString &name) { buckets_[name]; }
  std::optional<FakeObject> object(const QString &bucket, const QString &path) const;

  // --- realtime -------------------------------------------------------------
  // The realtime WebSocket (its own port on 127.0.0.1); give it to the
  // client as BackendOptions::realtimeUrl.
  QUrl realtimeUrl() const { return realtime_->url(); }
  FakeRealtime &realtime() { return *realtime_; }
  // A change made outside the REST side (as the service role would), told
  // to the realtime subscribers; the table itself is not touched.
  void publishChange(const QString &table, FakeRealtime::Change change, const BackendJson &oldRow,
                     const BackendJson &newRow) {
    realtime_->publish(table, change, oldRow, newRow);
  }

  // The next request of method and path gets this answer instead (fault injection).
  void scriptOnce(const QByteArray &method, const QString &path, FakeResponse response);

private:
  struct Table {
    FakeTableOptions options;
    std::vector<BackendJson> rows;
  };
  struct RefreshToken {
    QString userId;
    QString sessionId;
    bool used = false;
  };
  struct FlowState {
    QString userId;
    QString challenge;
    QString method;
    QString kind;
    qint64 createdMs = 0;
  };
  struct Caller {
    bool valid = false; // a token signed by us and not expired
    bool expired = false;
    std::optional<QString> userId;
    std::optional<QString> sessionId;
  };

  FakeResponse handle(const FakeRequest &request);
  FakeResponse handleAuth(const FakeRequest &request, const QString &endpoint);
  FakeResponse handleRest(const FakeRequest &request, const QString &table);
  FakeResponse handleRpc(const FakeRequest &request, const QString &name);
  FakeResponse handleFunction(const FakeRequest &request, const QString &name);
  FakeResponse handleStorage(const FakeRequest &request, const QString &rest);

  FakeResponse signUp(const FakeRequest &request, const BackendJson &body);
  FakeResponse passwordGrant(const BackendJson &body);
  FakeResponse refreshGrant(const BackendJson &body);
  FakeResponse pkceGrant(const BackendJson &body);
  FakeResponse idTokenGrant(const BackendJson &body);
  FakeResponse authorize(const FakeRequest &request);
  FakeResponse logout(const FakeRequest &request);
  FakeResponse recover(const FakeRequest &request, const BackendJson &body);
  FakeResponse userEndpoint(const FakeRequest &request, const BackendJson &body);
  FakeResponse verifyLink(const FakeRequest &request);

  Caller callerOf(const FakeRequest &request) const;
  BackendJson userJson(const FakeAuthUser &user) const;
  FakeResponse sessionFor(FakeAuthUser &user);
  QString newFlowCode(const QString &userId, const QString &challenge, const QString &method,
                      const QString &kind);
  FakeAuthUser *findByEmail(const QString &email);
  QString nowIso() const;
  QString sign(const BackendJson &claims) const;
  std::optional<BackendJson> verify(const QString &token) const;

  FakeHttpServer server_;
  QByteArray secret_;
  QString anonKey_;
  bool confirmationRequired_ = true;
  int accessLifetimeS_ = 3600;
  qint64 tokenGeneration_ = 0;
  std::map<QString, FakeAuthUser> users_; // by id
  std::map<QString, RefreshToken> refreshTokens_;
  std::map<QString, QString> sessions_;         // session id -> user id (live sessions)
  std::map<QString, FlowState> flows_;          // auth code -> state
  std::map<QString, FlowState> pendingSignups_; // user id -> challenge of the sign-up
  std::map<QString, QString> signupRedirects_;  // user id -> redirect_to
  std::map<QString, QString> signupTokens_;     // token of a confirmation link -> user id
  std::map<QString, QString> oauthUsers_;
  std::vector<FakeMail> mails_;
  std::map<QString, Table> tables_;
  std::map<QString, CallHandler> rpcs_;
  std::map<QString, CallHandler> functions_;
  std::set<QString> publicFunctions_;
  std::map<QString, std::map<QString, FakeObject>> buckets_;
  std::map<std::pair<QByteArray, QString>, std::deque<FakeResponse>> scripted_;
  std::unique_ptr<FakeRealtime> realtime_;
};

} // namespace zarizo::test
