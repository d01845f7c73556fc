#include "native_channels.h"

#include "autostart.h"
#include "main_window.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace zarizo {

QVariantMap frameAnswer(const FrameInput &in) {
  QVariantMap map;
  map[QStringLiteral("x")] = double(in.frame.x());
  map[QStringLiteral("width")] = double(in.frame.width());
  map[QStringLiteral("height")] = double(in.frame.height());
  map[QStringLiteral("scale")] = in.scale;
  map[QStringLiteral("contentWidth")] = double(in.content.width());
  map[QStringLiteral("contentHeight")] = double(in.content.height());
  if (in.screen) {
    const QRect s = in.screen->geometry;
    const QRect v = in.screen->available;
    const double H = s.height();
    // Bottom-left coordinates of the frame and the visible area.
    const double y = H - (in.frame.top() - s.top()) - in.frame.height();
    const double vY = H - (v.top() - s.top()) - v.height();
    const double yTopLeft = H - y - in.frame.height();
    const double menuBar = H - v.height() - vY;
    map[QStringLiteral("yBottomLeft")] = y;
    map[QStringLiteral("yTopLeft")] = yTopLeft;
    map[QStringLiteral("menuBarHeight")] = menuBar;
    map[QStringLiteral("yTopLeftWorking")] = yTopLeft - menuBar;
  } else {
    map[QStringLiteral("yBottomLeft")] = double(in.frame.y());
  }
  return map;
}

namespace {

QWidget *frameWindow() {
  if (QWidget *w = QApplication::activeWindow())
    return w;
  QWidget *firstVisible = nullptr;
  for (QWidget *w : QApplication::topLevelWidgets()) {
    if (!w->isVisible() || !w->isWindow())
      continue;
    if (w->objectName() == QLatin1String("MainWindow"))
      return w;
    if (!firstVisible)
      firstVisible = w;
  }
  return firstVisible;
}

} // namespace

MethodResult handleWindowInfo(const QString &method, const QVariant &) {
  if (method != QLatin1String("getFrame"))
    return MethodResult::notImplemented();
  QWidget *window = frameWindow();
  if (!window)
    return MethodResult::error(QStringLiteral("NO_WINDOW"), QStringLiteral("No window"));
  FrameInput in;
  in.frame = window->frameGeometry();
  in.content = window->size();
  in.scale = window->devicePixelRatioF();
  QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (screen)
    in.screen = FrameInput::Screen{screen->geometry(), screen->availableGeometry()};
  return MethodResult::success(frameAnswer(in));
}

MethodResult handleTitlebar(MainWindow *window, const QString &method, const QVariant &arguments) {
  if (method != QLatin1String("updateButtonPosition"))
    return MethodResult::notImplemented();
  const QVariant height = arguments.toMap().value(QStringLiteral("height"));
  const auto type = height.metaType().id();
  const bool numeric = type == QMetaType::Double || type == QMetaType::Int || type == QMetaType::LongLong ||
                       type == QMetaType::Float;
  if (arguments.metaType().id() != QMetaType::QVariantMap || !numeric)
    return MethodResult::error(QStringLiteral("BAD_ARGS"), QStringLiteral("height missing"));
  if (window)
    window->placeWindowButtons(height.toDouble());
  return MethodResult::success();
}

MethodResult handleLaunchAtLogin(const QString &method, const QVariant &arguments,
                                 const QString &executable) {
  if (method == QLatin1String("launchAtLoginIsEnabled"))
    return MethodResult::success(Autostart::isEnabled());
  if (method == QLatin1String("launchAtLoginSetEnabled")) {
    if (arguments.metaType().id() != QMetaType::QVariantMap)
      return MethodResult::success();
    const QVariant value = arguments.toMap().value(QStringLiteral("setEnabledValue"));
    if (value.metaType().id() == QMetaType::Bool)
      Autostart::setEnabled(value.toBool(), executable);
    // A failed change is not reported here: App reads the state back.
    return MethodResult::success();
  }
  return MethodResult::notImplemented();
}

void installNativeChannels(MainWindow *window) {
  QPointer<MainWindow> guard(window);
  MethodChannel(QStringLiteral("window_info")).setMethodCallHandler(&handleWindowInfo);
  MethodChannel(QStringLiteral("custom/titlebar"))
      .setMethodCallHandler([guard](const QString &method, const QVariant &arguments) {
        return handleTitlebar(guard.data(), method, arguments);
      });
  MethodChannel(QStringLiteral("launch_at_login"))
      .setMethodCallHandler([](const QString &method, const QVariant &arguments) {
        return handleLaunchAtLogin(method, arguments, QCoreApplication::applicationFilePath());
      });
}

} // namespace zarizo
