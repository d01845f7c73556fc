#pragma once

#include "features/common/api/api_provider.h"
#include "features/common/api/credentialed_http.h"
#include "platform/json/json.h"
#include "platform/result/result.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

class QNetworkAccessManager;

namespace zarizo {

// One file of a multipart/form-data upload.
struct UploadPart {
  QString name;
  QString fileName;
  QByteArray contentType = "application/octet-stream";
  QByteArray data;
};

struct ProxyRequest {
  QByteArray method = "GET";
  QUrl url;
  // A GET's query items (in order), or a POST's body: JSON text, or form
  // fields when the Content-Type header says so.
  std::optional<Json> body;
  // "Authorization" and "Cookie" given here are taken as the credentials of
  // `provider` and sent only to its hosts.
  QList<QPair<QByteArray, QByteArray>> headers;
  ApiProvider provider = ApiProvider::slack;
  // The Slack account the answer belongs to: its grant is checked.
  std::optional<QString> slackAccountKey;
  // The body is wanted as it came, not decoded as JSON.
  bool raw = false;
  // Non-empty (or a "multipart/form-data" Content-Type): a multipart POST of
  // these files after the body's fields; its answer is never required to be
  // JSON, the caller reads the status.
  std::vector<UploadPart> uploads;
};

struct ProxyAnswer {
  int status = 0;
  QByteArray body;
  // As they came (Retry-After of a refused call, for instance).
  QList<QPair<QByteArray, QByteArray>> headers;
  std::optional<Json> json;
  // Slack accounts: the answer's "ok" and "error", when it had an "ok".
  std::optional<bool> slackOk;
  std::optional<QString> slackError;
  bool grantBroken = false;
  bool permissionError = false;
};

// The one routine through which the chat source and the widget notices reach
// outside services.
class RequestProxy {
public:
  using ProxyUrl = std::function<QUrl(const QUrl &)>;
  using HostsFor = std::function<CredentialHosts(ApiProvider)>;
  // Told the grant state of a Slack account after each of its answers that
  // carries "ok": broken marks it, not broken clears an earlier mark.
  using SlackGrantObserver = std::function<void(const QString &accountKey, bool broken)>;

  RequestProxy(QNetworkAccessManager *network, SlackGrantObserver observer, ProxyUrl proxyUrl = {},
               HostsFor hostsFor = {});

  // Shown when a Slack account's answer says the user may not do what was
  // asked ("cant_delete_message", "cant_update_message").
  void setPermissionNotice(std::function<void()> notice) { permissionNotice_ = std::move(notice); }

  // Fails on a transport error, a refused credential, or (unless raw) an
  // answer that is not JSON.
  QCoro::Task<Result<ProxyAnswer>> call(ProxyRequest request) const;

private:
  QNetworkAccessManager *network_;
  SlackGrantObserver observer_;
  ProxyUrl proxyUrl_;
  HostsFor hostsFor_;
  std::function<void()> permissionNotice_;
};

} // namespace zarizo
