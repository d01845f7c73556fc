#pragma once

#include <QByteArray>
#include <QNetworkCookie>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>

class QWidget;

namespace zarizo {

// A browser view made by the web module. The view is a widget the caller
// lays out; it belongs to its parent widget like any other. Everything the
// engine reports comes back through the callbacks of WebViewOptions, on the
// UI thread.
class WebView {
public:
  virtual ~WebView() = default;
  virtual QWidget *widget() = 0;
  virtual void load(const QUrl &address) = 0;
  // The address of the page shown now.
  virtual QUrl url() const = 0;
  // Runs the script in the page; `done` receives its result (an invalid
  // value when the script failed or the view is gone).
  virtual void runJavaScript(const QString &script, std::function<void(const QVariant &)> done) = 0;
};

struct WebViewOptions {
  // Empty keeps the engine's own user agent.
  QByteArray userAgent;
  // Whether the view may go to an address (links, redirects, scripts);
  // absent allows everything.
  std::function<bool(const QUrl &)> allowNavigation;
  // A page started loading, or a load failed.
  std::function<void(const QUrl &)> onAddress;
  // Every cookie the view's private profile receives. The profile is
  // memory-only: nothing it holds reaches a file.
  std::function<void(const QNetworkCookie &)> onCookie;
};

// The web module's entry point (the plugin's interface).
class WebViewFactory {
public:
  virtual ~WebViewFactory() = default;
  // The view's widget is a child of `parent` (a window when parent is null).
  virtual WebView *createWebView(const WebViewOptions &options, QWidget *parent) = 0;
};

} // namespace zarizo

#define ZarizoWebViewFactory_iid "org.zarizo.WebViewFactory/1"
Q_DECLARE_INTERFACE(zarizo::WebViewFactory, ZarizoWebViewFactory_iid)
