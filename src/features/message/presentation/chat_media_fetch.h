#pragma once

#include "components/controls/network_image/network_image_loader.h"
#include "features/common/api/credential_hosts.h"
#include "features/common/api/deployed_endpoints.h"

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QNetworkRequest>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;

namespace zarizo {

// What a chat picture or stream is. Only a Slack file needs the
// workspace's token (and session cookie): avatars, inline images, custom
// emoji and service icons are public addresses and load without them.
enum class ChatMediaKind { file, avatar, inlineImage, customEmoji, serviceIcon };

// Whether a request for url of this kind may carry the workspace's
// credentials: a Slack file on one of the hosts the credentials belong to.
bool sendsChatCredentials(ChatMediaKind kind, const QUrl &url, const CredentialHosts &hosts);

// The request for one piece of chat media, with the credentials only where
// sendsChatCredentials allows them.
QNetworkRequest chatMediaRequest(const QUrl &url, ChatMediaKind kind, const Credentials &credentials,
                                 const CredentialHosts &hosts);

// The same rule as headers for the media player (name, value per entry).
QList<QPair<QByteArray, QByteArray>> chatMediaHeaders(const QUrl &url, ChatMediaKind kind,
                                                      const Credentials &credentials,
                                                      const CredentialHosts &hosts);

// The same rule for a picture drawn through the shared image loader, which
// judges each redirect hop against the origins again.
ImageCredentials
chatImageCredentials(ChatMediaKind kind, const Credentials &credentials,
                     const CredentialHosts &hosts = deployedCredentialHosts(ApiProvider::slack));

// The name a downloaded chat file is saved under: the last segment of the
// name Slack gives, without leading dots (no hidden files), "download" when
// nothing is left.
QString chatDownloadName(const QString &slackName);

// Fetches chat media. Redirects are followed by hand, at most five, and
// each hop is judged again, so a file host sending the reader elsewhere
// never hands that host the credentials. Nothing for a failure.
class ChatMediaFetcher {
public:
  static constexpr int maxRedirects = 5;

  ChatMediaFetcher(QNetworkAccessManager *network, Credentials credentials,
                   CredentialHosts hosts = deployedCredentialHosts(ApiProvider::slack))
      : network_(network), credentials_(std::move(credentials)), hosts_(std::move(hosts)) {}

  QCoro::Task<std::optional<QByteArray>> fetch(QUrl url, ChatMediaKind kind);

private:
  QNetworkAccessManager *network_;
  Credentials credentials_;
  CredentialHosts hosts_;
};

// The network chat media is fetched through.
QNetworkAccessManager *chatNetwork();

// Fetches a chat file and saves it through the save dialog under its name
// (see chatDownloadName), adding the extension when the chosen path has no
// dot. True once saved; false for an empty address, a failed fetch or a
// cancelled dialog, and never an error to the caller.
QCoro::Task<bool> proxyDownload(std::optional<QString> extension, QString name, Credentials credentials,
                                QUrl url);

} // namespace zarizo
