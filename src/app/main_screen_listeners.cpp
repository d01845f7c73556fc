#include "app/main_screen_listeners.h"

#include "features/auth/application/auth_controller.h"
#include "features/calendar/application/calendar_list_controller.h"
#include "features/mail/application/mail_label_list_controller.h"
#include "features/message/application/message_channel_list_controller.h"
#include "features/message/repository/message_repository.h"
#include "features/notification/application/notification_controller.h"
#include "features/preference/api/contacts_import.h"
#include "features/preference/application/local_pref_controller.h"
#include "features/preference/application/provider_accounts.h"

namespace zarizo {

namespace main_screen_rules {

QUrl feedFor(const QUrl &stableFeed, std::optional<UpdateChannel> channel) {
  if (channel != UpdateChannel::beta)
    return stableFeed;
  QUrl beta = stableFeed;
  QString path = beta.path();
  const qsizetype slash = path.lastIndexOf(u'/');
  path = path.left(slash + 1) + QStringLiteral("appcast-beta.xml");
  beta.setPath(path);
  return beta;
}

std::optional<QList<OAuthEntity>> accountsWithServerCodes(const QList<OAuthEntity> &mailAccounts,
                                                          const NotificationMap &previous,
                                                          const NotificationMap &next) {
  const auto text = [](const NotificationMap &map) {
    Json all = Json::object();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
      all[it.key().toStdString()] = it.value();
    return all.dump();
  };
  if (text(previous) == text(next))
    return std::nullopt;
  QList<OAuthEntity> accounts = mailAccounts;
  bool changed = false;
  for (auto it = next.cbegin(); it != next.cend(); ++it) {
    Json code = it.value();
    if (code.is_string()) {
      const std::optional<Json> parsed = json::tryParse(QByteArray::fromStdString(code.get<std::string>()));
      code = parsed.value_or(Json());
    }
    if (!code.is_object() || !code.contains("accessToken") || !code["accessToken"].is_object())
      continue;
    const Json token = code["accessToken"];
    const QString refresh = code.contains("refreshToken") && code["refreshToken"].is_string()
                                ? QString::fromStdString(code["refreshToken"].get<std::string>())
                                : QString();
    const auto found = std::find_if(accounts.begin(), accounts.end(), [&](const OAuthEntity &a) {
      return a.type == OAuthType::microsoft && a.email == it.key();
    });
    if (found == accounts.end())
      continue;
    // Only a code that changes nothing is skipped: a new access token under
    // the same refresh token is still new.
    if (token.value("data", Json()) == found->accessToken.value("data", Json()) &&
        refresh == found->refreshToken)
      continue;
    Json stored = Json::object();
    stored["accessToken"] = token;
    stored["refreshToken"] = refresh.toStdString();
    OAuthEntity::Changes changes;
    changes.accessToken = token;
    changes.refreshToken = refresh;
    changes.serverCode = QString::fromStdString(stored.dump());
    const OAuthEntity replaced = found->copyWith(changes);
    accounts.erase(found);
    accounts.append(replaced);
    changed = true;
  }
  return changed ? std::optional(accounts) : std::nullopt;
}

} // namespace main_screen_rules

namespace {

std::optional<LocalPrefEntity> preferencesIn(ProviderContainer &c) {
  auto prefs = c.readIfExists(localPrefControllerProvider);
  if (const LocalPrefEntity *p = prefs ? prefs->current() : nullptr)
    return *p;
  return std::nullopt;
}

std::optional<qsizetype> countOf(const std::optional<QList<OAuthEntity>> &list) {
  return list ? std::optional(list->size()) : std::nullopt;
}

} // namespace

MainScreenListeners::MainScreenListeners(Services services) : services_(std::move(services)) {}

MainScreenListeners::~MainScreenListeners() {
  *alive_ = false;
  detach();
}

bool MainScreenListeners::stillOn(ProviderContainer *container) const {
  return container && services_.container && services_.container() == container && !container->isDisposed();
}

void MainScreenListeners::detach() {
  prefs_.cancel();
  calendars_.cancel();
  notification_.cancel();
  for (Clock::TimerId *timer : {&mailAccountsTimer_, &chatAccountsTimer_})
    if (*timer) {
      Clock::instance().cancelTimer(*timer);
      *timer = 0;
    }
  attached_ = nullptr;
}

void MainScreenListeners::attach(ProviderContainer &container) {
  detach();
  attached_ = &container;
  ProviderContainer *c = &container;
  prefs_ =
      container.listen(localPrefControllerProvider, [this, c](const AsyncValue<LocalPrefEntity> &previous,
                                                              const AsyncValue<LocalPrefEntity> &next) {
        const LocalPrefEntity *before = previous.valueOrNull();
        const LocalPrefEntity *after = next.valueOrNull();
        if (!after)
          return;
        const auto restart = [this, c](Clock::TimerId &timer, std::function<void()> fire) {
          if (timer)
            Clock::instance().cancelTimer(timer);
          timer = Clock::instance().startTimer(reattachDelayMs, &context_, [this, c, &timer, fire] {
            timer = 0;
            if (stillOn(c))
              fire();
          });
        };
        // Quick successive account changes re-attach once, after the last.
        if (countOf(before ? before->mailOAuths : std::nullopt) != countOf(after->mailOAuths))
          restart(mailAccountsTimer_, [this, c] {
            if (services_.reattachMail)
              services_.reattachMail();
            else
              (void)attachMailPush(c);
          });
        if (countOf(before ? before->messengerOAuths : std::nullopt) != countOf(after->messengerOAuths))
          restart(chatAccountsTimer_, [this, c] {
            if (services_.reattachChat)
              services_.reattachChat();
            else
              attachChatRelay(c);
          });
      });
  calendars_ = container.listen(calendarListControllerProvider,
                                [c](const CalendarListState &previous, const CalendarListState &next) {
                                  const CalendarListMap *before = previous.valueOrNull();
                                  const CalendarListMap *after = next.valueOrNull();
                                  if (!after || (before && *before == *after))
                                    return;
                                  if (auto list = c->readIfExists(calendarListControllerProvider))
                                    list->attachCalendarChangeListener();
                                });
  notification_ =
      container.listen(notificationControllerProvider, [c](const std::optional<NotificationEntity> &previous,
                                                           const std::optional<NotificationEntity> &next) {
        const NotificationMap before =
            previous ? previous->outlookMailServerCode.value_or(NotificationMap()) : NotificationMap();
        const NotificationMap after =
            next ? next->outlookMailServerCode.value_or(NotificationMap()) : NotificationMap();
        const std::optional<LocalPrefEntity> pref = preferencesIn(*c);
        if (!pref)
          return;
        const std::optional<QList<OAuthEntity>> accounts = main_screen_rules::accountsWithServerCodes(
            pref->mailOAuths.value_or(QList<OAuthEntity>()), before, after);
        if (!accounts)
          return;
        if (auto prefs = c->readIfExists(localPrefControllerProvider)) {
          LocalPrefEntity given;
          given.mailOAuths = *accounts;
          auto storing = prefs->set(given);
          (void)storing;
        }
      });
}

QCoro::Task<void> MainScreenListeners::checkUpdates() {
  ProviderContainer *c = services_.container ? services_.container() : nullptr;
  const std::optional<QUrl> stable = services_.stableFeed ? services_.stableFeed() : std::nullopt;
  if (!stillOn(c) || !stable || !stable->isValid() || !services_.checkFeed)
    co_return;
  const UserEntity user = c->read(authControllerProvider)->state();
  co_await services_.checkFeed(main_screen_rules::feedFor(*stable, user.updateChannel));
}

QCoro::Task<void> MainScreenListeners::attachMailPush(ProviderContainer *c) {
  auto labels = stillOn(c) ? c->readIfExists(mailLabelListControllerProvider) : nullptr;
  if (!labels)
    co_return;
  const std::weak_ptr<bool> alive = alive_;
  auto attaching = labels->attachMailChangeListener();
  Result<std::optional<QMap<QString, QString>>> ids = co_await std::move(attaching);
  if (alive.expired() || !stillOn(c) || !ids || !ids.value())
    co_return;
  auto auth = c->read(authControllerProvider);
  auto storing = auth->updateGmailHistoryId(*ids.value());
  co_await std::move(storing);
}

void MainScreenListeners::attachChatRelay(ProviderContainer *c) {
  if (!stillOn(c) || !c->readIfExists(messageChannelListControllerProvider))
    return;
  const std::optional<LocalPrefEntity> pref = preferencesIn(*c);
  if (!pref)
    return;
  auto repository = c->read(messageRepositoryProvider);
  const UserEntity user = c->read(authControllerProvider)->state();
  auto keep = [](std::shared_ptr<MessageRepository> r, LocalPrefEntity p, UserEntity u) -> QCoro::Task<void> {
    co_await r->attachMessageChangeListener(std::move(p), std::move(u));
  };
  auto task = keep(repository, *pref, user);
  (void)task;
}

QCoro::Task<void> MainScreenListeners::initializeBackgroundServices() {
  ProviderContainer *c = services_.container ? services_.container() : nullptr;
  if (!stillOn(c))
    co_return;
  const std::weak_ptr<bool> alive = alive_;
  auto checking = checkUpdates();
  (void)checking;
  updateTimer_.start(updateIntervalMs, &context_, [this] { (void)checkUpdates(); });
  auto attaching = attachMailPush(c);
  (void)attaching;
  attachChatRelay(c);
  co_return;
}

void MainScreenListeners::checkApiConnectionsInBackground() {
  ProviderContainer *c = services_.container ? services_.container() : nullptr;
  if (!stillOn(c) || !c->read(authControllerProvider)->state().isSignedIn())
    return;
  auto import = c->read(contactsImportProvider);
  auto run = [](std::shared_ptr<ContactsImport> import, bool google) -> QCoro::Task<void> {
    // One awaited task per branch: GCC destroys the temporaries of a
    // conditional expression under co_await twice.
    if (google)
      co_await import->importGoogle();
    else
      co_await import->importMicrosoft();
  };
  // Google first, Microsoft without waiting for it; failures stay silent.
  (void)run(import, true);
  (void)run(import, false);
}

} // namespace zarizo
