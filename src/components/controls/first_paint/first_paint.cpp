#include "components/controls/first_paint/first_paint.h"

#include <QApplication>
#include <QEvent>

namespace zarizo {

namespace {

QEvent::Type stepEvent() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

// Watches the application's paint events until one reaches the widget or a
// child of it: opaque children keep the widget itself from being painted,
// so a paint anywhere below it is its frame. Owned by the widget, so it
// goes with it.
class FirstPaintWatch : public QObject {
public:
  FirstPaintWatch(QWidget *widget, std::function<void()> step)
      : QObject(widget), widget_(widget), step_(std::move(step)) {
    qApp->installEventFilter(this);
  }
  ~FirstPaintWatch() override { qApp->removeEventFilter(this); }

  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() != QEvent::Paint || done_)
      return false;
    auto *painted = qobject_cast<QWidget *>(watched);
    if (!painted || (painted != widget_ && !widget_->isAncestorOf(painted)))
      return false;
    done_ = true;
    qApp->removeEventFilter(this);
    // The rest of this frame paints and goes on screen first. What the frame
    // queued while it painted runs on the next turn of the event loop; the
    // step waits for the turn after, so it never delays those either.
    QCoreApplication::postEvent(this, new QEvent(stepEvent()), Qt::LowEventPriority);
    return false;
  }

  bool event(QEvent *event) override {
    if (event->type() != stepEvent())
      return QObject::event(event);
    if (!turnPassed_) {
      turnPassed_ = true;
      QCoreApplication::postEvent(this, new QEvent(stepEvent()), Qt::LowEventPriority);
      return true;
    }
    std::function<void()> step = std::move(step_);
    deleteLater();
    step();
    return true;
  }

private:
  QWidget *widget_;
  std::function<void()> step_;
  bool done_ = false;
  bool turnPassed_ = false;
};

} // namespace

void afterFirstPaint(QWidget *widget, std::function<void()> step) {
  new FirstPaintWatch(widget, std::move(step));
}

} // namespace zarizo
