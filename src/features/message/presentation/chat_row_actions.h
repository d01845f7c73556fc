#pragma once

#include "config/core/tab_type.h"
#include "features/common/api/credential_hosts.h"
#include "features/message/domain/entities/message_channel_entity.h"
#include "features/message/domain/entities/message_entity.h"

#include <functional>

namespace zarizo {

class MessageWidget;

// What a message row of a conversation or a thread hands to its screen.
struct ChatRowActions {
  TabType tab = TabType::messages;
  bool inThread = false;
  std::function<void(const MessageEntity &)> onOpenThread;
  std::function<void(const MessageEntity &)> onEdit;
  std::function<void(const QString &channelId)> onMoveToChannel;
};

// The chat credentials of the connected workspace with this team id (none
// when it is not connected).
Credentials chatWorkspaceCredentials(const QString &team);

// Connects a row's reactions, deletion (asked first), edit, thread and
// mention presses to the chat actions of the tab.
void wireMessageWidget(MessageWidget *row, const ChatRowActions &actions);

} // namespace zarizo
