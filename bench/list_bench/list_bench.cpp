// Scrolls a 10,000-row list-detail layout from top to bottom offscreen, one
// painted frame at a time, and reports the median and tail time per frame.
#include "components/controls/master_detail/list_detail_layout.h"
#include "components/controls/virtual_list/load_more_controller.h"
#include "components/controls/virtual_list/virtual_list_view.h"
#include "config/theme/theme_context.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

using namespace zarizo;

namespace {

constexpr int kRows = 10'000;
constexpr int kRowHeight = 64;

class Avatar : public QWidget {
public:
  explicit Avatar(int seed, QWidget *parent) : QWidget(parent), hue_(seed * 37 % 360) {
    setFixedSize(32, 32);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromHsv(hue_, 120, 220));
    p.drawEllipse(rect());
  }

private:
  int hue_;
};

// A row like the mail list's: avatar, sender and time, subject.
QWidget *mailRow(int index, bool selected) {
  auto *row = new QWidget;
  row->setFixedHeight(kRowHeight);
  if (selected) {
    row->setAutoFillBackground(true);
    QPalette palette = row->palette();
    palette.setColor(QPalette::Window, ThemeContext::surfaceVariant());
    row->setPalette(palette);
  }
  auto *line = new QHBoxLayout(row);
  line->setContentsMargins(12, 8, 12, 8);
  line->setSpacing(10);
  line->addWidget(new Avatar(index, row), 0, Qt::AlignTop);
  auto *text = new QVBoxLayout;
  text->setSpacing(2);
  auto *top = new QHBoxLayout;
  auto *sender = new QLabel(QStringLiteral("Sender %1").arg(index), row);
  QFont bold = sender->font();
  bold.setBold(true);
  sender->setFont(bold);
  top->addWidget(sender, 1);
  top->addWidget(
      new QLabel(QStringLiteral("%1:%2").arg(index % 12 + 1).arg(index % 60, 2, 10, QChar('0')), row));
  text->addLayout(top);
  text->addWidget(
      new QLabel(QStringLiteral("Subject line of message number %1 about the plans").arg(index), row));
  line->addLayout(text, 1);
  return row;
}

struct Screen {
  Screen() {
    std::vector<ListDetailEntry> items;
    items.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
      ListDetailEntry e;
      e.id = QString::number(i);
      e.builder = [i](bool selected) { return mailRow(i, selected); };
      e.detailsBuilder = [i](QWidget *parent, bool, std::function<void()>) {
        return static_cast<QWidget *>(new QLabel(QStringLiteral("Details of %1").arg(i), parent));
      };
      items.push_back(std::move(e));
    }
    ListDetailLayoutOptions o;
    o.items = std::move(items);
    o.breakpoint = 600;
    o.masterWidth = 360;
    o.minWidth = 240;
    o.maxWidth = 440;
    o.estimatedRowHeight = kRowHeight;
    o.loadMore = [](std::function<void(LoadOutcome)> done) { done(LoadOutcome::noMore); };
    layout = std::make_unique<ListDetailLayout>(std::move(o));
    layout->resize(1000, 720);
    layout->show();
    layout->openDetails(QStringLiteral("3"));
    QCoreApplication::processEvents();
  }
  std::unique_ptr<ListDetailLayout> layout;
};

// This thread's CPU time: the machine may be shared, and wall time then
// counts other programs' work too.
double threadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double median(std::vector<double> &v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void frame(VirtualListView *list, int offset) {
  list->setScrollOffset(offset);
  // What one turn of the event loop does after a scroll: the posted layout
  // and polish events, the deferred deletes of the rows that left, and the
  // paint of the dirty region into the offscreen store.
  QCoreApplication::sendPostedEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::sendPostedEvents(list->window(), QEvent::UpdateRequest);
}

// One pass from top to bottom, range(0) pixels per frame.
void BM_ScrollTenThousandRows(benchmark::State &state) {
  Screen screen;
  VirtualListView *list = screen.layout->list();
  const int step = int(state.range(0));
  std::vector<double> frames, cpu;
  for (auto _ : state) {
    frames.clear();
    cpu.clear();
    list->setScrollOffset(0);
    const int end = list->maxScrollOffset();
    for (int offset = 0; offset <= end; offset += step) {
      const auto start = std::chrono::steady_clock::now();
      const double cpuStart = threadCpuMs();
      frame(list, offset);
      cpu.push_back(threadCpuMs() - cpuStart);
      frames.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    benchmark::DoNotOptimize(list->visibleRange());
  }
  state.counters["frames"] = double(frames.size());
  state.counters["median_ms_per_frame"] = median(frames);
  state.counters["p95_ms_per_frame"] = frames[frames.size() * 95 / 100];
  state.counters["max_ms_per_frame"] = frames.back();
  state.counters["median_cpu_ms_per_frame"] = median(cpu);
  state.counters["built_rows"] = list->builtRowCount();
}
BENCHMARK(BM_ScrollTenThousandRows)
    ->Arg(kRowHeight)
    ->Arg(4 * kRowHeight)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A single frame as the measured unit, for the library's own statistics.
void BM_ScrollFrame(benchmark::State &state) {
  Screen screen;
  VirtualListView *list = screen.layout->list();
  int offset = 0;
  const int end = list->maxScrollOffset();
  for (auto _ : state) {
    offset = offset + kRowHeight > end ? 0 : offset + kRowHeight;
    frame(list, offset);
  }
}
BENCHMARK(BM_ScrollFrame)->Unit(benchmark::kMicrosecond)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv) {
  if (!std::getenv("QT_QPA_PLATFORM"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  ThemeContext::install();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
