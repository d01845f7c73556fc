// A new user with a screen reader: every node that shows on each tab, the
// controls the Tab key reaches, and a task ticked through its check box's
// own action.
#include "reader_walk.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace zarizo::test {
namespace {

struct Node {
  QString role, name, description;
  bool showing = false, focusable = false, selected = false, checked = false;
  QStringList actions;
  int children = 0;
  QList<int> path; // child indices from the window
};

struct TabRead {
  QString tab;
  std::vector<Node> nodes;
  QStringList tabStops; // "role: name" of each control the Tab key reached
};

Node nodeOf(const QJsonObject &o) {
  Node n;
  n.role = o.value(QStringLiteral("role")).toString();
  n.name = o.value(QStringLiteral("name")).toString();
  n.description = o.value(QStringLiteral("description")).toString();
  const QJsonObject s = o.value(QStringLiteral("states")).toObject();
  n.showing = s.value(QStringLiteral("showing")).toBool();
  n.focusable = s.value(QStringLiteral("focusable")).toBool();
  n.selected = s.value(QStringLiteral("selected")).toBool();
  n.checked = s.value(QStringLiteral("checked")).toBool();
  for (const QJsonValue &a : o.value(QStringLiteral("actions")).toArray())
    n.actions << a.toString();
  n.children = o.value(QStringLiteral("children")).toInt();
  for (const QJsonValue &i : o.value(QStringLiteral("path")).toArray())
    n.path << i.toInt();
  return n;
}

class ScreenReaderJourney : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    missing_ = readerWalkMissing();
    if (missing_)
      return;
    reads_ = new std::vector<TabRead>(readEveryTab());
  }
  static void TearDownTestSuite() {
    delete reads_;
    reads_ = nullptr;
  }

  // Starts the program on a bus of its own and reads it.
  static std::vector<TabRead> readEveryTab() {
    const QJsonObject result = readTheProgram(QStringLiteral("screen-reader"),
                                              {QStringLiteral("--tick-tab"), QStringLiteral("Task"),
                                               QStringLiteral("--then-open"), QStringLiteral("Completed")});
    std::vector<TabRead> reads;
    for (const QJsonValue &t : result.value(QStringLiteral("tabs")).toArray()) {
      TabRead read;
      read.tab = t.toObject().value(QStringLiteral("tab")).toString();
      for (const QJsonValue &n : t.toObject().value(QStringLiteral("nodes")).toArray())
        read.nodes.push_back(nodeOf(n.toObject()));
      for (const QJsonValue &s : t.toObject().value(QStringLiteral("tabStops")).toArray())
        read.tabStops << s.toObject().value(QStringLiteral("role")).toString() + QStringLiteral(": ") +
                             s.toObject().value(QStringLiteral("name")).toString();
      reads.push_back(std::move(read));
    }
    // Last, on the task tab: the first task ticked through its check box's
    // own action, then the Completed list opened the same way.
    const QJsonObject tick = result.value(QStringLiteral("tick")).toObject();
    TabRead ticked;
    ticked.tab = tick.value(QStringLiteral("name")).toString();
    for (const QJsonValue &n : tick.value(QStringLiteral("nodes")).toArray())
      ticked.nodes.push_back(nodeOf(n.toObject()));
    reads.push_back(std::move(ticked));
    return reads;
  }

  void SetUp() override {
    if (missing_)
      GTEST_SKIP() << missing_;
    ASSERT_NE(reads_, nullptr);
    ASSERT_EQ(reads_->size(), std::size_t(kReaderTabs.size()) + 1) << "every tab was read, and the tick";
  }

  static const TabRead &tab(const QString &name) {
    for (std::size_t i = 0; i < std::size_t(kReaderTabs.size()) && i < reads_->size(); ++i)
      if ((*reads_)[i].tab == name)
        return (*reads_)[i];
    static const TabRead none;
    return none;
  }
  // The shown nodes of this role (and name, when given).
  static std::vector<Node> shown(const TabRead &read, const QString &role, const QString &name = QString()) {
    std::vector<Node> out;
    for (const Node &n : read.nodes)
      if (n.showing && n.role == role && (name.isEmpty() || n.name == name))
        out.push_back(n);
    return out;
  }
  static int named(const TabRead &read) {
    return int(std::count_if(read.nodes.begin(), read.nodes.end(),
                             [](const Node &n) { return n.showing && !n.name.isEmpty(); }));
  }
  static int focusable(const TabRead &read) {
    return int(std::count_if(read.nodes.begin(), read.nodes.end(),
                             [](const Node &n) { return n.showing && n.focusable; }));
  }
  // Every shown node, one line each, for the failure message.
  static std::string dump(const TabRead &read) {
    std::string out;
    for (const Node &n : read.nodes)
      if (n.showing)
        out += (n.role + QStringLiteral(" \"") + n.name + QStringLiteral("\"") +
                (n.focusable ? QStringLiteral(" focusable") : QString()) +
                (n.selected ? QStringLiteral(" selected") : QString()) + QLatin1Char('\n'))
                   .toStdString();
    return out;
  }

  // The task tab after the tick; its `tab` is the name of the task ticked.
  static const TabRead &afterTick() { return reads_->back(); }
  // The node whose child `n` is, or null.
  static const Node *parentOf(const TabRead &read, const Node &n) {
    if (n.path.isEmpty())
      return nullptr;
    const QList<int> up = n.path.mid(0, n.path.size() - 1);
    for (const Node &m : read.nodes)
      if (m.path == up)
        return &m;
    return nullptr;
  }

  static inline const char *missing_ = nullptr;
  static inline std::vector<TabRead> *reads_ = nullptr;
};

