#include "platform/web_engine/web_engine_module.h"

#include "platform/web_engine/content_view.h"

#include <QPointer>
#include <QVBoxLayout>
#include <QWebEngineCookieStore>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace zarizo {
namespace {

class FilteredPage : public QWebEnginePage {
public:
  FilteredPage(QWebEngineProfile *profile, std::function<bool(const QUrl &)> allow, QObject *parent)
      : QWebEnginePage(profile, parent), allow_(std::move(allow)) {}

protected:
  bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override {
    return !allow_ || allow_(url);
  }

private:
  std::function<bool(const QUrl &)> allow_;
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
    auto *page = new FilteredPage(profile_, options.allowNavigation, view_);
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
