/*
 * Binds the members of the conversation record to their names through one table of rows, which the
 * macro at the end attaches to the struct. Each row gives a camelCase name, a snake_case name and
 * a pointer to the member, so the binding goes by pointer and not by position. A new member needs
 * a row here as well as its declaration in the header.
 */
#include "features/message/domain/entities/slack/slack_message_channel_entity.h"

namespace zarizo {
namespace {
using namespace record;
// A tuple rather than an array, since members of different types can give rows of different types.
// Both names are string literals, so the compiler can't notice if they are swapped. The snake_case
// one is the key in Slack's JSON: "is_mpim" belongs to isMpim. topic and purpose stay Json and use
// rawField with Shape::object.
const auto kSlackMessageChannelEntityFields = std::tuple{
    field("teamId", "team_id", &SlackMessageChannelEntity::teamId),
    field("id", "id", &SlackMessageChannelEntity::id),
    field("name", "name", &SlackMessageChannelEntity::name),
    field("isChannel", "is_channel", &SlackMessageChannelEntity::isChannel),
    field("created", "created", &SlackMessageChannelEntity::created),
    field("creator", "creator", &SlackMessageChannelEntity::creator),
    field("isArchived", "is_archived", &SlackMessageChannelEntity::isArchived),
    field("isGeneral", "is_general", &SlackMessageChannelEntity::isGeneral),
    field("nameNormalized", "name_normalized", &SlackMessageChannelEntity::nameNormalized),
    field("isShared", "is_shared", &SlackMessageChannelEntity::isShared),
    field("isOrgShared", "is_org_shared", &SlackMessageChannelEntity::isOrgShared),
    field("isMember", "is_member", &SlackMessageChannelEntity::isMember),
    field("isPrivate", "is_private", &SlackMessageChannelEntity::isPrivate),
    field("isMpim", "is_mpim", &SlackMessageChannelEntity::isMpim),
    field("lastRead", "last_read", &SlackMessageChannelEntity::lastRead),
    field("lastUpdated", "last_updated", &SlackMessageChannelEntity::lastUpdated),
    field("unreadCount", "unread_count", &SlackMessageChannelEntity::unreadCount),
    field("unreadCountDisplay", "unread_count_display", &SlackMessageChannelEntity::unreadCountDisplay),
    field("members", "members", &SlackMessageChannelEntity::members),
    rawField<Shape::object>("topic", "topic", &SlackMessageChannelEntity::topic),
    rawField<Shape::object>("purpose", "purpose", &SlackMessageChannelEntity::purpose),
    field("previousNames", "previous_names", &SlackMessageChannelEntity::previousNames),
    field("isGroup", "is_group", &SlackMessageChannelEntity::isGroup),
    field("isIm", "is_im", &SlackMessageChannelEntity::isIm),
    field("user", "user", &SlackMessageChannelEntity::user),
    field("isUserDeleted", "is_user_deleted", &SlackMessageChannelEntity::isUserDeleted),
    field("updated", "updated", &SlackMessageChannelEntity::updated),
    field("unlinked", "unlinked", &SlackMessageChannelEntity::unlinked),
    field("isPendingExtShared", "is_pending_ext_shared", &SlackMessageChannelEntity::isPendingExtShared),
    field("contextTeamId", "context_team_id", &SlackMessageChannelEntity::contextTeamId),
    field("priority", "priority", &SlackMessageChannelEntity::priority),
    field("isOpen", "is_open", &SlackMessageChannelEntity::isOpen),
};
} // namespace

// Must come after the table it names and in this source file, because the unnamed namespace hides
// the table from other files.
ZARIZO_TABLE_RECORD_IMPL(SlackMessageChannelEntity, kSlackMessageChannelEntityFields)

} // namespace zarizo
