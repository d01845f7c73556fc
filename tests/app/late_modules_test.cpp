#include "app/bootstrap.h"
#include "app/container_switcher.h"
#include "app/root_container_host.h"
#include "config/core/global_notifiers.h"
#include "features/preference/presentation/slack_auth_browser.h"
#include "platform/modules/module_loader.h"
#include "platform/web/web_engine.h"
#include "support/await_task.h"
#include "support/fake_http_server.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

// The files mapped into this process whose names contain `part`.
QSet<QString> mappedFiles(const QString &part) {
  QFile maps(QStringLiteral("/proc/self/maps"));
  EXPECT_TRUE(maps.open(QIODevice::ReadOnly));
  QSet<QString> files;
  for (const QByteArray &line : maps.readAll().split('\n')) {
    const int slash = line.indexOf('/');
    if (slash < 0)
      continue;
    const QString file = QString::fromLocal8Bit(line.mid(slash));
    if (file.contains(part))
      files.insert(file);
  }
  return files;
}

const char *const kEngineFiles[] = {"libZarizoWeb.so", "libZarizoPlayer.so", "libQt6WebEngine", "libmpv"};

// Opens the Slack sign-in window against `page`, waits until the page was
// asked for, closes the window and answers the outcome.
SlackWebSignIn::Outcome signInOnce(test::FakeHttpServer &server) {
  SlackAuthBrowser::Settings settings;
  settings.signInPage = server.url(QStringLiteral("/signin"));
  SlackAuthBrowserSignIn signIn(settings);
  auto task = signIn.signIn();
  const std::size_t before = server.requestsTo(QStringLiteral("/signin")).size();
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return server.requestsTo(QStringLiteral("/signin")).size() > before; }, 60000));
  for (QWidget *w : QApplication::topLevelWidgets())
    if (auto *browser = qobject_cast<SlackAuthBrowser *>(w))
      browser->close();
  return awaitTask(std::move(task));
}

// A module once loaded stays for the life of the process, and every test
// here starts from a process that has loaded none: each runs in a child of
// its own (this program with only that test), so that they also hold when
// the whole program runs at once.
constexpr const char *kChildSwitch = "ZARIZO_TEST_LATE_MODULES_CHILD";

bool inChild() {
  return qEnvironmentVariableIsSet(kChildSwitch);
}

void runInChild() {
  const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
  const QString name =
      QString::fromLatin1(test->test_suite_name()) + QLatin1Char('.') + QString::fromLatin1(test->name());
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QString::fromLatin1(kChildSwitch), name);
  env.remove(QStringLiteral("ZARIZO_TEST_HOME"));
  QProcess child;
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + name});
  ASSERT_TRUE(child.waitForFinished(240000)) << name.toStdString() << " did not end";
  const QString output = QString::fromLocal8Bit(child.readAll());
  ASSERT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
  EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
  EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

} // namespace

TEST(LateModules, TheFirstScreenIsShownWithoutTheWebOrPlayerModule) {
  if (!inChild())
    return runInChild();
  QWidget window;
  window.resize(1280, 720);
  auto *switcher = new ContainerSwitcher(authStateListenable().value(), &bootstrap, &createProviderContainer);
  auto *root = new RootContainerHost(switcher, &window);
  root->resize(window.size());
  bool drawn = false;
  root->setFirstFrameHook([&] { drawn = true; });
  window.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return drawn; }, 30000)) << "the signed-out screen never painted";
  EXPECT_FALSE(root->showsSplash());
  for (const char *file : kEngineFiles)
    EXPECT_TRUE(mappedFiles(QString::fromLatin1(file)).isEmpty()) << file << " is mapped at the first frame";
}

TEST(LateModules, TheSlackSignInLoadsTheWebModuleOnce) {
  if (!inChild())
    return runInChild();
  test::FakeHttpServer server;
  server.route("GET", QStringLiteral("/signin"),
               test::FakeResponse{200, "<html><body>Sign in</body></html>", {{"Content-Type", "text/html"}}});
  ASSERT_TRUE(mappedFiles(QStringLiteral("libZarizoWeb.so")).isEmpty());
  ASSERT_FALSE(WebEngine::isLoaded());

  const SlackWebSignIn::Outcome first = signInOnce(server);
  EXPECT_FALSE(first.session.has_value()) << "closing the window is no sign-in";
  ASSERT_TRUE(WebEngine::isLoaded());
  const QSet<QString> module = mappedFiles(QStringLiteral("libZarizoWeb.so"));
  ASSERT_EQ(module.size(), 1);
  EXPECT_FALSE(mappedFiles(QStringLiteral("libQt6WebEngineCore")).isEmpty());
  QObject *const instance = Modules::instance(WebEngine::moduleName);

  signInOnce(server);
  EXPECT_EQ(mappedFiles(QStringLiteral("libZarizoWeb.so")), module);
  EXPECT_EQ(Modules::instance(WebEngine::moduleName), instance) << "the module was loaded a second time";
  // The sign-in never needs the media engine.
  EXPECT_TRUE(mappedFiles(QStringLiteral("libZarizoPlayer.so")).isEmpty());
}

TEST(LateModules, StepsBeforeTheFirstLoadRunOnceBeforeItAndLateOnesAtOnce) {
  if (!inChild())
    return runInChild();
  ASSERT_FALSE(WebEngine::isLoaded());
  std::vector<bool> webLoadedWhenRun;
  Modules::beforeFirstLoad([&] { webLoadedWhenRun.push_back(WebEngine::isLoaded()); });
  ASSERT_NE(Modules::instance(WebEngine::moduleName), nullptr);
  (void)Modules::instance(WebEngine::moduleName);
  EXPECT_EQ(webLoadedWhenRun, std::vector<bool>{false});
  Modules::beforeFirstLoad([&] { webLoadedWhenRun.push_back(WebEngine::isLoaded()); });
  EXPECT_EQ(webLoadedWhenRun, (std::vector<bool>{false, true}));
}

TEST(LateModules, AMissingWebModuleEndsTheSignInAsClosed) {
  if (!inChild())
    return runInChild();
  ASSERT_FALSE(WebEngine::isLoaded());
  qputenv("ZARIZO_MODULE_DIR", "/nonexistent");
  SlackAuthBrowserSignIn signIn;
  const SlackWebSignIn::Outcome outcome = awaitTask(signIn.signIn());
  EXPECT_FALSE(outcome.session.has_value());
  EXPECT_FALSE(outcome.fallback);
  EXPECT_FALSE(WebEngine::isLoaded());
  qunsetenv("ZARIZO_MODULE_DIR");
}
