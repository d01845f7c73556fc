/*
 * Checks how a page of messages becomes the rows of the list, and the texts and lines shown around
 * them. Messages get local wall-clock times through tsAt(), go into a page newest first and are
 * handed to messageListRows(), which gives its rows in that same order. Tables cover the extra
 * rows, the date dividers and the line for new messages; short tests cover the beginning text, the
 * read-only banner and the "loaded until" text. Most times are offsets in seconds from kDay.
 */
#include "features/message/presentation/message_list_rows.h"

#include "features/common/sample/sample_state.h"
#include "support/print_qstring.h"

#include <gtest/gtest.h>

namespace zarizo {
namespace {

// A Slack ts for a local wall-clock time (undoing the sample calendar's shift).
QString tsAt(const QDateTime &local) {
  // The offset is in milliseconds and the ts in seconds, so it is divided before it is taken off.
  // The fraction added below is fixed, so equal times give equal ids.
  const qint64 shift = chatDateOffset().count() / 1000;
  return QString::number(local.toSecsSinceEpoch() - shift) + QStringLiteral(".000100");
}

MessageEntity rowMessage(const QString &ts, const char *user = "U1") {
  SlackMessageEntity m;
  m.ts = ts;
  m.user = QString::fromLatin1(user);
  m.text = QStringLiteral("hi");
  return MessageEntity(m);
}

const QDateTime kDay(QDate(2026, 3, 10), QTime(9, 0));

// A message of somebody nobody knows is not shown under a raw id, and no
// key can reach it; it gets its row once its author is known.
TEST(MessageListRows, OnlyMessagesOfKnownMembersWithATsHaveARow) {
  MessageFetchResultEntity page;
  SlackMessageEntity anonymous;
  anonymous.ts = tsAt(kDay.addSecs(120));
  // Newest first: one without an author, one of a stranger, one of U1 and one with an empty ts.
  // Only the third gets a row at first.
  page.messages = {MessageEntity(anonymous), rowMessage(tsAt(kDay.addSecs(60)), "U_STRANGER"),
                   rowMessage(tsAt(kDay)), rowMessage(QString())};
  page.hasMore = false;
  QList<MessageMemberEntity> members{
      MessageMemberEntity::fromJson(Json::parse(R"({"_slackMember":{"id":"U1","name":"ann"}})"))};
  MessageListRowsInput in{&page, true, true, false};
  // The input holds a pointer to `members`, so the member appended later is seen by the second
  // call.
  in.members = &members;
  auto rows = messageListRows(in);
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0].kind, MessageListRowKind::message);
  EXPECT_EQ(rows[0].id, tsAt(kDay));
  // The index counts in page.messages and not in the rows: row 0 shows message 2, as two newer
  // ones were left out.
  EXPECT_EQ(rows[0].messageIndex, 2);
  EXPECT_EQ(rows[1].kind, MessageListRowKind::veryFirst);

  members.append(
      MessageMemberEntity::fromJson(Json::parse(R"({"_slackMember":{"id":"U_STRANGER","name":"sam"}})")));
  rows = messageListRows(in);
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0].id, tsAt(kDay.addSecs(60)));
}

struct SpecialCase {
  const char *what;
  bool hasPage, hasMore, hasRecent, inChatTab, succeeded, loading;
  std::vector<MessageListRowKind> kinds;
};

class SpecialRows : public ::testing::TestWithParam<SpecialCase> {};

TEST_P(SpecialRows, AppearOnlyWhenTheyMeanSomething) {
  const SpecialCase &c = GetParam();
  MessageFetchResultEntity page;
  page.messages = {rowMessage(tsAt(kDay))};
  page.hasMore = c.hasMore;
  page.hasRecent = c.hasRecent;
  // No member list is set here, and the message of U1 is still expected to have its row. A null
  // page stands for nothing loaded yet.
  const auto rows = messageListRows({c.hasPage ? &page : nullptr, c.inChatTab, c.succeeded, c.loading});
  std::vector<MessageListRowKind> kinds;
  for (const auto &r : rows)
    kinds.push_back(r.kind);
  EXPECT_EQ(kinds, c.kinds) << c.what;
}

using K = MessageListRowKind;
// Rows run from newest to oldest, so "load more" for newer messages comes before the message and
// the beginning after it. The beginning needs a finished load, nothing loading and no older pages.
// The last two cases differ only in the chat tab flag.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpecialRows,
    ::testing::Values(
        SpecialCase{"no page: the skeleton", false, false, false, true, false, true, {K::emptyMessages}},
        SpecialCase{"beginning after a finished load",
                    true,
                    false,
                    false,
                    true,
                    true,
                    false,
                    {K::message, K::veryFirst}},
        SpecialCase{"no beginning while loading", true, false, false, true, true, true, {K::message}},
        SpecialCase{"no beginning with older pages", true, true, false, true, true, false, {K::message}},
        SpecialCase{"newer exist, outside the chat tab",
                    true,
                    true,
                    true,
                    false,
                    true,
                    false,
                    {K::loadMore, K::message}},
        SpecialCase{
            "the chat tab never shows load more", true, true, true, true, true, false, {K::message}}));

struct DividerCase {
  const char *what;
  std::optional<qint64> olderSecs; // relative to kDay; none: oldest message
  qint64 secs;
  bool divider;
};

class Dividers : public ::testing::TestWithParam<DividerCase> {};

