/*
 * Loads remote pictures through two caches. load() answers from memory, joins a running load with
 * the same key, or starts loadUncached(), which tries the disk file and then fetch(). Decoding and
 * file work run in pool threads on copied values, while the memory cache, the in-flight table and
 * the counters are touched only outside those workers. These members have no lock, so loads must
 * all start on the loader's own thread.
 */
#include "components/controls/network_image/network_image_loader.h"

#include "platform/host/app_paths.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPromise>
#include <QSaveFile>
#include <QSvgRenderer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>

#include <algorithm>
#include <cmath>

namespace zarizo {

namespace {

// Counts redirects, not requests: the first request plus five hops make at most six, and a sixth
// redirect fails.
constexpr int kMaxImageRedirects = 5;

// Fills in the scheme's default port, so an https origin without a port equals the same host with
// 443. Other schemes without a port give -1.
int portOf(const QUrl &url) {
  const QString scheme = url.scheme().toLower();
  return url.port(scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1);
}

// A line break inside a name or value would end the header early and start another one. fetch()
// skips such a pair and still sends the rest.
bool headerSafe(const QByteArray &value) {
  return !value.contains('\r') && !value.contains('\n') && !value.contains('\0');
}

bool isRedirectStatus(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Errors of the transfer itself, as against an error status that arrived
// whole: with a status already read, these mean the body broke off.
bool isTransportError(QNetworkReply::NetworkError error) {
  // Relies on the numeric order of Qt's error codes: network and proxy errors come first, content
  // errors such as "not found" lie above the range and are reported by their HTTP status instead.
  return (error > QNetworkReply::NoError && error <= QNetworkReply::ProxyTimeoutError) ||
         error == QNetworkReply::ProtocolFailure;
}

// The size to decode a source of `source` pixels at so that it serves a
// box of `box` pixels with the given fit, keeping its shape and never
// growing it (painting scales up when it must).
QSize targetSize(QSize source, QSize box, ImageFit fit) {
  // A reader that can't tell the size beforehand gives an invalid source; it is passed back and
  // decodeBytes() then reads at full size.
  if (!source.isValid() || source.isEmpty() || box.isEmpty())
    return source;
  QSize out = source;
  switch (fit) {
  case ImageFit::fill:
    out = box;
    break;
  case ImageFit::contain:
    // For a source of 800x400 and a box of 200x200, contain gives 200x100 and cover 400x200.
    out = source.scaled(box, Qt::KeepAspectRatio);
    break;
  case ImageFit::cover:
    out = source.scaled(box, Qt::KeepAspectRatioByExpanding);
    break;
  case ImageFit::none:
    return source;
  }
  // Fill limits each side on its own: 100x800 in a 200x200 box becomes 100x200. The other fits
  // scale both sides together, so growth on one means the source size is already the best.
  if (out.width() > source.width() || out.height() > source.height())
    return fit == ImageFit::fill ? source.boundedTo(box) : source;
  // Scaling can round a thin side to nothing: 1000x2 contained in 100x100 comes out as 100x0 and
  // is raised to 100x1.
  return out.expandedTo(QSize(1, 1));
}

ImageLoadResult decodeBytes(const QByteArray &bytes, bool svg, QSize box, ImageFit fit) {
  ImageLoadResult out;
  if (svg) {
    QSvgRenderer renderer(bytes);
    if (!renderer.isValid()) {
      out.error = QStringLiteral("not an SVG picture");
      return out;
    }
    QSize natural = renderer.defaultSize();
    if (natural.isEmpty())
      natural = box;
    // A vector picture is drawn at the box's size, whatever its own.
    QSize size = fit == ImageFit::fill ? box : natural.scaled(box, Qt::KeepAspectRatio);
    if (fit == ImageFit::cover)
      size = natural.scaled(box, Qt::KeepAspectRatioByExpanding);
    if (size.isEmpty())
      size = box;
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, and the drawing need not cover them all.
    image.fill(Qt::transparent);
    QPainter p(&image);
    renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(image.size())));
    // Copying a QImage that is still being painted on makes a deep copy, so the painter ends
    // first.
    p.end();
    out.image = image;
    return out;
  }
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  const QSize source = reader.size();
  const QSize target = targetSize(source, box, fit);
  if (target.isValid() && target != source)
    reader.setScaledSize(target);
  QImage image = reader.read();
  if (image.isNull()) {
    out.error = reader.errorString();
    if (out.error.isEmpty())
      out.error = QStringLiteral("not a picture");
    return out;
  }
  out.image = image;
  return out;
}

// QSaveFile writes to a temporary file and renames it on commit, so a concurrent reader never
// meets half a picture. A failure here is silent: the picture is still shown and a later load that
// needs the disk fetches it again.
void writeCacheFile(const QString &path, const QByteArray &bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    return;
  file.write(bytes);
  file.commit();
}

void pruneCacheDir(const QString &dir, qint64 limit) {
  // Time sorts newest first and Reversed turns that round. With files of 100, 80 and 60 bytes,
  // oldest first, and a limit of 150, the total of 240 drops to 140 after one removal and the loop
  // stops. Age is the time of writing, as a cache read does not renew it.
  QFileInfoList files = QDir(dir).entryInfoList(QDir::Files, QDir::Time | QDir::Reversed);
  qint64 total = 0;
  for (const QFileInfo &f : files)
    total += f.size();
  for (const QFileInfo &f : files) {
    if (total <= limit)
      break;
    total -= f.size();
    QFile::remove(f.absoluteFilePath());
  }
}

} // namespace

