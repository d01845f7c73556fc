#pragma once

// Memory for shared events: equal slots, each starting a line of memory,
// carved from large chunks that stay with the process. A window's events
// made one by one by the heap lie wherever it finds room, each event's
// count of owners and the merge facts after it straddling two lines as often
// as not, over tens of megabytes of small pages; a merge of a window far
// larger than the caches then waits on the translation of nearly every
// event it reads. In slots the count and the facts share one line, and a
// chunk past the first is one large page where the system gives it.
//
// A chunk keeps a bit per slot that says it is free. A freed slot sets its
// bit, from whichever thread lets go of the event; a thread takes the free
// slots of one word of bits at a time and hands them out in the order of
// their places, so events made one after another lie one after another in
// the room the events before them left, as the heap's own merging of freed
// neighbours would have them, and no freed slot is read to find the next.
// A window that refreshes takes back the slots of the one it replaces and
// touches no new memory. Chunks are never given back: the pool keeps room
// for the most events ever held at once.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>

namespace zarizo {

// A chunk of `size` bytes of fresh memory aligned to its size (a power of
// two), asked to lie in large pages when `large`; throws std::bad_alloc
// without it.
char *mapSlotChunk(std::size_t size, bool large);

template <std::size_t kSlot> class SlotPool {
  static_assert(kSlot % 64 == 0 && kSlot >= 64, "a slot is whole lines");

public:
  static constexpr std::size_t kChunk = std::size_t(2) << 20;
  static constexpr std::size_t kMaxChunks = 4096;

  static void *allocate() {
    Cache &cache = cache_;
    if (!cache.free) [[unlikely]]
      claim(cache);
    const unsigned i = unsigned(__builtin_ctzll(cache.free));
    cache.free &= cache.free - 1;
    void *slot = cache.base + i * kSlot;
    if (cache.gone) [[unlikely]] {
      // The thread is ending: what it claimed goes back at once.
      release(cache.base, cache.free);
      cache.free = 0;
    }
    return slot;
  }

  static void deallocate(void *slot) noexcept {
    char *at = static_cast<char *>(slot);
    Head *head = reinterpret_cast<Head *>(reinterpret_cast<std::uintptr_t>(at) & ~(kChunk - 1));
    const std::size_t i = std::size_t(at - slotsOf(head)) / kSlot;
    head->free[i / 64].fetch_or(std::uint64_t(1) << (i % 64), std::memory_order_release);
  }

  // How many slots a chunk holds.
  static constexpr std::size_t slotsPerChunk() { return kSlots; }
  // The chunks taken from the system so far.
  static std::size_t chunks() { return shared().count.load(std::memory_order_acquire); }

private:
  // A chunk starts with which of its slots are free, a bit each, the slots
  // after it in lines of their own.
  static constexpr std::size_t kWords = (kChunk / kSlot + 63) / 64;
  static constexpr std::size_t kHeadBytes = (kWords * 8 + 63) / 64 * 64;
  static constexpr std::size_t kSlots = (kChunk - kHeadBytes) / kSlot;
  static_assert(kSlots >= 64, "a chunk holds many slots");
  struct Head {
    std::atomic<std::uint64_t> free[kWords];
  };
  static char *slotsOf(Head *head) { return reinterpret_cast<char *>(head) + kHeadBytes; }

  // What a thread has claimed: up to 64 free slots that lie together, taken
  // in the order of their places, so events made one after another lie one
  // after another as far as the free slots allow. And where it looks next.
  // Trivially destroyed, so a slot asked for while the thread ends (by
  // another thread-local's destructor) still finds it.
  struct Cache {
    char *base = nullptr;
    std::uint64_t free = 0;
    std::size_t chunk = 0, word = 0;
    bool gone = false;
  };
  struct Flush {
    bool armed = false;
    ~Flush() {
      Cache &cache = cache_;
      if (cache.free)
        release(cache.base, cache.free);
      cache.free = 0;
      cache.gone = true;
    }
  };
  struct Shared {
    std::mutex lock;
    std::atomic<std::size_t> count{0};
    Head *chunks[kMaxChunks] = {};
  };

  // Never destroyed: events held by statics may be freed after every
  // other static is gone.
  static Shared &shared() {
    static Shared *s = new Shared;
    return *s;
  }

  static void release(char *base, std::uint64_t bits) noexcept {
    Head *head = reinterpret_cast<Head *>(reinterpret_cast<std::uintptr_t>(base) & ~(kChunk - 1));
    const std::size_t i = std::size_t(base - slotsOf(head)) / kSlot;
    head->free[i / 64].fetch_or(bits, std::memory_order_release);
  }

  // Claims the free slots of the next word that has any, going round every
  // chunk once from where the thread looked last; a new chunk when none has.
  static void claim(Cache &cache) {
    if (!cache.gone)
      flush_.armed = true; // what the thread claimed goes back when it ends
    Shared &s = shared();
    for (;;) {
      const std::size_t count = s.count.load(std::memory_order_acquire);
      for (std::size_t step = 0; step < count * kWords; ++step) {
        if (cache.word >= kWords || cache.chunk >= count) {
          cache.word = 0;
          cache.chunk = cache.chunk + 1 >= count ? 0 : cache.chunk + 1;
        }
        Head *head = s.chunks[cache.chunk];
        const std::size_t word = cache.word++;
        std::atomic<std::uint64_t> &bits = head->free[word];
        if (!bits.load(std::memory_order_relaxed))
          continue;
        if (const std::uint64_t got = bits.exchange(0, std::memory_order_acquire)) {
          cache.free = got;
          cache.base = slotsOf(head) + word * 64 * kSlot;
          return;
        }
      }
      const std::lock_guard<std::mutex> hold(s.lock);
      if (s.count.load(std::memory_order_relaxed) != count)
        continue; // another thread added one
      if (count == kMaxChunks)
        throw std::bad_alloc();
      // The first chunk stays in small pages, touched only as far as its
      // slots are used: a few hundred events cost a few pages, not a whole
      // large one. Only a pool that outgrew it holds enough events for the
      // translation of each one to matter.
      Head *head = new (mapSlotChunk(kChunk, count > 0)) Head;
      for (std::size_t w = 0; w < kWords; ++w) {
        const std::size_t from = w * 64;
        const std::size_t n = std::min<std::size_t>(64, kSlots > from ? kSlots - from : 0);
        head->free[w].store(n == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << n) - 1,
                            std::memory_order_relaxed);
      }
      s.chunks[count] = head;
      s.count.store(count + 1, std::memory_order_release);
      cache.chunk = count;
      cache.word = 0;
    }
  }

