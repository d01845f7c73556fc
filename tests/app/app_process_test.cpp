// The application as a process of its own: a change made just before the
// window is closed is there at the next start.
#include "app/app_main.h"
#include "app/example_app.h"
#include "app/root_container_host.h"
#include "config/core/environment.h"
#include "config/core/global_notifiers.h"
#include "config/database/local_db.h"
#include "features/common/api/oauth_flow.h"
#include "features/common/api/system_browser_sign_in.h"
#include "platform/host/app_paths.h"
#include "platform/keyring/keyring.h"
#include "support/await_task.h"
#include "support/fake_backend/fake_backend.h"
#include "support/test_env.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPaintEvent>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>

#include <gtest/gtest.h>

using namespace zarizo;

namespace {
constexpr const char *kChildSwitch = "ZARIZO_TEST_APP_CHILD";
const QString kChangedText = QStringLiteral(R"({"hourly_wage":61})");
} // namespace

// Run by the test below in a process of its own: starts the application,
// changes "pref" and "tasks" through the cache, and closes the window
// 200 ms later, well inside the second in which cache writes are batched.
TEST(AppProcess, ChildChangesThenClosesTheWindow) {
  if (!qEnvironmentVariableIsSet(kChildSwitch))
    GTEST_SKIP() << "started by AppProcess.AChangeMadeJustBeforeTheWindowClosesIsThereAtTheNextStart";
  QWidget window;
  window.show();
  QTimer::singleShot(50, &window, [&window] {
    LocalDb &db = localDb(AppPaths::applicationSupport(), useDebugDb());
    auto writing = db.computeCacheWithDatabaseWithArg(
        {{QStringLiteral("pref"), kChangedText}, {QStringLiteral("tasks"), QStringLiteral("[\"changed\"]")}});
    Q_UNUSED(writing);
    QTimer::singleShot(200, &window, [&window] { window.close(); });
  });
  // Never hangs the suite, whatever happens at start.
  QTimer::singleShot(30000, [] { QCoreApplication::exit(3); });
  EXPECT_EQ(runApp(&window), 0);
}

// The repository's assets, but with the deployment's backend on this machine
// (by default on a port where nothing listens): nothing may leave the machine.
namespace {
QString assetsWithLocalBackend(const QString &home, const QJsonObject &deployment) {
  const QDir source(test::sourcePath(QStringLiteral("assets")));
  const QString root = home + QStringLiteral("/assets");
  QDir().mkpath(root + QStringLiteral("/config"));
  for (const QString &entry : source.entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
    if (entry != QLatin1String("config"))
      QFile::link(source.filePath(entry), root + QLatin1Char('/') + entry);
  QFile in(source.filePath(QStringLiteral("config/config.json")));
  if (!in.open(QIODevice::ReadOnly))
    return source.path();
  QJsonObject config = QJsonDocument::fromJson(in.readAll()).object();
  config.insert(QStringLiteral("supabaseUrl"), QStringLiteral("http://127.0.0.1:9"));
  for (auto it = deployment.begin(); it != deployment.end(); ++it)
    config.insert(it.key(), it.value());
  QFile out(root + QStringLiteral("/config/config.json"));
  if (!out.open(QIODevice::WriteOnly))
    return source.path();
  out.write(QJsonDocument(config).toJson());
  return root;
}

// The environment of a child started as the application: the test home's
// folders, nothing of the desktop's, the backend on this machine.
QProcessEnvironment childEnvironment(const QString &home, const char *childSwitch,
                                     const QJsonObject &deployment = {}) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QString::fromLatin1(childSwitch), QStringLiteral("1"));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("ZARIZO_NO_SCHEME_REGISTRATION"), QStringLiteral("1"));
  env.insert(QStringLiteral("ZARIZO_ASSET_DIR"), assetsWithLocalBackend(home, deployment));
  env.insert(QStringLiteral("ZARIZO_TEST_HOME"), home);
  env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
  env.remove(QStringLiteral("ZARIZO_EXIT_AFTER_FIRST_FRAME"));
  return env;
}
} // namespace

