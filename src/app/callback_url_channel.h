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
// announces it with urlReceived. The socket lives in the user's runtime
// folder, only this user may connect, and the peer's uid is checked.
class CallbackUrlChannel : public QObject {
  Q_OBJECT
public:
  // The schemes whose addresses are accepted.
  CallbackUrlChannel(QString serverName, QStringList schemes, QObject *parent = nullptr);
  ~CallbackUrlChannel() override;

  // "<runtime folder>/zarizo-callback" (the temp folder without one).
  static QString defaultServerName();

  // Starts listening; a socket left by an instance that is gone is removed
  // first. False when another instance answers on the name.
  bool listen();
  bool isListening() const;

  // Sends the address to the instance listening on serverName and waits
  // (at most timeoutMs) for its receipt. Blocking: for the second process,
  // before it has an event loop.
  static bool forward(const QString &serverName, const QUrl &url, int timeoutMs = 3000);
  // The first argument that is an address of one of the schemes.
  static std::optional<QUrl> callbackUrlFromArguments(const QStringList &arguments,
                                                      const QStringList &schemes);

  // Longest address accepted (the rest of a longer one is dropped with it).
  static constexpr int maxUrlBytes = 8192;

Q_SIGNALS:
  void urlReceived(const QUrl &url);

private:
  void onConnection();
  void readFrom(QLocalSocket *socket);

  QString serverName_;
  QStringList schemes_;
  QLocalServer *server_;
};

// Whether the peer of a connected local socket runs as this user.
bool isSameUserPeer(qintptr socketDescriptor);

} // namespace zarizo
