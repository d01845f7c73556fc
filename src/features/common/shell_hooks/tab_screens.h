#pragma once

#include "config/core/tab_type.h"
#include "platform/state/notifier.h"

#include <QCoro/QCoroTask>

#include <QWidget>

#include <functional>

namespace zarizo {

// The pages of the main window, one builder per tab. Each tab's screen
// registers itself here; the shell asks for a page the first time its tab
// shows and keeps it. A tab nobody registered gets an empty page.
namespace TabScreens {
using Builder = std::function<QWidget *(QWidget *parent)>;
// Replaces an earlier builder of the same tab.
void registerScreen(TabType tab, Builder builder);
void unregisterScreen(TabType tab);
bool isRegistered(TabType tab);
// A new page of the tab's screen, or null when no screen is registered.
QWidget *getScreen(TabType tab, QWidget *parent);

// What the refresh button runs for a tab; it ends when the reload has
// ended. A tab without a hook refreshes nothing.
using ReloadHook = std::function<QCoro::Task<void>()>;
void registerReload(TabType tab, ReloadHook hook);
void unregisterReload(TabType tab);
// Runs the tab's hook and waits for it; false when it has none.
QCoro::Task<bool> reload(TabType tab);

// The tab's loads, as its controllers report them: true while one runs.
// The global tab shares the home tab's.
ValueNotifier<bool> &loading(TabType tab);
// How the tab's last load ended: false when it failed, unset until one has
// ended.
ValueNotifier<std::optional<bool>> &lastLoadSucceeded(TabType tab);

// How many unread things a tab holds, for its dot in the side bar; a tab
// without a hook counts zero.
using CountHook = std::function<int()>;
void registerUnreadCount(TabType tab, CountHook hook);
void unregisterUnreadCount(TabType tab);
int unreadCount(TabType tab);
// Bumped by a tab's owner whenever what its hook counts may have changed
// (and by registering a hook), so the dots follow without polling.
ValueNotifier<int> &unreadCountsChanged();
void notifyUnreadCountChanged();
} // namespace TabScreens

} // namespace zarizo
