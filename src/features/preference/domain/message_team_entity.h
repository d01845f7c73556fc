#pragma once

#include "platform/json/json.h"

#include <QString>

#include <optional>

namespace zarizo {

// A chat workspace as the chat service describes it. Only Slack workspaces
// exist, so the record keeps the service's own team object ("id", "name",
// "domain", "email_domain", "icon", ...) as it came.
struct MessageTeamEntity {
  Json slackTeam = Json::object();

  // {"type": "slack", "_slackTeam": {...}}; any other type, or a team that is
  // not an object, throws JsonFormatError.
  static MessageTeamEntity fromJson(const Json &json);
  Json toJson() const;

  // The team object's "id" and "name" when they are texts.
  std::optional<QString> id() const;
  std::optional<QString> name() const;

  bool operator==(const MessageTeamEntity &) const = default;
};

} // namespace zarizo
