/*
 * Follows keys from the event Qt delivers to the tap of a button. The first tests cover the pure
 * rules: the names shown for keys, their order, and whether a combination matches the keys held.
 * The rest send key events to a real window, where one shared KeyRegistry keeps the held keys and
 * the handlers that buttons and KeyboardShortcut scopes register. Whether a handler hears a key
 * then depends on the focus, open popups, text fields, the current tab and an open mail draft. The
 * registry and the notifiers outlive each test, so the fixture resets the held keys, the tab and
 * the draft.
 */
#include "components/controls/button/zarizo_button.h"
#include "components/controls/keyboard/app_focus.h"
#include "components/controls/keyboard/keyboard_shortcut.h"
#include "components/controls/overlay_host/overlay_layer.h"
#include "config/core/global_notifiers.h"
#include "support/print_qstring.h"
#include "support/virtual_clock.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

using K = LogicalKeyboardKey;

// The names are crossed over on purpose: meta is shown as Ctrl and control as Super. Left and
// right variants share the name of their group, and letters are shown in capitals.
TEST(KeyCaps, TitlesFollowTheLinuxMapping) {
  struct Case {
    LogicalKeyboardKey key;
    const char *cap;
  } cases[] = {
      {K::meta(), "Ctrl"},          {K::metaLeft(), "Ctrl"},  {K::control(), "Super"},
      {K::controlRight(), "Super"}, {K::shift(), "Shift"},    {K::altLeft(), "Alt"},
      {K::escape(), "Esc"},         {K::backspace(), "⌫"},    {K::enter(), "⏎"},
      {K::arrowRight(), "→"},       {K::arrowLeft(), "←"},    {K::arrowUp(), "↑"},
      {K::arrowDown(), "↓"},        {K::space(), "Spacebar"}, {K::character('k'), "K"},
      {K::deleteKey(), "Delete"},   {K::character('1'), "1"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(LogicalKeyboardKeyX::title(c.key), QString::fromUtf8(c.cap)) << c.cap;
}

// Incoming keys follow the same crossing as the titles: Qt's Control becomes meta, while Qt's Meta
// and Super both become control. Return and the keypad's Enter become one key, so a shortcut need
// not list both.
TEST(KeyCaps, QtKeysMapOntoGroups) {
  struct Case {
    int qtKey;
    LogicalKeyboardKey key;
  } cases[] = {
      {Qt::Key_Control, K::meta()},     {Qt::Key_Meta, K::control()},
      {Qt::Key_Super_L, K::control()},  {Qt::Key_Alt, K::alt()},
      {Qt::Key_Shift, K::shift()},      {Qt::Key_Return, K::enter()},
      {Qt::Key_Enter, K::enter()},      {Qt::Key_K, K::character('k')},
      {Qt::Key_Delete, K::deleteKey()}, {Qt::Key_Backspace, K::backspace()},
  };
  for (const auto &c : cases)
    EXPECT_EQ(K::fromQtKey(c.qtKey), c.key) << c.qtKey;
}

// The line does not depend on the order the keys are listed in. Alt comes before Ctrl, Ctrl before
// Super and Shift, and all of them before other keys. Arrows precede Esc and ⌫, and characters
// precede the space bar.
TEST(KeyCaps, OrderedPutsModifiersFirst) {
  struct Case {
    LogicalKeyList keys;
    const char *line;
  } cases[] = {
      {{K::character('k'), K::shift(), K::meta()}, "Ctrl Shift K"},
      {{K::controlLeft(), K::metaRight(), K::alt()}, "Alt Ctrl Super"},
      {{K::backspace(), K::arrowDown(), K::escape(), K::arrowUp()}, "↑ ↓ Esc ⌫"},
      {{K::space(), K::character('a'), K::character('1')}, "A 1 Spacebar"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(KeyboardShortcutX::capsLine(c.keys), QString::fromUtf8(c.line)) << c.line;
}

TEST(KeyCaps, DeleteAndBackspaceCollapseInTooltipsOnly) {
  ZarizoButtonKeyboardShortcut s;
  s.keys = {K::meta(), K::deleteKey()};
  // Delete and Backspace with the same modifiers count as one entry in the tooltip form, which the
  // second argument selects, and the Backspace sign is the one kept. The full form lists both.
  s.subkeys = {{K::meta(), K::backspace()}};
  EXPECT_EQ(KeyboardShortcutX::keyCapLine(s, true), QStringLiteral("Ctrl ⌫"));
  EXPECT_EQ(KeyboardShortcutX::keyCapLine(s, false), QStringLiteral("Ctrl Delete / Ctrl ⌫"));
  // No Backspace twin is listed now, so Delete keeps its own name even in the tooltip form.
  s.subkeys = {{K::character('d')}, {K::character('x')}};
  EXPECT_EQ(KeyboardShortcutX::keyCapLine(s, true), QStringLiteral("Ctrl Delete / D / X"));
  // The mail's Delete: Shift 3 as the window system also reports it (Shift #).
  s.keys = {K::shift(), K::character('3')};
  // Two reductions meet here: Shift # goes because it is Shift 3 under another name, and Ctrl
  // Delete folds into Ctrl ⌫. Four combinations leave two in the tooltip.
  s.subkeys = {{K::shift(), K::character('#')}, {K::meta(), K::deleteKey()}, {K::meta(), K::backspace()}};
  EXPECT_EQ(KeyboardShortcutX::keyCapLine(s, true), QStringLiteral("Shift 3 / Ctrl ⌫"));
  EXPECT_EQ(KeyboardShortcutX::keyCapLine(s, false),
            QStringLiteral("Shift 3 / Shift # / Ctrl Delete / Ctrl ⌫"));
  // A sign of its own, not Shift's of the main digit, stays.
  s.keys = {K::shift(), K::character('1')};
  // Only Shift ! repeats Shift 1. The lone ! has no Shift, and # is not the sign on the 1 key, so
  // both are still shown.
  s.subkeys = {{K::shift(), K::character('!')}, {K::character('!')}, {K::shift(), K::character('#')}};
  EXPECT_EQ(KeyboardShortcutX::keyCapLine(s, true), QStringLiteral("Shift 1 / ! / Shift #"));
}

// Command, shift and alt have to be held exactly as the combination says, neither missing nor
// extra, while control is optional. All main keys of the combination must be down, but other main
// keys may be down as well. Escape is stricter and matches only without modifiers, so command and
// Escape fails even when both are held.
TEST(ShortcutMatching, Combinations) {
  struct Case {
    const char *name;
    LogicalKeyList combination;
    LogicalKeyList held;
    bool matches;
  } cases[] = {
      {"control and K fires on K alone", {K::control(), K::character('k')}, {K::character('k')}, true},
      {"control and K fires with control",
       {K::control(), K::character('k')},
       {K::controlLeft(), K::character('k')},
       true},
      {"command and K needs command", {K::meta(), K::character('k')}, {K::character('k')}, false},
      {"command and K refuses extra shift",
       {K::meta(), K::character('k')},
       {K::meta(), K::shift(), K::character('k')},
       false},
      {"command and K", {K::meta(), K::character('k')}, {K::metaLeft(), K::character('k')}, true},
      {"K fires while J is held", {K::character('k')}, {K::character('j'), K::character('k')}, true},
      {"K does not fire with command", {K::character('k')}, {K::meta(), K::character('k')}, false},
      {"modifiers only", {K::meta()}, {K::meta(), K::character('x')}, true},
      {"modifiers only, wrong set", {K::meta()}, {K::meta(), K::alt()}, false},
      {"lone escape", {K::escape()}, {K::escape()}, true},
      {"escape with shift held", {K::escape()}, {K::shift(), K::escape()}, false},
      {"command and escape never", {K::meta(), K::escape()}, {K::meta(), K::escape()}, false},
      {"empty combination never", {}, {K::character('k')}, false},
      {"main key missing", {K::character('k'), K::character('j')}, {K::character('k')}, false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(KeyboardShortcutX::combinationMatches(c.combination, c.held), c.matches) << c.name;
}

TEST(ShortcutMatching, FirstMatchTakesListOrderAndSubkeys) {
  std::vector<ZarizoButtonKeyboardShortcut> list(2);
  list[0].keys = {K::meta(), K::character('a')};
  list[0].subkeys = {{K::character('x')}};
  list[1].keys = {K::character('x')};
  // The answer is the index of the entry, not of the combination in it. X is a subkey of entry 0
  // and the main key of entry 1, and the earlier entry wins.
  EXPECT_EQ(KeyboardShortcutX::firstMatch(list, {K::character('x')}), std::optional<std::size_t>(0));
  EXPECT_EQ(KeyboardShortcutX::firstMatch(list, {K::character('q')}), std::nullopt);
}

// A shown window with buttons and a text field; keys are sent as the
// platform would (modifiers pressed first, released last).
class KeyScopeTest : public ::testing::Test {
protected:
  // The registry is shared by the whole process, so keys left down by an earlier test are dropped
  // first. The window takes the focus at the end because a focused field_ would count as a text
  // input and keep plain keys from the buttons.
  void SetUp() override {
    KeyRegistry::instance().install();
    KeyRegistry::instance().clearHeldKeys();
    tabNotifier().setValue(TabType::home);
    window_ = std::make_unique<QWidget>();
    auto *column = new QVBoxLayout(window_.get());
    field_ = new QLineEdit(window_.get());
    column->addWidget(field_);
    window_->resize(300, 200);
    window_->show();
    QApplication::setActiveWindow(window_.get());
    window_->setFocus();
    test::drainEvents();
  }
  // The window goes first and takes its buttons and their handlers along. The draft notifier is
  // global, so it is set back to null for the next test.
  void TearDown() override {
    window_.reset();
    KeyRegistry::instance().clearHeldKeys();
    mailInputDraftEditListener().setValue(nullptr);
  }
  // Adds a button to the window's layout and counts its taps through the pointers given. The
  // counters must therefore outlive the last key a test sends. The window owns the button, though
  // a test may delete it earlier.
  ZarizoButton *button(std::vector<ZarizoButtonKeyboardShortcut> shortcuts, int *taps,
                       int *tapUps = nullptr) {
    auto *b = new ZarizoButton({}, ZarizoButtonAnimationType::scaleAndOpacity, window_.get());
    ZarizoButtonOptions options;
    options.shortcuts = std::move(shortcuts);
    b->setOptions(options);
    b->setOnTap([taps] { ++*taps; });
    if (tapUps)
      b->setOnTapUp([tapUps](const TapUpDetails &d) {
        // A tap made by a key reports itself as touch, since there is no real pointer behind it.
        EXPECT_EQ(d.kind, PointerKind::touch);
        ++*tapUps;
      });
    window_->layout()->addWidget(b);
    b->show();
    return b;
  }
  static ZarizoButtonKeyboardShortcut shortcut(LogicalKeyList keys) {
    ZarizoButtonKeyboardShortcut s;
    s.keys = std::move(keys);
    return s;
  }
  void click(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, QWidget *to = nullptr) {
    QTest::keyClick(to ? to : target(), Qt::Key(key), mods);
  }
  // Resolved at each call, because a test may move the focus between two keys. With no focused
  // widget the key goes to the window.
  QWidget *target() { return QApplication::focusWidget() ? QApplication::focusWidget() : window_.get(); }
  std::unique_ptr<QWidget> window_;
  QLineEdit *field_ = nullptr;
};

// Both buttons use K, and no row of the table fires both. K alone reaches the control button
// because control is optional. With Ctrl held it does not, as that is command, which its
// combination lacks. The extra Shift stops both.
TEST_F(KeyScopeTest, CtrlIsCommandAndSuperIsTheIgnoredControlSoNothingFiresTwice) {
  int command = 0, control = 0;
  button({shortcut({K::meta(), K::character('k')})}, &command);
  button({shortcut({K::control(), K::character('k')})}, &control);
  struct Case {
    const char *name;
    Qt::KeyboardModifiers mods;
    int command, control;
  } cases[] = {
      {"Ctrl+K", Qt::ControlModifier, 1, 0},
      {"Super+K", Qt::MetaModifier, 0, 1},
      {"K alone", Qt::NoModifier, 0, 1},
      {"Ctrl+Shift+K", Qt::ControlModifier | Qt::ShiftModifier, 0, 0},
  };
  for (const auto &c : cases) {
    command = control = 0;
    click(Qt::Key_K, c.mods, window_.get());
    EXPECT_EQ(command, c.command) << c.name;
    EXPECT_EQ(control, c.control) << c.name;
    // A key left held here would change how the next row matches, so each click has to end with
    // nothing down.
    EXPECT_TRUE(KeyRegistry::instance().heldKeys().isEmpty()) << c.name;
  }
}

TEST_F(KeyScopeTest, AnEventTravellingUpThroughParentsIsDispatchedOnce) {
  int taps = 0, tapUps = 0;
  button({shortcut({K::character('j')})}, &taps, &tapUps);
  // A child that ignores keys: Qt offers the event to each parent in turn.
  auto *inert = new QWidget(window_.get());
  inert->setFocusPolicy(Qt::StrongFocus);
  window_->layout()->addWidget(inert);
  inert->show();
  // Counts how often the window's scope hears Q. Since its handler returns false, Qt goes on
  // offering the same event to the parent, and a second dispatch would show as 2.
  int seen = 0;
  KeyboardShortcutOptions o;
  o.onKeyDown = [&seen](const KeyEvent &e) {
    if (e.logicalKey == K::character('q'))
      ++seen;
    return false; // unhandled, so the event keeps travelling
  };
  KeyboardShortcut screenScope(window_.get(), o);
  inert->setFocus();
  click(Qt::Key_Q, Qt::NoModifier, inert);
  EXPECT_EQ(seen, 1);
  // Through the platform: the window gets the event first and forwards it.
  ASSERT_NE(window_->windowHandle(), nullptr);
  // This route passes the native window before the focused widget, which gives a second chance to
  // dispatch the same key twice. The count rises by exactly one, from 1 to 2.
  QTest::keyClick(window_->windowHandle(), Qt::Key_Q);
  EXPECT_EQ(seen, 2);
  // One press and release of the key gives the button one tap and one tap up, even though it is
  // sent to a sibling of the button.
  click(Qt::Key_J, Qt::NoModifier, inert);
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(tapUps, 1);
}

TEST_F(KeyScopeTest, AutoRepeatNeverFiresAButton) {
  int taps = 0;
  button({shortcut({K::character('r')})}, &taps);
  QTest::keyPress(window_.get(), Qt::Key_R);
  for (int i = 0; i < 3; ++i) {
    // The last argument marks the event as an auto-repeat, which is what a key held down produces.
    // The three repeats add nothing to the tap of the first press.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_R, Qt::NoModifier, QStringLiteral("r"), true);
    QApplication::sendEvent(window_.get(), &repeat);
  }
  QTest::keyRelease(window_.get(), Qt::Key_R);
  EXPECT_EQ(taps, 1);
}

TEST_F(KeyScopeTest, TextFieldKeepsKeysAndLoneEscapeLeavesIt) {
  int taps = 0, escapes = 0;
  button({shortcut({K::character('a')})}, &taps);
  button({shortcut({K::escape()})}, &escapes);
  field_->setFocus();
  test::drainEvents();
  ASSERT_TRUE(KeyboardShortcut::textInputHasFocus());
  // The plain letter is typed into the field and does not tap the button that has it as a
  // shortcut.
  click(Qt::Key_A, Qt::NoModifier, field_);
  EXPECT_EQ(taps, 0);
  EXPECT_EQ(field_->text(), QStringLiteral("a"));
  // Shift+Escape does nothing; a lone Escape leaves the field, unhandled.
  click(Qt::Key_Escape, Qt::ShiftModifier, field_);
  EXPECT_TRUE(field_->hasFocus());
  click(Qt::Key_Escape, Qt::NoModifier, field_);
  EXPECT_FALSE(field_->hasFocus());
  // The Escape that leaves the field is used up by leaving it. The Escape button does not run on
  // the same press, although no text field has the focus afterwards.
  EXPECT_EQ(escapes, 0);
  // With the field left, the keys reach the buttons again.
  click(Qt::Key_A);
  EXPECT_EQ(taps, 1);
}

// Fields that can be typed into count, and a read-only one does not, since it has no use for the
// keys.
TEST_F(KeyScopeTest, WhatCountsAsATextInput) {
  struct Case {
    const char *name;
    std::function<QWidget *(QWidget *)> make;
    bool textInput;
  } cases[] = {
      {"line edit", [](QWidget *p) { return new QLineEdit(p); }, true},
      {"plain text edit", [](QWidget *p) { return new QPlainTextEdit(p); }, true},
      {"read-only text edit",
       [](QWidget *p) {
         auto *e = new QTextEdit(p);
         e->setReadOnly(true);
         return e;
       },
       false},
      {"push button", [](QWidget *p) { return new QPushButton(QStringLiteral("x"), p); }, false},
      {"main focus",
       [](QWidget *p) {
         auto *w = new QLineEdit(p);
         // This object name exempts a widget from the rule, even one that is an editable line
         // edit.
         w->setObjectName(QStringLiteral("zarizoMainFocus"));
         return w;
       },
       false},
  };
  for (const auto &c : cases) {
    QWidget *w = c.make(window_.get());
    w->setFocusPolicy(Qt::StrongFocus);
    window_->layout()->addWidget(w);
    w->show();
    w->setFocus();
    test::drainEvents();
    EXPECT_EQ(KeyboardShortcut::textInputHasFocus(), c.textInput) << c.name;
    // Deleted before the next row, so that its focus cannot decide the next result.
    delete w;
  }
}

TEST_F(KeyScopeTest, BypassAndOtherRules) {
  int taps = 0;
  ZarizoButton *b = button({shortcut({K::character('b')})}, &taps);
  // Each row changes one condition on a freshly reset button, and expected is the number of taps
  // one press of B then gives. The blocking conditions come in pairs with the option that lifts
  // them.
  struct Case {
    const char *name;
    std::function<void()> arrange;
    int expected;
  } cases[] = {
      {"text field focused", [&] { field_->setFocus(); }, 0},
      {"text field bypassed",
       [&] {
         field_->setFocus();
         // Works on a copy of the current options, so the shortcut set by the loop is kept when
         // the copy is put back.
         auto o = *b->options();
         o.bypassTextField = true;
         b->setOptions(o);
       },
       1},
      {"mail draft open", [&] { mailInputDraftEditListener().setValue(field_); }, 0},
      {"mail draft bypassed",
       [&] {
         mailInputDraftEditListener().setValue(field_);
         auto o = *b->options();
         o.bypassMailEditScreen = true;
         b->setOptions(o);
       },
       1},
      {"another tab current",
       [&] {
         auto o = *b->options();
         // The fixture made home the current tab, so a button bound to mail must stay silent and
         // one bound to home may fire.
         o.tabType = TabType::mail;
         b->setOptions(o);
       },
       0},
      {"own tab current",
       [&] {
         auto o = *b->options();
         o.tabType = TabType::home;
         b->setOptions(o);
       },
       1},
      {"disabled", [&] { b->setButtonEnabled(false); }, 0},
      {"hidden", [&] { b->hide(); }, 0},
  };
  for (const auto &c : cases) {
    taps = 0;
    // Undoes everything a row can have changed: options, enabled state, visibility, draft and
    // focus. Without this a bypass set in one row would let a later one pass or fail for the wrong
    // reason.
    ZarizoButtonOptions plain;
    plain.shortcuts = {shortcut({K::character('b')})};
    b->setOptions(plain);
    b->setButtonEnabled(true);
    b->show();
    mailInputDraftEditListener().setValue(nullptr);
    window_->setFocus();
    // Runs after the reset, or the reset would wipe out the condition under test.
    c.arrange();
    test::drainEvents();
    click(Qt::Key_B, Qt::NoModifier, target());
    EXPECT_EQ(taps, c.expected) << c.name;
  }
}

TEST_F(KeyScopeTest, ScopeRulesDispatchByKindAndPrevHandlerStandsBack) {
  std::vector<KeyEvent::Kind> kinds;
  KeyboardShortcutOptions o;
  // Records the kind and returns false, so the scope claims nothing and P can still reach the
  // button further down.
  o.onKeyDown = [&](const KeyEvent &e) {
    kinds.push_back(e.kind);
    return false;
  };
  o.onKeyUp = [&](const KeyEvent &e) {
    kinds.push_back(e.kind);
    return false;
  };
  KeyboardShortcut scope(window_.get(), o);
  click(Qt::Key_Z);
  EXPECT_EQ(kinds, (std::vector<KeyEvent::Kind>{KeyEvent::Kind::down, KeyEvent::Kind::up}));

  int taps = 0;
  auto s = shortcut({K::character('p')});
  bool claim = true;
  // Runs ahead of the button's own shortcut. When it returns true the key counts as taken and
  // there is no tap; when it returns false the shortcut goes on. The flag is captured by
  // reference, so the same button can be tried both ways.
  s.prevOnKeyDown = [&claim](const KeyEvent &) { return claim; };
  button({s}, &taps);
  click(Qt::Key_P);
  EXPECT_EQ(taps, 0);
  claim = false;
  click(Qt::Key_P);
  EXPECT_EQ(taps, 1);
}

TEST_F(KeyScopeTest, OnTriggerResultIsTheHandledFlag) {
  int taps = 0, triggers = 0;
  auto s = shortcut({K::character('t')});
  // With onTrigger set, the key calls it in place of the tap: triggers becomes 1 while taps stays
  // 0.
  s.onTrigger = [&triggers] {
    ++triggers;
    return true;
  };
  button({s}, &taps);
  click(Qt::Key_T);
  EXPECT_EQ(triggers, 1);
  EXPECT_EQ(taps, 0);
}

TEST_F(KeyScopeTest, RegistrationsGoWithTheirOwnersAndResetsMoveThemLast) {
  // The count is compared with its value before the button, because the registry is shared and may
  // hold other handlers.
  const std::size_t before = KeyRegistry::instance().handlerCount();
  int taps = 0;
  ZarizoButton *b = button({shortcut({K::character('m')})}, &taps);
  KeyboardShortcut *scope = b->keyScope();
  EXPECT_EQ(KeyRegistry::instance().handlerCount(), before + 1);
  const auto id = scope->handlerId();
  // Raising the counter makes the scope register anew. It gets a larger id and so a later place,
  // and the old id has to go, or one key would reach it twice. The total stays at one handler for
  // the button.
  keyboardResetNotifier().setValue(keyboardResetNotifier().value() + 1);
  EXPECT_GT(scope->handlerId(), id);
  EXPECT_FALSE(KeyRegistry::instance().hasHandler(id));
  EXPECT_EQ(KeyRegistry::instance().handlerCount(), before + 1);
  delete b;
  EXPECT_EQ(KeyRegistry::instance().handlerCount(), before);
}

TEST_F(KeyScopeTest, PopNextRunsOnDraftCloseAndOnPopupsBelowTheScope) {
  int pops = 0;
  KeyboardShortcutOptions o;
  o.onPopNext = [&pops] { ++pops; };
  KeyboardShortcut scope(window_.get(), o);
  // A raised counter here stands for a mail draft being closed, which runs onPopNext just as a
  // closed popup does.
  mailInputDraftEditKeyboardResetNotifier().setValue(mailInputDraftEditKeyboardResetNotifier().value() + 1);
  EXPECT_EQ(pops, 1);
  QWidget popup;
  // The popup is a different widget from the scope's window, so its closing leaves the scope
  // behind and counts. When the window's own route closes below, the count stays at 2.
  KeyboardShortcut::notifyRoutePopped(&popup);
  EXPECT_EQ(pops, 2);
  KeyboardShortcut::notifyRoutePopped(window_.get()); // the scope's own route closed
  EXPECT_EQ(pops, 2);
}

// Escape closes the topmost popup only: a popup's own Escape key (its
// Cancel button) stands back while the focus is in a popup opened over it,
// and a plain menu's Escape is the menu's.
TEST_F(KeyScopeTest, EscapeIsForTheTopmostPopupOnly) {
  // Two popups of one layer, the list opened last, so above.
  auto *popup = new OverlayRoute(window_.get());
  auto *popupField = new QLineEdit(popup);
  popup->setGeometry(window_->rect());
  int cancels = 0;
  KeyboardShortcutOptions o;
  // Two of the three rows put the focus in a line edit of a popup and the third in field_, so
  // without this the text field rule would silence the scope in every row.
  o.bypassTextField = true;
  o.onKeyDown = [&cancels](const KeyEvent &e) {
    if (e.logicalKey != K::escape())
      return false;
    ++cancels;
    return true;
  };
  KeyboardShortcut cancel(popup, o);
  auto *list = new OverlayRoute(window_.get());
  auto *listField = new QLineEdit(list);
  list->setGeometry(window_->rect());
  int listEscapes = 0;
  // Sees the Escape on its way through the list without taking it. This tells a key that was
  // really left to the list from one that was merely lost.
  struct ListKeys : QObject {
    int *count;
    bool eventFilter(QObject *, QEvent *e) override {
      if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->key() == Qt::Key_Escape)
        ++*count;
      return false;
    }
  } listKeys;
  listKeys.count = &listEscapes;
  list->installEventFilter(&listKeys);
  popup->show();
  list->show();
  // The popup's handler stands back only while the focus is in the list above it. With the focus
  // in the window below both, it still runs, because nothing over it holds the focus.
  struct Case {
    const char *name;
    QWidget *focus;
    int cancels, listEscapes;
  } cases[] = {
      {"in the list over the popup", listField, 0, 1},
      {"in the popup itself", popupField, 1, 0},
      {"in the window below both", field_, 1, 0},
  };
  for (const Case &c : cases) {
    cancels = listEscapes = 0;
    c.focus->setFocus();
    test::drainEvents();
    ASSERT_EQ(QApplication::focusWidget(), c.focus) << c.name;
    click(Qt::Key_Escape, Qt::NoModifier, c.focus);
    EXPECT_EQ(cancels, c.cancels) << c.name;
    EXPECT_EQ(listEscapes, c.listEscapes) << c.name << ": the key did not reach the list";
  }
  // The filter is a local object and ends with the test, while the list lives on until the window
  // goes.
  list->removeEventFilter(&listKeys);
}

// The same for a control of the window's own content (a pane's close
// button): a popup opened over the window takes the Escape, which closes
// it and leaves the pane.
TEST_F(KeyScopeTest, AWindowsEscapeWaitsWhileAPopupHoldsTheFocus) {
  int closes = 0;
  button({shortcut({K::escape()})}, &closes);
  // A list of times holds the focus itself, as a menu does.
  auto *list = new OverlayRoute(window_.get());
  // An OverlayRoute with the focus on itself, not on a child, has to block the keys beneath as
  // well. The focus policy lets it be focused like a control.
  list->setFocusPolicy(Qt::StrongFocus);
  list->setGeometry(window_->rect());
  list->show();
  list->setFocus();
  test::drainEvents();
  ASSERT_EQ(QApplication::focusWidget(), list);
  // Nothing in this test closes the list on Escape. The check is only that the button of the
  // window beneath does not run, so the list is deleted by hand afterwards.
  click(Qt::Key_Escape, Qt::NoModifier, list);
  EXPECT_EQ(closes, 0) << "the window's Escape ran under the popup";
  delete list;
  window_->setFocus();
  test::drainEvents();
  click(Qt::Key_Escape, Qt::NoModifier, window_.get());
  EXPECT_EQ(closes, 1) << "with the popup gone the window has its Escape again";
}

// A popup over the window that holds the focus (an event's popup, its list
// of times) takes every key: the view keys and arrows of the calendar
// beneath hear none; a window-wide scope that asks for them still does.
TEST_F(KeyScopeTest, APopupHoldingTheFocusTakesEveryKeyFromTheScopesBeneath) {
  std::vector<int> heard;
  // Builds options that differ only in bypassPopupAbove, so the scopes below differ in nothing
  // else but their place. Each key heard is logged and claimed.
  const auto listen = [&heard](bool windowWide) {
    KeyboardShortcutOptions o;
    o.bypassPopupAbove = windowWide;
    o.onKeyDown = [&heard](const KeyEvent &e) {
      heard.push_back(e.qtKey);
      return true;
    };
    return o;
  };
  auto *page = new QWidget(window_.get());
  window_->layout()->addWidget(page);
  page->show();
  KeyboardShortcut calendar(page, listen(false));
  auto *popup = new OverlayRoute(window_.get());
  popup->setFocusPolicy(Qt::StrongFocus);
  popup->setGeometry(window_->rect());
  popup->show();
  popup->setFocus();
  test::drainEvents();
  ASSERT_EQ(QApplication::focusWidget(), popup);
  // Digits, arrows and a letter are tried, since the rule covers every kind of key and not just
  // Escape. The scope is on page, which lies under the popup in the same window.
  for (int k : {int(Qt::Key_5), int(Qt::Key_1), int(Qt::Key_Right), int(Qt::Key_Left), int(Qt::Key_M)})
    click(k, Qt::NoModifier, popup);
  EXPECT_TRUE(heard.empty()) << heard.size() << " keys reached the page under the popup";

  KeyboardShortcut windowKeys(window_.get(), listen(true));
  click(Qt::Key_Equal, Qt::ControlModifier, popup);
  // QTest presses Ctrl before the main key, and the scope may log that too, so the list is
  // searched for the key instead of being compared whole.
  EXPECT_NE(std::find(heard.begin(), heard.end(), int(Qt::Key_Equal)), heard.end())
      << "the window-wide scope lost its keys";

  heard.clear();
  delete popup;
  window_->setFocus();
  test::drainEvents();
  click(Qt::Key_5, Qt::NoModifier, window_.get());
  EXPECT_FALSE(heard.empty()) << "with the popup gone the page hears its keys again";
}

TEST_F(KeyScopeTest, APlainMenuTakesItsOwnEscape) {
  int escapes = 0;
  button({shortcut({K::escape()})}, &escapes);
  QMenu menu(window_.get());
  menu.addAction(QStringLiteral("Week"));
  menu.addAction(QStringLiteral("Month"));
  // popup returns at once, unlike exec, so the test can go on and send keys while the menu is
  // open. The wait gives the window system up to three seconds to make it the active popup.
  menu.popup(window_->mapToGlobal(QPoint(10, 10)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == &menu; }, 3000));
  QTest::keyClick(&menu, Qt::Key_Escape);
  EXPECT_FALSE(menu.isVisible()) << "Escape did not close the menu";
  EXPECT_EQ(escapes, 0) << "the window's Escape ran under the menu";
  // The menu closes while the key is being clicked, yet its release must still clear the key. The
  // registry thus has to follow keys sent to a menu.
  EXPECT_TRUE(KeyRegistry::instance().heldKeys().isEmpty());
  click(Qt::Key_Escape, Qt::NoModifier, window_.get());
  EXPECT_EQ(escapes, 1) << "with the menu gone the window has its Escape again";
}

// Only the first letter is raised and later words are lowered, as in "Move To Inbox", but "AI"
// keeps its capitals.
TEST(SentenceCase, Words) {
  struct Case {
    const char *in, *out;
  } cases[] = {
      {"mark as done", "Mark as done"}, {"Move To Inbox", "Move to inbox"}, {"ask AI", "Ask AI"}, {"", ""}};
  for (const auto &c : cases)
    EXPECT_EQ(toSentenceCase(QString::fromUtf8(c.in)), QString::fromUtf8(c.out));
}

} // namespace

namespace {

// A key event as the platform sends it to the focused widget, scan code
// included (QTest leaves it 0).
void sendKey(QWidget *to, QEvent::Type type, int key, Qt::KeyboardModifiers mods, quint32 scanCode,
             const QString &text = QString()) {
  // The two zeros after the scan code are the native virtual key and native modifiers, which are
  // left blank. sendEvent returns after delivery, so the result can be checked straight away.
  QKeyEvent event(type, key, mods, scanCode, 0, 0, text);
  QApplication::sendEvent(to, &event);
}

// The release names a different key from the press, so removing held keys by name alone would
// leave the quote key down for good. Both ways of pairing the two are tried: by the same scan
// code, here 48, and without one.
TEST_F(KeyScopeTest, AKeyReleasedAsAnotherSymbolThanItTypedIsNoLongerHeld) {
  int escapes = 0;
  button({shortcut({K::escape()})}, &escapes);
  auto *focus = new QWidget(window_.get());
  focus->setFocusPolicy(Qt::StrongFocus);
  window_->layout()->addWidget(focus);
  focus->show();
  focus->setFocus();
  test::drainEvents();
  ASSERT_EQ(QApplication::focusWidget(), focus);
  struct Case {
    const char *name;
    quint32 shiftCode, quoteCode; // 0: the platform gave none
  } cases[] = {
      {"without scan codes", 0, 0},
      {"with scan codes", 50, 48},
  };
  for (const auto &c : cases) {
    escapes = 0;
    // Shift, then the quote key ('"'); Shift is let go first, so the quote
    // key comes up as '\''.
    sendKey(focus, QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, c.shiftCode);
    sendKey(focus, QEvent::KeyPress, Qt::Key_QuoteDbl, Qt::ShiftModifier, c.quoteCode, QStringLiteral("\""));
    // The modifiers are already empty on Shift's own release, and the quote key then comes up
    // without Shift, which is why it is now reported as an apostrophe.
    sendKey(focus, QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier, c.shiftCode);
    sendKey(focus, QEvent::KeyRelease, Qt::Key_Apostrophe, Qt::NoModifier, c.quoteCode, QStringLiteral("'"));
    EXPECT_TRUE(KeyRegistry::instance().heldKeys().isEmpty()) << c.name;
    // Sent to whichever widget has the focus now, asked for afresh on each pass.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(escapes, 1) << c.name << ": Escape alone still fires";
    KeyRegistry::instance().clearHeldKeys();
  }
}

// Ctrl let go where the application never saw it (a web view or a window
// being made had the keyboard): the next plain key is no command, while a
// key that really comes with Ctrl still is.
TEST_F(KeyScopeTest, AModifierTheNextKeySaysIsUpIsNoLongerHeld) {
  int closes = 0;
  button({shortcut({K::meta(), K::character('w')})}, &closes);
  auto *focus = new QWidget(window_.get());
  focus->setFocusPolicy(Qt::StrongFocus);
  window_->layout()->addWidget(focus);
  focus->show();
  focus->setFocus();
  test::drainEvents();
  ASSERT_EQ(QApplication::focusWidget(), focus);
  // Both rows press Ctrl and never release it. Only the modifiers that come with W differ, and
  // they overrule what the registry remembers: with none, the held Ctrl is dropped before matching
  // and W alone does not close.
  const struct {
    const char *name;
    Qt::KeyboardModifiers with;
    int closes;
  } cases[] = {
      {"w alone", Qt::NoModifier, 0},
      {"Ctrl+W", Qt::ControlModifier, 1},
  };
  for (const auto &c : cases) {
    closes = 0;
    sendKey(focus, QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier, 37);
    // No release of Ctrl reaches the application.
    sendKey(focus, QEvent::KeyPress, Qt::Key_W, c.with, 25, QStringLiteral("w"));
    sendKey(focus, QEvent::KeyRelease, Qt::Key_W, c.with, 25, QStringLiteral("w"));
    EXPECT_EQ(closes, c.closes) << c.name;
    // After Ctrl+W the command key is still held, because W's release also reported Ctrl as down.
    // After the plain W it is gone.
    EXPECT_EQ(KeyRegistry::instance().heldKeys().contains(K::meta()), bool(c.with & Qt::ControlModifier))
        << c.name;
    // The second row leaves Ctrl held on purpose, so it is cleared by hand before anything else
    // runs.
    KeyRegistry::instance().clearHeldKeys();
  }
}

// Once another application has the keyboard, the release of Ctrl may never arrive here. Held keys
// are therefore forgotten as soon as the application is deactivated, and a later plain key is not
// taken for a command.
TEST_F(KeyScopeTest, LosingTheApplicationFocusForgetsHeldKeys) {
  QTest::keyPress(target(), Qt::Key_Control);
  ASSERT_FALSE(KeyRegistry::instance().heldKeys().isEmpty());
  QEvent deactivate(QEvent::ApplicationDeactivate);
  QApplication::sendEvent(qApp, &deactivate);
  EXPECT_TRUE(KeyRegistry::instance().heldKeys().isEmpty());
}

} // namespace
