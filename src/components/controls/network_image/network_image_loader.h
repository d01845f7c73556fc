#pragma once

#include <QByteArray>
#include <QCache>
#include <QFuture>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace zarizo {

// The credentials that may go with a picture's request, and the origins
// (scheme, host, port) that own them. A request to any other origin (the
// first one or a redirect hop) goes out without them.
struct ImageCredentials {
  QList<QPair<QByteArray, QByteArray>> headers;
  QList<QUrl> origins;

  bool isEmpty() const { return headers.isEmpty(); }
  bool allows(const QUrl &url) const;
};

// How the picture fills its box (as the painter draws it).
enum class ImageFit { fill, contain, cover, none };

struct ImageLoadResult {
  QImage image;
  QString error; // empty on success

  bool ok() const { return error.isEmpty() && !image.isNull(); }
};

// Fetches, caches and decodes remote pictures: a memory cache of decoded
// images by address and size, and a disk cache of the fetched bytes under
// the application's cache folder. Decoding and disk work run off the UI
// thread. Only http and https addresses are fetched; an answer outside 2xx,
// one that broke off and one above the size cap are failures, and a
// failure is never cached.
class NetworkImageLoader : public QObject {
  Q_OBJECT
public:
  static NetworkImageLoader &instance();

  // The network to use (not owned); by default one of the loader's own.
  void setNetwork(QNetworkAccessManager *network);
  // The folder of fetched bytes; by default "images" in the app cache folder.
  void setCacheDir(const QString &dir);
  QString cacheDir() const;
  // Maps a raster picture's address to the address fetched (the request
  // proxy); identity by default.
  void setUrlMapper(std::function<QString(const QString &)> mapper);
  QString mappedUrl(const QString &address) const;
  // Forgets the memory cache (tests, memory pressure).
  void clearMemory();
  // Upper bound of the disk cache; older files go first when it is passed.
  void setDiskLimitBytes(qint64 bytes) { diskLimit_ = bytes; }
  // Largest answer taken for one picture; a longer one (announced or sent)
  // is broken off and fails.
  void setMaxImageBytes(qint64 bytes) { maxImageBytes_ = bytes; }
  static constexpr qint64 defaultMaxImageBytes = 32LL * 1024 * 1024;

  // Vector pictures are the addresses that contain ".svg" (case matters, so
  // a query string after it still counts).
  static bool isSvgAddress(const QString &address);
  static bool isFetchable(const QUrl &url);
  // The pixel size pictures are decoded at: the box in device pixels,
  // each side rounded half away from zero.
  static QSize decodeSize(double width, double height, double devicePixelRatio);

  QCoro::Task<ImageLoadResult> load(QString address, QSize decodeSize, ImageFit fit,
                                    ImageCredentials credentials);

  // The path a fetched address is kept under.
  QString cachePathFor(const QString &address) const;

private:
  NetworkImageLoader();
  QNetworkAccessManager *network();
  QCoro::Task<ImageLoadResult> fetch(QUrl url, ImageCredentials credentials, QByteArray *bytes);
  QCoro::Task<ImageLoadResult> loadUncached(QString requested, bool svg, QSize decodeSize, ImageFit fit,
                                            ImageCredentials credentials);

  QPointer<QNetworkAccessManager> network_;
  QNetworkAccessManager *ownNetwork_ = nullptr;
  QString cacheDir_;
  std::function<QString(const QString &)> mapper_;
  QCache<QString, QImage> memory_;
  // Loads under way by memory key: a picture shown in many rows at once is
  // fetched and decoded once.
  QHash<QString, QFuture<ImageLoadResult>> inFlight_;
  qint64 diskLimit_ = 256LL * 1024 * 1024;
  qint64 maxImageBytes_ = defaultMaxImageBytes;
  int writesSincePrune_ = 0;
};

} // namespace zarizo
