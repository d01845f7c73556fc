#pragma once

#include "features/message/application/message_channel_list_controller.h"
#include "features/message/application/message_list_controller.h"

#include <QSet>

namespace zarizo {

// Applies the chat hints of the user's realtime channel. A hint names a
// message but carries none of its content: the message is read again from
// Slack, and Slack's copy goes to the open conversations and the unread
// counts; a conversation or thread no tab shows gets it in its cached page,
// and a reply reaches the reply lists of its thread and is counted on its
// parent. A message counts as deleted only when Slack no longer has it, and
// a hint that arrives twice (a channel that dropped and joined again) is
// counted once.
class MessageRealtimeIntake {
public:
  struct Services {
    std::shared_ptr<MessageRepository> repository;
    std::function<std::optional<LocalPrefEntity>()> preferences;
    std::function<std::shared_ptr<MessageChannelListController>()> channelList;
    MessageAction::ExistingLists lists;
    // The tabs' reply lists, where they exist.
    MessageAction::ExistingLists replies;
  };
  explicit MessageRealtimeIntake(Services services) : services_(std::move(services)) {}

  // hint: {"messageEventType": "slack", "_messageEvent": {...}}.
  QCoro::Task<void> apply(Json hint);

private:
  Services services_;
  QSet<QString> counted_;
};

} // namespace zarizo
