#include "config/core/providers.h"
#include "features/message/application/message_list_controller.h"
#include "features/message/presentation/message_list_screen.h"
#include "features/task/presentation/screens/task_quick_view.h"

// A chat message linked to a task opens beside the task's pane as the task
// tab's conversation.

namespace zarizo {

namespace {

// The conversation of the message among the loaded ones of every
// workspace; none while it is not loaded.
std::optional<MessageChannelEntity> channelOf(const LinkedMessageEntity &message) {
  for (const MessageChannelEntity &c : allChatChannels())
    if (c.slackChannel() && c.id() == message.channelId)
      return c;
  return std::nullopt;
}

QWidget *openMessage(const LinkedMessageEntity &message, QWidget *anchor) {
  const std::optional<MessageChannelEntity> channel = channelOf(message);
  if (channel)
    if (ProviderContainer *c = currentContainer()) {
      MessageSelectedEntity entry{*channel, message.threadId, message.messageId};
      c->read(messageSelectedProvider)->select(TabType::task, entry);
    }
  return TaskQuickView::openBeside(anchor, [channel, message](std::function<void()> close) -> QWidget * {
    MessageListScreenOptions o;
    o.tab = TabType::task;
    if (channel)
      o.channel = *channel;
    o.onClose = std::move(close);
    // Opens at the linked message (its thread for a reply), with the bar of
    // a conversation shown outside the chat tab.
    o.host.linkedMessage = message;
    return new MessageListScreen(std::move(o));
  });
}

const bool quickViewOpenerInstalled = [] {
  TaskQuickView::installMessageOpener(&openMessage);
  return true;
}();

} // namespace

} // namespace zarizo
