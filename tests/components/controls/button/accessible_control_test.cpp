// What a screen reader finds in the kit's painted controls: read through
// QAccessible from the window down, as the platform's bridge reads it.
#include "components/controls/button/accessible_control.h"
#include "components/controls/button/zarizo_button.h"
#include "config/theme/theme_context.h"
#include "support/print_qstring.h"
#include "support/virtual_clock.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

// Qt caches the interface for each widget and owns it, so asking again gives the same pointer, and
// callers must not delete it.
QAccessibleInterface *nodeOf(QWidget *w) {
  return QAccessible::queryAccessibleInterface(w);
}

// A failed ASSERT here ends only this helper and not the calling test, so callers also check what
// the press did.
void press(QAccessibleInterface *node) {
  ASSERT_NE(node->actionInterface(), nullptr);
  ASSERT_TRUE(node->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
  node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

class AccessibleControlTest : public ::testing::Test {
protected:
  // The layout is installed first because button() adds to it, and the window is shown and drained
  // so that widgets added later get real geometry.
  void SetUp() override {
    window_ = std::make_unique<QWidget>();
    new QVBoxLayout(window_.get());
    window_->resize(300, 300);
    window_->show();
    test::drainEvents();
  }
  // Taps of all buttons made in one test add up in the same counter. A null child leaves the
  // button without content, for tests that draw a label or want no name. Draining at the end lets
  // the layout place the button before it is read or clicked.
  ZarizoButton *button(QWidget *child, ZarizoButtonOptions options = {}) {
    ZarizoButtonStyle style;
    style.width = 80;
    style.height = 30;
    auto *b = new ZarizoButton(style, ZarizoButtonAnimationType::scaleAndOpacity, window_.get());
    if (child)
      b->setChild(child);
    b->setOptions(options);
    b->setOnTap([this] { ++taps_; });
    window_->layout()->addWidget(b);
    b->show();
    test::drainEvents();
    return b;
  }
  // Declared before the window so that it is destroyed after it.
  test::ScopedVirtualClock clock_;
  std::unique_ptr<QWidget> window_;
  int taps_ = 0;
};

// The cases fix which source of a name wins. The tooltip and the shortcut title both beat the
// label "icon" inside the button; without them the texts of the labels within are joined with a
// comma, stripped of markup, and a label the button draws itself serves as well.
TEST_F(AccessibleControlTest, AButtonIsNamedByItsTooltipItsShortcutOrItsWords) {
  ZarizoButtonOptions titled;
  titled.message = QStringLiteral("Search mail");
  ZarizoButtonOptions shortcut;
  ZarizoButtonKeyboardShortcut s;
  s.title = QStringLiteral("Mail");
  s.keys = {LogicalKeyboardKey::meta(), LogicalKeyboardKey::character(QLatin1Char('3'))};
  shortcut.shortcuts.push_back(s);
  auto *words = new QWidget;
  auto *row = new QVBoxLayout(words);
  row->addWidget(new QLabel(QStringLiteral("Compose")));
  row->addWidget(new QLabel(QStringLiteral("<b>now</b>")));
  ZarizoButton *drawn = button(nullptr);
  drawn->setLabel(QStringLiteral("1 hour"), TextStyle{}, QColor(Qt::black));
  ZarizoButton *redrawn = button(nullptr);
  redrawn->setLabel(QStringLiteral("None"), TextStyle{}, QColor(Qt::black));
  // Changes the text after the label was set, so the name must come from the current text and not
  // the first one.
  redrawn->setLabelText(QStringLiteral("Inbox, Work"));
  struct Case {
    const char *what;
    ZarizoButton *button;
    const char *name;
  } cases[] = {
      {"tooltip", button(new QLabel(QStringLiteral("icon")), titled), "Search mail"},
      {"shortcut title", button(new QLabel(QStringLiteral("icon")), shortcut), "Mail"},
      {"its labels", button(words), "Compose, now"},
      {"the label it draws", drawn, "1 hour"},
      {"the label's new text", redrawn, "Inbox, Work"},
      {"nothing to read", button(nullptr), ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    QAccessibleInterface *node = nodeOf(c.button);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role(), QAccessible::Button);
    EXPECT_EQ(node->text(QAccessible::Name), QString::fromUtf8(c.name));
    // The words inside are the name, not nodes of their own.
    EXPECT_EQ(node->childCount(), 0);
  }
  // The keys that press it are the description.
  EXPECT_TRUE(nodeOf(cases[1].button)->text(QAccessible::Description).contains(QStringLiteral("3")));
}

TEST_F(AccessibleControlTest, AButtonReadsItsStatesAndPressesAsATap) {
  ZarizoButton *b = button(new QLabel(QStringLiteral("Home")));
  // Fetched once and kept: the later checks show that the node reads the button's present state
  // each time it is asked.
  QAccessibleInterface *node = nodeOf(b);
  EXPECT_FALSE(node->state().selected);
  b->setSelected(true);
  EXPECT_TRUE(node->state().selected);
  EXPECT_TRUE(node->state().selectable);
  press(node);
  EXPECT_EQ(taps_, 1);
  b->setButtonEnabled(false);
  EXPECT_TRUE(node->state().disabled);
  EXPECT_TRUE(node->actionInterface()->actionNames().isEmpty());
  // Called directly, because press() would already fail on the empty list of actions. A reader may
  // hold on to an action from before the button was disabled, so the call itself must do nothing.
  node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(taps_, 1) << "a disabled button does not press";
}

TEST_F(AccessibleControlTest, TabReachesOnlyTheButtonsPutInItsOrderAndSpaceOrReturnPressesThem) {
  auto *field = new QLineEdit(window_.get());
  window_->layout()->addWidget(field);
  ZarizoButton *inOrder = button(new QLabel(QStringLiteral("Compose")));
  ZarizoButton *outOfOrder = button(new QLabel(QStringLiteral("Other")));
  // Tab focus without click focus: the button joins the Tab order, yet a mouse click does not take
  // the keyboard from the field. The other button keeps its default and cannot be focused.
  inOrder->setFocusPolicy(Qt::TabFocus);
  window_->activateWindow();
  field->setFocus();
  test::drainEvents();
  QTest::keyClick(field, Qt::Key_Tab);
  ASSERT_TRUE(inOrder->hasFocus());
  EXPECT_TRUE(nodeOf(inOrder)->state().focusable);
  EXPECT_TRUE(nodeOf(inOrder)->state().focused);
  EXPECT_FALSE(nodeOf(outOfOrder)->state().focusable);
  for (Qt::Key k : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter})
    QTest::keyClick(inOrder, k);
  EXPECT_EQ(taps_, 3);
  // A click leaves the focus where it was.
  field->setFocus();
  // The click goes to the painted surface inside the button. It is the fourth tap after the three
  // keys, and the field must still hold the focus.
  QTest::mouseClick(inOrder->surface(), Qt::LeftButton);
  EXPECT_EQ(taps_, 4);
  EXPECT_TRUE(field->hasFocus());
}

// Where the keyboard is shows on every button, a button filled with the
// ring's own colour (a chosen chip, a "Connect" button) too: the ring's
// pixels stand out from the button's fill and from the page behind it, in
// either brightness.
TEST_F(AccessibleControlTest, TheFocusRingShowsOnAnyFill) {
  ThemeContext::install();
  // Largest difference in any one of red, green and blue, from 0 to 255. The checks ask for more
  // than 60, so a ring that differs from its surroundings by a slight shade fails.
  const auto apart = [](const QColor &a, const QColor &b) {
    return std::max(
        {std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
  };
  for (const Brightness brightness : {Brightness::light, Brightness::dark})
    for (const bool filled : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << (brightness == Brightness::dark ? "dark" : "light") << (filled ? " filled" : " plain"));
      ThemeContext::setPlatformBrightnessOverride(brightness);
      const QColor page = ThemeContext::background();
      QPalette palette = window_->palette();
      palette.setColor(QPalette::Window, page);
      window_->setPalette(palette);
      window_->setAutoFillBackground(true);
      ZarizoButtonStyle style;
      style.width = 80;
      style.height = 30;
      style.borderRadius = CornerRadii::circular(6);
      if (filled)
        style.backgroundColor = ThemeContext::primary();
      auto *b = new ZarizoButton(style, ZarizoButtonAnimationType::scale, window_.get());
      window_->layout()->addWidget(b);
      b->setFocusPolicy(Qt::TabFocus);
      b->show();
      test::drainEvents();
      // Grabs the window and not the button, so that the page behind shows through wherever the
      // button paints nothing.
      const auto shot = [&] {
        return window_->grab(QRect(b->surface()->mapTo(window_.get(), QPoint()), b->surface()->size()))
            .toImage();
      };
      const QImage rest = shot();
      window_->activateWindow();
      b->setFocus(Qt::TabFocusReason);
      test::drainEvents();
      ASSERT_TRUE(b->hasFocus());
      const QImage focused = shot();
      // The ring runs along the edge: half way down its left side.
      const QPoint edge(1, rest.height() / 2);
      const QColor ring = focused.pixelColor(edge);
      EXPECT_GT(apart(ring, page), 60) << ring.name().toStdString() << " on " << page.name().toStdString();
      EXPECT_GT(apart(ring, rest.pixelColor(edge)), 60) << ring.name().toStdString();
      // A plain button has no background colour set, so there is nothing to compare or dereference
      // in that case.
      if (filled) {
        EXPECT_GT(apart(ring, *style.backgroundColor), 60) << ring.name().toStdString();
      }
      // Removes the button so that the next round lays out a single one in the same window.
      delete b;
    }
  // The override is set through a static call and would otherwise stay in force for later tests.
  ThemeContext::setPlatformBrightnessOverride(std::nullopt);
}

TEST_F(AccessibleControlTest, ADescribedWidgetIsReadAsDescribedAndTellsOfChanges) {
  auto *row = new QWidget(window_.get());
  row->resize(100, 20);
  int presses = 0;
  AccessibleControl box;
  box.role = QAccessible::CheckBox;
  box.name = QStringLiteral("Write the report");
  // Setting this at all, even to false, is what makes the control checkable; the state below is
  // checkable but not checked.
  box.checked = false;
  box.press = [&] { ++presses; };
  setAccessibleControl(row, box);
  QAccessibleInterface *node = nodeOf(row);
  EXPECT_EQ(node->role(), QAccessible::CheckBox);
  EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Write the report"));
  EXPECT_TRUE(node->state().checkable);
  EXPECT_FALSE(node->state().checked);
  press(node);
  EXPECT_EQ(presses, 1);
  box.checked = true;
  // The widget works from the description handed over, so the changed box is set again. The node
  // must stay the same, because a reader may still hold the earlier pointer.
  setAccessibleControl(row, box);
  EXPECT_TRUE(nodeOf(row)->state().checked) << "the same node reads the new description";
  EXPECT_EQ(nodeOf(row), node);
}

TEST_F(AccessibleControlTest, APaintedListReadsEachEntryInItsPlace) {
  auto *list = new QWidget(window_.get());
  window_->layout()->addWidget(list);
  list->setFixedSize(200, 120);
  test::drainEvents();
  std::vector<QString> pressed;
  // The entries are painted areas without widgets of their own, each 50 high in a list 120 high.
  // The third covers 100 to 150 and is cut off at the bottom, but still does not count as
  // offscreen.
  std::vector<PaintedEntry> painted(3);
  const char *names[] = {"Today", "Lunch with Ana, 12:00", "Invoice, 9:10"};
  for (int i = 0; i < 3; ++i) {
    painted[std::size_t(i)].role = i == 0 ? QAccessible::Heading : QAccessible::ListItem;
    painted[std::size_t(i)].rect = QRect(0, i * 50, 200, 50); // the last reaches past the bottom
    painted[std::size_t(i)].name = QString::fromLatin1(names[i]);
    // The heading gets neither a selection nor a press, and its node therefore offers no actions.
    if (i > 0) {
      painted[std::size_t(i)].selected = i == 1;
      // The index and the name table are captured by value because the loop variable is gone when
      // the entry is pressed; the result list is taken by reference.
      painted[std::size_t(i)].press = [&pressed, i, names] {
        pressed.push_back(QString::fromLatin1(names[i]));
      };
    }
  }
  AccessibleControl c;
  c.role = QAccessible::List;
  c.name = QStringLiteral("Inbox");
  // Returns the entries as they are at the time of asking, so the later erase shows up without
  // describing the list again.
  c.entries = [&] { return painted; };
  setAccessibleControl(list, c);
  QAccessibleInterface *node = nodeOf(list);
  ASSERT_EQ(node->childCount(), 3);
  EXPECT_EQ(node->role(), QAccessible::List);
  QAccessibleInterface *lunch = node->child(1);
  EXPECT_EQ(lunch->role(), QAccessible::ListItem);
  EXPECT_EQ(lunch->text(QAccessible::Name), QStringLiteral("Lunch with Ana, 12:00"));
  EXPECT_TRUE(lunch->state().selected);
  EXPECT_EQ(lunch->parent(), node);
  EXPECT_EQ(node->indexOfChild(lunch), 1);
  // Entry rectangles are relative to the list, while the node reports screen coordinates, which is
  // also what childAt expects.
  EXPECT_EQ(lunch->rect(), QRect(list->mapToGlobal(QPoint(0, 50)), QSize(200, 50)));
  EXPECT_EQ(node->childAt(lunch->rect().center().x(), lunch->rect().center().y()), lunch);
  EXPECT_FALSE(node->child(2)->state().offscreen) << "partly shown";
  press(lunch);
  EXPECT_EQ(pressed, std::vector<QString>{QStringLiteral("Lunch with Ana, 12:00")});
  EXPECT_EQ(node->child(0)->actionInterface()->actionNames(), QStringList());
  // Fewer entries: the node past the end is gone, the others read anew.
  painted.erase(painted.begin());
  // With the heading erased the indexes move down by one: the invoice is now child 1, and asking
  // for child 2 gives null.
  EXPECT_EQ(node->childCount(), 2);
  EXPECT_EQ(node->child(1)->text(QAccessible::Name), QStringLiteral("Invoice, 9:10"));
  EXPECT_EQ(node->child(2), nullptr);
}

TEST_F(AccessibleControlTest, AListOfWidgetRowsReadsTheRowsItsOwnerDescribes) {
  auto *list = new QWidget(window_.get());
  std::vector<QWidget *> rows;
  for (const char *name : {"general", "random"}) {
    // A row built of wrappers: the described widget inside is the row read.
    auto *wrapper = new QWidget(list);
    // Puts the described widget two levels below the wrapper, so finding it takes more than a look
    // at direct children.
    auto *inner = new QWidget(new QWidget(wrapper));
    AccessibleControl row;
    row.role = QAccessible::ListItem;
    row.name = QString::fromLatin1(name);
    // True for the first row alone, since the vector is filled at the end of each pass.
    row.selected = rows.empty();
    // Names the list as the accessible parent. By widget parentage it would be the undescribed
    // wrapper in between, and parent() would disagree with the list's own children.
    row.container = list;
    setAccessibleControl(inner, row);
    rows.push_back(wrapper);
  }
  AccessibleControl c;
  c.role = QAccessible::List;
  // Hands over the outer rows through readableRow, which swaps each for the described widget
  // inside; the order given here is the order of the children.
  c.items = [&] {
    QList<QWidget *> out;
    for (QWidget *r : rows)
      out << readableRow(r);
    return out;
  };
  setAccessibleControl(list, c);
  QAccessibleInterface *node = nodeOf(list);
  ASSERT_EQ(node->childCount(), 2);
  EXPECT_EQ(node->child(1)->text(QAccessible::Name), QStringLiteral("random"));
  EXPECT_EQ(node->child(1)->parent(), node);
  EXPECT_EQ(node->indexOfChild(node->child(1)), 1);
  EXPECT_TRUE(node->child(0)->state().selected);
  // A wrapper with nothing described inside is read as itself.
  auto *plain = new QWidget(list);
  EXPECT_EQ(readableRow(plain), plain);
}

} // namespace
