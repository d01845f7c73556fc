#pragma once

#include "app/window_frame.h"
#include "platform/async/clock.h"

#include <QPointF>
#include <QSizeF>

#include <functional>

namespace zarizo {

class PreferencesStore;

// Saves the window's position and size once a second when they changed.
// One poller lives for the whole process.
class WindowPositionPoller {
public:
  using FrameReader = std::function<WindowFrame()>;

  WindowPositionPoller(PreferencesStore &store, QPointF position, QSizeF size,
                       FrameReader reader = &getMacWindowFrame);

  void start();
  // One poll: reads the frame and writes what changed.
  void tick();

  QPointF lastPosition() const { return position_; }
  QSizeF lastSize() const { return size_; }

private:
  PreferencesStore &store_;
  QPointF position_;
  QSizeF size_;
  FrameReader reader_;
  PeriodicTimer timer_;
};

} // namespace zarizo
