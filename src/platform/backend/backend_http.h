#pragma once

#include "platform/backend/backend_error.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace zarizo {

Q_DECLARE_LOGGING_CATEGORY(lcBackend)

using BackendHeaders = QList<QPair<QByteArray, QByteArray>>;

struct BackendReply {
  int status = 0;
  QByteArray body;
  BackendHeaders headers; // names as sent

  QByteArray header(const QByteArray &name) const;
  bool isSuccess() const { return status >= 200 && status < 300; }
};

struct BackendRequest {
  QByteArray method = "GET";
  QString path;         // from the service root, e.g. "/rest/v1/tasks"; segments already encoded
  QString encodedQuery; // fully percent-encoded, without "?"
  QByteArray body;
  QByteArray contentType; // set when there is a body
  BackendHeaders headers;
  QString bearer; // the session's access token; empty sends the anon key
};

// The one network path of the backend client: one QNetworkAccessManager,
// every request with the "apikey" header and a bearer token. Logs method,
// path and status only; headers, queries and bodies (tokens, passwords,
// sessions) never reach a log line.
class BackendHttp : public QObject {
  Q_OBJECT
public:
  BackendHttp(QUrl baseUrl, QString anonKey, QObject *parent = nullptr);
  ~BackendHttp() override;

  const QUrl &baseUrl() const { return baseUrl_; }
  const QString &anonKey() const { return anonKey_; }
  QUrl url(const QString &path, const QString &encodedQuery = QString()) const;
  void setTimeoutMs(int ms) { timeoutMs_ = ms; }
  int timeoutMs() const { return timeoutMs_; }

  static constexpr int maxRedirects = 5;

  // Answers every reply that arrived, whatever its status; a missing or
  // broken-off answer (connection refused, time-out, a body cut short), a
  // redirect to another origin (or from https to http), too many redirects
  // and disposal are errors.
  QCoro::Task<BackendResult<BackendReply>> send(BackendRequest request);

  // Aborts what is in flight; later sends fail with BackendError::disposed().
  void dispose();
  bool isDisposed() const { return !*alive_; }

private:
  QUrl baseUrl_;
  QString anonKey_;
  QNetworkAccessManager *network_;
  QSet<QNetworkReply *> inFlight_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  int timeoutMs_ = 30'000;
};

// Log lines of the backend client (category "zarizo.backend"). Plain
// functions, so that coroutine frames hold no logging state.
void backendLogDebug(const QString &line);
void backendLogInfo(const QString &line);
void backendLogWarning(const QString &line);

// Whether a redirect from one address to another stays on its origin
// (scheme, host and port, default ports filled in): the only hops the
// backend client follows.
bool isSameOriginRedirect(const QUrl &from, const QUrl &to);

// Percent-encodes every byte outside the unreserved set (RFC 3986), so that a
// value holding & = , ( ) + # or spaces stays one value.
QString percentEncode(const QString &text);

} // namespace zarizo
