#include "app/window_setup.h"

#include "app/window_position_poller.h"
#include "platform/host/preferences_store.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace zarizo {

QRect restoredWindowGeometry(const SavedWindowGeometry &saved, const QList<ScreenArea> &screens,
                             int primaryIndex) {
  QSize size(kDefaultWindowWidth, kDefaultWindowHeight);
  if (saved.width && saved.height)
    size = QSize(qRound(*saved.width), qRound(*saved.height));
  size = size.expandedTo(QSize(kMinimumWindowWidth, kMinimumWindowHeight));

  const ScreenArea primary = screens.isEmpty()
                                 ? ScreenArea{QRect(0, 0, kDefaultWindowWidth, kDefaultWindowHeight),
                                              QRect(0, 0, kDefaultWindowWidth, kDefaultWindowHeight)}
                                 : screens.value(primaryIndex, screens.first());
  if (saved.x && saved.y) {
    // y is measured from the top of the working area of the screen the
    // window was on; any screen whose working area still holds the title
    // strip will do.
    for (const ScreenArea &screen : screens) {
      const QPoint topLeft(qRound(*saved.x), screen.available.top() + qRound(*saved.y));
      const QRect strip(topLeft, QSize(size.width(), 40));
      const QRect visible = strip.intersected(screen.available);
      if (visible.width() >= 100 && visible.height() >= 20)
        return QRect(topLeft, size);
    }
  }
  QRect rect(QPoint(0, 0), size);
  rect.moveCenter(primary.available.center());
  return rect;
}

SavedWindowGeometry readSavedWindowGeometry(PreferencesStore &store) {
  return SavedWindowGeometry{
      store.getDouble(QStringLiteral("windowWidth")), store.getDouble(QStringLiteral("windowHeight")),
      store.getDouble(QStringLiteral("windowX")), store.getDouble(QStringLiteral("windowY"))};
}

WindowPositionPoller *setUpWindow(QWidget *window, PreferencesStore &store) {
  const SavedWindowGeometry saved = readSavedWindowGeometry(store);
  QList<ScreenArea> screens;
  int primaryIndex = 0;
  const auto all = QGuiApplication::screens();
  for (int i = 0; i < all.size(); ++i) {
    screens.append(ScreenArea{all[i]->geometry(), all[i]->availableGeometry()});
    if (all[i] == QGuiApplication::primaryScreen())
      primaryIndex = i;
  }
  window->setMinimumSize(kMinimumWindowWidth, kMinimumWindowHeight);
  const QRect geometry = restoredWindowGeometry(saved, screens, primaryIndex);
  window->resize(geometry.size());
  window->move(geometry.topLeft());
  window->show();

  QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  const QRect available = screen ? screen->availableGeometry() : QRect();
  const QPointF position(window->x(), window->y() - available.top());
  auto *poller = new WindowPositionPoller(store, position, QSizeF(window->width(), window->height()));
  poller->start();
  return poller;
}

} // namespace zarizo