TEST(AppProcess, AChangeMadeJustBeforeTheWindowClosesIsThereAtTheNextStart) {
  if (qEnvironmentVariableIsSet(kChildSwitch))
    GTEST_SKIP();
  const QString home = test::freshDir(QStringLiteral("app-process"));
  QProcessEnvironment env = childEnvironment(home, kChildSwitch);

  QProcess child;
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=AppProcess.ChildChangesThenClosesTheWindow")});
  ASSERT_TRUE(child.waitForFinished(60000));
  const QString output = QString::fromLocal8Bit(child.readAll());
  ASSERT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
  ASSERT_EQ(child.exitCode(), 0) << output.toStdString();

  const QString support = home + QStringLiteral("/data/Zarizo");
  const QString path = support + QStringLiteral("/zarizo.sqlite");
  ASSERT_TRUE(QFile::exists(path)) << output.toStdString();
  auto keyring = std::make_shared<Keyring>(QStringLiteral("Zarizo"), Keyring::fallbackFolderIn(support),
                                           Keyring::Backend::FileOnly);
  LocalDb next(path, keyring);
  const auto stored =
      awaitTask(next.computeFetchWithDatabaseWithArg({QStringLiteral("pref"), QStringLiteral("tasks")}));
  ASSERT_EQ(stored.size(), 2u) << output.toStdString();
  EXPECT_EQ(stored[0].value, kChangedText);
  EXPECT_EQ(stored[1].value, QStringLiteral("[\"changed\"]"));
}

namespace {
constexpr const char *kSignedOutChildSwitch = "ZARIZO_TEST_APP_SIGNED_OUT_CHILD";
} // namespace

// Run by the test below: a signed-out start that runs on for a few seconds
// after its first frame, when the screens' later work has started.
TEST(AppProcess, ChildStartsSignedOutAndRunsAWhile) {
  if (!qEnvironmentVariableIsSet(kSignedOutChildSwitch))
    GTEST_SKIP() << "started by AppProcess.SignedOutNothingReachesTheDeploymentsBackend";
  QWidget window;
  QTimer::singleShot(60000, [] { QCoreApplication::exit(3); });
  const int code = runApp(&window, [] { QTimer::singleShot(4000, [] { QCoreApplication::exit(0); }); });
  EXPECT_EQ(code, 0);
}

// Signed out, nothing leaves the machine, not even for the deployment's own
// backend: a start on a fresh machine whose configuration names a backend
// on 127.0.0.1 sends it no request and opens no realtime connection.
TEST(AppProcess, SignedOutNothingReachesTheDeploymentsBackend) {
  if (qEnvironmentVariableIsSet(kSignedOutChildSwitch))
    GTEST_SKIP();
  test::FakeBackend backend;
  const QString home = test::freshDir(QStringLiteral("app-signed-out"));
  QJsonObject deployment;
  deployment.insert(QStringLiteral("supabaseUrl"), backend.url().toString());
  deployment.insert(QStringLiteral("supabaseAnonKey"), backend.anonKey());
  deployment.insert(QStringLiteral("supabaseRealtimeUrl"), backend.realtimeUrl().toString());
  QProcess child;
  child.setProcessEnvironment(childEnvironment(home, kSignedOutChildSwitch, deployment));
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=AppProcess.ChildStartsSignedOutAndRunsAWhile")});
  ASSERT_TRUE(child.waitForStarted(10000));
  // The backend answers from this process's event loop while the child runs.
  std::size_t mostSockets = 0;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        mostSockets = std::max(mostSockets, backend.realtime().connectionCount());
        return child.state() == QProcess::NotRunning;
      },
      60000));
  const QString output = QString::fromLocal8Bit(child.readAll());
  ASSERT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
  ASSERT_EQ(child.exitCode(), 0) << output.toStdString();
  QStringList asked;
  for (const test::FakeRequest &r : backend.requests())
    asked << QString::fromLatin1(r.method) + QLatin1Char(' ') + r.path;
  EXPECT_TRUE(asked.isEmpty()) << asked.join(QStringLiteral(", ")).toStdString();
  EXPECT_EQ(mostSockets, 0u);
  EXPECT_TRUE(backend.realtime().framesReceived().empty());
}

namespace {
constexpr const char *kFrameChildSwitch = "ZARIZO_TEST_APP_FRAME_CHILD";

// Counts the paints of the application root and of everything in it.
class AppPaintCounter : public QObject {
public:
  explicit AppPaintCounter(QWidget *window) : window_(window) {}
  int paints = 0;
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Paint)
      if (auto *widget = qobject_cast<QWidget *>(watched)) {
        auto *root = window_->findChild<RootContainerHost *>();
        if (root && root->app() && (widget == root->app() || root->app()->isAncestorOf(widget)))
          ++paints;
      }
    return false;
  }

private:
  QWidget *window_;
};
} // namespace

