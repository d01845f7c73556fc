#include "app/callback_url_channel.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>

#include "platform/host/app_paths.h"

#include <sys/socket.h>
#include <sys/stat.h>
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

bool (*g_peerCheck)(qintptr) = nullptr;

bool peerIsSameUser(qintptr socketDescriptor) {
  return g_peerCheck ? g_peerCheck(socketDescriptor) : isSameUserPeer(socketDescriptor);
}

// A real folder (not a link) of this user that nobody else may enter.
bool isPrivateFolder(const QString &folder) {
  if (folder.isEmpty())
    return false;
  struct stat info {};
  if (lstat(QFile::encodeName(folder).constData(), &info) != 0)
    return false;
  return S_ISDIR(info.st_mode) && info.st_uid == getuid() && (info.st_mode & 077) == 0;
}

} // namespace

void setPeerCheckForTesting(bool (*check)(qintptr)) {
  g_peerCheck = check;
}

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
  const QString data = AppPaths::applicationSupport();
  // Only the runtime folder the session names: Qt's own stand-in for a
  // missing one lies in the temp folder.
  const QString base = serverNameIn(qEnvironmentVariable("XDG_RUNTIME_DIR"), data + QStringLiteral("/run"));
  return base.isEmpty() ? base : base + QLatin1Char('-') + dataFolderMark(data);
}

QString CallbackUrlChannel::dataFolderMark(const QString &dataFolder) {
  // The same folder however it was named (through a link, with a trailing
  // slash); short, as a socket's whole path must stay under 108 bytes.
  const QString canonical = QFileInfo(dataFolder).canonicalFilePath();
  const QString folder = canonical.isEmpty() ? QDir::cleanPath(QDir(dataFolder).absolutePath()) : canonical;
  return QString::fromLatin1(
      QCryptographicHash::hash(QFile::encodeName(folder), QCryptographicHash::Sha256).toHex().left(16));
}

QString CallbackUrlChannel::serverNameIn(const QString &runtimeFolder, const QString &fallbackFolder) {
  const QString name = QStringLiteral("/zarizo-callback");
  if (isPrivateFolder(runtimeFolder))
    return runtimeFolder + name;
  if (fallbackFolder.isEmpty())
    return QString();
  if (!QFileInfo(fallbackFolder).isSymLink() && QDir().mkpath(fallbackFolder))
    chmod(QFile::encodeName(fallbackFolder).constData(), 0700);
  if (isPrivateFolder(fallbackFolder))
    return fallbackFolder + name;
  qCWarning(lcCallbackChannel) << "no private folder for the callback socket";
  return QString();
}

bool CallbackUrlChannel::listen() {
  if (server_->isListening())
    return true;
  if (serverName_.isEmpty())
    return false;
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
    if (!peerIsSameUser(socket->socketDescriptor())) {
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
  if (line.isEmpty()) {
    socket->write("ok\n");
    socket->flush();
    socket->disconnectFromServer();
    qCInfo(lcCallbackChannel) << "another start on the same data asked for the window";
    Q_EMIT showRequested();
    return;
  }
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
  const QByteArray line = url.toEncoded();
  if (line.isEmpty() || line.size() > maxUrlBytes)
    return false;
  return send(serverName, line + '\n', timeoutMs);
}

bool CallbackUrlChannel::askToShow(const QString &serverName, int timeoutMs) {
  return send(serverName, QByteArrayLiteral("\n"), timeoutMs);
}

bool CallbackUrlChannel::send(const QString &serverName, const QByteArray &line, int timeoutMs) {
  if (serverName.isEmpty())
    return false;
  QLocalSocket socket;
  socket.connectToServer(serverName);
  if (!socket.waitForConnected(timeoutMs))
    return false;
  // The address holds a sign-in code: it goes only to a listener that runs
  // as this user.
  if (!peerIsSameUser(socket.socketDescriptor())) {
    qCWarning(lcCallbackChannel) << "the callback listener runs as another user";
    socket.abort();
    return false;
  }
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

#include "moc_callback_url_channel.cpp"
