#include "platform/web_engine/content_view.h"

#include <QBuffer>
#include <QChildEvent>
#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNativeGestureEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <QWheelEvent>

namespace zarizo {
namespace {

constexpr auto kWorld = QWebEngineScript::ApplicationWorld;

bool isOpenableLink(const QUrl &url) {
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
    return !url.host().isEmpty();
  return scheme == QLatin1String("mailto") && !url.path().isEmpty();
}

// Serves the pages the views were given. A page is asked for by its own
// view only: the views' interceptors stop every other load of the scheme.
// What no page of ours may do: open windows, reach the clipboard, files,
// remote or insecure content, plugins, storage, GL, prefetching, drops and
// error pages. Only whether the main world runs scripts differs.
void lockDown(QWebEngineSettings *s, bool javascript) {
  s->setAttribute(QWebEngineSettings::JavascriptEnabled, javascript);
  s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
  s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  s->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, false);
  s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
  s->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
  s->setAttribute(QWebEngineSettings::WebGLEnabled, false);
  s->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
  s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
  s->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
  s->setAttribute(QWebEngineSettings::ShowScrollBars, false);
  s->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
}

class ContentSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

  void put(const QString &path, const QByteArray &html,
           const QByteArray &type = QByteArrayLiteral("text/html;charset=utf-8")) {
    pages_.insert(path, html);
    types_.insert(path, type);
  }
  void drop(const QString &path) {
    pages_.remove(path);
    types_.remove(path);
  }

  void requestStarted(QWebEngineUrlRequestJob *job) override {
    const auto it = pages_.constFind(job->requestUrl().path());
    if (it == pages_.constEnd()) {
      job->fail(QWebEngineUrlRequestJob::UrlNotFound);
      return;
    }
    auto *buffer = new QBuffer(job);
    buffer->setData(*it);
    buffer->open(QIODevice::ReadOnly);
    job->reply(types_.value(job->requestUrl().path()), buffer);
  }

private:
  QHash<QString, QByteArray> pages_;
  QHash<QString, QByteArray> types_;
};

ContentSchemeHandler *g_handler = nullptr;

// One memory-only profile for every content view: no storage name, so no
// cookie, cache entry or local storage of a mail reaches the disk, and no
// mail shares anything with the sign-in browsers.
QWebEngineProfile *contentProfile() {
  static QWebEngineProfile *profile = [] {
    // Kept to the end of the process, like the engine it belongs to: pages
    // of views closed late still refer to it.
    auto *p = new QWebEngineProfile;
    p->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    p->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    p->setSpellCheckEnabled(false);
    g_handler = new ContentSchemeHandler(p);
    p->installUrlSchemeHandler(QByteArray(kContentScheme), g_handler);
    return p;
  }();
  return profile;
}

// Lets a page load itself and, once remote images are allowed for it, https
// images; everything else a page asks for (scripts, styles, frames, fonts,
// file: addresses, pings, prefetches) is refused before it leaves.
class ContentInterceptor : public QWebEngineUrlRequestInterceptor {
public:
  using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

  void interceptRequest(QWebEngineUrlRequestInfo &info) override {
    const QUrl url = info.requestUrl();
    const QString scheme = url.scheme().toLower();
    const bool own = scheme == QLatin1String(kContentScheme) &&
                     info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame && url == page;
    const bool image = remoteImages && scheme == QLatin1String("https") &&
                       info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeImage;
    if (own || image || scheme == QLatin1String("data"))
      return;
    info.block(true);
  }

  QUrl page;
  bool remoteImages = false;
};

class ContentPage : public QWebEnginePage {
public:
  ContentPage(ContentInterceptor *interceptor, QObject *parent)
      : QWebEnginePage(contentProfile(), parent), interceptor_(interceptor) {}

protected:
  // Only our own load of our own page proceeds; every other navigation is
  // dropped without opening anything. The engine reports a script's
  // "location.href = ..." as a clicked link too, so the type cannot tell a
  // user's click: links the user clicks reach the browser through the click
  // bridge instead, which sees only real (trusted) clicks.
  bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override {
    return isMainFrame && type == NavigationTypeTyped && url == interceptor_->page;
  }

private:
  ContentInterceptor *interceptor_;
};

// The "ClickEventListener" bridge object: the click script in the isolated
// world calls postMessage with {"href": <clicked link or null>}.
class ClickEventListener : public QObject {
  Q_OBJECT
public:
  std::function<void(const QString &)> received;
  Q_INVOKABLE void postMessage(const QString &message) {
    if (received)
      received(message);
  }
};

QString webChannelScript() {
  QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  if (!file.open(QIODevice::ReadOnly))
    return {};
  return QString::fromUtf8(file.readAll());
}

