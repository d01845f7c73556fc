#include "components/controls/master_detail/resizable_pair.h"
#include "components/controls/side_pane/side_pane.h"
#include "components/controls/side_pane/side_pane_scaffold.h"
#include "support/virtual_clock.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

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
  return {leaf("inbox", 3), leaf("sent", 0), more, leaf("trash")};
}

struct PaneFixture {
  explicit PaneFixture(QString selected = QStringLiteral("inbox")) {
    SidePaneOptions o;
    o.items = mailItems();
    o.selectedRoute = selected;
    o.onSelected = [this](const SidePaneItem &item) { chosen.push_back(item.route); };
    o.keysLive = [] { return true; };
    pane = std::make_unique<SidePane>(std::move(o));
    pane->resize(180, 400);
    pane->show();
    test::drainEvents();
  }
  std::unique_ptr<SidePane> pane;
  std::vector<QString> chosen;
};

TEST(SidePane, ExpandAllListsTheLeavesInOrder) {
  std::vector<QString> routes;
  for (const SidePaneItem &item : SidePane::expandAll(mailItems()))
    routes.push_back(item.route);
  EXPECT_EQ(routes, (std::vector<QString>{"inbox", "sent", "drafts", "spam", "trash"}));
}

TEST(SidePane, AltArrowsMoveTheSelection) {
  const auto alt = Qt::AltModifier;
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
    EXPECT_EQ(f.pane->handleKey(c.key, c.modifiers), c.to != nullptr) << c.from;
    if (c.to) {
      EXPECT_EQ(f.pane->currentRoute(), QString::fromLatin1(c.to));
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
  QTest::keyClick(f.pane.get(), Qt::Key_Down, Qt::AltModifier);
  EXPECT_EQ(f.pane->currentRoute(), QStringLiteral("sent"));
}

TEST(SidePane, SelectionInsideAGroupOpensIt) {
  PaneFixture f;
  EXPECT_FALSE(f.pane->isGroupOpen(QStringLiteral("more")));
  EXPECT_FALSE(f.pane->tileFor(QStringLiteral("drafts"))->isVisible());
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
    EXPECT_EQ(c.item.badgeText(), c.badge);
  }
}

TEST(SidePaneScaffold, SideBarDragsWithinItsBounds) {
  struct Case {
    int dragTo;
    int width;
  } cases[] = {{60, 120}, {300, 240}, {200, 200}};
  for (const Case &c : cases) {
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
    EXPECT_EQ(reported.back(), c.width);
    EXPECT_EQ(scaffold.body()->geometry().left(), c.width + 2);
  }
}

} // namespace
