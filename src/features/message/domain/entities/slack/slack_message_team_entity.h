#pragma once

#include "platform/json/record_table.h"

namespace zarizo {

// A workspace's icon in its sizes.
struct SlackMessageTeamIconEntity {
  std::optional<bool> imageDefault;
  std::optional<QString> image_34;
  std::optional<QString> image_44;
  std::optional<QString> image_68;
  std::optional<QString> image_88;
  std::optional<QString> image_102;
  std::optional<QString> image_132;
  std::optional<QString> image_230;

  ZARIZO_TABLE_RECORD(SlackMessageTeamIconEntity)
};

// One workspace; id, name, domain and email_domain must be texts.
struct SlackMessageTeamEntity {
  std::optional<QString> id;
  std::optional<QString> name;
  std::optional<QString> domain;
  std::optional<QString> email_domain;
  std::optional<QString> avatar_base_url;
  std::optional<bool> isVerified;
  std::optional<QString> publicUrl;
  std::optional<QString> enterprise_id;
  std::optional<QString> enterprise_name;
  std::optional<SlackMessageTeamIconEntity> icon;

  ZARIZO_TABLE_RECORD(SlackMessageTeamEntity)
};

// One user group of a workspace.
struct SlackMessageGroupEntity {
  std::optional<QString> id;
  std::optional<QString> teamId;
  std::optional<bool> isUsergroup;
  std::optional<QString> name;
  std::optional<QString> description;
  std::optional<QString> handle;
  std::optional<bool> isExternal;
  std::optional<qint64> dateCreate;
  std::optional<qint64> dateUpdate;
  std::optional<qint64> dateDelete;
  std::optional<QString> autoType;
  std::optional<QString> createdBy;
  std::optional<QString> updatedBy;
  std::optional<QString> deletedBy;
  std::optional<Json> prefs;
  std::optional<QStringList> users;
  std::optional<qint64> userCount;

  ZARIZO_TABLE_RECORD(SlackMessageGroupEntity)
};

} // namespace zarizo