// Catches clicks before the page acts on them. A link is never followed by
// the page itself: its address goes over the bridge when a real user click
// (not a synthetic one) made it.
const char kClickScript[] = R"JS((function () {
  var listener = null;
  new QWebChannel(qt.webChannelTransport, function (channel) {
    listener = channel.objects.ClickEventListener;
  });
  function onClick(e) {
    if (e.type === 'auxclick' && e.button !== 1) return;
    var link = e.target && e.target.closest ? e.target.closest('a[href]') : null;
    var href = null;
    if (link) {
      e.preventDefault();
      if (e.isTrusted) href = link.href;
    }
    if (listener) listener.postMessage(JSON.stringify({ href: href }));
  }
  document.addEventListener('click', onClick, true);
  document.addEventListener('auxclick', onClick, true);
})();)JS";

QString withPolicy(const QString &html, bool remoteImages) {
  const QString policy =
      QStringLiteral(
          "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src data:%1; "
          "style-src 'unsafe-inline'; font-src data:\">")
          .arg(remoteImages ? QStringLiteral(" https:") : QString());
  static const QRegularExpression head(QStringLiteral("<head(\\s[^>]*)?>"),
                                       QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = head.match(html);
  if (m.hasMatch())
    return QString(html).insert(m.capturedEnd(), policy);
  return policy + html;
}

// The engine takes its input on child widgets of the view, some of them made
// later: `filter` watches those there now, and the view itself, through which
// followsEngineChildren has it watch each child added.
void watchEngineChildren(QObject *filter, QObject *view) {
  view->installEventFilter(filter);
  for (QObject *child : view->children())
    if (child->isWidgetType())
      child->installEventFilter(filter);
}

// A child the engine adds to the view is watched by `filter` too. True when
// `watched` is the view itself, whose own events are not the filter's.
bool followsEngineChildren(QObject *filter, QObject *view, QObject *watched, QEvent *event) {
  if (watched != view)
    return false;
  if (event->type() == QEvent::ChildAdded) {
    QObject *child = static_cast<QChildEvent *>(event)->child();
    if (child->isWidgetType())
      child->installEventFilter(filter);
  }
  return true;
}

// Hands a wheel over a view to the widgets around it, from `from` up to its
// window, until one takes it. Sent by hand, so Qt does not pass it on to
// the parents by itself.
void passWheelOn(QWidget *from, QWheelEvent *wheel) {
  for (QWidget *target = from; target; target = target->parentWidget()) {
    QWheelEvent copy(target->mapFromGlobal(wheel->globalPosition()), wheel->globalPosition(),
                     wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(), wheel->modifiers(),
                     wheel->phase(), wheel->inverted(), wheel->source());
    copy.setAccepted(false);
    QCoreApplication::sendEvent(target, &copy);
    if (copy.isAccepted() || target->isWindow())
      break;
  }
}

class LockedContentView : public QWidget, public ContentView {
public:
  LockedContentView(const ContentViewOptions &options, QWidget *parent)
      : QWidget(parent), options_(options), view_(new QWebEngineView(this)) {
    static int counter = 0;
    id_ = ++counter;
    interceptor_ = new ContentInterceptor(this);
    auto *page = new ContentPage(interceptor_, view_);
    page->setUrlRequestInterceptor(interceptor_);
    // The page's own scripts never run; ours run in the isolated world,
    // which this switch does not reach.
    lockDown(page->settings(), false);

    auto *channel = new QWebChannel(page);
    auto *listener = new ClickEventListener;
    listener->setParent(channel);
    listener->received = [this](const QString &message) { onBridgeMessage(message); };
    channel->registerObject(QStringLiteral("ClickEventListener"), listener);
    page->setWebChannel(channel, kWorld);

    QWebEngineScriptCollection &scripts = page->scripts();
    auto add = [&](const QString &name, const QString &source, QWebEngineScript::InjectionPoint point) {
      QWebEngineScript script;
      script.setName(name);
      script.setSourceCode(source);
      script.setWorldId(kWorld);
      script.setInjectionPoint(point);
      script.setRunsOnSubFrames(false);
      scripts.insert(script);
    };
    add(QStringLiteral("webchannel"), webChannelScript(), QWebEngineScript::DocumentCreation);
    add(QStringLiteral("click"), QString::fromLatin1(kClickScript), QWebEngineScript::DocumentReady);
    int n = 0;
    for (const QString &source : options_.scripts)
      add(QStringLiteral("host%1").arg(++n), source, QWebEngineScript::DocumentReady);

    connect(page, &QWebEnginePage::loadStarted, this, [this] {
      if (options_.onLoadStarted)
        options_.onLoadStarted();
    });
    connect(page, &QWebEnginePage::loadProgress, this, [this](int progress) {
      if (options_.onLoadProgress)
        options_.onLoadProgress(progress);
    });
    connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
      if (options_.onLoadFinished)
        options_.onLoadFinished(ok);
    });
    connect(page, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest &request) {
      // Never opened here; a window the user asked for goes to the browser.
      if (request.isUserInitiated() && isOpenableLink(request.requestedUrl()) && options_.openLink)
        options_.openLink(request.requestedUrl());
    });
    view_->setPage(page);
    view_->setFocusPolicy(Qt::NoFocus);
    watchEngineChildren(this, view_);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
  }

  ~LockedContentView() override {
    if (g_handler && !path_.isEmpty())
      g_handler->drop(path_);
    // The page goes before its interceptor.
    delete view_;
    view_ = nullptr;
  }

  QWidget *widget() override { return this; }

  void setPage(const QString &html, bool remoteImages) override {
    if (g_handler && !path_.isEmpty())
      g_handler->drop(path_);
    path_ = QStringLiteral("/%1/%2").arg(id_).arg(++generation_);
    QUrl url;
    url.setScheme(QString::fromLatin1(kContentScheme));
    url.setPath(path_);
    contentProfile();
    g_handler->put(path_, withPolicy(html, remoteImages).toUtf8());
    interceptor_->page = url;
    interceptor_->remoteImages = remoteImages;
    view_->page()->load(url);
  }

  QUrl pageUrl() const override { return interceptor_->page; }

  void runScript(const QString &script, std::function<void(const QVariant &)> done) override {
    QPointer<QWidget> self(this);
    view_->page()->runJavaScript(script, kWorld, [self, done = std::move(done)](const QVariant &result) {
      if (done)
        done(self ? result : QVariant());
    });
  }

