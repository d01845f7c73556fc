#include "platform/host/display_wake.h"

#include <gtest/gtest.h>

#include <vector>

namespace zarizo {
namespace {

// Holds its answers until the test lets them through, as a desktop does.
struct FakeWakeService : DisplayWakeService {
  std::vector<std::function<void(std::optional<uint>)>> pending;
  std::vector<uint> released;
  uint next = 7;
  int asked = 0;

  void inhibit(const QString &, std::function<void(std::optional<uint>)> done) override {
    ++asked;
    pending.push_back(std::move(done));
  }
  void uninhibit(uint cookie) override { released.push_back(cookie); }
  void answer(bool granted = true) {
    auto calls = std::move(pending);
    pending.clear();
    for (auto &c : calls)
      c(granted ? std::optional<uint>(next++) : std::nullopt);
  }
};

TEST(DisplayWakeLock, HoldsOnceAndLetsGoOfWhatItGot) {
  struct Step {
    const char *what;
    std::function<void(DisplayWakeLock &, FakeWakeService &)> act;
    int asked;
    std::vector<uint> released;
  };
  const std::vector<Step> steps = {
      {"held: one request", [](auto &l, auto &) { l.setHeld(true); }, 1, {}},
      {"held again: no second request", [](auto &l, auto &) { l.setHeld(true); }, 1, {}},
      {"answered", [](auto &, auto &s) { s.answer(); }, 1, {}},
      {"released: the cookie goes back", [](auto &l, auto &) { l.setHeld(false); }, 1, {7}},
      {"held and released before the answer",
       [](auto &l, auto &) {
         l.setHeld(true);
         l.setHeld(false);
       },
       2,
       {7}},
      {"the late cookie is let go at once", [](auto &, auto &s) { s.answer(); }, 2, {7, 8}},
      {"a refused hold leaves nothing",
       [](auto &l, auto &s) {
         l.setHeld(true);
         s.answer(false);
         l.setHeld(false);
       },
       3,
       {7, 8}},
  };
  auto service = std::make_shared<FakeWakeService>();
  DisplayWakeLock lock(QStringLiteral("video"), service);
  for (const Step &step : steps) {
    step.act(lock, *service);
    EXPECT_EQ(service->asked, step.asked) << step.what;
    EXPECT_EQ(service->released, step.released) << step.what;
  }
}

TEST(DisplayWakeLock, AnAnswerAfterTheLockIsGoneIsLetGo) {
  auto service = std::make_shared<FakeWakeService>();
  {
    DisplayWakeLock lock(QStringLiteral("video"), service);
    lock.setHeld(true);
  }
  service->answer();
  EXPECT_EQ(service->released, std::vector<uint>{7});

  {
    DisplayWakeLock lock(QStringLiteral("video"), service);
    lock.setHeld(true);
    service->answer();
  }
  EXPECT_EQ(service->released, (std::vector<uint>{7, 8}));
}

} // namespace
} // namespace zarizo
