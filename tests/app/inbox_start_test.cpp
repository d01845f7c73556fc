// The signed-out inbox shows the sample day however start-up orders the
// controllers.
#include "features/auth/application/auth_controller.h"
#include "features/auth/auth_test_support.h"
#include "features/inbox/application/inbox_list_controller_provider.h"
#include "features/preference/application/local_pref_controller.h"

#include <QTest>

namespace zarizo::test {
namespace {

class InboxStart : public AuthWorld {
protected:
  void SetUp() override {
    AuthWorld::SetUp();
    // The sample inbox reads its mails and messages from the real assets.
    AssetBundle::instance().setRoot(sourcePath(QStringLiteral("assets")));
  }
  bool waitFor(const std::function<bool()> &done) {
    for (int i = 0; i < 100 && !done(); ++i) {
      clock_->advance(100);
      QTest::qWait(5);
    }
    return done();
  }
};

TEST_F(InboxStart, AControllerMadeBeforeThePreferencesStillLoadsTheSampleDay) {
  auto container = std::make_shared<ProviderContainer>();
  Subscription keepAuth =
      container->listen(authControllerProvider, [](const UserEntity &, const UserEntity &) {});
  setCurrentContainer(container.get());
  // A task action's linked-task hook makes the controller first thing; the
  // window reads the preferences only afterwards.
  Subscription keepInbox = container->listen(
      inboxListControllerProvider, [](const InboxFetchListEntity &, const InboxFetchListEntity &) {});
  auto inbox = container->read(inboxListControllerProvider);
  drainEvents();
  ASSERT_NE(container->readIfExists(localPrefControllerProvider), nullptr);
  EXPECT_TRUE(waitFor([&] { return !inbox->rows().empty(); }));
  keepInbox.cancel();
  setCurrentContainer(nullptr);
  container->dispose();
}

} // namespace
} // namespace zarizo::test
