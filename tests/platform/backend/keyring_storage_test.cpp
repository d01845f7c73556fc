#include "backend_test_support.h"

#include "platform/backend/keyring_session_storage.h"
#include "platform/keyring/keyring.h"
#include "support/test_env.h"

#include <QDir>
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

// A keyring service that runs but refuses every write and holds nothing (a
// locked collection).
class LockedKeychain final : public KeychainAccess {
public:
  QCoro::Task<bool> present() override { co_return true; }
  void start(Op op, const QString &, const QString &, const QByteArray &, const QString &,
             std::function<void(Answer)> done) override {
    Answer answer;
    answer.status = op == Op::Write ? Status::Refused : op == Op::Read ? Status::NotFound : Status::Done;
    done(answer);
  }
};

TEST_F(KeyringStorage, ASessionALockedKeyringRefusedHoldsForThisRunAndIsNeverWrittenInTheClear) {
  const QString folder = freshDir(QStringLiteral("locked-keyring"));
  auto keyring =
      std::make_shared<Keyring>(QStringLiteral("zarizo-tests"), folder, Keyring::Backend::Automatic, 5000,
                                std::make_shared<LockedKeychain>());
  BackendOptions options;
  options.url = fake_->url();
  options.anonKey = fake_->anonKey();
  options.sessionStorage = std::make_shared<KeyringSessionStorage>(keyring);
  BackendClient &first = BackendClient::initialize(options);
  run(first.waitUntilReady());
  const QString userId = signIn(first, QStringLiteral("lock@example.com")).user.id();
  const QString key = first.auth().storageKey();

  options.sessionStorage = std::make_shared<KeyringSessionStorage>(keyring);
  BackendClient &second = BackendClient::initialize(options);
  run(second.waitUntilReady());
  ASSERT_TRUE(second.auth().currentSession());
  EXPECT_EQ(second.auth().currentUser()->id(), userId);
  EXPECT_FALSE(QFileInfo::exists(keyring->fallbackPath(key)));
  EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
  BackendClient::disposeInstance();
  drainEvents();
}

} // namespace
} // namespace zarizo::test
