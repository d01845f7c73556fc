#pragma once

#include "features/auth/application/auth_controller.h"
#include "features/auth/auth_test_support.h"
#include "features/common/errors/error_reporting.h"
#include "features/feedback/application/feedback_controller.h"

namespace zarizo::test {

// The auth world with a container holding the auth and feedback controllers,
// as the application's containers do from their start.
class FeedbackWorld : public AuthWorld {
protected:
  void SetUp() override {
    AuthWorld::SetUp();
    container_ = std::make_unique<ProviderContainer>();
    authSubscription_ =
        container_->listen(authControllerProvider, [](const UserEntity &, const UserEntity &) {});
    feedbackSubscription_ = container_->listen(feedbackControllerProvider, [](const Unit &, const Unit &) {});
    drainEvents();
  }
  void TearDown() override {
    authSubscription_.cancel();
    feedbackSubscription_.cancel();
    container_.reset();
    AuthWorld::TearDown();
  }

  AuthController &auth() { return *container_->read(authControllerProvider); }
  FeedbackController &feedback() { return *container_->read(feedbackControllerProvider); }

  QString signedIn(const QString &email) {
    signIn(email);
    const QString id = fake_->userByEmail(email)->id;
    EXPECT_TRUE(QTest::qWaitFor([&] { return auth().state().id == id; }, 5000));
    return id;
  }

  std::vector<FakeRequest> feedbackRequests() const {
    std::vector<FakeRequest> out;
    for (const FakeRequest &r : fake_->requests())
      if (r.path == QLatin1String("/rest/v1/feedbacks"))
        out.push_back(r);
    return out;
  }
  bool waitForFeedbackRequests(std::size_t n) {
    return QTest::qWaitFor([&] { return feedbackRequests().size() >= n; }, 5000);
  }

  std::unique_ptr<ProviderContainer> container_;
  Subscription authSubscription_;
  Subscription feedbackSubscription_;
};

} // namespace zarizo::test
