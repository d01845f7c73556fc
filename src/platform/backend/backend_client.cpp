#include "platform/backend/backend_client.h"

#include "platform/async/clock.h"

#include <QCoro/QCoroTimer>
#include <QDateTime>
#include <QPointer>

#include <climits>

namespace zarizo {

namespace {

BackendClient *g_instance = nullptr;

QString storageKeyOf(const BackendOptions &options) {
  return options.storageKey.isEmpty() ? BackendClient::defaultStorageKey(options.url) : options.storageKey;
}

AuthOptions authOptionsFor(const BackendOptions &options, std::optional<AuthSession> heldSession) {
  AuthOptions auth;
  auth.storage = options.sessionStorage ? options.sessionStorage : std::make_shared<MemorySessionStorage>();
  auth.storageKey = storageKeyOf(options);
  auth.heldSession = std::move(heldSession);
  auth.autoRefreshToken = options.autoRefreshToken;
  auth.refreshMarginMs = options.refreshMarginMs;
  return auth;
}

bool isPlainName(const QString &name) {
  return !name.isEmpty() && !name.contains(QLatin1Char('/'));
}

} // namespace

std::optional<QString> encodeObjectPath(const QString &path) {
  const QStringList segments = path.split(QLatin1Char('/'));
  QStringList encoded;
  for (const QString &segment : segments) {
    // Nothing outside the bucket can be named, whatever the path holds.
    if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String(".."))
      return std::nullopt;
    encoded << percentEncode(segment);
  }
  return encoded.join(QLatin1Char('/'));
}

BackendClient::BackendClient(BackendOptions options, QObject *parent)
    : BackendClient(std::move(options), std::nullopt, parent) {}

BackendClient::BackendClient(BackendOptions options, std::optional<AuthSession> heldSession, QObject *parent)
    : QObject(parent) {
  http_ = new BackendHttp(options.url, options.anonKey, this);
  http_->setTimeoutMs(options.requestTimeoutMs);
  auth_ = new AuthClient(http_, authOptionsFor(options, std::move(heldSession)), this);
  realtimeOverride_ = options.realtimeUrl;
  realtimeOptions_ = options.realtime;
  [[maybe_unused]] auto restoring = auth_->initialize();
}

BackendClient::~BackendClient() {
  if (g_instance == this)
    g_instance = nullptr;
  dispose();
}

void BackendClient::dispose() {
  // Calls still waiting for an answer end now, before the parts they use go;
  // the flags drop first so that none of them touches this client again.
  *alive_ = false;
  realtimeAuth_.cancel();
  if (realtime_) {
    realtime_->disconnect();
    delete std::exchange(realtime_, nullptr);
  }
  auth_->dispose();
  http_->dispose();
}

QString BackendClient::projectLabel(const QUrl &url) {
  return url.host().section(QLatin1Char('.'), 0, 0);
}

QString BackendClient::defaultStorageKey(const QUrl &url) {
  return QStringLiteral("sb-") + projectLabel(url) + QStringLiteral("-auth-token");
}

QString BackendClient::debugStorageKey(const QUrl &url) {
  return defaultStorageKey(url) + QStringLiteral("-debug");
}

BackendClient *BackendClient::instance() {
  return g_instance;
}

BackendClient &BackendClient::initialize(BackendOptions options) {
  // Every sign-in replaces the client; without this, a session the keyring
  // refused would be signed out again by the very replacement it caused.
  std::optional<AuthSession> held;
  if (g_instance && g_instance->url() == options.url &&
      g_instance->auth().storageKey() == storageKeyOf(options))
    held = g_instance->auth().unkeptSession();
  disposeInstance();
  g_instance = new BackendClient(std::move(options), std::move(held), nullptr);
  return *g_instance;
}

QCoro::Task<BackendClient *> BackendClient::settledInstance() {
  const qint64 until = Clock::instance().nowMs() + kMostSettleMs;
  for (;;) {
    BackendClient *client = instance();
    const qint64 left = until - Clock::instance().nowMs();
    if (!client || client->auth().isInitialized() || left <= 0)
      co_return client;
    // Ends when the client has read the session, is disposed, or time is up.
    co_await client->auth().waitInitialized(static_cast<int>(left));
  }
}

