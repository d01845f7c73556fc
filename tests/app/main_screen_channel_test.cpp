#include "app/main_screen_sync.h"
#include "features/auth/application/auth_controller.h"
#include "features/auth/auth_test_support.h"

using namespace zarizo;
using namespace zarizo::test;

namespace {

class MainScreenChannelTest : public AuthWorld {
protected:
  void SetUp() override {
    AuthWorld::SetUp();
    FakeTableOptions owned;
    fake_->defineTable(QStringLiteral("inbox_config"), owned);
    fake_->defineTable(QStringLiteral("message_unread"), owned);
    ann_ = signIn(QStringLiteral("ann@example.com")).user.id();
    container_ = std::make_unique<ProviderContainer>();
    keep_ = container_->listen(authControllerProvider, [](const UserEntity &, const UserEntity &) {});
    UserEntity user;
    user.id = ann_;
    user.email = QStringLiteral("ann@example.com");
    container_->read(authControllerProvider)->updateState(user);
    MainScreenSync::Services s;
    s.container = [this] { return container_.get(); };
    sync_ = std::make_unique<MainScreenSync>(std::move(s));
  }
  void TearDown() override {
    sync_.reset();
    keep_.cancel();
    container_.reset();
    AuthWorld::TearDown();
  }
  QString topic() const { return QStringLiteral("realtime:") + ann_; }
  void enter(bool isInitial) {
    auto task = sync_->refreshDataIfListenerDetached(isInitial);
    (void)task;
  }
  bool attached() {
    return QTest::qWaitFor(
        [&] { return container_->read(authControllerProvider)->isUserListenerConnected(); }, 5000);
  }

  QString ann_;
  std::unique_ptr<ProviderContainer> container_;
  Subscription keep_;
  std::unique_ptr<MainScreenSync> sync_;
};

TEST_F(MainScreenChannelTest, ConnectivityAndForegroundTogetherAttachOnce) {
  // Either may come first; the foreground flag says whether it is the start.
  const std::vector<std::vector<bool>> orders{{false, true}, {true, false}, {false, false}};
  for (const auto &order : orders) {
    const std::size_t before = fake_->realtime().joinCount(topic());
    for (bool isInitial : order)
      enter(isInitial);
    ASSERT_TRUE(attached());
    drainEvents();
    const std::size_t joins = fake_->realtime().joinCount(topic());
    EXPECT_EQ(joins - before, 1u) << order[0] << order[1];
    // Still attached: a later event attaches nothing.
    enter(false);
    drainEvents();
    EXPECT_EQ(fake_->realtime().joinCount(topic()), joins);
    // The next order starts from a fresh session and channel (the server
    // keeps counting).
    TearDown();
    SetUp();
  }
}

} // namespace
