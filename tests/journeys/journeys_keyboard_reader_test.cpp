// A new user who works with the keyboard and a screen reader: the program
// itself, signed out, in a real window, read over AT-SPI (screen_reader_walk.py
// on a session bus of its own). Each tab is opened with its Ctrl+digit, read
// whole, and walked round with real Tab presses. What is checked here: where
// the keyboard rests after a tab opens, the order Tab takes, the names and
// roles of the home inbox's controls, and the order the chat is read in.
#include "reader_walk.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRect>

#include <gtest/gtest.h>

namespace zarizo::test {
namespace {

// One node of a tab's accessibility tree. The path holds child indexes from the root, so a
// parent's path is the start of its child's: {0, 2} is the parent of {0, 2, 5}. A state missing
// from the JSON reads as false.
struct ReadNode {
  QList<int> path;
  QString role, name;
  bool showing = false, visible = false, checked = false;
  QRect extents;
};

// One place where the keyboard rested. line() joins role and name, as in "push button: Home", and
// the tests look stops up by that exact text.
struct ReadStop {
  QString role, name;
  QRect extents;
  QString line() const { return role + QStringLiteral(": ") + name; }
};

// Nodes keep the order they are read in, and stops the order the Tab walk met them. focusAtStart
// stays empty when no focus was reported, which differs from a focus without a name.
struct ReadTab {
  QString tab;
  std::vector<ReadNode> nodes;
  std::vector<ReadStop> stops;
  std::optional<ReadStop> focusAtStart;
  QRect window;
};

// Takes x, y, width and height. Any other number of values gives an empty rectangle, which then
// fails the size checks instead of passing as a place.
QRect rectOf(const QJsonValue &v) {
  const QJsonArray a = v.toArray();
  return a.size() == 4 ? QRect(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt()) : QRect();
}

ReadStop stopOf(const QJsonObject &o) {
  return {o.value(QStringLiteral("role")).toString(), o.value(QStringLiteral("name")).toString(),
          rectOf(o.value(QStringLiteral("extents")))};
}

// The program is read once for the whole suite, and the tests only inspect that shared result, so
// they can run in any order.
class KeyboardReaderJourney : public ::testing::Test {
protected:
  // missing_ is null when the reader can run, otherwise the reason it can't. In that case nothing
  // is read, reads_ stays null and SetUp skips each test with the reason.
  static void SetUpTestSuite() {
    missing_ = readerWalkMissing();
    if (missing_)
      return;
    reads_ = new std::vector<ReadTab>(readEveryTab());
  }
  static void TearDownTestSuite() {
    delete reads_;
    reads_ = nullptr;
  }

  // Turns the JSON into plain structs. Absent keys become empty lists, empty strings or false, so
  // a failed read ends as too few tabs and is caught by the count in SetUp.
  static std::vector<ReadTab> readEveryTab() {
    const QJsonObject result = readTheProgram(QStringLiteral("keyboard-reader"), {});
    std::vector<ReadTab> reads;
    for (const QJsonValue &t : result.value(QStringLiteral("tabs")).toArray()) {
      const QJsonObject o = t.toObject();
      ReadTab read;
      read.tab = o.value(QStringLiteral("tab")).toString();
      read.window = rectOf(o.value(QStringLiteral("window")));
      for (const QJsonValue &v : o.value(QStringLiteral("nodes")).toArray()) {
        const QJsonObject n = v.toObject();
        const QJsonObject s = n.value(QStringLiteral("states")).toObject();
        ReadNode node;
        for (const QJsonValue &i : n.value(QStringLiteral("path")).toArray())
          node.path << i.toInt();
        node.role = n.value(QStringLiteral("role")).toString();
        node.name = n.value(QStringLiteral("name")).toString();
        node.showing = s.value(QStringLiteral("showing")).toBool();
        node.visible = s.value(QStringLiteral("visible")).toBool();
        node.checked = s.value(QStringLiteral("checked")).toBool();
        node.extents = rectOf(n.value(QStringLiteral("extents")));
        read.nodes.push_back(node);
      }
      for (const QJsonValue &v : o.value(QStringLiteral("tabStops")).toArray())
        read.stops.push_back(stopOf(v.toObject()));
      // Without this check an absent focus would become a stop with an empty role and name, and
      // would look like a real one.
      if (o.value(QStringLiteral("focusAtStart")).isObject())
        read.focusAtStart = stopOf(o.value(QStringLiteral("focusAtStart")).toObject());
      reads.push_back(std::move(read));
    }
    return reads;
  }

