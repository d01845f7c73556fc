// Cold start and resident memory of the signed-out app, each beside a plain
// Qt window built in the same tree (plain_window), measured in the same run
// and taken in turns so that a busy machine weighs on both alike; then the
// same of a signed-in start from its cache, against the world on this
// machine (zarizo-local-world).
// Under a display (xvfb-run) the programs open real windows; without one
// they run on the offscreen platform. When the screen settles is seen only
// on a display, where the screen can be read back, and so is the memory
// with every tab opened (the tabs are opened with keys sent by xdotool).
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// The app under test: this tree's, or another build's given in
// ZARIZO_BENCH_APP (to set a change beside the build before it).
QByteArray appBinary() {
  const QByteArray other = qgetenv("ZARIZO_BENCH_APP");
  return other.isEmpty() ? QByteArray(ZARIZO_BINARY) : other;
}

QProcessEnvironment cleanEnvironment(const QString &home) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  if (!env.contains(QStringLiteral("DISPLAY")) && !env.contains(QStringLiteral("WAYLAND_DISPLAY")))
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("ZARIZO_ASSET_DIR"), QStringLiteral(ZARIZO_ASSETS));
  env.insert(QStringLiteral("ZARIZO_NO_SCHEME_REGISTRATION"), QStringLiteral("1"));
  env.insert(QStringLiteral("HOME"), home);
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
  env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
  env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
  return env;
}

QProcessEnvironment cleanEnvironment(const QTemporaryDir &home) {
  return cleanEnvironment(home.path());
}

// How a program that did not reach its first frame ended.
QString howItEnded(QProcess &process) {
  if (process.state() != QProcess::NotRunning)
    return QStringLiteral("it still ran after 20 s");
  if (process.exitStatus() == QProcess::CrashExit)
    return QStringLiteral("it crashed");
  return QStringLiteral("it exited with %1").arg(process.exitCode());
}

// Milliseconds from process start to its first frame; negative on failure
// (and why in `why`, where given).
double timeToFirstFrame(const char *binary, QProcessEnvironment env, const QStringList &arguments = {},
                        QString *why = nullptr) {
  env.insert(QStringLiteral("ZARIZO_EXIT_AFTER_FIRST_FRAME"), QStringLiteral("1"));
  QProcess process;
  process.setProcessEnvironment(env);
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QElapsedTimer timer;
  timer.start();
  process.start(QString::fromUtf8(binary), arguments);
  if (!process.waitForFinished(20000) || process.exitCode() != 0) {
    if (why)
      *why = howItEnded(process);
    return -1;
  }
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

// Ends a process that was started, however it is doing.
void stop(QProcess &process) {
  if (process.state() == QProcess::NotRunning)
    return;
  process.terminate();
  if (!process.waitForFinished(5000)) {
    process.kill();
    process.waitForFinished();
  }
}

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

// Where ZARIZO_BENCH_SCREENS names a folder, every sample of every watch is
// saved there ("<watch>-<ms>.png"), to see what changed and when.
QString screensFolder() {
  static const QString folder = qEnvironmentVariable("ZARIZO_BENCH_SCREENS");
  return folder;
}

// Milliseconds from process start to the last sample of the screen that
// differs from the one before by more than kSettledPixels, watched for
// kWatchMs; negative on failure.
double timeToSettled(const QProcessEnvironment &env) {
  static int watch = 0;
  ++watch;
  // Kept until the watch ends, so that writing them does not hold up the
  // sampling.
  struct Sample {
    qint64 at;
    qint64 changed;
    QImage screen;
  };
  std::vector<Sample> samples;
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
    const qint64 changed = changedPixels(now, last);
    if (changed > kSettledPixels)
      settled = at;
    if (!screensFolder().isEmpty())
      samples.push_back({at, changed, now});
    last = std::move(now);
    if (process.state() != QProcess::Running)
      return -1;
  }
  stop(process);
  if (!samples.empty()) {
    QDir().mkpath(screensFolder());
    for (const Sample &sample : samples) {
      sample.screen.save(QStringLiteral("%1/%2-%3.png")
                             .arg(screensFolder())
                             .arg(watch, 2, 10, QLatin1Char('0'))
                             .arg(sample.at, 4, 10, QLatin1Char('0')));
      qInfo("watch %d at %lld ms: %lld pixels changed", watch, sample.at, sample.changed);
    }
  }
  return static_cast<double>(settled);
}

