#pragma once

#include <QList>
#include <QRect>

#include <optional>

class QWidget;

namespace zarizo {

class PreferencesStore;
class WindowPositionPoller;

inline constexpr int kMinimumWindowWidth = 600;
inline constexpr int kMinimumWindowHeight = 506;
inline constexpr int kDefaultWindowWidth = 1280;
inline constexpr int kDefaultWindowHeight = 720;

struct SavedWindowGeometry {
  std::optional<double> width, height, x, y;
};

struct ScreenArea {
  QRect geometry;  // the whole screen
  QRect available; // without panels
};

// Where the window opens: the saved size when both parts were saved, else
// 1280 × 720 (never below the minimum); the saved position (x, and y below
// the top of the working area) when both parts were saved and the window
// still lands on a screen, else centred on the primary screen.
QRect restoredWindowGeometry(const SavedWindowGeometry &saved, const QList<ScreenArea> &screens,
                             int primaryIndex);

SavedWindowGeometry readSavedWindowGeometry(PreferencesStore &store);

// Restores, shows, and starts the geometry poller. The poller lives for the
// rest of the process.
WindowPositionPoller *setUpWindow(QWidget *window, PreferencesStore &store);

} // namespace zarizo
