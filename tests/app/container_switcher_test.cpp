#include "app/container_switcher.h"
#include "platform/async/clock.h"
#include "support/virtual_clock.h"

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

// Builds containers that become ready after a scripted delay, and counts how
// often each is disposed.
struct Builder {
  std::vector<int> delays;
  std::size_t next = 0;
  std::map<ProviderContainer *, int> disposals;
  std::vector<ProviderContainer *> made;
  std::vector<std::shared_ptr<ProviderContainer>> keep; // no address is reused
  bool failNext = false;

  ContainerSwitcher::Factory factory() {
    return [this]() -> QCoro::Task<std::shared_ptr<ProviderContainer>> {
      const int ms = delays.at(next++);
      const bool fail = std::exchange(failNext, false);
      co_await delay(ms);
      if (fail)
        throw std::runtime_error("backend did not start");
      auto c = std::make_shared<ProviderContainer>();
      ProviderContainer *raw = c.get();
      made.push_back(raw);
      keep.push_back(c);
      disposals[raw] = 0;
      c->onDispose([this, raw] { ++disposals[raw]; });
      co_return c;
    };
  }
};

} // namespace

TEST(ContainerSwitcher, OldContainerStaysCurrentUntilTheNewOneIsReadyThenRetiresOnce) {
  test::ScopedVirtualClock clock;
  Builder b;
  b.delays = {10, 100};
  ContainerSwitcher s(false, b.factory(), b.factory());
  s.start();
  clock->advance(10);
  ASSERT_EQ(b.made.size(), 1u);
  ProviderContainer *first = s.current().get();

  s.onSignedInChanged(true);
  clock->advance(50);
  EXPECT_EQ(s.current().get(), first);
  clock->advance(50);
  ASSERT_EQ(b.made.size(), 2u);
  EXPECT_EQ(s.current().get(), b.made[1]);
  EXPECT_EQ(b.disposals[first], 0) << "disposed before a frame was drawn with its successor";
  s.retireReplaced();
  s.retireReplaced();
  EXPECT_EQ(b.disposals[first], 1);
}

TEST(ContainerSwitcher, TheFirstContainerStandsForTheFlagRaisedWhileItWasBuilt) {
  // A start with a kept session: the flag goes up while the first container
  // is made (the session is read with it); that container is the signed-in
  // one, and only a later change builds another.
  test::ScopedVirtualClock clock;
  Builder b;
  b.delays = {100, 10};
  ContainerSwitcher s(false, b.factory(), b.factory());
  int changes = 0;
  QObject::connect(&s, &ContainerSwitcher::currentChanged, [&] { ++changes; });
  s.start();
  clock->advance(50);
  s.onSignedInChanged(true);
  clock->advance(100);
  ASSERT_EQ(b.made.size(), 1u);
  EXPECT_EQ(s.current().get(), b.made[0]);
  EXPECT_EQ(changes, 1);
  s.onSignedInChanged(true);
  clock->advance(50);
  EXPECT_EQ(b.next, 1u);
  s.onSignedInChanged(false);
  clock->advance(10);
  ASSERT_EQ(b.made.size(), 2u);
  EXPECT_EQ(s.current().get(), b.made[1]);
}

TEST(ContainerSwitcher, OverlappingChangesLetTheLatestValueWinAndDisposeEveryOtherOnce) {
  // Sign in, out and in again quickly; the builds finish out of order.
  test::ScopedVirtualClock clock;
  Builder b;
  b.delays = {1, 300, 50, 200};
  ContainerSwitcher s(false, b.factory(), b.factory());
  s.start();
  clock->advance(1);
  ProviderContainer *initial = s.current().get();
  s.onSignedInChanged(true);  // ready at +300
  s.onSignedInChanged(false); // ready at +50
  s.onSignedInChanged(true);  // ready at +200: the latest
  clock->advance(400);
  ASSERT_EQ(b.made.size(), 4u);
  ProviderContainer *latest = b.made[2]; // made in order of readiness: 50, 200, 300
  EXPECT_EQ(s.current().get(), latest);
  s.retireReplaced();
  for (auto &[container, count] : b.disposals) {
    if (container == latest)
      EXPECT_EQ(count, 0);
    else
      EXPECT_EQ(count, 1);
  }
  EXPECT_EQ(b.disposals[initial], 1);
}

TEST(ContainerSwitcher, TheSameValueBuildsNothingAndAFailedBuildKeepsTheOldContainer) {
  test::ScopedVirtualClock clock;
  Builder b;
  b.delays = {1, 5};
  ContainerSwitcher s(false, b.factory(), b.factory());
  QStringList failures;
  QObject::connect(&s, &ContainerSwitcher::buildFailed, [&](const QString &m) { failures << m; });
  s.start();
  clock->advance(1);
  ProviderContainer *first = s.current().get();
  s.onSignedInChanged(false);
  clock->advance(10);
  EXPECT_EQ(b.next, 1u);
  b.failNext = true;
  s.onSignedInChanged(true);
  clock->advance(10);
  EXPECT_EQ(s.current().get(), first);
  EXPECT_EQ(failures, QStringList{QStringLiteral("backend did not start")});
  EXPECT_EQ(b.disposals[first], 0);
}

TEST(ContainerSwitcher, DestroyingTheSwitcherDisposesTheCurrentContainer) {
  test::ScopedVirtualClock clock;
  Builder b;
  b.delays = {1};
  ProviderContainer *first = nullptr;
  {
    ContainerSwitcher s(false, b.factory(), b.factory());
    s.start();
    clock->advance(1);
    first = s.current().get();
  }
  EXPECT_EQ(b.disposals[first], 1);
}