bool ImageCredentials::allows(const QUrl &url) const {
  // An address that carries its own user name or password never gets the stored credentials, even
  // when its origin matches.
  if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
    return false;
  for (const QUrl &origin : origins)
    if (origin.scheme().compare(url.scheme(), Qt::CaseInsensitive) == 0 &&
        origin.host().compare(url.host(), Qt::CaseInsensitive) == 0 && portOf(origin) == portOf(url))
      return true;
  return false;
}

NetworkImageLoader &NetworkImageLoader::instance() {
  // Kept on the heap and never deleted, so no static destructor runs on Qt objects after the
  // application object is gone.
  static NetworkImageLoader *loader = new NetworkImageLoader;
  return *loader;
}

NetworkImageLoader::NetworkImageLoader() {
  // Decoded pictures, counted in kilobytes: about 64 MB of them.
  memory_.setMaxCost(64 * 1024);
}

void NetworkImageLoader::setNetwork(QNetworkAccessManager *network) {
  network_ = network;
}

QNetworkAccessManager *NetworkImageLoader::network() {
  // A QPointer: once a borrowed manager is destroyed, this falls through to the loader's own one.
  if (network_)
    return network_;
  if (!ownNetwork_)
    ownNetwork_ = new QNetworkAccessManager(this);
  return ownNetwork_;
}

void NetworkImageLoader::setCacheDir(const QString &dir) {
  cacheDir_ = dir;
}

QString NetworkImageLoader::cacheDir() const {
  return cacheDir_.isEmpty() ? AppPaths::cache() + QStringLiteral("/images") : cacheDir_;
}

void NetworkImageLoader::setUrlMapper(std::function<QString(const QString &)> mapper) {
  mapper_ = std::move(mapper);
}

QString NetworkImageLoader::mappedUrl(const QString &address) const {
  return mapper_ ? mapper_(address) : address;
}

void NetworkImageLoader::clearMemory() {
  memory_.clear();
}

bool NetworkImageLoader::isSvgAddress(const QString &address) {
  return address.contains(QLatin1String(".svg"), Qt::CaseSensitive);
}

