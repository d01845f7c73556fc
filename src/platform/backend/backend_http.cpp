#include "platform/backend/backend_http.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace zarizo {

Q_LOGGING_CATEGORY(lcBackend, "zarizo.backend", QtInfoMsg)

QByteArray BackendReply::header(const QByteArray &name) const {
  for (const auto &[key, value] : headers)
    if (key.compare(name, Qt::CaseInsensitive) == 0)
      return value;
  return {};
}

void backendLogDebug(const QString &line) {
  qCDebug(lcBackend).noquote() << line;
}
void backendLogInfo(const QString &line) {
  qCInfo(lcBackend).noquote() << line;
}
void backendLogWarning(const QString &line) {
  qCWarning(lcBackend).noquote() << line;
}

QString percentEncode(const QString &text) {
  return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

BackendHttp::BackendHttp(QUrl baseUrl, QString anonKey, QObject *parent)
    : QObject(parent), baseUrl_(std::move(baseUrl)), anonKey_(std::move(anonKey)),
      network_(new QNetworkAccessManager(this)) {
  // A trailing slash would double up with the paths below.
  QString path = baseUrl_.path();
  while (path.endsWith(QLatin1Char('/')))
    path.chop(1);
  baseUrl_.setPath(path);
}

BackendHttp::~BackendHttp() {
  dispose();
}

QUrl BackendHttp::url(const QString &path, const QString &encodedQuery) const {
  QUrl u = baseUrl_;
  u.setPath(baseUrl_.path(QUrl::FullyEncoded) + path, QUrl::StrictMode);
  if (!encodedQuery.isEmpty())
    u.setQuery(encodedQuery, QUrl::StrictMode);
  return u;
}

void BackendHttp::dispose() {
  if (!*alive_)
    return;
  *alive_ = false;
  const auto replies = inFlight_;
  inFlight_.clear();
  for (QNetworkReply *reply : replies)
    reply->abort();
}

namespace {

bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

int defaultPort(const QUrl &url) {
  const QString scheme = url.scheme().toLower();
  return url.port(scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1);
}

// Errors of the transfer itself, as against an error status that arrived
// whole: with a status already read, these mean the body broke off.
bool isTransportError(QNetworkReply::NetworkError error) {
  // Network-layer (1-99) and proxy connection (101-104) errors; the rest
  // map an answered HTTP status.
  return (error > QNetworkReply::NoError && error <= QNetworkReply::ProxyTimeoutError) ||
         error == QNetworkReply::ProtocolFailure;
}

} // namespace

bool isSameOriginRedirect(const QUrl &from, const QUrl &to) {
  return to.isValid() && !to.host().isEmpty() &&
         from.scheme().compare(to.scheme(), Qt::CaseInsensitive) == 0 &&
         from.host().compare(to.host(), Qt::CaseInsensitive) == 0 && defaultPort(from) == defaultPort(to);
}

QCoro::Task<BackendResult<BackendReply>> BackendHttp::send(BackendRequest request) {
  auto alive = alive_;
  if (!*alive)
    co_return BackendError::disposed();

  QUrl target = url(request.path, request.encodedQuery);
  QByteArray method = request.method;
  QByteArray body = request.body;
  QByteArray contentType = request.contentType;
  // Redirects are followed here: Qt's own policy would hand the session's
  // Authorization and apikey (and a 307's sign-in body) to any host a
  // redirect names. Hops stay on the service's origin or the request fails.
  for (int hop = 0;; ++hop) {
    QNetworkRequest req(target);
    req.setTransferTimeout(timeoutMs_);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    req.setRawHeader("apikey", anonKey_.toUtf8());
    const QString bearer = request.bearer.isEmpty() ? anonKey_ : request.bearer;
    req.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
    req.setRawHeader("X-Client-Info", "zarizo-backend/1");
    bool hasAccept = false;
    for (const auto &[name, value] : request.headers) {
      req.setRawHeader(name, value);
      hasAccept = hasAccept || name.compare("accept", Qt::CaseInsensitive) == 0;
    }
    if (!hasAccept)
      req.setRawHeader("Accept", "application/json");
    if (!contentType.isEmpty())
      req.setHeader(QNetworkRequest::ContentTypeHeader, contentType);

    QNetworkReply *reply = network_->sendCustomRequest(req, method, body);
    inFlight_.insert(reply);
    QPointer<QNetworkReply> guard(reply);
    co_await reply;
    if (!*alive) {
      if (guard)
        guard->deleteLater();
      co_return BackendError::disposed();
    }
    inFlight_.remove(reply);
    reply->deleteLater();

    BackendReply out;
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (out.status == 0 || isTransportError(reply->error())) {
      backendLogWarning(QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path +
                        QStringLiteral(" failed: ") + reply->errorString());
      co_return BackendError::make(0, QString::fromLatin1(BackendError::kNetwork), reply->errorString());
    }
    const QByteArray location = reply->rawHeader("Location");
    if (isRedirect(out.status) && !location.isEmpty()) {
      const QUrl next = target.resolved(QUrl::fromEncoded(location));
      if (!isSameOriginRedirect(target, next)) {
        backendLogWarning(QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path +
                          QStringLiteral(" refused a redirect to another origin"));
        co_return BackendError::make(0, QString::fromLatin1(BackendError::kNetwork),
                                     QStringLiteral("Refused a redirect to another origin"));
      }
      if (hop >= maxRedirects)
        co_return BackendError::make(0, QString::fromLatin1(BackendError::kNetwork),
                                     QStringLiteral("Too many redirects"));
      if (out.status == 303 || ((out.status == 301 || out.status == 302) && method == "POST")) {
        method = "GET";
        body.clear();
        contentType.clear();
      }
      target = next;
      continue;
    }
    out.body = reply->readAll();
    for (const auto &[name, value] : reply->rawHeaderPairs())
      out.headers.append({name, value});
    backendLogDebug(QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path + QLatin1Char(' ') +
                    QString::number(out.status));
    co_return out;
  }
}

} // namespace zarizo

#include "moc_backend_http.cpp"
