#pragma once

#include "platform/state/notifier.h"
#include "platform/state/provider_container.h"

#include <QSize>
#include <QWidget>

#include <memory>
#include <optional>

namespace zarizo {

class AppRouter;
class LocalPrefController;
struct LocalPrefEntity;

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
  // The user's text size on top of the zoom: type below grows by both.
  void setTextScale(double factor);
  double textScale() const { return textScale_; }

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  void applyFont();
  QWidget *child_;
  double scale_ = 1;
  double textScale_ = 1;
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
  // The theme mode, text size and zoom follow its preference controller.
  void setContainer(std::shared_ptr<ProviderContainer> container);
  static ProviderContainer *currentContainer();

  // Follows this controller's record: theme mode, text size and zoom are
  // applied on every change; while the record loads, and at start while
  // the pages read what they first show from the cache (FirstFrameHolds),
  // the root is an empty box and the splash stays.
  void watchPreferences(LocalPrefController &controller);
  // Applies a record (null: still loading).
  void applyPreferences(const LocalPrefEntity *preferences);
  bool waitingForPreferences() const { return waitingForPreferences_; }

  AppRouter *router() const { return router_; }
  DevicePixelRatio *zoom() const { return zoom_; }

  // The window-size event: the first change after start is only recorded.
  void onWindowMetricsChanged(QSize logicalSize);

Q_SIGNALS:
  // The preferences arrived (or went back to loading).
  void waitingForPreferencesChanged();

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  void sendWindowSize();
  void updateWaiting();
  // How long past the preference record the first frame waits at most for
  // the pages' cached content.
  static constexpr int kFirstFrameWaitMs = 400;
  Subscription preferences_;
  Subscription holds_;
  bool havePreferences_ = false;
  bool waitingForPreferences_ = false;
  std::shared_ptr<ProviderContainer> container_;
  AppRouter *router_;
  DevicePixelRatio *zoom_;
  std::optional<QSize> recordedSize_;
  QSize pendingSize_;
};

} // namespace zarizo
