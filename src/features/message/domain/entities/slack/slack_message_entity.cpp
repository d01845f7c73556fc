/*
 * Describes the message record and its legacy attachment record as two tables of rows, each row
 * joining a camelCase name and a snake_case name to one member. The message table refers to
 * attachments as a list of records, so attachment rows matter wherever a message's attachments are
 * handled through these tables. The macros at the end attach each table to its struct. A member
 * added to either struct without a row here still compiles, but its table knows nothing of it.
 */
#include "features/message/domain/entities/slack/slack_message_entity.h"

namespace zarizo {
namespace {
using namespace record;
// The helper in a row follows the member's type: field for texts, numbers and flags, rawField for
// members kept as Json. The Shape argument differs by row: fields, blocks and actions are lists,
// while ts takes Shape::any and so isn't tied to one shape. blocks is raw here, unlike the typed
// blocks of a message, so code that walks message blocks can't take these as they are.
const auto kSlackMessageAttachmentEntityFields = std::tuple{
    field("serviceName", "service_name", &SlackMessageAttachmentEntity::serviceName),
    field("serviceIcon", "service_icon", &SlackMessageAttachmentEntity::serviceIcon),
    field("text", "text", &SlackMessageAttachmentEntity::text),
    field("fallback", "fallback", &SlackMessageAttachmentEntity::fallback),
    field("color", "color", &SlackMessageAttachmentEntity::color),
    field("pretext", "pretext", &SlackMessageAttachmentEntity::pretext),
    field("authorName", "author_name", &SlackMessageAttachmentEntity::authorName),
    field("authorLink", "author_link", &SlackMessageAttachmentEntity::authorLink),
    field("authorIcon", "author_icon", &SlackMessageAttachmentEntity::authorIcon),
    field("authorSubname", "author_subname", &SlackMessageAttachmentEntity::authorSubname),
    field("title", "title", &SlackMessageAttachmentEntity::title),
    field("titleLink", "title_link", &SlackMessageAttachmentEntity::titleLink),
    field("fromUrl", "from_url", &SlackMessageAttachmentEntity::fromUrl),
    field("imageUrl", "image_url", &SlackMessageAttachmentEntity::imageUrl),
    field("thumbUrl", "thumb_url", &SlackMessageAttachmentEntity::thumbUrl),
    field("originalUrl", "original_url", &SlackMessageAttachmentEntity::originalUrl),
    field("footer", "footer", &SlackMessageAttachmentEntity::footer),
    field("footerIcon", "footer_icon", &SlackMessageAttachmentEntity::footerIcon),
    rawField<Shape::any>("ts", "ts", &SlackMessageAttachmentEntity::ts),
    rawField<Shape::list>("fields", "fields", &SlackMessageAttachmentEntity::fields),
    rawField<Shape::list>("blocks", "blocks", &SlackMessageAttachmentEntity::blocks),
    rawField<Shape::list>("actions", "actions", &SlackMessageAttachmentEntity::actions),
    field("thumbWidth", "thumb_width", &SlackMessageAttachmentEntity::thumbWidth),
    field("thumbHeight", "thumb_height", &SlackMessageAttachmentEntity::thumbHeight),
    field("id", "id", &SlackMessageAttachmentEntity::id),
    field("isMsgUnfurl", "is_msg_unfurl", &SlackMessageAttachmentEntity::isMsgUnfurl),
    field("isShare", "is_share", &SlackMessageAttachmentEntity::isShare),
};
// attachments, reactions, files and blocks use recordListField because their elements are records
// themselves; edited stays a raw object. subtype goes through the plain field helper although it
// holds an enum, whose texts come from the EnumTraits entries in the header. For example, the row
// for threadTs pairs "threadTs" with "thread_ts", the key Slack uses.
const auto kSlackMessageEntityFields = std::tuple{
    field("type", "type", &SlackMessageEntity::type),
    field("user", "user", &SlackMessageEntity::user),
    field("text", "text", &SlackMessageEntity::text),
    field("team", "team", &SlackMessageEntity::team),
    field("ts", "ts", &SlackMessageEntity::ts),
    field("channel", "channel", &SlackMessageEntity::channel),
    field("subtype", "subtype", &SlackMessageEntity::subtype),
    field("deletedTs", "deleted_ts", &SlackMessageEntity::deletedTs),
    field("eventTs", "event_ts", &SlackMessageEntity::eventTs),
    field("threadTs", "thread_ts", &SlackMessageEntity::threadTs),
    field("latestReply", "latest_reply", &SlackMessageEntity::latestReply),
    field("replyCount", "reply_count", &SlackMessageEntity::replyCount),
    field("replyUsersCount", "reply_users_count", &SlackMessageEntity::replyUsersCount),
    field("replyUsers", "reply_users", &SlackMessageEntity::replyUsers),
    field("isStarred", "is_starred", &SlackMessageEntity::isStarred),
    field("hidden", "hidden", &SlackMessageEntity::hidden),
    field("isLocked", "is_locked", &SlackMessageEntity::isLocked),
    field("subscribed", "subscribed", &SlackMessageEntity::subscribed),
    field("pinnedTo", "pinned_to", &SlackMessageEntity::pinnedTo),
    recordListField("attachments", "attachments", &SlackMessageEntity::attachments),
    rawField<Shape::object>("edited", "edited", &SlackMessageEntity::edited),
    recordListField("reactions", "reactions", &SlackMessageEntity::reactions),
    field("clientMsgId", "client_msg_id", &SlackMessageEntity::clientMsgId),
    field("parentUserId", "parent_user_id", &SlackMessageEntity::parentUserId),
    recordListField("files", "files", &SlackMessageEntity::files),
    recordListField("blocks", "blocks", &SlackMessageEntity::blocks),
    field("botId", "bot_id", &SlackMessageEntity::botId),
    field("isLocalTempMessage", "is_local_temp_message", &SlackMessageEntity::isLocalTempMessage),
    field("link", "link", &SlackMessageEntity::link),
};
} // namespace

// Each struct must be paired with its own table, since the rows hold pointers to members of that
// one struct. Both lines stand outside the unnamed namespace but in the same file, where the
// tables are still visible.
ZARIZO_TABLE_RECORD_IMPL(SlackMessageAttachmentEntity, kSlackMessageAttachmentEntityFields)
ZARIZO_TABLE_RECORD_IMPL(SlackMessageEntity, kSlackMessageEntityFields)

} // namespace zarizo
