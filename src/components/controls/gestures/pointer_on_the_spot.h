#pragma once

// What lies under a pointer that has not moved, looked at again.

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointF>
#include <QWindow>

namespace zarizo {

// Qt looks again at what is under a still pointer only when the very widget
// it was over is hidden or deleted: not when what is under it moves (a list
// scrolled by the wheel) or a mask shrinks. A move on the spot, at the
// pointer's place in the window, has the widgets under it entered and left
// now. Nothing while a button is held: a press owns the pointer.
inline void movePointerOnTheSpot(QWindow *window, const QPointF &inWindow) {
  if (!window || QGuiApplication::mouseButtons() != Qt::NoButton)
    return;
  QMouseEvent move(QEvent::MouseMove, inWindow, inWindow, window->mapToGlobal(inWindow), Qt::NoButton,
                   Qt::NoButton, QGuiApplication::keyboardModifiers());
  QCoreApplication::sendEvent(window, &move);
}

} // namespace zarizo
