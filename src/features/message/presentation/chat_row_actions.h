#pragma once

#include "config/core/tab_type.h"
#include "features/common/api/credential_hosts.h"
#include "features/common/domain/linked_message_entity.h"
#include "features/message/domain/entities/message_channel_entity.h"
#include "features/message/domain/entities/message_entity.h"
#include "features/task/presentation/create_popup/inbox_simple_task_create_widget.h"

#include <functional>

namespace zarizo {

class MessageWidget;
struct MessageRowData;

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

// The link back to a message that a task made from it keeps; now stands
// in for a message without a time.
LinkedMessageEntity messageTaskLink(const MessageRowData &row, const QDateTime &now);
// The create-task popup of a message: an all-day task from the next
// quarter hour for the user's default duration (60 minutes when unset),
// titled with the message's text and linked back to it.
InboxSimpleTaskCreateParams messageTaskParams(const MessageRowData &row, TabType tab, const QDateTime &now,
                                              std::optional<int> defaultDurationMinutes);

// Connects a row's reactions, deletion (asked first), edit, thread and
// mention presses and its create-task popup to the chat actions of the
// tab.
void wireMessageWidget(MessageWidget *row, const ChatRowActions &actions);

} // namespace zarizo
