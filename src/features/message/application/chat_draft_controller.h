#pragma once

#include "features/message/repository/message_repository.h"
#include "platform/state/async_value.h"
#include "platform/state/notifier.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>

#include <tuple>

namespace zarizo {

struct ChatDraftKey {
  QString teamId;
  QString channelId;
  std::optional<QString> threadId; // the thread's parent ts; none for the conversation's own input
  bool operator<(const ChatDraftKey &o) const {
    return std::tie(teamId, channelId, threadId) < std::tie(o.teamId, o.channelId, o.threadId);
  }
  bool operator==(const ChatDraftKey &) const = default;
};

using ChatDraftState = AsyncValue<std::optional<ChatDraftEntity>>;

// The unsent content of one message input (a conversation's or one
// thread's), kept on this device only.
class ChatDraftController : public Notifier<ChatDraftState> {
public:
  ChatDraftController(ChatDraftKey key, std::shared_ptr<MessageRepository> repository);

  const ChatDraftKey &key() const { return key_; }
  // Publishes the stored draft, or nothing (none stored, or the read failed).
  QCoro::Task<void> getDraft();
  // An empty content clears the draft; a missing editing id clears a stored
  // one. The state is left as it was.
  QCoro::Task<void> saveDraft(QString content, std::optional<QString> editingMessageId);

private:
  ChatDraftKey key_;
  std::shared_ptr<MessageRepository> repository_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

const Provider<ChatDraftController> &chatDraftControllerProvider(const ChatDraftKey &key);

} // namespace zarizo
