// One drag of an appointment over a week page holding 300 visible
// appointments: 500 moves, each timed from the mouse event until the
// dragged outline (and the cursor) have been updated and repainted.
//
//   QT_QPA_PLATFORM=offscreen calendar_drag_bench
#include "calendar_pointer_host.h"

#include <cmath>

namespace zarizo::bench {
namespace {

void BM_DragMoves(benchmark::State &state) {
  PointerHost host;
  std::vector<double> all;
  for (auto _ : state) {
    const QPointF from = host.slot(1, 5.3);
    host.send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    host.send(QEvent::MouseMove, from + QPointF(0, 14), Qt::NoButton, Qt::LeftButton);
    // Across the columns and up and down the hours, into the band and back.
    const auto path = [&](int i) {
      const double x = from.x() + std::fmod(i * 7.0, 900.0) - 100;
      const double y = 100 + std::fabs(std::fmod(i * 9.0, 1000.0) - 500);
      return QPointF(x, y);
    };
    const std::vector<double> moves = host.timedMoves(path);
    all.insert(all.end(), moves.begin(), moves.end());
    host.send(QEvent::MouseButtonRelease, path(499), Qt::LeftButton, Qt::NoButton);
    QApplication::processEvents();
  }
  host.report(state, all);
}
BENCHMARK(BM_DragMoves)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace zarizo::bench

int main(int argc, char **argv) {
  return zarizo::bench::benchMain(argc, argv);
}
