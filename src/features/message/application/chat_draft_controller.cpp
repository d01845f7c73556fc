/*
 * Reads and stores the unsent draft of one message input through the message repository, one
 * controller per key. The state starts as data holding nothing; getDraft replaces it with what was
 * stored, while saveDraft writes without touching it.
 */
#include "features/message/application/chat_draft_controller.h"

#include "features/message/infrastructure/db_message_datasource.h"

namespace zarizo {

// Every awaited call is first held in a named task: GCC 12 mishandles the
// temporaries of a full expression that suspends.

ChatDraftController::ChatDraftController(ChatDraftKey key, std::shared_ptr<MessageRepository> repository)
    : Notifier<ChatDraftState>(ChatDraftState::data(std::nullopt)), key_(std::move(key)),
      repository_(std::move(repository)) {}

QCoro::Task<void> ChatDraftController::getDraft() {
  auto alive = alive_;
  // The repository takes the channel before the team, while draftId below takes the team first;
  // both are text, so a swap would still compile.
  auto reading = repository_->getDraft(key_.channelId, key_.teamId, key_.threadId);
  const Result<std::optional<ChatDraftEntity>> stored = co_await std::move(reading);
  if (!*alive)
    co_return;
  setState(ChatDraftState::data(stored ? stored.value() : std::nullopt));
}

QCoro::Task<void> ChatDraftController::saveDraft(QString content, std::optional<QString> editingMessageId) {
  // The id comes from the key alone, not the content, so repeated saves of one input carry the
  // same id.
  ChatDraftEntity draft{DbMessageDatasource::draftId(key_.teamId, key_.channelId, key_.threadId),
                        key_.teamId,
                        key_.channelId,
                        key_.threadId,
                        std::move(content),
                        std::move(editingMessageId)};
  auto saving = repository_->saveDraft(std::move(draft));
  co_await std::move(saving);
}

const Provider<ChatDraftController> &chatDraftControllerProvider(const ChatDraftKey &key) {
  static const Family<ChatDraftController, ChatDraftKey> family(
      "chatDraftControllerProvider",
      [](Ref &ref, const ChatDraftKey &k) {
        return std::make_shared<ChatDraftController>(k, ref.read(messageRepositoryProvider));
      },
      true);
  return family(key);
}

} // namespace zarizo