  static thread_local Cache cache_;
  static thread_local Flush flush_;
};

template <std::size_t kSlot> thread_local typename SlotPool<kSlot>::Cache SlotPool<kSlot>::cache_;
template <std::size_t kSlot> thread_local typename SlotPool<kSlot>::Flush SlotPool<kSlot>::flush_;

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZARIZO_SLOTS_ON_THE_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(ZARIZO_SLOTS_ON_THE_HEAP)
// The address sanitizer watches the heap's own blocks for a use after free.
inline constexpr bool kSlotsInUse = false;
#else
inline constexpr bool kSlotsInUse = true;
#endif

// An allocator for std::allocate_shared that puts the shared object, with
// its counts of owners, in a slot of its size.
template <typename T> struct SlotAllocator {
  using value_type = T;
  static constexpr std::size_t kSlot = (sizeof(T) + 63) / 64 * 64;
  static constexpr bool kPooled = kSlotsInUse && alignof(T) <= 64;

  SlotAllocator() = default;
  template <typename U> SlotAllocator(const SlotAllocator<U> &) noexcept {}

  T *allocate(std::size_t n) {
    if (kPooled && n == 1)
      return static_cast<T *>(SlotPool<kSlot>::allocate());
    return static_cast<T *>(::operator new(n * sizeof(T)));
  }
  void deallocate(T *p, std::size_t n) noexcept {
    if (kPooled && n == 1)
      SlotPool<kSlot>::deallocate(p);
    else
      ::operator delete(p);
  }
  template <typename U> bool operator==(const SlotAllocator<U> &) const noexcept { return true; }
};

} // namespace zarizo
