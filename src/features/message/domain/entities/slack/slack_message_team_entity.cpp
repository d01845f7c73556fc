#include "features/message/domain/entities/slack/slack_message_team_entity.h"

namespace zarizo {
namespace {
using namespace record;
const auto kSlackMessageTeamIconEntityFields = std::tuple{
    field("imageDefault", "image_default", &SlackMessageTeamIconEntity::imageDefault),
    field("image_34", "image_34", &SlackMessageTeamIconEntity::image_34),
    field("image_44", "image_44", &SlackMessageTeamIconEntity::image_44),
    field("image_68", "image_68", &SlackMessageTeamIconEntity::image_68),
    field("image_88", "image_88", &SlackMessageTeamIconEntity::image_88),
    field("image_102", "image_102", &SlackMessageTeamIconEntity::image_102),
    field("image_132", "image_132", &SlackMessageTeamIconEntity::image_132),
    field("image_230", "image_230", &SlackMessageTeamIconEntity::image_230),
};
const auto kSlackMessageTeamEntityFields = std::tuple{
    requiredField("id", "id", &SlackMessageTeamEntity::id),
    requiredField("name", "name", &SlackMessageTeamEntity::name),
    requiredField("domain", "domain", &SlackMessageTeamEntity::domain),
    requiredField("email_domain", "email_domain", &SlackMessageTeamEntity::email_domain),
    field("avatar_base_url", "avatar_base_url", &SlackMessageTeamEntity::avatar_base_url),
    field("isVerified", "is_verified", &SlackMessageTeamEntity::isVerified),
    field("publicUrl", "public_url", &SlackMessageTeamEntity::publicUrl),
    field("enterprise_id", "enterprise_id", &SlackMessageTeamEntity::enterprise_id),
    field("enterprise_name", "enterprise_name", &SlackMessageTeamEntity::enterprise_name),
    recordField("icon", "icon", &SlackMessageTeamEntity::icon),
};
const auto kSlackMessageGroupEntityFields = std::tuple{
    field("id", "id", &SlackMessageGroupEntity::id),
    field("teamId", "team_id", &SlackMessageGroupEntity::teamId),
    field("isUsergroup", "is_usergroup", &SlackMessageGroupEntity::isUsergroup),
    field("name", "name", &SlackMessageGroupEntity::name),
    field("description", "description", &SlackMessageGroupEntity::description),
    field("handle", "handle", &SlackMessageGroupEntity::handle),
    field("isExternal", "is_external", &SlackMessageGroupEntity::isExternal),
    field("dateCreate", "date_create", &SlackMessageGroupEntity::dateCreate),
    field("dateUpdate", "date_update", &SlackMessageGroupEntity::dateUpdate),
    field("dateDelete", "date_delete", &SlackMessageGroupEntity::dateDelete),
    field("autoType", "auto_type", &SlackMessageGroupEntity::autoType),
    field("createdBy", "created_by", &SlackMessageGroupEntity::createdBy),
    field("updatedBy", "updated_by", &SlackMessageGroupEntity::updatedBy),
    field("deletedBy", "deleted_by", &SlackMessageGroupEntity::deletedBy),
    rawField<Shape::object>("prefs", "prefs", &SlackMessageGroupEntity::prefs),
    field("users", "users", &SlackMessageGroupEntity::users),
    field("userCount", "user_count", &SlackMessageGroupEntity::userCount),
};
} // namespace

ZARIZO_TABLE_RECORD_IMPL(SlackMessageTeamIconEntity, kSlackMessageTeamIconEntityFields)
ZARIZO_TABLE_RECORD_IMPL(SlackMessageTeamEntity, kSlackMessageTeamEntityFields)
ZARIZO_TABLE_RECORD_IMPL(SlackMessageGroupEntity, kSlackMessageGroupEntityFields)

} // namespace zarizo
