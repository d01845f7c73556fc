#include "support/fake_http_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <utility>

namespace zarizo::test {

FakeResponse FakeResponse::json(const QByteArray &body, int status) {
  FakeResponse r;
  r.status = status;
  r.body = body;
  r.headers.append(QPair<QByteArray, QByteArray>("Content-Type", "application/json; charset=utf-8"));
  return r;
}

FakeResponse FakeResponse::text(const QByteArray &body, int status) {
  FakeResponse r;
  r.status = status;
  r.body = body;
  r.headers.append(QPair<QByteArray, QByteArray>("Content-Type", "text/plain; charset=utf-8"));
  return r;
}

FakeHttpServer::FakeHttpServer(QObject *parent) : QObject(parent), server_(new QTcpServer(this)) {
  server_->listen(QHostAddress::LocalHost, 0);
  connect(server_, &QTcpServer::newConnection, this, &FakeHttpServer::onNewConnection);
}

FakeHttpServer::~FakeHttpServer() = default;

quint16 FakeHttpServer::port() const {
  return server_->serverPort();
}

QUrl FakeHttpServer::url(const QString &path) const {
  return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

void FakeHttpServer::route(const QByteArray &method, const QString &path, Handler handler) {
  routes_.insert({method, path}, std::move(handler));
}

void FakeHttpServer::route(const QByteArray &method, const QString &path, FakeResponse response) {
  route(method, path, [response](const FakeRequest &) { return response; });
}

void FakeHttpServer::setFallback(Handler handler) {
  fallback_ = std::move(handler);
}

std::vector<FakeRequest> FakeHttpServer::requestsTo(const QString &path) const {
  std::vector<FakeRequest> out;
  for (const auto &r : requests_)
    if (r.path == path)
      out.push_back(r);
  return out;
}

bool FakeHttpServer::waitForRequests(std::size_t n, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  while (requests_.size() < n && timer.elapsed() < timeoutMs)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return requests_.size() >= n;
}

void FakeHttpServer::onNewConnection() {
  while (QTcpSocket *socket = server_->nextPendingConnection()) {
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
      buffers_.remove(socket);
      socket->deleteLater();
    });
  }
}

void FakeHttpServer::onReadyRead(QTcpSocket *socket) {
  QByteArray &buffer = buffers_[socket];
  buffer += socket->readAll();
  for (;;) {
    const int headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
      return;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    if (lines.isEmpty())
      return;
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() < 2) {
      socket->disconnectFromHost();
      return;
    }
    FakeRequest request;
    request.method = requestLine[0];
    request.rawTarget = requestLine[1];
    for (int i = 1; i < lines.size(); ++i) {
      const QByteArray line = lines[i].trimmed();
      const int colon = line.indexOf(':');
      if (colon > 0)
        request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    const int length = request.headers.value("content-length", "0").toInt();
    if (buffer.size() < headerEnd + 4 + length)
      return;
    request.body = buffer.mid(headerEnd + 4, length);
    buffer.remove(0, headerEnd + 4 + length);

    const QUrl target(QStringLiteral("http://h") + QString::fromLatin1(request.rawTarget));
    request.path = target.path(QUrl::FullyDecoded);
    request.query = QUrlQuery(target);
    requests_.push_back(request);
    ++seen_;
    if (recordLimit_ > 0 && requests_.size() > recordLimit_)
      requests_.erase(requests_.begin(), requests_.begin() + (requests_.size() - recordLimit_));
    Q_EMIT requestReceived();
    answer(socket, request);
  }
}

void FakeHttpServer::answer(QTcpSocket *socket, const FakeRequest &seen) {
  FakeRequest request = seen;
  FakeResponse response;
  std::optional<FakeResponse> gated = gate_ ? gate_(request) : std::nullopt;
  auto route = routes_.find({request.method, request.path});
  if (gated)
    response = std::move(*gated);
  else if (route != routes_.end())
    response = route.value()(request);
  else if (fallback_)
    response = fallback_(request);
  else
    response = FakeResponse::text("not found", 404);
  if (finish_)
    finish_(request, response);

  QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n";
  bool hasType = false;
  for (const auto &[name, value] : response.headers) {
    out += name + ": " + value + "\r\n";
    hasType = hasType || name.toLower() == "content-type";
  }
  if (!hasType)
    out += "Content-Type: application/octet-stream\r\n";
  out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n\r\n";
  const bool cut = response.cutBodyAt >= 0 && response.cutBodyAt < response.body.size();
  out += cut ? response.body.left(response.cutBodyAt) : response.body;

  QPointer<QTcpSocket> guard(socket);
  auto write = [this, guard, out, cut] {
    if (!guard)
      return;
    ++written_;
    guard->write(out);
    if (cut)
      guard->disconnectFromHost();
  };
  if (holding_)
    held_.push_back(write);
  else if (response.delayMs > 0)
    QTimer::singleShot(response.delayMs, this, write);
  else
    write();
}

void FakeHttpServer::holdAnswers(bool hold) {
  holding_ = hold;
  if (hold)
    return;
  for (const auto &write : std::exchange(held_, {}))
    write();
}

} // namespace zarizo::test

#include "moc_fake_http_server.cpp"
