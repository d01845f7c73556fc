#include "features/auth/presentation/email_confirm_screen.h"

#include "config/theme/theme_context.h"
#include "features/auth/application/auth_controller.h"
#include "features/auth/presentation/auth_browser_sign_in.h"
#include "features/auth/presentation/auth_controls.h"
#include "features/common/analytics/log_event.h"
#include "l10n/app_localizations.h"
#include "platform/backend/backend_client.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace zarizo {

namespace {
Q_LOGGING_CATEGORY(lcEmailConfirm, "zarizo.auth.confirm")
void logEmailConfirm(const QString &text) {
  qCInfo(lcEmailConfirm).noquote() << text;
}
} // namespace

EmailConfirmScreen::EmailConfirmScreen(QString email, QString password,
                                       std::shared_ptr<AuthController> controller, QWidget *parent)
    : QWidget(parent), email_(std::move(email)), password_(std::move(password)),
      controller_(std::move(controller)) {
  setObjectName(QStringLiteral("emailConfirmScreen"));
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(24, 40, 24, 40);
  column->setSpacing(0);
  column->addStretch(1);
  spinner_ = new LoadingSpinner(40, this);
  column->addWidget(spinner_, 0, Qt::AlignHCenter);
  column->addSpacing(24);
  auto *label = new QLabel(zarizo::tr().login_waiting_confirmation(), this);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  label_ = label;
  column->addWidget(label);
  column->addSpacing(32);
  returnButton_ = new AuthButton(AuthButton::Kind::colored, zarizo::tr().login_return_to_options(), this);
  returnButton_->setObjectName(QStringLiteral("confirmReturn"));
  column->addWidget(returnButton_, 0, Qt::AlignHCenter);
  column->addStretch(1);
  connect(returnButton_, &QAbstractButton::clicked, this, [this] {
    logAnalyticsEvent(QStringLiteral("signup_email_confirm_return_options"));
    Q_EMIT returnRequested();
  });
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive && isVisible())
      runAfterNextFrame();
  });
  // The confirmation link opens our callback address; it only tells us
  // that now is a good moment to try (nothing in it is used).
  connect(&AuthCallbackHub::instance(), &AuthCallbackHub::loginCallbackArrived, this,
          [this](const QUrl &) { runAfterNextFrame(); });
  applyTheme();
  ThemeContext::onChanged(this, [this] { applyTheme(); });
}

EmailConfirmScreen::~EmailConfirmScreen() = default;

void EmailConfirmScreen::applyTheme() {
  spinner_->setColor(ThemeContext::primary());
  auto *label = static_cast<QLabel *>(label_);
  label->setFont(ThemeContext::titleMedium().toFont(font()));
  label->setStyleSheet(QStringLiteral("color:%1; background:transparent;")
                           .arg(ThemeContext::onSurface().name(QColor::HexArgb)));
}

void EmailConfirmScreen::showEvent(QShowEvent *) {
  if (shownOnce_)
    return;
  shownOnce_ = true;
  runAfterNextFrame();
}

void EmailConfirmScreen::runAfterNextFrame() {
  QTimer::singleShot(0, this, [this] { singInWithEmail(); });
}

QCoro::Task<void> EmailConfirmScreen::singInWithEmail() {
  QPointer<EmailConfirmScreen> self(this);
  if (busy_)
    co_return;
  busy_ = true;
  BackendClient *client = BackendClient::instance();
  if (client) {
    auto signIn = client->auth().signInWithPassword(email_, password_);
    const BackendResult<AuthSession> session = co_await signIn;
    if (!self)
      co_return;
    if (session) {
      std::shared_ptr<AuthController> controller = controller_;
      if (controller) {
        auto success = controller->onSignInSuccess();
        co_await success;
        if (!self)
          co_return;
      }
      logAnalyticsEvent(QStringLiteral("signup_email_confirm_success"));
      busy_ = false;
      Q_EMIT confirmed();
      co_return;
    }
    // Usually the address is not confirmed yet; the next return to the
    // foreground tries again.
    logEmailConfirm(QStringLiteral("not signed in yet: ") + session.error().toString());
  }
  busy_ = false;
}

} // namespace zarizo

#include "moc_email_confirm_screen.cpp"
