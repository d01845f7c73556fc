/*
 * Opens a browser window on the Slack sign-in page and turns what happens there into one outcome.
 * The web view's callbacks pass addresses to state_ and collect cookies, while a timer runs
 * handle, which asks Slack pages for their boot data and hands over the cookies for the redirect
 * host. state_ decides when the sign-in is over and calls end, which stores the outcome, emits
 * finished and closes the window. signIn waits for that signal and returns a copy of the outcome.
 */
#include "features/preference/presentation/slack_auth_browser.h"

#include "features/preference/application/provider_accounts.h"
#include "platform/web/web_engine.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLoggingCategory>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

#include <QCoro/QCoroSignal>

namespace zarizo {

namespace {

Q_LOGGING_CATEGORY(lcSlackBrowser, "zarizo.slack.browser")

bool cookieBelongsTo(const QNetworkCookie &cookie, const QString &host) {
  // A leading dot is dropped and the match falls on whole labels: .slack.com covers slack.com and
  // app.slack.com, but not notslack.com.
  QString domain = cookie.domain();
  if (domain.startsWith(u'.'))
    domain.remove(0, 1);
  return host == domain || host.endsWith(u'.' + domain);
}

} // namespace

SlackAuthBrowser::SlackAuthBrowser(Settings settings, QWidget *parent)
    : QWidget(parent, Qt::Window), settings_(std::move(settings)),
      state_(settings_.slackHost, [this](SlackWebSignIn::Outcome outcome) { end(std::move(outcome)); }) {
  WebViewOptions options;
  options.userAgent = settings_.userAgent;
  // Keeps the window from leaving for the Slack desktop application.
  options.allowNavigation = [this](const QUrl &url) {
    if (!SlackWebSignInState::allowNavigation(url))
      return false;
    state_.onAddress(url);
    return true;
  };
  options.onAddress = [this](const QUrl &url) { state_.onAddress(url); };
  options.onCookie = [this](const QNetworkCookie &cookie) { cookies_.append(cookie); };
  QString error;
  view_ = WebEngine::createView(options, this, &error);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (view_)
    layout->addWidget(view_->widget());
  setWindowTitle(QStringLiteral("Slack"));

  if (const QScreen *screen = QApplication::primaryScreen()) {
    const QSize display = screen->size();
    // On a 1920 by 1080 screen this gives 600 by 800 at 660, 140; on a 1000 by 700 screen the size
    // is 500 by 560.
    const int width = std::min(600, display.width() / 2);
    const int height = std::min(800, int(display.height() * 0.8));
    setGeometry(std::max(0, display.width() / 2 - width / 2), std::max(0, display.height() / 2 - height / 2),
                width, height);
  }

  if (!view_) {
    qCWarning(lcSlackBrowser).noquote() << "no web view for the Slack sign-in:" << error;
    QPointer<SlackAuthBrowser> self(this);
    // Queued, so that signIn has begun to wait for finished before the end is reported; a signal
    // sent from the constructor would be missed.
    QMetaObject::invokeMethod(
        this,
        [self] {
          if (self)
            self->state_.onClosed();
        },
        Qt::QueuedConnection);
    return;
  }
  poll_.setInterval(SlackWebSignInState::pollMs);
  connect(&poll_, &QTimer::timeout, this, &SlackAuthBrowser::handle);
  view_->load(settings_.signInPage);
  poll_.start();
}

SlackAuthBrowser::~SlackAuthBrowser() {
  // The view's callbacks reach into the members; it goes while they exist.
  if (view_)
    delete view_->widget();
}

void SlackAuthBrowser::handle() {
  if (state_.finished()) {
    poll_.stop();
    return;
  }
  QPointer<SlackAuthBrowser> self(this);
  // Asked of Slack's own pages only, and the answer taken only if the page
  // is still one of them when it comes.
  if (state_.isSlackPage(view_->url()))
    view_->runJavaScript(QStringLiteral("JSON.stringify(boot_data)"), [self](const QVariant &result) {
      if (self && self->view_ && result.typeId() == QMetaType::QString)
        self->state_.onBootData(self->view_->url(), result.toString());
    });
  // Repeated at each tick once the redirect address is known, so cookies that arrive late are
  // handed over too.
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
  // Set before the signal, because signIn reads it when it wakes.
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
  // The window has no parent and deletes itself on closing, hence the guard after the wait. A
  // window that is gone or has no outcome yields a default Outcome.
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
// Its initialiser registers the factory during static initialisation, without a call from
// elsewhere; the objects it makes use the default settings.
const bool g_slackWindowRegistered = [] {
  setSlackWebSignInFactory([] { return std::make_shared<SlackAuthBrowserSignIn>(); });
  return true;
}();
} // namespace

} // namespace zarizo

#include "moc_slack_auth_browser.cpp"
