#pragma once

#include "features/auth/domain/notification_entity.h"
#include "features/auth/domain/user_entity_types.h"
#include "features/preference/domain/o_auth_entity.h"
#include "platform/async/clock.h"
#include "platform/state/notifier.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace zarizo {

namespace main_screen_rules {
// The release feed of a channel: the configured (stable) feed, or
// "appcast-beta.xml" beside it for the beta channel.
QUrl feedFor(const QUrl &stableFeed, std::optional<UpdateChannel> channel);
// The mail accounts after the backend refreshed Outlook tokens into this
// device's notification row: each changed account replaced and moved to
// the end. Nothing when no account changes.
std::optional<QList<OAuthEntity>> accountsWithServerCodes(const QList<OAuthEntity> &mailAccounts,
                                                          const NotificationMap &previous,
                                                          const NotificationMap &next);
} // namespace main_screen_rules

// What the main screen keeps listening to while a user is signed in: the
// account counts (push listeners re-attached 2 s after the last change),
// the calendar list (its change notifications) and this device's
// notification row (Outlook tokens the backend refreshed); and the
// services started once the first frame is up.
class MainScreenListeners {
public:
  struct Services {
    std::function<ProviderContainer *()> container;
    // The configured stable feed; none: no update checks.
    std::function<std::optional<QUrl>()> stableFeed;
    // A background check of a feed.
    std::function<QCoro::Task<void>(QUrl)> checkFeed;
    // What re-attaching after an account change does, when not the mail
    // watches and the chat relay of the container.
    std::function<void()> reattachMail;
    std::function<void()> reattachChat;
  };
  explicit MainScreenListeners(Services services);
  ~MainScreenListeners();

  static constexpr int reattachDelayMs = 2000;
  static constexpr int updateIntervalMs = 3600 * 1000;

  // Listens on container's preferences, calendar list and notification row
  // (replacing what was listened to before).
  void attach(ProviderContainer &container);
  void detach();

  // The update check (then hourly), the mail watches and the chat relay,
  // each on its own; a failure ends only its step.
  QCoro::Task<void> initializeBackgroundServices();
  // The contacts of every connected account, for address completion.
  void checkApiConnectionsInBackground();

private:
  QCoro::Task<void> checkUpdates();
  QCoro::Task<void> attachMailPush(ProviderContainer *container);
  void attachChatRelay(ProviderContainer *container);
  bool stillOn(ProviderContainer *container) const;

  Services services_;
  ProviderContainer *attached_ = nullptr;
  Subscription prefs_, calendars_, notification_;
  QObject context_;
  Clock::TimerId mailAccountsTimer_ = 0;
  Clock::TimerId chatAccountsTimer_ = 0;
  PeriodicTimer updateTimer_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace zarizo
