#include "platform/state/async_value.h"
#include "platform/state/provider_container.h"
#include "support/virtual_clock.h"

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

struct Counter : Notifier<int> {
  Counter() : Notifier<int>(0) {}
  void increment() { setState(state() + 1); }
};

int g_made = 0;
int g_disposed = 0;
std::vector<std::string> g_disposeOrder;

const Provider<Counter> counterProvider("counter", [](Ref &ref) {
  ++g_made;
  ref.onDispose([] {
    ++g_disposed;
    g_disposeOrder.push_back("counter");
  });
  return std::make_shared<Counter>();
});

const Provider<int> doubledProvider("doubled", [](Ref &ref) {
  auto counter = ref.read(counterProvider);
  ref.onDispose([] { g_disposeOrder.push_back("doubled"); });
  return std::make_shared<int>(counter->state() * 2);
});

const Provider<Counter> autoCounterProvider(
    "autoCounter",
    [](Ref &ref) {
      ++g_made;
      ref.onDispose([] { ++g_disposed; });
      return std::make_shared<Counter>();
    },
    true);

const Family<QString, int> labelFamily("label", [](Ref &, const int &key) {
  ++g_made;
  return std::make_shared<QString>(QString::number(key));
});

void reset() {
  g_made = 0;
  g_disposed = 0;
  g_disposeOrder.clear();
}

} // namespace

TEST(ProviderContainer, CreatesOnFirstReadOncePerContainer) {
  reset();
  ProviderContainer a, b;
  EXPECT_EQ(a.readIfExists(counterProvider), nullptr);
  auto first = a.read(counterProvider);
  EXPECT_EQ(a.read(counterProvider), first);
  EXPECT_EQ(a.readIfExists(counterProvider), first);
  EXPECT_NE(b.read(counterProvider), first);
  EXPECT_EQ(g_made, 2);
}

TEST(ProviderContainer, ListenersGetPreviousAndNextAndEqualValuesNotifyNobody) {
  ProviderContainer c;
  std::vector<std::pair<int, int>> seen;
  auto sub =
      c.listen(counterProvider, [&](const int &prev, const int &next) { seen.emplace_back(prev, next); });
  auto counter = c.read(counterProvider);
  counter->increment();
  counter->setState(1);
  counter->increment();
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{0, 1}, {1, 2}}));
  sub.cancel();
  counter->increment();
  EXPECT_EQ(seen.size(), 2u);
}

TEST(ProviderContainer, DisposeRunsDisposersNewestFirstAndOnlyOnce) {
  reset();
  int containerDisposed = 0;
  {
    ProviderContainer c;
    c.onDispose([&] { ++containerDisposed; });
    c.read(doubledProvider);
    c.dispose();
    c.dispose();
    EXPECT_TRUE(c.isDisposed());
    EXPECT_THROW(c.read(counterProvider), std::logic_error);
  }
  EXPECT_EQ(containerDisposed, 1);
  EXPECT_EQ(g_disposeOrder, (std::vector<std::string>{"doubled", "counter"}));
}

// What outlives a container holds it as a ContainerRef: once the container is
// disposed, and after it is freed, a read answers nothing and makes nothing.
TEST(ProviderContainer, AReferenceReadsNothingOfAContainerGone) {
  reset();
  auto c = std::make_unique<ProviderContainer>();
  const ContainerRef ref = c.get();
  EXPECT_FALSE(ref.isNull());
  ASSERT_TRUE(ref);
  ASSERT_NE(ref.read(counterProvider), nullptr);
  EXPECT_EQ(ref.live(), c.get());
  c->dispose();
  EXPECT_FALSE(ref);
  EXPECT_EQ(ref.read(doubledProvider), nullptr);
  EXPECT_EQ(ref.readIfExists(counterProvider), nullptr);
  c.reset();
  EXPECT_FALSE(ref);
  EXPECT_EQ(ref.read(counterProvider), nullptr);
  EXPECT_EQ(ref.live(), nullptr);
  EXPECT_EQ(g_made, 1);

  // Without a container: null, and reads nothing either.
  const ContainerRef none = nullptr;
  EXPECT_TRUE(none.isNull());
  EXPECT_FALSE(none);
  EXPECT_EQ(none.read(counterProvider), nullptr);
  // Made from a container already disposed.
  ProviderContainer disposed;
  disposed.dispose();
  const ContainerRef late = &disposed;
  EXPECT_FALSE(late.isNull());
  EXPECT_EQ(late.read(counterProvider), nullptr);
}

TEST(ProviderContainer, SubscriptionOutlivingItsContainerIsHarmless) {
  Subscription sub;
  {
    ProviderContainer c;
    sub = c.listen(counterProvider, [](const int &, const int &) {});
  }
  sub.cancel();
  SUCCEED();
}

TEST(ProviderContainer, AutoDisposeGoesWithItsLastListener) {
  reset();
  ProviderContainer c;
  auto s1 = c.listen(autoCounterProvider, [](const int &, const int &) {});
  auto s2 = c.listen(autoCounterProvider, [](const int &, const int &) {});
  test::drainEvents();
  s1.cancel();
  EXPECT_TRUE(c.exists(autoCounterProvider));
  s2.cancel();
  test::drainEvents();
  EXPECT_FALSE(c.exists(autoCounterProvider));
  EXPECT_EQ(g_disposed, 1);
  // A plain read without listeners is dropped once the current event is done.
  c.read(autoCounterProvider);
  EXPECT_TRUE(c.exists(autoCounterProvider));
  test::drainEvents();
  EXPECT_FALSE(c.exists(autoCounterProvider));
  EXPECT_EQ(g_made, 2);
}

TEST(ProviderContainer, FamiliesAreKeyedByValue) {
  reset();
  ProviderContainer c;
  EXPECT_EQ(&labelFamily(3), &labelFamily(3));
  EXPECT_NE(&labelFamily(3), &labelFamily(4));
  EXPECT_EQ(*c.read(labelFamily(3)), QStringLiteral("3"));
  EXPECT_EQ(*c.read(labelFamily(4)), QStringLiteral("4"));
  c.read(labelFamily(3));
  EXPECT_EQ(g_made, 2);
}

TEST(ProviderContainer, AFactoryThatThrowsLeavesNothingBehind) {
  static const Provider<int> failing(
      "failing", [](Ref &) -> std::shared_ptr<int> { throw std::runtime_error("no backend"); });
  ProviderContainer c;
  EXPECT_THROW(c.read(failing), std::runtime_error);
  EXPECT_FALSE(c.exists(failing));
}

TEST(AsyncValue, KeepsThePreviousValueWhileLoadingOrFailing) {
  auto loading = AsyncValue<int>::loading(4);
  EXPECT_TRUE(loading.isLoading());
  ASSERT_TRUE(loading.hasValue());
  EXPECT_EQ(loading.value(), 4);
  auto failed = AsyncValue<int>::error(QStringLiteral("offline"), 4);
  EXPECT_TRUE(failed.hasError());
  EXPECT_EQ(*failed.valueOrNull(), 4);
  EXPECT_FALSE(AsyncValue<int>::loading().hasValue());
}
