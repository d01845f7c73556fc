/*
 * Keeps a signed-in user's lists current: realtime notices are routed to the controllers a
 * container already holds, and lists are reloaded after the channel was found detached or was
 * rejoined. refreshDataIfListenerDetached attaches the handlers, waits for the join and then,
 * unless the entry is the initial one, hands over to refreshDataInBackground, which walks the tabs
 * in stages. checkOAuthNotWork is a separate path that works from the stored preferences alone.
 * Both this object and the current container can go while a coroutine is suspended, so work
 * resumes only after checks on alive_ and stillOn.
 */
#include "app/main_screen_sync.h"

#include "app/controller_calls.h"
#include "app/mail_change_handlers.h"

#include "config/core/global_notifiers.h"
#include "config/core/providers.h"
#include "features/auth/application/auth_controller.h"
#include "features/calendar/application/calendar_event_list_controller.h"
#include "features/calendar/application/calendar_list_controller.h"
#include "features/calendar/application/calendar_push_handler.h"
#include "features/common/domain/record_json.h"
#include "features/inbox/application/inbox_list_controller_provider.h"
#include "features/mail/application/mail_label_list_controller.h"
#include "features/mail/application/mail_list_controller.h"
#include "features/mail/application/mail_thread_list_controller.h"
#include "features/mail/repository/mail_repository.h"
#include "features/message/application/message_list_controller.h"
#include "features/message/application/message_realtime_intake.h"
#include "features/preference/application/local_pref_controller.h"
#include "features/task/application/calendar_task_list_controller.h"
#include "features/task/application/task_list_controller.h"
#include "platform/async/clock.h"

