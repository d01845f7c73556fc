#include "features/common/api/request_proxy.h"

#include "features/common/api/grant_health.h"
#include "features/common/api/oauth_flow.h"
#include "features/common/api/query_encoding.h"
#include "features/common/api/slack_api_rules.h"

#include <QNetworkRequest>

namespace zarizo {

namespace {

QString valueText(const Json &value) {
  if (value.is_string())
    return QString::fromStdString(value.get<std::string>());
  return QString::fromStdString(value.dump());
}

QueryItems itemsOf(const Json &object) {
  QueryItems items;
  if (object.is_object())
    for (auto it = object.begin(); it != object.end(); ++it)
      items.append({QString::fromStdString(it.key()), valueText(it.value())});
  return items;
}

QUrl withAddedQuery(const QUrl &url, const QueryItems &items) {
  if (items.isEmpty())
    return url;
  QUrl out = url;
  const QString existing = url.query(QUrl::FullyEncoded);
  const QString added = QString::fromLatin1(encodeQueryItems(items));
  out.setQuery(existing.isEmpty() ? added : existing + u'&' + added, QUrl::StrictMode);
  return out;
}

// Quotes and line breaks in form-data names are escaped the way browsers do,
// so a file name cannot end its header early.
QByteArray formDataName(const QString &text) {
  QByteArray out = text.toUtf8();
  out.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
  return out;
}

QByteArray multipartBody(const QByteArray &boundary, const Json &fields,
                         const std::vector<UploadPart> &uploads) {
  QByteArray out;
  for (const auto &[key, value] : itemsOf(fields)) {
    out += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + formDataName(key) + "\"\r\n\r\n";
    out += value.toUtf8() + "\r\n";
  }
  for (const UploadPart &part : uploads) {
    QByteArray type = part.contentType;
    type.replace('\r', "").replace('\n', "");
    out += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + formDataName(part.name) +
           "\"; filename=\"" + formDataName(part.fileName) + "\"\r\nContent-Type: " + type + "\r\n\r\n";
    out += part.data + "\r\n";
  }
  out += "--" + boundary + "--\r\n";
  return out;
}

} // namespace

RequestProxy::RequestProxy(QNetworkAccessManager *network, SlackGrantObserver observer, ProxyUrl proxyUrl,
                           HostsFor hostsFor)
    : network_(network), observer_(std::move(observer)), proxyUrl_(std::move(proxyUrl)),
      hostsFor_(hostsFor ? std::move(hostsFor) : HostsFor(&CredentialHosts::forProvider)) {}

QCoro::Task<Result<ProxyAnswer>> RequestProxy::call(ProxyRequest request) const {
  bool multipart = !request.uploads.empty();
  for (const auto &[name, value] : request.headers)
    if (name.toLower() == "content-type" && value.trimmed().toLower().startsWith("multipart/form-data"))
      multipart = true;
  const bool isPost = multipart || request.method.toUpper() == "POST";
  QUrl target = proxyUrl_ ? proxyUrl_(request.url) : request.url;
  if (!isPost && !multipart && request.body)
    target = withAddedQuery(target, itemsOf(*request.body));

  Credentials credentials;
  QNetworkRequest networkRequest(target);
  QByteArray contentType;
  for (const auto &[name, value] : request.headers) {
    const QByteArray lower = name.toLower();
    if (lower == "authorization" || lower == "cookie")
      credentials.headers.append(
          {lower == "cookie" ? QByteArray("Cookie") : QByteArray("Authorization"), value});
    else if (lower == "content-type")
      contentType = value;
    else
      networkRequest.setRawHeader(name, value);
  }
  QByteArray body;
  if (multipart) {
    const QByteArray boundary = "zarizo-" + OAuthFlow::generateState().toLatin1();
    contentType = "multipart/form-data; boundary=" + boundary;
    body = multipartBody(boundary, request.body.value_or(Json::object()), request.uploads);
  } else if (isPost) {
    if (contentType.isEmpty())
      contentType = "application/json";
    // A form content type gets a form body; JSON text under that header
    // would be read by the service as one garbled field.
    if (contentType.startsWith("application/x-www-form-urlencoded"))
      body = encodeQueryItems(itemsOf(request.body.value_or(Json::object())));
    else
      body = json::dump(request.body.value_or(Json()));
  }
  if (!contentType.isEmpty())
    networkRequest.setHeader(QNetworkRequest::ContentTypeHeader, contentType);

  CredentialedHttp http(network_, hostsFor_(request.provider));
  auto sending = http.send(isPost ? QByteArrayLiteral("POST") : QByteArrayLiteral("GET"), networkRequest,
                           body, credentials);
  Result<HttpAnswer> sent = co_await sending;
  if (!sent) {
    Failure failure = sent.failure();
    co_return failure;
  }
  ProxyAnswer answer;
  answer.status = sent.value().status;
  answer.body = sent.value().body;
  answer.headers = sent.value().headers;
  answer.json = json::tryParse(answer.body);
  if (!request.raw && !multipart && !answer.json) {
    Failure failure = Failure::badRequest(
        StackTrace::current(),
        QStringLiteral("The answer of %1 is not JSON (HTTP %2)").arg(target.host()).arg(answer.status));
    co_return failure;
  }
  if (request.slackAccountKey && answer.json && answer.json->is_object() && answer.json->contains("ok")) {
    const Json &ok = (*answer.json)["ok"];
    answer.slackOk = ok.is_boolean() && ok.get<bool>();
    if (answer.json->contains("error"))
      answer.slackError = valueText((*answer.json)["error"]);
    answer.grantBroken = GrantHealth::isBroken(ApiProvider::slack, answer.status,
                                               *answer.slackOk ? std::nullopt : answer.slackError);
    if (observer_)
      observer_(*request.slackAccountKey, answer.grantBroken);
    answer.permissionError =
        !answer.grantBroken && SlackApiRules::isPermissionError(*answer.slackOk, answer.slackError);
    if (answer.permissionError && permissionNotice_)
      permissionNotice_();
  }
  co_return answer;
}

} // namespace zarizo
