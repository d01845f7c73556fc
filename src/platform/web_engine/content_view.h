#pragma once

#include "platform/web/web_view.h"

namespace zarizo {

// The scheme our own pages are served from (see ContentView).
inline constexpr char kContentScheme[] = "zarizo-content";

// Registers the scheme with the engine. Must run before the engine starts
// (the first profile or page), which is why the module does it the moment
// it is loaded.
void registerContentScheme();

ContentView *createLockedContentView(const ContentViewOptions &options, QWidget *parent);
PageView *createLockedPageView(const PageViewOptions &options, QWidget *parent);

} // namespace zarizo
