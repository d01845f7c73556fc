#pragma once

#include <QtGlobal>

#include <functional>

class QWidget;

#if defined(ZARIZO_APP_LIBRARY_BUILD) || 1
#define ZARIZO_APP_EXPORT __attribute__((visibility("default")))
#endif

namespace zarizo {

// The App library's entry point. The host hands over its (hidden, frameless)
// main window with its native channels already answering; App fills the
// window, shows it when it is set up, and runs the event loop. Returns the
// process's exit code. afterFirstFrame runs once, right after the first
// frame of the application (not the splash's): the host's work that this
// frame does not show waits for it.
ZARIZO_APP_EXPORT int runApp(QWidget *window, std::function<void()> afterFirstFrame = {});

// Called by the host once its window is gone, before the application object:
// ends the backend client and deletes what was left for deletion, so that no
// network thread still delivers events while Qt tears the application down.
ZARIZO_APP_EXPORT void releaseBeforeExit();

} // namespace zarizo
