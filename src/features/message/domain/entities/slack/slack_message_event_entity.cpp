/*
 * Ties the members of a Slack realtime event to their JSON keys through one constant table. The
 * rows carry the mapping, and the record macro at the end takes the struct and this table together
 * to supply what the struct declares. Nothing else here holds state or runs logic, so a change to
 * the event's shape is made in the struct and in the matching row.
 */
#include "features/message/domain/entities/slack/slack_message_event_entity.h"

namespace zarizo {
namespace {
using namespace record;
// A row gives the member's name, the snake_case key and the member pointer, such as threadTs,
// "thread_ts" and &SlackMessageEventEntity::threadTs. The row's kind has to fit the member's type:
// recordListField for lists of entities, rawField<Shape::object> for members kept as Json, and
// field for the rest, string lists included.
const auto kSlackMessageEventEntityFields = std::tuple{
    field("token", "token", &SlackMessageEventEntity::token),
    field("type", "type", &SlackMessageEventEntity::type),
    field("subtype", "subtype", &SlackMessageEventEntity::subtype),
    field("channel", "channel", &SlackMessageEventEntity::channel),
    field("user", "user", &SlackMessageEventEntity::user),
    field("team", "team", &SlackMessageEventEntity::team),
    field("text", "text", &SlackMessageEventEntity::text),
    field("ts", "ts", &SlackMessageEventEntity::ts),
    field("threadTs", "thread_ts", &SlackMessageEventEntity::threadTs),
    field("eventTs", "event_ts", &SlackMessageEventEntity::eventTs),
    field("clientMsgId", "client_msg_id", &SlackMessageEventEntity::clientMsgId),
    field("parentUserId", "parent_user_id", &SlackMessageEventEntity::parentUserId),
    field("channelType", "channel_type", &SlackMessageEventEntity::channelType),
    field("reaction", "reaction", &SlackMessageEventEntity::reaction),
    field("itemUser", "item_user", &SlackMessageEventEntity::itemUser),
    field("hidden", "hidden", &SlackMessageEventEntity::hidden),
    recordListField("attachments", "attachments", &SlackMessageEventEntity::attachments),
    recordListField("files", "files", &SlackMessageEventEntity::files),
    rawField<Shape::object>("message", "message", &SlackMessageEventEntity::message),
    rawField<Shape::object>("previousMessage", "previous_message", &SlackMessageEventEntity::previousMessage),
    rawField<Shape::object>("item", "item", &SlackMessageEventEntity::item),
    field("deletedTs", "deleted_ts", &SlackMessageEventEntity::deletedTs),
    field("latestReply", "latest_reply", &SlackMessageEventEntity::latestReply),
    field("replyCount", "reply_count", &SlackMessageEventEntity::replyCount),
    field("replyUsersCount", "reply_users_count", &SlackMessageEventEntity::replyUsersCount),
    field("replyUsers", "reply_users", &SlackMessageEventEntity::replyUsers),
    field("isStarred", "is_starred", &SlackMessageEventEntity::isStarred),
    field("isLocked", "is_locked", &SlackMessageEventEntity::isLocked),
    field("subscribed", "subscribed", &SlackMessageEventEntity::subscribed),
    field("pinnedTo", "pinned_to", &SlackMessageEventEntity::pinnedTo),
    rawField<Shape::object>("edited", "edited", &SlackMessageEventEntity::edited),
    recordListField("reactions", "reactions", &SlackMessageEventEntity::reactions),
    recordListField("blocks", "blocks", &SlackMessageEventEntity::blocks),
    field("botId", "bot_id", &SlackMessageEventEntity::botId),
};
} // namespace

// Besides the type, the table is the macro's one argument, so a member added to the struct without
// a row stays unknown to it.
ZARIZO_TABLE_RECORD_IMPL(SlackMessageEventEntity, kSlackMessageEventEntityFields)

} // namespace zarizo
