/*
 * Checks two questions asked of a message: which users, groups and emoji it refers to, and whether
 * a given user is tagged in it. Both tests build their messages from short JSON strings through
 * message() and run them as table rows, with references in plain text, rich text blocks or
 * reactions. The two answers don't follow the same rules, so a change to one is no guide to the
 * other.
 */
#include "features/message/domain/entities/message_entity.h"

#include "support/print_qstring.h"

#include <gtest/gtest.h>

namespace zarizo {
namespace references_test {

MessageEntity message(const std::string &json) {
  return MessageEntity(SlackMessageEntity::fromJson(Json::parse(json)));
}

// The mention sits in a section inside a list, one level deeper than in a plain section. Both
// tests use it: the id collector finds ME there, while isUserTagged() answers false.
const char *kListMention = R"({"type":"rich_text","elements":[{"type":"rich_text_list","elements":[
  {"type":"rich_text_section","elements":[{"type":"user","user_id":"ME"}]}]}]})";

TEST(MessageReferences, CollectsUsersGroupsAndEmoji) {
  struct Case {
    std::string message;
    QStringList users, groups, emojis;
  };
  // The author comes first and repeats are dropped, so the first row gives A, then B once. When
  // blocks are present the plain text isn't read, which is why X is missing from the second row. A
  // subteam token in plain text adds no group, whereas a usergroup leaf does.
  const std::vector<Case> cases = {
      {R"({"user":"A","text":"<@B> hi <@B> <@A> :smile: <!subteam^S1>"})", {"A", "B"}, {}, {"smile"}},
      {R"({"user":"A","text":"<@X>","blocks":[)" + std::string(kListMention) + "]}", {"A", "ME"}, {}, {}},
      // Reaction users come with any scanned text, not with an emoji leaf.
      {R"({"user":"A","reactions":[{"name":"tada","users":["R"]}],
          "blocks":[{"type":"rich_text","elements":[{"type":"rich_text_section","elements":[{"type":"emoji","name":"e"}]}]}]})",
       {"A"},
       {},
       {"e", "tada"}},
      {R"({"user":"A","reactions":[{"name":"tada","users":["R"]}],
          "blocks":[{"type":"rich_text","elements":[{"type":"rich_text_section","elements":[{"type":"emoji","name":"e"},
          {"type":"usergroup","usergroup_id":"S1"},{"type":"text","text":"x"}]}]}]})",
       {"A", "R"},
       {"S1"},
       {"e", "tada"}},
      {R"({"user":"A","reactions":[{"name":"tada","users":["R"]}],"attachments":[{}]})",
       {"A", "R"},
       {},
       {"tada"}},
  };
  for (const Case &c : cases) {
    const auto ids = message(c.message).getUserGroupEmojiIds();
    // value() returns an empty list for an absent key, so an empty expectation accepts both a
    // missing and an empty entry.
    EXPECT_EQ(ids.value(QStringLiteral("userIds")), c.users) << c.message;
    EXPECT_EQ(ids.value(QStringLiteral("groupIds")), c.groups) << c.message;
    EXPECT_EQ(ids.value(QStringLiteral("emojiIds")), c.emojis) << c.message;
  }
  // Without a user field the result is empty altogether, even though the text mentions B.
  EXPECT_TRUE(message(R"({"text":"<@B>"})").getUserGroupEmojiIds().isEmpty());
}

TEST(MessageReferences, TellsWhetherTheUserIsTagged) {
  const QList<MessageMemberEntity> members = {
      MessageMemberEntity::fromJson(Json::parse(R"({"_slackMember":{"id":"ME"}})"))};
  const QList<MessageGroupEntity> groups = {
      MessageGroupEntity::fromJson(Json::parse(R"({"_slackGroup":{"id":"S1","users":["ME"]}})"))};
  const auto section = [](const char *leaf) {
    return std::string(
               R"({"blocks":[{"type":"rich_text","elements":[{"type":"rich_text_section","elements":[)") +
           leaf + "]}]}]}";
  };
  struct Case {
    std::string message;
    bool tagged;
  };
  // A group counts through its users: S1 lists ME, and S2 isn't among the groups passed in. In
  // plain text a group id is found even outside a token, as in "S1 rocks", but a user mention must
  // match in full, so MEX isn't ME.
  for (const Case &c : {Case{section(R"({"type":"user","user_id":"ME"})"), true},
                        Case{section(R"({"type":"user","user_id":"OTHER"})"), false},
                        Case{section(R"({"type":"usergroup","usergroup_id":"S1"})"), true},
                        Case{section(R"({"type":"usergroup","usergroup_id":"S2"})"), false},
                        Case{section(R"({"type":"broadcast","range":"everyone"})"), true},
                        Case{R"({"blocks":[)" + std::string(kListMention) + "]}", false},
                        Case{R"({"text":"hi <!here>"})", true}, Case{R"({"text":"hi <@ME>"})", true},
                        Case{R"({"text":"S1 rocks"})", true}, Case{R"({"text":"hi <@MEX>"})", false}})
    EXPECT_EQ(message(c.message).isUserTagged(groups, members, QStringLiteral("ME")), c.tagged) << c.message;
  // The user must be among the members passed in; with an empty list even a direct mention of ME
  // doesn't count.
  EXPECT_FALSE(
      message(section(R"({"type":"user","user_id":"ME"})")).isUserTagged(groups, {}, QStringLiteral("ME")));
}

} // namespace references_test
} // namespace zarizo
