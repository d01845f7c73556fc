#include "features/calendar/application/calendar_event_merge.h"
#include "features/calendar/application/event_slot_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace zarizo::test {
namespace {

// Each test takes a slot size of its own, so each starts with a pool of no
// chunks.

TEST(EventSlotPool, SlotsStartALineAndFollowOneAnotherInTheirChunk) {
  using Pool = SlotPool<128>;
  std::vector<char *> slots;
  for (std::size_t i = 0; i < Pool::slotsPerChunk(); ++i)
    slots.push_back(static_cast<char *>(Pool::allocate()));
  EXPECT_EQ(Pool::chunks(), 1u);
  for (std::size_t i = 0; i < slots.size(); ++i) {
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(slots[i]) % 64, 0u) << i;
    if (i > 0) {
      ASSERT_EQ(slots[i] - slots[i - 1], 128) << i;
    }
  }
  // One past a full chunk takes another.
  void *more = Pool::allocate();
  EXPECT_EQ(Pool::chunks(), 2u);
  Pool::deallocate(more);
  for (char *slot : slots)
    Pool::deallocate(slot);
}

TEST(EventSlotPool, FreedSlotsAreTakenBackInTheOrderOfTheirPlaces) {
  using Pool = SlotPool<192>;
  const std::size_t n = Pool::slotsPerChunk();
  std::vector<char *> slots;
  for (std::size_t i = 0; i < n; ++i)
    slots.push_back(static_cast<char *>(Pool::allocate()));
  // Let go of every other slot in a scattered order, as a list sorted by key
  // lets go of its events.
  std::vector<char *> freed;
  for (std::size_t i = 0; i < n; i += 2)
    freed.push_back(slots[i]);
  std::shuffle(freed.begin(), freed.end(), std::mt19937(7));
  for (char *slot : freed)
    Pool::deallocate(slot);

  std::vector<char *> again;
  for (std::size_t i = 0; i < freed.size(); ++i)
    again.push_back(static_cast<char *>(Pool::allocate()));
  EXPECT_EQ(Pool::chunks(), 1u);
  std::sort(freed.begin(), freed.end());
  EXPECT_TRUE(std::is_sorted(again.begin(), again.end()));
  EXPECT_EQ(again, freed);
  for (char *slot : slots)
    Pool::deallocate(slot);
}

TEST(EventSlotPool, SlotsAThreadTookComeBackWhenItEnds) {
  using Pool = SlotPool<256>;
  // A thread makes one event and lets it go; what else it took of the
  // chunk must not be lost with it.
  std::thread([] { Pool::deallocate(Pool::allocate()); }).join();
  // A thread that only lets go of events.
  std::vector<void *> made;
  for (int i = 0; i < 100; ++i)
    made.push_back(Pool::allocate());
  std::thread([&] {
    for (void *slot : made)
      Pool::deallocate(slot);
  }).join();

  std::vector<void *> slots;
  for (std::size_t i = 0; i < Pool::slotsPerChunk(); ++i)
    slots.push_back(Pool::allocate());
  EXPECT_EQ(Pool::chunks(), 1u);
  for (void *slot : slots)
    Pool::deallocate(slot);
}

TEST(EventSlotPool, ThreadsMakingAndFreeingAtOnceNeverShareASlot) {
  using Pool = SlotPool<320>;
  constexpr int kThreads = 4;
  constexpr int kRounds = 20000;
  std::vector<std::thread> threads;
  std::vector<int> faults(kThreads, 0);
  // Each thread keeps up to a few hundred slots, marked with who holds them,
  // and hands some to the next thread to free, as a worker's events are let
  // go of on the UI thread.
  std::vector<std::vector<std::uint64_t *>> handed(kThreads);
  std::vector<std::mutex> locks(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 random{unsigned(t)};
      std::vector<std::uint64_t *> held;
      auto check = [&](std::uint64_t *slot, std::uint64_t mark) {
        for (int w = 0; w < 40; ++w)
          if (slot[w] != mark)
            ++faults[std::size_t(t)];
      };
      for (int round = 0; round < kRounds; ++round) {
        if (held.size() < 300 && random() % 3 != 0) {
          auto *slot = static_cast<std::uint64_t *>(Pool::allocate());
          const std::uint64_t mark = reinterpret_cast<std::uintptr_t>(slot) ^ std::uint64_t(t);
          std::fill(slot, slot + 40, mark);
          held.push_back(slot);
        } else if (!held.empty()) {
          const std::size_t i = random() % held.size();
          std::uint64_t *slot = held[i];
          held[i] = held.back();
          held.pop_back();
          check(slot, reinterpret_cast<std::uintptr_t>(slot) ^ std::uint64_t(t));
          if (random() % 2) {
            std::fill(slot, slot + 40, reinterpret_cast<std::uintptr_t>(slot) ^ std::uint64_t(t + 1000));
            const std::lock_guard<std::mutex> hold(locks[std::size_t((t + 1) % kThreads)]);
            handed[std::size_t((t + 1) % kThreads)].push_back(slot);
          } else {
            Pool::deallocate(slot);
          }
        }
        std::vector<std::uint64_t *> mine;
        {
          const std::lock_guard<std::mutex> hold(locks[std::size_t(t)]);
          mine.swap(handed[std::size_t(t)]);
        }
        const int from = (t + kThreads - 1) % kThreads;
        for (std::uint64_t *slot : mine) {
          check(slot, reinterpret_cast<std::uintptr_t>(slot) ^ std::uint64_t(from + 1000));
          Pool::deallocate(slot);
        }
      }
      for (std::uint64_t *slot : held) {
        check(slot, reinterpret_cast<std::uintptr_t>(slot) ^ std::uint64_t(t));
        Pool::deallocate(slot);
      }
    });
  }
  for (std::thread &thread : threads)
    thread.join();
  for (std::vector<std::uint64_t *> &rest : handed)
    for (std::uint64_t *slot : rest)
      Pool::deallocate(slot);
  // How many chunks this takes depends on how the threads are scheduled (a
  // thread kept off the CPU lets what is handed to it pile up), so only
  // what every slot held is checked here; reuse has a test of its own.
  for (int t = 0; t < kThreads; ++t)
    EXPECT_EQ(faults[std::size_t(t)], 0) << t;
}

TEST(EventSlotPool, SharedEventsKeepTheirCountBesideTheirFacts) {
  const CalendarEntity calendar;
  std::vector<EventRef> events;
  for (int i = 0; i < 3; ++i) {
    Json e = Json::object();
    e["id"] = "ev" + std::to_string(i);
    events.push_back(makeEventRef(
        EventEntity(GcalEvent::fromJson(e), std::nullopt, calendar, CalendarEntityType::google)));
  }
  for (const EventRef &event : events) {
    // The count of owners and the 48 bytes of facts after it in one line.
    if (kSlotsInUse) {
      EXPECT_EQ((reinterpret_cast<std::uintptr_t>(event.get()) - 16) % 64, 0u);
    }
    const std::weak_ptr<const EventEntity> watched = event;
    EventRef copy = event;
    EXPECT_EQ(event.use_count(), 2);
    EXPECT_EQ(*copy, *event);
    copy.reset();
    EXPECT_FALSE(watched.expired());
  }
  std::weak_ptr<const EventEntity> last = events.back();
  events.clear();
  EXPECT_TRUE(last.expired());
}

} // namespace
} // namespace zarizo::test