void BackendClient::disposeInstance() {
  BackendClient *old = std::exchange(g_instance, nullptr);
  if (!old)
    return;
  old->dispose();
  old->deleteLater();
}

RealtimeClient &BackendClient::realtime() {
  if (realtime_)
    return *realtime_;
  realtime_ = new RealtimeClient(realtimeUrl(), anonKey(), realtimeOptions_, this);
  realtime_->setAuth(auth_->accessToken());
  RealtimeClient *realtime = realtime_;
  realtimeAuth_ = auth_->onAuthStateChange([realtime](const AuthState &state) {
    switch (state.event) {
    case AuthChangeEvent::signedOut:
    case AuthChangeEvent::userDeleted:
      realtime->setAuth(QString());
      realtime->disconnect();
      break;
    default:
      if (state.session)
        realtime->setAuth(state.session->accessToken);
      break;
    }
  });
  return *realtime_;
}

QUrl BackendClient::realtimeUrl() const {
  if (!realtimeOverride_.isEmpty()) {
    QUrl u = realtimeOverride_;
    if (!u.hasQuery())
      u.setQuery(QStringLiteral("apikey=") + percentEncode(anonKey()) + QStringLiteral("&vsn=1.0.0"),
                 QUrl::StrictMode);
    return u;
  }
  QUrl u = http_->url(QStringLiteral("/realtime/v1/websocket"),
                      QStringLiteral("apikey=") + percentEncode(anonKey()) + QStringLiteral("&vsn=1.0.0"));
  u.setScheme(u.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
  return u;
}

static std::optional<int> retryAfterSecondsOf(const BackendReply &reply, qint64 nowMs) {
  const QByteArray value = reply.header("retry-after").trimmed();
  if (value.isEmpty())
    return std::nullopt;
  bool ok = false;
  const int seconds = QString::fromLatin1(value).toInt(&ok);
  if (ok)
    return seconds >= 0 ? std::optional<int>(seconds) : std::nullopt;
  const QDateTime at = QDateTime::fromString(QString::fromLatin1(value), Qt::RFC2822Date);
  if (!at.isValid())
    return std::nullopt;
  const qint64 waitMs = at.toMSecsSinceEpoch() - nowMs;
  return waitMs <= 0 ? 0 : static_cast<int>(std::min<qint64>((waitMs + 999) / 1000, INT_MAX));
}

namespace {

// Whether sending the request a second time leaves the service as once:
// reads, writes of a whole row or field, deletes, and upserts.
bool repeatable(const BackendRequest &request) {
  if (request.method != "POST")
    return true;
  for (const auto &[name, value] : request.headers)
    if (name.compare("Prefer", Qt::CaseInsensitive) == 0 && value.contains("resolution=merge-duplicates"))
      return true;
  return false;
}

} // namespace

QCoro::Task<BackendResult<BackendReply>>
BackendClient::handOver(BackendRequest request, bool waitOutRateLimit, QString userId, bool sent) {
  // Not this client's members: it is gone. A new container replaces the
  // process-wide client (every sign-in does), and a call its predecessor
  // was still making would otherwise be lost, a save among them. The
  // successor restores the same session from the storage (or its own
  // successor does, when it is replaced in turn while it reads); for another
  // user, or none, the call ends here.
  if (userId.isEmpty() || (sent && !repeatable(request)))
    co_return BackendError::disposed();
  // The calls end while the old client is disposed, just before its
  // successor is made.
  co_await QCoro::sleepFor(std::chrono::milliseconds(0));
  BackendClient *next = co_await settledInstance();
  if (!next)
    co_return BackendError::disposed();
  const std::optional<AuthUser> user = next->auth().currentUser();
  if (!user || user->id() != userId)
    co_return BackendError::disposed();
  backendLogInfo(QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path +
                 QStringLiteral(" goes on with the client that replaced its own"));
  co_return co_await next->sendAuthorized(std::move(request), waitOutRateLimit);
}

QCoro::Task<BackendResult<BackendReply>> BackendClient::sendAuthorized(BackendRequest request,
                                                                       bool waitOutRateLimit) {
  auto alive = alive_;
  const std::optional<AuthUser> caller = auth_->currentUser();
  const QString userId = caller ? caller->id() : QString();
  const QString token = co_await auth_->validAccessToken();
  if (!*alive)
    co_return co_await handOver(std::move(request), waitOutRateLimit, userId, false);
  request.bearer = token;
  auto reply = co_await http_->send(request);
  if (!*alive)
    co_return co_await handOver(std::move(request), waitOutRateLimit, userId, true);
  if (!reply)
    co_return reply;

  if (reply->status == 401 && !token.isEmpty()) {
    // The service stopped taking the token before the refresh timer ran (a
    // clock ahead of ours, a revoked session, a machine that slept). Several
    // calls refused at once share one refresh: a call whose token was already
    // replaced takes the new one without asking again.
    if (auth_->accessToken() == token) {
      backendLogInfo(QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path +
                     QStringLiteral(" refused the session; refreshing it"));
      co_await auth_->refreshSession();
      if (!*alive)
        co_return BackendError::disposed();
    }
    const QString fresh = auth_->accessToken();
    if (fresh.isEmpty() || fresh == token)
      co_return reply;
    request.bearer = fresh;
    co_return co_await http_->send(std::move(request));
  }

  if (reply->status == 429 && waitOutRateLimit) {
    // One wait of what the service asks, when that is short enough for a
    // person still looking at the change; a longer one is reported at once.
    const std::optional<int> seconds = retryAfterSecondsOf(*reply, Clock::instance().nowMs());
    const int waitS = seconds.value_or(kDefaultRateLimitWaitS);
    if (waitS > kMaxRateLimitWaitS)
      co_return reply;
    backendLogInfo(QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path +
                   QStringLiteral(" was rate limited; trying again in %1 s").arg(waitS));
    co_await delay(waitS * 1000, this);
    if (!*alive)
      co_return BackendError::disposed();
    request.bearer = co_await auth_->validAccessToken();
    if (!*alive)
      co_return BackendError::disposed();
    co_return co_await http_->send(std::move(request));
  }
  co_return reply;
}

QCoro::Task<BackendResult<BackendJson>> BackendClient::runQuery(QueryBuilder::Plan plan,
                                                                QueryBuilder::Shape shape) {
  BackendRequest request;
  request.method = plan.method;
  request.path = plan.path;
  request.encodedQuery = plan.encodedQuery;
  request.body = plan.body;
  if (!plan.body.isEmpty())
    request.contentType = "application/json";
  if (!plan.prefer.isEmpty())
    request.headers.append(BackendHeaders::value_type("Prefer", plan.prefer));
  if (plan.objectAccept)
    request.headers.append(BackendHeaders::value_type("Accept", "application/vnd.pgrst.object+json"));
  auto reply = co_await sendAuthorized(std::move(request), true);
  if (!reply)
    co_return reply.error();
  if (!reply->isSuccess())
    co_return BackendError::fromResponse(reply->status, reply->body);
  if (reply->body.trimmed().isEmpty()) {
    if (shape == QueryBuilder::Shape::single)
      co_return BackendError::malformed(reply->status, QStringLiteral("No row in the answer"));
    co_return BackendJson::array();
  }
  auto json = backend_json::parse(reply->body);
  if (!json)
    co_return BackendError::malformed(reply->status, QStringLiteral("The answer is not JSON"));
  if (shape == QueryBuilder::Shape::single ? !json->is_object() : !json->is_array())
    co_return BackendError::malformed(reply->status,
                                      QStringLiteral("The answer is not of the expected shape"));
  co_return std::move(*json);
}

QCoro::Task<BackendResult<std::optional<BackendJson>>>
BackendClient::runMaybeSingle(QueryBuilder::Plan plan) {
  auto rows = co_await runQuery(std::move(plan), QueryBuilder::Shape::maybeSingle);
  if (!rows)
    co_return rows.error();
  if (rows->empty())
    co_return std::optional<BackendJson>();
  if (rows->size() > 1) {
    BackendError error =
        BackendError::make(406, QStringLiteral("PGRST116"),
                           QStringLiteral("JSON object requested, multiple (or no) rows returned"));
    error.details = QStringLiteral("Results contain %1 rows").arg(rows->size());
    co_return error;
  }
  co_return std::optional<BackendJson>((*rows)[0]);
}

QCoro::Task<BackendResult<BackendJson>> BackendClient::rpc(QString name, BackendJson params) {
  if (!isPlainName(name))
    co_return BackendError::invalidArgument(QStringLiteral("Not a procedure name"));
  BackendRequest request;
  request.method = "POST";
  request.path = QStringLiteral("/rest/v1/rpc/") + percentEncode(name);
  request.body = backend_json::dump(params.is_null() ? BackendJson::object() : params);
  request.contentType = "application/json";
  auto reply = co_await sendAuthorized(std::move(request), true);
  if (!reply)
    co_return reply.error();
  if (!reply->isSuccess())
    co_return BackendError::fromResponse(reply->status, reply->body);
  if (reply->body.trimmed().isEmpty())
    co_return BackendJson();
  auto json = backend_json::parse(reply->body);
  if (!json)
    co_return BackendError::malformed(reply->status, QStringLiteral("The answer is not JSON"));
  co_return std::move(*json);
}

QCoro::Task<BackendResult<FunctionResponse>> BackendClient::invokeFunction(QString name,
                                                                           std::optional<BackendJson> body,
                                                                           BackendHeaders headers,
                                                                           QByteArray method) {
  if (!isPlainName(name))
    co_return BackendError::invalidArgument(QStringLiteral("Not a function name"));
  BackendRequest request;
  request.method = method;
  request.path = QStringLiteral("/functions/v1/") + percentEncode(name);
  request.headers = std::move(headers);
  if (body) {
    request.body = backend_json::dump(*body);
    request.contentType = "application/json";
  }
  auto reply = co_await sendAuthorized(std::move(request));
  if (!reply)
    co_return reply.error();
  if (!reply->isSuccess()) {
    BackendError error = BackendError::fromResponse(reply->status, reply->body);
    bool ok = false;
    const int wait = QString::fromLatin1(reply->header("retry-after")).trimmed().toInt(&ok);
    if (ok && wait >= 0)
      error.retryAfterSeconds = wait;
    co_return error;
  }
  FunctionResponse response;
  response.status = reply->status;
  response.body = reply->body;
  response.contentType = reply->header("content-type");
  co_return response;
}

QCoro::Task<BackendResult<QString>> BackendClient::upload(QString bucket, QString path, QByteArray bytes,
                                                          QString contentType, bool upsert) {
  const auto objectPath = encodeObjectPath(path);
  if (!isPlainName(bucket) || !objectPath)
    co_return BackendError::invalidArgument(QStringLiteral("Not an object path"));
  BackendRequest request;
  request.method = "POST";
  request.path =
      QStringLiteral("/storage/v1/object/") + percentEncode(bucket) + QLatin1Char('/') + *objectPath;
  request.body = std::move(bytes);
  request.contentType = contentType.isEmpty() ? QByteArray("application/octet-stream") : contentType.toUtf8();
  request.headers.append(BackendHeaders::value_type("x-upsert", upsert ? "true" : "false"));
  request.headers.append(BackendHeaders::value_type("cache-control", "max-age=3600"));
  auto reply = co_await sendAuthorized(std::move(request));
  if (!reply)
    co_return reply.error();
  if (!reply->isSuccess())
    co_return BackendError::fromResponse(reply->status, reply->body);
  const auto json = backend_json::parse(reply->body);
  const auto key = json ? backend_json::string(*json, "Key") : std::nullopt;
  if (!key)
    co_return BackendError::malformed(reply->status, QStringLiteral("The upload answer names no object"));
  co_return *key;
}

QUrl BackendClient::publicUrl(const QString &bucket, const QString &path) const {
  const auto objectPath = encodeObjectPath(path);
  if (!isPlainName(bucket) || !objectPath)
    return {};
  return http_->url(QStringLiteral("/storage/v1/object/public/") + percentEncode(bucket) + QLatin1Char('/') +
                    *objectPath);
}

} // namespace zarizo

#include "moc_backend_client.cpp"
