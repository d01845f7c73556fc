/*
 * Checks the small rules that decide how a message row looks and where a press on a name leads.
 * Messages, members and channels are parsed from short JSON texts, passed to free functions and
 * compared with the expected value in a table. Covered are joining messages of one sender, naming
 * who reacted, naming the sender, the dot for unread replies and finding the conversation to open.
 * Time-based cases share a fixed noon, and the helper for message times undoes the sample
 * calendar's shift.
 */
#include "features/message/presentation/message_row_rules.h"

#include "features/common/sample/sample_state.h"
#include "support/print_qstring.h"

#include <gtest/gtest.h>

namespace zarizo {
namespace {

MessageEntity message(const std::string &json) {
  return MessageEntity(SlackMessageEntity::fromJson(Json::parse(json)));
}

// Just U1 and U2 are known, as Ann and Bo. Other ids in the tables, such as U9 or U404, are left
// out on purpose to exercise the paths for strangers.
QList<MessageMemberEntity> members() {
  return {MessageMemberEntity::fromJson(
              Json::parse(R"({"_slackMember":{"id":"U1","name":"ann","profile":{"display_name":"Ann"}}})")),
          MessageMemberEntity::fromJson(
              Json::parse(R"({"_slackMember":{"id":"U2","name":"bo","profile":{"display_name":"Bo"}}})"))};
}

// Noon local time on a fixed day, plus seconds, as a Slack "ts".
std::string ts(qint64 offsetSeconds) {
  const QDateTime noon(QDate(2026, 3, 10), QTime(12, 0));
  // Signed out, message times are shifted onto the sample calendar; undo
  // that so the rows land on the intended wall-clock times.
  const qint64 shift = chatDateOffset().count() / 1000;
  // The shift is subtracted here because reading the message adds it again. An offset of 60
  // therefore ends up at 12:01:00 local time, whatever the shift is.
  return std::to_string(noon.toSecsSinceEpoch() - shift + offsetSeconds) + ".000000";
}

struct ContinuationCase {
  const char *what;
  std::string previous; // empty: no message above
  std::string current;
  bool continues;
};

class Continuation : public ::testing::TestWithParam<ContinuationCase> {};

TEST_P(Continuation, JoinsOnlyCloseMessagesOfOneSender) {
  const auto &c = GetParam();
  const auto current = message(c.current);
  // An empty text stands for the first row of a list, which is passed as a null pointer. It cannot
  // continue anything, so the expected flag of the case is not read.
  if (c.previous.empty()) {
    EXPECT_FALSE(isContinuationOf(current, nullptr));
    return;
  }
  const auto previous = message(c.previous);
  EXPECT_EQ(isContinuationOf(current, &previous), c.continues) << c.what;
}

// Extra fields are pasted in just before the closing brace, so the text passed has to begin with
// its own comma.
std::string msg(const char *user, qint64 offset, const char *extra = "") {
  return std::string(R"({"user":")") + user + R"(","ts":")" + ts(offset) + "\"" + extra + "}";
}

// The limit is five minutes in either direction: 299 seconds joins and 300 does not. The midnight
// case has messages at 23:59 and 00:01, two minutes apart, which still do not join because the day
// changes. A reply count above zero also breaks the group.
INSTANTIATE_TEST_SUITE_P(
    Cases, Continuation,
    ::testing::Values(
        ContinuationCase{"no message above", "", msg("U1", 0), false},
        ContinuationCase{"same sender, a minute later", msg("U1", 0), msg("U1", 60), true},
        ContinuationCase{"4:59 later still joins", msg("U1", 0), msg("U1", 299), true},
        ContinuationCase{"exactly 5 minutes does not", msg("U1", 0), msg("U1", 300), false},
        ContinuationCase{"the sign does not matter", msg("U1", 299), msg("U1", 0), true},
        ContinuationCase{"5 minutes earlier does not", msg("U1", 300), msg("U1", 0), false},
        ContinuationCase{"other sender", msg("U1", 0), msg("U2", 30), false},
        ContinuationCase{"replies start a group", msg("U1", 0), msg("U1", 30, R"(,"reply_count":2)"), false},
        ContinuationCase{"zero replies still joins", msg("U1", 0), msg("U1", 30, R"(,"reply_count":0)"),
                         true},
        ContinuationCase{"across midnight", msg("U1", 12 * 3600 - 60), msg("U1", 12 * 3600 + 60), false},
        ContinuationCase{"no time above", R"({"user":"U1"})", msg("U1", 0), false}));

// The reaction is JSON text, and meId decides which of its users is shown as You.
struct NamesCase {
  const char *what;
  std::string reaction;
  QString meId;
  QString names;
};

class ReactionNames : public ::testing::TestWithParam<NamesCase> {};

TEST_P(ReactionNames, NameWhoReacted) {
  const auto &c = GetParam();
  const auto reaction = MessageReactionEntity(SlackMessageReactionEntity::fromJson(Json::parse(c.reaction)));
  EXPECT_EQ(reactionUserNames(reaction, c.meId, members()), c.names) << c.what;
}

// The reader comes first as You even when listed later, and unknown ids are dropped: U2, U1, U9
// gives "You, Bo". Only one occurrence of the reader's id is replaced, so U1 twice gives "You,
// Ann". The names come from the user list and not from the count, as the last case shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReactionNames,
    ::testing::Values(NamesCase{"me, a member and a stranger",
                                R"({"name":"+1","count":3,"users":["U2","U1","U9"]})", "U1", "You, Bo"},
                      NamesCase{"without me", R"({"name":"+1","count":2,"users":["U1","U2"]})", "U7",
                                "Ann, Bo"},
                      NamesCase{"my id twice keeps one", R"({"name":"+1","count":2,"users":["U1","U1"]})",
                                "U1", "You, Ann"},
                      NamesCase{"no users", R"({"name":"+1","count":1})", "U1", ""}));

struct SenderCase {
  std::string message;
  QString name;
};

class SenderName : public ::testing::TestWithParam<SenderCase> {};

TEST_P(SenderName, FallsBackToIds) {
  EXPECT_EQ(senderName(message(GetParam().message), members()), GetParam().name);
}

// A known member gives the display name, an unknown one the bare user id, and a message without a
// user gives the bot id.
INSTANTIATE_TEST_SUITE_P(Cases, SenderName,
                         ::testing::Values(SenderCase{R"({"user":"U2"})", "Bo"},
                                           SenderCase{R"({"user":"U404"})", "U404"},
                                           SenderCase{R"({"bot_id":"B7"})", "B7"}));

// The snapshot is given in seconds after noon, on the same scale as the reply time. An absent one
// means that no read moment is known.
struct DotCase {
  const char *what;
  std::string message;
  std::optional<qint64> snapshotOffset;
  bool dot;
};

class ReplyDot : public ::testing::TestWithParam<DotCase> {};

TEST_P(ReplyDot, ShowsForRepliesAfterTheReadMoment) {
  const auto &c = GetParam();
  const QDateTime base(QDate(2026, 3, 10), QTime(12, 0));
  std::optional<QDateTime> snapshot;
  if (c.snapshotOffset)
    snapshot = base.addSecs(*c.snapshotOffset);
  // The last argument is the current time, 13:00. With no snapshot it serves as the read moment,
  // so the reply from 12:01 counts as read and no dot appears.
  EXPECT_EQ(hasUnreadReplies(message(c.message), snapshot, base.addSecs(3600)), c.dot) << c.what;
}

std::string withLatest(qint64 offset) {
  return R"({"user":"U1","reply_count":1,"latest_reply":")" + ts(offset) + "\"}";
}