  // A skip or a fatal failure here keeps the test body from running, so the bodies can use reads_
  // without a null check.
  void SetUp() override {
    if (missing_)
      GTEST_SKIP() << missing_;
    ASSERT_NE(reads_, nullptr);
    ASSERT_EQ(reads_->size(), std::size_t(kReaderTabs.size())) << "every tab was read";
  }

  static const ReadTab &tab(const QString &name) {
    for (const ReadTab &r : *reads_)
      if (r.tab == name)
        return r;
    // An unknown name gives an empty tab that lives as long as the program, so the returned
    // reference stays valid and the caller's own checks fail.
    static const ReadTab none;
    return none;
  }
  // Role and name must match exactly, so "Mail" doesn't find "Mails". An empty name matches every
  // name, and nodes that aren't showing are left out.
  static std::vector<ReadNode> shown(const ReadTab &read, const QString &role, const QString &name = {}) {
    std::vector<ReadNode> out;
    for (const ReadNode &n : read.nodes)
      if (n.showing && n.role == role && (name.isEmpty() || n.name == name))
        out.push_back(n);
    return out;
  }
  // The nodes whose parent is `parent`, in the order they are read.
  static std::vector<ReadNode> childrenOf(const ReadTab &read, const ReadNode &parent) {
    std::vector<ReadNode> out;
    // One index longer with the same beginning means a direct child: under {1, 3}, {1, 3, 0}
    // counts and {1, 3, 0, 2} does not.
    for (const ReadNode &n : read.nodes)
      if (n.path.size() == parent.path.size() + 1 && n.path.mid(0, parent.path.size()) == parent.path)
        out.push_back(n);
    return out;
  }
  static std::string stopsOf(const ReadTab &read) {
    QStringList lines;
    for (const ReadStop &s : read.stops)
      lines << s.line();
    return lines.join(QStringLiteral(" | ")).toStdString();
  }
  // Where the Tab walk reached the stop first, or -1, counted from the
  // title bar's first control (the walk starts where the keyboard rests and
  // goes round).
  static int stopAt(const ReadTab &read, const QString &line) {
    const int n = int(read.stops.size());
    // Stays 0 when the title bar's control is not among the stops, and positions then count from
    // where the walk began.
    int first = 0;
    for (int i = 0; i < n; ++i)
      if (read.stops[std::size_t(i)].line() == QStringLiteral("push button: See how it works"))
        first = i;
    for (int k = 0; k < n; ++k)
      if (read.stops[std::size_t((first + k) % n)].line() == line)
        return k;
    return -1;
  }

