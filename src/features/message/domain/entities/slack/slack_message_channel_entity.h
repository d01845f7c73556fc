/*
 * Holds one conversation as a flat set of optional members, so a value that was never set stays
 * distinct from false, 0 or an empty text.
 */
#pragma once

#include "platform/json/record_table.h"

namespace zarizo {

// One conversation: a channel, a private channel, a group direct message or a direct message.
struct SlackMessageChannelEntity {
  std::optional<QString> teamId;
  std::optional<QString> id;
  std::optional<QString> name;
  // A plain test of an optional bool asks whether it is set, not whether it is true: with
  // isChannel holding false, "if (isChannel)" still passes. Use value_or(false) for the value.
  // Nothing here keeps isChannel, isGroup, isIm and isMpim from being set together.
  std::optional<bool> isChannel;
  std::optional<qint64> created;
  std::optional<QString> creator;
  std::optional<bool> isArchived;
  std::optional<bool> isGeneral;
  std::optional<QString> nameNormalized;
  std::optional<bool> isShared;
  std::optional<bool> isOrgShared;
  std::optional<bool> isMember;
  std::optional<bool> isPrivate;
  std::optional<bool> isMpim;
  // Text, so the digits of a message ts survive unchanged.
  std::optional<QString> lastRead;
  std::optional<QDateTime> lastUpdated;
  std::optional<qint64> unreadCount;
  std::optional<qint64> unreadCountDisplay;
  std::optional<QStringList> members;
  std::optional<Json> topic;
  std::optional<Json> purpose;
  std::optional<QStringList> previousNames;
  std::optional<bool> isGroup;
  std::optional<bool> isIm;
  std::optional<QString> user;
  std::optional<bool> isUserDeleted;
  std::optional<qint64> updated;
  std::optional<qint64> unlinked;
  std::optional<bool> isPendingExtShared;
  std::optional<QString> contextTeamId;
  std::optional<double> priority;
  std::optional<bool> isOpen;

  ZARIZO_TABLE_RECORD(SlackMessageChannelEntity)
};

} // namespace zarizo
