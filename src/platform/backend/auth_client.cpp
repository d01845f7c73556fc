#include "platform/backend/auth_client.h"
#include "platform/backend/backend_http.h"
#include "platform/backend/pkce.h"

#include <QCoro/QCoroFuture>
#include <QCoroSignal>
#include <QFuture>
#include <QMetaObject>
#include <QPromise>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <climits>

namespace zarizo {

namespace {

const QString kRecoveryMarker = QStringLiteral("/PASSWORD_RECOVERY");

QString signOutScopeName(SignOutScope scope) {
  switch (scope) {
  case SignOutScope::global:
    return QStringLiteral("global");
  case SignOutScope::local:
    return QStringLiteral("local");
  case SignOutScope::others:
    return QStringLiteral("others");
  }
  return QStringLiteral("global");
}

// Errors whose answer says the refresh token is no good any more, as opposed
// to the service not being reachable or unwell.
bool refusesRefreshToken(const BackendError &error) {
  return error.status >= 400 && error.status < 500 && error.status != 408 && error.status != 429;
}

BackendError errorOf(const BackendReply &reply) {
  return BackendError::fromResponse(reply.status, reply.body);
}

// A refresh token is spent by its first use (the service rotates it), and
// the client that sent it may be replaced before the answer comes: every new
// container makes a client of its own, the first one right after the start.
// So a refresh belongs to the process, not to the client that began it: it
// goes on when that client is disposed, and a successor that restored the
// same kept session takes its answer instead of spending the token again.
struct RefreshFlight {
  std::optional<BackendResult<BackendReply>> answer;
  QPromise<void> done;
  QFuture<void> finished;
};

std::map<QString, std::shared_ptr<RefreshFlight>> &refreshFlights() {
  static std::map<QString, std::shared_ptr<RefreshFlight>> flights;
  return flights;
}

QCoro::Task<BackendResult<BackendReply>> spendRefreshToken(QUrl baseUrl, QString anonKey, int timeoutMs,
                                                           QString refreshToken) {
  auto &flights = refreshFlights();
  const QString key = baseUrl.toString() + QLatin1Char('\n') + refreshToken;
  if (auto it = flights.find(key); it != flights.end()) {
    const std::shared_ptr<RefreshFlight> flight = it->second;
    if (!flight->answer) {
      QFuture<void> finished = flight->finished;
      co_await finished;
    }
    if (flight->answer)
      co_return *flight->answer;
  }
  // Only the last few answers are worth keeping: a successor asks within moments.
  for (auto it = flights.begin(); flights.size() >= 8 && it != flights.end();)
    it = it->second->answer ? flights.erase(it) : std::next(it);
  auto flight = std::make_shared<RefreshFlight>();
  flights[key] = flight;
  flight->done.start();
  flight->finished = flight->done.future();
  auto *http = new BackendHttp(std::move(baseUrl), std::move(anonKey));
  http->setTimeoutMs(timeoutMs);
  BackendRequest request;
  request.method = "POST";
  request.path = QStringLiteral("/auth/v1/token");
  request.encodedQuery = QStringLiteral("grant_type=refresh_token");
  BackendJson body = BackendJson::object();
  body["refresh_token"] = refreshToken.toStdString();
  request.body = backend_json::dump(body);
  request.contentType = "application/json;charset=UTF-8";
  auto reply = co_await http->send(std::move(request));
  flight->answer = reply;
  // Only a new session or a refusal spent the token; after no answer, or an
  // unwell service, the next refresh asks again.
  if (!reply || !(reply->isSuccess() || refusesRefreshToken(errorOf(*reply)))) {
    auto it = flights.find(key);
    if (it != flights.end() && it->second == flight)
      flights.erase(it);
  }
  flight->done.finish();
  http->deleteLater();
  co_return reply;
}

} // namespace

// --- AuthSubscription -------------------------------------------------------

AuthSubscription::AuthSubscription(AuthSubscription &&other) noexcept
    : client_(std::move(other.client_)), id_(std::exchange(other.id_, 0)) {}

AuthSubscription &AuthSubscription::operator=(AuthSubscription &&other) noexcept {
  if (this != &other) {
    cancel();
    client_ = std::move(other.client_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

void AuthSubscription::cancel() {
  if (client_ && id_)
    client_->unsubscribe(id_);
  id_ = 0;
  client_.clear();
}

bool AuthSubscription::isActive() const {
  return client_ && id_ && client_->hasListener(id_);
}

// --- AuthClient -------------------------------------------------------------

AuthClient::AuthClient(BackendHttp *http, AuthOptions options, QObject *parent)
    : QObject(parent), http_(http), options_(std::move(options)) {
  if (!options_.storage)
    options_.storage = std::make_shared<MemorySessionStorage>();
}

AuthClient::~AuthClient() {
  dispose();
}

void AuthClient::dispose() {
  *alive_ = false;
  cancelTimer();
  initializing_ = false;
  wake(initializedWaiters_);
  wake(refreshWaiters_);
}

std::optional<AuthUser> AuthClient::currentUser() const {
  if (!session_)
    return std::nullopt;
  return session_->user;
}

AuthSubscription AuthClient::onAuthStateChange(std::function<void(const AuthState &)> listener) {
  const quint64 id = nextListener_++;
  listeners_.emplace(id, Listener{std::move(listener), 0});
  if (latest_) {
    // The replay runs from the event loop, like every later event would, so a
    // listener set up inside a constructor is never called back half-built.
    QPointer<AuthClient> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, id] {
          if (!self || !self->latest_)
            return;
          auto it = self->listeners_.find(id);
          if (it == self->listeners_.end() || it->second.lastSeq >= self->latestSeq_)
            return;
          it->second.lastSeq = self->latestSeq_;
          const AuthState state = *self->latest_;
          auto fn = it->second.fn; // the listener may cancel itself
          fn(state);
        },
        Qt::QueuedConnection);
  }
  return AuthSubscription(QPointer<AuthClient>(this), id);
}

void AuthClient::emitEvent(AuthChangeEvent event) {
  latest_ = AuthState{event, session_};
  const quint64 seq = ++latestSeq_;
  backendLogInfo(QStringLiteral("auth event ") + authChangeEventName(event));
  std::vector<quint64> ids;
  ids.reserve(listeners_.size());
  for (const auto &entry : listeners_)
    ids.push_back(entry.first);
  const AuthState state = *latest_;
  for (quint64 id : ids) {
    auto it = listeners_.find(id);
    if (it == listeners_.end())
      continue;
    it->second.lastSeq = seq;
    auto fn = it->second.fn;
    fn(state);
  }
}

// --- session keeping ----------------------------------------------------------

QCoro::Task<void> AuthClient::setSession(AuthSession session) {
  auto alive = alive_;
  session_ = session;
  retries_ = 0;
  scheduleRefresh();
  // Arguments of a co_awaited call are named, never temporaries: GCC 12
  // destroys some temporaries of a co_await expression twice.
  const QString text = QString::fromUtf8(backend_json::dump(session.toJson()));
  const bool saved = co_await options_.storage->setItem(options_.storageKey, text);
  if (!*alive)
    co_return;
  // Not kept anywhere else: a storage that refuses (a locked keyring) must
  // never turn into a copy in the clear. The session lives on in memory,
  // handed from client to client, until the process ends.
  sessionUnkept_ = !saved;
  if (!saved)
    backendLogWarning(QStringLiteral("the session could not be stored; it will not survive a restart"));
}

QCoro::Task<void> AuthClient::clearSession() {
  session_.reset();
  sessionUnkept_ = false;
  cancelTimer();
  co_await options_.storage->removeItem(options_.storageKey);
}

void AuthClient::cancelTimer() {
  if (timer_)
    Clock::instance().cancelTimer(timer_);
  timer_ = 0;
}

void AuthClient::scheduleRefresh() {
  cancelTimer();
  if (!options_.autoRefreshToken || !session_)
    return;
  const qint64 due = session_->expiresAt * 1000 - options_.refreshMarginMs - Clock::instance().nowMs();
  const int ms = int(std::clamp<qint64>(due, 0, INT_MAX));
  timer_ = Clock::instance().startTimer(ms, this, [this] {
    timer_ = 0;
    [[maybe_unused]] auto task = runRefresh(); // runs on by itself
  });
}

void AuthClient::scheduleRetry() {
  cancelTimer();
  if (!options_.autoRefreshToken || !session_)
    return;
  const qint64 wait = std::min<qint64>(options_.refreshRetryMs << std::min(retries_, 6), 300'000);
  ++retries_;
  timer_ = Clock::instance().startTimer(int(wait), this, [this] {
    timer_ = 0;
    [[maybe_unused]] auto task = runRefresh();
  });
}

// --- start-up -----------------------------------------------------------------

QCoro::Task<void> AuthClient::initialize() {
  if (initialized_ || !*alive_)
    co_return;
  if (initializing_) {
    co_await waitInitialized();
    co_return;
  }
  initializing_ = true;
  auto alive = alive_;
  std::optional<AuthSession> restored;
  std::optional<QString> stored;
  if (options_.heldSession) {
    // Newer than anything the storage holds, which refused it: the storage
    // is not asked (a locked keyring would only hold the start up).
    restored = std::exchange(options_.heldSession, std::nullopt);
    sessionUnkept_ = true;
  } else {
    stored = co_await options_.storage->getItem(options_.storageKey);
    if (!*alive)
      co_return;
  }
  if (stored) {
    const auto json = backend_json::parse(stored->toUtf8());
    if (json)
      restored = AuthSession::fromJson(*json, Clock::instance().nowMs());
    if (!restored) {
      backendLogWarning(QStringLiteral("the stored session is unreadable and was dropped"));
      co_await options_.storage->removeItem(options_.storageKey);
      if (!*alive)
        co_return;
    }
  }
  bool refreshNow = false;
  if (restored) {
    session_ = restored;
    refreshNow = restored->expiresWithin(Clock::instance().nowMs(), options_.refreshMarginMs);
    if (!refreshNow)
      scheduleRefresh();
  }
  initializing_ = false;
  initialized_ = true;
  // A kept session whose access token has run out still names its user, so
  // the start does not wait on the service (a slow or silent network would
  // hold the first screen for the whole request time limit): the screens
  // paint from the cache, and the refresh runs behind them. It starts before
  // anyone waiting on the start resumes, so every call that needs a token
  // waits on this one refresh rather than starting its own.
  emitEvent(AuthChangeEvent::initialSession);
  if (refreshNow && options_.autoRefreshToken) {
    [[maybe_unused]] auto task = runRefresh(); // runs on by itself
  }
  Q_EMIT initializedChanged();
  wake(initializedWaiters_);
}

struct AuthClient::Wait {
  AuthClient *self;
  Waiters *waiters;
  bool over;
  int mostMs = -1;
  bool await_ready() const noexcept { return over; }
  void await_suspend(std::coroutine_handle<> handle) const {
    const quint64 id = self->nextWaiter_++;
    waiters->emplace(id, handle);
    if (mostMs < 0)
      return;
    // The waiters belong to the client, the context of the timer.
    Waiters *list = waiters;
    Clock::instance().startTimer(mostMs, self, [list, id] {
      const auto waiter = list->find(id);
      if (waiter == list->end())
        return;
      const std::coroutine_handle<> resume = waiter->second;
      list->erase(waiter);
      resume.resume();
    });
  }
  void await_resume() const noexcept {}
};

void AuthClient::wake(Waiters &waiters) {
  for (const auto &[id, handle] : std::exchange(waiters, {}))
    QTimer::singleShot(0, [handle = handle] { handle.resume(); });
}

QCoro::Task<void> AuthClient::waitInitialized(int mostMs) {
  if (initialized_ || !*alive_)
    co_return;
  if (!initializing_) {
    co_await initialize();
    co_return;
  }
  co_await Wait{this, &initializedWaiters_, !initializing_, mostMs};
}

// --- refresh --------------------------------------------------------------------

QCoro::Task<BackendResult<AuthSession>> AuthClient::refreshSession() {
  auto alive = alive_;
  co_await waitInitialized();
  if (!*alive)
    co_return BackendError::disposed();
  co_return co_await runRefresh();
}

QCoro::Task<BackendResult<AuthSession>> AuthClient::runRefresh() {
  auto alive = alive_;
  if (!session_)
    co_return BackendError::sessionMissing();
  if (refreshing_) {
    co_await Wait{this, &refreshWaiters_, false};
    if (!*alive)
      co_return BackendError::disposed();
    co_return lastRefresh_.value_or(BackendResult<AuthSession>(BackendError::sessionMissing()));
  }
  if (!*alive)
    co_return BackendError::disposed();
  refreshing_ = true;
  cancelTimer();
  const QString token = session_->refreshToken;
  auto reply = co_await spendRefreshToken(http_->baseUrl(), http_->anonKey(), http_->timeoutMs(), token);
  if (!*alive)
    co_return BackendError::disposed();

  BackendResult<AuthSession> result = BackendError::sessionMissing();
  if (!session_ || session_->refreshToken != token) {
    // Signed out (or in again) while the refresh was under way: its answer is stale.
    result = session_ ? BackendResult<AuthSession>(*session_)
                      : BackendResult<AuthSession>(BackendError::sessionMissing());
  } else if (reply && reply->isSuccess()) {
    const auto json = backend_json::parse(reply->body);
    const auto fresh = json ? AuthSession::fromJson(*json, Clock::instance().nowMs()) : std::nullopt;
    if (fresh) {
      co_await setSession(*fresh);
      if (!*alive)
        co_return BackendError::disposed();
      emitEvent(AuthChangeEvent::tokenRefreshed);
      result = *fresh;
    } else {
      result = BackendError::malformed(reply->status, QStringLiteral("The token answer is not a session"));
      scheduleRetry();
    }
  } else {
    const BackendError error = reply ? errorOf(*reply) : reply.error();
    result = error;
    if (reply && refusesRefreshToken(error)) {
      backendLogInfo(QStringLiteral("the refresh token was refused (") + error.code +
                     QStringLiteral("); signing out"));
      co_await clearSession();
      if (!*alive)
        co_return BackendError::disposed();
      emitEvent(AuthChangeEvent::signedOut);
    } else {
      backendLogWarning(QStringLiteral("session refresh got no usable answer: ") + error.message);
      scheduleRetry();
    }
  }
  refreshing_ = false;
  lastRefresh_ = result;
  Q_EMIT refreshFinished();
  wake(refreshWaiters_);
  co_return result;
}

QCoro::Task<QString> AuthClient::validAccessToken() {
  auto alive = alive_;
  co_await waitInitialized();
  if (!*alive || !session_)
    co_return QString();
  if (session_->expiresWithin(Clock::instance().nowMs(),
                              std::min<qint64>(options_.refreshMarginMs, 10'000))) {
    co_await runRefresh();
    if (!*alive || !session_)
      co_return QString();
  }
  // A copy: QCoro moves from a non-const lvalue given to co_return.
  const QString token = session_->accessToken;
  co_return token;
}

// --- requests -------------------------------------------------------------------

QCoro::Task<BackendResult<BackendReply>> AuthClient::post(QString path, QString query, BackendJson body,
                                                          QString bearer) {
  BackendRequest request;
  request.method = "POST";
  request.path = std::move(path);
  request.encodedQuery = std::move(query);
  request.body = backend_json::dump(body);
  request.contentType = "application/json;charset=UTF-8";
  request.bearer = std::move(bearer);
  co_return co_await http_->send(std::move(request));
}

QCoro::Task<BackendResult<AuthSession>> AuthClient::takeSession(BackendResult<BackendReply> reply,
                                                                AuthChangeEvent event) {
  auto alive = alive_;
  if (!reply)
    co_return reply.error();
  if (!reply->isSuccess())
    co_return errorOf(*reply);
  const auto json = backend_json::parse(reply->body);
  const auto session = json ? AuthSession::fromJson(*json, Clock::instance().nowMs()) : std::nullopt;
  if (!session)
    co_return BackendError::malformed(reply->status, QStringLiteral("The sign-in answer is not a session"));
  co_await setSession(*session);
  if (!*alive)
    co_return BackendError::disposed();
  emitEvent(event);
  co_return *session;
}

QCoro::Task<QString> AuthClient::storeNewVerifier(bool recovery) {
  const QString verifier = pkce::generateVerifier();
  const QString key = codeVerifierKey();
  const QString stored = recovery ? verifier + kRecoveryMarker : verifier;
  co_await options_.storage->setItem(key, stored);
  co_return verifier;
}

// --- sign-up and sign-in ----------------------------------------------------------

QCoro::Task<BackendResult<AuthResponse>> AuthClient::signUp(QString email, QString password,
                                                            std::optional<BackendJson> data,
                                                            std::optional<QString> emailRedirectTo) {
  auto alive = alive_;
  co_await waitInitialized();
  if (!*alive)
    co_return BackendError::disposed();
  const QString verifier = co_await storeNewVerifier(false);
  if (!*alive)
    co_return BackendError::disposed();
  BackendJson body = BackendJson::object();
  body["email"] = email.toStdString();
  body["password"] = password.toStdString();
  body["data"] = data && data->is_object() ? *data : BackendJson::object();
  body["code_challenge"] = pkce::challengeS256(verifier).toStdString();
  body["code_challenge_method"] = "s256";
  const QString query =
      emailRedirectTo ? QStringLiteral("redirect_to=") + percentEncode(*emailRedirectTo) : QString();
  auto reply = co_await post(QStringLiteral("/auth/v1/signup"), query, body);
  if (!*alive)
    co_return BackendError::disposed();
  if (!reply)
    co_return reply.error();
  if (!reply->isSuccess())
    co_return errorOf(*reply);
  const auto json = backend_json::parse(reply->body);
  if (!json || !json->is_object())
    co_return BackendError::malformed(reply->status, QStringLiteral("The sign-up answer is not JSON"));
  AuthResponse response;
  if (json->contains("access_token")) {
    // Confirmation is off: the answer is a session.
    auto session = co_await takeSession(std::move(reply), AuthChangeEvent::signedIn);
    if (!session)
      co_return session.error();
    response.session = *session;
    response.user = session->user;
    co_return response;
  }
  response.user = AuthUser::fromJson(json->contains("user") ? (*json)["user"] : *json);
  if (!response.user)
    co_return BackendError::malformed(reply->status, QStringLiteral("The sign-up answer holds no user"));
  co_return response;
}

QCoro::Task<BackendResult<AuthSession>> AuthClient::signInWithPassword(QString email, QString password) {
  auto alive = alive_;
  co_await waitInitialized();
  if (!*alive)
    co_return BackendError::disposed();
  BackendJson body = BackendJson::object();
  body["email"] = email.toStdString();
  body["password"] = password.toStdString();
  auto reply = co_await post(QStringLiteral("/auth/v1/token"), QStringLiteral("grant_type=password"), body);
  if (!*alive)
    co_return BackendError::disposed();
  co_return co_await takeSession(std::move(reply), AuthChangeEvent::signedIn);
}

QCoro::Task<BackendResult<QUrl>> AuthClient::getOAuthSignInUrl(QString provider,
                                                               std::optional<QString> redirectTo,
                                                               std::optional<QString> scopes,
                                                               QList<QPair<QString, QString>> queryParams) {
  auto alive = alive_;
  if (provider.isEmpty())
    co_return BackendError::invalidArgument(QStringLiteral("No provider given"));
  const QString verifier = co_await storeNewVerifier(false);
  if (!*alive)
    co_return BackendError::disposed();
  QStringList query{QStringLiteral("provider=") + percentEncode(provider)};
  if (redirectTo)
    query << QStringLiteral("redirect_to=") + percentEncode(*redirectTo);
  if (scopes)
    query << QStringLiteral("scopes=") + percentEncode(*scopes);
  for (const auto &[key, value] : queryParams)
    query << percentEncode(key) + QLatin1Char('=') + percentEncode(value);
  query << QStringLiteral("code_challenge=") + percentEncode(pkce::challengeS256(verifier));
  query << QStringLiteral("code_challenge_method=s256");
  co_return http_->url(QStringLiteral("/auth/v1/authorize"), query.join(QLatin1Char('&')));
}

QCoro::Task<BackendResult<AuthSession>> AuthClient::exchangeCodeForSession(QString authCode) {
  auto alive = alive_;
  co_await waitInitialized();
  if (!*alive)
    co_return BackendError::disposed();
  const QString verifierKey = codeVerifierKey();
  const std::optional<QString> stored = co_await options_.storage->getItem(verifierKey);
  if (!*alive)
    co_return BackendError::disposed();
  if (!stored || stored->isEmpty())
    co_return BackendError::make(0, QString::fromLatin1(BackendError::kPkceMissing),
                                 QStringLiteral("No PKCE code verifier is kept for this sign-in"));
  QString verifier = *stored;
  const bool recovery = verifier.endsWith(kRecoveryMarker);
  if (recovery)
    verifier.chop(kRecoveryMarker.size());
  BackendJson body = BackendJson::object();
  body["auth_code"] = authCode.toStdString();
  body["code_verifier"] = verifier.toStdString();
  auto reply = co_await post(QStringLiteral("/auth/v1/token"), QStringLiteral("grant_type=pkce"), body);
  if (!*alive)
    co_return BackendError::disposed();
  co_await options_.storage->removeItem(verifierKey);
  if (!*alive)
    co_return BackendError::disposed();
  co_return co_await takeSession(std::move(reply),
                                 recovery ? AuthChangeEvent::passwordRecovery : AuthChangeEvent::signedIn);
}

QCoro::Task<BackendResult<AuthSession>> AuthClient::getSessionFromUrl(QUrl callback) {
  // The service puts its answer in the query (PKCE) or, on some errors, the fragment.
  QUrlQuery params(callback.query(QUrl::FullyEncoded));
  if (!params.hasQueryItem(QStringLiteral("code")) && !params.hasQueryItem(QStringLiteral("error")))
    params = QUrlQuery(callback.fragment(QUrl::FullyEncoded));
  if (params.hasQueryItem(QStringLiteral("error"))) {
    const QString code = params.queryItemValue(QStringLiteral("error_code"), QUrl::FullyDecoded);
    co_return BackendError::make(
        0, code.isEmpty() ? params.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded) : code,
        params.queryItemValue(QStringLiteral("error_description"), QUrl::FullyDecoded));
  }
  const QString code = params.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
  if (code.isEmpty())
    co_return BackendError::invalidArgument(QStringLiteral("The callback address holds no code"));
  co_return co_await exchangeCodeForSession(code);
}

QCoro::Task<BackendResult<AuthSession>> AuthClient::signInWithIdToken(QString provider, QString idToken,
                                                                      std::optional<QString> rawNonce,
                                                                      std::optional<QString> accessToken) {
  auto alive = alive_;
  co_await waitInitialized();
  if (!*alive)
    co_return BackendError::disposed();
  BackendJson body = BackendJson::object();
  body["provider"] = provider.toStdString();
  body["id_token"] = idToken.toStdString();
  if (accessToken)
    body["access_token"] = accessToken->toStdString();
  if (rawNonce)
    body["nonce"] = rawNonce->toStdString();
  auto reply = co_await post(QStringLiteral("/auth/v1/token"), QStringLiteral("grant_type=id_token"), body);
  if (!*alive)
    co_return BackendError::disposed();
  co_return co_await takeSession(std::move(reply), AuthChangeEvent::signedIn);
}

// --- sign-out, recovery, user ----------------------------------------------------------

QCoro::Task<BackendResult<void>> AuthClient::signOut(SignOutScope scope) {
  auto alive = alive_;
  co_await waitInitialized();
  if (!*alive)
    co_return BackendError::disposed();
  if (session_) {
    // The bearer as it stands: an expired one only makes the revoke fail,
    // and the session ends here all the same.
    const QString query = QStringLiteral("scope=") + signOutScopeName(scope);
    const QString bearer = session_->accessToken;
    const BackendJson none = BackendJson::object();
    auto reply = co_await post(QStringLiteral("/auth/v1/logout"), query, none, bearer);
    if (!*alive)
      co_return BackendError::disposed();
    if (!reply || !reply->isSuccess()) {
      const BackendError error = reply ? errorOf(*reply) : reply.error();
      backendLogWarning(QStringLiteral("the service did not revoke the session: ") + error.code);
    }
  }
  if (scope == SignOutScope::others)
    co_return BackendResult<void>();
  co_await clearSession();
  const QString verifierKey = codeVerifierKey();
  co_await options_.storage->removeItem(verifierKey);
  if (!*alive)
    co_return BackendError::disposed();
  emitEvent(AuthChangeEvent::signedOut);
  co_return BackendResult<void>();
}

QCoro::Task<BackendResult<void>> AuthClient::resetPasswordForEmail(QString email,
                                                                   std::optional<QString> redirectTo) {
  auto alive = alive_;
  const QString verifier = co_await storeNewVerifier(true);
  if (!*alive)
    co_return BackendError::disposed();
  BackendJson body = BackendJson::object();
  body["email"] = email.toStdString();
  body["code_challenge"] = pkce::challengeS256(verifier).toStdString();
  body["code_challenge_method"] = "s256";
  const QString query = redirectTo ? QStringLiteral("redirect_to=") + percentEncode(*redirectTo) : QString();
  auto reply = co_await post(QStringLiteral("/auth/v1/recover"), query, body);
  if (!reply)
    co_return reply.error();
  if (!reply->isSuccess())
    co_return errorOf(*reply);
  co_return BackendResult<void>();
}

QCoro::Task<BackendResult<AuthUser>> AuthClient::getUser() {
  auto alive = alive_;
  const QString token = co_await validAccessToken();
  if (!*alive)
    co_return BackendError::disposed();
  if (token.isEmpty())
    co_return BackendError::sessionMissing();
  BackendRequest request;
  request.path = QStringLiteral("/auth/v1/user");
  request.bearer = token;
  auto reply = co_await http_->send(std::move(request));
  if (!*alive)
    co_return BackendError::disposed();
  if (!reply)
    co_return reply.error();
  if (!reply->isSuccess())
    co_return errorOf(*reply);
  const auto json = backend_json::parse(reply->body);
  const auto user = json ? AuthUser::fromJson(*json) : std::nullopt;
  if (!user)
    co_return BackendError::malformed(reply->status, QStringLiteral("The user answer is not a user"));
  if (session_ && session_->user.id() == user->id() && !(session_->user == *user)) {
    AuthSession updated = *session_;
    updated.user = *user;
    co_await setSession(updated);
  }
  co_return *user;
}

QCoro::Task<BackendResult<AuthUser>> AuthClient::updateUser(UserAttributes attributes) {
  auto alive = alive_;
  const QString token = co_await validAccessToken();
  if (!*alive)
    co_return BackendError::disposed();
  if (token.isEmpty())
    co_return BackendError::sessionMissing();
  BackendJson body = BackendJson::object();
  if (attributes.email)
    body["email"] = attributes.email->toStdString();
  if (attributes.password)
    body["password"] = attributes.password->toStdString();
  if (attributes.data)
    body["data"] = *attributes.data;
  if (attributes.nonce)
    body["nonce"] = attributes.nonce->toStdString();
  BackendRequest request;
  request.method = "PUT";
  request.path = QStringLiteral("/auth/v1/user");
  request.body = backend_json::dump(body);
  request.contentType = "application/json;charset=UTF-8";
  request.bearer = token;
  auto reply = co_await http_->send(std::move(request));
  if (!*alive)
    co_return BackendError::disposed();
  if (!reply)
    co_return reply.error();
  if (!reply->isSuccess())
    co_return errorOf(*reply);
  const auto json = backend_json::parse(reply->body);
  const auto user = json ? AuthUser::fromJson(*json) : std::nullopt;
  if (!user)
    co_return BackendError::malformed(reply->status, QStringLiteral("The user answer is not a user"));
  if (session_ && session_->user.id() == user->id()) {
    AuthSession updated = *session_;
    updated.user = *user;
    co_await setSession(updated);
    if (!*alive)
      co_return BackendError::disposed();
    emitEvent(AuthChangeEvent::userUpdated);
  }
  co_return *user;
}

QCoro::Task<BackendResult<void>> AuthClient::reauthenticate() {
  auto alive = alive_;
  const QString token = co_await validAccessToken();
  if (!*alive)
    co_return BackendError::disposed();
  if (token.isEmpty())
    co_return BackendError::sessionMissing();
  BackendRequest request;
  request.path = QStringLiteral("/auth/v1/reauthenticate");
  request.bearer = token;
  auto reply = co_await http_->send(std::move(request));
  if (!reply)
    co_return reply.error();
  if (!reply->isSuccess())
    co_return errorOf(*reply);
  co_return BackendResult<void>();
}

} // namespace zarizo

#include "moc_auth_client.cpp"
