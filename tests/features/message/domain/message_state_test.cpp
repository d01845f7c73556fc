/*
 * Checks the entities that hold state around messages: pages of fetched messages, backend rows,
 * tags, drafts and the selected message. Most of it goes from JSON to an entity and back, to fix
 * which keys are required, which are left out when unset and how times are converted. The rest
 * covers names derived from other fields and equality that depends on object identity, not on
 * content.
 */
#include "features/message/domain/entities/message_state_entities.h"
#include "features/message/domain/entities/state/message_fetch_result_entity.h"

#include "support/print_qstring.h"

#include <gtest/gtest.h>

namespace zarizo {
namespace state_test {

TEST(MessagePages, WriteOnlyWhatIsSetAndCompareByIdentity) {
  // The null channel reads as not set, and writing the page back leaves its key out instead of
  // repeating the null.
  const auto page = MessageFetchResultEntity::fromJson(Json::parse(
      R"({"messages":[{"type":"slack","_slackMessage":{"ts":"1.0"}}],"has_more":false,"channel":null})"));
  EXPECT_FALSE(page.channel);
  EXPECT_FALSE(page.nextPageTokens);
  EXPECT_EQ(page.toJson().dump(),
            R"({"messages":[{"type":"slack","_slackMessage":{"ts":"1.0"}}],"has_more":false})");
  // Without has_more a page is rejected; it is not taken as false.
  EXPECT_THROW(MessageFetchResultEntity::fromJson(Json::parse(R"({"messages":[]})")), JsonFormatError);

  // A token that is null differs from one that is missing: after a round trip the key "cmT1" must
  // still be there, with no value.
  const auto tokens = MessageFetchResultEntity::fromJson(
      Json::parse(R"({"messages":[],"has_more":true,"next_page_tokens":{"dmT1":"2","cmT1":null}})"));
  const auto again = MessageFetchResultEntity::fromJson(tokens.toJson());
  ASSERT_TRUE(again.nextPageTokens);
  EXPECT_TRUE(again.nextPageTokens->contains(QStringLiteral("cmT1")));
  EXPECT_FALSE(again.nextPageTokens->value(QStringLiteral("cmT1")));
  EXPECT_EQ(again.nextPageTokens->value(QStringLiteral("dmT1")), QStringLiteral("2"));

  // copyWith is handed the page's own messages, so both pages hold the same objects and count as
  // equal. A trip through JSON makes new ones, and equal content is then not enough.
  EXPECT_TRUE(page == page.copyWith(page.messages)) << "the same message objects";
  EXPECT_FALSE(page == MessageFetchResultEntity::fromJson(page.toJson())) << "equal but distinct messages";
}

TEST(MessageBackendRows, ReadInLocalTimeAndWriteInUtc) {
  const auto row = MessageUnreadEntity::fromJson(Json::parse(
      R"({"id":"u1T1C1","channel_id":"C1","team_id":"T1","user_id":"u1","last_message_user_read_at":"2025-09-10T10:00:00+02:00"})"));
  EXPECT_EQ(row.lastMessageUserReadAt.timeSpec(), Qt::LocalTime);
  // 10:00 at an offset of two hours is 08:00 in UTC, whatever zone the test runs in.
  EXPECT_EQ(row.lastMessageUserReadAt.toUTC(), QDateTime(QDate(2025, 9, 10), QTime(8, 0), Qt::UTC));
  EXPECT_EQ(row.toJson()["last_message_user_read_at"], "2025-09-10T08:00:00.000Z");
  EXPECT_THROW(
      MessageChannelLastEntity::fromJson(Json::parse(R"({"id":"x","channel_id":"C","team_id":"T"})")),
      JsonFormatError);
}

TEST(MessageTags, DerivedNames) {
  const auto group = [](const char *users) {
    MessageTagEntity tag{MessageTagEntityType::memberGroup};
    tag.group = MessageGroupEntity::fromJson(
        Json::parse(std::string(R"({"_slackGroup":{"id":"S1","handle":"devs","users":)") + users + "}}"));
    return tag;
  };
  // The plural starts at two, so zero also reads "member".
  EXPECT_EQ(group("[]").formattedName(), QStringLiteral("devs (0 member)"));
  EXPECT_EQ(group(R"(["a"])").formattedName(), QStringLiteral("devs (1 member)"));
  EXPECT_EQ(group(R"(["a","b"])").formattedName(), QStringLiteral("devs (2 members)"));
  const MessageTagEntity here{MessageTagEntityType::broadcastHere};
  EXPECT_EQ(here.id(), QStringLiteral("here"));
  EXPECT_EQ(here.formattedName(), QStringLiteral("@here"));
  MessageTagEntity channel{MessageTagEntityType::channel};
  channel.channel =
      MessageChannelEntity(SlackMessageChannelEntity{}, QStringLiteral("T"), QStringLiteral("U"));
  EXPECT_FALSE(channel.displayName());
  // With a default-made channel inside, the tag has no display name and an empty key.
  EXPECT_EQ(channel.globalObjectKey(), QString());
}

TEST(ChatDrafts, WriteOptionalKeysOnlyWhenSet) {
  ChatDraftEntity draft{QStringLiteral("T-C"), QStringLiteral("T"),        QStringLiteral("C"),
                        std::nullopt,          QStringLiteral("<p>x</p>"), std::nullopt};
  // The three ids and the text make four keys; the thread and the edited message add one each,
  // giving six.
  EXPECT_EQ(draft.toJson().size(), 4u);
  draft.threadId = QStringLiteral("1.0");
  draft.editingMessageId = QStringLiteral("2.0");
  EXPECT_EQ(draft.toJson().size(), 6u);
}

TEST(MessageSelection, SameConversationObjectOnly) {
  // a and b are built from the same values, so only their identity can tell them apart.
  const MessageChannelEntity a(SlackMessageChannelEntity{}, QStringLiteral("T"), QStringLiteral("U"));
  const MessageChannelEntity b(SlackMessageChannelEntity{}, QStringLiteral("T"), QStringLiteral("U"));
  EXPECT_TRUE(
      (MessageSelectedEntity{a, QStringLiteral("1.0")} == MessageSelectedEntity{a, QStringLiteral("1.0")}));
  EXPECT_FALSE((MessageSelectedEntity{a} == MessageSelectedEntity{b}));
}

} // namespace state_test
} // namespace zarizo
