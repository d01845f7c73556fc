/*
 * Tests the functions that shape the chat tab's lists: the thread pane's width, the filtered and
 * sorted conversations, and the step from one conversation to its neighbour. Short literal rows
 * become channel entities through channelOf, mapOf groups them by team, and ids reduces a result
 * to its ids, so an expectation covers both membership and order. The filter cases share the
 * constant kWorld and differ only in the filter; the neighbour cases build their own lists.
 */
#include "features/message/presentation/message_screen_lists.h"

#include "features/message/presentation/message_list_screen.h"

#include "support/print_qstring.h"

#include <gtest/gtest.h>

namespace zarizo {
namespace {

// The 400-wide case fixes the order of the limits: the floor must win, since capping last would
// give 200. In another tab a stored width passes unlimited (200 and 900 stay), and only a missing
// one becomes 260.
TEST(ThreadPaneWidth, TheChatTabKeepsItBetween260AndHalfTheWidth) {
  struct Case {
    std::optional<double> stored;
    int available;
    bool chatTab;
    double width;
  } cases[] = {
      {std::nullopt, 1200, true, 260}, {200, 1200, true, 260},  {900, 1200, true, 600},
      {400, 1200, true, 400},          {400, 400, true, 260}, // half of 400 is below the floor
      {200, 1200, false, 200},         {900, 1200, false, 900}, {std::nullopt, 1200, false, 260},
  };
  for (const Case &c : cases)
    EXPECT_EQ(threadPaneWidth(c.stored, c.available, c.chatTab), c.width)
        << c.stored.value_or(-1) << " in " << c.available << (c.chatTab ? " chat tab" : " other tab");
}

// Rows fill this by position and leave out trailing fields, so a new field belongs at the end.
struct Conv {
  const char *id;
  const char *name;
  bool direct = false;
  int unread = 0;
  int daysAgo = -1; // -1: no activity time
  const char *team = "T1";
};

// A larger daysAgo means older: 1 gives 19 March and 7 gives 13 March. The date is fixed so that
// the order never depends on the day of the run.
MessageChannelEntity channelOf(const Conv &c) {
  SlackMessageChannelEntity p;
  p.id = QString::fromLatin1(c.id);
  p.isIm = c.direct;
  p.unreadCountDisplay = c.unread;
  if (c.daysAgo >= 0)
    p.lastUpdated = QDateTime(QDate(2026, 3, 20), QTime(9, 0)).addDays(-c.daysAgo);
  return MessageChannelEntity(p, QString::fromLatin1(c.team), QStringLiteral("ME"),
                              QString::fromUtf8(c.name));
}

// QMap iterates by key, so T1's conversations come before T2's; within a team the order written is
// kept.
QMap<QString, QList<MessageChannelEntity>> mapOf(std::initializer_list<Conv> convs) {
  QMap<QString, QList<MessageChannelEntity>> out;
  for (const Conv &c : convs)
    out[QString::fromLatin1(c.team)].append(channelOf(c));
  return out;
}

// Both dereferences are unchecked, so the list may hold only Slack channels with an id, as
// channelOf makes them.
QStringList ids(const QList<MessageChannelEntity> &list) {
  QStringList out;
  for (const auto &c : list)
    out.append(*c.slackChannel()->id);
  return out;
}

// C2 and C3 differ only in case, C4 is nameless though it has five unread, C5 alone is in T2, and
// D3 has neither unread messages nor a time.
const auto kWorld = mapOf({{"C1", "beta"},
                           {"C2", "Alpha", false, 2, 7},
                           {"C3", "alpha", false, 0, 1},
                           {"C4", "", false, 5},
                           {"C5", "gamma", false, 0, -1, "T2"},
                           {"D1", "Zoe", true, 0, 3},
                           {"D2", "Adam", true, 1, 1},
                           {"D3", "Bea", true}});

struct FilterCase {
  const char *what;
  MessageScreenFilter filter;
  QStringList channels;
  QStringList dms;
};

class Lists : public ::testing::TestWithParam<FilterCase> {};

TEST_P(Lists, FilterAndOrderAsTheSettingsAsk) {
  const MessageScreenLists lists = buildMessageScreenLists(kWorld, GetParam().filter);
  EXPECT_EQ(ids(lists.channels), GetParam().channels);
  // Direct messages are expected by recency under either sort: D2 (1 day), D1 (3 days), then D3
  // without a time. By name, Bea would precede Zoe.
  EXPECT_EQ(ids(lists.dms), GetParam().dms);
}

// Lets a case state only what differs from the default filter, within a single expression.
MessageScreenFilter with(std::function<void(MessageScreenFilter &)> edit) {
  MessageScreenFilter f;
  edit(f);
  return f;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Lists,
    ::testing::Values(
        // Code-unit order: upper case before lower case; the nameless one never shows.
        FilterCase{"alphabetical", {}, {"C2", "C3", "C1", "C5"}, {"D2", "D1", "D3"}},
        FilterCase{"most recent, then the timeless by name",
                   with([](auto &f) { f.sort = SortChannelType::mostRecent; }),
                   {"C3", "C2", "C1", "C5"},
                   {"D2", "D1", "D3"}},
        FilterCase{"excluded ids",
                   with([](auto &f) {
                     f.excludedChannelIds = {"C2", "D3"};
                   }),
                   {"C3", "C1", "C5"},
                   {"D2", "D1"}},
        FilterCase{"search ignores case, and never finds the nameless",
                   with([](auto &f) { f.searchText = QStringLiteral("ALP"); }),
                   {"C2", "C3"},
                   {}},
        FilterCase{"workspace chip", with([](auto &f) { f.teamFilter = QStringLiteral("T2"); }), {"C5"}, {}},
        FilterCase{"unread only keeps the open one",
                   with([](auto &f) {
                     // C1 has nothing unread and stays only because it is open; the direct
                     // messages have their own flag and are untouched.
                     f.unreadChannelsOnly = true;
                     f.openChannelId = QStringLiteral("C1");
                   }),
                   {"C2", "C1"},
                   {"D2", "D1", "D3"}},
        FilterCase{"a search lifts unread only",
                   with([](auto &f) {
                     // Without the search only C2 and D2 would remain. Zoe is missing because the
                     // name has no "a".
                     f.unreadChannelsOnly = true;
                     f.unreadDmsOnly = true;
                     f.searchText = QStringLiteral("a");
                   }),
                   {"C2", "C3", "C1", "C5"},
                   {"D2", "D3"}},
        FilterCase{"unread direct messages only",
                   with([](auto &f) { f.unreadDmsOnly = true; }),
                   {"C2", "C3", "C1", "C5"},
                   {"D2"}}),
    [](const auto &info) {
      // Googletest rejects spaces and punctuation in test names, and names must stay unique after
      // the replacement.
      std::string n = info.param.what;
      for (char &ch : n)
        if (!isalnum(static_cast<unsigned char>(ch)))
          ch = '_';
      return n;
    });

TEST(Lists, UnreadFeedsReadAllInListOrder) {
  const MessageScreenLists lists = buildMessageScreenLists(kWorld, {});
  EXPECT_EQ(ids(lists.unread), QStringList({"C2", "D2"}));
}

struct RingCase {
  const char *what;
  QStringList channels, dms;
  std::optional<QString> from;
  bool next;
  std::optional<QString> to;
};

class Ring : public ::testing::TestWithParam<RingCase> {};

TEST_P(Ring, AltArrowsRunThroughChannelsThenDirectMessages) {
  MessageScreenLists lists;
  // The pointer from qPrintable lives only until the end of this statement, which is enough
  // because channelOf copies the text into a QString.
  for (const QString &id : GetParam().channels)
    lists.channels.append(channelOf({qPrintable(id), "n"}));
  for (const QString &id : GetParam().dms)
    lists.dms.append(channelOf({qPrintable(id), "n", true}));
  // The ends join only through the other list: with C1, C2 and D1, next from D1 is C1, but without
  // D1, C2 has no next.
  EXPECT_EQ(neighbourChannelId(lists, GetParam().from, GetParam().next), GetParam().to) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Ring,
    ::testing::Values(
        RingCase{"last channel to first dm", {"C1", "C2"}, {"D1"}, "C2", true, "D1"},
        RingCase{"last dm wraps to first channel", {"C1", "C2"}, {"D1"}, "D1", true, "C1"},
        RingCase{"first channel back to last dm", {"C1"}, {"D1", "D2"}, "C1", false, "D2"},
        RingCase{"first dm back to last channel", {"C1", "C2"}, {"D1"}, "D1", false, "C2"},
        RingCase{"no dms: the last channel has no next", {"C1", "C2"}, {}, "C2", true, std::nullopt},
        RingCase{"no dms: the first channel has a next", {"C1", "C2"}, {}, "C1", true, "C2"},
        RingCase{"no dms: the first channel has no previous", {"C1", "C2"}, {}, "C1", false, std::nullopt},
        RingCase{"one and one: each the other's next", {"C1"}, {"D1"}, "D1", true, "C1"},
        RingCase{"one and one: each the other's previous", {"C1"}, {"D1"}, "C1", false, "D1"},
        RingCase{"nothing open opens the first channel", {"C1"}, {"D1"}, std::nullopt, true, "C1"},
        RingCase{"no channels: the first dm", {}, {"D1", "D2"}, std::nullopt, true, "D1"},
        RingCase{"nothing listed: nothing", {}, {}, std::nullopt, true, std::nullopt}));

} // namespace
} // namespace zarizo
