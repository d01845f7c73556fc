#pragma once

#include "platform/host/method_channel.h"

#include <QRect>
#include <QVariantMap>

#include <optional>

class QWidget;

namespace zarizo {

class MainWindow;

// A window frame in the desktop's top-left coordinates, with its screen.
struct FrameInput {
  QRect frame;   // window frame (global, y down)
  QSize content; // client area size
  double scale = 1;
  struct Screen {
    QRect geometry;  // whole screen (global, y down)
    QRect available; // work area (global, y down)
  };
  std::optional<Screen> screen;
};

// The "getFrame" answer: frame and screen keys in bottom-left coordinates
// ("yBottomLeft"), plus the top-left distances App reads.
QVariantMap frameAnswer(const FrameInput &input);

MethodResult handleWindowInfo(const QString &method, const QVariant &arguments);
MethodResult handleTitlebar(MainWindow *window, const QString &method, const QVariant &arguments);
MethodResult handleLaunchAtLogin(const QString &method, const QVariant &arguments, const QString &executable);

// Installs the three channels for the window.
void installNativeChannels(MainWindow *window);

} // namespace zarizo
