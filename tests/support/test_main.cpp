// Test entry point shared by every test executable.
#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char **argv) {
  bool listing = false;
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0)
      listing = true;
  ::testing::InitGoogleTest(&argc, argv);
  if (listing)
    return RUN_ALL_TESTS();

  if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);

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
  return RUN_ALL_TESTS();
}
