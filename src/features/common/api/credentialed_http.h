#pragma once

#include "features/common/api/credential_hosts.h"
#include "platform/result/result.h"

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QPair>
#include <QUrl>

#include <QCoro/QCoroTask>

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
  QCoro::Task<Result<HttpAnswer>> send(QByteArray method, QNetworkRequest request, QByteArray body,
                                       Credentials credentials) const;

  const CredentialHosts &hosts() const { return hosts_; }

private:
  QNetworkAccessManager *network_;
  CredentialHosts hosts_;
};

} // namespace zarizo
