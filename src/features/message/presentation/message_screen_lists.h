#pragma once

#include "features/auth/domain/user_entity_types.h"
#include "features/message/domain/entities/message_channel_entity.h"

#include <QList>
#include <QMap>
#include <QStringList>

#include <optional>

namespace zarizo {

// What the chat tab's settings and search ask of its lists.
struct MessageScreenFilter {
  QStringList excludedChannelIds;
  QString searchText;
  QString teamFilter; // empty: every workspace
  bool unreadChannelsOnly = false;
  bool unreadDmsOnly = false;
  SortChannelType sort = SortChannelType::alphabetically;
  // The conversation open in the tab stays listed while read.
  std::optional<QString> openChannelId;
};

struct MessageScreenLists {
  QList<MessageChannelEntity> channels;
  QList<MessageChannelEntity> dms;
  QList<MessageChannelEntity> unread; // feeds Read All
};

// The channels and direct messages the tab lists, in the tab's order.
MessageScreenLists buildMessageScreenLists(const QMap<QString, QList<MessageChannelEntity>> &byTeam,
                                           const MessageScreenFilter &filter);
// The same from the workspaces' lists in the order they are to be taken
// (names alike across workspaces keep that order).
MessageScreenLists buildMessageScreenLists(const QList<QList<MessageChannelEntity>> &teams,
                                           const MessageScreenFilter &filter);

// Names compared by code unit, so "Alpha" comes before "alpha".
void sortChannelsByUserPreference(QList<MessageChannelEntity> &channels, SortChannelType sort);

// The conversation Alt+Down (next) or Alt+Up opens from id: channels then
// direct messages as one ring; no wrap when one of the two lists is empty.
// With id not listed, the first (next) or last conversation.
std::optional<QString> neighbourChannelId(const MessageScreenLists &lists, const std::optional<QString> &id,
                                          bool next);

} // namespace zarizo
