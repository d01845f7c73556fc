#include "platform/web/web_engine.h"

#include "platform/modules/module_loader.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QOpenGLContext>

#include <unistd.h>

// Exported by QtGui and called the same way by the engine itself; Qt
// declares it only in a private header.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);

namespace zarizo::WebEngine {
namespace {

QtMessageHandler g_handlerBeforeAttribute = nullptr;

// Qt warns that the attribute comes late; here that is the point.
void dropLateAttributeWarning(QtMsgType type, const QMessageLogContext &context, const QString &message) {
  if (message.contains(QLatin1String("AA_ShareOpenGLContexts")))
    return;
  if (g_handlerBeforeAttribute)
    g_handlerBeforeAttribute(type, context, message);
}

// The engine asks for one application-wide context to share with. Qt would
// make it at start-up if Qt::AA_ShareOpenGLContexts were set before the
// QApplication, but under a software OpenGL (Xvfb, virtual machines) that
// costs every start some 60 MB and eight rendering threads for a browser
// that is usually never opened. Given here, before the engine starts, it
// never loads OpenGL: the app's windows and its web views paint without it.
} // namespace

void ensureShareContext() {
  if (QOpenGLContext::globalShareContext() || !qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
    return;
  // The engine reads the attribute as well as the context.
  g_handlerBeforeAttribute = qInstallMessageHandler(dropLateAttributeWarning);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  qInstallMessageHandler(g_handlerBeforeAttribute);
  // Never made: the views draw in software (the web module says so before
  // its first view), and a context made would load the OpenGL driver into
  // the process all the same. Set all the same, as Qt itself does where it
  // cannot make one: without any shared context the engine would fail.
  // Kept to the end of the process: the engine may use it while it shuts
  // down.
  auto *context = new QOpenGLContext;
  qt_gl_set_global_share_context(context);
}

namespace {

Q_LOGGING_CATEGORY(lcWebEngine, "zarizo.web")

// The engine's renderer sandbox cannot run for the root user: started as
// root with it, the engine ends the whole process at the first web view.
// Only then is the sandbox switched off, and said once in the log.
void allowRootWithoutSandbox() {
  if (::geteuid() != 0 || qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
    return;
  qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  qCWarning(lcWebEngine) << "running as root: web pages are shown without the browser engine's sandbox";
}

WebViewFactory *factory(QString *error) {
  if (!isLoaded()) {
    allowRootWithoutSandbox();
    ensureShareContext();
  }
  QString reason;
  auto *found = qobject_cast<WebViewFactory *>(Modules::instance(moduleName, &reason));
  if (!found && error)
    *error = reason.isEmpty() ? QStringLiteral("the web module offers no web views") : reason;
  return found;
}
} // namespace

WebView *createView(const WebViewOptions &options, QWidget *parent, QString *error) {
  WebViewFactory *f = factory(error);
  return f ? f->createWebView(options, parent) : nullptr;
}

ContentView *createContentView(const ContentViewOptions &options, QWidget *parent, QString *error) {
  WebViewFactory *f = factory(error);
  return f ? f->createContentView(options, parent) : nullptr;
}

PageView *createPageView(const PageViewOptions &options, QWidget *parent, QString *error) {
  WebViewFactory *f = factory(error);
  return f ? f->createPageView(options, parent) : nullptr;
}

bool isLoaded() {
  return Modules::isLoaded(moduleName);
}

} // namespace zarizo::WebEngine