TEST_P(Dividers, MarkTheOldestAndEveryNewDay) {
  const DividerCase &c = GetParam();
  const MessageEntity m = rowMessage(tsAt(kDay.addSecs(c.secs)));
  std::optional<MessageEntity> older;
  if (c.olderSecs)
    older = rowMessage(tsAt(kDay.addSecs(*c.olderSecs)));
  EXPECT_EQ(showDateDivider(m, older ? &*older : nullptr), c.divider) << c.what;
}

// The calendar day counts, not the time between. From 9:00, 14 h 59 min leads to 23:59 and 15 h 1
// s to 00:00:01: 61 seconds apart, yet on two days. An hour after 9:00 is still the same day.
INSTANTIATE_TEST_SUITE_P(Cases, Dividers,
                         ::testing::Values(DividerCase{"oldest", std::nullopt, 0, true},
                                           DividerCase{"same day", 0, 3600, false},
                                           DividerCase{"next day", 0, 24 * 3600, true},
                                           DividerCase{"just before midnight and after", 14 * 3600 + 59 * 60,
                                                       15 * 3600 + 1, true}));

TEST(Dividers, LabelNamesTheYearOnlyForEarlierYears) {
  // Passed in, so the labels do not depend on the day of the run. A date in this year shows its
  // weekday; one in 2025 shows the year instead.
  const QDate today(2026, 6, 1);
  EXPECT_EQ(dateDividerLabel(kDay, today), QStringLiteral("Tue, Mar 10"));
  EXPECT_EQ(dateDividerLabel(kDay.addYears(-1), today), QStringLiteral("Mar 10, 2025"));
}

struct NewLineCase {
  const char *what;
  bool hadUnread;
  std::optional<qint64> cursorSecs; // relative to the older message
  bool hasOlder;
  bool shows;
};

class NewLine : public ::testing::TestWithParam<NewLineCase> {};

TEST_P(NewLine, MarksTheFirstMessageAfterTheLastReadOne) {
  const NewLineCase &c = GetParam();
  const MessageEntity older = rowMessage(tsAt(kDay));
  const MessageEntity m = rowMessage(tsAt(kDay.addSecs(60)));
  std::optional<QDateTime> cursor;
  // The cursor is derived from the older message's own time, so offset 0 is an exact match.
  // Reading that time needs a ts, which `older` has.
  if (c.cursorSecs)
    cursor = older.createdAtMiliseconds()->addSecs(*c.cursorSecs);
  EXPECT_EQ(showReadCursorLine(m, c.hasOlder ? &older : nullptr, cursor, c.hadUnread), c.shows) << c.what;
}

// The line needs unread messages on opening, an older message and a cursor exactly on it. A cursor
// 30 seconds later lies between the two messages and still shows nothing.
INSTANTIATE_TEST_SUITE_P(Cases, NewLine,
                         ::testing::Values(NewLineCase{"cursor on the older one", true, 0, true, true},
                                           NewLineCase{"opened without unread", false, 0, true, false},
                                           NewLineCase{"cursor elsewhere", true, 30, true, false},
                                           NewLineCase{"no cursor", true, std::nullopt, true, false},
                                           NewLineCase{"the oldest loaded message", true, 0, false, false}));

TEST(VeryFirst, NamesTheConversationByKind) {
  SlackMessageChannelEntity im;
  im.id = QStringLiteral("D1");
  im.isIm = true;
  // isIm is left at its default here, which leads to the "#ops Channel" wording instead of the
  // direct message one.
  SlackMessageChannelEntity ch;
  ch.id = QStringLiteral("C1");
  EXPECT_EQ(veryFirstText(
                MessageChannelEntity(im, QStringLiteral("T"), QStringLiteral("ME"), QStringLiteral("Mia"))),
            QStringLiteral("This is the very beginning of your direct message history with Mia."));
  EXPECT_EQ(veryFirstText(
                MessageChannelEntity(ch, QStringLiteral("T"), QStringLiteral("ME"), QStringLiteral("ops"))),
            QStringLiteral("This is the very beginning of the #ops Channel."));
}

} // namespace
} // namespace zarizo

namespace zarizo {
namespace {

TEST(ReadOnlyBanner, StandsInForTheInputOfConversationsNobodyWritesIn) {
  SlackMessageChannelEntity archived;
  archived.id = QStringLiteral("C1");
  archived.isArchived = true;
  SlackMessageChannelEntity open;
  open.id = QStringLiteral("C2");
  EXPECT_EQ(readOnlyBannerText(MessageChannelEntity(archived, "T", "ME", QStringLiteral("old"))),
            QStringLiteral("You are viewing #old , an archived channel"));
  // An empty text is the answer for a conversation that is not archived.
  EXPECT_TRUE(readOnlyBannerText(MessageChannelEntity(open, "T", "ME", QStringLiteral("new"))).isEmpty());
}

// Hour 0 is written as 12 AM and hour 13 as 1 PM. Hours have no leading zero while minutes keep
// theirs, so 13:05 gives "1:05 PM".
TEST(LoadedUntil, ReadsTheNewestTimeOnATwelveHourClock) {
  const QDate day(2026, 3, 10);
  const struct {
    QTime at;
    const char *text;
  } cases[] = {{QTime(13, 5), "loaded until 1:05 PM"},
               {QTime(0, 40), "loaded until 12:40 AM"},
               {QTime(9, 30), "loaded until 9:30 AM"}};
  for (const auto &c : cases)
    EXPECT_EQ(loadedUntilText(QDateTime(day, c.at)), QString::fromLatin1(c.text));
  // Without a time the label stays, trailing blank included, and nothing follows it.
  EXPECT_EQ(loadedUntilText(std::nullopt), QStringLiteral("loaded until "));
}

} // namespace
} // namespace zarizo
