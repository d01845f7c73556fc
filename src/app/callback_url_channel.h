#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>

#include <optional>

class QLocalServer;
class QLocalSocket;

namespace zarizo {

// Sign-in callbacks come back as addresses of our URL schemes, which the
// desktop hands to a new process. That process forwards the address over a
// local socket to the instance already running and exits; the running one
// announces it with urlReceived. A plain second start on the same data asks
// the running one over the same socket to come to the front (an empty
// line), announced with showRequested. The socket lives in a folder private
// to the user, only this user may connect, and each side checks the other's
// uid.
class CallbackUrlChannel : public QObject {
  Q_OBJECT
public:
  // The schemes whose addresses are accepted.
  CallbackUrlChannel(QString serverName, QStringList schemes, QObject *parent = nullptr);
  ~CallbackUrlChannel() override;

  // "<runtime folder>/zarizo-callback-<mark of the data folder>"; without a
  // private runtime folder, the same name in a private "run" folder of the
  // application's data. Never the shared temp folder, where another user
  // could be first to take the name. Empty when neither folder is private
  // to this user. Each data folder has a socket of its own: a start reaches
  // the instance that runs on its own data.
  static QString defaultServerName();
  // The short mark of a data folder in its socket's name.
  static QString dataFolderMark(const QString &dataFolder);
  // The same choice between the given folders: a folder counts when it is
  // a real folder (no link) of this user that nobody else may enter; the
  // fallback is created (0700) when missing.
  static QString serverNameIn(const QString &runtimeFolder, const QString &fallbackFolder);

  // Starts listening; a socket left by an instance that is gone is removed
  // first. False when another instance answers on the name.
  bool listen();
  bool isListening() const;

  // Sends the address to the instance listening on serverName and waits
  // (at most timeoutMs) for its receipt. Blocking: for the second process,
  // before it has an event loop.
  static bool forward(const QString &serverName, const QUrl &url, int timeoutMs = 3000);
  // Asks the instance listening on serverName to bring its window to the
  // front, and waits (at most timeoutMs) for its receipt. Blocking, like
  // forward.
  static bool askToShow(const QString &serverName, int timeoutMs = 3000);
  // The first argument that is an address of one of the schemes.
  static std::optional<QUrl> callbackUrlFromArguments(const QStringList &arguments,
                                                      const QStringList &schemes);

  // Longest address accepted (the rest of a longer one is dropped with it).
  static constexpr int maxUrlBytes = 8192;

Q_SIGNALS:
  void urlReceived(const QUrl &url);
  void showRequested();

private:
  // Sends one line and waits for the listener's "ok".
  static bool send(const QString &serverName, const QByteArray &line, int timeoutMs);
  void onConnection();
  void readFrom(QLocalSocket *socket);

  QString serverName_;
  QStringList schemes_;
  QLocalServer *server_;
};

// Whether the peer of a connected local socket runs as this user. Both sides
// ask it: the listener of every caller, the forwarding process of the
// listener before it hands over an address.
bool isSameUserPeer(qintptr socketDescriptor);

// Tests replace the peer check (another user cannot be faked); nullptr
// restores the real one.
void setPeerCheckForTesting(bool (*check)(qintptr socketDescriptor));

} // namespace zarizo
