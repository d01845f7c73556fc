#pragma once

#include "config/core/tab_type.h"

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

// What the refresh button runs for a tab; a tab without a hook refreshes
// nothing.
using ReloadHook = std::function<void()>;
void registerReload(TabType tab, ReloadHook hook);
void unregisterReload(TabType tab);
// Runs the tab's hook; false when it has none.
bool reload(TabType tab);

// How many unread things a tab holds, for its dot in the side bar; a tab
// without a hook counts zero.
using CountHook = std::function<int()>;
void registerUnreadCount(TabType tab, CountHook hook);
void unregisterUnreadCount(TabType tab);
int unreadCount(TabType tab);
} // namespace TabScreens

} // namespace zarizo
