// Test entry point shared by every test executable.
#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "support/network_guard.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace {

// A crash names its test and prints the stack, to the test's output and to
// a file of its own under ZARIZO_CRASH_DIR when that is set, so that a crash
// seen once in a long run can be read afterwards.
char g_crashFile[512];

void writeAll(int fd, const char *text) {
  if (fd >= 0 && text)
    (void)!write(fd, text, std::strlen(text));
}

void reportCrash(int sig) {
  void *frames[64];
  const int count = backtrace(frames, 64);
  const int file = g_crashFile[0] ? open(g_crashFile, O_WRONLY | O_CREAT | O_APPEND, 0644) : -1;
  const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
  char thread[32] = "?";
  pthread_getname_np(pthread_self(), thread, sizeof thread);
  for (int fd : {STDERR_FILENO, file}) {
    writeAll(fd, "\n*** crashed on signal ");
    writeAll(fd, strsignal(sig));
    writeAll(fd, " in ");
    writeAll(fd, test ? test->test_suite_name() : "(no test)");
    writeAll(fd, ".");
    writeAll(fd, test ? test->name() : "");
    writeAll(fd, " on thread ");
    writeAll(fd, thread);
    writeAll(fd, "\n");
    backtrace_symbols_fd(frames, count, fd);
  }
  if (file >= 0)
    close(file);
  signal(sig, SIG_DFL);
  raise(sig);
}

void installCrashReporter(const char *program) {
  if (const char *dir = std::getenv("ZARIZO_CRASH_DIR")) {
    const char *base = std::strrchr(program, '/');
    std::snprintf(g_crashFile, sizeof g_crashFile, "%s/%s-%d.txt", dir, base ? base + 1 : program,
                  static_cast<int>(getpid()));
  }
  // The first call loads what backtrace needs, which a signal handler must not.
  void *warm[1];
  backtrace(warm, 1);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
    signal(sig, reportCrash);
}

} // namespace

int main(int argc, char **argv) {
  bool listing = false;
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0)
      listing = true;
  ::testing::InitGoogleTest(&argc, argv);
  if (listing)
    return RUN_ALL_TESTS();
  installCrashReporter(argv[0]);

  if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  // The run-time modules are the build tree's, also for a test that links
  // the module archives rather than the App library.
  if (!std::getenv("ZARIZO_MODULE_DIR"))
    setenv("ZARIZO_MODULE_DIR", zarizo::test::buildPath(QStringLiteral("src")).toLocal8Bit().constData(), 1);

  // Everything a test writes (settings, caches, runtime files) stays in a
  // folder of its own that goes away with the run.
  // A test that runs this program as a child process names the child's
  // folder, so that what the child wrote outlives it.
  QTemporaryDir home;
  const QByteArray given = qgetenv("ZARIZO_TEST_HOME");
  const QString homePath = given.isEmpty() ? home.path() : QString::fromLocal8Bit(given);
  const QByteArray root = homePath.toUtf8();
  QDir(homePath).mkpath(QStringLiteral("runtime"));
  QFile::setPermissions(homePath + QStringLiteral("/runtime"),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  setenv("XDG_RUNTIME_DIR", (root + "/runtime").constData(), 1);
  setenv("XDG_CACHE_HOME", (root + "/cache").constData(), 1);
  setenv("XDG_CONFIG_HOME", (root + "/config").constData(), 1);
  setenv("XDG_DATA_HOME", (root + "/data").constData(), 1);
  setenv("HOME", root.constData(), 1);
  QStandardPaths::setTestModeEnabled(false);

  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("Zarizo"));
  QCoreApplication::setApplicationName(QStringLiteral("zarizo-tests"));
  zarizo::test::NetworkGuard::install();
  const int result = RUN_ALL_TESTS();
  // No event loop ran, so what the tests left for deletion (a disposed
  // backend client with its network thread) would outlive the application
  // object and could deliver events while it is torn down.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return result;
}
