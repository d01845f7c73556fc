#include "features/common/api/token_refresher.h"

#include "features/common/api/grant_health.h"
#include "features/common/api/query_encoding.h"
#include "platform/async/clock.h"

#include <QLoggingCategory>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimeZone>
#include <QTimer>

#include <QCoro/QCoroSignal>

namespace zarizo {

Q_LOGGING_CATEGORY(lcTokenRefresh, "zarizo.provider.token", QtInfoMsg)

namespace {

// Only the status and the provider's error code: the body of a token answer
// may hold tokens.
void logRefreshRefused(int status, const std::optional<QString> &code, bool broken) {
  qCWarning(lcTokenRefresh) << "token refresh failed with HTTP" << status
                            << code.value_or(QStringLiteral("-")) << (broken ? "(grant refused)" : "");
}

// The refresher went (its account's sign-in ended) while the refresh ran.
Failure refresherGone() {
  return Failure::badRequest(StackTrace::current(),
                             QStringLiteral("The account was signed out while its token was renewed"));
}

} // namespace

struct TokenRefresher::Pending {
  TokenRefreshSignal signal;
  std::optional<Result<ProviderToken>> result;
};

TokenRefresher::TokenRefresher(QNetworkAccessManager *network, TokenEndpoint endpoint, WriteBack writeBack,
                               MarkNeedReAuth markNeedReAuth, QObject *parent)
    : QObject(parent), http_(network, endpoint.hosts), endpoint_(std::move(endpoint)),
      writeBack_(std::move(writeBack)), markNeedReAuth_(std::move(markNeedReAuth)) {}

TokenRefresher::~TokenRefresher() {
  // The callers waiting for a refresh still running are answered; the
  // answer comes after this destructor, never from inside it.
  for (auto &[key, pending] : inFlight_)
    if (!pending->result) {
      pending->result.emplace(refresherGone());
      QTimer::singleShot(0, [pending = pending] { Q_EMIT pending->signal.done(); });
    }
}

bool TokenRefresher::needsRefresh(const ProviderToken &token) const {
  if (!token.expiry.isValid() || token.data.isEmpty())
    return true;
  return Clock::instance().nowMs() + refreshMarginMs > token.expiry.toMSecsSinceEpoch();
}

QCoro::Task<Result<ProviderToken>> TokenRefresher::validToken(TokenAccount account) {
  // A token fetched earlier for this account beats a stale copy the caller
  // still holds (and carries the rotated refresh token).
  if (auto known = latest_.constFind(account.key); known != latest_.constEnd()) {
    if (known->accessToken.expiry > account.accessToken.expiry || !account.accessToken.expiry.isValid()) {
      account.accessToken = known->accessToken;
      account.refreshToken = known->refreshToken;
    }
  }
  if (!needsRefresh(account.accessToken)) {
    ProviderToken current = account.accessToken;
    co_return current;
  }
  auto refreshing = sharedRefresh(std::move(account));
  co_return co_await std::move(refreshing);
}

QCoro::Task<Result<ProviderToken>> TokenRefresher::renewRefused(TokenAccount account, QString refused) {
  // The newest grant known for the account, as validToken takes it.
  if (auto known = latest_.constFind(account.key); known != latest_.constEnd()) {
    if (known->accessToken.expiry > account.accessToken.expiry || !account.accessToken.expiry.isValid()) {
      account.accessToken = known->accessToken;
      account.refreshToken = known->refreshToken;
    }
  }
  // Renewed since this token was handed out: no refresh of its own.
  if (account.accessToken.data != refused && !needsRefresh(account.accessToken)) {
    ProviderToken renewed = account.accessToken;
    co_return renewed;
  }
  auto refreshing = sharedRefresh(std::move(account));
  co_return co_await std::move(refreshing);
}

QCoro::Task<Result<ProviderToken>> TokenRefresher::sharedRefresh(TokenAccount account) {
  std::shared_ptr<Pending> pending;
  if (auto running = inFlight_.find(account.key); running != inFlight_.end()) {
    pending = running->second;
  } else {
    pending = std::make_shared<Pending>();
    inFlight_[account.key] = pending;
    // Run apart from its first caller, which waits like the others: when
    // this refresher goes, the request may never be answered (its network
    // object went with it), and the destructor still answers every caller.
    [](QCoro::Task<void> t) -> QCoro::Task<void> { co_await std::move(t); }(runRefresh(account, pending));
  }
  if (!pending->result) {
    auto finished = qCoro(&pending->signal, &TokenRefreshSignal::done);
    co_await finished;
  }
  Result<ProviderToken> shared = *pending->result;
  co_return shared;
}

QCoro::Task<void> TokenRefresher::runRefresh(TokenAccount account, std::shared_ptr<Pending> pending) {
  const QString key = account.key;
  const QPointer<TokenRefresher> self(this);
  auto refresh = requestRefresh(std::move(account));
  Result<TokenGrant> grant = co_await refresh;
  // Gone: nothing is left to write the grant into, and the callers were
  // answered by the destructor.
  if (!self || pending->result)
    co_return;
  inFlight_.erase(key);
  if (grant) {
    latest_.insert(key, grant.value());
    if (writeBack_)
      writeBack_(key, grant.value());
    pending->result.emplace(grant.value().accessToken);
  } else {
    pending->result.emplace(grant.failure());
  }
  Q_EMIT pending->signal.done();
}

QCoro::Task<Result<TokenGrant>> TokenRefresher::requestRefresh(TokenAccount account) {
  if (account.refreshToken.isEmpty()) {
    if (markNeedReAuth_)
      markNeedReAuth_(account.key);
    co_return Failure::unauthorized(StackTrace::current(),
                                    QStringLiteral("The account has no refresh token"));
  }
  QueryItems form{{QStringLiteral("client_id"), endpoint_.clientId}};
  if (endpoint_.clientSecret)
    form.append({QStringLiteral("client_secret"), *endpoint_.clientSecret});
  form.append({QStringLiteral("grant_type"), QStringLiteral("refresh_token")});
  form.append({QStringLiteral("refresh_token"), account.refreshToken});
  if (!account.scopes.isEmpty())
    form.append({QStringLiteral("scope"), account.scopes.join(u' ')});

  QNetworkRequest request(endpoint_.url);
  request.setHeader(QNetworkRequest::ContentTypeHeader,
                    QByteArrayLiteral("application/x-www-form-urlencoded"));
  const qint64 startMs = Clock::instance().nowMs();
  // The refresh token is itself a credential: it goes only to the
  // provider's own token host.
  if (!endpoint_.hosts.allows(endpoint_.url))
    co_return Failure::badRequest(
        StackTrace::current(),
        QStringLiteral("Refusing to send a refresh token to %1").arg(endpoint_.url.host()));
  // The request's own copy: the refresher may go while it runs.
  const CredentialedHttp http = http_;
  const QPointer<TokenRefresher> self(this);
  auto sending = http.send(QByteArrayLiteral("POST"), request, encodeQueryItems(form), Credentials());
  Result<HttpAnswer> answer = co_await sending;
  if (!self)
    co_return refresherGone();
  if (!answer) {
    Failure failure = answer.failure();
    co_return failure;
  }
  Result<TokenGrant> grant = readAnswer(account.key, answer.value(), account.refreshToken, startMs);
  co_return grant;
}

Result<TokenGrant> TokenRefresher::readAnswer(const QString &key, const HttpAnswer &answer,
                                              const QString &previousRefresh, qint64 startMs) {
  bool broken = false;
  Result<TokenGrant> grant = readTokenAnswer(endpoint_.provider, answer, previousRefresh, startMs, &broken);
  if (broken && markNeedReAuth_)
    markNeedReAuth_(key);
  return grant;
}

Result<TokenGrant> readTokenAnswer(ApiProvider provider, const HttpAnswer &answer,
                                   const std::optional<QString> &previousRefresh, qint64 startMs,
                                   bool *broken) {
  if (broken)
    *broken = false;
  const std::optional<Json> body = json::tryParse(answer.body);
  if (answer.status == 200 && body && body->is_object()) {
    try {
      const std::optional<QString> access = json::optString(*body, "access_token");
      const std::optional<qint64> expiresIn = json::optInt(*body, "expires_in");
      const std::optional<QString> refresh = json::optString(*body, "refresh_token");
      if (access && !access->isEmpty() && expiresIn && (refresh || previousRefresh)) {
        TokenGrant grant;
        grant.accessToken.type = json::optString(*body, "token_type").value_or(QStringLiteral("Bearer"));
        grant.accessToken.data = *access;
        grant.accessToken.expiry =
            QDateTime::fromMSecsSinceEpoch(startMs + *expiresIn * 1000, QTimeZone::utc());
        grant.refreshToken = refresh ? *refresh : *previousRefresh;
        return grant;
      }
    } catch (const JsonFormatError &) {
    }
    return Failure::badRequest(StackTrace::current(), QStringLiteral("The token answer is incomplete"));
  }
  const std::optional<QString> code = GrantHealth::errorCode(provider, answer.body);
  // The token endpoint's own 401 refuses the refresh as well.
  const bool refused = GrantHealth::isBroken(provider, answer.status, code) || answer.status == 401;
  logRefreshRefused(answer.status, code, refused);
  const QString message = QStringLiteral("Token request failed: HTTP %1 %2")
                              .arg(answer.status)
                              .arg(code.value_or(QString()))
                              .trimmed();
  if (broken)
    *broken = refused;
  if (refused)
    return Failure::unauthorized(StackTrace::current(), message);
  return Failure::badRequest(StackTrace::current(), message);
}

QCoro::Task<Result<TokenGrant>> exchangeAuthorizationCode(QNetworkAccessManager *network,
                                                          TokenEndpoint endpoint, QString code,
                                                          QString redirectUri, QString codeVerifier,
                                                          QStringList scopes) {
  if (!endpoint.hosts.allows(endpoint.url))
    co_return Failure::badRequest(
        StackTrace::current(),
        QStringLiteral("Refusing to send a sign-in code to %1").arg(endpoint.url.host()));
  QueryItems form{{QStringLiteral("client_id"), endpoint.clientId}};
  if (endpoint.clientSecret)
    form.append({QStringLiteral("client_secret"), *endpoint.clientSecret});
  if (!scopes.isEmpty())
    form.append({QStringLiteral("scope"), scopes.join(u' ')});
  form.append({QStringLiteral("code"), code});
  form.append({QStringLiteral("redirect_uri"), redirectUri});
  form.append({QStringLiteral("grant_type"), QStringLiteral("authorization_code")});
  form.append({QStringLiteral("code_verifier"), codeVerifier});
  QNetworkRequest request(endpoint.url);
  request.setHeader(QNetworkRequest::ContentTypeHeader,
                    QByteArrayLiteral("application/x-www-form-urlencoded"));
  const qint64 startMs = Clock::instance().nowMs();
  CredentialedHttp http(network, endpoint.hosts);
  auto sending = http.send(QByteArrayLiteral("POST"), request, encodeQueryItems(form), Credentials());
  Result<HttpAnswer> answer = co_await sending;
  if (!answer) {
    Failure failure = answer.failure();
    co_return failure;
  }
  // A new account needs its refresh token: without one it could not be kept.
  Result<TokenGrant> grant =
      readTokenAnswer(endpoint.provider, answer.value(), std::nullopt, startMs, nullptr);
  co_return grant;
}

} // namespace zarizo

#include "moc_token_refresher.cpp"
