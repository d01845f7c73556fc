#include "components/controls/keyboard/focus_ring.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace zarizo {
namespace {

bool isLoneModifier(int key) {
  return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Meta || key == Qt::Key_Alt ||
         key == Qt::Key_AltGr || key == Qt::Key_Super_L || key == Qt::Key_Super_R;
}

// Which input was last used; the ring of the focused control follows it.
class InputModality : public QObject {
public:
  bool keyboard = true;

  bool eventFilter(QObject *, QEvent *event) override {
    switch (event->type()) {
    case QEvent::KeyPress:
      // A modifier alone (Ctrl held for a Ctrl+click, Ctrl+wheel) is no
      // move of the keyboard.
      if (!isLoneModifier(static_cast<QKeyEvent *>(event)->key()))
        set(true);
      break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
      set(false);
      break;
    case QEvent::FocusIn: {
      const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
      if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
          reason == Qt::ShortcutFocusReason)
        set(true);
      break;
    }
    default:
      break;
    }
    return false;
  }

private:
  void set(bool on) {
    if (keyboard == on)
      return;
    keyboard = on;
    // The focused control shows or drops its ring now, not at its next paint.
    if (QWidget *focused = QApplication::focusWidget())
      focused->update();
  }
};

InputModality *modality() {
  // Made again for an application made anew (the old one took it along).
  static QPointer<InputModality> tracker;
  static InputModality unattached;
  if (!tracker && qApp) {
    tracker = new InputModality;
    tracker->setParent(qApp);
    qApp->installEventFilter(tracker);
  }
  return tracker ? tracker.data() : &unattached;
}

} // namespace

namespace FocusRing {
void install() {
  modality();
}

bool shownOn(const QWidget *widget) {
  return widget && widget->hasFocus() && modality()->keyboard;
}
} // namespace FocusRing

} // namespace zarizo
