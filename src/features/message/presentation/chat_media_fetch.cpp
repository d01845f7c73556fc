#include "features/message/presentation/chat_media_fetch.h"

#include "config/core/download_bytes.h"

#include <QCoro/QCoroNetworkReply>

#include <QCoreApplication>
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

ImageCredentials chatImageCredentials(ChatMediaKind kind, const Credentials &credentials,
                                      const CredentialHosts &hosts) {
  if (kind != ChatMediaKind::file)
    return {};
  return ImageCredentials{credentials.headers, hosts.origins()};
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

QNetworkAccessManager *chatNetwork() {
  static QNetworkAccessManager *network = new QNetworkAccessManager(QCoreApplication::instance());
  return network;
}

QCoro::Task<bool> proxyDownload(std::optional<QString> extension, QString name, Credentials credentials,
                                QUrl url) {
  if (url.isEmpty())
    co_return false;
  ChatMediaFetcher fetcher(chatNetwork(), std::move(credentials));
  const std::optional<QByteArray> bytes = co_await fetcher.fetch(url, ChatMediaKind::file);
  if (!bytes)
    co_return false;
  // Built outside the co_await: GCC 12 cannot keep an initializer list there.
  QList<QByteArray> contents;
  contents.append(*bytes);
  QStringList names;
  names.append(chatDownloadName(name));
  std::optional<QStringList> extensions;
  if (extension && !extension->isEmpty())
    extensions = QStringList{*extension};
  co_return co_await downloadBytes(std::move(contents), std::move(names), std::move(extensions));
}

} // namespace zarizo
