#include "features/message/domain/entities/slack/slack_message_reaction_entity.h"

namespace zarizo {
namespace {
using namespace record;
const auto kReactionFields = std::tuple{
    field("name", "name", &SlackMessageReactionEntity::name),
    field("count", "count", &SlackMessageReactionEntity::count),
    field("users", "users", &SlackMessageReactionEntity::users),
};
const auto kEmojiFields = std::tuple{
    requiredField("name", "name", &SlackMessagEmojiEntity::name),
    requiredField("url", "url", &SlackMessagEmojiEntity::url),
};
} // namespace

ZARIZO_TABLE_RECORD_IMPL(SlackMessageReactionEntity, kReactionFields)
ZARIZO_TABLE_RECORD_IMPL(SlackMessagEmojiEntity, kEmojiFields)

} // namespace zarizo
