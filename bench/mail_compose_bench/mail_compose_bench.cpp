// Opening the compose window, made ahead of time with its editor page
// loaded, on a reply that quotes 200 KB of HTML: the longest turn of the UI
// thread's event loop while it opens (what a person feels as a stuck frame),
// and the time until the page has drawn the new text and until the editor
// has its height.
#include "app_text_drawn.h"
#include "config/theme/theme_context.h"
#include "features/common/utils/mail_compose.h"
#include "features/mail/presentation/compose/mail_edit_screen.h"
#include "features/mail/presentation/compose/mail_input_draft_screen.h"
#include "features/mail/presentation/compose/rich_mail_editor.h"
#include "support/event_wait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace zarizo;

namespace {

MailComposeSource quotedMail() {
  MailComposeSource mail;
  mail.hostEmail = QStringLiteral("me@example.com");
  mail.from = MailComposeUser{QStringLiteral("bob@example.com"), QStringLiteral("Bob")};
  mail.to = {MailComposeUser{QStringLiteral("me@example.com"), QStringLiteral("Me")}};
  mail.subject = QStringLiteral("Quarterly plan");
  mail.date = QDateTime(QDate(2026, 3, 2), QTime(9, 0));
  mail.messageId = QStringLiteral("m1");
  QString html;
  for (int p = 0; html.size() < 200 * 1024; ++p)
    html +=
        QStringLiteral("<p>Paragraph %1 with <b>some</b> <a href=\"https://example.org/%1\">links</a> and "
                       "text enough to wrap across the pane at its usual width.</p>")
            .arg(p);
  mail.html = html;
  return mail;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double percentile95(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  if (v.empty())
    return 0;
  const size_t at = size_t(std::ceil(0.95 * double(v.size()))) - 1;
  return v[std::min(at, v.size() - 1)];
}

double worst(const std::vector<double> &v) {
  return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

// With ZARIZO_BENCH_NAME_TURNS set, each opening prints what its longest
// turn delivered: the events of that turn that took longest, by receiver
// class, event type and object name, and the turn's own CPU time beside its
// length (a turn much longer than its CPU time waited, or the machine was
// busy): how long of it the thread stood ready to run while others had the
// CPUs, how often it slept (a wait) or was put off a CPU (a preemption), and
// the pages it touched for the first time. A turn long in none of these had
// its virtual CPU taken by the host. The events are timed as the application
// delivers them, outside any nested delivery.
const bool kNameTurns = std::getenv("ZARIZO_BENCH_NAME_TURNS") != nullptr;

struct Delivered {
  const char *className;
  int type;
  QString name;
  double ms;
};

class NamingApplication : public QApplication {
public:
  using QApplication::QApplication;
  // The events delivered since the meter's last tick.
  std::vector<Delivered> turn;

  bool notify(QObject *receiver, QEvent *event) override {
    if (!kNameTurns || nested_)
      return QApplication::notify(receiver, event);
    nested_ = true;
    const char *className = receiver->metaObject()->className();
    const int type = int(event->type());
    QString name = receiver->objectName();
    // A timer or other helper without a name of its own goes by its owner's class.
    if (name.isEmpty() && receiver->parent())
      name = QString::fromLatin1(receiver->parent()->metaObject()->className());
    QElapsedTimer clock;
    clock.start();
    const bool done = QApplication::notify(receiver, event);
    turn.push_back({className, type, std::move(name), double(clock.nsecsElapsed()) / 1e6});
    nested_ = false;
    return done;
  }

private:
  bool nested_ = false;
};

struct ThreadCounts {
  double cpuMs = 0;
  double readyMs = 0;
  long waits = 0;
  long preemptions = 0;
  long pageFaults = 0;

  ThreadCounts operator-(const ThreadCounts &o) const {
    return {cpuMs - o.cpuMs, readyMs - o.readyMs, waits - o.waits, preemptions - o.preemptions,
            pageFaults - o.pageFaults};
  }
};

ThreadCounts threadCounts() {
  ThreadCounts out;
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  out.cpuMs = double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
  rusage u;
  getrusage(RUSAGE_THREAD, &u);
  out.waits = u.ru_nvcsw;
  out.preemptions = u.ru_nivcsw;
  out.pageFaults = u.ru_minflt + u.ru_majflt;
  // The second figure is the time spent ready on a run queue, in ns.
  if (FILE *file = std::fopen("/proc/thread-self/schedstat", "r")) {
    unsigned long long onCpu = 0, ready = 0;
    if (std::fscanf(file, "%llu %llu", &onCpu, &ready) == 2)
      out.readyMs = double(ready) / 1e6;
    std::fclose(file);
  }
  return out;
}

// The turns of the UI thread's event loop, from a timer due every
// millisecond: the time between two of its ticks is the longest the loop
// was held by other work (a tick comes between any two events). A finer
// timer would keep the loop spinning and take a core from the web engine.
class TurnMeter {
public:
  TurnMeter() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
  }
  void start() {
    longest_ = 0;
    clock_.start();
    last_ = 0;
    if (kNameTurns)
      lastCounts_ = threadCounts();
    longestEvents_.clear();
    // What was delivered before (the last opening's closing) is no part of it.
    if (kNameTurns)
      app()->turn.clear();
    timer_.start();
  }
  void stop() {
    tick();
    timer_.stop();
  }
  double longest() const { return longest_; }

  void printLongest() const {
    std::vector<Delivered> events = longestEvents_;
    std::sort(events.begin(), events.end(),
              [](const Delivered &a, const Delivered &b) { return a.ms > b.ms; });
    const ThreadCounts &c = longestCounts_;
    std::fprintf(stderr,
                 "longest turn %.2f ms, %.2f ms CPU, %.2f ms ready for a CPU, %ld waits, %ld preemptions, "
                 "%ld page faults, %zu events:",
                 longest_, c.cpuMs, c.readyMs, c.waits, c.preemptions, c.pageFaults, events.size());
    for (size_t i = 0; i < events.size() && i < 6; ++i)
      std::fprintf(stderr, " %s/%d%s%s %.2f", events[i].className, events[i].type,
                   events[i].name.isEmpty() ? "" : ":", qPrintable(events[i].name), events[i].ms);
    std::fprintf(stderr, "\n");
  }

private:
  void tick() {
    const double now = double(clock_.nsecsElapsed()) / 1e6;
    if (now - last_ > longest_) {
      longest_ = now - last_;
      if (kNameTurns) {
        longestCounts_ = threadCounts() - lastCounts_;
        longestEvents_ = app()->turn;
      }
    }
    last_ = now;
    if (kNameTurns) {
      lastCounts_ = threadCounts();
      app()->turn.clear();
    }
  }
  static NamingApplication *app() { return static_cast<NamingApplication *>(QCoreApplication::instance()); }
  QTimer timer_;
  QElapsedTimer clock_;
  double last_ = 0;
  double longest_ = 0;
  ThreadCounts lastCounts_;
  ThreadCounts longestCounts_;
  std::vector<Delivered> longestEvents_;
};

struct Opening {
  double msToShown = -1;
  double msToHeight = -1;
  double longestTurnMs = 0;
};

// The page answers once it has drawn a frame with everything asked of it
// before: the script waits behind the new text (and behind its sanitizing),
// then for the frame after the next one.
const char kShownScript[] =
    "requestAnimationFrame(function(){requestAnimationFrame(function(){zarizoCall('benchShown');});});true";

Opening openOnce(MailEditScreen *screen, const MailEditValues &values, TurnMeter &meter) {
  Opening out;
  bool shown = false, reported = false;
  QElapsedTimer clock;
  auto connection = QObject::connect(screen->editor(), &RichMailEditor::heightChanged, [&](double height) {
    if (height > 1000 && !reported) {
      reported = true;
      out.msToHeight = double(clock.nsecsElapsed()) / 1e6;
    }
  });
  RichMailEditorController *controller = screen->editorController();
  meter.start();
  clock.start();
  Utils::showMailEditScreen(values);
  controller->addJavaScriptHandler(QStringLiteral("benchShown"), [&](const QJsonArray &) {
    if (!shown) {
      shown = true;
      out.msToShown = double(clock.nsecsElapsed()) / 1e6;
    }
  });
  controller->evaluateJavascriptWithResult(QString::fromLatin1(kShownScript), {});
  const bool done = test::waitUntil([&] { return shown && reported; }, 30000);
  // What the opening leaves for the turns after (the engine taking the
  // new size, the page's change report) belongs to it too.
  test::runFor(300);
  meter.stop();
  out.longestTurnMs = meter.longest();
  if (kNameTurns)
    meter.printLongest();
  QObject::disconnect(connection);
  controller->putHandler(QStringLiteral("benchShown"), [](const QJsonArray &) {});
  screen->close(true);
  test::runFor(100);
  if (!done)
    out.msToShown = -1;
  return out;
}

void BM_OpenComposeOn200KbReply(benchmark::State &state) {
  QWidget window;
  window.resize(1200, 900);
  MailInputDraftScreen *corner = MailInputDraftScreen::install(&window);
  corner->prepare();
  window.show();
  (void)QTest::qWaitForWindowExposed(&window);
  MailEditScreen *screen = corner->editScreen();
  if (!test::waitUntil([&] { return screen->editor()->isStarted(); }, 30000)) {
    state.SkipWithError("the editor page never started");
    return;
  }
  const MailEditValues values = Utils::replyMailValues(quotedMail(), {QStringLiteral("me@example.com"), {}});
  TurnMeter meter;
  if (openOnce(screen, values, meter).msToShown < 0) {
    state.SkipWithError("the editor never showed the text and its height");
    return;
  }
  std::vector<double> shown, height, turns;
  for (auto _ : state) {
    const Opening o = openOnce(screen, values, meter);
    if (o.msToShown < 0) {
      state.SkipWithError("the editor never showed the text and its height");
      return;
    }
    shown.push_back(o.msToShown);
    height.push_back(o.msToHeight);
    turns.push_back(o.longestTurnMs);
    state.SetIterationTime(o.msToShown / 1000);
  }
  state.counters["median_ms_to_shown"] = median(shown);
  // One slow opening hides in the median.
  state.counters["max_ms_to_shown"] = worst(shown);
  state.counters["median_ms_to_height"] = median(height);
  state.counters["max_ms_to_height"] = worst(height);
  // Each opening's longest turn of the UI thread.
  state.counters["median_ms_longest_turn"] = median(turns);
  state.counters["p95_ms_longest_turn"] = percentile95(turns);
  state.counters["max_ms_longest_turn"] = worst(turns);
  MailInputDraftScreen::uninstall();
}
BENCHMARK(BM_OpenComposeOn200KbReply)->Iterations(21)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("ZARIZO_MODULE_DIR", ZARIZO_BUILD_MODULE_DIR, 0);
  setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  NamingApplication app(argc, argv);
  // The compose window is drawn under the app's style and style sheet.
  ThemeContext::install();
  QLocale::setDefault(QLocale(QStringLiteral("en_US")));
  drawAppTextOnce();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
