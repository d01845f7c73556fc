#include "components/controls/keyboard/keyboard_shortcut.h"

#include "config/core/global_notifiers.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSet>
#include <QTextEdit>
#include <QWidget>

namespace zarizo {

namespace {

using namespace LogicalKeyboardKeyX;

LogicalKeyList mainKeys(const LogicalKeyList &keys) {
  LogicalKeyList out;
  for (const auto &k : keys)
    if (!isInModifierSet(k))
      out.append(k);
  return out;
}

std::vector<QPointer<KeyboardShortcut>> &liveScopes() {
  static std::vector<QPointer<KeyboardShortcut>> scopes;
  return scopes;
}

} // namespace

namespace KeyboardShortcutX {

bool combinationMatches(const LogicalKeyList &combination, const LogicalKeyList &held) {
  if (combination.isEmpty())
    return false;
  const LogicalKeyboardKey esc = LogicalKeyboardKey::escape();
  if (combination.contains(esc)) {
    // Escape only ever counts alone, and only when nothing else is held.
    const bool loneEscape = held.size() == 1 && held.front() == esc;
    if (combination.size() != 1 || !loneEscape)
      return false;
  }
  const LogicalKeyList n = mainKeys(combination);
  const LogicalKeyList m = mainKeys(held);
  QSet<std::uint64_t> common;
  for (const auto &k : n)
    if (m.contains(k))
      common.insert(k.keyId());
  if (qsizetype(common.size()) != n.size())
    return false;
  LogicalKeyList heldNoEscape = held;
  heldNoEscape.removeAll(esc);
  using namespace LogicalKeyboardKeyListX;
  return isMetaPressed(heldNoEscape) == isMetaPressed(combination) &&
         isShiftPressed(heldNoEscape) == isShiftPressed(combination) &&
         isAltPressed(heldNoEscape) == isAltPressed(combination);
}

std::optional<std::size_t> firstMatch(const std::vector<ZarizoButtonKeyboardShortcut> &shortcuts,
                                      const LogicalKeyList &held) {
  for (std::size_t i = 0; i < shortcuts.size(); ++i) {
    if (combinationMatches(shortcuts[i].keys, held))
      return i;
    for (const auto &sub : shortcuts[i].subkeys)
      if (combinationMatches(sub, held))
        return i;
  }
  return std::nullopt;
}

QString capsLine(LogicalKeyList keys) {
  LogicalKeyboardKeyListX::ordered(keys);
  QStringList caps;
  for (const auto &k : keys)
    caps.append(title(k));
  return caps.join(QLatin1Char(' '));
}

QString keyCapLine(const ZarizoButtonKeyboardShortcut &shortcut, bool forTooltip) {
  QStringList entries{capsLine(shortcut.keys)};
  for (const auto &sub : shortcut.subkeys)
    entries.append(capsLine(sub));
  if (forTooltip) {
    // Delete and Backspace for the same action: the tooltip shows one.
    const QString withDelete = capsLine({LogicalKeyboardKey::meta(), LogicalKeyboardKey::deleteKey()});
    const QString withBackspace = capsLine({LogicalKeyboardKey::meta(), LogicalKeyboardKey::backspace()});
    if (entries.contains(withDelete) && entries.contains(withBackspace))
      entries.removeAll(withDelete);
    // Shift with the sign Shift makes of a digit ("#" of 3 on most layouts)
    // is how the window system reports Shift and that digit: one key press,
    // shown once, as the digit.
    const QString digits = QStringLiteral("0123456789"), signs = QStringLiteral(")!@#$%^&*(");
    for (int i = 0; i < digits.size(); ++i)
      if (entries.front() ==
          capsLine({LogicalKeyboardKey::shift(), LogicalKeyboardKey::character(digits[i])}))
        entries.removeAll(capsLine({LogicalKeyboardKey::shift(), LogicalKeyboardKey::character(signs[i])}));
  }
  return entries.join(QStringLiteral(" / "));
}

} // namespace KeyboardShortcutX

ValueNotifier<QPointer<QWidget>> &mailInputDraftEditListener() {
  static ValueNotifier<QPointer<QWidget>> notifier;
  return notifier;
}

ValueNotifier<int> &mailInputDraftEditKeyboardResetNotifier() {
  static ValueNotifier<int> notifier(0);
  return notifier;
}

KeyboardShortcut::KeyboardShortcut(QWidget *owner, KeyboardShortcutOptions options)
    : QObject(owner), owner_(owner), options_(std::move(options)) {
  handlerId_ = KeyRegistry::instance().addHandler([this](const KeyEvent &e) { return onKey(e); });
  resetSub_ = keyboardResetNotifier().listen([this](const int &, const int &) { updateKeyboard(); });
  draftSub_ =
      mailInputDraftEditKeyboardResetNotifier().listen([this](const int &, const int &) { didPopNext(); });
  auto &scopes = liveScopes();
  std::erase_if(scopes, [](const QPointer<KeyboardShortcut> &p) { return !p; });
  scopes.emplace_back(this);
}

KeyboardShortcut::~KeyboardShortcut() {
  KeyRegistry::instance().removeHandler(handlerId_);
  std::erase_if(liveScopes(), [this](const QPointer<KeyboardShortcut> &p) { return !p || p == this; });
}

bool KeyboardShortcut::textInputHasFocus() {
  QWidget *w = QApplication::focusWidget();
  if (!w || w->objectName() == QLatin1String("zarizoMainFocus") || !w->hasFocus())
    return false;
  // The editors are text inputs whatever their inner widgets; any other
  // widget is one when it is a leaf that takes text input.
  if (auto *edit = qobject_cast<QLineEdit *>(w))
    return !edit->isReadOnly();
  if (auto *edit = qobject_cast<QTextEdit *>(w))
    return !edit->isReadOnly();
  if (auto *edit = qobject_cast<QPlainTextEdit *>(w))
    return !edit->isReadOnly();
  if (qobject_cast<QAbstractSpinBox *>(w))
    return true;
  for (QObject *child : w->children())
    if (auto *c = qobject_cast<QWidget *>(child); c && c->focusPolicy() != Qt::NoFocus && !c->isHidden())
      return false;
  return w->testAttribute(Qt::WA_InputMethodEnabled);
}

namespace {
// The popup (overlay route) a widget lies in, itself included; none for the
// window's own content.
const QWidget *routeOf(const QWidget *w) {
  for (; w; w = w->parentWidget())
    if (w->inherits("zarizo::OverlayRoute"))
      return w;
  return nullptr;
}

// Whether popup a lies over popup b: inside it, or after it among the
// children of the widget that holds both.
bool liesOver(const QWidget *a, const QWidget *b) {
  if (b->isAncestorOf(a))
    return true;
  for (const QWidget *under = a; under; under = under->parentWidget()) {
    const QWidget *holder = under->parentWidget();
    if (!holder || !holder->isAncestorOf(b))
      continue;
    const QWidget *other = b;
    while (other->parentWidget() != holder)
      other = other->parentWidget();
    const QObjectList &children = holder->children();
    return children.indexOf(const_cast<QWidget *>(under)) > children.indexOf(const_cast<QWidget *>(other));
  }
  return false;
}

// The popup that holds the focus when it lies over the one owner is in, or
// over the window's content when owner is part of it; else none.
const QWidget *focusedPopupAbove(const QWidget *owner) {
  const QWidget *focused = routeOf(QApplication::focusWidget());
  if (!focused)
    return nullptr;
  const QWidget *mine = routeOf(owner);
  const bool above = mine ? mine != focused && liesOver(focused, mine) : focused->window() == owner->window();
  return above ? focused : nullptr;
}
// Escape in such a popup (a pane's close button under a list of times
// opened from that pane) is the popup's.
bool escapeBelongsToAnotherPopup(const QWidget *owner, const KeyEvent &event) {
  return event.logicalKey == LogicalKeyboardKey::escape() && focusedPopupAbove(owner);
}
// Any key in a modal dialog above: the home calendar's arrows must not turn
// its weeks under the time-saved page that takes them.
bool keyBelongsToModalPopupAbove(const QWidget *owner) {
  const QWidget *popup = focusedPopupAbove(owner);
  return popup && popup->property("zarizoModalRoute").toBool();
}
// The keys that move through a list and choose from it: while the focus is
// in a popup above (a drop-down's list of choices), they are that popup's,
// not those of the page beneath it (whose side bar would move instead).
bool listKeyBelongsToPopupAbove(const QWidget *owner, const KeyEvent &event) {
  const LogicalKeyboardKey &k = event.logicalKey;
  const bool listKey = k == LogicalKeyboardKey::arrowUp() || k == LogicalKeyboardKey::arrowDown() ||
                       k == LogicalKeyboardKey::enter() || k == LogicalKeyboardKey::space();
  return listKey && KeyRegistry::instance().heldKeys().size() <= 1 && focusedPopupAbove(owner);
}
} // namespace

bool KeyboardShortcut::onKey(const KeyEvent &event) {
  if (!owner_ || !owner_->isVisible())
    return false;
  if (const QWidget *popup = focusedPopupAbove(owner_);
      popup && !options_.bypassPopupAbove && !popup->property("zarizoLeavesKeysBeneath").toBool())
    return false;
  if (keyBelongsToModalPopupAbove(owner_))
    return false;
  if (listKeyBelongsToPopupAbove(owner_, event))
    return false;
  // Escape closes the topmost popup only: while the focus is in a popup
  // opened over this one (a list of times, a menu), the key is that
  // popup's, which closes it itself.
  if (escapeBelongsToAnotherPopup(owner_, event))
    return false;
  if (!options_.bypassTextField && textInputHasFocus()) {
    const LogicalKeyList held = KeyRegistry::instance().heldKeys();
    if (event.kind == KeyEvent::Kind::down && held.size() == 1 &&
        held.front() == LogicalKeyboardKey::escape())
      KeyRegistry::instance().requestUnfocus(QApplication::focusWidget());
    return false;
  }
  if (!options_.bypassMailEditScreen && mailInputDraftEditListener().value())
    return false;
  if (options_.tabType && *options_.tabType != tabNotifier().value())
    return false;
  const std::function<bool(const KeyEvent &)> *handler = nullptr;
  switch (event.kind) {
  case KeyEvent::Kind::down:
    handler = &options_.onKeyDown;
    break;
  case KeyEvent::Kind::repeat:
    handler = &options_.onKeyRepeat;
    break;
  case KeyEvent::Kind::up:
    handler = &options_.onKeyUp;
    break;
  }
  if (!handler || !*handler)
    return false;
  const auto fn = *handler; // the handler may replace the options
  return fn(event);
}

void KeyboardShortcut::updateKeyboard() {
  KeyRegistry::instance().removeHandler(handlerId_);
  handlerId_ = KeyRegistry::instance().addHandler([this](const KeyEvent &e) { return onKey(e); });
}

void KeyboardShortcut::didPopNext() {
  if (options_.onPopNext) {
    const auto fn = options_.onPopNext;
    fn();
  }
}

void KeyboardShortcut::notifyRoutePopped(QWidget *route) {
  const std::vector<QPointer<KeyboardShortcut>> scopes = liveScopes();
  for (const auto &scope : scopes) {
    if (!scope || !scope->owner_)
      continue;
    if (route && (route == scope->owner_ || route->isAncestorOf(scope->owner_)))
      continue;
    scope->didPopNext();
  }
}

} // namespace zarizo

#include "moc_keyboard_shortcut.cpp"
