#include "app/main_screen_sync.h"
#include "features/preference/application/local_pref_controller.h"
#include "platform/async/clock.h"
#include "support/virtual_clock.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace zarizo;

namespace {

OAuthEntity account(const char *email, OAuthType type, bool broken) {
  OAuthEntity a;
  a.email = QString::fromLatin1(email);
  a.type = type;
  if (broken)
    a.needReAuth = true;
  return a;
}

class MainScreenSyncTest : public ::testing::Test {
protected:
  void SetUp() override {
    Clock::setInstance(&clock_);
    container_ = std::make_unique<ProviderContainer>();
    // The main screen keeps the preferences alive; so does the test.
    keep_ = container_->listen(localPrefControllerProvider, [](const AsyncValue<LocalPrefEntity> &,
                                                               const AsyncValue<LocalPrefEntity> &) {});
    MainScreenSync::Services s;
    s.container = [this] { return container_.get(); };
    s.showReauth = [this](const QString &provider, const QString &email) {
      shown_ << provider + '|' + email;
    };
    sync_ = std::make_unique<MainScreenSync>(std::move(s));
  }
  void TearDown() override {
    sync_.reset();
    keep_.cancel();
    container_.reset();
    Clock::setInstance(nullptr);
  }
  void setPrefs(const LocalPrefEntity &pref) {
    container_->read(localPrefControllerProvider)->updateState(pref);
  }
  void check() {
    auto task = sync_->checkOAuthNotWork();
    (void)task;
    QCoreApplication::processEvents();
  }

  test::VirtualClock clock_;
  std::unique_ptr<ProviderContainer> container_;
  Subscription keep_;
  std::unique_ptr<MainScreenSync> sync_;
  QStringList shown_;
};

TEST_F(MainScreenSyncTest, TheFirstBrokenAccountIsNamedOnceAfterThreeSeconds) {
  struct Case {
    const char *name;
    LocalPrefEntity pref;
    QStringList expected;
  };
  LocalPrefEntity chatAndCalendar;
  chatAndCalendar.calendarOAuths = QList<OAuthEntity>{account("cal@example.com", OAuthType::google, true)};
  chatAndCalendar.mailOAuths = QList<OAuthEntity>{account("ok@example.com", OAuthType::google, false)};
  chatAndCalendar.messengerOAuths = QList<OAuthEntity>{account("chat@example.com", OAuthType::slack, true)};
  LocalPrefEntity mailOnly;
  mailOnly.mailOAuths = QList<OAuthEntity>{account("mail@example.com", OAuthType::microsoft, true)};
  mailOnly.calendarOAuths = QList<OAuthEntity>{account("mail@example.com", OAuthType::microsoft, true)};
  LocalPrefEntity ignored = chatAndCalendar;
  ignored.oAuthDisconnectedIgnored = true;
  LocalPrefEntity healthy;
  healthy.mailOAuths = QList<OAuthEntity>{account("ok@example.com", OAuthType::google, false)};
  const Case cases[] = {
      {"chat comes first", chatAndCalendar, {QStringLiteral("Slack|chat@example.com")}},
      // Broken as mail and as calendar: named by its mail service.
      {"a mail account", mailOnly, {QStringLiteral("Outlook|mail@example.com")}},
      {"ignored on this device", ignored, {}},
      {"nothing broken", healthy, {}},
  };
  for (const Case &c : cases) {
    shown_.clear();
    sync_->resetMainScreen();
    setPrefs(c.pref);
    check();
    clock_.advance(2999);
    EXPECT_TRUE(shown_.isEmpty()) << c.name;
    clock_.advance(1);
    EXPECT_EQ(shown_, c.expected) << c.name;
    // A return to the foreground on the same main screen asks no more.
    check();
    clock_.advance(3000);
    EXPECT_EQ(shown_, c.expected) << c.name;
  }
}

TEST_F(MainScreenSyncTest, AnAccountMendedWithinTheWaitIsNotNamed) {
  LocalPrefEntity broken;
  broken.mailOAuths = QList<OAuthEntity>{account("mail@example.com", OAuthType::google, true)};
  setPrefs(broken);
  check();
  clock_.advance(1000);
  LocalPrefEntity mended;
  mended.mailOAuths = QList<OAuthEntity>{account("mail@example.com", OAuthType::google, false)};
  setPrefs(mended);
  clock_.advance(2000);
  EXPECT_TRUE(shown_.isEmpty());
}

} // namespace
