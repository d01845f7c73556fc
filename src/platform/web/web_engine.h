#pragma once

#include "platform/web/web_view.h"

namespace zarizo::WebEngine {

// The module that holds the browser engine; nothing of the engine is
// linked into the application, so a start that shows no web page never
// loads it.
inline const QString moduleName = QStringLiteral("ZarizoWeb");

// Sets what the engine needs before the QApplication exists (shared OpenGL
// contexts). Call it before constructing the application object.
void prepareApplication();

// A new view, loading the web module on the first call. Null when the
// module could not be loaded (the reason is logged and left in `error`).
WebView *createView(const WebViewOptions &options, QWidget *parent, QString *error = nullptr);

bool isLoaded();

} // namespace zarizo::WebEngine
