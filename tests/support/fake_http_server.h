#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <optional>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace zarizo::test {

struct FakeRequest {
  QByteArray method;
  QString path;         // decoded path, no query
  QByteArray rawTarget; // the request target exactly as sent
  QUrlQuery query;
  QMap<QByteArray, QByteArray> headers; // lower-cased names
  QByteArray body;

  QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
};

struct FakeResponse {
  int status = 200;
  QByteArray body;
  QList<QPair<QByteArray, QByteArray>> headers;
  int delayMs = 0; // real milliseconds before the answer is written
  // When set, only this many bytes of the body are written (the header still
  // announces the whole length) and the connection is closed: a transfer
  // that broke off.
  int cutBodyAt = -1;

  static FakeResponse json(const QByteArray &body, int status = 200);
  static FakeResponse text(const QByteArray &body, int status = 200);
};

// An HTTP/1.1 server on 127.0.0.1 with an ephemeral port. Every request is
// recorded; answers come from routes (method + path) or from a catch-all
// handler, and default to 404.
class FakeHttpServer : public QObject {
  Q_OBJECT
public:
  using Handler = std::function<FakeResponse(const FakeRequest &)>;

  explicit FakeHttpServer(QObject *parent = nullptr);
  ~FakeHttpServer() override;

  quint16 port() const;
  QUrl url(const QString &path = QString()) const;

  void route(const QByteArray &method, const QString &path, Handler handler);
  void route(const QByteArray &method, const QString &path, FakeResponse response);
  void setFallback(Handler handler);
  // Sees every request before its route does: it may change the request (a
  // header, say) or answer it itself (a fault); nullopt lets the route answer.
  using Gate = std::function<std::optional<FakeResponse>(FakeRequest &)>;
  void setGate(Gate gate) { gate_ = std::move(gate); }
  // Sees every answer before it is written (a delay, a cut).
  using Finish = std::function<void(const FakeRequest &, FakeResponse &)>;
  void setFinish(Finish finish) { finish_ = std::move(finish); }
  // A long-running server keeps only the last `limit` requests.
  void setRecordLimit(std::size_t limit) { recordLimit_ = limit; }

  const std::vector<FakeRequest> &requests() const { return requests_; }
  std::vector<FakeRequest> requestsTo(const QString &path) const;
  void clearRequests() { requests_.clear(); }
  // Every request seen since the start, also those the record limit let go.
  std::size_t requestsSeen() const { return seen_; }

  // While held, requests are handled (a fake's state changes at once) but
  // their answers are written only when released, in order: a request the
  // server has and whose answer is still on its way.
  void holdAnswers(bool hold);
  // Answers written to their connections so far (a held one counts once it
  // is released).
  std::size_t answersWritten() const { return written_; }

  // Waits (running the event loop) until at least n requests were seen.
  bool waitForRequests(std::size_t n, int timeoutMs = 5000);

Q_SIGNALS:
  void requestReceived();

private:
  void onNewConnection();
  void onReadyRead(QTcpSocket *socket);
  void answer(QTcpSocket *socket, const FakeRequest &request);

  QTcpServer *server_;
  QMap<QPair<QByteArray, QString>, Handler> routes_;
  Handler fallback_;
  Gate gate_;
  Finish finish_;
  std::size_t recordLimit_ = 0;
  std::vector<FakeRequest> requests_;
  QMap<QTcpSocket *, QByteArray> buffers_;
  bool holding_ = false;
  std::vector<std::function<void()>> held_;
  std::size_t written_ = 0;
  std::size_t seen_ = 0;
};

} // namespace zarizo::test
