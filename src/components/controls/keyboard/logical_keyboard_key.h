#pragma once

#include <QList>
#include <QString>

#include <cstdint>

namespace zarizo {

// A key as the application thinks of it, independent of the keyboard layout's
// physical position. The identifier orders keys for display: generic
// modifiers first (Command, Option, Shift, Control), then the sided ones
// (right before left, same group order), then named non-printing keys, then
// printable characters by code point, largest first.
//
// On Linux the Command group is the Ctrl key, so every "Command + X"
// shortcut of the application is Ctrl + X. The Control group, which takes
// no part in shortcut matching, is the Super (Windows) key: Ctrl cannot
// belong to both groups, or a Ctrl press would count as Command for one
// shortcut and be ignored as Control for another, and a screen that tests
// both groups would act on it twice.
class LogicalKeyboardKey {
public:
  constexpr LogicalKeyboardKey() = default;
  constexpr explicit LogicalKeyboardKey(std::uint64_t keyId) : keyId_(keyId) {}

  constexpr std::uint64_t keyId() const { return keyId_; }
  constexpr bool operator==(const LogicalKeyboardKey &) const = default;

  // The four modifier groups, generic and sided.
  static LogicalKeyboardKey meta();
  static LogicalKeyboardKey metaLeft();
  static LogicalKeyboardKey metaRight();
  static LogicalKeyboardKey alt();
  static LogicalKeyboardKey altLeft();
  static LogicalKeyboardKey altRight();
  static LogicalKeyboardKey shift();
  static LogicalKeyboardKey shiftLeft();
  static LogicalKeyboardKey shiftRight();
  static LogicalKeyboardKey control();
  static LogicalKeyboardKey controlLeft();
  static LogicalKeyboardKey controlRight();

  static LogicalKeyboardKey escape();
  static LogicalKeyboardKey enter();
  static LogicalKeyboardKey backspace();
  static LogicalKeyboardKey arrowUp();
  static LogicalKeyboardKey arrowDown();
  static LogicalKeyboardKey arrowLeft();
  static LogicalKeyboardKey arrowRight();
  static LogicalKeyboardKey space();
  static LogicalKeyboardKey tab();
  static LogicalKeyboardKey deleteKey();
  // A printable key by its character ('k' and 'K' are the same key).
  static LogicalKeyboardKey character(QChar c);
  // The logical key of a Qt key code (Qt::Key_*), with the Linux modifier
  // mapping described above.
  static LogicalKeyboardKey fromQtKey(int qtKey);

  bool isPrintable() const;
  // The text a key cap shows for it (see keyCap below for the rules).
  QString label() const;

private:
  std::uint64_t keyId_ = 0;
};

namespace LogicalKeyboardKeyX {
// The key cap: "Ctrl" (Command group), "Super" (Control group), "Shift",
// "Alt", "Esc", "⌫", "⏎", arrows, "Spacebar", else the key's own label.
QString title(const LogicalKeyboardKey &key);
bool isMeta(const LogicalKeyboardKey &key);
bool isShift(const LogicalKeyboardKey &key);
bool isAlt(const LogicalKeyboardKey &key);
bool isControl(const LogicalKeyboardKey &key);
// Escape and the twelve modifier keys: never the main keys of a combination.
bool isInModifierSet(const LogicalKeyboardKey &key);
} // namespace LogicalKeyboardKeyX

using LogicalKeyList = QList<LogicalKeyboardKey>;

namespace LogicalKeyboardKeyListX {
// Sorts in place, largest identifier first, and returns the list.
LogicalKeyList &ordered(LogicalKeyList &keys);
LogicalKeyList ordered(LogicalKeyList &&keys);
bool isMetaPressed(const LogicalKeyList &keys);
bool isShiftPressed(const LogicalKeyList &keys);
bool isAltPressed(const LogicalKeyList &keys);
bool isControlPressed(const LogicalKeyList &keys);
} // namespace LogicalKeyboardKeyListX

} // namespace zarizo
