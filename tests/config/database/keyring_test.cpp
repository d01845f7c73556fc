#include "support/await_task.h"
#include "platform/keyring/keyring.h"
#include "support/test_env.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace zarizo;

namespace {
unsigned modeOf(const QString &path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0)
    return 0;
  return unsigned(info.st_mode) & 0777u;
}
} // namespace

TEST(Keyring, FallbackFilesAreOwnerOnlyAndRoundTrip) {
  const QString folder = test::freshDir(QStringLiteral("keyring"));
  Keyring keyring(QStringLiteral("zarizo-test"), folder, Keyring::Backend::FileOnly);
  const QString key = QStringLiteral("session/../token");
  EXPECT_EQ(awaitTask(keyring.read(key)), std::nullopt);
  const QByteArray secret("\x00\x01 refresh-token \xff", 18);
  awaitTask(keyring.write(key, secret));
  EXPECT_EQ(awaitTask(keyring.read(key)), std::optional<QByteArray>(secret));

  const QFileInfo file(keyring.fallbackPath(key));
  ASSERT_TRUE(file.exists());
  // The key cannot climb out of the keyring folder.
  EXPECT_TRUE(file.absoluteFilePath().startsWith(folder + QStringLiteral("/keyring/")));
  EXPECT_EQ(modeOf(file.absoluteFilePath()), 0600u);
  EXPECT_EQ(modeOf(file.absolutePath()), 0700u);

  awaitTask(keyring.write(key, QByteArray("second")));
  EXPECT_EQ(awaitTask(keyring.read(key)), std::optional<QByteArray>(QByteArray("second")));
  awaitTask(keyring.remove(key));
  EXPECT_EQ(awaitTask(keyring.read(key)), std::nullopt);
  EXPECT_FALSE(QFileInfo::exists(file.absoluteFilePath()));
}

TEST(Keyring, WithoutAKeyringServiceSecretsStillKeep) {
  // Tests run with no Secret Service on their private session, as in CI:
  // the automatic keyring falls back to its files.
  const QString folder = test::freshDir(QStringLiteral("keyring-auto"));
  Keyring keyring(QStringLiteral("zarizo-test-auto"), folder, Keyring::Backend::Automatic, 3000);
  const QString key = QStringLiteral("cache-key");
  awaitTask(keyring.write(key, QByteArray("k1")));
  EXPECT_EQ(awaitTask(keyring.read(key)), std::optional<QByteArray>(QByteArray("k1")));
  awaitTask(keyring.remove(key));
  EXPECT_EQ(awaitTask(keyring.read(key)), std::nullopt);
}
