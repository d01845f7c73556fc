#pragma once

// The main of the benchmarks that lay out and paint widgets.

#include "app_text_drawn.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace zarizo {

inline int runWidgetBenchmarks(int argc, char **argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  // Without TZ, glibc re-reads the zone file on every local-time conversion.
  if (qEnvironmentVariableIsEmpty("TZ"))
    qputenv("TZ", ":/etc/localtime");
  QApplication app(argc, argv);
  drawAppTextOnce();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

} // namespace zarizo
