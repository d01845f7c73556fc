// Cold start and resident memory of the signed-out app, each beside a plain
// Qt window built in the same tree (plain_window), measured in the same run
// and taken in turns so that a busy machine weighs on both alike.
// Under a display (xvfb-run) the programs open real windows; without one
// they run on the offscreen platform. When the screen settles is seen only
// on a display, where the screen can be read back, and so is the memory
// with every tab opened (the tabs are opened with keys sent by xdotool).
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

// The app under test: this tree's, or another build's given in
// ZARIZO_BENCH_APP (to set a change beside the build before it).
QByteArray appBinary() {
  const QByteArray other = qgetenv("ZARIZO_BENCH_APP");
  return other.isEmpty() ? QByteArray(ZARIZO_BINARY) : other;
}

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
  timeToFirstFrame(appBinary().constData(), env);
  timeToFirstFrame(PLAIN_WINDOW_BINARY, env);
  timeToFirstFrame(PLAIN_WINDOW_BINARY, env, withText);
  std::vector<double> app, plain, text;
  for (auto _ : state) {
    const double a = timeToFirstFrame(appBinary().constData(), env);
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

// How many pixels differ between two grabs of the screen.
qint64 changedPixels(const QImage &a, const QImage &b) {
  if (a.size() != b.size())
    return qint64(std::max(a.width() * a.height(), b.width() * b.height()));
  qint64 changed = 0;
  for (int y = 0; y < a.height(); ++y) {
    const auto *p = reinterpret_cast<const quint32 *>(a.constScanLine(y));
    const auto *q = reinterpret_cast<const quint32 *>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x)
      changed += p[x] != q[x];
  }
  return changed;
}

QImage grabScreen() {
  QScreen *screen = QGuiApplication::primaryScreen();
  return screen ? screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32) : QImage();
}

// A change smaller than this (a text caret, a spinner's tick) leaves the
// screen settled.
constexpr qint64 kSettledPixels = 300;
constexpr int kSampleMs = 50;
constexpr int kWatchMs = 4000;

// Milliseconds from process start to the last sample of the screen that
// differs from the one before by more than kSettledPixels, watched for
// kWatchMs; negative on failure.
double timeToSettled(const QProcessEnvironment &env) {
  QProcess process;
  process.setProcessEnvironment(env);
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QImage last = grabScreen();
  QElapsedTimer timer;
  timer.start();
  process.start(QString::fromUtf8(appBinary()), {});
  if (!process.waitForStarted())
    return -1;
  qint64 settled = 0;
  for (qint64 next = kSampleMs; next <= kWatchMs; next += kSampleMs) {
    const qint64 wait = next - timer.elapsed();
    if (wait > 0)
      QThread::msleep(static_cast<unsigned long>(wait));
    const qint64 at = timer.elapsed();
    QImage now = grabScreen();
    if (changedPixels(now, last) > kSettledPixels)
      settled = at;
    last = std::move(now);
    if (process.state() != QProcess::Running)
      return -1;
  }
  process.terminate();
  if (!process.waitForFinished(5000)) {
    process.kill();
    process.waitForFinished();
  }
  return static_cast<double>(settled);
}

// The first frame and the screen settled, both of the app: a screen that
// is whole with its first frame settles within a sample or two of it.
void BM_ColdStartToSettled(benchmark::State &state) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) {
    state.SkipWithError("needs an X display (run under xvfb-run)");
    return;
  }
  QTemporaryDir home;
  const QProcessEnvironment env = cleanEnvironment(home);
  timeToFirstFrame(appBinary().constData(), env);
  std::vector<double> first, settled;
  for (auto _ : state) {
    // Each start its own home: nothing of the last run's cache helps.
    QTemporaryDir runHome;
    const QProcessEnvironment runEnv = cleanEnvironment(runHome);
    const double f = timeToFirstFrame(appBinary().constData(), runEnv);
    QTemporaryDir watchHome;
    const double s = timeToSettled(cleanEnvironment(watchHome));
    if (f < 0 || s < 0) {
      state.SkipWithError("the app did not start");
      return;
    }
    first.push_back(f);
    settled.push_back(s);
    state.SetIterationTime(s / 1e3);
  }
  state.counters["first_frame_median_ms"] = median(first);
  state.counters["settled_median_ms"] = median(settled);
  state.counters["ratio"] = median(settled) / median(first);
}
BENCHMARK(BM_ColdStartToSettled)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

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
    appProcess.start(QString::fromUtf8(appBinary()), {});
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

// Runs xdotool with the arguments; false when it is missing or fails.
bool xdotool(const QStringList &arguments) {
  QProcess tool;
  tool.start(QStringLiteral("xdotool"), arguments);
  return tool.waitForFinished(10000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// Peak resident memory (VmHWM) of the app signed out once every tab has
// been opened, each with its own Ctrl+digit key and given time to build
// and settle, and the first tab shown again.
void BM_PeakMemoryWithEveryTabOpened(benchmark::State &state) {
  if (QGuiApplication::platformName() != QLatin1String("xcb") || !xdotool({QStringLiteral("version")})) {
    state.SkipWithError("needs an X display (run under xvfb-run) and xdotool");
    return;
  }
  constexpr int kStartMs = 8000;
  constexpr int kTabMs = 2500;
  std::vector<double> app;
  for (auto _ : state) {
    QTemporaryDir home;
    QProcess process;
    process.setProcessEnvironment(cleanEnvironment(home));
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QString::fromUtf8(appBinary()), {});
    if (!process.waitForStarted()) {
      state.SkipWithError("the app did not start");
      return;
    }
    QThread::msleep(kStartMs);
    // No window manager: the keys go to the window under the pointer.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    xdotool({QStringLiteral("mousemove"), QString::number(screen.center().x()),
             QString::number(screen.center().y())});
    bool sent = true;
    for (const char *key : {"ctrl+2", "ctrl+3", "ctrl+4", "ctrl+5", "ctrl+1"}) {
      sent = sent && xdotool({QStringLiteral("key"), QString::fromLatin1(key)});
      QThread::msleep(kTabMs);
    }
    const double peak = statusField(process.processId(), "VmHWM") / 1024;
    process.terminate();
    if (!process.waitForFinished(5000)) {
      process.kill();
      process.waitForFinished();
    }
    if (!sent || peak <= 0) {
      state.SkipWithError(sent ? "the app ended before it was measured" : "xdotool could not send the keys");
      return;
    }
    app.push_back(peak);
    state.SetIterationTime((kStartMs + 5 * kTabMs) / 1e3);
  }
  state.counters["app_median_MB"] = median(app);
}
BENCHMARK(BM_PeakMemoryWithEveryTabOpened)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(3);

} // namespace

int main(int argc, char **argv) {
  // The bench reads the screen back; it shows no window of its own.
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
