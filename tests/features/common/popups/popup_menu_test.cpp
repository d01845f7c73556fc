/*
 * Opens anchored menus in a shown window and checks where the box lands, how choosing a row runs
 * its trigger and closes the menu, and what a disabled or deleted menu does. The fixture makes its
 * window the main context, and the opened popups are routes on the main overlay layer, which
 * teardown pops again. Selection lists and the popup container are also built directly, without a
 * menu around them.
 */
#include "components/controls/keyboard/key_registry.h"
#include "config/theme/theme_context.h"
#include "features/common/popups/popup_menu.h"
#include "support/print_qstring.h"
#include "support/virtual_clock.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

class PopupMenuTest : public ::testing::Test {
protected:
  void SetUp() override {
    window_.resize(1000, 700);
    window_.show();
    QApplication::setActiveWindow(&window_);
    Utils::setMainContext(&window_);
    // Held keys live in a process-wide registry, so a key left down by an earlier test could spoil
    // the shortcut match here.
    KeyRegistry::instance().clearHeldKeys();
  }
  void TearDown() override {
    // The layer is looked up again on every pass, so the loop ends when nothing more pops and also
    // when there is no layer.
    while (OverlayLayer::main() && OverlayLayer::main()->maybePop()) {
    }
    Utils::setMainContext(nullptr);
    test::drainEvents();
  }
  // Places a 60 by 28 menu at (100, 100). Its bottom edge is at y 128, and the gap of 8 puts the
  // popup at y 136, the number the position checks use. The window is passed as parent, so tests
  // need not delete the menu.
  PopupMenu *menu(PopupMenuOptions options, MenuOpenTrigger trigger = MenuOpenTrigger::tap) {
    auto *anchor = new QLabel(QStringLiteral("More"));
    ZarizoButtonStyle style;
    style.width = 60;
    style.height = 28;
    auto *m = new PopupMenu(anchor, PopupMenuLocation::bottom, style, trigger, std::move(options), &window_);
    m->setGeometry(100, 100, 60, 28);
    m->show();
    test::drainEvents();
    return m;
  }
  // The cast gives null for a route that is no ContextMenu, which callers must check. The layer
  // itself is dereferenced, so it has to exist.
  ContextMenu *top() const { return qobject_cast<ContextMenu *>(OverlayLayer::main()->topRoute()); }
  // Declared before the window, so virtual time is in place before the window is built and until
  // after it is destroyed.
  test::ScopedVirtualClock clock_;
  QWidget window_;
};

// The trigger counts its runs through the captured pointer, so the counter must live as long as
// the trigger can still run.
ZarizoButtonKeyboardShortcut shortcut(const QString &title, LogicalKeyList keys, int *fired) {
  ZarizoButtonKeyboardShortcut s;
  s.itemTitle = title;
  s.keys = std::move(keys);
  s.onTrigger = [fired] {
    ++*fired;
    return true;
  };
  return s;
}

TEST_F(PopupMenuTest, WithoutPopupOrShortcutsAnEmptyBoxOpens) {
  PopupMenu *m = menu({});
  ContextMenu *opened = m->showPopup();
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->boxRect().height(), 0);
  EXPECT_EQ(opened->boxRect().width(), 320);
  EXPECT_EQ(opened->boxRect().topLeft(), QPointF(100, 136)) << "8 below the anchor";
}

