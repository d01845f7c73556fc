#include "features/message/application/message_realtime_intake.h"

#include "features/message/domain/entities/message_event_entity.h"
#include "features/message/domain/entities/message_state_entities.h"
#include "features/preference/application/local_pref_controller.h"

#include <algorithm>

namespace zarizo {

// Every awaited call is first held in a named task: GCC 12 mishandles the
// temporaries of a full expression that suspends.

namespace {

enum class Kind { message, changed, deleted, reactionAdded, reactionRemoved };

bool holds(const MessageListController &list, const QString &ts) {
  const MessageFetchResultEntity *page = list.page();
  return page && std::any_of(page->messages.begin(), page->messages.end(),
                             [&ts](const MessageEntity &m) { return m.payload().ts == ts; });
}

// A local-only reaction edit: any tab but the list's own asks Slack nothing.
TabType elsewhereThan(TabType tab) {
  return tab == TabType::global ? TabType::home : TabType::global;
}

} // namespace

QCoro::Task<void> MessageRealtimeIntake::apply(Json hint) {
  Kind kind = Kind::message;
  std::optional<QString> teamId, channelId, ts, threadTs, userId, reaction;
  std::optional<QDateTime> createdAt;
  try {
    const MessageEventEntity event = MessageEventEntity::fromJson(hint);
    const SlackMessageEventEntity &e = event.slackMessageEvent();
    if (e.type == SlackMessageEventEntityType::reactionAdded)
      kind = Kind::reactionAdded;
    else if (e.type == SlackMessageEventEntityType::reactionRemoved)
      kind = Kind::reactionRemoved;
    const Json &raw = hint.at("_messageEvent");
    const std::string subtype = raw.value("subtype", std::string());
    if (kind == Kind::message && subtype == "message_deleted")
      kind = Kind::deleted;
    else if (kind == Kind::message && subtype == "message_changed")
      kind = Kind::changed;
    teamId = event.teamId();
    channelId = event.channelId();
    userId = event.userId();
    createdAt = event.createdAt();
    reaction = e.reaction;
    if (kind == Kind::deleted) {
      // A deletion names the message it took away, not its own ts.
      ts = event.previousMessageId();
      if (!ts && raw.contains("deleted_ts") && raw["deleted_ts"].is_string())
        ts = QString::fromStdString(raw["deleted_ts"].get<std::string>());
      threadTs = event.previousThreadId();
    } else {
      ts = event.messageId();
      threadTs = event.threadId();
      if (!threadTs && kind != Kind::reactionAdded && kind != Kind::reactionRemoved)
        threadTs = event.previousThreadId();
    }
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

  // The lists this event can reach, as they are when it arrives.
  const std::shared_ptr<MessageChannelListController> channelList =
      services_.channelList ? services_.channelList() : nullptr;
  const std::optional<MessageChannelEntity> held =
      channelList ? channelList->getChannel(*channelId) : std::nullopt;
  struct TabLists {
    std::shared_ptr<MessageListController> list;    // showing the conversation, or none
    std::shared_ptr<MessageListController> replies; // showing a thread of it, or none
  };
  std::vector<TabLists> tabs;
  std::optional<MessageChannelEntity> channel = held;
  for (TabType tab : allTabTypes) {
    TabLists t;
    if (auto list = services_.lists ? services_.lists(tab) : nullptr; list && list->channelId() == channelId)
      t.list = std::move(list);
    if (auto replies = services_.replies ? services_.replies(tab) : nullptr;
        replies && replies->channelId() == channelId && replies->threadTs())
      t.replies = std::move(replies);
    if (!channel && (t.list || t.replies))
      channel = (t.list ? t.list : t.replies)->channel();
    if (t.list || t.replies)
      tabs.push_back(std::move(t));
  }
  if (!channel)
    co_return;
  const std::shared_ptr<MessageListController> chatTab =
      services_.lists ? services_.lists(TabType::messages) : nullptr;
  bool openInChat = chatTab && chatTab->channelId() == channelId;

  if (kind == Kind::reactionAdded || kind == Kind::reactionRemoved) {
    if (!reaction || !userId)
      co_return;
    const bool add = kind == Kind::reactionAdded;
    SlackMessageEntity target;
    target.ts = ts;
    const MessageEntity message(target);
    bool pageShown = false;
    // The conversation's list and every open thread that holds the message.
    for (const TabLists &t : tabs)
      for (const auto &list : {t.list, t.replies}) {
        if (!list)
          continue;
        pageShown = pageShown || list == t.list;
        auto editing =
            add ? list->addReaction(*reaction, message, elsewhereThan(list->tabType()), *userId)
                : list->removeReaction(*reaction, message, elsewhereThan(list->tabType()), *userId);
        (void)editing;
      }
    if (held && !pageShown) {
      if (add)
        channelList->addReactionThenCacheAll(*held, *ts, *reaction, threadTs, *userId);
      else
        channelList->removeReactionThenCacheAll(*held, *ts, *reaction, threadTs, *userId);
    }
    co_return;
  }

  // The hint carries no content: Slack's copy decides what changed, and a
  // message counts as deleted only when Slack no longer has it.
  auto asking = services_.repository->fetchMessageAt(*channel, *ts, threadTs, *pref);
  const Result<std::optional<MessageEntity>> found = co_await std::move(asking);
  if (!found)
    co_return;
  // A tab that moved to another conversation meanwhile is left alone.
  for (TabLists &t : tabs) {
    if (t.list && t.list->channelId() != channelId)
      t.list = nullptr;
    if (t.replies && t.replies->channelId() != channelId)
      t.replies = nullptr;
  }
  openInChat = chatTab && chatTab->channelId() == channelId;
  const bool announcedDeletion = kind == Kind::deleted;
  if (!found.value())
    kind = Kind::deleted;
  else if (kind == Kind::deleted)
    kind = Kind::changed;
  const bool reply = threadTs && *threadTs != *ts;
  const QString key = *channelId + QLatin1Char('/') + *ts;
  const QString meId = held ? held->meId() : channel->meId();
  const bool mine = userId && *userId == meId;
  // A hint that comes again (the channel dropped and rejoined) finds its
  // message applied already: it counts nowhere twice.
  const bool fresh = kind == Kind::message && !found.value()->payload().edited && !counted_.contains(key);
  if (fresh)
    counted_.insert(key);

  // Each tab that shows the conversation or the thread edits its own list,
  // which stores its own page; pages no tab shows are kept in step here.
  bool pageShown = false;
  std::optional<QString> parentGone; // a reply went: its parent is read again
  for (const TabLists &t : tabs) {
    const bool inThread = reply && t.replies && t.replies->threadTs() == threadTs;
    pageShown = pageShown || (reply ? inThread : bool(t.list));
    if (kind == Kind::deleted) {
      if (!reply && t.list)
        t.list->deleteMessageLocally(*ts);
      if (inThread)
        t.replies->deleteMessageLocally(*ts);
      if (announcedDeletion && reply && t.list && holds(*t.list, *threadTs))
        parentGone = threadTs;
      continue;
    }
    const MessageEntity &message = *found.value();
    if (!reply) {
      if (t.list && (kind == Kind::message || holds(*t.list, *ts)))
        t.list->upsertMessageLocally(message);
      continue;
    }
    const bool wasHeld = inThread && t.replies->upsertMessageLocally(message);
    if (fresh && !wasHeld && t.list)
      t.list->addReplyLocally(*threadTs, message, mine, inThread);
  }
  if (held && !pageShown) {
    if (kind == Kind::deleted) {
      SlackMessageEntity gone;
      gone.ts = ts;
      gone.threadTs = threadTs;
      channelList->deleteMessageThenCacheAll(*held, MessageEntity(gone));
    } else if (kind == Kind::changed) {
      channelList->updateMessageThenCacheAll(*held, *found.value());
    } else {
      channelList->upsertMessageThenCacheAll(*held, *found.value());
    }
  }

  if (channelList && kind == Kind::message) {
    if (fresh && !openInChat && held)
      channelList->incrementChannelUnread(*held, *found.value());
    if (createdAt) {
      if (mine || openInChat)
        channelList->setReadCursor(*channelId, *createdAt, ts);
      else
        channelList->setChannelUpdated(*channelId, *createdAt);
    }
  }

  // The inbox holds what others wrote.
  if (held && !mine) {
    if (kind == Kind::deleted) {
      if (services_.removeFromInbox)
        services_.removeFromInbox(*ts);
    } else if (services_.upsertInbox) {
      services_.upsertInbox(*found.value(), *held);
    }
  }

  if (parentGone) {
    // The parent's reply count and users as Slack has them now.
    auto reading = services_.repository->fetchMessageAt(*channel, *parentGone, std::nullopt, *pref);
    const Result<std::optional<MessageEntity>> parent = co_await std::move(reading);
    if (!parent || !parent.value())
      co_return;
    for (const TabLists &t : tabs)
      if (t.list && t.list->channelId() == channelId && holds(*t.list, *parentGone))
        t.list->upsertMessageLocally(*parent.value());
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
