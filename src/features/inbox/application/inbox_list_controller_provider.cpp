/*
 * Supplies the inbox list controller with everything it needs from a provider container and ties
 * its lifetime and refreshes to that container. Its services are closures that look up
 * repositories, preferences and user when called, so they follow account changes without being
 * rebuilt. The provider builds the controller, queues a first refresh and listens for two later
 * triggers: preferences arriving, and sample mail being moved while signed out. The hook
 * installers then let mail, task, calendar and chat code reach that same controller, for as long
 * as the container has not been disposed.
 */
#include "features/inbox/application/inbox_list_controller_provider.h"

#include "features/auth/application/auth_controller.h"
#include "features/calendar/repository/calendar_repository.h"
#include "features/mail/application/mail_sample.h"
#include "features/mail/repository/mail_repository.h"
#include "features/message/repository/message_repository.h"
#include "features/preference/application/local_pref_controller.h"
#include "features/task/application/task_controller_base.h"
#include "features/task/repository/task_repository.h"
#include "platform/async/clock.h"

#include <QPointer>
#include <QTimer>

namespace zarizo {

namespace {

// Looks only at a preference controller that already exists, so asking never creates one. A null
// container, no controller and a controller without a value all give nullopt; otherwise the caller
// gets its own copy.
std::optional<LocalPrefEntity> preferencesOf(ProviderContainer *container) {
  if (!container)
    return std::nullopt;
  auto prefs = container->readIfExists(localPrefControllerProvider);
  if (!prefs || !prefs->current())
    return std::nullopt;
  return *prefs->current();
}

// The preferences, or an empty record. Called inside awaited expressions in
// place of value_or(LocalPrefEntity{}): GCC 12 destroys a braced temporary
// built inside an awaited expression twice.
LocalPrefEntity preferencesOrEmpty(ProviderContainer *container) {
  return preferencesOf(container).value_or(LocalPrefEntity{});
}

// Unlike the preferences lookup, this uses read rather than readIfExists. Without a container or
// controller the answer is a default-constructed user.
UserEntity userOf(ProviderContainer *container) {
  if (container)
    if (auto auth = container->read(authControllerProvider))
      return auth->state();
  return UserEntity{};
}

} // namespace

// The closures keep the raw container pointer, so they must not be called once the container is
// gone.
InboxListController::Services inboxServicesFrom(ProviderContainer *c) {
  InboxListController::Services s;
  s.repository = c->read(inboxRepositoryProvider);
  s.isSignedIn = [c] { return userOf(c).isSignedIn(); };
  s.userId = [c] { return userOf(c).id; };
  s.user = [c] { return userOf(c); };
  s.hasPreferences = [c] { return preferencesOf(c).has_value(); };
  // Missing preferences and an unset account list look the same to the caller: an empty list.
  s.mailAccounts = [c] {
    const auto p = preferencesOf(c);
    return p ? p->mailOAuths.value_or(QList<OAuthEntity>()) : QList<OAuthEntity>();
  };
  s.chatAccounts = [c] {
    const auto p = preferencesOf(c);
    return p ? p->messengerOAuths.value_or(QList<OAuthEntity>()) : QList<OAuthEntity>();
  };
  InboxSources &src = s.sources;
  src.fetchMails = [c](InboxMailFetch f) -> QCoro::Task<Result<MailPageMap>> {
    // The repository handle sits in a local, and so in the coroutine frame, which keeps it for the
    // whole wait.
    auto repo = c->read(mailRepositoryProvider);
    MailListQuery q;
    q.isInbox = true;
    q.pref = preferencesOrEmpty(c);
    q.user = userOf(c);
    q.pageToken = f.pageTokens;
    q.q = f.query;
    q.startDate = f.startDate;
    q.endDate = f.endDate;
    co_return co_await repo->fetchMailsForLabel(std::move(q));
  };
  src.fetchChats = [c](InboxChatFetch f) -> QCoro::Task<Result<MessageFetchResultEntity>> {
    auto repo = c->read(messageRepositoryProvider);
    // The end date comes before the page tokens and the start date after the query. Both have the
    // same type, so swapping them would still compile.
    co_return co_await repo->fetchMessageForInbox(f.channels, f.endDate, f.pageTokens, preferencesOrEmpty(c),
                                                  f.query, f.startDate, userOf(c));
  };
  src.fetchChannels = [c]() -> QCoro::Task<QList<MessageChannelEntity>> {
    auto repo = c->read(messageRepositoryProvider);
    QList<MessageChannelEntity> out;
    auto answer = co_await repo->fetchChannels(preferencesOrEmpty(c), userOf(c).id, std::nullopt, true);
    // A failed read is not reported: it leaves the list empty, just like an answer without
    // channels.
    if (answer)
      for (const auto &team : answer.value())
        out.append(team.channels);
    co_return out;
  };
  src.fetchLinkedTasks =
      [c](QStringList mailKeys,
          QStringList messageKeys) -> QCoro::Task<Result<std::map<QString, std::vector<TaskEntity>>>> {
    auto repo = c->read(taskRepositoryProvider);
    co_return co_await repo->fetchLinkedTasksForInboxes(mailKeys, messageKeys, userOf(c).id);
  };
  src.signedOutTasks = [] { return signedOutTasks(Clock::instance().now().date()); };
  src.fetchLinkedEvents =
      [c](std::shared_ptr<const TaskLinkedEvent> calendarOf,
          QStringList ids) -> QCoro::Task<Result<std::vector<std::shared_ptr<const TaskLinkedEvent>>>> {
    std::vector<std::shared_ptr<const TaskLinkedEvent>> out;
    const auto pref = preferencesOf(c);
    // Without preferences or a calendar to ask, the result is a successful empty list; only a
    // failed repository read is returned as a failure.
    if (!pref || !calendarOf)
      co_return out;
    std::optional<CalendarEntity> calendar;
    try {
      // The linked event is turned into a full event by way of its JSON, just to obtain the
      // calendar the lookup needs. A standard exception during that conversion ends in the empty
      // answer too.
      calendar = EventEntity::fromJson(calendarOf->toJson()).calendar();
    } catch (const std::exception &) {
      co_return out;
    }
    auto repo = c->read(calendarRepositoryProvider);
    auto events = co_await repo->fetchEventsByIds(*calendar, ids, *pref);
    if (!events)
      co_return events.failure();
    // Dropping cancelled events means results cannot be paired with ids by position: if three
    // events come back and one is cancelled, two are returned.
    for (const EventEntity &e : events.value())
      if (!e.isCancelled())
        out.push_back(readTaskLinkedEvent(e.toJson()));
    co_return out;
  };
  src.fetchMembers = [c](QString team, QStringList ids,
                         bool local) -> QCoro::Task<Result<QList<MessageMemberEntity>>> {
    co_return co_await c->read(messageRepositoryProvider)
        ->fetchMembers(preferencesOrEmpty(c), team, ids, local);
  };
  src.fetchGroups = [c](QString team, QStringList ids,
                        bool local) -> QCoro::Task<Result<QList<MessageGroupEntity>>> {
    // Groups and emojis take the ids first and the preferences second, whereas fetchMembers takes
    // the preferences first.
    co_return co_await c->read(messageRepositoryProvider)
        ->fetchGroups(ids, preferencesOrEmpty(c), team, local);
  };
  src.fetchEmojis = [c](QString team, QStringList ids,
                        bool local) -> QCoro::Task<Result<QList<MessageEmojiEntity>>> {
    co_return co_await c->read(messageRepositoryProvider)
        ->fetchEmojis(ids, preferencesOrEmpty(c), team, local);
  };
  src.cacheMembers = [c](QList<MessageMemberEntity> list, QString team) {
    c->read(messageRepositoryProvider)->cacheMembers(std::move(list), std::move(team));
  };
  src.cacheGroups = [c](QList<MessageGroupEntity> list, QString team) {
    c->read(messageRepositoryProvider)->cacheGroups(std::move(list), std::move(team));
  };
  src.cacheEmojis = [c](QList<MessageEmojiEntity> list, QString team) {
    c->read(messageRepositoryProvider)->cacheEmojis(std::move(list), std::move(team));
  };
  return s;
}

const Provider<InboxListController> inboxListControllerProvider(
    "inboxListControllerProvider",
    [](Ref &ref) {
      auto controller = std::make_shared<InboxListController>(inboxServicesFrom(&ref.container()));
      // Signed in, the day's rows are in the store: the window's first frame
      // shows them. Signed out the sample rows are read at once anyway.
      if (userOf(&ref.container()).isSignedIn())
        controller->holdFirstFrameUntilCached(FirstFrameHolds::take());
      // The callbacks below hold the controller weakly, so a queued refresh neither prolongs its
      // life nor runs after its end. The zero timer puts the first refresh off until the event
      // loop runs, after this builder has returned.
      std::weak_ptr<InboxListController> weak = controller;
      QTimer::singleShot(0, [weak] {
        if (auto c = weak.lock())
          c->refresh();
      });
      // A controller made early in start-up (a task action's linked-task
      // hook) can find no preferences yet, and its refresh then does nothing:
      // the day loads once they arrive, and again whenever a sign-in change
      // publishes them anew.
      ref.listen(localPrefControllerProvider, [weak](const AsyncValue<LocalPrefEntity> &previous,
                                                     const AsyncValue<LocalPrefEntity> &next) {
        // Only the step from no value to a value passes. Going from one set of preferences to
        // another does not reload the day here.
        if (previous.valueOrNull() || !next.valueOrNull())
          return;
        if (auto c = weak.lock())
          c->refresh();
      });
      // Signed out, the inbox is read from the sample mailbox: mail the mail
      // tab archived, trashed or answered shows here as it now stands.
      auto edits = ref.container().read(sampleMailEditsProvider);
      ProviderContainer *container = &ref.container();
      // The subscription is shared so that the dispose callback can end it by assigning an empty
      // one.
      auto moved =
          std::make_shared<Subscription>(edits->moves().listen([weak, container](const int &, const int &) {
            QTimer::singleShot(0, [weak, container] {
              // Sign-in is checked when the timer fires, not when the mail moved, so a sign-in in
              // between cancels the refresh. The lock comes first, so the container is not
              // consulted for a controller that is gone.
              if (auto c = weak.lock(); c && !userOf(container).isSignedIn())
                c->refresh();
            });
          }));
      ref.onDispose([moved, edits] { *moved = Subscription(); });
      return controller;
    },
    true);

void installInboxHooks(ProviderContainer *container) {
  // The hooks are process-wide and may be called after this container went
  // (a hint still in flight across a sign-out): they reach nothing then.
  auto open = std::make_shared<bool>(true);
  container->onDispose([open] { *open = false; });
  installInboxMailHooks([container, open]() -> InboxListController * {
    // A mail action does not create a controller: with none there, the hook answers nullptr. The
    // returned pointer does not own the controller, so it should be used at once and not kept
    // across a wait.
    auto c = *open ? container->readIfExists(inboxListControllerProvider) : nullptr;
    return c.get();
  });
  installInboxLinkedTaskHooks([container, open]() -> InboxListController * {
    // Here read creates the controller when there is none, so a task or calendar action can be
    // what starts the inbox.
    auto c = *open ? container->read(inboxListControllerProvider) : nullptr;
    return c.get();
  });
}

// Fills in the two inbox callbacks of the caller's services, with a flag of its own that turns
// them into no-ops once the container is disposed.
void installInboxChatHooks(ProviderContainer *container, MessageRealtimeIntake::Services &services) {
  auto open = std::make_shared<bool>(true);
  container->onDispose([open] { *open = false; });
  services.upsertInbox = [container, open](const MessageEntity &message,
                                           const MessageChannelEntity &channel) {
    if (auto c = *open ? container->readIfExists(inboxListControllerProvider) : nullptr)
      c->upsertMessageInboxLocally(message, channel);
  };
  services.removeFromInbox = [container, open](const QString &ts) {
    // Chat messages are removed through the same operation as mails, with the message's ts passed
    // as the id.
    if (auto c = *open ? container->readIfExists(inboxListControllerProvider) : nullptr)
      c->removeMailInboxLocally(ts);
  };
}

} // namespace zarizo