// ---- the signed-in world --------------------------------------------------

// The signed-in world on this machine (zarizo-local-world, its default
// seeded world) and one user's profile made against it: the session in the
// app's keyring, the five accounts in its sealed preferences and every tab's
// lists in its cache, all written by the app's own code (signed_in_profile)
// once per run. The app runs on a session bus of the benchmark's own with
// no keyring service, so the keyring is the one in the profile's data folder
// and no desktop keyring is asked or unlocked.
class SignedInWorld {
public:
  static SignedInWorld &instance() {
    if (!slot())
      slot().reset(new SignedInWorld);
    return *slot();
  }
  // Ends the world and its bus while the application object still exists.
  static void shutdown() { slot().reset(); }
  ~SignedInWorld() {
    stop(world_);
    stop(bus_);
  }

  // Empty once the profile is made; else what stopped it.
  const QString &error() const { return error_; }
  // The app's environment on the profile.
  const QProcessEnvironment &environment() const { return env_; }

  // Every service takes its requests and answers none until release().
  bool hold() { return control(QStringLiteral("/fault?service=all&mode=hold")); }
  bool release() { return control(QStringLiteral("/clear")); }

  struct Traffic {
    qint64 asked = -1;
    qint64 askedOfProviders = -1; // Google and Microsoft
    qint64 answered = -1;
  };
  Traffic traffic() {
    QByteArray body;
    Traffic t;
    if (!control(QStringLiteral("/traffic"), &body, "GET"))
      return t;
    const QJsonObject o = QJsonDocument::fromJson(body).object();
    const QJsonObject asked = o.value(QStringLiteral("requests")).toObject();
    t.asked = 0;
    for (const QString &service : asked.keys())
      t.asked += asked.value(service).toInteger();
    t.askedOfProviders = asked.value(QStringLiteral("google")).toInteger() +
                         asked.value(QStringLiteral("microsoft")).toInteger();
    t.answered = o.value(QStringLiteral("answersWritten")).toInteger();
    return t;
  }

private:
  SignedInWorld() { error_ = make(); }
  static std::unique_ptr<SignedInWorld> &slot() {
    static std::unique_ptr<SignedInWorld> world;
    return world;
  }

  QString make() {
    if (!dir_.isValid())
      return QStringLiteral("no temporary folder");
    const QString home = dir_.filePath(QStringLiteral("home"));
    QDir().mkpath(home);
    env_ = cleanEnvironment(home);
    if (const QString e = startBus(); !e.isEmpty())
      return e;
    if (const QString e = startWorld(); !e.isEmpty())
      return e;

    QProcess profile;
    profile.setProcessEnvironment(env_);
    profile.setProcessChannelMode(QProcess::ForwardedChannels);
    profile.start(QStringLiteral(PROFILE_BINARY), {});
    if (!profile.waitForFinished(300000) || profile.exitStatus() != QProcess::NormalExit ||
        profile.exitCode() != 0) {
      stop(profile);
      return QStringLiteral("the signed-in profile could not be made (see signed_in_profile above)");
    }
    return checkStartsSignedIn();
  }