  static inline const char *missing_ = nullptr;
  // A pointer, so the readings are made and freed with the suite and not at program start and
  // exit.
  static inline std::vector<ReadTab> *reads_ = nullptr;
};

TEST_F(KeyboardReaderJourney, TheInboxFilterIsOneGroupOfRadioButtonsWithOneTabStop) {
  const ReadTab &home = tab(QStringLiteral("Home"));
  const std::vector<ReadNode> group = shown(home, QStringLiteral("panel"), QStringLiteral("Inbox filter"));
  // Fatal, because the lines below use group[0].
  ASSERT_EQ(group.size(), 1u);
  QStringList chips, checked;
  for (const ReadNode &chip : childrenOf(home, group[0])) {
    EXPECT_EQ(chip.role, QStringLiteral("radio button")) << chip.name.toStdString();
    chips << chip.name;
    if (chip.checked)
      checked << chip.name;
  }
  // The whole list is compared, so a missing, extra or reordered chip fails.
  EXPECT_EQ(chips, (QStringList{"Show all", "Unread", "Chat", "Mail"}));
  EXPECT_EQ(checked, QStringList{"Show all"});
  // The side bar's Mail stays the one pressable "Mail".
  EXPECT_EQ(shown(home, QStringLiteral("push button"), QStringLiteral("Mail")).size(), 1u);
  int radios = 0;
  // Each comparison adds 0 or 1. Four chips but a single stop means Tab passes the group in one
  // step, and the next check shows that this stop is the checked chip.
  for (const ReadStop &s : home.stops)
    radios += s.role == QStringLiteral("radio button");
  EXPECT_EQ(radios, 1) << stopsOf(home);
  EXPECT_GE(stopAt(home, QStringLiteral("radio button: Show all")), 0) << stopsOf(home);
}

TEST_F(KeyboardReaderJourney, EveryButtonThatShowsHasAName) {
  for (const QString &name : kReaderTabs) {
    SCOPED_TRACE(name.toStdString());
    const ReadTab &read = tab(name);
    // Wider than shown(): buttons that are visible but not showing need a name too.
    for (const ReadNode &n : read.nodes)
      if ((n.showing || n.visible) &&
          (n.role == QStringLiteral("push button") || n.role == QStringLiteral("radio button") ||
           n.role == QStringLiteral("toggle button"))) {
        EXPECT_FALSE(n.name.isEmpty())
            << n.role.toStdString() << " at " << n.extents.x() << "," << n.extents.y() << " "
            << n.extents.width() << "x" << n.extents.height();
      }
  }
  // The loop above would also pass if there were no buttons at all, so these are looked up by
  // name.
  const ReadTab &home = tab(QStringLiteral("Home"));
  for (const char *button : {"Search inbox", "Today", "Previous day", "Next day", "Sort & Filter"})
    EXPECT_FALSE(shown(home, QStringLiteral("push button"), QString::fromLatin1(button)).empty()) << button;
}

TEST_F(KeyboardReaderJourney, TheChatIsReadTopToBottomUnderItsHeadings) {
  const ReadTab &chat = tab(QStringLiteral("Chat"));
  const std::vector<ReadNode> messages = shown(chat, QStringLiteral("list"), QStringLiteral("Messages"));
  ASSERT_EQ(messages.size(), 1u);
  const std::vector<ReadNode> rows = childrenOf(chat, messages[0]);
  // With fewer than two rows the loop below would compare nothing and pass.
  ASSERT_GE(rows.size(), 2u);
  // Strictly lower each time: tops of 100 and 140 pass, while 100 and 100 fail.
  for (std::size_t i = 1; i < rows.size(); ++i)
    EXPECT_LT(rows[i - 1].extents.top(), rows[i].extents.top())
        << rows[i - 1].name.toStdString() << " is read before " << rows[i].name.toStdString();
  // Each section title must be a heading once and must not be read as a list item as well.
  for (const char *section : {"Channels", "DMs"}) {
    EXPECT_EQ(shown(chat, QStringLiteral("heading"), QString::fromLatin1(section)).size(), 1u) << section;
    EXPECT_TRUE(shown(chat, QStringLiteral("list item"), QString::fromLatin1(section)).empty()) << section;
  }
}

TEST_F(KeyboardReaderJourney, EachTabOpensWithTheKeyboardOnAControlThatShows) {
  for (const QString &name : kReaderTabs) {
    SCOPED_TRACE(name.toStdString());
    const ReadTab &read = tab(name);
    // Fatal, since the optional is dereferenced next.
    ASSERT_TRUE(read.focusAtStart);
    const ReadStop &at = *read.focusAtStart;
    EXPECT_FALSE(at.name.isEmpty()) << at.role.toStdString();
    EXPECT_GT(at.extents.width(), 1);
    EXPECT_GT(at.extents.height(), 1);
    // A list taller than its scroll area reaches past the window; the part
    // of it in view is what must show.
    const QRect seen = read.window.intersected(at.extents);
    EXPECT_TRUE(seen.width() > 1 && seen.height() > 1)
        << at.line().toStdString() << " at " << at.extents.x() << "," << at.extents.y() << " "
        << at.extents.width() << "x" << at.extents.height();
    // Of the tab shown, not the side bar's or the window's.
    EXPECT_GE(at.extents.left(), 72) << at.line().toStdString();
    EXPECT_GT(at.extents.top(), read.window.top() + 39) << at.line().toStdString();
  }
}

TEST_F(KeyboardReaderJourney, TabGoesRoundEachScreenInTheOrderItShows) {
  struct Order {
    const char *tab;
    QStringList stops; // in this order, others between
  };
  const Order orders[] = {
      {"Home",
       {"push button: See how it works", "push button: Tour list", "push button: Home",
        "push button: Sign In", "push button: Search inbox", "push button: Today",
        "push button: Previous day", "push button: Next day", "push button: Sort & Filter",
        "radio button: Show all", "list: Inbox"}},
      {"Task", {"push button: Home", "push button: Sign In", "list item: All Tasks", "list: Tasks"}},
      {"Mail", {"push button: Sign In", "list item: Inbox", "push button: Search mail", "list: Mails"}},
      {"Chat", {"push button: Sign In", "list item: design", "list: Messages", "text: Message"}},
  };
  for (const Order &order : orders) {
    SCOPED_TRACE(order.tab);
    const ReadTab &read = tab(QString::fromLatin1(order.tab));
    // A stop that is not found gives -1 and fails, even as the first. The maximum keeps the last
    // good position, so with 0, 3, -1, 5 only the third fails and 5 is still compared with 3.
    int last = -1;
    for (const QString &stop : order.stops) {
      const int at = stopAt(read, stop);
      EXPECT_GT(at, last) << stop.toStdString() << " in: " << stopsOf(read);
      last = std::max(last, at);
    }
    for (const ReadStop &s : read.stops)
      EXPECT_FALSE(s.name.isEmpty()) << "an unnamed stop in: " << stopsOf(read);
  }
  // The home calendar's buttons come after the inbox beside it.
  const ReadTab &home = tab(QStringLiteral("Home"));
  // A missing Week button gives -1 and fails here. The inbox list's own presence is already
  // checked by the table above.
  EXPECT_GT(stopAt(home, QStringLiteral("push button: Week")), stopAt(home, QStringLiteral("list: Inbox")))
      << stopsOf(home);
  // The saved time's button is in the title bar's turn, before the side bar.
  int saved = -1;
  // The text after "Saved" is not fixed here, so the stop is found by its beginning and its full
  // line is then used to get the position.
  for (const ReadStop &s : home.stops)
    if (s.name.startsWith(QStringLiteral("Saved")))
      saved = stopAt(home, s.line());
  // Needed beside the next check, because -1 for a missing button would also count as before Home.
  EXPECT_GE(saved, 0) << stopsOf(home);
  EXPECT_LT(saved, stopAt(home, QStringLiteral("push button: Home"))) << stopsOf(home);
  const ReadTab &chat = tab(QStringLiteral("Chat"));
  // Only the presence of the search stop is checked, by the start of its name, not its place in
  // the order.
  bool search = false;
  for (const ReadStop &s : chat.stops)
    search = search || s.name.startsWith(QStringLiteral("Search channels"));
  EXPECT_TRUE(search) << stopsOf(chat);
}

} // namespace
} // namespace zarizo::test
