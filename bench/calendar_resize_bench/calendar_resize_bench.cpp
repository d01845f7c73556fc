// On a week page holding 300 visible appointments: 500 moves of a resize
// of one appointment's bottom edge, and 500 moves of a create sweep, each
// timed from the mouse event until its shadow has been repainted.
//
//   QT_QPA_PLATFORM=offscreen calendar_resize_bench
#include "calendar_pointer_host.h"

#include <cmath>

namespace zarizo::bench {
namespace {

void BM_ResizeMoves(benchmark::State &state) {
  PointerHost host;
  std::vector<double> all;
  for (auto _ : state) {
    // The bottom edge of the lone appointment, 2 pixels inside.
    const QPointF edge = host.slot(1, 6) - QPointF(0, 3);
    host.hover(edge);
    host.send(QEvent::MouseButtonPress, edge, Qt::LeftButton, Qt::LeftButton);
    host.send(QEvent::MouseMove, edge + QPointF(0, 14), Qt::NoButton, Qt::LeftButton);
    const auto path = [&](int i) {
      return QPointF(edge.x(), edge.y() + 20 + std::fabs(std::fmod(i * 3.0, 400.0) - 200));
    };
    const std::vector<double> moves = host.timedMoves(path);
    all.insert(all.end(), moves.begin(), moves.end());
    // Back where it began, so the next round finds the same edge.
    host.send(QEvent::MouseMove, edge + QPointF(0, 2), Qt::NoButton, Qt::LeftButton);
    host.send(QEvent::MouseButtonRelease, edge + QPointF(0, 2), Qt::LeftButton, Qt::NoButton);
    QApplication::processEvents();
    host.hover(host.slot(6, 3));
  }
  host.report(state, all);
}
BENCHMARK(BM_ResizeMoves)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CreateSweepMoves(benchmark::State &state) {
  PointerHost host;
  std::vector<double> all;
  for (auto _ : state) {
    const QPointF from = host.slot(0, 3.2);
    host.hover(from);
    host.send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    host.send(QEvent::MouseMove, from + QPointF(0, 14), Qt::NoButton, Qt::LeftButton);
    const auto path = [&](int i) {
      return QPointF(from.x() + std::fmod(i * 5.0, 600.0),
                     from.y() + std::fabs(std::fmod(i * 4.0, 600.0) - 300));
    };
    const std::vector<double> moves = host.timedMoves(path);
    all.insert(all.end(), moves.begin(), moves.end());
    host.send(QEvent::MouseButtonRelease, path(499), Qt::LeftButton, Qt::NoButton);
    host.controller_.hideCreateShadow();
    QApplication::processEvents();
  }
  host.report(state, all);
}
BENCHMARK(BM_CreateSweepMoves)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace zarizo::bench

int main(int argc, char **argv) {
  return zarizo::bench::benchMain(argc, argv);
}
