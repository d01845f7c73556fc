#include "app/window_position_poller.h"

#include "platform/host/preferences_store.h"

#include <QtDebug>

namespace zarizo {

WindowPositionPoller::WindowPositionPoller(PreferencesStore &store, QPointF position, QSizeF size,
                                           FrameReader reader)
    : store_(store), position_(position), size_(size), reader_(std::move(reader)) {}

void WindowPositionPoller::start() {
  timer_.start(1000, nullptr, [this] { tick(); });
}

void WindowPositionPoller::tick() {
  WindowFrame frame;
  try {
    frame = reader_();
  } catch (const std::exception &e) {
    // Only this tick is lost; the next one asks again.
    return;
  }
  const QPointF position(frame.x, frame.yTopLeftWorking);
  const QSizeF size(frame.contentWidth, frame.contentHeight);
  // The minimum size is what a collapsing window passes through; never keep it.
  if (size == QSizeF(600, 506))
    return;
  if (position != position_) {
    position_ = position;
    store_.setDouble(QStringLiteral("windowX"), position.x());
    store_.setDouble(QStringLiteral("windowY"), position.y());
  }
  if (size != size_) {
    size_ = size;
    store_.setDouble(QStringLiteral("windowWidth"), size.width());
    store_.setDouble(QStringLiteral("windowHeight"), size.height());
  }
}

} // namespace zarizo
