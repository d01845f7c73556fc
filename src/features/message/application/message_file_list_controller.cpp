/*
 * Holds a tab's attachments as the notifier's state and takes them from picked file through upload
 * to sharing with a message. Changes build a new list and publish it with setState, so the state
 * has a list from construction on and entries() can dereference it. show() sets the conversation
 * that uploads and shares use, and without one both answer without asking the repository. The
 * coroutines copy alive_ and generation_ before they wait, to tell afterwards whether their answer
 * still belongs to this queue. The factories at the end tie show() to the tab's selection.
 */
#include "features/message/application/message_file_list_controller.h"

namespace zarizo {

// Every awaited call is first held in a named task: GCC 12 mishandles the
// temporaries of a full expression that suspends.

MessageFileListController::MessageFileListController(TabType tab, bool forThread,
                                                     std::shared_ptr<MessageRepository> repository,
                                                     MessageListEnv env)
    : Notifier<MessageFileListState>(MessageFileListState::data({})), tab_(tab), forThread_(forThread),
      repository_(std::move(repository)), env_(MessageListEnv::withDefaults(std::move(env))) {}

MessageFileListController::~MessageFileListController() {
  *alive_ = false;
}

QString MessageFileListController::identityOf(const PickedFile &file) {
  // An identifier that is present but empty counts as absent: identifier "" with path "/tmp/a.png"
  // gives the path.
  if (file.identifier && !file.identifier->isEmpty())
    return *file.identifier;
  return file.path.isEmpty() ? file.name : file.path;
}

void MessageFileListController::show(std::optional<MessageChannelEntity> channel,
                                     std::optional<QString> threadId) {
  channel_ = std::move(channel);
  threadId_ = std::move(threadId);
  // Answers of uploads started for the previous selection find no entry.
  ++generation_;
  setState(MessageFileListState::data({}));
}

bool MessageFileListController::isUploading() const {
  const auto *list = state().valueOrNull();
  return list && std::any_of(list->begin(), list->end(), [](const auto &e) { return e.isUploading; });
}

// Queues the file as uploading, then lets the repository's answer replace that entry. A failed
// upload also answers Unit, so the outcome has to be read from the entry.
QCoro::Task<Result<Unit>> MessageFileListController::getFileUploadUrl(PickedFile file) {
  const std::optional<LocalPrefEntity> pref = env_.preferences();
  if (!pref)
    co_return Failure::unauthorized(StackTrace::current());
  if (!channel_ || (forThread_ && !threadId_))
    co_return Unit{};
  const QString identity = identityOf(file);
  QList<MessageUploadingTempFileEntity> list = entries();
  // The answer finds its entry by identity, so an identity may stand in the queue only once.
  if (std::any_of(list.begin(), list.end(), [&](const auto &e) { return identityOf(e.file) == identity; }))
    co_return Unit{};
  list.append(MessageUploadingTempFileEntity{file, true, std::nullopt, std::nullopt});
  setState(MessageFileListState::data(list));

  const quint64 generation = generation_;
  auto alive = alive_;
  auto uploading = repository_->getFileUploadUrl(file, *pref, channel_->teamId());
  const Result<MessageUploadingTempFileEntity> uploaded = co_await std::move(uploading);
  // alive is tested first because generation_ is a member and may be gone.
  if (!*alive || generation != generation_)
    co_return Unit{};
  // Read again rather than reusing list: files may have been queued or removed during the wait. A
  // removed file matches no entry.
  QList<MessageUploadingTempFileEntity> now = entries();
  for (MessageUploadingTempFileEntity &e : now)
    if (identityOf(e.file) == identity) {
      // A failed upload stays in the queue, with its last field false where a waiting entry has it
      // unset.
      e = uploaded ? uploaded.value() : MessageUploadingTempFileEntity{file, false, std::nullopt, false};
      e.isUploading = false;
      break;
    }
  setState(MessageFileListState::data(now));
  co_return Unit{};
}

void MessageFileListController::removeTemporaryFile(const PickedFile &file) {
  QList<MessageUploadingTempFileEntity> list = entries();
  const QString identity = identityOf(file);
  list.removeIf([&](const auto &e) { return identityOf(e.file) == identity; });
  setState(MessageFileListState::data(list));
}

QCoro::Task<Result<std::optional<QList<MessageFileEntity>>>>
MessageFileListController::postFilesToChannel(MessageEntity message) {
  using Answer = Result<std::optional<QList<MessageFileEntity>>>;
  const std::optional<LocalPrefEntity> pref = env_.preferences();
  if (!pref)
    co_return Answer(Failure::unauthorized(StackTrace::current()));
  if (!channel_ || (forThread_ && !threadId_))
    co_return Answer(std::optional<QList<MessageFileEntity>>());
  const QList<MessageUploadingTempFileEntity> previous = entries();
  // An empty list and no list differ for MessageAction: on the first it goes on to post plain
  // text, on the second it stops.
  if (previous.isEmpty())
    co_return Answer(std::optional<QList<MessageFileEntity>>(QList<MessageFileEntity>()));
  // Emptied before the wait, so files picked meanwhile belong to the next message.
  setState(MessageFileListState::data({}));
  const quint64 generation = generation_;
  auto alive = alive_;
  auto sharing = repository_->postFilesTochannel(channel_->id(), previous, message, *pref, channel_->teamId(),
                                                 forThread_ ? threadId_ : std::nullopt);
  const Result<QList<MessageFileEntity>> shared = co_await std::move(sharing);
  if (!*alive)
    co_return Answer(std::optional<QList<MessageFileEntity>>());
  if (!shared) {
    // Returned files go ahead of newer ones: [a, b] refused while c was queued gives [a, b, c].
    // After a change of conversation they are not put back.
    if (generation == generation_)
      setState(MessageFileListState::data(previous + entries()));
    co_return Answer(std::optional<QList<MessageFileEntity>>());
  }
  co_return Answer(std::optional<QList<MessageFileEntity>>(shared.value()));
}

namespace {

Provider<MessageFileListController>::Factory queueFactory(bool forThread, TabType tabType) {
  return [forThread, tabType](Ref &ref) {
    auto queue =
        std::make_shared<MessageFileListController>(tabType, forThread, ref.read(messageRepositoryProvider),
                                                    MessageListEnv::withDefaults({}, &ref.container()));
    // Opening thread 5.1 in conversation C1 leaves the conversation queue's key at "C1" but turns
    // the thread queue's key from "C1" into "C15.1", so only the thread queue is emptied.
    auto keyOf = [tabType, forThread](const MessageSelection &s) -> std::optional<QString> {
      const auto it = s.find(tabType);
      if (it == s.end() || !it->second.channel.slackChannel())
        return std::nullopt;
      const QString id = it->second.channel.slackChannel()->id.value_or(QString());
      return forThread ? id + it->second.threadId.value_or(QString()) : id;
    };
    // Held weakly, so the listener does not keep the queue alive.
    std::weak_ptr<MessageFileListController> weak = queue;
    ref.listen(messageSelectedProvider,
               [weak, keyOf, tabType](const MessageSelection &previous, const MessageSelection &next) {
                 auto q = weak.lock();
                 if (!q || keyOf(previous) == keyOf(next))
                   return;
                 const auto it = next.find(tabType);
                 if (it == next.end())
                   q->show(std::nullopt, std::nullopt);
                 else
                   q->show(it->second.channel, it->second.threadId);
               });
    // A selection made before the queue existed is shown here, as the listener compares only later
    // changes.
    if (const std::optional<MessageSelectedEntity> selected = ref.read(messageSelectedProvider)->of(tabType))
      queue->show(selected->channel, selected->threadId);
    return queue;
  };
}

} // namespace

const Provider<MessageFileListController> &messageFileListControllerProvider(TabType tab) {
  static const Family<MessageFileListController, TabType> family(
      "messageFileListControllerProvider",
      [](Ref &ref, const TabType &tabType) { return queueFactory(false, tabType)(ref); }, true);
  return family(tab);
}

const Provider<MessageFileListController> &messageReplyFileListControllerProvider(TabType tab) {
  static const Family<MessageFileListController, TabType> family(
      "messageReplyFileListControllerProvider",
      [](Ref &ref, const TabType &tabType) { return queueFactory(true, tabType)(ref); }, true);
  return family(tab);
}

} // namespace zarizo
