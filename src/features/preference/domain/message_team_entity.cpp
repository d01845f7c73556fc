/*
 * Wraps a Slack team object in a typed envelope and unwraps it again. Reading checks only the
 * envelope and keeps the team object whole, so fields unknown here survive a round trip; the id
 * and name are looked up on demand.
 */
#include "features/preference/domain/message_team_entity.h"

#include "platform/json/record_fields.h"

namespace zarizo {

namespace {
// A missing key and a value that is not a string both give nullopt: an id stored as the number 7
// counts as absent.
std::optional<QString> teamText(const Json &team, const char *key) {
  auto it = team.find(key);
  if (it == team.end() || !it->is_string())
    return std::nullopt;
  return QString::fromStdString(it->get<std::string>());
}
} // namespace

MessageTeamEntity MessageTeamEntity::fromJson(const Json &json) {
  const Json *type = json::optField(json, "type");
  if (!type || !type->is_string() || type->get<std::string>() != "slack")
    throw JsonFormatError("key \"type\" of a chat workspace is not one of slack");
  const Json *team = json::optField(json, "_slackTeam");
  if (!team || !team->is_object())
    throw JsonFormatError("key \"_slackTeam\" is not an object");
  return MessageTeamEntity{*team};
}

Json MessageTeamEntity::toJson() const {
  Json out = Json::object();
  out["type"] = "slack";
  out["_slackTeam"] = slackTeam;
  return out;
}

std::optional<QString> MessageTeamEntity::id() const {
  return teamText(slackTeam, "id");
}
std::optional<QString> MessageTeamEntity::name() const {
  return teamText(slackTeam, "name");
}

} // namespace zarizo
