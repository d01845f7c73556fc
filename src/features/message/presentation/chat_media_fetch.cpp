#include "features/message/presentation/chat_media_fetch.h"

#include "config/core/download_bytes.h"

#include <QCoro/QCoroNetworkReply>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

namespace zarizo {

bool sendsChatCredentials(ChatMediaKind kind, const QUrl &url, const CredentialHosts &hosts) {
  return kind == ChatMediaKind::file && hosts.allows(url);
}

QList<QPair<QByteArray, QByteArray>> chatMediaHeaders(const QUrl &url, ChatMediaKind kind,
                                                      const Credentials &credentials,
                                                      const CredentialHosts &hosts) {
  return sendsChatCredentials(kind, url, hosts) ? credentials.headers
                                                : QList<QPair<QByteArray, QByteArray>>();
}

QNetworkRequest chatMediaRequest(const QUrl &url, ChatMediaKind kind, const Credentials &credentials,
                                 const CredentialHosts &hosts) {
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  for (const auto &[name, value] : chatMediaHeaders(url, kind, credentials, hosts))
    request.setRawHeader(name, value);
  return request;
}

QString chatDownloadName(const QString &slackName) {
  QString name = downloadFileName(slackName).value_or(QString());
  while (name.startsWith(QLatin1Char('.')))
    name.remove(0, 1);
  name = name.trimmed();
  return name.isEmpty() ? QStringLiteral("download") : name;
}

QCoro::Task<std::optional<QByteArray>> ChatMediaFetcher::fetch(QUrl url, ChatMediaKind kind) {
  QPointer<QNetworkAccessManager> network = network_;
  const Credentials credentials = credentials_;
  const CredentialHosts hosts = hosts_;
  for (int hop = 0; hop <= maxRedirects; ++hop) {
    if (!network || !(url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")))
      co_return std::nullopt;
    std::unique_ptr<QNetworkReply> reply(network->get(chatMediaRequest(url, kind, credentials, hosts)));
    co_await qCoro(reply.get()).waitForFinished();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 300 && status < 400) {
      const QUrl next = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
      if (!next.isValid())
        co_return std::nullopt;
      url = url.resolved(next);
      continue;
    }
    if (reply->error() != QNetworkReply::NoError || status != 200)
      co_return std::nullopt;
    co_return reply->readAll();
  }
  co_return std::nullopt;
}

} // namespace zarizo
