#include "platform/host/device_info.h"
#include "platform/host/method_channel.h"
#include "platform/host/preferences_store.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace zarizo;

TEST(PreferencesStore, KeepsTypedValuesAcrossInstances) {
  const QString path = test::freshDir(QStringLiteral("prefs")) + QStringLiteral("/p.ini");
  {
    PreferencesStore store(path);
    store.setDouble(QStringLiteral("windowWidth"), 1024.5);
    store.setBool(QStringLiteral("useDebugDb"), true);
  }
  PreferencesStore again(path);
  EXPECT_EQ(again.getDouble(QStringLiteral("windowWidth")), 1024.5);
  EXPECT_EQ(again.getBool(QStringLiteral("useDebugDb")), true);
  EXPECT_EQ(again.getDouble(QStringLiteral("windowHeight")), std::nullopt);
}

TEST(PreferencesStore, AnUnreadableFileIsKeptAsideAndTheStoreStartsEmpty) {
  const QString dir = test::freshDir(QStringLiteral("prefs-bad"));
  const QString path = dir + QStringLiteral("/p.ini");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("[General]\nwindowWidth=\"unterminated\n\x01\x02[[[\n");
  f.close();
  QFile::setPermissions(path, QFileDevice::WriteOwner); // unreadable
  PreferencesStore store(path);
  EXPECT_EQ(store.getDouble(QStringLiteral("windowWidth")), std::nullopt);
  store.setDouble(QStringLiteral("windowWidth"), 800);
  EXPECT_EQ(store.getDouble(QStringLiteral("windowWidth")), 800);
}

// The file carries the device id and the widget's appointments: owner-only
// in an owner-only folder under the usual 022 umask, and a file or folder an
// older version left readable to others is tightened.
TEST(PreferencesStore, IsOwnerOnlyInAnOwnerOnlyFolder) {
  const auto modeOf = [](const QString &path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
  };
  const mode_t previousMask = ::umask(022);
  for (const bool leftByOlderVersion : {false, true}) {
    SCOPED_TRACE(leftByOlderVersion ? "existing 0644 file in a 0755 folder" : "new file");
    const QString dir = test::freshDir(QStringLiteral("prefs-mode")) + QStringLiteral("/Zarizo");
    const QString path = dir + QStringLiteral("/preferences.ini");
    if (leftByOlderVersion) {
      ASSERT_TRUE(QDir().mkpath(dir));
      ::chmod(QFile::encodeName(dir).constData(), 0755);
      QFile old(path);
      ASSERT_TRUE(old.open(QIODevice::WriteOnly));
      old.write("[General]\nwindowWidth=640\n");
      old.close();
      ::chmod(QFile::encodeName(path).constData(), 0644);
      ASSERT_EQ(modeOf(path), 0644);
    }
    {
      PreferencesStore store(path);
      store.setString(QStringLiteral("deviceIdentifier"), QStringLiteral("an-id"));
      store.sync();
    }
    EXPECT_EQ(modeOf(dir), 0700);
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(PreferencesStore(path).getString(QStringLiteral("deviceIdentifier")), QStringLiteral("an-id"));
  }
  ::umask(previousMask);
}

TEST(DeviceIdentifier, IsMadeOnceAndKept) {
  const QString path = test::freshDir(QStringLiteral("device")) + QStringLiteral("/p.ini");
  PreferencesStore store(path);
  const QString id = deviceIdentifier(store);
  EXPECT_EQ(id.size(), 36);
  EXPECT_EQ(deviceIdentifier(store), id);
  PreferencesStore again(path);
  EXPECT_EQ(deviceIdentifier(again), id);
}

TEST(MethodChannel, AnUnansweredChannelIsAMissingPluginError) {
  const MethodChannel channel(QStringLiteral("nobody"));
  const MethodResult r = channel.invokeMethod(QStringLiteral("x"));
  EXPECT_EQ(r.kind, MethodResult::Kind::error);
  EXPECT_EQ(r.code, QStringLiteral("MISSING_PLUGIN"));
  channel.setMethodCallHandler([](const QString &m, const QVariant &) { return MethodResult::success(m); });
  EXPECT_EQ(channel.invokeMethod(QStringLiteral("echo")).value.toString(), QStringLiteral("echo"));
  channel.setMethodCallHandler(nullptr);
}
