#pragma once

#include "config/core/tab_type.h"
#include "platform/state/notifier.h"

namespace zarizo {

// Process-wide notifiers: they live outside every provider container and
// survive its replacement.

// True exactly when a real user (not the signed-out placeholder) is signed in.
ValueNotifier<bool> &authStateListenable();
// The debug database switch, read once at start from "useDebugDb".
ValueNotifier<bool> &useDebugDbNotifier();
bool useDebugDb();
void setUseDebugDb(bool value);
// The tab shown in the main window.
ValueNotifier<TabType> &tabNotifier();
// Bumped to a fresh random value whenever the keyboard state is reset.
ValueNotifier<int> &keyboardResetNotifier();

inline bool isSignedIn() {
  return authStateListenable().value();
}

} // namespace zarizo
