#pragma once

#include "features/common/api/api_provider.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

#include <optional>

namespace zarizo {

// The origins (scheme, exact host, port) a provider's credentials may be
// sent to. Anything else gets the request without them, or not at all.
class CredentialHosts {
public:
  CredentialHosts() = default;
  explicit CredentialHosts(QList<QUrl> origins) : origins_(std::move(origins)) {}

  bool allows(const QUrl &url) const;
  const QList<QUrl> &origins() const { return origins_; }

  // The providers' own https API hosts.
  static CredentialHosts forProvider(ApiProvider provider);

private:
  QList<QUrl> origins_;
};

// The headers that carry an account's credentials.
struct Credentials {
  QList<QPair<QByteArray, QByteArray>> headers;

  bool isEmpty() const { return headers.isEmpty(); }
  static Credentials bearer(const QString &accessToken);
  // Slack: the token, and for a web sign-in the session cookie "d".
  static Credentials slack(const QString &token, const std::optional<QString> &cookie = std::nullopt);
};

} // namespace zarizo
