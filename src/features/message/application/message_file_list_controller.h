#pragma once

#include "features/message/application/message_list_controller.h"

namespace zarizo {

using MessageFileListState = AsyncValue<QList<MessageUploadingTempFileEntity>>;

// The files waiting to go with the next message of one tab's conversation
// (or, for the thread queue, of its open thread). Each file is uploaded as
// soon as it is queued; an answer replaces only its own entry, so uploads
// finishing in any order keep one another's results. A new conversation
// (or thread) empties the queue.
class MessageFileListController : public Notifier<MessageFileListState> {
public:
  MessageFileListController(TabType tab, bool forThread, std::shared_ptr<MessageRepository> repository,
                            MessageListEnv env);
  ~MessageFileListController() override;

  TabType tabType() const { return tab_; }
  bool forThread() const { return forThread_; }
  void show(std::optional<MessageChannelEntity> channel, std::optional<QString> threadId);

  bool isUploading() const;
  const QList<MessageUploadingTempFileEntity> &entries() const { return *state().valueOrNull(); }
  // The unauthorized failure without preferences (nothing queued).
  QCoro::Task<Result<Unit>> getFileUploadUrl(PickedFile file);
  void removeTemporaryFile(const PickedFile &file);
  // Shares the uploaded files with the message and empties the queue; on a
  // failure the queue comes back and the answer is nothing. An empty queue
  // answers an empty list.
  QCoro::Task<Result<std::optional<QList<MessageFileEntity>>>> postFilesToChannel(MessageEntity message);

  // What makes two queued files the same: the identifier, else path, else name.
  static QString identityOf(const PickedFile &file);

private:
  TabType tab_;
  bool forThread_;
  std::shared_ptr<MessageRepository> repository_;
  MessageListEnv env_;
  std::optional<MessageChannelEntity> channel_;
  std::optional<QString> threadId_;
  quint64 generation_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

const Provider<MessageFileListController> &messageFileListControllerProvider(TabType tab);
const Provider<MessageFileListController> &messageReplyFileListControllerProvider(TabType tab);

} // namespace zarizo
