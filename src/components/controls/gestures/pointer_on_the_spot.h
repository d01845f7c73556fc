#pragma once

// What lies under a pointer that has not moved, looked at again.

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPointF>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>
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

// Made for a scroll area: a wheel that scrolls it hands the hover to what
// comes under the still pointer, once the area has moved its content.
class HoverFollowsWheel : public QObject {
public:
  explicit HoverFollowsWheel(QAbstractScrollArea *area) : QObject(area), area_(area) {
    area->viewport()->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() != QEvent::Wheel || watched != area_->viewport())
      return false;
    const QPointF at = static_cast<QWheelEvent *>(event)->position();
    const int vertical = area_->verticalScrollBar()->value();
    const int horizontal = area_->horizontalScrollBar()->value();
    QPointer<QWidget> viewport = area_->viewport();
    QMetaObject::invokeMethod(
        this,
        [this, viewport, at, vertical, horizontal] {
          if (!viewport || (area_->verticalScrollBar()->value() == vertical &&
                            area_->horizontalScrollBar()->value() == horizontal))
            return;
          if (QWidget *top = viewport->window())
            movePointerOnTheSpot(top->windowHandle(), viewport->mapTo(top, at));
        },
        Qt::QueuedConnection);
    return false;
  }

private:
  QAbstractScrollArea *area_;
};

} // namespace zarizo