TEST_F(ScreenReaderJourney, EveryTabNamesItsSideBarTabsAndWindowButtons) {
  for (const QString &name : kReaderTabs) {
    const TabRead &read = tab(name);
    std::cout << name.toStdString() << ": " << named(read) << " named nodes, " << focusable(read)
              << " focusable, Tab reaches " << read.tabStops.size() << ": "
              << read.tabStops.join(QStringLiteral(" | ")).toStdString() << std::endl;
    SCOPED_TRACE(name.toStdString());
    // The side bar: a pressable button per tab in the Tab order, the open
    // one selected (a screen may have another button of the same name).
    for (const QString &other : kReaderTabs) {
      std::vector<Node> button = shown(read, QStringLiteral("push button"), other);
      std::erase_if(button, [](const Node &n) { return !n.focusable; });
      EXPECT_EQ(button.size(), 1u) << other.toStdString() << "\n" << dump(read);
      if (button.size() != 1u)
        continue;
      EXPECT_EQ(button[0].selected, other == name) << other.toStdString();
      EXPECT_TRUE(button[0].actions.contains(QStringLiteral("Press"))) << other.toStdString();
    }
    for (const char *window : {"Close", "Minimise", "Zoom"})
      EXPECT_EQ(shown(read, QStringLiteral("push button"), QString::fromLatin1(window)).size(), 1u) << window;
    // Tab goes round the tabs and the screen's own controls.
    for (const QString &other : kReaderTabs)
      EXPECT_TRUE(read.tabStops.contains(QStringLiteral("push button: ") + other))
          << other.toStdString() << ": " << read.tabStops.join(QStringLiteral(" | ")).toStdString();
    EXPECT_GT(read.tabStops.size(), kReaderTabs.size())
        << read.tabStops.join(QStringLiteral(" | ")).toStdString();
    for (const QString &stop : read.tabStops)
      EXPECT_FALSE(stop.endsWith(QStringLiteral(": ")))
          << "every control Tab reaches has a name: "
          << read.tabStops.join(QStringLiteral(" | ")).toStdString();
  }
}

TEST_F(ScreenReaderJourney, TheListsOfEveryTabAreReadRowByRow) {
  struct ListOnTab {
    const char *tab;
    const char *list;
    int atLeast; // shown rows
  };
  const ListOnTab lists[] = {
      {"Home", "Inbox", 3},
      {"Mail", "Mail folders", 3},
      {"Mail", "Mails", 3},
      {"Chat", "Conversations", 3},
  };
  for (const ListOnTab &l : lists) {
    SCOPED_TRACE(std::string(l.tab) + " " + l.list);
    const TabRead &read = tab(QString::fromLatin1(l.tab));
    const std::vector<Node> list = shown(read, QStringLiteral("list"), QString::fromLatin1(l.list));
    ASSERT_EQ(list.size(), 1u) << dump(read);
    EXPECT_GE(list[0].children, l.atLeast);
  }
  // The rows are named by what they paint and pressed as they are clicked.
  for (const char *name : {"Home", "Mail", "Chat"}) {
    SCOPED_TRACE(name);
    const TabRead &read = tab(QString::fromLatin1(name));
    const std::vector<Node> rows = shown(read, QStringLiteral("list item"));
    ASSERT_GE(rows.size(), 3u) << dump(read);
    for (const Node &row : rows)
      EXPECT_FALSE(row.name.isEmpty()) << dump(read);
  }
  const TabRead &mail = tab(QStringLiteral("Mail"));
  const std::vector<Node> inbox = shown(mail, QStringLiteral("list item"), QStringLiteral("Inbox"));
  ASSERT_EQ(inbox.size(), 1u) << dump(mail);
  EXPECT_TRUE(inbox[0].selected) << "the open folder";
  EXPECT_TRUE(inbox[0].focusable) << "the Tab key reaches the folder list at its open folder";
  // The chat tab opens its first conversation: its messages, its field.
  const TabRead &chat = tab(QStringLiteral("Chat"));
  const std::vector<Node> messages = shown(chat, QStringLiteral("list"), QStringLiteral("Messages"));
  ASSERT_EQ(messages.size(), 1u) << dump(chat);
  EXPECT_GE(messages[0].children, 1);
  bool field = false;
  for (const Node &n : chat.nodes)
    field = field || (n.showing && n.name == QLatin1String("Message") && n.focusable);
  EXPECT_TRUE(field) << dump(chat);
  EXPECT_TRUE(chat.tabStops.contains(QStringLiteral("text: Message")))
      << chat.tabStops.join(QStringLiteral(" | ")).toStdString();
}