bool NetworkImageLoader::isFetchable(const QUrl &url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() && !url.host().isEmpty() &&
         (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QSize NetworkImageLoader::decodeSize(double width, double height, double devicePixelRatio) {
  // std::round rounds halves away from zero.
  return QSize(int(std::round(width * devicePixelRatio)), int(std::round(height * devicePixelRatio)));
}

// The hash makes a file name of fixed length from an address of arbitrary length and characters.
// Size and fit are not part of it, since the file holds the fetched bytes and serves each decode
// size.
QString NetworkImageLoader::cachePathFor(const QString &address) const {
  const QByteArray hash = QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha256).toHex();
  return cacheDir() + QLatin1Char('/') + QString::fromLatin1(hash);
}

// On success the bytes go to *bytes and the result has neither image nor error, so callers must
// test error, not ok(). The target of bytes must outlive the coroutine. The other parameters are
// copies because the coroutine suspends.
QCoro::Task<ImageLoadResult> NetworkImageLoader::fetch(QUrl url, ImageCredentials credentials,
                                                       QByteArray *bytes) {
  bool attach = !credentials.isEmpty() && credentials.allows(url);
  for (int hop = 0; hop <= kMaxImageRedirects; ++hop) {
    QNetworkRequest request(url);
    // Redirects are followed by this loop, so that each hop is checked before a request goes out.
    // Cookies of the shared manager are neither sent nor stored.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setTransferTimeout(60000);
    if (attach)
      for (const auto &[name, value] : credentials.headers)
        if (headerSafe(name) && headerSafe(value))
          request.setRawHeader(name, value);
    QNetworkReply *reply = network()->get(request);
    // A picture larger than the cap is broken off as soon as that shows,
    // announced or not, rather than held in memory whole.
    const qint64 cap = maxImageBytes_;
    // Tells the loader's own abort from a broken transfer, which is why it is tested before the
    // reply's error. It also stops a second abort. An unannounced length arrives as -1, leaving
    // received to trip the cap.
    auto tooLarge = std::make_shared<bool>(false);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply, cap, tooLarge](qint64 received, qint64 total) {
                       if (!*tooLarge && (received > cap || total > cap)) {
                         *tooLarge = true;
                         reply->abort();
                       }
                     });
    co_await reply;
    // Deferred, because the coroutine may be resumed from within the reply's own signal; the reply
    // stays readable until control returns to the event loop.
    reply->deleteLater();
    if (*tooLarge)
      co_return ImageLoadResult{QImage(), QStringLiteral("picture larger than %1 bytes").arg(cap)};
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || isTransportError(reply->error()))
      co_return ImageLoadResult{QImage(), reply->errorString()};
    const int code = status.toInt();
    const QByteArray location = reply->rawHeader("Location");
    // A redirect status without a Location falls through and fails below as a plain HTTP status.
    if (isRedirectStatus(code) && !location.isEmpty()) {
      // Location may be relative, so it is resolved against the address of this hop.
      const QUrl next = url.resolved(QUrl::fromEncoded(location));
      if (!isFetchable(next))
        co_return ImageLoadResult{QImage(), QStringLiteral("redirect to an address that is not http(s)")};
      if (url.scheme() == QLatin1String("https") && next.scheme() != QLatin1String("https"))
        co_return ImageLoadResult{QImage(), QStringLiteral("refused a redirect from https to http")};
      // Credentials stay with the origins that own them, hop by hop; once
      // dropped they are not added back.
      attach = attach && credentials.allows(next);
      url = next;
      continue;
    }
    if (code < 200 || code > 299)
      co_return ImageLoadResult{QImage(), QStringLiteral("HTTP %1").arg(code)};
    *bytes = reply->readAll();
    co_return ImageLoadResult{};
  }
  co_return ImageLoadResult{QImage(), QStringLiteral("too many redirects")};
}

