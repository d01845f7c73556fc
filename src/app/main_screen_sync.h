#pragma once

#include "config/core/tab_type.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>

namespace zarizo {

// The main screen's background freshness: binds the user channel's change
// handlers to the controllers that exist, refreshes the tabs after the
// channel had been lost, and asks once to reconnect a broken account. A
// controller never created is never created from here.
class MainScreenSync {
public:
  struct Services {
    std::function<ProviderContainer *()> container;
    // Shows the re-authorization prompt for one account.
    std::function<void(const QString &provider, const QString &email)> showReauth;
  };
  explicit MainScreenSync(Services services);

  // Connectivity (false) and foreground (its is-initial flag) both come
  // here; an entry while one is attaching or refreshing joins it.
  QCoro::Task<void> refreshDataIfListenerDetached(bool isInitial);
  // The current tab loudly, then the inbox, then the other tabs quietly,
  // 100 ms apart on the process clock.
  QCoro::Task<void> refreshDataInBackground();
  // After 3 s, the first broken account is named in a prompt, once per
  // main screen.
  QCoro::Task<void> checkOAuthNotWork();
  // A new main screen may prompt again.
  void resetMainScreen() { reauthPopupShown_ = false; }

  // The user channel's handlers for container (also used by tests);
  // onRejoined runs each time the channel is joined again after a loss.
  static void attachUserChannel(ProviderContainer &container, std::function<void()> onRejoined = {});

private:
  QCoro::Task<void> refreshCurrentTab(ProviderContainer *container, TabType tab);
  QCoro::Task<void> refreshOtherTabs(ProviderContainer *container, TabType tab);
  bool stillOn(ProviderContainer *container) const;

  Services services_;
  // Coroutines still reading from the network when this goes check it
  // before touching anything of this again; waits on the clock end with
  // context_.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  QObject context_;
  bool reauthPopupShown_ = false;
  bool binding_ = false;
};

} // namespace zarizo
