// Renders the sign-in screens in both themes to PNG files for review.
#include "features/auth/presentation/auth_screen_fixture.h"
#include "features/auth/presentation/email_confirm_screen.h"
#include "support/test_env.h"

#include <QDir>

using namespace zarizo;
using namespace zarizo::test;

namespace {

class AuthScreens : public SignInWindow, public ::testing::WithParamInterface<Brightness> {
protected:
  void SetUp() override {
    SignInWindow::SetUp();
    QDir().mkpath(test::screenDir(QStringLiteral("auth")));
    Utils::setThemeMode(GetParam() == Brightness::dark ? ThemeMode::dark : ThemeMode::light);
    drainEvents();
  }
  void TearDown() override {
    Utils::setThemeMode(ThemeMode::system);
    SignInWindow::TearDown();
  }
  QImage save(const char *what) {
    drainEvents();
    const QString name =
        QStringLiteral("%1/%2-%3.png")
            .arg(test::screenDir(QStringLiteral("auth")), QString::fromLatin1(what),
                 GetParam() == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light"));
    const QImage image = host_->grab().toImage();
    EXPECT_TRUE(image.save(name)) << name.toStdString();
    return image;
  }
  // The colour under the centre of a child of the screen, in the picture.
  QColor colorAt(const QImage &image, QWidget *widget, QPoint offset = {}) {
    const QPoint p = widget->mapTo(host_.get(), widget->rect().center() + offset);
    return image.pixelColor(p);
  }
};

TEST_P(AuthScreens, OptionsAndForms) {
  AuthScreen *screen = openAuthScreen();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(popup_->card()->size(), QSize(480, 600));
  QImage shot = save("options");
  auto *google = find(screen, QStringLiteral("login_google"));
  // The option buttons are filled with the outline colour; beside the label there is only fill.
  EXPECT_EQ(colorAt(shot, google, QPoint(170, 0)).rgb(), ThemeContext::outline().rgb());

  openEmailForm(screen);
  save("sign-in");

  type(screen, QStringLiteral("email"), QStringLiteral("ann@example"));
  type(screen, QStringLiteral("password"), QStringLiteral("123"));
  click(screen, QStringLiteral("emailColoredButton"));
  shot = save("sign-in-field-errors");
  EXPECT_FALSE(screen->fieldError(QStringLiteral("email")).isEmpty());

  fake_->createUser(QStringLiteral("ann@example.com"), kPassword);
  type(screen, QStringLiteral("email"), QStringLiteral("ann@example.com"));
  type(screen, QStringLiteral("password"), QStringLiteral("wrong-password"));
  click(screen, QStringLiteral("emailColoredButton"));
  ASSERT_TRUE(waitIdle(screen));
  shot = save("sign-in-refused");
  EXPECT_FALSE(screen->messageLine().isEmpty());

  click(screen, QStringLiteral("signup"));
  type(screen, QStringLiteral("email"), QStringLiteral("new@example.com"));
  save("sign-up");

  click(screen, QStringLiteral("signup"));
  click(screen, QStringLiteral("forgot"));
  type(screen, QStringLiteral("email"), QStringLiteral("someone@example.com"));
  click(screen, QStringLiteral("emailColoredButton"));
  ASSERT_TRUE(waitIdle(screen));
  save("reset-answer");
}

TEST_P(AuthScreens, Progress) {
  fake_->createUser(QStringLiteral("slow@example.com"), kPassword);
  FakeResponse slow = FakeResponse::json(R"({"error_code":"invalid_credentials","msg":"no"})", 400);
  slow.delayMs = 1200;
  fake_->scriptOnce("POST", QStringLiteral("/auth/v1/token"), slow);
  AuthScreen *screen = openAuthScreen();
  openEmailForm(screen);
  type(screen, QStringLiteral("email"), QStringLiteral("slow@example.com"));
  type(screen, QStringLiteral("password"), kPassword);
  click(screen, QStringLiteral("emailColoredButton"));
  QTest::qWait(100);
  ASSERT_TRUE(screen->isLoading());
  save("sign-in-progress");
  ASSERT_TRUE(waitIdle(screen));
  popup_->dismiss();
  drainEvents();

  fake_->setOAuthUser(QStringLiteral("google"), QStringLiteral("g@example.com"));
  screen = openAuthScreen();
  click(screen, QStringLiteral("login_google"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !opened_.empty(); }, 5000));
  save("browser-waiting");
  screen->browserSignIn()->cancel();
  ASSERT_TRUE(waitIdle(screen));

  click(screen, QStringLiteral("login_email"));
  click(screen, QStringLiteral("signup"));
  type(screen, QStringLiteral("email"), QStringLiteral("wait@example.com"));
  type(screen, QStringLiteral("password"), kPassword);
  type(screen, QStringLiteral("username"), QStringLiteral("Wai"));
  click(screen, QStringLiteral("emailColoredButton"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen->confirmScreen() != nullptr; }, 5000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->confirmScreen()->isBusy(); }, 5000));
  save("email-confirmation");
}

INSTANTIATE_TEST_SUITE_P(Both, AuthScreens, ::testing::Values(Brightness::light, Brightness::dark),
                         [](const auto &info) { return info.param == Brightness::dark ? "dark" : "light"; });

} // namespace
