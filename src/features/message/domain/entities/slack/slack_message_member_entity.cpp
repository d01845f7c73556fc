#include "features/message/domain/entities/slack/slack_message_member_entity.h"

namespace zarizo {
namespace {
using namespace record;
const auto kSlackMessageMemberProfileEntityFields = std::tuple{
    field("avatarHash", "avatar_hash", &SlackMessageMemberProfileEntity::avatarHash),
    field("displayName", "display_name", &SlackMessageMemberProfileEntity::displayName),
    field("displayNameNormalized", "display_name_normalized",
          &SlackMessageMemberProfileEntity::displayNameNormalized),
    field("email", "email", &SlackMessageMemberProfileEntity::email),
    rawField<Shape::object>("fields", "fields", &SlackMessageMemberProfileEntity::fields),
    field("firstName", "first_name", &SlackMessageMemberProfileEntity::firstName),
    field("image_24", "image_24", &SlackMessageMemberProfileEntity::image_24),
    field("image_32", "image_32", &SlackMessageMemberProfileEntity::image_32),
    field("image_48", "image_48", &SlackMessageMemberProfileEntity::image_48),
    field("image_72", "image_72", &SlackMessageMemberProfileEntity::image_72),
    field("image_192", "image_192", &SlackMessageMemberProfileEntity::image_192),
    field("image_512", "image_512", &SlackMessageMemberProfileEntity::image_512),
    field("lastName", "last_name", &SlackMessageMemberProfileEntity::lastName),
    field("phone", "phone", &SlackMessageMemberProfileEntity::phone),
    field("pronouns", "pronouns", &SlackMessageMemberProfileEntity::pronouns),
    field("realName", "real_name", &SlackMessageMemberProfileEntity::realName),
    field("realNameNormalized", "real_name_normalized", &SlackMessageMemberProfileEntity::realNameNormalized),
    field("skype", "skype", &SlackMessageMemberProfileEntity::skype),
    field("startDate", "start_date", &SlackMessageMemberProfileEntity::startDate),
    field("statusEmoji", "status_emoji", &SlackMessageMemberProfileEntity::statusEmoji),
    field("statusExpiration", "status_expiration", &SlackMessageMemberProfileEntity::statusExpiration),
    field("statsText", "stats_text", &SlackMessageMemberProfileEntity::statsText),
    field("team", "team", &SlackMessageMemberProfileEntity::team),
    field("title", "title", &SlackMessageMemberProfileEntity::title),
};
const auto kSlackMessageMemberEntityFields = std::tuple{
    field("alwaysActive", "always_active", &SlackMessageMemberEntity::alwaysActive),
    field("color", "color", &SlackMessageMemberEntity::color),
    field("deleted", "deleted", &SlackMessageMemberEntity::deleted),
    field("has2fa", "has2fa", &SlackMessageMemberEntity::has2fa),
    field("id", "id", &SlackMessageMemberEntity::id),
    field("isAdmin", "is_admin", &SlackMessageMemberEntity::isAdmin),
    field("isAppUser", "is_app_user", &SlackMessageMemberEntity::isAppUser),
    field("isBot", "is_bot", &SlackMessageMemberEntity::isBot),
    field("isInvitedUser", "is_invited_user", &SlackMessageMemberEntity::isInvitedUser),
    field("isOwner", "is_owner", &SlackMessageMemberEntity::isOwner),
    field("isPrimaryOwner", "is_primary_owner", &SlackMessageMemberEntity::isPrimaryOwner),
    field("isRestricted", "is_restricted", &SlackMessageMemberEntity::isRestricted),
    field("isStranger", "is_stranger", &SlackMessageMemberEntity::isStranger),
    field("isUltraRestricted", "is_ultra_restricted", &SlackMessageMemberEntity::isUltraRestricted),
    field("locale", "locale", &SlackMessageMemberEntity::locale),
    field("name", "name", &SlackMessageMemberEntity::name),
    recordField("profile", "profile", &SlackMessageMemberEntity::profile),
    field("twoFactorType", "two_factor_type", &SlackMessageMemberEntity::twoFactorType),
    field("tz", "tz", &SlackMessageMemberEntity::tz),
    field("tzLabel", "tz_label", &SlackMessageMemberEntity::tzLabel),
    field("tzOffset", "tz_offset", &SlackMessageMemberEntity::tzOffset),
    field("updated", "updated", &SlackMessageMemberEntity::updated),
};
} // namespace

ZARIZO_TABLE_RECORD_IMPL(SlackMessageMemberProfileEntity, kSlackMessageMemberProfileEntityFields)
ZARIZO_TABLE_RECORD_IMPL(SlackMessageMemberEntity, kSlackMessageMemberEntityFields)

} // namespace zarizo