  QString startBus() {
    const QString config = dir_.filePath(QStringLiteral("session.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
      return QStringLiteral("cannot write the session bus's configuration");
    file.write(
        QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                       " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig><type>session</type><keep_umask/><listen>unix:tmpdir=%1</listen>"
                       "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" "
                       "eavesdrop=\"true\"/>"
                       "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
            .arg(dir_.path())
            .toUtf8());
    file.close();
    bus_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    bus_.start(QStringLiteral("dbus-daemon"),
               {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                QStringLiteral("--print-address")});
    QByteArray address;
    QElapsedTimer timer;
    timer.start();
    while (!address.contains('\n') && timer.elapsed() < 10000 && bus_.waitForReadyRead(1000))
      address += bus_.readAllStandardOutput();
    address = address.trimmed();
    if (address.isEmpty())
      return QStringLiteral("dbus-daemon did not start a session bus");
    env_.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(address));
    return {};
  }

  QString startWorld() {
    const QString ready = dir_.filePath(QStringLiteral("ready.json"));
    const QString deployment = dir_.filePath(QStringLiteral("deployment"));
    world_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    world_.setStandardOutputFile(QProcess::nullDevice());
    world_.start(QStringLiteral(WORLD_BINARY),
                 {QStringLiteral("--deployment"), deployment, QStringLiteral("--assets"),
                  QStringLiteral(ZARIZO_ASSETS), QStringLiteral("--ready-file"), ready});
    QElapsedTimer timer;
    timer.start();
    while (!QFile::exists(ready) && timer.elapsed() < 120000 && world_.state() != QProcess::NotRunning)
      QThread::msleep(100);
    QFile line(ready);
    if (!line.open(QIODevice::ReadOnly))
      return QStringLiteral("zarizo-local-world did not get ready");
    const QJsonObject addresses = QJsonDocument::fromJson(line.readAll()).object();
    control_ = QUrl(addresses.value(QStringLiteral("control")).toString());
    if (!control_.isValid() || control_.isEmpty())
      return QStringLiteral("zarizo-local-world named no control address");
    env_.insert(QStringLiteral("ZARIZO_ASSET_DIR"), deployment);
    return {};
  }

  // A start on the profile while the world holds its answers must ask the
  // mail and calendar providers (signed in, with the accounts connected)
  // and draw with nothing answered; a start that asks none of them is not
  // the signed-in start this measures.
  QString checkStartsSignedIn() {
    if (!hold())
      return QStringLiteral("the world's control address did not answer");
    const Traffic before = traffic();
    QProcess app;
    app.setProcessEnvironment(env_);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(QString::fromUtf8(appBinary()), {});
    Traffic now = before;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 20000 && app.state() != QProcess::NotRunning &&
           now.askedOfProviders <= before.askedOfProviders) {
      QThread::msleep(200);
      now = traffic();
    }
    stop(app);
    release();
    if (now.askedOfProviders <= before.askedOfProviders)
      return QStringLiteral(
          "a start on the profile asked no mail or calendar provider: it did not start signed "
          "in with the accounts");
    if (now.answered != before.answered)
      return QStringLiteral("the world answered while it held its answers");
    return {};
  }

  bool control(const QString &pathAndQuery, QByteArray *body = nullptr, const QByteArray &method = "POST") {
    QNetworkRequest request(control_.resolved(QUrl(pathAndQuery)));
    std::unique_ptr<QNetworkReply> reply(network_.sendCustomRequest(request, method));
    QEventLoop loop;
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    if (!reply->isFinished() || reply->error() != QNetworkReply::NoError)
      return false;
    if (body)
      *body = reply->readAll();
    return true;
  }

  QTemporaryDir dir_;
  QProcess bus_;
  QProcess world_;
  QUrl control_;
  QProcessEnvironment env_;
  QNetworkAccessManager network_;
  QString error_;
};

// ---- the measurements, for either profile --------------------------------

// One program started in a measurement: its counters are named after it.
struct Start {
  const char *name;
  QByteArray binary;
  QProcessEnvironment environment;
  QStringList arguments = {};
};

// Whose start a measurement watches: signed out, each start on a home of
// its own; or signed in, on the world's profile.
struct Profile {
  // Null signed out.
  SignedInWorld *world = nullptr;

  QProcessEnvironment environment(const QTemporaryDir &home) const {
    return world ? world->environment() : cleanEnvironment(home);
  }
};

// Signed out: always ready. Signed in: the world ready with its profile and
// holding its answers; false (the benchmark skipped with the reason)
// otherwise.
bool ready(benchmark::State &state, const Profile &profile) {
  if (!profile.world)
    return true;
  if (!profile.world->error().isEmpty()) {
    state.SkipWithError(profile.world->error().toUtf8().constData());
    return false;
  }
  if (!profile.world->hold()) {
    state.SkipWithError("the world's control address did not answer");
    return false;
  }
  return true;
}