// A reply at 60 seconds gets a dot when the snapshot is at 30 and none when it is at 90.
INSTANTIATE_TEST_SUITE_P(Cases, ReplyDot,
                         ::testing::Values(DotCase{"nothing read: now counts", withLatest(60), std::nullopt,
                                                   false},
                                           DotCase{"reply after the snapshot", withLatest(60), 30, true},
                                           DotCase{"reply before the snapshot", withLatest(60), 90, false},
                                           DotCase{"no latest reply", R"({"reply_count":1})", 0, false}));

} // namespace
} // namespace zarizo

namespace zarizo {
namespace {

// Either a member or a conversation is asked for, and the target is the id to open, or nothing
// when there is nowhere to go.
struct OpenCase {
  const char *what;
  std::optional<QString> userId;
  std::optional<QString> channelId;
  std::optional<QString> target;
};

class ConversationToOpen : public ::testing::TestWithParam<OpenCase> {};

TEST_P(ConversationToOpen, FindsDirectMessagesByMemberId) {
  const auto channel = [](const char *json) { return MessageChannelEntity::fromJson(Json::parse(json)); };
  // Two direct conversations whose shown names are the same.
  const QList<MessageChannelEntity> available = {
      channel(R"({"_slackChannel":{"id":"C1","name":"general"},"teamId":"T","meId":"U1"})"),
      channel(
          R"({"_slackChannel":{"id":"D2","is_im":true,"user":"U2"},"teamId":"T","meId":"U1","customName":"Sam"})"),
      channel(
          R"({"_slackChannel":{"id":"D3","is_im":true,"user":"U3"},"teamId":"T","meId":"U1","customName":"Sam"})")};
  const auto &c = GetParam();
  // C1 is passed as the conversation on screen, which is why asking for C1 gives no target.
  EXPECT_EQ(conversationToOpen(c.userId, c.channelId, available, QStringLiteral("C1")), c.target) << c.what;
}

// A member leads to the direct conversation with that user id, so the two named Sam stay apart. A
// conversation id is returned as given: C7 is not among the available ones and is still the
// target.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConversationToOpen,
    ::testing::Values(
        OpenCase{"the second Sam", QStringLiteral("U3"), std::nullopt, QStringLiteral("D3")},
        OpenCase{"the first Sam", QStringLiteral("U2"), std::nullopt, QStringLiteral("D2")},
        OpenCase{"no conversation with the member", QStringLiteral("U9"), std::nullopt, std::nullopt},
        OpenCase{"a mentioned conversation", std::nullopt, QStringLiteral("C7"), QStringLiteral("C7")},
        OpenCase{"the one on screen", std::nullopt, QStringLiteral("C1"), std::nullopt},
        OpenCase{"nothing asked", std::nullopt, std::nullopt, std::nullopt}));

} // namespace
} // namespace zarizo
