#include "features/preference/presentation/slack_auth_browser.h"

#include "features/preference/application/provider_accounts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <QWebEngineCookieStore>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <QCoro/QCoroSignal>

namespace zarizo {

namespace {

// Keeps the window from leaving for the Slack desktop application.
class SlackAuthPage : public QWebEnginePage {
public:
  SlackAuthPage(QWebEngineProfile *profile, SlackWebSignInState *state, QObject *parent)
      : QWebEnginePage(profile, parent), state_(state) {}

protected:
  bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override {
    if (!SlackWebSignInState::allowNavigation(url))
      return false;
    state_->onAddress(url);
    return true;
  }

private:
  SlackWebSignInState *state_;
};

bool cookieBelongsTo(const QNetworkCookie &cookie, const QString &host) {
  QString domain = cookie.domain();
  if (domain.startsWith(u'.'))
    domain.remove(0, 1);
  return host == domain || host.endsWith(u'.' + domain);
}

} // namespace

SlackAuthBrowser::SlackAuthBrowser(Settings settings, QWidget *parent)
    : QWidget(parent, Qt::Window), settings_(std::move(settings)),
      // No storage name: a private profile that writes nothing to disk.
      profile_(new QWebEngineProfile(this)), view_(new QWebEngineView(this)),
      state_(settings_.slackHost, [this](SlackWebSignIn::Outcome outcome) { end(std::move(outcome)); }) {
  profile_->setHttpUserAgent(QString::fromLatin1(settings_.userAgent));
  profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
  connect(profile_->cookieStore(), &QWebEngineCookieStore::cookieAdded, this,
          [this](const QNetworkCookie &cookie) { cookies_.append(cookie); });
  auto *page = new SlackAuthPage(profile_, &state_, view_);
  view_->setPage(page);
  connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus ||
        info.status() == QWebEngineLoadingInfo::LoadFailedStatus)
      state_.onAddress(info.url());
  });

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);
  setWindowTitle(QStringLiteral("Slack"));

  if (const QScreen *screen = QApplication::primaryScreen()) {
    const QSize display = screen->size();
    const int width = std::min(600, display.width() / 2);
    const int height = std::min(800, int(display.height() * 0.8));
    setGeometry(std::max(0, display.width() / 2 - width / 2), std::max(0, display.height() / 2 - height / 2),
                width, height);
  }

  poll_.setInterval(SlackWebSignInState::pollMs);
  connect(&poll_, &QTimer::timeout, this, &SlackAuthBrowser::handle);
  view_->load(settings_.signInPage);
  poll_.start();
}

SlackAuthBrowser::~SlackAuthBrowser() {
  // The page must go before the profile it was made with.
  delete view_;
  view_ = nullptr;
}

void SlackAuthBrowser::handle() {
  if (state_.finished()) {
    poll_.stop();
    return;
  }
  QPointer<SlackAuthBrowser> self(this);
  // Asked of Slack's own pages only, and the answer taken only if the page
  // is still one of them when it comes.
  if (state_.isSlackPage(view_->page()->url()))
    view_->page()->runJavaScript(QStringLiteral("JSON.stringify(boot_data)"), [self](const QVariant &result) {
      if (self && self->view_ && result.typeId() == QMetaType::QString)
        self->state_.onBootData(self->view_->page()->url(), result.toString());
    });
  if (const auto &redirect = state_.redirectUrl()) {
    QList<QNetworkCookie> forPage;
    for (const QNetworkCookie &cookie : cookies_)
      if (cookieBelongsTo(cookie, redirect->host()))
        forPage.append(cookie);
    state_.onCookies(forPage);
  }
}

void SlackAuthBrowser::closeEvent(QCloseEvent *event) {
  state_.onClosed();
  QWidget::closeEvent(event);
}

void SlackAuthBrowser::end(SlackWebSignIn::Outcome outcome) {
  poll_.stop();
  outcome_ = std::move(outcome);
  Q_EMIT finished();
  // Closing after the outcome reaches closeEvent again; the state ignores it.
  QPointer<SlackAuthBrowser> self(this);
  QMetaObject::invokeMethod(
      this,
      [self] {
        if (self)
          self->close();
      },
      Qt::QueuedConnection);
}

QCoro::Task<SlackWebSignIn::Outcome> SlackAuthBrowserSignIn::signIn() {
  auto *window = new SlackAuthBrowser(settings_);
  window->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<SlackAuthBrowser> guard(window);
  window->show();
  auto ending = qCoro(window, &SlackAuthBrowser::finished);
  co_await ending;
  if (!guard || !guard->outcome())
    co_return Outcome{};
  co_return Outcome(*guard->outcome());
}

namespace {
const bool g_slackWindowRegistered = [] {
  setSlackWebSignInFactory([] { return std::make_shared<SlackAuthBrowserSignIn>(); });
  return true;
}();
} // namespace

} // namespace zarizo
