// Started by the root user (as on every CI and cloud machine), the first web
// view must not end the process: the browser engine refuses its sandbox
// there, so it runs without it and says so once in the log.
#include "platform/web/web_engine.h"
#include "support/event_wait.h"

#include <QCoreApplication>
#include <QProcess>
#include <QWidget>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace zarizo;

namespace {
constexpr const char *kChildSwitch = "ZARIZO_TEST_WEB_ROOT_CHILD";
const QString kWarning = QStringLiteral("without the browser engine's sandbox");
} // namespace

// Run by the test below in a process of its own, with the environment of an
// ordinary start: no sandbox switch.
TEST(WebEngineAsRoot, ChildShowsTwoPages) {
  if (!qEnvironmentVariableIsSet(kChildSwitch))
    GTEST_SKIP() << "started by WebEngineAsRoot.TheFirstWebViewLeavesTheProcessRunning";
  // The test program sets the switch for every test; this one is the start
  // the application sees.
  qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
  QWidget window;
  window.resize(400, 300);
  window.show();
  int finished = 0;
  bool allOk = true;
  for (int i = 0; i < 2; ++i) {
    ContentViewOptions options;
    options.onLoadFinished = [&](bool ok) {
      ++finished;
      allOk = allOk && ok;
    };
    QString error;
    ContentView *view = WebEngine::createContentView(options, &window, &error);
    ASSERT_NE(view, nullptr) << error.toStdString();
    view->widget()->resize(window.size());
    view->widget()->show();
    view->setPage(QStringLiteral("<html><body><p>Hello</p></body></html>"), false);
    ASSERT_TRUE(test::waitUntil([&] { return finished == i + 1; }, 60000)) << "page " << i;
  }
  EXPECT_TRUE(allOk);
}

TEST(WebEngineAsRoot, TheFirstWebViewLeavesTheProcessRunning) {
  if (qEnvironmentVariableIsSet(kChildSwitch))
    GTEST_SKIP();
  if (::geteuid() != 0)
    GTEST_SKIP() << "only the root user meets the engine's refusal";
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QString::fromLatin1(kChildSwitch), QStringLiteral("1"));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
  env.remove(QStringLiteral("QT_LOGGING_RULES"));
  QProcess child;
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=WebEngineAsRoot.ChildShowsTwoPages")});
  ASSERT_TRUE(child.waitForFinished(120000));
  const QString output = QString::fromLocal8Bit(child.readAll());
  ASSERT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
  EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
  EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
  EXPECT_EQ(output.count(kWarning), 1) << output.toStdString();
}
