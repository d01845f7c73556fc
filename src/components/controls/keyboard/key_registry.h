#pragma once

#include "components/controls/keyboard/logical_keyboard_key.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>

class QWidget;

namespace zarizo {

// One key event as the key scopes see it.
struct KeyEvent {
  enum class Kind { down, repeat, up };
  Kind kind = Kind::down;
  LogicalKeyboardKey logicalKey{};
  int qtKey = 0;
  QString text{};
  // The platform's code of the physical key (0 when unknown): held keys are
  // tracked by it.
  quint32 nativeScanCode = 0;
  bool operator==(const KeyEvent &) const = default;
};

// The application's keyboard: the registry of global key handlers and the
// set of keys held down. One application event filter feeds both, so every
// key event is seen once, wherever it is delivered.
//
// Dispatch rules: a key down or repeat goes to the handlers from the most
// recently added to the oldest and stops at the first that handles it (the
// scope of an open popup wins over the screen below it, and one press never
// fires two shortcuts). A key up goes to every handler, so scopes that
// follow modifier state always see the release. A handled event is eaten:
// the focused widget never sees it.
// A control that takes these keys itself while it has the focus (a group of
// chips moved between by the arrows): the handlers never see them then, so
// a screen's shortcut on the same key does not act behind it. Only keys with
// no modifier held are taken.
void setKeysTakenByFocus(QWidget *widget, const QList<int> &keys);

class KeyRegistry : public QObject {
  Q_OBJECT
public:
  using Handler = std::function<bool(const KeyEvent &)>;
  using HandlerId = quint64;

  static KeyRegistry &instance();
  // Starts filtering the application's key events (idempotent).
  void install();

  HandlerId addHandler(Handler handler);
  void removeHandler(HandlerId id);
  bool hasHandler(HandlerId id) const { return handlers_.count(id) != 0; }
  std::size_t handlerCount() const { return handlers_.size(); }

  // The keys held now, as logical keys (the shared held-key record that
  // Utils::focusApp clears).
  LogicalKeyList heldKeys() const;
  // Forgets every held key.
  void clearHeldKeys();

  // Runs one event through the handlers, updating the held set first.
  // Returns whether a handler took it. The filter calls this; tests may too.
  bool dispatch(const KeyEvent &event);

  // Asks for the focused text input to lose focus once the current event
  // has been dispatched (a lone Escape leaves a text field; doing it at once
  // would let the next scope see a free keyboard and act on the same key).
  void requestUnfocus(QWidget *widget);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  KeyRegistry() = default;
  std::map<HandlerId, Handler> handlers_;
  HandlerId nextId_ = 1;
  bool installed_ = false;
  // The event being delivered: Qt offers a key event to the focus widget and
  // then to each parent in turn, and the filter sees every offer.
  const QEvent *current_ = nullptr;
  int currentType_ = 0;
  int currentKey_ = 0;
  QPointer<QWidget> lastReceiver_;
  bool currentHandled_ = false;
  QPointer<QWidget> unfocus_;
};

} // namespace zarizo
