#include "features/common/utils/picked_file.h"

#include "config/core/asset_bundle.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroTask>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <stdexcept>

namespace zarizo::Utils {

namespace {

QNetworkAccessManager *imageNetwork() {
  static QPointer<QNetworkAccessManager> network;
  if (!network)
    network = new QNetworkAccessManager(QCoreApplication::instance());
  return network;
}

struct FileRead {
  std::optional<QByteArray> bytes;
  QString error;
};

FileRead readWholeFile(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return {std::nullopt, file.errorString()};
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError)
    return {std::nullopt, file.errorString()};
  return {std::move(bytes), QString()};
}

} // namespace

QCoro::Task<std::optional<QByteArray>> networkImageToFilePath(QString address) {
  const QUrl url(address);
  if (!url.isValid() || url.host().isEmpty() ||
      (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
    co_return std::nullopt;
  QNetworkReply *reply = imageNetwork()->get(QNetworkRequest(url));
  co_await reply;
  reply->deleteLater();
  // An error status still carries a body (the caller's decoding judges it);
  // a transport that broke off before or inside the body does not.
  const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
  const QNetworkReply::NetworkError error = reply->error();
  const bool httpStatusError =
      error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError;
  const bool serverStatusError =
      error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError;
  if (!answered || (error != QNetworkReply::NoError && !httpStatusError && !serverStatusError))
    co_return std::nullopt;
  co_return reply->readAll();
}

QCoro::Task<QByteArray> assetImageToFilePath(QString assetPath) {
  co_return AssetBundle::instance().loadBytes(assetPath);
}

QCoro::Task<PickedFile> compressOnlyVideoFileInMobile(PickedFile file) {
  PickedFile loaded = file;
  if (!loaded.bytes) {
    QFuture<FileRead> reading = QtConcurrent::run(&readWholeFile, file.path);
    FileRead read = co_await reading;
    if (!read.bytes)
      throw std::runtime_error((file.path + QStringLiteral(": ") + read.error).toStdString());
    loaded.bytes = std::move(read.bytes);
  }
  if (!loaded.identifier)
    loaded.identifier = !file.path.isEmpty() ? file.path : file.name;
  co_return loaded;
}

} // namespace zarizo::Utils
