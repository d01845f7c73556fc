#pragma once

// The signed-out window for the sign-in screens' tests: the router with "/"
// and "/auth" over a fake backend, a container whose auth controller lives
// as long as the test, and helpers that act as the user would.

#include "config/core/providers.h"
#include "config/core/router.h"
#include "config/theme/theme_context.h"
#include "features/auth/application/auth_controller.h"
#include "features/auth/auth_test_support.h"
#include "features/auth/presentation/auth_browser_sign_in.h"
#include "features/auth/presentation/auth_controls.h"
#include "features/auth/presentation/auth_screen.h"
#include "features/common/utils/popup_dialog.h"
#include "shell/main_screen/auth_wrapper.h"

#include <QLineEdit>

namespace zarizo::test {

class SignInWindow : public AuthWorld {
protected:
  void SetUp() override {
    AuthWorld::SetUp();
    ThemeContext::install();
    container_ = std::make_unique<ProviderContainer>();
    keepAuth_ = container_->listen(authControllerProvider, [](const UserEntity &, const UserEntity &) {});
    setCurrentContainer(container_.get());
    host_ = std::make_unique<QWidget>();
    host_->resize(900, 700);
    router_ = new AppRouter(host_.get());
    router_->setRoute(QStringLiteral("/"), QStringLiteral("main"), [](QWidget *p) { return new QWidget(p); });
    router_->setRoute(QStringLiteral("/auth"), QStringLiteral("auth"), [](QWidget *p) {
      return new AuthWrapper([](QWidget *w) { return new QWidget(w); }, p);
    });
    router_->setGeometry(0, 0, 900, 700);
    host_->show();
    host_->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(host_.get()));
    Utils::setMainContext(host_.get());
    router_->go(QStringLiteral("/auth"));
    opened_.clear();
    browserSignInServices().openUrl = [this](const QUrl &url) {
      opened_.push_back(url);
      return true;
    };
    drainEvents();
  }

  void TearDown() override {
    browserSignInServices().openUrl = nullptr;
    Utils::setMainContext(nullptr);
    host_.reset();
    drainEvents();
    setCurrentContainer(nullptr);
    keepAuth_.cancel();
    container_.reset();
    AuthWorld::TearDown();
  }

  // The sign-in entry of the signed-out window.
  AuthScreen *openAuthScreen() {
    PopupDialog *popup = showAuthScreenPopup();
    EXPECT_NE(popup, nullptr);
    popup_ = popup;
    drainEvents();
    return popup ? popup->findChild<AuthScreen *>() : nullptr;
  }

  template <class W = QWidget> W *find(AuthScreen *screen, const QString &key) {
    W *widget = screen->findChild<W *>(key);
    EXPECT_NE(widget, nullptr) << key.toStdString();
    return widget;
  }
  void click(AuthScreen *screen, const QString &key) {
    QWidget *widget = find(screen, key);
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
      button->click();
    else if (widget)
      QTest::mouseClick(widget, Qt::LeftButton);
    drainEvents();
  }
  void type(AuthScreen *screen, const QString &key, const QString &text) {
    QLineEdit *edit = find<QLineEdit>(screen, key);
    edit->clear();
    QTest::keyClicks(edit, text);
  }
  QString text(AuthScreen *screen, const QString &key) { return find<QLineEdit>(screen, key)->text(); }
  bool waitIdle(AuthScreen *screen) {
    return QTest::qWaitFor([&] { return !screen->isLoading(); }, 5000);
  }
  void openEmailForm(AuthScreen *screen) { click(screen, QStringLiteral("login_email")); }
  std::size_t passwordGrants() const {
    std::size_t n = 0;
    for (const FakeRequest &r : fake_->requestsTo(QStringLiteral("/auth/v1/token")))
      if (r.query.queryItemValue(QStringLiteral("grant_type")) == QLatin1String("password"))
        ++n;
    return n;
  }

  std::unique_ptr<ProviderContainer> container_;
  Subscription keepAuth_;
  std::unique_ptr<QWidget> host_;
  AppRouter *router_ = nullptr;
  QPointer<PopupDialog> popup_;
  std::vector<QUrl> opened_;
};

} // namespace zarizo::test