// Run by the test below: the host's work for after the first frame prints
// how often it ran, whether the splash was still up and how many paints of
// the application came before it.
TEST(AppProcess, ChildReportsTheHostsWorkAfterTheFirstFrame) {
  if (!qEnvironmentVariableIsSet(kFrameChildSwitch))
    GTEST_SKIP() << "started by AppProcess.TheHostsWorkAfterTheFirstFrameRunsOnceAfterTheApplicationPainted";
  QWidget window;
  AppPaintCounter counter(&window);
  qApp->installEventFilter(&counter);
  int runs = 0;
  QTimer::singleShot(30000, [] { QCoreApplication::exit(3); });
  const int code = runApp(&window, [&] {
    ++runs;
    auto *root = window.findChild<RootContainerHost *>();
    std::printf("after-first-frame run=%d splash=%d paints=%d\n", runs, root && root->showsSplash() ? 1 : 0,
                counter.paints);
    std::fflush(stdout);
    // A little longer: a second run would show now.
    QTimer::singleShot(500, [] { QCoreApplication::exit(0); });
  });
  qApp->removeEventFilter(&counter);
  EXPECT_EQ(code, 0);
}

TEST(AppProcess, TheHostsWorkAfterTheFirstFrameRunsOnceAfterTheApplicationPainted) {
  if (qEnvironmentVariableIsSet(kFrameChildSwitch))
    GTEST_SKIP();
  const QString home = test::freshDir(QStringLiteral("app-process-frame"));
  QProcessEnvironment env = childEnvironment(home, kFrameChildSwitch);

  QProcess child;
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::SeparateChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=AppProcess.ChildReportsTheHostsWorkAfterTheFirstFrame")});
  ASSERT_TRUE(child.waitForFinished(60000));
  const QString output = QString::fromLocal8Bit(child.readAllStandardOutput());
  const QString log = output + QString::fromLocal8Bit(child.readAllStandardError());
  ASSERT_EQ(child.exitStatus(), QProcess::NormalExit) << log.toStdString();
  ASSERT_EQ(child.exitCode(), 0) << log.toStdString();
  const QStringList lines = output.split(QLatin1Char('\n')).filter(QStringLiteral("after-first-frame"));
  ASSERT_EQ(lines.size(), 1) << log.toStdString();
  EXPECT_TRUE(lines[0].contains(QStringLiteral("run=1 splash=0"))) << lines[0].toStdString();
  const int paints = lines[0].section(QStringLiteral("paints="), 1).trimmed().toInt();
  EXPECT_GT(paints, 0) << lines[0].toStdString();
}

namespace {
constexpr const char *kStartChildSwitch = "ZARIZO_TEST_APP_START_CHILD";
// The child's data folder, when it is not the one of its test home.
constexpr const char *kChildDataHome = "ZARIZO_TEST_APP_DATA_HOME";
// The child waits for the answer of a Google sign-in, as a Connect does.
constexpr const char *kChildGoogleSignIn = "ZARIZO_TEST_APP_GOOGLE_SIGN_IN";

// The system browser of the child: the sign-in page opens nowhere.
class NoBrowser : public QObject {
  Q_OBJECT
public Q_SLOTS:
  void open(const QUrl &) {}
};

QCoro::Task<void> waitForGoogleAnswer(SystemBrowserSignIn *signIn) {
  const QString scheme = OAuthFlow::googleCallbackScheme(Environment::load().googleClientIdIOS);
  std::printf("waiting for the Google answer on <%s>\n", qPrintable(scheme));
  std::fflush(stdout);
  auto signingIn =
      signIn->authenticate(QUrl(QStringLiteral("https://accounts.example/o/oauth2/v2/auth")), scheme);
  const Result<QUrl> answer = co_await signingIn;
  std::printf("sign-in answered <%s>\n", qPrintable(answer ? answer.value().toString(QUrl::FullyEncoded)
                                                           : answer.failure().messageText()));
  std::fflush(stdout);
}

bool waitForOutput(QProcess &process, QByteArray &seen, const QByteArray &text, int timeoutMs) {
  return QTest::qWaitFor(
             [&] {
               seen += process.readAllStandardError() + process.readAllStandardOutput();
               return seen.contains(text) || process.state() == QProcess::NotRunning;
             },
             timeoutMs) &&
         seen.contains(text);
}
} // namespace

