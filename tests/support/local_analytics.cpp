// The application logs usage events as it goes; in the tests that add this
// file they go to a server on 127.0.0.1 that answers at once, never to the
// real service.
#include "features/common/analytics/log_event.h"

#include "support/fake_http_server.h"

#include <gtest/gtest.h>

namespace zarizo::test {
namespace {

class LocalAnalytics : public ::testing::Environment {
public:
  void SetUp() override {
    server_ = std::make_unique<FakeHttpServer>();
    server_->setFallback([](const FakeRequest &) { return FakeResponse::text("1"); });
    Analytics::setEndpoint(server_->url(QStringLiteral("/")));
  }
  void TearDown() override { server_.reset(); }

private:
  std::unique_ptr<FakeHttpServer> server_;
};

[[maybe_unused]] ::testing::Environment *const localAnalytics =
    ::testing::AddGlobalTestEnvironment(new LocalAnalytics);

} // namespace
} // namespace zarizo::test
