#pragma once

#include "platform/web/web_view.h"

namespace zarizo::WebEngine {

// The module that holds the browser engine; nothing of the engine is
// linked into the application, so a start that shows no web page never
// loads it.
inline const QString moduleName = QStringLiteral("ZarizoWeb");

// A new view, loading the web module on the first call. Null when the
// module could not be loaded (the reason is logged and left in `error`).
// Before the first load, the application-wide shared OpenGL context the
// engine composites through is made here, when the platform has OpenGL.
WebView *createView(const WebViewOptions &options, QWidget *parent, QString *error = nullptr);

// A locked-down view for outside HTML (see ContentView); null as above.
ContentView *createContentView(const ContentViewOptions &options, QWidget *parent, QString *error = nullptr);

// A page of our own with its own scripts (see PageView); null as above.
PageView *createPageView(const PageViewOptions &options, QWidget *parent, QString *error = nullptr);

bool isLoaded();

// Makes the application-wide shared OpenGL context the engine composites
// through (createView does it before the first load). Whatever else makes
// an OpenGL widget in a window that may later hold a web view (a video
// view) calls it first, or that window's contexts would not share with the
// engine's.
void ensureShareContext();

} // namespace zarizo::WebEngine