// Run by the test below: one start of the application, which runs until it
// is ended, or returns at once when it handed over to another.
TEST(AppProcess, ChildStartsTheApplication) {
  if (!qEnvironmentVariableIsSet(kStartChildSwitch))
    GTEST_SKIP() << "started by AppProcess.ASecondStartOnTheSameDataHandsOverToTheOneRunning";
  if (qEnvironmentVariableIsSet(kChildDataHome))
    qputenv("XDG_DATA_HOME", qgetenv(kChildDataHome));
  QWidget window;
  QTimer::singleShot(60000, [] { QCoreApplication::exit(3); });
  NoBrowser browser;
  SystemBrowserSignIn signIn;
  std::optional<QCoro::Task<void>> waiting;
  if (qEnvironmentVariableIsSet(kChildGoogleSignIn)) {
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
    QTimer::singleShot(0, [&] { waiting.emplace(waitForGoogleAnswer(&signIn)); });
  }
  const int code = runApp(&window);
  std::printf("runApp returned %d\n", code);
  std::fflush(stdout);
}

TEST(AppProcess, ASecondStartOnTheSameDataHandsOverToTheOneRunning) {
  if (qEnvironmentVariableIsSet(kStartChildSwitch))
    GTEST_SKIP();
  const QString home = test::freshDir(QStringLiteral("app-second-start"));
  QProcessEnvironment env = childEnvironment(home, kStartChildSwitch);
  env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("zarizo.app.callback.info=true"));
  // Its trace tells when a start listens for the ones after it.
  env.insert(QStringLiteral("ZARIZO_STARTUP_TRACE"), QStringLiteral("1"));
  const QString otherData = home + QStringLiteral("/other-data");
  struct Ender {
    QProcess &process;
    ~Ender() {
      process.kill();
      process.waitForFinished(10000);
    }
  };
  QProcess first;
  Ender endFirst{first};
  const auto start = [&](QProcess &process, const QString &dataHome, const QStringList &extra = {}) {
    QProcessEnvironment own = env;
    if (!dataHome.isEmpty())
      own.insert(QString::fromLatin1(kChildDataHome), dataHome);
    if (extra.isEmpty() && &process == &first)
      own.insert(QString::fromLatin1(kChildGoogleSignIn), QStringLiteral("1"));
    process.setProcessEnvironment(own);
    process.start(QCoreApplication::applicationFilePath(),
                  QStringList{QStringLiteral("--gtest_filter=AppProcess.ChildStartsTheApplication")} + extra);
    return process.waitForStarted(10000);
  };

  ASSERT_TRUE(start(first, {}));
  QByteArray firstOutput;
  ASSERT_TRUE(waitForOutput(first, firstOutput, "callback channel", 30000)) << firstOutput.toStdString();

  // The same data: handed over, the first one asked for its window.
  QProcess second;
  Ender endSecond{second};
  ASSERT_TRUE(start(second, {}));
  ASSERT_TRUE(second.waitForFinished(30000));
  const QString secondOutput =
      QString::fromLocal8Bit(second.readAllStandardOutput() + second.readAllStandardError());
  EXPECT_EQ(second.exitCode(), 0) << secondOutput.toStdString();
  EXPECT_TRUE(secondOutput.contains(QStringLiteral("runApp returned 0"))) << secondOutput.toStdString();
  EXPECT_TRUE(waitForOutput(first, firstOutput, "asked for the window", 10000)) << firstOutput.toStdString();
  EXPECT_EQ(first.state(), QProcess::Running) << firstOutput.toStdString();

  // The browser starts us with the Google answer: it reaches the sign-in
  // waiting in the first, on the scheme that sign-in redirects to.
  ASSERT_TRUE(waitForOutput(first, firstOutput, "waiting for the Google answer on <", 10000))
      << firstOutput.toStdString();
  const QByteArray scheme = firstOutput.split('<').at(1).split('>').at(0);
  ASSERT_FALSE(scheme.isEmpty()) << firstOutput.toStdString();
  const QString answer = QString::fromLatin1(scheme) + QStringLiteral(":/?code=c-1&state=s-1");
  QProcess browser;
  Ender endBrowser{browser};
  ASSERT_TRUE(start(browser, {}, {answer}));
  ASSERT_TRUE(browser.waitForFinished(30000));
  EXPECT_EQ(browser.exitCode(), 0) << browser.readAll().toStdString();
  EXPECT_TRUE(waitForOutput(first, firstOutput, "sign-in answered <" + answer.toLatin1() + ">", 10000))
      << firstOutput.toStdString();

  // Other data beside it, on the same runtime folder: a start of its own.
  QProcess other;
  Ender endOther{other};
  ASSERT_TRUE(start(other, otherData));
  QByteArray otherOutput;
  EXPECT_TRUE(waitForOutput(other, otherOutput, "callback channel", 30000)) << otherOutput.toStdString();
  EXPECT_EQ(other.state(), QProcess::Running) << otherOutput.toStdString();
}

#include "app_process_test.moc"
