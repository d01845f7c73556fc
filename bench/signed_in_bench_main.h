#pragma once

// The main of the benchmarks that run the application's code as a signed-in
// user would.

#include "config/core/global_notifiers.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace zarizo {

inline int runSignedInBenchmarks(int argc, char **argv) {
  // Without TZ, glibc re-reads the zone file on every local-time conversion
  // (a stat and a read each).
  if (qEnvironmentVariableIsEmpty("TZ"))
    qputenv("TZ", ":/etc/localtime");
  QCoreApplication app(argc, argv);
  authStateListenable().setValue(true);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

} // namespace zarizo