QCoro::Task<ImageLoadResult> NetworkImageLoader::load(QString address, QSize decodeSize, ImageFit fit,
                                                      ImageCredentials credentials) {
  const bool svg = isSvgAddress(address);
  const QString requested = svg ? address : mappedUrl(address);
  const QUrl url(requested);
  if (!isFetchable(url))
    co_return ImageLoadResult{QImage(), QStringLiteral("not an http(s) address")};
  // Built from the mapped address, for instance "...|200x100|1" for contain. The same picture at
  // another size or fit is a separate entry.
  const QString memoryKey = QStringLiteral("%1|%2x%3|%4")
                                .arg(requested)
                                .arg(decodeSize.width())
                                .arg(decodeSize.height())
                                .arg(int(fit));
  if (QImage *hit = memory_.object(memoryKey))
    co_return ImageLoadResult{*hit, QString()};
  if (auto it = inFlight_.constFind(memoryKey); it != inFlight_.constEnd()) {
    // Copied out of the table before suspending, since the entry is removed while waiters sleep.
    // They receive the same result, a failure included.
    QFuture<ImageLoadResult> pending = *it;
    ImageLoadResult shared = co_await pending;
    co_return shared;
  }
  auto promise = std::make_shared<QPromise<ImageLoadResult>>();
  promise->start();
  // Registered before the first suspension, so a call that comes in during the wait finds it.
  inFlight_.insert(memoryKey, promise->future());
  auto task = loadUncached(requested, svg, decodeSize, fit, std::move(credentials));
  ImageLoadResult result = co_await std::move(task);
  if (result.ok()) {
    // In kilobytes, at least 1: a 200x100 picture of 32-bit pixels has 80000 bytes and costs 78.
    // The cost is capped at the cache's maximum because QCache drops an object that costs more.
    const qint64 cost = std::max<qint64>(1, result.image.sizeInBytes() / 1024);
    memory_.insert(memoryKey, new QImage(result.image), int(std::min<qint64>(cost, memory_.maxCost())));
  }
  // No suspension lies between the memory insert and this removal, so a later call finds one or
  // the other. After a failure it finds neither and tries again.
  inFlight_.remove(memoryKey);
  promise->addResult(result);
  promise->finish();
  co_return result;
}

QCoro::Task<ImageLoadResult> NetworkImageLoader::loadUncached(QString requested, bool svg, QSize decodeSize,
                                                              ImageFit fit, ImageCredentials credentials) {
  const QUrl url(requested);
  const QString path = cachePathFor(requested);
  // Captures values only and not the loader, as it runs in a pool thread. An empty optional means
  // a miss.
  auto readCached = QtConcurrent::run([path, svg, decodeSize, fit]() -> std::optional<ImageLoadResult> {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
      return std::nullopt;
    ImageLoadResult decoded = decodeBytes(file.readAll(), svg, decodeSize, fit);
    if (!decoded.ok())
      return std::nullopt; // a damaged cache file is fetched again
    return decoded;
  });
  std::optional<ImageLoadResult> cached = co_await readCached;
  ImageLoadResult result;
  if (cached) {
    result = std::move(*cached);
  } else {
    QByteArray bytes;
    auto fetched = fetch(url, std::move(credentials), &bytes);
    result = co_await std::move(fetched);
    if (!result.error.isEmpty())
      co_return result;
    // Limit, counter and folder are read here, before the worker starts, so it needs no loader
    // state. The 50th fetch since the last reset asks for a prune, which spares the other writes a
    // folder scan.
    const qint64 limit = diskLimit_;
    const bool prune = ++writesSincePrune_ >= 50;
    if (prune)
      writesSincePrune_ = 0;
    const QString dir = cacheDir();
    auto decodeAndStore = QtConcurrent::run([bytes, svg, decodeSize, fit, path, dir, limit, prune] {
      ImageLoadResult decoded = decodeBytes(bytes, svg, decodeSize, fit);
      // Only bytes that decode are stored, in their fetched form. Pruning follows the write, so
      // the new file counts towards the total.
      if (decoded.ok()) {
        writeCacheFile(path, bytes);
        if (prune)
          pruneCacheDir(dir, limit);
      }
      return decoded;
    });
    result = co_await decodeAndStore;
  }
  co_return result;
}

} // namespace zarizo

#include "moc_network_image_loader.cpp"
