#pragma once

#include "components/controls/network_image/network_image_loader.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace zarizo {

// Shows a remote picture in a box of fixed size: a vector picture for SVG
// addresses, otherwise a cached raster image fetched through the request
// proxy. Pictures of a connected chat account pass its credentials, which
// go only to the origins that own them. While loading, and when the load
// fails, the placeholder (or the error builder's widget) is shown.
class ProxyNetworkImage : public QWidget {
  Q_OBJECT
public:
  // (parent, address, error text) -> the widget shown in the picture's
  // place after a failure.
  using ErrorBuilder =
      std::function<QWidget *(QWidget *parent, const QString &address, const QString &error)>;

  static constexpr int fadeInMs = 500;
  static constexpr int fadeOutMs = 1000;

  ProxyNetworkImage(QString address, double width, double height, QWidget *parent = nullptr);
  ~ProxyNetworkImage() override;

  void setErrorBuilder(ErrorBuilder builder) { errorBuilder_ = std::move(builder); }
  void setFit(std::optional<ImageFit> fit) { fit_ = fit; }
  void setCredentials(ImageCredentials credentials) { credentials_ = std::move(credentials); }
  // Starts the load (once per address); called on first show when not
  // called before.
  void load();

  const QString &address() const { return address_; }
  bool isLoaded() const { return !image_.isNull(); }
  bool hasFailed() const { return failed_; }
  const QImage &image() const { return image_; }
  const QString &error() const { return error_; }
  QWidget *errorWidget() const { return errorWidget_; }
  QSize decodeSize() const;

  QSize sizeHint() const override { return size_; }

Q_SIGNALS:
  void finished(bool ok);

protected:
  void showEvent(QShowEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

private:
  void onLoaded(const ImageLoadResult &result);
  double fadeProgress() const;

  QString address_;
  QSize size_;
  std::optional<ImageFit> fit_;
  ImageCredentials credentials_;
  ErrorBuilder errorBuilder_;
  QImage image_;
  bool started_ = false;
  bool failed_ = false;
  QString error_;
  QPointer<QWidget> errorWidget_;
  qint64 loadedAtMs_ = 0;
  bool fading_ = false;
};

} // namespace zarizo
