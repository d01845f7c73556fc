#include "platform/web/web_engine.h"

#include "platform/modules/module_loader.h"

#include <QCoreApplication>

namespace zarizo::WebEngine {

void prepareApplication() {
  // The engine's compositor shares textures with the window's context; Qt
  // makes the shared context only when asked before QApplication starts.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

WebView *createView(const WebViewOptions &options, QWidget *parent, QString *error) {
  QString reason;
  auto *factory = qobject_cast<WebViewFactory *>(Modules::instance(moduleName, &reason));
  if (!factory) {
    if (error)
      *error = reason.isEmpty() ? QStringLiteral("the web module offers no web views") : reason;
    return nullptr;
  }
  return factory->createWebView(options, parent);
}

bool isLoaded() {
  return Modules::isLoaded(moduleName);
}

} // namespace zarizo::WebEngine