// Signed in, the world lets its answers go, and a start that drew from an
// answer and not from the cache skips the benchmark; false then.
bool drewFromTheCache(benchmark::State &state, const Profile &profile, const SignedInWorld::Traffic &before) {
  if (!profile.world)
    return true;
  const SignedInWorld::Traffic after = profile.world->traffic();
  profile.world->release();
  if (after.answered != before.answered) {
    state.SkipWithError("the world answered while it held its answers");
    return false;
  }
  return true;
}

SignedInWorld::Traffic trafficNow(const Profile &profile) {
  return profile.world ? profile.world->traffic() : SignedInWorld::Traffic{};
}

void fail(benchmark::State &state, const Profile &profile, const QString &error) {
  state.SkipWithError(error.toUtf8().constData());
  if (profile.world)
    profile.world->release();
}

// Each program's time to its first frame, the programs taken in turns so
// that a busy machine weighs on each alike, after one start of each that
// warms the page cache. Counters "<name>_median_ms" and the ratio of the
// first program's to the second's; the iteration time is the first's.
void firstFramesInTurns(benchmark::State &state, const Profile &profile, const std::vector<Start> &starts) {
  if (!ready(state, profile))
    return;
  for (const Start &start : starts)
    timeToFirstFrame(start.binary.constData(), start.environment, start.arguments);
  const SignedInWorld::Traffic before = trafficNow(profile);
  std::vector<std::vector<double>> times(starts.size());
  for (auto _ : state) {
    for (size_t i = 0; i < starts.size(); ++i) {
      QString why;
      const Start &start = starts[i];
      const double t = timeToFirstFrame(start.binary.constData(), start.environment, start.arguments, &why);
      if (t < 0) {
        fail(state, profile,
             QStringLiteral("%1 did not reach its first frame: %2").arg(QLatin1String(start.name), why));
        return;
      }
      times[i].push_back(t);
    }
    state.SetIterationTime(times[0].back() / 1e3);
  }
  if (!drewFromTheCache(state, profile, before))
    return;
  for (size_t i = 0; i < starts.size(); ++i)
    state.counters[std::string(starts[i].name) + "_median_ms"] = median(times[i]);
  if (starts.size() > 1)
    state.counters["ratio"] = median(times[0]) / median(times[1]);
}

// The first frame and the screen settled, both of the app: a screen that
// is whole with its first frame settles within a sample or two of it.
void firstFrameAndSettled(benchmark::State &state, const Profile &profile) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) {
    state.SkipWithError("needs an X display (run under xvfb-run)");
    return;
  }
  if (!ready(state, profile))
    return;
  {
    QTemporaryDir home;
    timeToFirstFrame(appBinary().constData(), profile.environment(home));
  }
  const SignedInWorld::Traffic before = trafficNow(profile);
  std::vector<double> first, settled;
  for (auto _ : state) {
    // Signed out, each start its own home: nothing of the last run's cache
    // helps.
    QTemporaryDir runHome, watchHome;
    QString why;
    const double f = timeToFirstFrame(appBinary().constData(), profile.environment(runHome), {}, &why);
    const double s = f < 0 ? -1 : timeToSettled(profile.environment(watchHome));
    if (f < 0 || s < 0) {
      fail(state, profile,
           f < 0 ? QStringLiteral("the app did not reach its first frame: ") + why
                 : QStringLiteral("the app ended while it was watched"));
      return;
    }
    first.push_back(f);
    settled.push_back(s);
    state.SetIterationTime(s / 1e3);
  }
  if (!drewFromTheCache(state, profile, before))
    return;
  state.counters["first_frame_median_ms"] = median(first);
  state.counters["settled_median_ms"] = median(settled);
  state.counters["ratio"] = median(settled) / median(first);
}

