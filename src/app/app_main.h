#pragma once

#include "app/container_switcher.h"

#include <QtGlobal>

#include <functional>
#include <optional>

class QWidget;

#if defined(ZARIZO_APP_LIBRARY_BUILD) || 1
#define ZARIZO_APP_EXPORT __attribute__((visibility("default")))
#endif

namespace zarizo {

class RootContainerHost;

// One running program per data folder. Called first thing in a start, before
// anything reads or writes the data: when another start already runs on
// this user's data folder, it is handed this start's callback address, or
// asked to bring its window to the front, and the result is this process's
// exit code (0 once the running one has it, 1 when it does not answer: a
// second instance would write the same cache and preferences). Otherwise
// this process holds the folder until it ends, and the result is empty.
// runApp calls it too; a second call changes nothing.
ZARIZO_APP_EXPORT std::optional<int> handOverToRunningInstance();

// The App library's entry point. The host hands over its (hidden, frameless)
// main window with its native channels already answering; App fills the
// window, shows it when it is set up, and runs the event loop. Returns the
// process's exit code. afterFirstFrame runs once, right after the first
// frame of the application (not the splash's): the host's work that this
// frame does not show waits for it.
ZARIZO_APP_EXPORT int runApp(QWidget *window, std::function<void()> afterFirstFrame = {});

// A start's own set-up of its window, once it knows it is the only one: the
// services the screens reach through their hooks (theme, popups, toasts and
// downloads, usage events, the calendars' change channels and reminders, the
// main screen's reactions), this device's signed-out preferences, the
// cache's safeguards around `window`, and the root inside it that follows
// the signed-in flag, its first container made by `firstContainer` (every
// later one is a signed-in or signed-out container of its own). runApp
// starts this way, with the bootstrap; whatever else runs the application in
// a window starts the same way. Called once per window.
ZARIZO_APP_EXPORT RootContainerHost *installApplication(QWidget *window,
                                                        ContainerSwitcher::Factory firstContainer);

// Called by the host once its window is gone, before the application object:
// ends the backend client and deletes what was left for deletion, so that no
// network thread still delivers events while Qt tears the application down.
ZARIZO_APP_EXPORT void releaseBeforeExit();

} // namespace zarizo
