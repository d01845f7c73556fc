#pragma once

#include "platform/state/provider_container.h"

#include <QSize>
#include <QWidget>

#include <memory>
#include <optional>

namespace zarizo {

class AppRouter;

// The zoom of the whole window: the ratio the user chose (or the display's
// own) over the display's ratio.
double computeZoomScale(std::optional<double> chosenRatio, double displayRatio);
// The process-wide zoom factor, set before anything below it is laid out.
double zoomScale();
void setZoomScale(double scale);

// Applies the zoom and tells the host where the window buttons go
// ("custom/titlebar", height 40 × zoom).
class DevicePixelRatio : public QWidget {
  Q_OBJECT
public:
  explicit DevicePixelRatio(QWidget *child, QWidget *parent = nullptr);
  // Recomputes the zoom from the chosen ratio (absent: the display's).
  void apply(std::optional<double> chosenRatio);
  double scale() const { return scale_; }

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  QWidget *child_;
  double scale_ = 1;
  QFont baseFont_;
};

// The application root shown inside the current provider container: the
// router with "/" and "/auth" under the zoom wrapper, and the window-size
// usage event.
class ExampleApp : public QWidget {
  Q_OBJECT
public:
  explicit ExampleApp(QWidget *parent = nullptr);
  ~ExampleApp() override;

  // The container the screens read; replacing it rebuilds the current page.
  void setContainer(std::shared_ptr<ProviderContainer> container);
  static ProviderContainer *currentContainer();

  AppRouter *router() const { return router_; }
  DevicePixelRatio *zoom() const { return zoom_; }

  // The window-size event: the first change after start is only recorded.
  void onWindowMetricsChanged(QSize logicalSize);

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  void sendWindowSize();
  std::shared_ptr<ProviderContainer> container_;
  AppRouter *router_;
  DevicePixelRatio *zoom_;
  std::optional<QSize> recordedSize_;
  QSize pendingSize_;
};

} // namespace zarizo