// Peak resident memory (VmHWM) of each program 10 s after they were started
// side by side. Counters "<name>_median_MB", the first program's
// "<name>_threads" and, of two or more, the ratio of the first's memory to
// the second's.
void peakMemoryAfter10s(benchmark::State &state, const std::vector<Start> &starts) {
  std::vector<std::vector<double>> memory(starts.size());
  std::vector<double> threads;
  for (auto _ : state) {
    std::vector<std::unique_ptr<QProcess>> processes;
    for (const Start &start : starts) {
      auto &process = processes.emplace_back(std::make_unique<QProcess>());
      process->setProcessEnvironment(start.environment);
      process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
      process->start(QString::fromUtf8(start.binary), start.arguments);
    }
    for (auto &process : processes)
      if (!process->waitForStarted()) {
        state.SkipWithError("a program did not start");
        return;
      }
    QThread::sleep(10);
    for (size_t i = 0; i < starts.size(); ++i)
      memory[i].push_back(statusField(processes[i]->processId(), "VmHWM") / 1024);
    threads.push_back(statusField(processes[0]->processId(), "Threads"));
    for (auto &process : processes)
      stop(*process);
    for (const std::vector<double> &m : memory)
      if (m.back() <= 0) {
        state.SkipWithError("a program ended before it was measured");
        return;
      }
    state.SetIterationTime(10);
  }
  for (size_t i = 0; i < starts.size(); ++i)
    state.counters[std::string(starts[i].name) + "_median_MB"] = median(memory[i]);
  state.counters[std::string(starts[0].name) + "_threads"] = median(threads);
  if (starts.size() > 1)
    state.counters["ratio"] = median(memory[0]) / median(memory[1]);
}

// ---- signed out -----------------------------------------------------------

// The app signed out beside a plain Qt window and the same window with one
// line of text, the goal's yardstick.
void BM_ColdStartToFirstFrame(benchmark::State &state) {
  QTemporaryDir home;
  const QProcessEnvironment env = cleanEnvironment(home);
  firstFramesInTurns(state, {},
                     {{"app", appBinary(), env},
                      {"plain", PLAIN_WINDOW_BINARY, env},
                      {"text_window", PLAIN_WINDOW_BINARY, env, {QStringLiteral("--text")}}});
}
BENCHMARK(BM_ColdStartToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(21);

void BM_ColdStartToSettled(benchmark::State &state) {
  firstFrameAndSettled(state, {});
}
BENCHMARK(BM_ColdStartToSettled)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

// The app signed out, the plain window and the window with a line of text.
void BM_PeakMemoryAfter10s(benchmark::State &state) {
  QTemporaryDir appHome, plainHome, textHome;
  peakMemoryAfter10s(
      state, {{"app", appBinary(), cleanEnvironment(appHome)},
              {"plain", PLAIN_WINDOW_BINARY, cleanEnvironment(plainHome)},
              {"text_window", PLAIN_WINDOW_BINARY, cleanEnvironment(textHome), {QStringLiteral("--text")}}});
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
    stop(process);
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

// ---- signed in, from the cache --------------------------------------------

// The signed-in start from the cache to its first frame, in turns with the
// signed-out start and the window with a line of text, while the world holds
// every answer: what is drawn comes from the cache. The text window is taken
// in the same turns, so that what the world's serving costs the machine
// weighs on the yardstick too.
void BM_SignedInFromCacheToFirstFrame(benchmark::State &state) {
  SignedInWorld &world = SignedInWorld::instance();
  QTemporaryDir signedOutHome, textHome;
  firstFramesInTurns(
      state, {&world},
      {{"signed_in", appBinary(), world.environment()},
       {"signed_out", appBinary(), cleanEnvironment(signedOutHome)},
       {"text_window", PLAIN_WINDOW_BINARY, cleanEnvironment(textHome), {QStringLiteral("--text")}}});
}
BENCHMARK(BM_SignedInFromCacheToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(21);

// Drawn from the cache while the world holds every answer.
void BM_SignedInFromCacheToSettled(benchmark::State &state) {
  firstFrameAndSettled(state, {&SignedInWorld::instance()});
}
BENCHMARK(BM_SignedInFromCacheToSettled)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

// The world answering: the cached lists and what the refresh brings.
void BM_SignedInPeakMemoryAfter10s(benchmark::State &state) {
  SignedInWorld &world = SignedInWorld::instance();
  if (!world.error().isEmpty()) {
    state.SkipWithError(world.error().toUtf8().constData());
    return;
  }
  peakMemoryAfter10s(state, {{"app", appBinary(), world.environment()}});
}
BENCHMARK(BM_SignedInPeakMemoryAfter10s)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(3);

} // namespace

int main(int argc, char **argv) {
  // The bench reads the screen back; it shows no window of its own.
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  SignedInWorld::shutdown();
  return 0;
}
