#include "features/message/application/message_realtime_intake.h"

#include "features/message/domain/entities/message_event_entity.h"
#include "features/message/domain/entities/message_state_entities.h"
#include "features/preference/application/local_pref_controller.h"

namespace zarizo {

// Every awaited call is first held in a named task: GCC 12 mishandles the
// temporaries of a full expression that suspends.

QCoro::Task<void> MessageRealtimeIntake::apply(Json hint) {
  std::optional<QString> teamId, channelId, ts, threadTs;
  try {
    const MessageEventEntity event = MessageEventEntity::fromJson(hint);
    teamId = event.teamId();
    channelId = event.channelId();
    // A deletion names the message it took away in previous_message.
    const Json &raw = hint.at("_messageEvent");
    const bool deletion = raw.value("subtype", std::string()) == "message_deleted";
    ts = deletion ? event.previousMessageId() : event.messageId();
    if (deletion && !ts && raw.contains("deleted_ts") && raw["deleted_ts"].is_string())
      ts = QString::fromStdString(raw["deleted_ts"].get<std::string>());
    threadTs = event.threadId();
    if (!threadTs)
      threadTs = event.previousThreadId();
  } catch (const std::exception &) {
    co_return;
  }
  if (!teamId || !channelId || !ts)
    co_return;
  const std::optional<LocalPrefEntity> pref = services_.preferences ? services_.preferences() : std::nullopt;
  if (!pref)
    co_return;
  bool linked = false;
  for (const OAuthEntity &account : pref->messengerOAuths.value_or(QList<OAuthEntity>()))
    linked = linked || (account.type == OAuthType::slack && account.teamId() == teamId);
  if (!linked)
    co_return;
  const std::shared_ptr<MessageChannelListController> channelList =
      services_.channelList ? services_.channelList() : nullptr;
  const std::optional<MessageChannelEntity> channel =
      channelList ? channelList->getChannel(*channelId) : std::nullopt;
  if (!channel)
    co_return;

  auto asking = services_.repository->fetchMessageAt(*channel, *ts, threadTs, *pref);
  const Result<std::optional<MessageEntity>> found = co_await std::move(asking);
  if (!found)
    co_return;
  const bool topLevel = !threadTs || *threadTs == *ts;
  const QString key = *channelId + QLatin1Char('/') + *ts;
  if (!topLevel) {
    std::vector<std::shared_ptr<MessageListController>> threads;
    for (TabType tab : allTabTypes)
      if (auto list = services_.replies ? services_.replies(tab) : nullptr;
          list && list->channelId() == channelId && list->threadTs() == threadTs)
        threads.push_back(std::move(list));
    bool held = false;
    for (const auto &list : threads) {
      if (found.value())
        held = list->upsertMessageLocally(*found.value()) || held;
      else
        list->deleteMessageLocally(*ts);
    }
    if (threads.empty()) {
      if (found.value())
        channelList->upsertMessageThenCacheAll(*channel, *found.value());
      else {
        SlackMessageEntity gone;
        gone.ts = ts;
        gone.threadTs = threadTs;
        channelList->deleteMessageThenCacheAll(*channel, MessageEntity(gone));
      }
    }
    // A reply new to this device counts once on its parent, an edit never
    // (Slack marks an edited copy, which tells it apart where no thread
    // list holds the reply).
    if (found.value() && !held && !found.value()->payload().edited && !counted_.contains(key)) {
      counted_.insert(key);
      for (TabType tab : allTabTypes)
        if (auto list = services_.lists ? services_.lists(tab) : nullptr;
            list && list->channelId() == channelId)
          list->addReplyLocally(*threadTs, *found.value());
    }
    co_return;
  }
  std::vector<std::shared_ptr<MessageListController>> showing;
  for (TabType tab : allTabTypes)
    if (auto list = services_.lists ? services_.lists(tab) : nullptr; list && list->channelId() == channelId)
      showing.push_back(std::move(list));
  if (!found.value()) {
    for (const auto &list : showing)
      list->deleteMessageLocally(*ts);
    if (showing.empty()) {
      SlackMessageEntity gone;
      gone.ts = ts;
      channelList->deleteMessageThenCacheAll(*channel, MessageEntity(gone));
    }
    if (services_.removeFromInbox)
      services_.removeFromInbox(*ts);
    co_return;
  }
  const MessageEntity &message = *found.value();
  bool openInChat = false;
  for (const auto &list : showing) {
    list->upsertMessageLocally(message);
    openInChat = openInChat || list->tabType() == TabType::messages;
  }
  // An open list stores its own page; one nobody shows is kept in step here.
  if (showing.empty())
    channelList->upsertMessageThenCacheAll(*channel, message);
  if (services_.upsertInbox)
    services_.upsertInbox(message, *channel);
  if (!openInChat && !counted_.contains(key)) {
    counted_.insert(key);
    channelList->incrementChannelUnread(*channel, message);
  }
}

void MessageRealtimeIntake::applyReadRow(const Json &row) {
  std::optional<MessageUnreadEntity> read;
  try {
    read = MessageUnreadEntity::fromJson(row);
  } catch (const std::exception &) {
    return;
  }
  if (auto channelList = services_.channelList ? services_.channelList() : nullptr)
    channelList->setChannelRead(read->channelId, read->lastMessageUserReadAt);
}

namespace {

QCoro::Task<void> applyHeld(std::shared_ptr<MessageRealtimeIntake> intake, Json hint) {
  auto applying = intake->apply(std::move(hint));
  co_await std::move(applying);
}

IntakeServicesHook &servicesHook() {
  static IntakeServicesHook hook;
  return hook;
}

} // namespace

void setRealtimeIntakeServicesHook(IntakeServicesHook hook) {
  servicesHook() = std::move(hook);
}

const Provider<MessageRealtimeIntake>
    messageRealtimeIntakeProvider("messageRealtimeIntakeProvider", [](Ref &ref) {
      auto open = std::make_shared<bool>(true);
      ref.onDispose([open] { *open = false; });
      ProviderContainer *container = &ref.container();
      MessageRealtimeIntake::Services services;
      services.repository = ref.read(messageRepositoryProvider);
      services.preferences = [container, open]() -> std::optional<LocalPrefEntity> {
        auto prefs = *open ? container->readIfExists(localPrefControllerProvider) : nullptr;
        if (const LocalPrefEntity *p = prefs ? prefs->current() : nullptr)
          return *p;
        return std::nullopt;
      };
      // Only lists that exist: a hint never builds a list nobody shows.
      services.channelList = [container, open] {
        return *open ? container->readIfExists(messageChannelListControllerProvider) : nullptr;
      };
      services.lists = [container, open](TabType tab) {
        return *open ? container->readIfExists(messageListControllerProvider(tab)) : nullptr;
      };
      services.replies = [container, open](TabType tab) {
        return *open ? container->readIfExists(messageReplyListControllerProvider(tab)) : nullptr;
      };
      if (servicesHook())
        servicesHook()(container, services);
      return std::make_shared<MessageRealtimeIntake>(std::move(services));
    });

ChatChannelHandlers chatChannelHandlers(ProviderContainer &container) {
  std::shared_ptr<MessageRealtimeIntake> intake = container.read(messageRealtimeIntakeProvider);
  ChatChannelHandlers handlers;
  handlers.onSlackChanged = [intake](const Json &hint) { applyHeld(intake, hint); };
  handlers.onMessageUnreadChanged = [intake](const Json &row) { intake->applyReadRow(row); };
  return handlers;
}

} // namespace zarizo
