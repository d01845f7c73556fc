#pragma once

class QNetworkAccessManager;
class QObject;

namespace zarizo {

// The process-wide factory of HTTP clients. Certificates are verified the
// standard way (Qt's default); a server whose certificate does not verify is
// refused.
class HttpClientPolicy {
public:
  static void install();
  static bool isInstalled();
  static QNetworkAccessManager *create(QObject *parent);
  // Connections to one host that may be open at once.
  static constexpr int maxConnectionsPerHost = 2000;
};

} // namespace zarizo