TEST_F(PopupMenuTest, ClickingTheAnchorOpensBelowIt) {
  PopupMenu *m = menu({});
  QTest::mouseClick(m->button()->surface(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  test::drainEvents();
  ASSERT_NE(top(), nullptr);
  EXPECT_EQ(top()->boxRect().topLeft(), QPointF(100, 136));
}

TEST_F(PopupMenuTest, ShortcutMenuRowsByClickAndByKey) {
  int archived = 0;
  int deleted = 0;
  ZarizoButtonOptions options;
  options.shortcuts = {
      shortcut(QStringLiteral("Archive"), {LogicalKeyboardKey::character(QLatin1Char('e'))}, &archived),
      shortcut(QStringLiteral("Delete"), {LogicalKeyboardKey::backspace()}, &deleted)};
  PopupMenuOptions menuOptions;
  menuOptions.options = options;
  PopupMenu *m = menu(menuOptions);

  // Each way of choosing a row closes the menu and runs that row's trigger.
  const struct {
    const char *how;
    std::function<void(SelectionWidget *)> choose;
    // Running totals, not counts per case: the click raises deleted to 1, and the key then raises
    // archived to 1 while deleted stays at 1.
    int archived, deleted;
  } cases[] = {
      {"click", [](SelectionWidget *list) { list->rowButtons()[1]->onTap(); }, 0, 1},
      {"key",
       [](SelectionWidget *) {
         const auto key = LogicalKeyboardKey::character(QLatin1Char('e'));
         KeyRegistry::instance().dispatch({KeyEvent::Kind::down, key, Qt::Key_E, QStringLiteral("e")});
         // The up event keeps the registry from holding E as pressed after the case.
         KeyRegistry::instance().dispatch({KeyEvent::Kind::up, key, Qt::Key_E, QStringLiteral("e")});
       },
       1, 1},
  };
  for (const auto &c : cases) {
    // The row chosen in the case before closed its popup, so every case opens a new one.
    ContextMenu *opened = m->showPopup();
    ASSERT_NE(opened, nullptr);
    test::drainEvents();
    auto *list = opened->content()->findChild<SelectionWidget *>();
    // findChild searches descendants and not the object itself, so content that is itself the list
    // needs the cast.
    if (!list)
      list = qobject_cast<SelectionWidget *>(opened->content());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->rowButtons().size(), 2u);
    const auto labels = list->rowButtons()[0]->findChildren<QLabel *>();
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(labels[0]->text(), QStringLiteral("Archive"));
    EXPECT_EQ(labels[1]->text(), QStringLiteral("E"));
    EXPECT_EQ(list->rowButtons()[0]->height(), 36);
    c.choose(list);
    test::drainEvents();
    EXPECT_TRUE(opened->isClosed()) << c.how;
    EXPECT_EQ(archived, c.archived) << c.how;
    EXPECT_EQ(deleted, c.deleted) << c.how;
  }
}

TEST_F(PopupMenuTest, DisabledMenuClosesTheRouteItIsShownIn) {
  PopupMenuOptions inner;
  inner.enabled = false;
  inner.closeOnTapWhenDisabled = true;
  PopupMenuOptions outer;
  QPointer<PopupMenu> nested;
  // The nested menu comes into being when the outer popup is built, so the pointer stays null
  // until showPopup has run. The captures are references, so inner and nested must still be alive
  // then.
  outer.popup = [&] {
    auto *holder = new QWidget;
    holder->setFixedHeight(40);
    nested = new PopupMenu(new QLabel(QStringLiteral("Off")), PopupMenuLocation::bottom, {},
                           MenuOpenTrigger::tap, inner, holder);
    return holder;
  };
  PopupMenu *m = menu(outer);
  ContextMenu *opened = m->showPopup();
  test::drainEvents();
  ASSERT_FALSE(nested.isNull());
  EXPECT_EQ(nested->showPopup(), nullptr) << "a disabled menu opens nothing";
  // closeOnTapWhenDisabled turns this tap into closing the route around the nested menu, which is
  // the outer popup.
  nested->button()->onTap();
  EXPECT_TRUE(opened->isClosed());
}

// The menu is its popup's anchor: the popup goes with it, and sits below
// the menu wherever the menu is moved before it opens.
TEST_F(PopupMenuTest, ThePopupBelongsToTheMenu) {
  PopupMenu *m = menu({});
  m->move(300, 200);
  // A QPointer, because deleting the menu may delete the popup as well; the last check accepts a
  // deleted popup or a closed one.
  QPointer<ContextMenu> opened = m->showPopup();
  ASSERT_FALSE(opened.isNull());
  EXPECT_EQ(opened->boxRect().topLeft(), QPointF(300, 236));
  delete m;
  test::drainEvents();
  EXPECT_TRUE(opened.isNull() || opened->isClosed()) << "a popup outlives no anchor";
}

TEST_F(PopupMenuTest, SelectionRows) {
  // No item has the value -1, so it shows that onSelect has not run.
  int chosen = -1;
  SelectionWidget::Of<int> of;
  of.items = {1, 2, 3};
  of.current = 2;
  of.getTitle = [](const int &i) { return QStringLiteral("Item %1").arg(i); };
  // False for item 3 alone. Its row, at index 2, then has no animation and a plain arrow cursor,
  // and a tap on it does not reach onSelect.
  of.getChildSelectable = [](const int &i) -> std::optional<bool> { return i != 3; };
  of.onSelect = [&](const int &i) { chosen = i; };
  std::unique_ptr<SelectionWidget> list(of.build());
  list->show();
  test::drainEvents();
  const auto &rows = list->rowButtons();
  ASSERT_EQ(rows.size(), 3u);
  for (ZarizoButton *row : rows)
    EXPECT_EQ(row->height(), 40) << "default row height";
  EXPECT_TRUE(rows[1]->isSelected());
  EXPECT_FALSE(rows[0]->isSelected());
  EXPECT_EQ(rows[2]->animationType(), ZarizoButtonAnimationType::none);
  EXPECT_EQ(rows[2]->effectiveCursor(), Qt::ArrowCursor);
  rows[2]->onTap();
  EXPECT_EQ(chosen, -1) << "not selectable";
  rows[0]->onTap();
  EXPECT_EQ(chosen, 1);
}

TEST_F(PopupMenuTest, ContainerDefaultFill) {
  PopupMenuContainer container(new QWidget, 8);
  Utils::setThemeMode(ThemeMode::dark);
  EXPECT_EQ(container.fillColor(), ThemeContext::scrim());
  Utils::setThemeMode(ThemeMode::light);
  EXPECT_EQ(container.fillColor(), ThemeContext::outline());
  // The theme mode outlives the test, so it is not left on light.
  Utils::setThemeMode(ThemeMode::system);
  EXPECT_EQ(PopupMenu::popupShadow().size(), 1u);
  EXPECT_EQ(PopupMenu::popupShadow()[0].blurRadius, 12);
}

} // namespace
