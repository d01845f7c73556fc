// Freed memory among blocks still in use goes back to the system.
#include "platform/host/freed_memory.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

// Resident bytes of this process (the second field of /proc/self/statm).
long long residentBytes() {
  QFile statm(QStringLiteral("/proc/self/statm"));
  if (!statm.open(QIODevice::ReadOnly))
    return -1;
  const QList<QByteArray> fields = statm.readAll().split(' ');
  return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : -1;
}

} // namespace

TEST(FreedMemory, PagesFreedAmongKeptBlocksGoBackToTheSystem) {
  // 24 MB of small blocks, each written to, then all freed but one in 32
  // and the last: the free space lies between kept blocks, where freeing
  // alone never returns it.
  constexpr int kBlocks = 6000;
  constexpr std::size_t kSize = 4000;
  std::vector<void *> blocks;
  blocks.reserve(kBlocks);
  for (int i = 0; i < kBlocks; ++i) {
    void *block = std::malloc(kSize);
    ASSERT_NE(block, nullptr);
    std::memset(block, i & 0xff, kSize);
    blocks.push_back(block);
  }
  for (int i = 0; i < kBlocks; ++i)
    if (i % 32 != 0 && i != kBlocks - 1) {
      std::free(blocks[i]);
      blocks[i] = nullptr;
    }
  const long long before = residentBytes();
  ASSERT_GT(before, 0);
  zarizo::returnFreedMemory();
  const long long after = residentBytes();
  EXPECT_LT(after, before - 12LL * 1024 * 1024) << "before " << before << ", after " << after;
  for (void *block : blocks)
    std::free(block);
}
