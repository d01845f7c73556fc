/*
 * Checks a side pane of mail folders, in which leaves are selected by keys, clicks or
 * accessibility actions and a group opens to show its children. PaneFixture shows such a pane and
 * records the routes reported through onSelected, so that tests can compare the reports with the
 * pane's own current route. Other tests cover the titles and badges of items, the scaffold that
 * sets the pane beside a body with a movable divider, and what a screen reader and the Tab key
 * meet.
 */
#include "components/controls/master_detail/resizable_pair.h"
#include "components/controls/side_pane/side_pane.h"
#include "components/controls/side_pane/side_pane_scaffold.h"
#include "support/print_qstring.h"
#include "support/virtual_clock.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

// The title is the route in capitals, which is why the tests expect INBOX for inbox. A badge left
// unset is not the same input as a badge of 0.
SidePaneItem leaf(const char *route, std::optional<int> badge = std::nullopt) {
  SidePaneItem item;
  item.route = QString::fromLatin1(route);
  item.title = item.route.toUpper();
  item.badgeCount = badge;
  return item;
}

// inbox, sent, More (drafts, spam), trash
std::vector<SidePaneItem> mailItems() {
  SidePaneItem more;
  more.route = QStringLiteral("more");
  more.title = QStringLiteral("More");
  more.expandedTitle = QStringLiteral("Less");
  more.children = {leaf("drafts"), leaf("spam")};
  // Tests rely on this order: the group is at index 2, both in this vector and among the rows a
  // screen reader gets.
  return {leaf("inbox", 3), leaf("sent", 0), more, leaf("trash")};
}

struct PaneFixture {
  explicit PaneFixture(QString selected = QStringLiteral("inbox")) {
    SidePaneOptions o;
    o.items = mailItems();
    o.selectedRoute = selected;
    // The callback keeps a pointer to this fixture, so the fixture must stay where it was built;
    // the tests hold it as a local.
    o.onSelected = [this](const SidePaneItem &item) { chosen.push_back(item.route); };
    o.keysLive = [] { return true; };
    pane = std::make_unique<SidePane>(std::move(o));
    pane->resize(180, 400);
    pane->show();
    // Whatever the first show posted is done before the test body starts.
    test::drainEvents();
  }
  std::unique_ptr<SidePane> pane;
  std::vector<QString> chosen;
};

TEST(SidePane, ExpandAllListsTheLeavesInOrder) {
  std::vector<QString> routes;
  for (const SidePaneItem &item : SidePane::expandAll(mailItems()))
    routes.push_back(item.route);
  // The group itself is missing from the result; its two children stand in its place.
  EXPECT_EQ(routes, (std::vector<QString>{"inbox", "sent", "drafts", "spam", "trash"}));
}

TEST(SidePane, AltArrowsMoveTheSelection) {
  const auto alt = Qt::AltModifier;
  // Moves go through the flattened leaves without wrapping at the ends. A route that is no leaf
  // acts like a position before the first: Down gives the first leaf, and Up has nowhere to go.
  struct Case {
    const char *from;
    int key;
    Qt::KeyboardModifiers modifiers;
    const char *to; // nullptr: not handled
  } cases[] = {
      {"inbox", Qt::Key_Down, alt, "sent"},
      {"sent", Qt::Key_Down, alt, "drafts"}, // into the closed group
      {"spam", Qt::Key_Down, alt, "trash"},
      {"trash", Qt::Key_Down, alt, nullptr}, // the last leaf
      {"inbox", Qt::Key_Up, alt, nullptr},   // the first leaf
      {"drafts", Qt::Key_Up, alt, "sent"},
      {"inbox", Qt::Key_Down, alt | Qt::ShiftModifier, nullptr}, // three keys held
      {"inbox", Qt::Key_Down, Qt::NoModifier, nullptr},
      {"inbox", Qt::Key_Down, Qt::ControlModifier, nullptr},
      {"more", Qt::Key_Down, alt, "inbox"}, // no leaf has the route: the first
      {"more", Qt::Key_Up, alt, nullptr},
  };
  for (const Case &c : cases) {
    PaneFixture f(QString::fromLatin1(c.from));
    // The return value tells whether the key was used. An unused key must leave the route as it
    // was and report nothing.
    EXPECT_EQ(f.pane->handleKey(c.key, c.modifiers), c.to != nullptr) << c.from;
    if (c.to) {
      EXPECT_EQ(f.pane->currentRoute(), QString::fromLatin1(c.to));
      // One move makes one report, so an owner is not told twice of the same selection.
      ASSERT_EQ(f.chosen.size(), 1u);
      EXPECT_EQ(f.chosen[0], QString::fromLatin1(c.to));
    } else {
      EXPECT_EQ(f.pane->currentRoute(), QString::fromLatin1(c.from));
      EXPECT_TRUE(f.chosen.empty());
    }
  }
}

