#pragma once

#include "features/message/application/message_channel_list_controller.h"
#include "features/message/application/message_list_controller.h"

#include <QSet>

namespace zarizo {

// Applies the chat hints of the user's realtime channel. A hint names a
// message but carries none of its content: the message is read again from
// Slack, and Slack's copy goes to the open conversations and threads, the
// unread counts and read cursors and the inbox; a conversation or thread no
// tab shows gets it in its cached page, and a reply reaches the reply lists
// of its thread and is counted on its parent. A message counts as deleted
// only when Slack no longer has it, and a hint that arrives twice (a channel
// that dropped and joined again) is counted once. The user's own messages
// from another device move the read cursor and stay out of the inbox; so
// does a message in the conversation the chat tab shows, for the cursor
// only. Reactions, which name only the message, the emoji and the user,
// edit every list holding that message.
class MessageRealtimeIntake {
public:
  struct Services {
    std::shared_ptr<MessageRepository> repository{};
    std::function<std::optional<LocalPrefEntity>()> preferences{};
    std::function<std::shared_ptr<MessageChannelListController>()> channelList{};
    MessageAction::ExistingLists lists{};
    // The tabs' reply lists, where they exist.
    MessageAction::ExistingLists replies{};
    // The inbox's mirrors of a new and of a deleted message (set by the
    // inbox; they reach its list only when it exists).
    std::function<void(const MessageEntity &, const MessageChannelEntity &)> upsertInbox{};
    std::function<void(const QString &ts)> removeFromInbox{};
  };
  explicit MessageRealtimeIntake(Services services) : services_(std::move(services)) {}

  // hint: {"messageEventType": "slack", "_messageEvent": {...}}.
  QCoro::Task<void> apply(Json hint);
  // A "message_unread" row another of the user's devices wrote: that
  // conversation is read up to its time. A row that does not read is skipped.
  void applyReadRow(const Json &row);

private:
  Services services_;
  QSet<QString> counted_;
};

// One intake per signed-in state; once its container goes, it reaches none
// of the container's lists again (a hint still being read from Slack then
// ends without effect).
extern const Provider<MessageRealtimeIntake> messageRealtimeIntakeProvider;

// Lets a feature that sits above chat (the inbox) add its mirrors to every
// intake made from now on; the container is the intake's own.
using IntakeServicesHook = std::function<void(ProviderContainer *, MessageRealtimeIntake::Services &)>;
void setRealtimeIntakeServicesHook(IntakeServicesHook hook);

// The user channel's two chat handlers, as the main screen hands them to
// the channel when it attaches it: chat hints and read rows go to the
// container's intake. Each hint runs on its own; nothing waits for it.
struct ChatChannelHandlers {
  std::function<void(const Json &)> onSlackChanged;
  std::function<void(const Json &)> onMessageUnreadChanged;
};
ChatChannelHandlers chatChannelHandlers(ProviderContainer &container);

} // namespace zarizo
