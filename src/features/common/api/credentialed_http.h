#pragma once

#include "features/common/api/credential_hosts.h"
#include "platform/result/result.h"

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QPair>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <optional>

class QNetworkAccessManager;

namespace zarizo {

struct HttpAnswer {
  int status = 0;
  QByteArray body;
  QList<QPair<QByteArray, QByteArray>> headers;
  // The address that answered (after redirects).
  QUrl url;

  QByteArray header(const QByteArray &name) const;
};

// The access tokens handed out for accounts that can renew them. A provider
// may refuse a token before its stated expiry (revoked early, a clock ahead
// of ours, a machine that slept); a call refused so is repeated once with
// the renewed token, wherever it was sent from. Tokens not known here (a
// Slack token, the backend's session) are never renewed.
class BearerRenewals {
public:
  // The token to repeat a refused call with; nothing when the account could
  // not renew it (a refused refresh marks the account, whoever renews).
  using Renew = std::function<QCoro::Task<std::optional<QString>>(QString refused)>;

  static BearerRenewals &instance();

  void remember(const QString &token, const void *owner, Renew renew);
  // Every token of an owner that goes away.
  void forget(const void *owner);
  bool knows(const QString &token) const { return known_.count(token) != 0; }
  QCoro::Task<std::optional<QString>> renew(QString refused);

private:
  struct Entry {
    const void *owner = nullptr;
    Renew renew;
  };
  std::map<QString, Entry> known_;
};

// Sends requests that carry an account's credentials. Redirects are followed
// here, not by Qt, because Qt copies every header (Authorization, Cookie) to
// wherever the redirect points: a hop to a host outside the allowed list
// goes on without the credentials, and they are not added back later. The
// cookie jar is bypassed so a Slack session cookie lives only in the
// account record.
class CredentialedHttp {
public:
  CredentialedHttp(QNetworkAccessManager *network, CredentialHosts hosts)
      : network_(network), hosts_(std::move(hosts)) {}

  static constexpr int maxRedirects = 5;

  // An error status is an answer; a Failure means nothing usable came back:
  // the target is not an allowed host while credentials were given (nothing
  // is sent), a transport error, a redirect loop or a downgrade to http.
  // A 401 to a renewable bearer token is sent once more with the renewed
  // one; the answer to that repeat is the answer.
  QCoro::Task<Result<HttpAnswer>> send(QByteArray method, QNetworkRequest request, QByteArray body,
                                       Credentials credentials) const;

  const CredentialHosts &hosts() const { return hosts_; }

  // The bearer token the credentials carry, when they are a bearer token.
  static std::optional<QString> bearerOf(const Credentials &credentials);

private:
  QCoro::Task<Result<HttpAnswer>> sendOnce(QByteArray method, QNetworkRequest request, QByteArray body,
                                           Credentials credentials) const;

  QNetworkAccessManager *network_;
  CredentialHosts hosts_;
};

} // namespace zarizo
