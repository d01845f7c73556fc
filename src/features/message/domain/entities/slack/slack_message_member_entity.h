#pragma once

#include "platform/json/record_table.h"

namespace zarizo {

// A member's profile.
struct SlackMessageMemberProfileEntity {
  std::optional<QString> avatarHash;
  std::optional<QString> displayName;
  std::optional<QString> displayNameNormalized;
  std::optional<QString> email;
  std::optional<Json> fields;
  std::optional<QString> firstName;
  std::optional<QString> image_24;
  std::optional<QString> image_32;
  std::optional<QString> image_48;
  std::optional<QString> image_72;
  std::optional<QString> image_192;
  std::optional<QString> image_512;
  std::optional<QString> lastName;
  std::optional<QString> phone;
  std::optional<QString> pronouns;
  std::optional<QString> realName;
  std::optional<QString> realNameNormalized;
  std::optional<QString> skype;
  std::optional<QString> startDate;
  std::optional<QString> statusEmoji;
  std::optional<qint64> statusExpiration;
  std::optional<QString> statsText;
  std::optional<QString> team;
  std::optional<QString> title;

  ZARIZO_TABLE_RECORD(SlackMessageMemberProfileEntity)
};

// One member of a workspace.
struct SlackMessageMemberEntity {
  std::optional<bool> alwaysActive;
  std::optional<QString> color;
  std::optional<bool> deleted;
  std::optional<bool> has2fa;
  std::optional<QString> id;
  std::optional<bool> isAdmin;
  std::optional<bool> isAppUser;
  std::optional<bool> isBot;
  std::optional<bool> isInvitedUser;
  std::optional<bool> isOwner;
  std::optional<bool> isPrimaryOwner;
  std::optional<bool> isRestricted;
  std::optional<bool> isStranger;
  std::optional<bool> isUltraRestricted;
  std::optional<QString> locale;
  std::optional<QString> name;
  std::optional<SlackMessageMemberProfileEntity> profile;
  std::optional<QString> twoFactorType;
  std::optional<QString> tz;
  std::optional<QString> tzLabel;
  std::optional<qint64> tzOffset;
  std::optional<qint64> updated;

  ZARIZO_TABLE_RECORD(SlackMessageMemberEntity)
};

} // namespace zarizo