TEST_F(ScreenReaderJourney, TheTaskListReadsItsCheckBoxesByTheirTasks) {
  const TabRead &read = tab(QStringLiteral("Task"));
  const std::vector<Node> boxes = shown(read, QStringLiteral("check box"));
  ASSERT_GE(boxes.size(), 3u) << dump(read);
  for (const Node &box : boxes) {
    EXPECT_FALSE(box.name.isEmpty());
    EXPECT_TRUE(box.actions.contains(QStringLiteral("Press"))) << box.name.toStdString();
  }
}

// The task tab: its side list is named, each task row is a list item
// named by its task (and time) holding the task's check box, and reads
// done, as its box does, once ticked.
TEST_F(ScreenReaderJourney, TheTaskTabReadsItsListsAndEachRowByItsTask) {
  const TabRead &read = tab(QStringLiteral("Task"));
  const std::vector<Node> lists = shown(read, QStringLiteral("list"), QStringLiteral("Task lists"));
  ASSERT_EQ(lists.size(), 1u) << dump(read);
  EXPECT_GE(lists[0].children, 3);
  const std::vector<Node> all = shown(read, QStringLiteral("list item"), QStringLiteral("All Tasks"));
  ASSERT_EQ(all.size(), 1u) << dump(read);
  EXPECT_TRUE(all[0].selected) << "the open list";
  const std::vector<Node> boxes = shown(read, QStringLiteral("check box"));
  ASSERT_GE(boxes.size(), 3u) << dump(read);
  for (const Node &box : boxes) {
    SCOPED_TRACE(box.name.toStdString());
    const Node *row = parentOf(read, box);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->role, QStringLiteral("list item")) << dump(read);
    EXPECT_TRUE(row->name.startsWith(box.name)) << row->name.toStdString();
    EXPECT_EQ(row->checked, box.checked);
    EXPECT_TRUE(row->actions.contains(QStringLiteral("Press")));
  }

  const TabRead &ticked = afterTick();
  ASSERT_FALSE(ticked.tab.isEmpty()) << "a task row's box was found and pressed";
  SCOPED_TRACE(ticked.tab.toStdString());
  const std::vector<Node> completed = shown(ticked, QStringLiteral("list item"), QStringLiteral("Completed"));
  ASSERT_EQ(completed.size(), 1u) << dump(ticked);
  EXPECT_TRUE(completed[0].selected);
  bool found = false;
  for (const Node &row : shown(ticked, QStringLiteral("list item")))
    if (row.name.startsWith(ticked.tab)) {
      found = true;
      EXPECT_TRUE(row.checked) << "the ticked task's row reads done";
    }
  EXPECT_TRUE(found) << dump(ticked);
}

// The calendar's own menus, the calendars shown and the view range, are
// stops of the Tab key after the paging buttons, on the Calendar tab and
// in the Home calendar, and read by their names.
TEST_F(ScreenReaderJourney, TheCalendarMenusAreInTheTabOrder) {
  const struct {
    const char *tab;
    QStringList stops;
  } cases[] = {
      {"Calendar",
       {QStringLiteral("push button: Next"), QStringLiteral("push button: Show / Hide calendars"),
        QStringLiteral("push button: View range")}},
      {"Home", {QStringLiteral("push button: Next"), QStringLiteral("push button: Show / Hide calendars")}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.tab);
    const QStringList stops = tab(QString::fromLatin1(c.tab)).tabStops;
    qsizetype at = -1;
    for (const QString &stop : c.stops) {
      const qsizetype next = stops.indexOf(stop);
      EXPECT_GT(next, at) << stop.toStdString()
                          << " in order: " << stops.join(QStringLiteral(" | ")).toStdString();
      at = std::max(at, next);
    }
  }
}

} // namespace
} // namespace zarizo::test