protected:
  // The page never scrolls or zooms itself (the host moves the view over
  // it), so a wheel over it goes to the widgets around it: the thread scrolls
  // on whatever the pointer is over.
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (followsEngineChildren(this, view_, watched, event))
      return false;
    if (event->type() == QEvent::NativeGesture) {
      auto *gesture = static_cast<QNativeGestureEvent *>(event);
      if (gesture->gestureType() == Qt::BeginNativeGesture) {
        pinch_ = 1;
        if (options_.onPinchStarted)
          options_.onPinchStarted();
      } else if (gesture->gestureType() == Qt::ZoomNativeGesture) {
        pinch_ *= 1 + gesture->value();
        if (options_.onPinchScale)
          options_.onPinchScale(pinch_);
      }
      return true;
    }
    if (event->type() != QEvent::Wheel || !parentWidget())
      return false;
    passWheelOn(parentWidget(), static_cast<QWheelEvent *>(event));
    return true;
  }

private:
  void onBridgeMessage(const QString &message) {
    if (options_.onClick)
      options_.onClick();
    const QJsonObject object = QJsonDocument::fromJson(message.toUtf8()).object();
    const QUrl link(object.value(QStringLiteral("href")).toString(), QUrl::StrictMode);
    if (isOpenableLink(link) && options_.openLink)
      options_.openLink(link);
  }

  ContentViewOptions options_;
  QWebEngineView *view_;
  ContentInterceptor *interceptor_ = nullptr;
  int id_ = 0;
  int generation_ = 0;
  QString path_;
  double pinch_ = 1;
};

// The page view's scheme: its page as the main frame, and its own files as
// the page's subresources; every other request (any other scheme, another
// view's files, a frame) is refused before it leaves.
class PageInterceptor : public QWebEngineUrlRequestInterceptor {
public:
  using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

  void interceptRequest(QWebEngineUrlRequestInfo &info) override {
    const QUrl url = info.requestUrl();
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("data") && info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeImage)
      return;
    if (scheme == QLatin1String(kContentScheme)) {
      const bool main = info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame;
      if (main ? url == page : (url.path().startsWith(prefix) && files.contains(url.path())))
        return;
    }
    info.block(true);
  }

  QUrl page;
  QString prefix;
  QSet<QString> files;
};

class LockedPage : public QWebEnginePage {
public:
  LockedPage(PageInterceptor *interceptor, std::function<void(const QUrl &)> refused, QObject *parent)
      : QWebEnginePage(contentProfile(), parent), interceptor_(interceptor), refused_(std::move(refused)) {}

protected:
  // Only the view's own load of its page; links, form posts, scripts'
  // location changes and drops are cancelled.
  bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override {
    if (isMainFrame && type == NavigationTypeTyped && url == interceptor_->page)
      return true;
    if (refused_)
      refused_(url);
    return false;
  }

  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &, int,
                                const QString &) override {}

private:
  PageInterceptor *interceptor_;
  std::function<void(const QUrl &)> refused_;
};

class EditorBridge : public QObject {
  Q_OBJECT
public:
  std::function<void(const QString &, const QJsonArray &)> received;
  Q_INVOKABLE void postMessage(const QString &name, const QJsonArray &args) {
    if (received)
      received(name, args);
  }
};

