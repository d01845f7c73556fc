// Coming back to the window, or leaving it, clears the unread badge: the
// launcher's count and the badge kept in the signed-in user's record.
#include "app/app_reactions.h"
#include "config/core/providers.h"
#include "features/auth/application/auth_controller.h"
#include "features/auth/auth_test_support.h"
#include "features/auth/infrastructure/supabase_auth_datasource.h"
#include "platform/host/desktop_notifications.h"

#include <QTest>

namespace zarizo::test {
namespace {

class RecordingBadge final : public DesktopNotifications {
public:
  bool initialize() override { return true; }
  void show(const DesktopNotification &) override {}
  void setBadge(int count) override { badges.push_back(count); }
  std::vector<int> badges;
};

class ForegroundBadge : public AuthWorld {
protected:
  void SetUp() override {
    AuthWorld::SetUp();
    DesktopNotifications::setInstance(&badge_);
    container_ = std::make_unique<ProviderContainer>();
    keep_ = container_->listen(authControllerProvider, [](const UserEntity &, const UserEntity &) {});
    setCurrentContainer(container_.get());
  }
  void TearDown() override {
    reactions_.onMainScreenDisposed();
    setCurrentContainer(nullptr);
    keep_.cancel();
    container_.reset();
    DesktopNotifications::setInstance(nullptr);
    AuthWorld::TearDown();
  }
  AuthController &auth() { return *container_->read(authControllerProvider); }
  // Signs in and leaves a badge of 4 stored on the user's row.
  QString signedInWithBadge() {
    const QString email = QStringLiteral("badge@example.com");
    signIn(email);
    const QString id = fake_->userByEmail(email)->id;
    EXPECT_TRUE(QTest::qWaitFor([&] { return auth().state().id == id && userRow(id).has_value(); }, 5000));
    Throttle::instance().clear();
    EXPECT_TRUE(awaitTask(auth().updateUser(userWithBadge(auth().state(), 4))).isRight());
    clock_->advance(1000);
    Throttle::instance().clear();
    badge_.badges.clear();
    return id;
  }

  RecordingBadge badge_;
  std::unique_ptr<ProviderContainer> container_;
  Subscription keep_;
  AppReactions reactions_;
};

TEST_F(ForegroundBadge, EveryForegroundChangeClearsTheLauncherAndTheStoredBadge) {
  struct Case {
    const char *name;
    bool inForeground;
    bool isInitial;
  } cases[] = {{"back in front", true, false}, {"to the background", false, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QString id = signedInWithBadge();
    const std::size_t rowWrites = requestCount("POST", QStringLiteral("/rest/v1/users"));
    reactions_.onForegroundChanged(c.inForeground, c.isInitial);
    EXPECT_EQ(badge_.badges, std::vector<int>{0});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return requestCount("POST", QStringLiteral("/rest/v1/users")) > rowWrites; }, 5000))
        << "the stored badge is never written";
    drainEvents();
    EXPECT_EQ(userRow(id)->value("badge", -1), 0);
  }
}

TEST_F(ForegroundBadge, SignedOutOnlyTheLauncherIsCleared) {
  reactions_.onForegroundChanged(true, false);
  EXPECT_EQ(badge_.badges, std::vector<int>{0});
  drainEvents();
  EXPECT_EQ(requestCount("POST", QStringLiteral("/rest/v1/users")), 0u);
}

} // namespace
} // namespace zarizo::test
