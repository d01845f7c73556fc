#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QNetworkCookie>
#include <QObject>
#include <QString>
#include <QStringList>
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
  // Load progress (0-100) and the end of a load.
  std::function<void(int)> onLoadProgress;
  std::function<void(bool ok)> onLoadFinished;
  // The page's own scroll bars are hidden (its host scrolls instead).
  bool hideScrollBars = false;
  // A page that is only read (a website's own page): it reads no file,
  // runs no insecure content, opens no window and has no plugins, clipboard
  // or storage.
  bool readOnlyPage = false;
  // A link the user clicked that allowNavigation refused, or a new window
  // the user asked for: handed here when it is an http or https address,
  // never opened in the view. Unset: nothing happens.
  std::function<void(const QUrl &)> openElsewhere;
};

// A view for pages made of outside HTML (mail bodies), locked down: it runs
// no script of the page, reads no file, loads nothing from the network until
// remote images are allowed for the page shown, and follows no navigation
// but the load of its own page. Our own scripts (measuring, scrolling, the
// click bridge) run in an isolated world the page cannot reach.
struct ContentViewOptions {
  // Our own page started loading, made progress (0-100) or finished.
  std::function<void()> onLoadStarted;
  std::function<void(int)> onLoadProgress;
  std::function<void(bool ok)> onLoadFinished;
  // The page was clicked (the "ClickEventListener" bridge handler).
  std::function<void()> onClick;
  // A link the user clicked (or a new window the user asked for): only
  // http, https and mailto addresses reach it; nothing else is opened.
  std::function<void(const QUrl &)> openLink;
  // A pinch over the page (the page never zooms itself): started, then each
  // step's scale since the start.
  std::function<void()> onPinchStarted;
  std::function<void(double)> onPinchScale;
  // Our own scripts, run in the isolated world of every page once its
  // document is ready (host messages, lazy images).
  QStringList scripts;
};

class ContentView {
public:
  virtual ~ContentView() = default;
  virtual QWidget *widget() = 0;
  // Shows `html` as a new page, served through the module's own scheme (so
  // there is no size limit, unlike a data address). With `remoteImages`
  // the page may load https images; without, nothing outside the page.
  virtual void setPage(const QString &html, bool remoteImages) = 0;
  // The address the page last set is served from. Until the engine has
  // committed that load, scripts still run in the page before it: a
  // script's answer that names another address is of that older page.
  virtual QUrl pageUrl() const = 0;
  // Runs one of our scripts in the isolated world; `done` receives its
  // result (an invalid value when it failed or the view is gone).
  virtual void runScript(const QString &script, std::function<void(const QVariant &)> done) = 0;
};

// A page of our own that runs its own scripts (an editor), locked down the
// other way round from ContentView: its scripts are the files it was given
// and nothing else, it loads nothing from outside them (data: images only)
// and it never navigates away from itself. It talks back through one bridge
// call, `zarizoBridge.postMessage(name, args)` of the "EditorBridge"
// object on the page's QWebChannel; "qwebchannel.js" is among its files.
struct PageViewOptions {
  // The page's file name and every file it may load, by name (relative to
  // the page: "jquery.min.js").
  QString page;
  QHash<QString, QByteArray> files;
  // A bridge call: the handler's name and its arguments. They come as the
  // array the page passed, read once with the channel's message: a quoted
  // reply's whole body rides in them, and reading it a second time from a
  // text of its own held the UI thread as long again.
  std::function<void(const QString &name, const QJsonArray &args)> onMessage;
  std::function<void(bool ok)> onLoadFinished;
  // A navigation the view cancelled (anything but the load of its page).
  std::function<void(const QUrl &)> onNavigationRefused;
  // The page never scrolls for the wheel: a wheel over it goes to the
  // widgets around it, and the host scrolls the page to match.
  bool hostScrolls = false;
};

class PageView {
public:
  virtual ~PageView() = default;
  virtual QWidget *widget() = 0;
  // (Re)loads the page from its files.
  virtual void loadPage() = 0;
  // The address the page is served from.
  virtual QUrl pageUrl() const = 0;
  // Runs the script in the page's own world; `done` receives its result
  // (an invalid value when it failed or the view is gone).
  virtual void runJavaScript(const QString &script, std::function<void(const QVariant &)> done) = 0;
  // Keyboard focus to the page, or away from it.
  virtual void focusPage() = 0;
};

// The web module's entry point (the plugin's interface).
class WebViewFactory {
public:
  virtual ~WebViewFactory() = default;
  // The view's widget is a child of `parent` (a window when parent is null).
  virtual WebView *createWebView(const WebViewOptions &options, QWidget *parent) = 0;
  virtual ContentView *createContentView(const ContentViewOptions &options, QWidget *parent) = 0;
  virtual PageView *createPageView(const PageViewOptions &options, QWidget *parent) = 0;
};

} // namespace zarizo

#define ZarizoWebViewFactory_iid "org.zarizo.WebViewFactory/4"
Q_DECLARE_INTERFACE(zarizo::WebViewFactory, ZarizoWebViewFactory_iid)
