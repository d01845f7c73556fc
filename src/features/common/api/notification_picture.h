#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

class QNetworkAccessManager;

namespace zarizo {

// The picture a desktop notification of a connected account shows: the
// account's own picture in a rounded square with the provider's logo in a
// white circle at its lower right corner, as PNG.
namespace NotificationPicture {

inline constexpr int side = 1024;

// The provider badge asset of a storage folder ("gmail", "gcal", "outlook",
// "slack"): "assets/logos/logo_<provider>.png".
QString badgeAssetFor(const QString &kind);

// The badge asset's bytes; a drawn stand-in (the provider's initial on its
// colour) when this bundle ships no logo.
QByteArray badgeBytes(const QString &kind);

// The composed PNG; the badge bytes alone when the picture does not decode.
QByteArray compose(const QByteArray &picture, const QByteArray &badge);

// Downloads the picture (no credentials go with it) and composes it; the
// badge alone when there is no address, or the download or decoding fails.
// imageBytes, when given, is taken instead of downloading.
QCoro::Task<QByteArray> make(QNetworkAccessManager *network, std::optional<QString> pictureUrl, QString kind,
                             std::optional<QByteArray> imageBytes = std::nullopt);

// "<kind>/<name>.png", with a name that could leave the folder replaced
// by "unknown".
QString storagePath(const QString &kind, const QString &name);

} // namespace NotificationPicture

} // namespace zarizo
