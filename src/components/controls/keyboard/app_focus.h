#pragma once

#include <QList>
#include <Qt>

#include <functional>

class QWidget;

namespace zarizo {

// The keys held down, as seen by the application (installed on first use).
//
// A key is held by its physical key, not by the symbol it typed: with Shift
// down the key beside Enter types '"', and once Shift is let go first the
// same key is released as '\''. The platform's scan code names the physical
// key; without one (synthesised events) the unshifted symbol of a US layout
// stands in for it.
class KeyboardState {
public:
  static KeyboardState &instance();
  // Starts following key presses and releases of the whole application.
  void install();
  // The Qt key codes held, each as it was pressed.
  const QList<int> &heldKeys() const { return held_; }
  void press(int key, quint32 nativeScanCode = 0);
  void release(int key, quint32 nativeScanCode = 0);
  // Forgets every held key (a key released while another window had focus
  // would otherwise stay held for ever).
  void clear() {
    held_.clear();
    physical_.clear();
  }
  // Forgets the held modifier keys (Control, Meta, Shift, Alt) that the
  // event of another key (`key`, with the modifiers `down`) reports up: a
  // modifier let go while a web view or a window being made had the
  // keyboard comes up where the application never sees it, and would go on
  // making plain keys commands. A modifier's own event changes nothing.
  void settleModifiers(int key, Qt::KeyboardModifiers down);
  // The modifier a key sets while held: Control, Meta (the Super keys too),
  // Shift or Alt; NoModifier for any other key.
  static Qt::KeyboardModifier modifierOf(int key);
  // The physical identity a key event is tracked by.
  static quint64 physicalKeyOf(int key, quint32 nativeScanCode);

private:
  void removeAt(qsizetype index);
  QList<int> held_;
  // Parallel to held_: the physical key of each held entry.
  QList<quint64> physical_;
  bool installed_ = false;
};

namespace Utils {

struct FocusAppOptions {
  // Reset the keyboard state but leave the focus where it is.
  bool doNotFocus = false;
  // The widget to focus; else the one that has focus, else mainFocus().
  QWidget *focusNode = nullptr;
  // Reset now, even while a shortcut is held or a text field has focus.
  bool forceReset = false;
};

// The application's fallback focus: an invisible widget under the main
// context that can always take the keyboard. Made on first use.
QWidget *mainFocus();

// Moves the keyboard to mainFocus() when it is in `area` (or on it), so that
// hiding or remaking the area does not hand it to whatever control follows
// (the title bar's buttons). True when it moved.
bool parkKeyboardOutOf(const QWidget *area);

// Resets the keyboard state (held keys, shortcut handlers told through the
// reset handler) and restores focus. Throttled: at most one reset per
// 250 ms, later calls in the window are dropped. Does nothing while one or
// two keys including a modifier are held, or while a text field has focus,
// unless forced.
void focusApp(const FocusAppOptions &options = {});

// Receives the fresh random value below 100000 on every keyboard reset; the
// application hands it to its keyboard-reset notifier.
void setKeyboardResetHandler(std::function<void(int)> handler);

} // namespace Utils
} // namespace zarizo
