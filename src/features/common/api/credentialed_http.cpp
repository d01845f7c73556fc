#include "features/common/api/credentialed_http.h"

#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <QCoro/QCoroNetworkReply>

namespace zarizo {

Q_LOGGING_CATEGORY(lcProviderHttp, "zarizo.provider.http", QtInfoMsg)

namespace {

// Never the header values: they are credentials.
void logCredentialsDropped(const QUrl &target) {
  qCInfo(lcProviderHttp) << "redirect to" << target.host() << "goes on without the account's credentials";
}

void logRenewing(const QUrl &target) {
  qCInfo(lcProviderHttp) << target.host() << "refused the account's token; renewing it";
}

void logRefused(const QUrl &target) {
  qCWarning(lcProviderHttp) << "credentials refused for host" << target.host();
}

QNetworkRequest preparedRequest(QNetworkRequest request, const QUrl &url, const Credentials &credentials,
                                bool attach) {
  // Credentials come only from here: the caller's own copies are dropped.
  QNetworkRequest clean(url);
  for (const QByteArray &name : request.rawHeaderList()) {
    const QByteArray lower = name.toLower();
    if (lower != "authorization" && lower != "cookie")
      clean.setRawHeader(name, request.rawHeader(name));
  }
  clean.setTransferTimeout(request.transferTimeout() > 0 ? request.transferTimeout() : 60000);
  clean.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  clean.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
  clean.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
  if (attach)
    for (const auto &[name, value] : credentials.headers)
      clean.setRawHeader(name, value);
  return clean;
}

bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

int defaultPort(const QUrl &url) {
  const QString scheme = url.scheme().toLower();
  return url.port(scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1);
}

bool sameOrigin(const QUrl &a, const QUrl &b) {
  return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
         a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && defaultPort(a) == defaultPort(b);
}

// Errors of the transfer itself, as against an error status that arrived
// whole: with a status already read, these mean the body broke off.
bool isTransportError(QNetworkReply::NetworkError error) {
  // Network-layer (1-99) and proxy connection (101-104) errors; the rest
  // map an answered HTTP status.
  return (error > QNetworkReply::NoError && error <= QNetworkReply::ProxyTimeoutError) ||
         error == QNetworkReply::ProtocolFailure;
}

// Whether the body that arrived is shorter than its Content-Length said.
// Qt does not always report a connection closed mid-body as an error: an
// error status that arrives first, or a close seen before the reply's own
// reading, leaves the reply finished as if whole. A body encoded on the wire
// is measured after decoding, so only a plain one is checked.
bool bodyBrokeOff(const QNetworkReply *reply, const QByteArray &method, int status, qsizetype received) {
  if (method == "HEAD" || status == 204 || status == 304 || (status >= 100 && status < 200))
    return false;
  const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
  if (!encoding.isEmpty() && encoding != "identity")
    return false;
  if (!reply->hasRawHeader("Content-Length"))
    return false;
  bool ok = false;
  const qlonglong announced = reply->rawHeader("Content-Length").trimmed().toLongLong(&ok);
  return ok && announced > received;
}

} // namespace

QByteArray HttpAnswer::header(const QByteArray &name) const {
  for (const auto &[key, value] : headers)
    if (key.compare(name, Qt::CaseInsensitive) == 0)
      return value;
  return QByteArray();
}

BearerRenewals &BearerRenewals::instance() {
  static BearerRenewals renewals;
  return renewals;
}

void BearerRenewals::remember(const QString &token, const void *owner, Renew renew) {
  if (!token.isEmpty() && renew)
    known_[token] = Entry{owner, std::move(renew)};
}

void BearerRenewals::forget(const void *owner) {
  std::erase_if(known_, [owner](const auto &entry) { return entry.second.owner == owner; });
}

QCoro::Task<std::optional<QString>> BearerRenewals::renew(QString refused) {
  const auto entry = known_.find(refused);
  if (entry == known_.end())
    co_return std::nullopt;
  // A copy: the entry may go while the renewal runs.
  Renew renewing = entry->second.renew;
  auto asking = renewing(refused);
  std::optional<QString> renewed = co_await std::move(asking);
  co_return renewed;
}

std::optional<QString> CredentialedHttp::bearerOf(const Credentials &credentials) {
  for (const auto &[name, value] : credentials.headers)
    if (name.compare("Authorization", Qt::CaseInsensitive) == 0 && value.startsWith("Bearer "))
      return QString::fromUtf8(value.mid(7));
  return std::nullopt;
}

QCoro::Task<Result<HttpAnswer>> CredentialedHttp::send(QByteArray method, QNetworkRequest request,
                                                       QByteArray body, Credentials credentials) const {
  auto sending = sendOnce(method, request, body, credentials);
  Result<HttpAnswer> answer = co_await std::move(sending);
  if (!answer || answer.value().status != 401)
    co_return answer;
  const std::optional<QString> bearer = bearerOf(credentials);
  if (!bearer || !BearerRenewals::instance().knows(*bearer))
    co_return answer;
  logRenewing(request.url());
  auto renewing = BearerRenewals::instance().renew(*bearer);
  const std::optional<QString> renewed = co_await std::move(renewing);
  if (!renewed || *renewed == *bearer)
    co_return answer;
  auto repeating = sendOnce(method, request, body, Credentials::bearer(*renewed));
  co_return co_await std::move(repeating);
}

QCoro::Task<Result<HttpAnswer>> CredentialedHttp::sendOnce(QByteArray method, QNetworkRequest request,
                                                           QByteArray body, Credentials credentials) const {
  QUrl url = request.url();
  if (!credentials.isEmpty() && !hosts_.allows(url)) {
    logRefused(url);
    co_return Failure::badRequest(StackTrace::current(),
                                  QStringLiteral("Credentials may not be sent to %1").arg(url.host()));
  }
  bool attach = !credentials.isEmpty();
  for (int hop = 0; hop <= maxRedirects; ++hop) {
    const QNetworkRequest prepared = preparedRequest(request, url, credentials, attach);
    QNetworkReply *reply = network_->sendCustomRequest(prepared, method, body);
    co_await reply;
    reply->deleteLater();
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusAttribute.isValid() || isTransportError(reply->error())) {
      const QString error = reply->errorString();
      co_return Failure::badRequest(StackTrace::current(), error);
    }
    HttpAnswer answer;
    answer.status = statusAttribute.toInt();
    answer.body = reply->readAll();
    if (bodyBrokeOff(reply, method, answer.status, answer.body.size()))
      co_return Failure::badRequest(StackTrace::current(),
                                    QStringLiteral("The answer from %1 broke off").arg(url.host()));
    answer.url = url;
    for (const auto &pair : reply->rawHeaderPairs())
      answer.headers.append({pair.first, pair.second});
    if (!isRedirect(answer.status) || answer.header("Location").isEmpty())
      co_return answer;

    const QUrl next = url.resolved(QUrl::fromEncoded(answer.header("Location")));
    if (url.scheme() == QLatin1String("https") && next.scheme() != QLatin1String("https"))
      co_return Failure::badRequest(StackTrace::current(),
                                    QStringLiteral("Refused a redirect from https to http"));
    // A 307 or 308 sends the body again, and a token request's body holds
    // the client secret, a refresh token or a code: it stays on its origin.
    if ((answer.status == 307 || answer.status == 308) && !body.isEmpty() && !sameOrigin(url, next))
      co_return Failure::badRequest(
          StackTrace::current(), QStringLiteral("Refused to send a request body on to %1").arg(next.host()));
    if (attach && !hosts_.allows(next)) {
      attach = false;
      logCredentialsDropped(next);
    }
    if (answer.status == 303 || ((answer.status == 301 || answer.status == 302) && method == "POST")) {
      method = "GET";
      body.clear();
    }
    url = next;
  }
  co_return Failure::badRequest(StackTrace::current(), QStringLiteral("Too many redirects"));
}

} // namespace zarizo
