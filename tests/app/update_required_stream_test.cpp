// The update layer follows the backend's "global_config" row live while
// someone is signed in; signed out it asks nothing.
#include "config/theme/theme_context.h"
#include "features/auth/auth_test_support.h"
#include "shell/main_screen/update_required_overlay.h"

#include <QTest>

namespace zarizo::test {
namespace {

class UpdateStream : public AuthWorld {
protected:
  void SetUp() override {
    AuthWorld::SetUp();
    ThemeContext::install();
    FakeTableOptions config;
    config.ownerColumn = std::nullopt;
    fake_->defineTable(QStringLiteral("global_config"), config);
  }
  // The virtual clock moves only when told; the socket work needs both.
  bool waitFor(const std::function<bool()> &done) {
    for (int i = 0; i < 100 && !done(); ++i) {
      clock_->advance(50);
      QTest::qWait(20);
    }
    return done();
  }
};

TEST_F(UpdateStream, ShowsForAnOldBuildAndFollowsChanges) {
  const BackendJson blocking{{"id", "update"}, {"json_value", {{"macos_minimum_build", 121}}}};
  const BackendJson allowing{{"id", "update"}, {"json_value", {{"macos_minimum_build", 120}}}};
  fake_->seedRows(QStringLiteral("global_config"), BackendJson::array({blocking}));
  signIn(QStringLiteral("update@example.com"));
  UpdateRequiredOverlay layer(QStringLiteral("120"));
  layer.watchBackend();
  ASSERT_TRUE(waitFor([&] { return layer.isRequired(); }));
  // Give the channel time to join before the change is told.
  for (int i = 0; i < 10; ++i) {
    clock_->advance(50);
    QTest::qWait(20);
  }
  fake_->publishChange(QStringLiteral("global_config"), FakeRealtime::Change::update, blocking, allowing);
  EXPECT_TRUE(waitFor([&] { return !layer.isRequired(); }));
}

TEST_F(UpdateStream, AMissingRowLeavesTheLayerHidden) {
  signIn(QStringLiteral("update@example.com"));
  UpdateRequiredOverlay layer(QStringLiteral("120"));
  layer.watchBackend();
  waitFor([] { return false; });
  EXPECT_FALSE(layer.isRequired());
  EXPECT_TRUE(layer.isHidden());
}

// Signed out nothing leaves the machine: neither the read nor the channel.
TEST_F(UpdateStream, SignedOutTheLayerAsksNothing) {
  const BackendJson blocking{{"id", "update"}, {"json_value", {{"macos_minimum_build", 121}}}};
  fake_->seedRows(QStringLiteral("global_config"), BackendJson::array({blocking}));
  UpdateRequiredOverlay layer(QStringLiteral("120"));
  layer.watchBackend();
  waitFor([] { return false; });
  EXPECT_TRUE(fake_->requests().empty());
  EXPECT_EQ(fake_->realtime().connectionCount(), 0u);
  EXPECT_TRUE(fake_->realtime().framesReceived().empty());
  EXPECT_FALSE(layer.isRequired());
}

} // namespace
} // namespace zarizo::test