namespace zarizo {

namespace {

// Upper bound for the join wait. At 100 ms a step it allows 100 polls, after which the caller goes
// on whether or not the channel was joined.
constexpr int joinWaitMs = 10'000;

// Hands out a copy, so a caller may keep it across a suspension. Empty both when the preference
// controller was never made and when it has no current value yet.
std::optional<LocalPrefEntity> preferencesOf(ProviderContainer &c) {
  auto prefs = c.readIfExists(localPrefControllerProvider);
  if (const LocalPrefEntity *p = prefs ? prefs->current() : nullptr)
    return *p;
  return std::nullopt;
}

// isMail records which list the account came from, because the provider name shown in the prompt
// depends on it as well as on the account's type.
struct BrokenAccount {
  OAuthEntity account;
  bool isMail = false;
};

// The order of the three calls decides which account the prompt names: with one broken mail
// account and one broken calendar account, the mail account comes first. An account broken in two
// lists appears twice. A missing list counts as empty, and an unset needReAuth as not broken.
QList<BrokenAccount> brokenAccounts(const LocalPrefEntity &pref) {
  QList<BrokenAccount> out;
  auto collect = [&out](const std::optional<QList<OAuthEntity>> &list, bool isMail) {
    for (const OAuthEntity &a : list.value_or(QList<OAuthEntity>()))
      if (a.needReAuth.value_or(false))
        out.append({a, isMail});
  };
  collect(pref.messengerOAuths, false);
  collect(pref.mailOAuths, true);
  collect(pref.calendarOAuths, false);
  return out;
}

} // namespace

MainScreenSync::MainScreenSync(Services services) : services_(std::move(services)) {}

// The comparison comes before isDisposed() on purpose: a replaced container may already be
// destroyed, and its pointer must not be followed. This reads services_, so after a network wait
// the caller has to check alive_ first.
bool MainScreenSync::stillOn(ProviderContainer *container) const {
  return container && services_.container && services_.container() == container && !container->isDisposed();
}

// Static, so the handlers depend on the container's life and not on a MainScreenSync. onRejoined
// is passed through as it is and must guard whatever it captures.
void MainScreenSync::attachUserChannel(ProviderContainer &c, std::function<void()> onRejoined) {
  auto auth = c.read(authControllerProvider);
  ProviderContainer *container = &c;
  // Every handler reads the container at the time of the change: lists
  // made later are reached, lists never made are not made.
  auto alive = std::make_shared<bool>(true);
  // The handlers hold a raw container pointer and may still be called after the container is
  // disposed. They test this flag before following the pointer.
  c.onDispose([alive] { *alive = false; });
  // A deletion carries only the id, which does not tell which list holds the task, so both are
  // told.
  auto onTaskDeleted = [container, alive](const QString &id) {
    if (!*alive)
      return;
    if (auto t = container->readIfExists(taskListControllerProvider))
      t->onDeleteTask(id);
    if (auto t = container->readIfExists(calendarTaskListControllerProvider))
      t->onDeleteTask(id);
  };
  auto onTaskChanged =
      recordCallback<TaskEntity>([](const Json &row) { return TaskEntity::fromJson(row); },
                                 [container, alive](const TaskEntity &task) {
                                   if (!*alive)
                                     return;
                                   if (auto t = container->readIfExists(taskListControllerProvider))
                                     t->onUpdateTask(task);
                                   if (auto t = container->readIfExists(calendarTaskListControllerProvider))
                                     t->onUpdateTask(task);
                                 });
  auto onInboxConfigChanged = recordCallback<InboxConfigEntity>(
      [](const Json &row) { return InboxConfigEntity::fromJson(row); },
      [container, alive](const InboxConfigEntity &config) {
        if (!*alive)
          return;
        if (auto inbox = container->readIfExists(inboxListControllerProvider))
          inbox->updateInboxConfigLocally(config);
      });
  ChatChannelHandlers chat = chatChannelHandlers(c);
  // Calendar notices are checked against the secret of the push channel
  // that asked for them, which only the whole broadcast carries.
  std::shared_ptr<CalendarPushHandler> calendars = CalendarPushHandler::forContainer(c);
  // Capturing the shared pointer keeps the calendar handler alive for as long as this callback is
  // held.
  auto beforeSubscribe = [calendars](RealtimeChannel &channel) { calendars->listenOn(channel); };
  MailChangeHandlers::Services mailServices;
  // Preferences are fetched anew at each call, so accounts added or changed after attaching are
  // seen. A disposed container gives none.
  mailServices.preferences = [container, alive] { return *alive ? preferencesOf(*container) : std::nullopt; };
  // The cast leaves a null pointer when the provider holds some other kind of datasource; the same
  // goes for graph below.
  mailServices.gmail = std::dynamic_pointer_cast<GoogleMailDatasource>(c.read(googleMailDatasourceProvider));
  mailServices.graph =
      std::dynamic_pointer_cast<MicrosoftMailDatasource>(c.read(microsoftMailDatasourceProvider));
  mailServices.targets = MailChangeTargets::of(c, alive);
  auto mail = std::make_shared<MailChangeHandlers>(std::move(mailServices));
  // Each notice keeps the handlers until its walk ends.
  auto onGmailChanged = [mail, alive](const QString &historyId, const QString &email) {
    // The task is dropped, not awaited: a QCoro task starts at once and runs on without its
    // handle.
    if (*alive)
      (void)holding(mail, mail->onGmailChanged(historyId, email));
  };
  auto onOutlookMailChanged = [mail, alive](const QString &messageId, const QString &email,
                                            const QString &changeType) {
    if (*alive)
      (void)holding(mail, mail->onOutlookMailChanged(messageId, email, changeType));
  };
  // Arguments are matched by position. The no-op and the two empty ones fill slots that have no
  // handler here, so a new handler must go into its exact place.
  auth->attachUserChannelListener([](const QString &) {}, onTaskDeleted, {}, onGmailChanged, {},
                                  onOutlookMailChanged, chat.onSlackChanged, onInboxConfigChanged,
                                  chat.onMessageUnreadChanged, onTaskChanged, beforeSubscribe,
                                  std::move(onRejoined));
}

QCoro::Task<void> MainScreenSync::refreshDataIfListenerDetached(bool isInitial) {
  ProviderContainer *container = services_.container ? services_.container() : nullptr;
  // Nothing suspends between this test of binding_ and the line that sets it, so two entries on
  // the same thread cannot both get through.
  if (!container || container->isDisposed() || binding_)
    co_return;
  auto auth = container->read(authControllerProvider);
  if (!auth->state().isSignedIn())
    co_return;
  // Handled before the user channel's early return, so a lost notification listener is attached
  // again even while the user channel is fine. With an empty device id it is left for a later
  // entry.
  if (!auth->isNotiListenerConnected()) {
    const QString device = *container->read(deviceIdProvider);
    if (!device.isEmpty())
      auth->attachNotiChannelListener(device);
  }
  if (auth->isUserListenerConnected())
    co_return;
  // Connectivity and the foreground step often arrive together: the first
  // attaches and refreshes, the second finds it doing so.
  binding_ = true;
  // A link lost and joined again on its own (connectivity never changed)
  // refreshes as a returning connection does: what came meanwhile was told
  // to nobody.
  const std::weak_ptr<bool> self = alive_;
  attachUserChannel(*container, [this, self, container] {
    if (self.expired() || !stillOn(container))
      return;
    auto refresh = refreshDataInBackground();
    (void)refresh;
  });
  // Until the join is answered the channel still reads as detached; entries
  // meanwhile join this one instead of attaching a second time.
  for (int waited = 0; waited < joinWaitMs && stillOn(container) && !auth->isUserListenerConnected();
       waited += 100)
    co_await delay(100, &context_);
  // A join that timed out does not prevent the refresh. The initial entry only attaches.
  if (!isInitial && stillOn(container)) {
    const std::weak_ptr<bool> alive = alive_;
    co_await auth->refreshSession();
    if (alive.expired())
      co_return;
    // A replaced container skips the refresh but does not return: binding_ must still be cleared
    // below, or every later entry would leave at the top.
    if (stillOn(container))
      co_await refreshDataInBackground();
    if (alive.expired())
      co_return;
  }
  binding_ = false;
  // A sign-in or sign-out replaced the container meanwhile: the entry for the
  // new one found this join under way and left, so the container the window
  // shows now attaches its own channel (this one's handlers act on a
  // container that is gone).
  if (!stillOn(container))
    co_await refreshDataIfListenerDetached(isInitial);
}

QCoro::Task<void> MainScreenSync::refreshDataInBackground() {
  ProviderContainer *container = services_.container ? services_.container() : nullptr;
  if (!stillOn(container))
    co_return;
  // Read once for the whole walk. If the user moves from mail to tasks midway, the later stage
  // still leaves out mail, already reloaded, and still reloads tasks.
  const TabType tab = tabNotifier().value();
  const std::weak_ptr<bool> alive = alive_;
  try {
    co_await refreshCurrentTab(container, tab);
    if (alive.expired())
      co_return;
    co_await delay(100, &context_);
    if (!stillOn(container))
      co_return;
    // Awaited, so the other tabs start only after the inbox has finished.
    if (auto inbox = container->readIfExists(inboxListControllerProvider))
      co_await holding(inbox, inbox->refresh());
    if (alive.expired())
      co_return;
    co_await delay(100, &context_);
    if (!stillOn(container))
      co_return;
    co_await refreshOtherTabs(container, tab);
  } catch (const std::exception &) {
    // A failed refresh shows nothing; the next lost connection tries again.
  }
}

QCoro::Task<void> MainScreenSync::refreshCurrentTab(ProviderContainer *c, TabType tab) {
  switch (tab) {
  case TabType::messages:
    startOn(c->readIfExists(messageListControllerProvider(TabType::messages)),
            [](MessageListController &m) { return m.loadRecent(); });
    startOn(c->readIfExists(messageReplyListControllerProvider(TabType::messages)),
            [](MessageListController &m) { return m.load(); });
    break;
  case TabType::mail:
    startOn(c->readIfExists(mailLabelListControllerProvider),
            [](MailLabelListController &m) { return m.load(true); });
    startOn(c->readIfExists(mailListControllerProvider),
            [](MailListController &m) { return m.loadRecent(); });
    startOn(c->readIfExists(mailThreadListControllerProvider(TabType::mail)),
            [](MailThreadListController &m) { return m.loadThread(); });
    break;
  case TabType::calendar:
    // Events are requested for the calendars the list holds, so the list has to be loaded first.
    // The other cases start their loads without waiting for them.
    if (auto list = c->readIfExists(calendarListControllerProvider)) {
      const std::weak_ptr<bool> alive = alive_;
      co_await holding(list, list->load());
      if (alive.expired() || !stillOn(c))
        co_return;
      startOn(c->readIfExists(calendarEventListControllerProvider(TabType::calendar)),
              [list](CalendarEventListController &e) { return e.refresh(list->allCalendars(), true); });
    }
    break;
  case TabType::task:
    startOn(c->readIfExists(calendarTaskListControllerProvider),
            [](CalendarTaskListController &t) { return t.refresh(true); });
    break;
  // The remaining tabs have no loads of their own here; refreshDataInBackground reloads the inbox,
  // and refreshOtherTabs covers the lists kept for home and inbox.
  default:
    break;
  }
}

// Starts loads in four stages without waiting for them to finish. Counting the caller's pause,
// they fall about 200, 300, 400 and 500 ms after the inbox is done. The pauses also run for a
// stage that is skipped.
QCoro::Task<void> MainScreenSync::refreshOtherTabs(ProviderContainer *c, TabType tab) {
  co_await delay(100, &context_);
  if (!stillOn(c))
    co_return;
  if (tab != TabType::task)
    startOn(c->readIfExists(calendarTaskListControllerProvider),
            [](CalendarTaskListController &t) { return t.refresh(false); });
  co_await delay(100, &context_);
  if (!stillOn(c))
    co_return;
  if (tab != TabType::calendar)
    if (auto list = c->readIfExists(calendarListControllerProvider)) {
      // The calendar tab's own events wait until it is the current tab.
      auto chained = [](ProviderContainer *c, std::shared_ptr<CalendarListController> list,
                        MainScreenSync *self, std::weak_ptr<bool> alive) -> QCoro::Task<void> {
        // This lambda takes everything as parameters because those are copied into the coroutine's
        // frame. Captures would live in the closure, which is gone at the end of the block while
        // the load may still be running.
        co_await list->load();
        if (alive.expired() || !self->stillOn(c))
          co_return;
        startOn(c->readIfExists(calendarEventListControllerProvider(TabType::home)),
                [list](CalendarEventListController &e) { return e.refresh(list->allCalendars(), false); });
      };
      // Left to run by itself, so mail and messages do not wait for the calendars. An exception in
      // it does not reach the catch in refreshDataInBackground.
      auto task = chained(c, list, this, alive_);
      (void)task;
    }
  co_await delay(100, &context_);
  if (!stillOn(c))
    co_return;
  if (tab != TabType::mail) {
    if (tab != TabType::task)
      startOn(c->readIfExists(mailLabelListControllerProvider),
              [](MailLabelListController &m) { return m.load(true); });
    startOn(c->readIfExists(mailListControllerProvider),
            [](MailListController &m) { return m.loadRecent(); });
    // Home and inbox have thread controllers of their own, keyed by tab. The mail tab's own thread
    // is reloaded only while that tab is current.
    for (TabType t : {TabType::home, TabType::inbox})
      startOn(c->readIfExists(mailThreadListControllerProvider(t)),
              [](MailThreadListController &m) { return m.loadThread(); });
  }
  co_await delay(100, &context_);
  if (!stillOn(c))
    co_return;
  if (tab != TabType::messages)
    for (TabType t : {TabType::home, TabType::inbox}) {
      startOn(c->readIfExists(messageListControllerProvider(t)),
              [](MessageListController &m) { return m.loadRecent(); });
      startOn(c->readIfExists(messageReplyListControllerProvider(t)),
              [](MessageListController &m) { return m.load(); });
    }
}

QCoro::Task<void> MainScreenSync::checkOAuthNotWork() {
  ProviderContainer *container = services_.container ? services_.container() : nullptr;
  if (!stillOn(container))
    co_return;
  auto pref = preferencesOf(*container);
  if (!pref || pref->oAuthDisconnectedIgnored.value_or(false) || brokenAccounts(*pref).isEmpty())
    co_return;
  co_await delay(3000, &context_);
  if (!stillOn(container))
    co_return;
  // Read again, since during the wait the account may have been reconnected or the prompt
  // dismissed for good.
  pref = preferencesOf(*container);
  if (!pref || pref->oAuthDisconnectedIgnored.value_or(false))
    co_return;
  const QList<BrokenAccount> broken = brokenAccounts(*pref);
  // The flag is tested after the wait and set with no suspension between, so of two calls waiting
  // together only the first to wake shows the prompt.
  if (broken.isEmpty() || reauthPopupShown_)
    co_return;
  reauthPopupShown_ = true;
  const BrokenAccount &first = broken.first();
  if (services_.showReauth)
    services_.showReauth(OAuthTypeX::getOAuthProviderName(first.account.type, first.isMail),
                         first.account.email);
}

} // namespace zarizo
