// Cold start and resident memory of the signed-out app, each beside a plain
// Qt window built in the same tree (plain_window), measured in the same run
// and taken in turns so that a busy machine weighs on both alike.
// Under a display (xvfb-run) the programs open real windows; without one
// they run on the offscreen platform.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

QProcessEnvironment cleanEnvironment(const QTemporaryDir &home) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  if (!env.contains(QStringLiteral("DISPLAY")) && !env.contains(QStringLiteral("WAYLAND_DISPLAY")))
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("ZARIZO_ASSET_DIR"), QStringLiteral(ZARIZO_ASSETS));
  env.insert(QStringLiteral("ZARIZO_NO_SCHEME_REGISTRATION"), QStringLiteral("1"));
  env.insert(QStringLiteral("HOME"), home.path());
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
  env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
  env.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/cache"));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
  return env;
}

// Milliseconds from process start to its first frame; negative on failure.
double timeToFirstFrame(const char *binary, QProcessEnvironment env, const QStringList &arguments = {}) {
  env.insert(QStringLiteral("ZARIZO_EXIT_AFTER_FIRST_FRAME"), QStringLiteral("1"));
  QProcess process;
  process.setProcessEnvironment(env);
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QElapsedTimer timer;
  timer.start();
  process.start(QString::fromUtf8(binary), arguments);
  if (!process.waitForFinished(20000) || process.exitCode() != 0)
    return -1;
  return timer.nsecsElapsed() / 1e6;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A field of /proc/<pid>/status in kB ("VmHWM", "Threads" as a count).
double statusField(qint64 pid, const QByteArray &field) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly))
    return -1;
  for (const QByteArray &line : status.readAll().split('\n'))
    if (line.startsWith(field + ':'))
      return line.mid(field.size() + 1).trimmed().split(' ').first().toDouble();
  return -1;
}

void BM_ColdStartToFirstFrame(benchmark::State &state) {
  QTemporaryDir home;
  const QProcessEnvironment env = cleanEnvironment(home);
  // A first start of each warms the page cache; cold means a new process.
  const QStringList withText{QStringLiteral("--text")};
  timeToFirstFrame(ZARIZO_BINARY, env);
  timeToFirstFrame(PLAIN_WINDOW_BINARY, env);
  timeToFirstFrame(PLAIN_WINDOW_BINARY, env, withText);
  std::vector<double> app, plain, text;
  for (auto _ : state) {
    const double a = timeToFirstFrame(ZARIZO_BINARY, env);
    const double p = timeToFirstFrame(PLAIN_WINDOW_BINARY, env);
    const double t = timeToFirstFrame(PLAIN_WINDOW_BINARY, env, withText);
    if (a < 0 || p < 0 || t < 0) {
      state.SkipWithError("a program did not reach its first frame");
      return;
    }
    app.push_back(a);
    plain.push_back(p);
    text.push_back(t);
    state.SetIterationTime(a / 1e3);
  }
  state.counters["app_median_ms"] = median(app);
  state.counters["plain_median_ms"] = median(plain);
  state.counters["ratio"] = median(app) / median(plain);
  // Beside the goal's yardstick: the same window with one line of text.
  state.counters["text_window_median_ms"] = median(text);
}
BENCHMARK(BM_ColdStartToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(21);

// Peak resident memory (VmHWM) 10 s after start, the app signed out, the
// plain window and the window with a line of text side by side.
void BM_PeakMemoryAfter10s(benchmark::State &state) {
  QTemporaryDir appHome, plainHome, textHome;
  std::vector<double> app, plain, text, appThreads;
  for (auto _ : state) {
    QProcess appProcess, plainProcess, textProcess;
    const std::pair<QProcess *, const QTemporaryDir *> runs[] = {
        {&appProcess, &appHome}, {&plainProcess, &plainHome}, {&textProcess, &textHome}};
    for (const auto &[process, home] : runs) {
      process->setProcessEnvironment(cleanEnvironment(*home));
      process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    appProcess.start(QStringLiteral(ZARIZO_BINARY), {});
    plainProcess.start(QStringLiteral(PLAIN_WINDOW_BINARY), {});
    textProcess.start(QStringLiteral(PLAIN_WINDOW_BINARY), {QStringLiteral("--text")});
    if (!appProcess.waitForStarted() || !plainProcess.waitForStarted() || !textProcess.waitForStarted()) {
      state.SkipWithError("a program did not start");
      return;
    }
    QThread::sleep(10);
    app.push_back(statusField(appProcess.processId(), "VmHWM") / 1024);
    appThreads.push_back(statusField(appProcess.processId(), "Threads"));
    plain.push_back(statusField(plainProcess.processId(), "VmHWM") / 1024);
    text.push_back(statusField(textProcess.processId(), "VmHWM") / 1024);
    for (const auto &[process, home] : runs) {
      process->terminate();
      if (!process->waitForFinished(5000)) {
        process->kill();
        process->waitForFinished();
      }
    }
    if (app.back() <= 0 || plain.back() <= 0 || text.back() <= 0) {
      state.SkipWithError("a program ended before it was measured");
      return;
    }
    state.SetIterationTime(10);
  }
  state.counters["app_median_MB"] = median(app);
  state.counters["plain_median_MB"] = median(plain);
  state.counters["ratio"] = median(app) / median(plain);
  state.counters["text_window_median_MB"] = median(text);
  state.counters["app_threads"] = median(appThreads);
}
BENCHMARK(BM_PeakMemoryAfter10s)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(3);

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
