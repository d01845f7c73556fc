#pragma once

// A widget bench times a screen the app opens after its main window has
// drawn text. The process's first text layout loads the font list and each
// face the styles use; the app has paid that before any popup, settings page
// or composer can open. One frame of a window with a line in each of the
// app's text styles pays it here, untimed, so that no first opening carries it.

#include "config/theme/theme_context.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace zarizo {

inline void drawAppTextOnce() {
  QWidget window;
  auto *column = new QVBoxLayout(&window);
  const TextTheme &t = ThemeContext::textTheme();
  for (const TextStyle *style :
       {&t.displayMedium, &t.headlineMedium, &t.headlineSmall, &t.titleLarge, &t.titleMedium, &t.titleSmall,
        &t.bodyLarge, &t.bodyMedium, &t.bodySmall, &t.labelLarge, &t.labelMedium, &t.labelSmall})
    for (int weight : {400, 600, 700}) {
      TextStyle styled = *style;
      styled.fontWeight = weight;
      auto *line =
          new QLabel(QStringLiteral("Today 9:41 AM \u00b7 Settings, Calendar & Mail 0123456789"), &window);
      line->setFont(styled.toFont());
      column->addWidget(line);
    }
  window.resize(1000, 700);
  window.show();
  QCoreApplication::sendPostedEvents();
  window.repaint();
}

} // namespace zarizo
