#include "platform/web_engine/web_engine_module.h"

#include "platform/web_engine/content_view.h"

#include <QPointer>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QVBoxLayout>
#include <QWebEngineCookieStore>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace zarizo {
namespace {

bool isWebAddress(const QUrl &url) {
  return url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

class FilteredPage : public QWebEnginePage {
public:
  FilteredPage(QWebEngineProfile *profile, std::function<bool(const QUrl &)> allow,
               std::function<void(const QUrl &)> elsewhere, QObject *parent)
      : QWebEnginePage(profile, parent), allow_(std::move(allow)), elsewhere_(std::move(elsewhere)) {
    connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest &request) {
      // No window opens here; one the user asked for goes elsewhere.
      if (request.isUserInitiated() && isWebAddress(request.requestedUrl()) && elsewhere_)
        elsewhere_(request.requestedUrl());
    });
  }

protected:
  bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool) override {
    if (!allow_ || allow_(url))
      return true;
    if (type == NavigationTypeLinkClicked && isWebAddress(url) && elsewhere_)
      elsewhere_(url);
    return false;
  }

private:
  std::function<bool(const QUrl &)> allow_;
  std::function<void(const QUrl &)> elsewhere_;
};

// One view on a private profile of its own: no storage name, so nothing it
// receives (cookies above all) is written to disk, and no two views share
// a session.
class EngineWebView : public QWidget, public WebView {
public:
  EngineWebView(const WebViewOptions &options, QWidget *parent)
      : QWidget(parent), profile_(new QWebEngineProfile(this)), view_(new QWebEngineView(this)) {
    if (!options.userAgent.isEmpty())
      profile_->setHttpUserAgent(QString::fromLatin1(options.userAgent));
    profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    if (options.onCookie)
      connect(profile_->cookieStore(), &QWebEngineCookieStore::cookieAdded, this, options.onCookie);
    auto *page = new FilteredPage(profile_, options.allowNavigation, options.openElsewhere, view_);
    view_->setPage(page);
    if (options.onAddress)
      connect(page, &QWebEnginePage::loadingChanged, this,
              [onAddress = options.onAddress](const QWebEngineLoadingInfo &info) {
                if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus ||
                    info.status() == QWebEngineLoadingInfo::LoadFailedStatus)
                  onAddress(info.url());
              });
    if (options.onLoadProgress)
      connect(page, &QWebEnginePage::loadProgress, this, options.onLoadProgress);
    if (options.onLoadFinished)
      connect(page, &QWebEnginePage::loadFinished, this, options.onLoadFinished);
    if (options.hideScrollBars)
      page->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    if (options.readOnlyPage) {
      QWebEngineSettings *s = page->settings();
      s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
      s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
      s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
      s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
      s->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, false);
      s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
      s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
      s->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
      s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
  }

  ~EngineWebView() override {
    // The page must go before the profile it was made with.
    delete view_;
    view_ = nullptr;
  }

  QWidget *widget() override { return this; }

  void load(const QUrl &address) override { view_->load(address); }

  QUrl url() const override { return view_->page()->url(); }

  void runJavaScript(const QString &script, std::function<void(const QVariant &)> done) override {
    QPointer<QWidget> self(this);
    view_->page()->runJavaScript(script, [self, done = std::move(done)](const QVariant &result) {
      if (done)
        done(self ? result : QVariant());
    });
  }

private:
  QWebEngineProfile *profile_;
  QWebEngineView *view_;
};

} // namespace

// The module is loaded before anything of the engine exists, and the
// engine takes schemes only until it starts.
WebEngineModule::WebEngineModule() {
  // Before the first view: the views draw their pages in software into the
  // window's own image. Drawn through OpenGL they would make the window an
  // OpenGL one, which has the window system make it again at the first
  // view (the keys on their way to the old one and the keyboard focus are
  // lost with it), or, made so from the start, load the OpenGL driver at
  // every start: some 100 MB and a slower first frame under a software
  // OpenGL, for pages most starts never open.
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  registerContentScheme();
}

ContentView *WebEngineModule::createContentView(const ContentViewOptions &options, QWidget *parent) {
  return createLockedContentView(options, parent);
}

PageView *WebEngineModule::createPageView(const PageViewOptions &options, QWidget *parent) {
  return createLockedPageView(options, parent);
}

WebView *WebEngineModule::createWebView(const WebViewOptions &options, QWidget *parent) {
  return new EngineWebView(options, parent);
}

} // namespace zarizo

#include "moc_web_engine_module.cpp"
