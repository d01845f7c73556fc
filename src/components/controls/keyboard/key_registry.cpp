#include "components/controls/keyboard/key_registry.h"

#include "components/controls/keyboard/app_focus.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <vector>

namespace zarizo {
namespace {

constexpr const char *kTakenKeys = "zarizoKeysTakenByFocus";

bool takenByFocus(const QWidget *focused, const QKeyEvent *key) {
  if (!focused || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
    return false;
  const QVariant taken = focused->property(kTakenKeys);
  return taken.isValid() && taken.toList().contains(QVariant(key->key()));
}

} // namespace

void setKeysTakenByFocus(QWidget *widget, const QList<int> &keys) {
  if (!widget)
    return;
  QVariantList list;
  for (int k : keys)
    list << QVariant(k);
  widget->setProperty(kTakenKeys, list);
}

KeyRegistry &KeyRegistry::instance() {
  static KeyRegistry *registry = new KeyRegistry();
  return *registry;
}

void KeyRegistry::install() {
  if (installed_ || !QCoreApplication::instance())
    return;
  installed_ = true;
  KeyboardState::instance().install();
  QCoreApplication::instance()->installEventFilter(this);
}

KeyRegistry::HandlerId KeyRegistry::addHandler(Handler handler) {
  install();
  const HandlerId id = nextId_++;
  handlers_.emplace(id, std::move(handler));
  return id;
}

void KeyRegistry::removeHandler(HandlerId id) {
  handlers_.erase(id);
}

LogicalKeyList KeyRegistry::heldKeys() const {
  LogicalKeyList keys;
  for (int qtKey : KeyboardState::instance().heldKeys()) {
    const LogicalKeyboardKey key = LogicalKeyboardKey::fromQtKey(qtKey);
    if (!keys.contains(key))
      keys.append(key);
  }
  return keys;
}

void KeyRegistry::clearHeldKeys() {
  KeyboardState::instance().clear();
}

void KeyRegistry::requestUnfocus(QWidget *widget) {
  unfocus_ = widget;
}

bool KeyRegistry::dispatch(const KeyEvent &event) {
  // The held set is brought up to date before any handler looks at it.
  if (event.kind == KeyEvent::Kind::down)
    KeyboardState::instance().press(event.qtKey, event.nativeScanCode);
  else if (event.kind == KeyEvent::Kind::up)
    KeyboardState::instance().release(event.qtKey, event.nativeScanCode);

  std::vector<HandlerId> ids;
  ids.reserve(handlers_.size());
  for (const auto &[id, h] : handlers_)
    ids.push_back(id);

  bool handled = false;
  auto call = [&](HandlerId id) {
    auto it = handlers_.find(id);
    if (it == handlers_.end())
      return false;         // removed by an earlier handler
    Handler h = it->second; // the handler may remove itself
    return h && h(event);
  };
  if (event.kind == KeyEvent::Kind::up) {
    for (HandlerId id : ids)
      handled = call(id) || handled;
  } else {
    for (auto it = ids.rbegin(); it != ids.rend(); ++it)
      if (call(*it)) {
        handled = true;
        break;
      }
  }
  if (QPointer<QWidget> w = std::exchange(unfocus_, nullptr); w && w->hasFocus())
    w->clearFocus();
  return handled;
}

bool KeyRegistry::eventFilter(QObject *watched, QEvent *event) {
  const QEvent::Type type = event->type();
  // Keys released while the application had no focus are never reported:
  // whatever is held when it loses the focus is forgotten.
  if (type == QEvent::ApplicationDeactivate ||
      (type == QEvent::ApplicationStateChange &&
       QGuiApplication::applicationState() != Qt::ApplicationActive)) {
    clearHeldKeys();
    return false;
  }
  if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
    return false;
  auto *key = static_cast<QKeyEvent *>(event);
  // The platform hands a key event to the window first, which forwards the
  // same event to its focus widget: only widget deliveries count.
  auto *receiver = qobject_cast<QWidget *>(watched);
  if (!receiver)
    return false;
  // An unhandled key event then travels from the focus widget up through
  // its parents, and the filter sees each step: act on the first one only.
  if (event == current_ && int(type) == currentType_ && key->key() == currentKey_ && lastReceiver_ &&
      receiver->isAncestorOf(lastReceiver_)) {
    lastReceiver_ = receiver;
    if (currentHandled_) {
      event->accept();
      return true;
    }
    return false;
  }
  current_ = event;
  currentType_ = int(type);
  currentKey_ = key->key();
  lastReceiver_ = receiver;
  currentHandled_ = false;
  if (key->key() == 0 || key->key() == Qt::Key_unknown)
    return false;

  KeyboardState::instance().settleModifiers(key->key(), key->modifiers());

  KeyEvent e;
  e.qtKey = key->key();
  e.logicalKey = LogicalKeyboardKey::fromQtKey(e.qtKey);
  e.text = key->text();
  e.nativeScanCode = key->nativeScanCode();
  if (type == QEvent::KeyRelease) {
    // X11 auto-repeat comes as release/press pairs; the key is still held.
    if (key->isAutoRepeat())
      return false;
    e.kind = KeyEvent::Kind::up;
  } else {
    e.kind = key->isAutoRepeat() ? KeyEvent::Kind::repeat : KeyEvent::Kind::down;
  }
  // A platform popup (a plain menu, a combo box's list) holds the keyboard
  // while it is open: its keys (Escape closes it) are its own, and only the
  // held set learns of them. So does a focused control of the keys it takes.
  const bool takenByReceiver = receiver == QApplication::focusWidget() && takenByFocus(receiver, key);
  if (QWidget *popup = QApplication::activePopupWidget();
      takenByReceiver || (popup && (popup == receiver || popup->isAncestorOf(receiver)))) {
    if (e.kind == KeyEvent::Kind::down)
      KeyboardState::instance().press(e.qtKey, e.nativeScanCode);
    else if (e.kind == KeyEvent::Kind::up)
      KeyboardState::instance().release(e.qtKey, e.nativeScanCode);
    return false;
  }
  currentHandled_ = dispatch(e);
  if (currentHandled_) {
    event->accept();
    return true;
  }
  return false;
}

} // namespace zarizo

#include "moc_key_registry.cpp"
