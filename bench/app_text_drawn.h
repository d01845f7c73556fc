#pragma once

// A widget bench times a screen the app opens after its main window has
// drawn text. The process's first text layout loads the whole font list;
// the app has paid that before any popup, settings page or composer can
// open, so a bench pays it here, untimed, before its first opening.

#include <QLabel>
#include <QPixmap>

namespace zarizo {

inline void drawAppTextOnce() {
  QLabel label(QStringLiteral("Zarizo: today's mail, events and tasks"));
  label.adjustSize();
  (void)label.grab();
}

} // namespace zarizo
