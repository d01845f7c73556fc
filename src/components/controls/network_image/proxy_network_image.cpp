/*
 * Loads one remote picture and cross-fades it with a rounded placeholder inside a fixed box.
 * load() starts a coroutine whose result reaches onLoaded(), which either records the failure and
 * may ask the error builder for a widget, or stores the image and its arrival time. From then on
 * timer ticks only request repaints, and paintEvent() derives both opacities from the time
 * elapsed. Credentials are copied into the request, so they have to be set before loading starts.
 */
#include "components/controls/network_image/proxy_network_image.h"

#include "config/theme/theme_context.h"
#include "platform/async/clock.h"

#include <QEasingCurve>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zarizo {

namespace {

// Centres the image in the box. For a 200x100 image and a 100x100 box, contain gives 100x50 at (0,
// 25) and cover gives 200x100 at (-50, 0). Cover and none can reach past the box, so the caller
// clips.
QRectF fitRect(QSizeF image, QRectF box, std::optional<ImageFit> fit) {
  if (image.isEmpty())
    return box;
  QSizeF size = image;
  switch (fit.value_or(ImageFit::contain)) {
  case ImageFit::fill:
    return box;
  case ImageFit::contain:
    size = image.scaled(box.size(), Qt::KeepAspectRatio);
    break;
  case ImageFit::cover:
    size = image.scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    break;
  case ImageFit::none:
    break;
  }
  return QRectF(box.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

// Parameters are taken by value because the coroutine outlives the call that started it. The
// widget may be deleted during the wait, hence the check before done runs.
QCoro::Task<void> runImageLoad(QPointer<ProxyNetworkImage> self, QString address, QSize size, ImageFit fit,
                               ImageCredentials credentials,
                               std::function<void(const ImageLoadResult &)> done) {
  auto task = NetworkImageLoader::instance().load(address, size, fit, std::move(credentials));
  ImageLoadResult result = co_await std::move(task);
  if (self)
    done(result);
}

} // namespace

ProxyNetworkImage::ProxyNetworkImage(QString address, double width, double height, QWidget *parent)
    : QWidget(parent), address_(std::move(address)), size_(int(std::ceil(width)), int(std::ceil(height))) {
  setFixedSize(size_);
  setAttribute(Qt::WA_TranslucentBackground);
}

ProxyNetworkImage::~ProxyNetworkImage() = default;

QSize ProxyNetworkImage::decodeSize() const {
  return NetworkImageLoader::decodeSize(size_.width(), size_.height(), devicePixelRatioF());
}

void ProxyNetworkImage::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  load();
}

void ProxyNetworkImage::load() {
  if (started_)
    return;
  // Set before the request goes out, so a repeated show or load() starts no second one, even after
  // a failure.
  started_ = true;
  const ImageFit fit =
      NetworkImageLoader::isSvgAddress(address_) ? ImageFit::contain : fit_.value_or(ImageFit::contain);
  QPointer<ProxyNetworkImage> self(this);
  runImageLoad(self, address_, decodeSize(), fit, credentials_, [self](const ImageLoadResult &result) {
    if (self)
      self->onLoaded(result);
  });
}

void ProxyNetworkImage::onLoaded(const ImageLoadResult &result) {
  if (!result.ok()) {
    failed_ = true;
    error_ = result.error.isEmpty() ? QStringLiteral("no picture") : result.error;
    if (errorBuilder_) {
      // Vector pictures hand the builder no address and no error text.
      const bool svg = NetworkImageLoader::isSvgAddress(address_);
      QWidget *w = errorBuilder_(this, svg ? QString() : address_, svg ? QString() : error_);
      if (w) {
        w->setParent(this);
        w->setGeometry(rect());
        w->show();
        errorWidget_ = w;
      }
    }
    update();
    Q_EMIT finished(false);
    return;
  }
  image_ = result.image;
  // decodeSize() counted the device pixel ratio in; with the ratio set, 200 pixels at ratio 2 are
  // laid out as 100 logical units.
  image_.setDevicePixelRatio(devicePixelRatioF());
  loadedAtMs_ = Clock::instance().nowMs();
  fading_ = true;
  // Repaints on the process clock until both fades are done.
  auto tick = std::make_shared<std::function<void()>>();
  QPointer<ProxyNetworkImage> self(this);
  *tick = [self, tick] {
    if (!self)
      return;
    self->update();
    if (self->fadeProgress() < 1)
      Clock::instance().startTimer(16, self, *tick);
    else
      self->fading_ = false;
  };
  Clock::instance().startTimer(16, this, *tick);
  update();
  Q_EMIT finished(true);
}

// Follows the longer fade, max(500, 1000) = 1000 ms, so repaints go on after the image is opaque.
// At 250 ms it returns 0.25.
double ProxyNetworkImage::fadeProgress() const {
  if (loadedAtMs_ == 0)
    return 0;
  const qint64 elapsed = Clock::instance().nowMs() - loadedAtMs_;
  return std::clamp(double(elapsed) / std::max(fadeInMs, fadeOutMs), 0.0, 1.0);
}

void ProxyNetworkImage::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // At 250 ms the placeholder is at 1 - OutCubic(0.25), about 0.42 of its strength, and the image
  // at InCubic(0.5) = 0.125.
  const qint64 elapsed = loadedAtMs_ ? Clock::instance().nowMs() - loadedAtMs_ : 0;
  const double placeholderOpacity =
      image_.isNull() ? 1
                      : 1 - QEasingCurve(QEasingCurve::OutCubic)
                                .valueForProgress(std::clamp(double(elapsed) / fadeOutMs, 0.0, 1.0));
  // The error widget takes the place of all painting here. After a failure without one, image_ is
  // still null and the placeholder stays at full strength.
  if (errorWidget_)
    return;
  if (placeholderOpacity > 0) {
    QColor fill = ThemeContext::onSurface();
    fill.setAlphaF(0.06 * placeholderOpacity);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), 4, 4);
  }
  if (image_.isNull())
    return;
  const double imageOpacity =
      QEasingCurve(QEasingCurve::InCubic).valueForProgress(std::clamp(double(elapsed) / fadeInMs, 0.0, 1.0));
  p.setOpacity(imageOpacity);
  const QSizeF logical = QSizeF(image_.size()) / image_.devicePixelRatio();
  p.setClipRect(rect());
  p.drawImage(fitRect(logical, QRectF(rect()), fit_), image_);
}

} // namespace zarizo

#include "moc_proxy_network_image.cpp"