TEST(SidePane, KeysReachTheSideBarThroughTheWindow) {
  PaneFixture f(QStringLiteral("inbox"));
  f.pane->activateWindow();
  f.pane->setFocus();
  // Unlike the direct handleKey calls above, this key goes through Qt's event delivery, so it also
  // covers the way from the widget to the handler.
  QTest::keyClick(f.pane.get(), Qt::Key_Down, Qt::AltModifier);
  EXPECT_EQ(f.pane->currentRoute(), QStringLiteral("sent"));
}

TEST(SidePane, SelectionInsideAGroupOpensIt) {
  PaneFixture f;
  EXPECT_FALSE(f.pane->isGroupOpen(QStringLiteral("more")));
  // A closed group hides its tiles but keeps them, so tileFor returns one even here.
  EXPECT_FALSE(f.pane->tileFor(QStringLiteral("drafts"))->isVisible());
  // Two moves are needed: the first goes from inbox to sent, the second to drafts, the first leaf
  // inside the group.
  f.pane->handleKey(Qt::Key_Down, Qt::AltModifier);
  f.pane->handleKey(Qt::Key_Down, Qt::AltModifier);
  EXPECT_EQ(f.pane->currentRoute(), QStringLiteral("drafts"));
  EXPECT_TRUE(f.pane->isGroupOpen(QStringLiteral("more")));
  EXPECT_TRUE(f.pane->tileFor(QStringLiteral("drafts"))->isVisible());
  // The owner moving the selection elsewhere keeps the group open; a click closes it.
  f.pane->setSelectedRoute(QStringLiteral("trash"));
  EXPECT_EQ(f.pane->currentRoute(), QStringLiteral("trash"));
  EXPECT_TRUE(f.pane->isGroupOpen(QStringLiteral("more")));
  QTest::mouseClick(f.pane->tileFor(QStringLiteral("more")), Qt::LeftButton);
  EXPECT_FALSE(f.pane->isGroupOpen(QStringLiteral("more")));
}

TEST(SidePane, ClickOnALeafSelectsIt) {
  PaneFixture f;
  QTest::mouseClick(f.pane->tileFor(QStringLiteral("trash")), Qt::LeftButton);
  EXPECT_EQ(f.pane->currentRoute(), QStringLiteral("trash"));
  EXPECT_EQ(f.chosen, (std::vector<QString>{"trash"}));
  // After the click the new selection has a tooltip and the former one has none.
  EXPECT_FALSE(f.pane->tileFor(QStringLiteral("trash"))->toolTip().isEmpty());
  EXPECT_TRUE(f.pane->tileFor(QStringLiteral("inbox"))->toolTip().isEmpty());
}

TEST(SidePaneItem, TitleAndBadgeShown) {
  SidePaneItem more = mailItems()[2];
  SidePaneItem compact = more;
  compact.compact = true;
  struct Case {
    SidePaneItem item;
    bool open;
    QString title;
    std::optional<QString> badge;
  } cases[] = {
      {more, false, "More", std::nullopt},
      {more, true, "Less", std::nullopt},
      {compact, true, "More", std::nullopt}, // compact entries keep their title
      {leaf("inbox", 3), false, "INBOX", QString("3")},
      {leaf("sent", 0), false, "SENT", std::nullopt}, // 0 shows no pill
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.item.shownTitle(c.open), c.title);
    // An unset badge and a badge of 0 both come out as no text at all, not as an empty string.
    EXPECT_EQ(c.item.badgeText(), c.badge);
  }
}

TEST(SidePaneScaffold, SideBarDragsWithinItsBounds) {
  // A drag to 60 stops at 120 and one to 300 at 240; 200 lies between these bounds and is taken as
  // it is.
  struct Case {
    int dragTo;
    int width;
  } cases[] = {{60, 120}, {300, 240}, {200, 200}};
  for (const Case &c : cases) {
    // Declared before the scaffold, whose callback refers to it, so it is still there while the
    // scaffold is destroyed.
    std::vector<double> reported;
    SidePaneScaffoldOptions o;
    SidePaneOptions paneOptions;
    paneOptions.items = mailItems();
    o.sideBar = new SidePane(std::move(paneOptions));
    o.body = new QLabel(QStringLiteral("body"));
    o.sidebarWidth = 180;
    o.onResize = [&reported](double w) { reported.push_back(w); };
    SidePaneScaffold scaffold(std::move(o));
    scaffold.resize(800, 400);
    scaffold.show();
    EXPECT_EQ(scaffold.sideBar()->width(), 180);
    scaffold.pair()->dragDividerTo(c.dragTo);
    EXPECT_EQ(scaffold.sideBar()->width(), c.width);
    ASSERT_FALSE(reported.empty());
    // The callback gets the width after limiting, not the place dragged to: a drag to 60 reports
    // 120.
    EXPECT_EQ(reported.back(), c.width);
    // The body starts 2 after the pane's edge, so a width of 240 puts it at 242.
    EXPECT_EQ(scaffold.body()->geometry().left(), c.width + 2);
  }
}

