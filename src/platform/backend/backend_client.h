#pragma once

#include "platform/backend/auth_client.h"
#include "platform/backend/backend_error.h"
#include "platform/backend/backend_http.h"
#include "platform/backend/query_builder.h"
#include "platform/backend/realtime_client.h"
#include "platform/backend/session_storage.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QUrl>

#include <memory>

namespace zarizo {

struct BackendOptions {
  QUrl url;        // the project's address, e.g. https://abcd.supabase.co
  QString anonKey; // the public key
  // Where the session is kept; in memory when not given.
  std::shared_ptr<SessionStorage> sessionStorage;
  // Empty: defaultStorageKey(url). The debug database passes debugStorageKey(url).
  QString storageKey;
  bool autoRefreshToken = true;
  qint64 refreshMarginMs = 60'000;
  int requestTimeoutMs = 30'000;
  // Empty: the service's own realtime address (see realtimeUrl()).
  QUrl realtimeUrl;
  RealtimeOptions realtime;
};

// What a server function answered (any 2xx status).
struct FunctionResponse {
  int status = 0;
  QByteArray body;
  QByteArray contentType;
  std::optional<BackendJson> json() const { return backend_json::parse(body); }
};

// Our client of the hosted backend: auth, REST tables and remote procedures,
// server functions and storage, over one QNetworkAccessManager. Every request
// carries the "apikey" header and "Authorization: Bearer" with the session's
// access token (refreshed first when it is about to expire) or, signed out,
// the anon key. Every call answers a BackendResult; none throws.
//
// For a realtime client: url(), anonKey(), realtimeUrl(), auth().accessToken()
// and auth().onAuthStateChange (tokenRefreshed carries the new token,
// signedOut ends the channels).
class BackendClient : public QObject {
  Q_OBJECT
public:
  explicit BackendClient(BackendOptions options, QObject *parent = nullptr);
  ~BackendClient() override;

  // "abcd" of https://abcd.supabase.co.
  static QString projectLabel(const QUrl &url);
  // "sb-<label>-auth-token", and the debug database's "sb-<label>-auth-token-debug".
  static QString defaultStorageKey(const QUrl &url);
  static QString debugStorageKey(const QUrl &url);

  // The process-wide client. initialize() disposes the previous one (its
  // calls in flight end with BackendError::disposed()) and makes a fresh one,
  // which restores the session from the storage; a session the storage
  // refused to keep is taken from the previous client instead (same address
  // and storage key), so it holds for the rest of this run.
  static BackendClient *instance();
  static BackendClient &initialize(BackendOptions options);
  static void disposeInstance();
  // The process-wide client once it has read its kept session (nullptr when
  // there is none). A client replaced while it reads never finishes, so the
  // one current at each look is waited for, its successor after it; never
  // longer than kMostSettleMs in all, as long as a keyring takes to give up
  // (the client answered then may not know its session yet).
  static QCoro::Task<BackendClient *> settledInstance();
  static constexpr int kMostSettleMs = 10'000;

  // The longest Retry-After a REST call waits out before its one repeat, and
  // the wait when a 429 names none.
  static constexpr int kMaxRateLimitWaitS = 60;
  static constexpr int kDefaultRateLimitWaitS = 1;

  AuthClient &auth() { return *auth_; }
  const AuthClient &auth() const { return *auth_; }
  // Waits until the stored session has been restored, or this client is disposed.
  QCoro::Task<void> waitUntilReady() { return auth_->initialize(); }

  const QUrl &url() const { return http_->baseUrl(); }
  const QString &anonKey() const { return http_->anonKey(); }
  QUrl realtimeUrl() const;
  QString accessToken() const { return auth_->accessToken(); }

  // The realtime connection of this client, made at first use. It joins
  // with the session's access token, takes each refreshed token at once,
  // and is disconnected when the session ends.
  RealtimeClient &realtime();
  bool hasRealtime() const { return realtime_ != nullptr; }
  // A channel on "realtime:" + name (not yet subscribed).
  RealtimeChannel *channel(const QString &name, RealtimeChannelOptions options = {}) {
    return realtime().channel(name, std::move(options));
  }

  QueryBuilder from(QString table) { return QueryBuilder(this, std::move(table)); }
  // A remote procedure of the REST service, its parameters as a JSON object.
  QCoro::Task<BackendResult<BackendJson>> rpc(QString name, BackendJson params = BackendJson::object());
  // A server function; a status outside 200..299 is an error carrying the function's message.
  QCoro::Task<BackendResult<FunctionResponse>> invokeFunction(QString name,
                                                              std::optional<BackendJson> body = std::nullopt,
                                                              BackendHeaders headers = {},
                                                              QByteArray method = "POST");
  // Stores bytes at bucket/path; answers the object's key ("bucket/path").
  // upsert replaces an object already there; without it that is an error.
  QCoro::Task<BackendResult<QString>> upload(QString bucket, QString path, QByteArray bytes,
                                             QString contentType, bool upsert = false);
  // The address of an object in a public bucket (empty for a path that is not acceptable).
  QUrl publicUrl(const QString &bucket, const QString &path) const;

  // Used by QueryBuilder.
  QCoro::Task<BackendResult<BackendJson>> runQuery(QueryBuilder::Plan plan, QueryBuilder::Shape shape);
  QCoro::Task<BackendResult<std::optional<BackendJson>>> runMaybeSingle(QueryBuilder::Plan plan);

private:
  BackendClient(BackendOptions options, std::optional<AuthSession> heldSession, QObject *parent);
  void dispose();
  // Sends with the session's token. A 401 while signed in refreshes the
  // session (once for every call refused together) and repeats the request
  // once. waitOutRateLimit (the REST service) also repeats a 429 once after
  // its Retry-After, up to kMaxRateLimitWaitS; server functions pace their
  // own retries from the error's retryAfterSeconds.
  QCoro::Task<BackendResult<BackendReply>> sendAuthorized(BackendRequest request,
                                                          bool waitOutRateLimit = false);
  // A call whose client was disposed before its answer goes on with the
  // process-wide client that replaced it, when that one holds the same
  // user's session; `sent`: it may have reached the service already, and
  // is repeated only when a repeat changes nothing.
  static QCoro::Task<BackendResult<BackendReply>> handOver(BackendRequest request, bool waitOutRateLimit,
                                                           QString userId, bool sent);

  BackendHttp *http_;
  AuthClient *auth_;
  RealtimeClient *realtime_ = nullptr;
  QUrl realtimeOverride_;
  RealtimeOptions realtimeOptions_;
  AuthSubscription realtimeAuth_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A storage object path as sent: each segment percent-encoded; nullopt for an
// empty path or one with an empty, "." or ".." segment.
std::optional<QString> encodeObjectPath(const QString &path);

} // namespace zarizo
