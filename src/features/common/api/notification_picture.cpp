#include "features/common/api/notification_picture.h"

#include "config/core/asset_bundle.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>

#include <QCoro/QCoroNetworkReply>

#include <memory>

namespace zarizo::NotificationPicture {

namespace {

Q_LOGGING_CATEGORY(lcNotificationPicture, "zarizo.account.picture")

// A picture larger than this is not an account picture.
constexpr qint64 maxDownloadBytes = 16 * 1024 * 1024;
constexpr int downloadTimeoutMs = 20'000;

QByteArray png(const QImage &image) {
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return out;
}

QImage decode(const QByteArray &bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  QImage image = reader.read();
  return image.isNull() ? QImage() : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage centredSquare(const QImage &image, int size) {
  const int side = std::min(image.width(), image.height());
  const QImage square = image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side);
  return square.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Our own stand-in while the bundle has no logo: the provider's initial in
// white on its colour.
QImage drawnBadge(const QString &kind) {
  struct Mark {
    const char *kind;
    char letter;
    QRgb colour;
  };
  static const Mark marks[] = {{"gmail", 'M', qRgb(0xea, 0x43, 0x35)},
                               {"gcal", 'C', qRgb(0x42, 0x85, 0xf4)},
                               {"outlook", 'O', qRgb(0x00, 0x78, 0xd4)},
                               {"slack", 'S', qRgb(0x4a, 0x15, 0x4b)}};
  Mark mark{"", '?', qRgb(0x60, 0x60, 0x60)};
  for (const Mark &m : marks)
    if (kind == QLatin1String(m.kind))
      mark = m;
  QImage image(260, 260, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(mark.colour));
  p.drawEllipse(QRectF(0, 0, 260, 260));
  QFont font = p.font();
  font.setPixelSize(150);
  font.setBold(true);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QRectF(0, 0, 260, 260), Qt::AlignCenter, QString(QLatin1Char(mark.letter)));
  return image;
}

QImage rounded(const QImage &image, double radius) {
  QImage out(image.size(), QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter p(&out);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(image.size())), radius, radius);
  p.setClipPath(clip);
  p.drawImage(0, 0, image);
  return out;
}

QCoro::Task<std::optional<QByteArray>> download(QNetworkAccessManager *network, QUrl url) {
  // Only a web address: a provider's answer must not name a local file.
  if (!network || !url.isValid() ||
      (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
    co_return std::nullopt;
  QNetworkRequest request(url);
  request.setTransferTimeout(downloadTimeoutMs);
  std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(network->get(request),
                                                                  [](QNetworkReply *r) { r->deleteLater(); });
  QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                   [r = reply.get()](qint64 received, qint64) {
                     if (received > maxDownloadBytes)
                       r->abort();
                   });
  co_await reply.get();
  if (reply->error() != QNetworkReply::NoError) {
    qCInfo(lcNotificationPicture).noquote()
        << "the account picture could not be fetched:" << reply->errorString();
    co_return std::nullopt;
  }
  co_return reply->readAll();
}

} // namespace

QString badgeAssetFor(const QString &kind) {
  return QStringLiteral("assets/logos/logo_") + kind + QStringLiteral(".png");
}

QByteArray badgeBytes(const QString &kind) {
  try {
    const QByteArray bytes = AssetBundle::instance().loadBytes(badgeAssetFor(kind));
    if (!decode(bytes).isNull())
      return bytes;
  } catch (const AssetError &) {
    // Not shipped in this bundle: the drawn stand-in.
  }
  return png(drawnBadge(kind));
}

QByteArray compose(const QByteArray &picture, const QByteArray &badge) {
  const QImage source = decode(picture);
  const QImage logo = decode(badge);
  if (source.isNull() || logo.isNull())
    return badge;
  const QImage face = rounded(centredSquare(source, side), 340);

  QImage circle(420, 420, QImage::Format_ARGB32_Premultiplied);
  circle.fill(Qt::transparent);
  {
    QPainter p(&circle);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(0, 0, 420, 420));
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QPointF((420 - 260) / 2.0, (420 - 260) / 2.0), centredSquare(logo, 260));
  }

  QImage canvas(side, side, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::transparent);
  QPainter p(&canvas);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const int faceSide = side * 9 / 10; // 921
  const int badgeSide = side * 3 / 7; // 438
  p.drawImage(QRect(0, 0, faceSide, faceSide), face);
  p.drawImage(QRect(side * 4 / 7, side * 5 / 9, badgeSide, badgeSide), circle); // (585, 568)
  p.end();
  return png(canvas);
}

QCoro::Task<QByteArray> make(QNetworkAccessManager *network, std::optional<QString> pictureUrl, QString kind,
                             std::optional<QByteArray> imageBytes) {
  const QByteArray badge = badgeBytes(kind);
  if (!pictureUrl && !imageBytes)
    co_return badge;
  std::optional<QByteArray> picture = std::move(imageBytes);
  if (!picture) {
    auto fetching = download(network, QUrl(*pictureUrl));
    picture = co_await std::move(fetching);
  }
  if (!picture || picture->isEmpty())
    co_return badge;
  co_return compose(*picture, badge);
}

QString storagePath(const QString &kind, const QString &name) {
  const bool plain = !name.isEmpty() && !name.contains(QLatin1Char('/')) &&
                     !name.contains(QLatin1Char('\\')) && name != QLatin1String(".") &&
                     name != QLatin1String("..");
  return kind + QLatin1Char('/') + (plain ? name : QStringLiteral("unknown")) + QStringLiteral(".png");
}

} // namespace zarizo::NotificationPicture
