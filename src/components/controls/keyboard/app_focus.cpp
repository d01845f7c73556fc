/*
 * Keeps one application-wide record of the keys held down and puts the keyboard focus back on a
 * usable widget. An application event filter feeds presses and releases into the record and
 * empties it when the application stops being active. focusApp() installs that filter, stops early
 * while a shortcut or a focused leaf is using the keyboard, then clears the record, calls the
 * reset handler and sets the focus. The fallback widget, the handler and the time of the last run
 * live in one shared static state.
 */
#include "components/controls/keyboard/app_focus.h"

#include "config/theme/theme_context.h"
#include "platform/async/clock.h"

#include <QApplication>
#include <QGuiApplication>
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
      // Auto-repeat can send release/press pairs for a key that is still down; taking those
      // releases would drop it from the held set.
      if (!key->isAutoRepeat()) {
        if (event->type() == QEvent::KeyPress)
          KeyboardState::instance().press(key->key(), key->nativeScanCode());
        else
          KeyboardState::instance().release(key->key(), key->nativeScanCode());
      }
    } else if (event->type() == QEvent::ApplicationDeactivate ||
               (event->type() == QEvent::ApplicationStateChange &&
                QGuiApplication::applicationState() != Qt::ApplicationActive)) {
      KeyboardState::instance().clear();
    }
    // Returning false lets the event go on to its receiver. One event can pass here several times
    // on its way, which press() and release() tolerate.
    return false;
  }
};

struct FocusState {
  // Becomes null when the widget is destroyed, for example along with its parent, and mainFocus()
  // then makes a new one.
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
  // AltGr is tested apart because modifierOf() gives NoModifier for it.
  return key == Qt::Key_AltGr || KeyboardState::modifierOf(key) != Qt::NoModifier;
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
  // Cleared before the handler runs, so whatever the handler calls already finds no key held.
  KeyboardState::instance().clear();
  if (focusState().resetHandler)
    focusState().resetHandler(int(QRandomGenerator::global()->bounded(100000)));
  if (options.doNotFocus)
    return;
  QWidget *target = options.focusNode;
  if (!target)
    target = QApplication::focusWidget();
  // Asked last because mainFocus() creates the widget if there is none yet.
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
  // Without an application object installed_ stays false, so a later call can still install the
  // filter.
  if (installed_ || !QCoreApplication::instance())
    return;
  installed_ = true;
  static KeyTracker tracker;
  QCoreApplication::instance()->installEventFilter(&tracker);
}

// Bit 40 lies above any 32-bit value, so scan code 50 (2^40 + 50) cannot equal key code 50.
// Without a scan code, '@' pressed and '2' released both give Key_2 and so match.
quint64 KeyboardState::physicalKeyOf(int key, quint32 nativeScanCode) {
  // Scan codes and key codes live in separate ranges of the identity.
  if (nativeScanCode != 0)
    return (quint64(1) << 40) | nativeScanCode;
  switch (key) {
  case Qt::Key_Backtab:
    return Qt::Key_Tab;
  case Qt::Key_Exclam:
    return Qt::Key_1;
  case Qt::Key_At:
    return Qt::Key_2;
  case Qt::Key_NumberSign:
    return Qt::Key_3;
  case Qt::Key_Dollar:
    return Qt::Key_4;
  case Qt::Key_Percent:
    return Qt::Key_5;
  case Qt::Key_AsciiCircum:
    return Qt::Key_6;
  case Qt::Key_Ampersand:
    return Qt::Key_7;
  case Qt::Key_Asterisk:
    return Qt::Key_8;
  case Qt::Key_ParenLeft:
    return Qt::Key_9;
  case Qt::Key_ParenRight:
    return Qt::Key_0;
  case Qt::Key_Underscore:
    return Qt::Key_Minus;
  case Qt::Key_Plus:
    return Qt::Key_Equal;
  case Qt::Key_BraceLeft:
    return Qt::Key_BracketLeft;
  case Qt::Key_BraceRight:
    return Qt::Key_BracketRight;
  case Qt::Key_Bar:
    return Qt::Key_Backslash;
  case Qt::Key_Colon:
    return Qt::Key_Semicolon;
  case Qt::Key_QuoteDbl:
    return Qt::Key_Apostrophe;
  case Qt::Key_Less:
    return Qt::Key_Comma;
  case Qt::Key_Greater:
    return Qt::Key_Period;
  case Qt::Key_Question:
    return Qt::Key_Slash;
  case Qt::Key_AsciiTilde:
    return Qt::Key_QuoteLeft;
  default:
    // The cast through quint32 keeps a negative key from being sign-extended into the scan code
    // range.
    return quint64(quint32(key));
  }
}

