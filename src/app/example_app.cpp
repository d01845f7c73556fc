#include "app/example_app.h"

#include "components/controls/zoom/zoom_factor.h"
#include "components/recurrence/rule_wording.h"
#include "config/core/first_frame_holds.h"
#include "config/core/global_notifiers.h"
#include "config/core/providers.h"
#include "config/core/router.h"
#include "config/core/usage_events.h"
#include "config/theme/theme_context.h"
#include "features/preference/application/local_pref_controller.h"
#include "l10n/app_localizations.h"
#include "platform/async/throttle.h"
#include "platform/host/method_channel.h"
#include "shell/main_screen/auth_wrapper.h"
#include "shell/main_screen/main_screen.h"

#include <QVBoxLayout>
#include <QVariantMap>

namespace zarizo {

namespace {
double g_zoomScale = 1;
} // namespace

double computeZoomScale(std::optional<double> chosenRatio, double displayRatio) {
  if (displayRatio <= 0)
    displayRatio = 1;
  const double chosen = chosenRatio && *chosenRatio > 0 ? *chosenRatio : displayRatio;
  return chosen / displayRatio;
}

double zoomScale() {
  return g_zoomScale;
}
void setZoomScale(double scale) {
  g_zoomScale = scale;
}

DevicePixelRatio::DevicePixelRatio(QWidget *child, QWidget *parent) : QWidget(parent), child_(child) {
  child_->setParent(this);
  baseFont_ = font();
  apply(std::nullopt);
}

void DevicePixelRatio::apply(std::optional<double> chosenRatio) {
  scale_ = computeZoomScale(chosenRatio, devicePixelRatioF());
  setAppZoomFactor(scale_);
  setZoomScale(scale_);
  ThemeContext::setTypeZoom(scale_);
  applyFont();
  MethodChannel(QStringLiteral("custom/titlebar"))
      .invokeMethod(QStringLiteral("updateButtonPosition"),
                    QVariantMap{{QStringLiteral("height"), 40.0 * scale_}});
}

void DevicePixelRatio::setTextScale(double factor) {
  if (!(factor > 0))
    factor = 1;
  if (factor == textScale_)
    return;
  textScale_ = factor;
  applyFont();
}

void DevicePixelRatio::applyFont() {
  // Widgets cannot be drawn scaled as a whole; the zoom enlarges the type
  // and every control that converts units reads zoomScale(). The text size
  // multiplies on top of it.
  QFont f = baseFont_;
  const double factor = scale_ * textScale_;
  if (f.pointSizeF() > 0)
    f.setPointSizeF(baseFont_.pointSizeF() * factor);
  else if (f.pixelSize() > 0)
    f.setPixelSize(std::max(1, qRound(baseFont_.pixelSize() * factor)));
  child_->setFont(f);
}

void DevicePixelRatio::resizeEvent(QResizeEvent *) {
  child_->setGeometry(rect());
}

ExampleApp::ExampleApp(QWidget *parent) : QWidget(parent) {
  router_ = new AppRouter();
  router_->setRoute(QStringLiteral("/"), QStringLiteral("main"),
                    [](QWidget *p) { return new MainScreen(p); });
  router_->setRoute(QStringLiteral("/auth"), QStringLiteral("auth"), [](QWidget *p) {
    return new AuthWrapper([](QWidget *wrapper) { return new MainScreen(wrapper); }, p);
  });
  zoom_ = new DevicePixelRatio(router_, this);
  holds_ = FirstFrameHolds::changes().listen([this](const int &, const int &) {
    if (container_)
      updateWaiting();
  });
}

ExampleApp::~ExampleApp() {
  Debounce::instance().cancel(QStringLiteral("window_size"));
  if (zarizo::currentContainer() == container_.get())
    setCurrentContainer(nullptr);
}

void ExampleApp::setContainer(std::shared_ptr<ProviderContainer> container) {
  const bool first = !container_;
  preferences_.cancel();
  container_ = std::move(container);
  setCurrentContainer(container_.get());
  if (container_) {
    // The editors only read the repeat wording as they open: made here,
    // before the first screen, a repeating item's rule reads as words from
    // the first popup on.
    container_->read(ruleWordingEnProvider);
    preferences_ =
        container_->listen(localPrefControllerProvider, [this](const AsyncValue<LocalPrefEntity> &,
                                                               const AsyncValue<LocalPrefEntity> &next) {
          applyPreferences(next.valueOrNull());
        });
    applyPreferences(container_->read(localPrefControllerProvider)->current());
  }
  // Every screen reads its state from the container it was built on: a page
  // left on the one replaced (signed out before a sign-in, say) would go on
  // showing and writing that one's data.
  if (first)
    router_->go(QStringLiteral("/"));
  else
    router_->rebuild();
}

void ExampleApp::watchPreferences(LocalPrefController &controller) {
  preferences_ =
      controller.listen([this](const AsyncValue<LocalPrefEntity> &, const AsyncValue<LocalPrefEntity> &next) {
        applyPreferences(next.valueOrNull());
      });
  applyPreferences(controller.current());
}

void ExampleApp::applyPreferences(const LocalPrefEntity *preferences) {
  const ThemeMode mode = preferences && preferences->themeMode ? *preferences->themeMode : ThemeMode::system;
  if (Utils::themeMode() != mode)
    Utils::setThemeMode(mode);
  const double textScale = preferences && preferences->textScaler ? *preferences->textScaler : 1.0;
  ThemeContext::setTextScaler(textScale);
  zoom_->setTextScale(textScale);
  const std::optional<double> ratio = preferences ? preferences->devicePixelRatio : std::nullopt;
  if (computeZoomScale(ratio, zoom_->devicePixelRatioF()) != zoom_->scale())
    zoom_->apply(ratio);
  havePreferences_ = preferences != nullptr;
  updateWaiting();
}

void ExampleApp::updateWaiting() {
  // A signed-in user's record is still loading, or the pages of a start
  // are still reading what they show from the cache: an empty box, with the
  // splash still showing through it. A slow store keeps the splash no longer
  // than kFirstFrameWaitMs past the record.
  if (havePreferences_)
    FirstFrameHolds::limitWait(kFirstFrameWaitMs);
  const bool waiting = !havePreferences_ || FirstFrameHolds::pending();
  // Shown once, the window never goes back to the splash for a page built
  // later: it shows what it has.
  if (!waiting)
    FirstFrameHolds::close();
  if (waiting != waitingForPreferences_) {
    waitingForPreferences_ = waiting;
    zoom_->setVisible(!waiting);
    Q_EMIT waitingForPreferencesChanged();
  }
}

ProviderContainer *ExampleApp::currentContainer() {
  return zarizo::currentContainer();
}

void ExampleApp::resizeEvent(QResizeEvent *) {
  zoom_->setGeometry(rect());
  onWindowMetricsChanged(size());
}

void ExampleApp::onWindowMetricsChanged(QSize logicalSize) {
  pendingSize_ = logicalSize;
  Debounce::instance().run(QStringLiteral("window_size"), 500, [this] { sendWindowSize(); });
}

void ExampleApp::sendWindowSize() {
  if (recordedSize_)
    logUsageEvent(QStringLiteral("window_size"),
                  QVariantMap{{QStringLiteral("width"), pendingSize_.width()},
                              {QStringLiteral("height"), pendingSize_.height()}});
  recordedSize_ = pendingSize_;
}

} // namespace zarizo

#include "moc_example_app.cpp"
