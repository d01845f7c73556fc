#pragma once

#include "components/controls/keyboard/key_registry.h"
#include "config/core/tab_type.h"
#include "platform/state/notifier.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace zarizo {

// One key combination of a button and what it does.
struct ZarizoButtonKeyboardShortcut {
  // Shown before the key caps in tooltips; may be empty.
  QString title{};
  // The main combination, modifiers included.
  LogicalKeyList keys{};
  // Alternative combinations that fire the same shortcut.
  QList<LogicalKeyList> subkeys{};
  // The shortcut's own action; its result is the handled flag. Absent: the
  // button's tap fires.
  std::function<bool()> onTrigger{};
  // The enclosing screen's handler; when it claims the event the shortcut
  // stands back.
  std::function<bool(const KeyEvent &)> prevOnKeyDown{};
  // Never consulted: buttons never act on repeats. Kept so callers can pass
  // the screen's handlers through unchanged.
  std::function<bool(const KeyEvent &)> prevOnKeyRepeat{};
  // The entry's label when a popup menu lists the shortcuts.
  QString itemTitle{};
};

namespace KeyboardShortcutX {
// Whether a combination is eligible and matches the held keys: its main
// keys are all held (other held keys do not matter) and the Command, Shift
// and Option groups are held exactly as the combination requires. Control
// takes no part. Escape counts only alone, and only when it is the one key
// held.
bool combinationMatches(const LogicalKeyList &combination, const LogicalKeyList &held);
// The first shortcut (list order; main combination before its
// sub-combinations) that matches, or none.
std::optional<std::size_t> firstMatch(const std::vector<ZarizoButtonKeyboardShortcut> &shortcuts,
                                      const LogicalKeyList &held);
// "Ctrl Shift K": caps of the keys in display order, joined by spaces.
QString capsLine(LogicalKeyList keys);
// The caps of the main combination and each sub-combination joined by
// " / ". The tooltip form drops "Ctrl Delete" when "Ctrl ⌫" is also listed;
// the menu form keeps both.
QString keyCapLine(const ZarizoButtonKeyboardShortcut &shortcut, bool forTooltip = true);
} // namespace KeyboardShortcutX

// The open mail draft editor (null when none is open). Key scopes ignore
// keys while it holds one, unless they bypass the rule. The editor sets it.
ValueNotifier<QPointer<QWidget>> &mailInputDraftEditListener();
// Bumped each time the mail draft editor closes; every scope then runs its
// onPopNext.
ValueNotifier<int> &mailInputDraftEditKeyboardResetNotifier();

struct KeyboardShortcutOptions {
  std::function<bool(const KeyEvent &)> onKeyUp;
  std::function<bool(const KeyEvent &)> onKeyDown;
  std::function<bool(const KeyEvent &)> onKeyRepeat;
  // Live only while this tab is the current one.
  std::optional<TabType> tabType;
  bool bypassTextField = false;
  bool bypassMailEditScreen = false;
  // Keys typed in a popup that lies over this scope (an event's popup, its
  // list of times) are that popup's: the scope hears none of them, unless
  // it is a window-wide one that asks for them still.
  bool bypassPopupAbove = false;
  // When a popup above this scope closes, and when a mail draft editor
  // closes.
  std::function<void()> onPopNext;
};

// A key scope: hands the application's key events to its handlers while
// they make sense (no text field being typed in, no mail draft open, its
// own tab current). It belongs to an owner widget, is live while that
// widget is visible, and unregisters when the owner goes.
class KeyboardShortcut : public QObject {
  Q_OBJECT
public:
  KeyboardShortcut(QWidget *owner, KeyboardShortcutOptions options = {});
  ~KeyboardShortcut() override;

  const KeyboardShortcutOptions &options() const { return options_; }
  void setOptions(KeyboardShortcutOptions options) { options_ = std::move(options); }
  void setTabType(std::optional<TabType> tab) { options_.tabType = tab; }
  void setBypass(bool textField, bool mailEditScreen) {
    options_.bypassTextField = textField;
    options_.bypassMailEditScreen = mailEditScreen;
  }

  // The registered handler: the rules, then dispatch by kind.
  bool onKey(const KeyEvent &event);
  // Removes the handler and adds it again: registered once, and last.
  void updateKeyboard();
  void didPopNext();
  KeyRegistry::HandlerId handlerId() const { return handlerId_; }

  // The popup host calls this when a popup closes: every scope outside the
  // closed popup runs its onPopNext.
  static void notifyRoutePopped(QWidget *route);
  // Whether a text input has the keyboard (the text-field rule's test): a
  // focused widget other than the application's main focus that takes text.
  static bool textInputHasFocus();

private:
  QPointer<QWidget> owner_;
  KeyboardShortcutOptions options_;
  KeyRegistry::HandlerId handlerId_ = 0;
  Subscription resetSub_;
  Subscription draftSub_;
};

} // namespace zarizo
