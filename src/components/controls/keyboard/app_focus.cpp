#include "components/controls/keyboard/app_focus.h"

#include "config/theme/theme_context.h"
#include "platform/async/clock.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QRandomGenerator>
#include <QWidget>

#include <optional>

namespace zarizo {
namespace {

class KeyTracker : public QObject {
public:
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
      auto *key = static_cast<QKeyEvent *>(event);
      if (!key->isAutoRepeat()) {
        if (event->type() == QEvent::KeyPress)
          KeyboardState::instance().press(key->key());
        else
          KeyboardState::instance().release(key->key());
      }
    } else if (event->type() == QEvent::ApplicationDeactivate) {
      KeyboardState::instance().clear();
    }
    return false;
  }
};

struct FocusState {
  QPointer<QWidget> mainFocus;
  std::function<void(int)> resetHandler;
  std::optional<qint64> lastThrottledRunMs;
};

FocusState &focusState() {
  static FocusState state;
  return state;
}

constexpr int kReattachWindowMs = 250;

bool isModifierKey(int key) {
  return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Meta || key == Qt::Key_Alt ||
         key == Qt::Key_AltGr || key == Qt::Key_Super_L || key == Qt::Key_Super_R;
}

// A focused leaf other than the fallback (a text field, typically).
bool leafHasFocus(QWidget *focused) {
  if (!focused || focused == focusState().mainFocus)
    return false;
  for (QObject *child : focused->children())
    if (auto *w = qobject_cast<QWidget *>(child); w && w->focusPolicy() != Qt::NoFocus && !w->isHidden())
      return false;
  return true;
}

void resetKeyboard(const Utils::FocusAppOptions &options) {
  KeyboardState::instance().clear();
  if (focusState().resetHandler)
    focusState().resetHandler(int(QRandomGenerator::global()->bounded(100000)));
  if (options.doNotFocus)
    return;
  QWidget *target = options.focusNode;
  if (!target)
    target = QApplication::focusWidget();
  if (!target)
    target = Utils::mainFocus();
  if (target)
    target->setFocus(Qt::OtherFocusReason);
}

} // namespace

KeyboardState &KeyboardState::instance() {
  static KeyboardState state;
  return state;
}

void KeyboardState::install() {
  if (installed_ || !QCoreApplication::instance())
    return;
  installed_ = true;
  static KeyTracker tracker;
  QCoreApplication::instance()->installEventFilter(&tracker);
}

void KeyboardState::press(int key) {
  if (!held_.contains(key))
    held_.append(key);
}

void KeyboardState::release(int key) {
  held_.removeAll(key);
}

namespace Utils {

QWidget *mainFocus() {
  FocusState &s = focusState();
  QWidget *host = mainContext();
  if (!s.mainFocus) {
    auto *sink = new QWidget(host);
    sink->setObjectName(QStringLiteral("zarizoMainFocus"));
    sink->setFocusPolicy(Qt::StrongFocus);
    sink->setAttribute(Qt::WA_InputMethodEnabled, false);
    // Out of sight, yet shown, so that it can hold the keyboard focus.
    sink->setGeometry(-10, -10, 1, 1);
    if (host)
      sink->show();
    s.mainFocus = sink;
  } else if (host && s.mainFocus->parentWidget() != host) {
    s.mainFocus->setParent(host);
    s.mainFocus->setGeometry(-10, -10, 1, 1);
    s.mainFocus->show();
  }
  return s.mainFocus;
}

void focusApp(const FocusAppOptions &options) {
  KeyboardState::instance().install();
  if (!options.forceReset) {
    const QList<int> &held = KeyboardState::instance().heldKeys();
    const bool shortcutHeld =
        (held.size() == 1 || held.size() == 2) && std::any_of(held.begin(), held.end(), isModifierKey);
    if (shortcutHeld || leafHasFocus(QApplication::focusWidget()))
      return;
  } else {
    focusState().lastThrottledRunMs.reset();
    resetKeyboard(options);
  }
  const qint64 now = Clock::instance().nowMs();
  std::optional<qint64> &last = focusState().lastThrottledRunMs;
  if (last && now - *last < kReattachWindowMs)
    return;
  last = now;
  resetKeyboard(options);
}

void setKeyboardResetHandler(std::function<void(int)> handler) {
  focusState().resetHandler = std::move(handler);
}

} // namespace Utils
} // namespace zarizo