// What a screen reader reads of the pane: one list of the entries shown,
// each "name: marks".
std::vector<QString> readRows(SidePane &pane) {
  std::vector<QString> rows;
  QAccessibleInterface *list = QAccessible::queryAccessibleInterface(&pane);
  // The children are the entries shown at the moment: 4 rows while the group is closed and 6 once
  // it is open.
  for (int i = 0; i < list->childCount(); ++i) {
    QAccessibleInterface *row = list->child(i);
    // Marks come in a fixed order, each with a space after it, and the last space is trimmed. An
    // entry without marks therefore reads as its name, a colon and one space.
    QString marks;
    if (row->state().selected)
      marks += QStringLiteral("selected ");
    if (row->state().expandable)
      marks += row->state().expanded ? QStringLiteral("open ") : QStringLiteral("closed ");
    if (row->state().focusable)
      marks += QStringLiteral("tab ");
    if (!row->text(QAccessible::Description).isEmpty())
      marks += row->text(QAccessible::Description) + QLatin1Char(' ');
    rows.push_back(row->text(QAccessible::Name) + QStringLiteral(": ") + marks.trimmed());
  }
  return rows;
}

TEST(SidePaneAccessibility, ItIsReadAsAListOfItsEntriesWithTheirStates) {
  PaneFixture f;
  f.pane->setAccessibleName(QStringLiteral("Mail folders"));
  QAccessibleInterface *list = QAccessible::queryAccessibleInterface(f.pane.get());
  EXPECT_EQ(list->role(), QAccessible::List);
  EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("Mail folders"));
  using Rows = std::vector<QString>;
  // The selected entry alone is in the Tab order; a closed group hides its entries.
  EXPECT_EQ(readRows(*f.pane), (Rows{"INBOX: selected tab 3", "SENT: ", "More: closed", "TRASH: "}));
  QAccessibleInterface *more = list->child(2);
  EXPECT_EQ(more->role(), QAccessible::ListItem);
  EXPECT_EQ(more->parent(), list);
  EXPECT_EQ(list->indexOfChild(more), 2);
  // Pressing a group toggles it and selects nothing: its title becomes Less, and the two children
  // appear between it and TRASH.
  more->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(readRows(*f.pane),
            (Rows{"INBOX: selected tab 3", "SENT: ", "Less: open", "DRAFTS: ", "SPAM: ", "TRASH: "}));
  // With the group open, index 4 is SPAM, after INBOX, SENT, Less and DRAFTS. While it was closed
  // the last index was 3.
  list->child(4)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(f.chosen, std::vector<QString>{"spam"});
  // The Tab stop stays where the focus is (the window gave it to the first
  // entry when it showed).
  EXPECT_EQ(readRows(*f.pane)[4], QStringLiteral("SPAM: selected"));
  EXPECT_EQ(readRows(*f.pane)[0], QStringLiteral("INBOX: tab 3"));
}

TEST(SidePaneAccessibility, TheArrowsWalkTheEntriesAndReturnOrSpaceChoosesOne) {
  PaneFixture f;
  // The field is a child of the pane but no entry of its list. It gives Tab a place to come from
  // and, at the end, a place to go to.
  auto *field = new QLineEdit(f.pane.get());
  field->show();
  f.pane->activateWindow();
  field->setFocus();
  test::drainEvents();
  QTest::keyClick(field, Qt::Key_Tab);
  QWidget *inbox = f.pane->tileFor(QStringLiteral("inbox"));
  ASSERT_EQ(QApplication::focusWidget(), inbox) << "Tab lands on the open folder";
  // Up on the first entry stays there. Right on the closed group opens it but keeps the focus, so
  // the next Down reaches drafts and not trash.
  struct Step {
    Qt::Key key;
    const char *focused;
  } steps[] = {{Qt::Key_Up, "inbox"},   {Qt::Key_Down, "sent"},   {Qt::Key_Down, "more"},
               {Qt::Key_Right, "more"}, {Qt::Key_Down, "drafts"}, {Qt::Key_Down, "spam"},
               {Qt::Key_Up, "drafts"}};
  for (const Step &s : steps) {
    // The key goes to whichever widget has the focus now, as from a real keyboard, so a step
    // builds on the one before.
    QTest::keyClick(QApplication::focusWidget(), s.key);
    EXPECT_EQ(QApplication::focusWidget(), f.pane->tileFor(QString::fromLatin1(s.focused))) << s.focused;
  }
  EXPECT_TRUE(f.pane->isGroupOpen(QStringLiteral("more"))) << "Right opens the group";
  EXPECT_TRUE(f.chosen.empty()) << "the arrows only move the focus";
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  // The list is compared as a whole, so an earlier report caused by an arrow would fail here as
  // well.
  EXPECT_EQ(f.chosen, std::vector<QString>{"drafts"});
  QTest::keyClick(f.pane->tileFor(QStringLiteral("drafts")), Qt::Key_Down);
  // Down has moved the focus from drafts to spam, and Space chooses spam just as Return chose
  // drafts.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  EXPECT_EQ(f.chosen, (std::vector<QString>{"drafts", "spam"}));
  // Only the focused entry is in the Tab order: Tab leaves the list.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), field);
}

} // namespace