// Both lists must lose the same index, or later entries would pair a symbol with another key.
void KeyboardState::removeAt(qsizetype index) {
  held_.removeAt(index);
  physical_.removeAt(index);
}

void KeyboardState::press(int key, quint32 nativeScanCode) {
  const quint64 physical = physicalKeyOf(key, nativeScanCode);
  if (const qsizetype at = physical_.indexOf(physical); at >= 0) {
    // The same key, now typing another symbol (a modifier changed while
    // it was held): one entry, with the symbol it types now.
    held_[at] = key;
    return;
  }
  held_.append(key);
  physical_.append(physical);
}

void KeyboardState::release(int key, quint32 nativeScanCode) {
  const quint64 physical = physicalKeyOf(key, nativeScanCode);
  // Runs backwards so that a removal does not shift entries still to be checked. Either match is
  // enough: a key pressed without a scan code and released with one has two identities but the
  // same key code.
  for (qsizetype i = held_.size() - 1; i >= 0; --i)
    if (physical_[i] == physical || held_[i] == key)
      removeAt(i);
}

Qt::KeyboardModifier KeyboardState::modifierOf(int key) {
  switch (key) {
  case Qt::Key_Control:
    return Qt::ControlModifier;
  case Qt::Key_Meta:
  case Qt::Key_Super_L:
  case Qt::Key_Super_R:
    return Qt::MetaModifier;
  case Qt::Key_Shift:
    return Qt::ShiftModifier;
  case Qt::Key_Alt:
    return Qt::AltModifier;
  default:
    return Qt::NoModifier;
  }
}

// With Control and A held, an event for B with no modifiers down removes Control and keeps A.
void KeyboardState::settleModifiers(int key, Qt::KeyboardModifiers down) {
  // A modifier's own event may or may not count itself among the modifiers
  // down (it differs between platforms); any other key's event tells which
  // are.
  if (modifierOf(key) != Qt::NoModifier)
    return;
  for (qsizetype i = held_.size() - 1; i >= 0; --i)
    if (const Qt::KeyboardModifier modifier = modifierOf(held_[i]);
        modifier != Qt::NoModifier && !down.testFlag(modifier))
      removeAt(i);
}

namespace Utils {

bool parkKeyboardOutOf(const QWidget *area) {
  const QWidget *focused = QApplication::focusWidget();
  // isAncestorOf() is false for the widget itself, hence the separate comparison with area.
  if (!area || !focused || (focused != area && !area->isAncestorOf(focused)))
    return false;
  QWidget *sink = mainFocus();
  if (!sink)
    return false;
  sink->setFocus(Qt::OtherFocusReason);
  return true;
}

QWidget *mainFocus() {
  FocusState &s = focusState();
  QWidget *host = mainContext();
  if (!s.mainFocus) {
    auto *sink = new QWidget(host);
    // KeyboardShortcut::textInputHasFocus() recognises the widget by this exact name, so both must
    // change together.
    sink->setObjectName(QStringLiteral("zarizoMainFocus"));
    // Focused only by the app: a Tab press never stops at it.
    sink->setFocusPolicy(Qt::ClickFocus);
    sink->setAttribute(Qt::WA_InputMethodEnabled, false);
    // Out of sight, yet shown, so that it can hold the keyboard focus.
    sink->setGeometry(-10, -10, 1, 1);
    // Without a host the widget has no parent, and showing it would open a window of its own.
    if (host)
      sink->show();
    s.mainFocus = sink;
  } else if (host && s.mainFocus->parentWidget() != host) {
    s.mainFocus->setParent(host);
    s.mainFocus->setGeometry(-10, -10, 1, 1);
    // setParent() hides a widget, so it must be shown again to hold the focus.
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
  // After a run at 1000 ms, a call at 1249 is dropped and one at 1250 runs. Dropped calls leave
  // the stored time alone, so a steady stream of calls cannot put off the next reset for ever.
  if (last && now - *last < kReattachWindowMs)
    return;
  last = now;
  resetKeyboard(options);
}

void setKeyboardResetHandler(std::function<void(int)> handler) {
  // Replaces the earlier handler; an empty function turns the notification off.
  focusState().resetHandler = std::move(handler);
}

} // namespace Utils
} // namespace zarizo