QByteArray typeOf(const QString &name) {
  if (name.endsWith(QLatin1String(".js")))
    return QByteArrayLiteral("text/javascript;charset=utf-8");
  if (name.endsWith(QLatin1String(".css")))
    return QByteArrayLiteral("text/css;charset=utf-8");
  return QByteArrayLiteral("text/html;charset=utf-8");
}

class LockedPageView : public QWidget, public PageView {
public:
  LockedPageView(const PageViewOptions &options, QWidget *parent)
      : QWidget(parent), options_(options), view_(new QWebEngineView(this)) {
    static int counter = 0;
    prefix_ = QStringLiteral("/page%1/").arg(++counter);
    options_.files.insert(QStringLiteral("qwebchannel.js"), webChannelScript().toUtf8());
    interceptor_ = new PageInterceptor(this);
    interceptor_->prefix = prefix_;
    for (auto it = options_.files.cbegin(); it != options_.files.cend(); ++it)
      interceptor_->files.insert(prefix_ + it.key());
    auto *page = new LockedPage(interceptor_, options_.onNavigationRefused, view_);
    page->setUrlRequestInterceptor(interceptor_);
    lockDown(page->settings(), true);
    page->setBackgroundColor(Qt::transparent);

    auto *channel = new QWebChannel(page);
    auto *bridge = new EditorBridge;
    bridge->setParent(channel);
    bridge->received = [this](const QString &name, const QJsonArray &args) {
      if (options_.onMessage)
        options_.onMessage(name, args);
    };
    channel->registerObject(QStringLiteral("EditorBridge"), bridge);
    page->setWebChannel(channel, QWebEngineScript::MainWorld);
    connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
      if (options_.onLoadFinished)
        options_.onLoadFinished(ok);
    });
    // Chromium commits about: addresses without asking the page; one that
    // replaced ours is refused after the fact and our page comes back.
    connect(page, &QWebEnginePage::urlChanged, this, [this](const QUrl &url) {
      if (url.isEmpty() || url == interceptor_->page || interceptor_->page.isEmpty())
        return;
      if (options_.onNavigationRefused)
        options_.onNavigationRefused(url);
      view_->page()->load(interceptor_->page);
    });
    view_->setPage(page);
    view_->setFocusPolicy(Qt::StrongFocus);
    if (options_.hostScrolls)
      watchEngineChildren(this, view_);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    setFocusProxy(view_);
  }

  ~LockedPageView() override {
    if (g_handler)
      for (const QString &path : std::as_const(interceptor_->files))
        g_handler->drop(path);
    delete view_;
    view_ = nullptr;
  }

  QWidget *widget() override { return this; }

  QUrl pageUrl() const override { return interceptor_->page; }

  void loadPage() override {
    contentProfile();
    for (auto it = options_.files.cbegin(); it != options_.files.cend(); ++it)
      g_handler->put(prefix_ + it.key(), it.value(), typeOf(it.key()));
    QUrl url;
    url.setScheme(QString::fromLatin1(kContentScheme));
    url.setPath(prefix_ + options_.page);
    interceptor_->page = url;
    interceptor_->files.insert(url.path());
    view_->page()->load(url);
  }

  void runJavaScript(const QString &script, std::function<void(const QVariant &)> done) override {
    QPointer<QWidget> self(this);
    view_->page()->runJavaScript(script, QWebEngineScript::MainWorld,
                                 [self, done = std::move(done)](const QVariant &result) {
                                   if (done)
                                     done(self ? result : QVariant());
                                 });
  }

  void focusPage() override { view_->setFocus(Qt::OtherFocusReason); }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (followsEngineChildren(this, view_, watched, event))
      return false;
    if (event->type() != QEvent::Wheel || !parentWidget())
      return false;
    passWheelOn(parentWidget(), static_cast<QWheelEvent *>(event));
    return true;
  }

private:
  PageViewOptions options_;
  QWebEngineView *view_;
  PageInterceptor *interceptor_ = nullptr;
  QString prefix_;
};

} // namespace

void registerContentScheme() {
  if (QWebEngineUrlScheme::schemeByName(QByteArray(kContentScheme)).name() == QByteArray(kContentScheme))
    return;
  QWebEngineUrlScheme scheme{QByteArray(kContentScheme)};
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
  // Secure, so a plain-http address inside a page is mixed content; not
  // local, so a page can reach no file.
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
  QWebEngineUrlScheme::registerScheme(scheme);
}

ContentView *createLockedContentView(const ContentViewOptions &options, QWidget *parent) {
  return new LockedContentView(options, parent);
}

PageView *createLockedPageView(const PageViewOptions &options, QWidget *parent) {
  return new LockedPageView(options, parent);
}

} // namespace zarizo

#include "content_view.moc"
