#include "backend_test_support.h"

#include "platform/backend/keyring_session_storage.h"
#include "platform/keyring/keyring.h"
#include "support/test_env.h"

#include <QFileInfo>

namespace zarizo::test {
namespace {

using KeyringStorage = BackendTest;

TEST_F(KeyringStorage, TheSessionSurvivesARestartInTheKeyringFallback) {
  const QString folder = freshDir(QStringLiteral("keyring"));
  auto storageOver = [&] {
    return std::make_shared<KeyringSessionStorage>(
        std::make_shared<Keyring>(QStringLiteral("zarizo-tests"), folder, Keyring::Backend::FileOnly));
  };
  QString userId;
  QString key;
  {
    auto client = makeClient(storageOver());
    userId = signIn(*client, QStringLiteral("kay@example.com")).user.id();
    key = client->auth().storageKey();
  }
  auto keyring =
      std::make_shared<Keyring>(QStringLiteral("zarizo-tests"), folder, Keyring::Backend::FileOnly);
  const QFileInfo file(keyring->fallbackPath(key));
  ASSERT_TRUE(file.exists());
  EXPECT_FALSE(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther));

  auto restarted = makeClient(storageOver());
  ASSERT_TRUE(restarted->auth().currentSession());
  EXPECT_EQ(restarted->auth().currentUser()->id(), userId);
  run(restarted->auth().signOut());
  EXPECT_FALSE(QFileInfo::exists(keyring->fallbackPath(key)));
}

} // namespace
} // namespace zarizo::test
