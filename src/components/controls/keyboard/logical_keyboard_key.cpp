/*
 * Turns Qt key codes and characters into single 64-bit identifiers, and identifiers into key cap
 * text. The identifiers fall into bands whose numeric order is the display order, so arranging a
 * combination is a plain descending sort. Keys are compared by identifier alone, so fromQtKey and
 * the named factories must give the same number for the same key. title and label lean on each
 * other: title names the modifiers and listed keys and leaves the rest to label.
 */
#include "components/controls/keyboard/logical_keyboard_key.h"

#include <QKeySequence>

#include <algorithm>

namespace zarizo {

namespace {
// Bands of identifiers, highest first in display order.
constexpr std::uint64_t kGenericBand = 0x3'0000'0000ULL;
constexpr std::uint64_t kSidedBand = 0x2'0000'0000ULL;
// Keys with a fixed cap. An identifier added here needs its own case in title, because title falls
// back on label and label sends this band to title again.
constexpr std::uint64_t kListedNamedBand = 0x1'8000'0000ULL;
// Holds the other Qt keys by the low 24 bits of their code, so it ends at 0x1'00ff'ffff, below the
// listed band. Everything under it is a character code.
constexpr std::uint64_t kNamedBand = 0x1'0000'0000ULL;

constexpr LogicalKeyboardKey k(std::uint64_t id) {
  return LogicalKeyboardKey(id);
}
} // namespace

LogicalKeyboardKey LogicalKeyboardKey::meta() {
  return k(kGenericBand + 4);
}
LogicalKeyboardKey LogicalKeyboardKey::alt() {
  return k(kGenericBand + 3);
}
LogicalKeyboardKey LogicalKeyboardKey::shift() {
  return k(kGenericBand + 2);
}
LogicalKeyboardKey LogicalKeyboardKey::control() {
  return k(kGenericBand + 1);
}
LogicalKeyboardKey LogicalKeyboardKey::metaRight() {
  return k(kSidedBand + 8);
}
LogicalKeyboardKey LogicalKeyboardKey::metaLeft() {
  return k(kSidedBand + 7);
}
LogicalKeyboardKey LogicalKeyboardKey::altRight() {
  return k(kSidedBand + 6);
}
LogicalKeyboardKey LogicalKeyboardKey::altLeft() {
  return k(kSidedBand + 5);
}
LogicalKeyboardKey LogicalKeyboardKey::shiftRight() {
  return k(kSidedBand + 4);
}
LogicalKeyboardKey LogicalKeyboardKey::shiftLeft() {
  return k(kSidedBand + 3);
}
LogicalKeyboardKey LogicalKeyboardKey::controlRight() {
  return k(kSidedBand + 2);
}
LogicalKeyboardKey LogicalKeyboardKey::controlLeft() {
  return k(kSidedBand + 1);
}
LogicalKeyboardKey LogicalKeyboardKey::arrowUp() {
  return k(kListedNamedBand + 7);
}
LogicalKeyboardKey LogicalKeyboardKey::arrowRight() {
  return k(kListedNamedBand + 6);
}
LogicalKeyboardKey LogicalKeyboardKey::arrowLeft() {
  return k(kListedNamedBand + 5);
}
LogicalKeyboardKey LogicalKeyboardKey::arrowDown() {
  return k(kListedNamedBand + 4);
}
LogicalKeyboardKey LogicalKeyboardKey::escape() {
  return k(kListedNamedBand + 3);
}
LogicalKeyboardKey LogicalKeyboardKey::enter() {
  return k(kListedNamedBand + 2);
}
LogicalKeyboardKey LogicalKeyboardKey::backspace() {
  return k(kListedNamedBand + 1);
}
// Filed under its character code 0x20, which is also Qt::Key_Space, so fromQtKey reaches the same
// key without a case of its own.
LogicalKeyboardKey LogicalKeyboardKey::space() {
  return k(' ');
}
// The same sum as the last line of fromQtKey: Qt::Key_Tab is 0x01000001, so both give
// 0x1'0000'0001.
LogicalKeyboardKey LogicalKeyboardKey::tab() {
  return k(kNamedBand + (Qt::Key_Tab & 0xffffff));
}
LogicalKeyboardKey LogicalKeyboardKey::deleteKey() {
  return k(kNamedBand + (Qt::Key_Delete & 0xffffff));
}

// Upper-casing makes 'k' give 0x4B, the value of Qt::Key_K, so a shortcut written by character
// equals the key that fromQtKey reports.
LogicalKeyboardKey LogicalKeyboardKey::character(QChar c) {
  return k(c.toUpper().unicode());
}

LogicalKeyboardKey LogicalKeyboardKey::fromQtKey(int qtKey) {
  switch (qtKey) {
  case Qt::Key_Control:
    return meta();
  case Qt::Key_Meta:
  case Qt::Key_Super_L:
  case Qt::Key_Super_R:
    return control();
  case Qt::Key_Alt:
    return alt();
  // The one case that yields a sided key. isAlt accepts it, so AltGr counts as Alt wherever the
  // group is tested.
  case Qt::Key_AltGr:
    return altRight();
  case Qt::Key_Shift:
    return shift();
  case Qt::Key_Escape:
    return escape();
  case Qt::Key_Return:
  case Qt::Key_Enter:
    return enter();
  case Qt::Key_Backspace:
    return backspace();
  case Qt::Key_Up:
    return arrowUp();
  case Qt::Key_Down:
    return arrowDown();
  case Qt::Key_Left:
    return arrowLeft();
  case Qt::Key_Right:
    return arrowRight();
  default:
    break;
  }
  // Qt codes below 0x01000000 are Unicode code points; the special keys start at that value.
  if (qtKey >= 0 && qtKey < 0x01000000)
    return k(QChar::toUpper(char32_t(qtKey)));
  // The mask drops the 0x01000000 bit, which label puts back to recover the Qt code.
  return k(kNamedBand + (std::uint64_t(qtKey) & 0xffffff));
}

bool LogicalKeyboardKey::isPrintable() const {
  return keyId_ < kNamedBand;
}

QString LogicalKeyboardKey::label() const {
  if (isPrintable()) {
    const char32_t c = char32_t(keyId_);
    return QString::fromUcs4(&c, 1).toUpper();
  }
  if (keyId_ >= kNamedBand && keyId_ < kListedNamedBand) {
    // For example 0x1'0000'0007 becomes 0x01000007, which is Qt::Key_Delete.
    const int qtKey = int(0x01000000 | (keyId_ - kNamedBand));
    switch (qtKey) {
    case Qt::Key_Delete:
      return QStringLiteral("Delete");
    case Qt::Key_Tab:
      return QStringLiteral("Tab");
    case Qt::Key_Home:
      return QStringLiteral("Home");
    case Qt::Key_End:
      return QStringLiteral("End");
    case Qt::Key_PageUp:
      return QStringLiteral("Page Up");
    case Qt::Key_PageDown:
      return QStringLiteral("Page Down");
    case Qt::Key_Insert:
      return QStringLiteral("Insert");
    default:
      return QKeySequence(qtKey).toString(QKeySequence::PortableText);
    }
  }
  return LogicalKeyboardKeyX::title(*this);
}

namespace LogicalKeyboardKeyX {

bool isMeta(const LogicalKeyboardKey &key) {
  return key == LogicalKeyboardKey::meta() || key == LogicalKeyboardKey::metaLeft() ||
         key == LogicalKeyboardKey::metaRight();
}
bool isShift(const LogicalKeyboardKey &key) {
  return key == LogicalKeyboardKey::shift() || key == LogicalKeyboardKey::shiftLeft() ||
         key == LogicalKeyboardKey::shiftRight();
}
bool isAlt(const LogicalKeyboardKey &key) {
  return key == LogicalKeyboardKey::alt() || key == LogicalKeyboardKey::altLeft() ||
         key == LogicalKeyboardKey::altRight();
}
bool isControl(const LogicalKeyboardKey &key) {
  return key == LogicalKeyboardKey::control() || key == LogicalKeyboardKey::controlLeft() ||
         key == LogicalKeyboardKey::controlRight();
}
bool isInModifierSet(const LogicalKeyboardKey &key) {
  return key == LogicalKeyboardKey::escape() || isMeta(key) || isShift(key) || isAlt(key) || isControl(key);
}

QString title(const LogicalKeyboardKey &key) {
  if (isMeta(key))
    return QStringLiteral("Ctrl");
  if (isControl(key))
    return QStringLiteral("Super");
  if (isShift(key))
    return QStringLiteral("Shift");
  if (isAlt(key))
    return QStringLiteral("Alt");
  if (key == LogicalKeyboardKey::escape())
    return QStringLiteral("Esc");
  if (key == LogicalKeyboardKey::backspace())
    return QStringLiteral("⌫");
  if (key == LogicalKeyboardKey::enter())
    return QStringLiteral("⏎");
  if (key == LogicalKeyboardKey::arrowRight())
    return QStringLiteral("→");
  if (key == LogicalKeyboardKey::arrowLeft())
    return QStringLiteral("←");
  if (key == LogicalKeyboardKey::arrowUp())
    return QStringLiteral("↑");
  if (key == LogicalKeyboardKey::arrowDown())
    return QStringLiteral("↓");
  // Tested before the fallback, since space is printable and label would return a blank cap.
  if (key == LogicalKeyboardKey::space())
    return QStringLiteral("Spacebar");
  return key.label();
}

} // namespace LogicalKeyboardKeyX

namespace LogicalKeyboardKeyListX {

// Meta, Shift and K have identifiers 0x3'0000'0004, 0x3'0000'0002 and 0x4B, so {K, Shift, Meta}
// becomes {Meta, Shift, K}. Duplicates are kept.
LogicalKeyList &ordered(LogicalKeyList &keys) {
  std::stable_sort(keys.begin(), keys.end(), [](const LogicalKeyboardKey &a, const LogicalKeyboardKey &b) {
    return a.keyId() > b.keyId();
  });
  return keys;
}

LogicalKeyList ordered(LogicalKeyList &&keys) {
  LogicalKeyList copy = std::move(keys);
  // copy is a named variable, so this picks the in-place overload and does not call itself.
  ordered(copy);
  return copy;
}

// An empty list gives false, as in the three tests below.
bool isMetaPressed(const LogicalKeyList &keys) {
  return std::any_of(keys.begin(), keys.end(), LogicalKeyboardKeyX::isMeta);
}
bool isShiftPressed(const LogicalKeyList &keys) {
  return std::any_of(keys.begin(), keys.end(), LogicalKeyboardKeyX::isShift);
}
bool isAltPressed(const LogicalKeyList &keys) {
  return std::any_of(keys.begin(), keys.end(), LogicalKeyboardKeyX::isAlt);
}
bool isControlPressed(const LogicalKeyList &keys) {
  return std::any_of(keys.begin(), keys.end(), LogicalKeyboardKeyX::isControl);
}

} // namespace LogicalKeyboardKeyListX

} // namespace zarizo
