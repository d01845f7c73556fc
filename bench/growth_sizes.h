#pragma once

#include <benchmark/benchmark.h>

namespace zarizo {

// The item counts over which a cost is shown to grow linearly: 5,000 to
// 160,000, doubling, so each row is twice the one before.
inline void growthSizes(benchmark::internal::Benchmark *b) {
  for (int n = 5000; n <= 160000; n *= 2)
    b->Arg(n);
}

} // namespace zarizo
