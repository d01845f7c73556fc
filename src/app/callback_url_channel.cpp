#include "app/callback_url_channel.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace zarizo {

namespace {

Q_LOGGING_CATEGORY(lcCallbackChannel, "zarizo.app.callback")

bool hasScheme(const QUrl &url, const QStringList &schemes) {
  for (const QString &scheme : schemes)
    if (url.scheme().compare(scheme, Qt::CaseInsensitive) == 0)
      return true;
  return false;
}

} // namespace

bool isSameUserPeer(qintptr socketDescriptor) {
#ifdef SO_PEERCRED
  struct ucred credentials {};
  socklen_t length = sizeof(credentials);
  if (getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
    return false;
  return credentials.uid == getuid();
#else
  Q_UNUSED(socketDescriptor);
  return true; // the socket's folder and file mode keep other users out
#endif
}

CallbackUrlChannel::CallbackUrlChannel(QString serverName, QStringList schemes, QObject *parent)
    : QObject(parent), serverName_(std::move(serverName)), schemes_(std::move(schemes)),
      server_(new QLocalServer(this)) {
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_, &QLocalServer::newConnection, this, &CallbackUrlChannel::onConnection);
}

CallbackUrlChannel::~CallbackUrlChannel() = default;

QString CallbackUrlChannel::defaultServerName() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty())
    folder = QDir::tempPath();
  return folder + QStringLiteral("/zarizo-callback");
}

bool CallbackUrlChannel::listen() {
  if (server_->isListening())
    return true;
  // Asked first: with access options set, listening would replace the
  // socket of an instance that runs.
  {
    QLocalSocket probe;
    probe.connectToServer(serverName_);
    if (probe.waitForConnected(500)) {
      probe.abort();
      return false;
    }
  }
  // Nobody answers: a file left by an instance that ended, or nothing.
  QLocalServer::removeServer(serverName_);
  if (server_->listen(serverName_))
    return true;
  qCWarning(lcCallbackChannel) << "cannot listen for callbacks:" << server_->errorString();
  return false;
}

bool CallbackUrlChannel::isListening() const {
  return server_->isListening();
}

void CallbackUrlChannel::onConnection() {
  while (QLocalSocket *socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!isSameUserPeer(socket->socketDescriptor())) {
      qCWarning(lcCallbackChannel) << "refused a callback from another user";
      socket->abort();
      socket->deleteLater();
      continue;
    }
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
    if (socket->bytesAvailable() > 0)
      readFrom(socket);
  }
}

void CallbackUrlChannel::readFrom(QLocalSocket *socket) {
  if (socket->property("zarizoDone").toBool())
    return;
  if (!socket->canReadLine()) {
    if (socket->bytesAvailable() > maxUrlBytes) {
      qCWarning(lcCallbackChannel) << "dropped an oversized callback";
      socket->setProperty("zarizoDone", true);
      socket->abort();
    }
    return;
  }
  socket->setProperty("zarizoDone", true);
  const QByteArray line = socket->readLine(maxUrlBytes + 2).trimmed();
  const QUrl url = QUrl::fromEncoded(line, QUrl::StrictMode);
  const bool accepted = url.isValid() && hasScheme(url, schemes_);
  socket->write(accepted ? "ok\n" : "refused\n");
  socket->flush();
  socket->disconnectFromServer();
  if (!accepted) {
    qCWarning(lcCallbackChannel) << "dropped a forwarded address of another scheme";
    return;
  }
  Q_EMIT urlReceived(url);
}

bool CallbackUrlChannel::forward(const QString &serverName, const QUrl &url, int timeoutMs) {
  QLocalSocket socket;
  socket.connectToServer(serverName);
  if (!socket.waitForConnected(timeoutMs))
    return false;
  QByteArray line = url.toEncoded();
  if (line.size() > maxUrlBytes)
    return false;
  line += '\n';
  socket.write(line);
  if (!socket.waitForBytesWritten(timeoutMs))
    return false;
  while (!socket.canReadLine())
    if (!socket.waitForReadyRead(timeoutMs))
      return false;
  return socket.readLine().trimmed() == "ok";
}

std::optional<QUrl> CallbackUrlChannel::callbackUrlFromArguments(const QStringList &arguments,
                                                                 const QStringList &schemes) {
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QUrl url(arguments.at(i), QUrl::StrictMode);
    if (url.isValid() && hasScheme(url, schemes))
      return url;
  }
  return std::nullopt;
}

} // namespace zarizo
