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

QCoro::Task<BackendResult<BackendReply>> BackendHttp::send(BackendRequest request) {
  auto alive = alive_;
  if (!*alive)
    co_return BackendError::disposed();

  QNetworkRequest req(url(request.path, request.encodedQuery));
  req.setTransferTimeout(timeoutMs_);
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
  if (!request.contentType.isEmpty())
    req.setHeader(QNetworkRequest::ContentTypeHeader, request.contentType);

  QNetworkReply *reply = network_->sendCustomRequest(req, request.method, request.body);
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
  if (out.status == 0) {
    backendLogWarning(QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path +
                      QStringLiteral(" failed: ") + reply->errorString());
    co_return BackendError::make(0, QString::fromLatin1(BackendError::kNetwork), reply->errorString());
  }
  out.body = reply->readAll();
  for (const auto &[name, value] : reply->rawHeaderPairs())
    out.headers.append({name, value});
  backendLogDebug(QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path + QLatin1Char(' ') +
                  QString::number(out.status));
  co_return out;
}

} // namespace zarizo
