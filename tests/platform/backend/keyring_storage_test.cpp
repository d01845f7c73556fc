#include "backend_test_support.h"

#include "platform/backend/keyring_session_storage.h"
#include "platform/keyring/keyring.h"
#include "support/scripted_keychain.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSettings>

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

// The void keys as the platform preferences keep them: a file that every
// start opens anew.
class VoidsInFile final : public VoidedSessionKeys {
public:
  explicit VoidsInFile(const QString &path) : settings_(path, QSettings::IniFormat) {}
  bool contains(const QString &key) const override { return settings_.value(name(key)).toBool(); }
  QStringList keys() const override {
    settings_.beginGroup(QStringLiteral("voidedSessions"));
    const QStringList out = settings_.childKeys();
    settings_.endGroup();
    return out;
  }
  void add(const QString &key) override {
    settings_.setValue(name(key), true);
    settings_.sync();
  }
  void remove(const QString &key) override {
    settings_.remove(name(key));
    settings_.sync();
  }

private:
  static QString name(const QString &key) { return QStringLiteral("voidedSessions/") + key; }
  mutable QSettings settings_;
};

// The backend client's log lines while alive.
class BackendLines {
public:
  BackendLines() : previous_(qInstallMessageHandler(&BackendLines::keep)) { lines().clear(); }
  ~BackendLines() { qInstallMessageHandler(previous_); }
  int count(const QString &part) const {
    QMutexLocker lock(&mutex());
    return int(lines().filter(part).size());
  }
  QString all() const {
    QMutexLocker lock(&mutex());
    return lines().join(QLatin1Char('\n'));
  }

private:
  static void keep(QtMsgType, const QMessageLogContext &context, const QString &text) {
    if (!context.category || QLatin1String(context.category) != QLatin1String("zarizo.backend"))
      return;
    QMutexLocker lock(&mutex());
    lines() << text;
  }
  static QStringList &lines() {
    static QStringList list;
    return list;
  }
  static QMutex &mutex() {
    static QMutex m;
    return m;
  }
  QtMessageHandler previous_;
};

using Status = KeychainAccess::Status;

// How the log tells each way a keyring can fail: one that did not answer
// within its time-out may still do what it was asked; a refusal will not.
struct KeyringFault {
  const char *name;
  std::optional<Status> answer; // nullopt: no answer at all
  const char *logged;
};
constexpr KeyringFault kKeyringFaults[] = {
    {"no answer", std::nullopt, "the keyring did not answer in time to "},
    {"refusal", Status::Refused, "the keyring refused to "},
    {"unknown error", Status::Failed, "the keyring could not "},
};

// Signed out while the keyring does not take the session's removal: no
// later start is signed in with it (also when the process ended before the
// keyring answered), each start asks the keyring again to remove it until
// it does, and a new sign-in under the same key is kept as before. The
// session itself never goes into the preferences.
TEST_F(KeyringStorage, ASignOutTheKeyringDidNotTakeNeverComesBack) {
  for (const KeyringFault &fault : kKeyringFaults) {
    SCOPED_TRACE(fault.name);
    const QString folder =
        freshDir(QStringLiteral("voided-") + QString::fromLatin1(fault.name).replace(' ', '-'));
    const QString prefs = folder + QStringLiteral("/prefs.ini");
    auto keychain = std::make_shared<ScriptedKeychain>();
    keychain->readsAhead = true;
    QString key;
    // One start of the program: its keyring and preferences opened anew
    // over what the machine keeps, the session's key read ahead as the
    // program does before its window is made.
    const auto start = [&] {
      auto keyring = std::make_shared<Keyring>(QStringLiteral("zarizo-tests"), folder,
                                               Keyring::Backend::Automatic, 200, keychain);
      if (!key.isEmpty())
        keyring->readAhead(key);
      return makeClient(
          std::make_shared<KeyringSessionStorage>(keyring, std::make_shared<VoidsInFile>(prefs)));
    };
    const QString removalFailed = QString::fromLatin1(fault.logged) + QStringLiteral("remove the session");
    BackendLines log;
    QStringList secrets;
    {
      auto client = start();
      const AuthSession session = signIn(*client, QStringLiteral("void@example.com"));
      secrets << session.accessToken << session.refreshToken;
      key = client->auth().storageKey();
      ASSERT_EQ(keychain->held.count(key), 1u);
      keychain->script = {fault.answer};
      run(client->auth().signOut());
      EXPECT_FALSE(client->auth().currentSession());
    }
    ASSERT_EQ(keychain->held.count(key), 1u) << "the keyring took the removal after all";
    EXPECT_EQ(log.count(removalFailed), 1) << log.all().toStdString();

    // The next start, the keyring still not taking the removal: signed out.
    keychain->script = {fault.answer};
    {
      auto client = start();
      EXPECT_FALSE(client->auth().currentSession());
      EXPECT_TRUE(QTest::qWaitFor([&] { return log.count(removalFailed) == 2; }, 5000))
          << log.all().toStdString();
    }
    EXPECT_EQ(keychain->held.count(key), 1u);
    EXPECT_TRUE(VoidsInFile(prefs).contains(key));

    // Once the keyring answers, the start that finds the key void removes it.
    {
      auto client = start();
      EXPECT_FALSE(client->auth().currentSession());
      EXPECT_TRUE(QTest::qWaitFor([&] { return keychain->held.count(key) == 0; }, 5000));
      EXPECT_TRUE(QTest::qWaitFor([&] { return !VoidsInFile(prefs).contains(key); }, 5000));
      signIn(*client, QStringLiteral("void@example.com"));
    }
    {
      auto client = start();
      ASSERT_TRUE(client->auth().currentSession());
      EXPECT_EQ(client->auth().currentUser()->email().value_or(QString()),
                QStringLiteral("void@example.com"));
    }
    QFile file(prefs);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    for (const QString &secret : secrets)
      EXPECT_FALSE(text.contains(secret.toUtf8()));
  }
}

// A sign-out voids every key the client removed, the sign-in's code
// verifier beside the session. Signed in again, the session's key is valid
// once more; what the keyring still holds under the other void keys goes
// with the next start's first read.
TEST_F(KeyringStorage, TheFirstReadRemovesWhatTheOtherVoidKeysStillHold) {
  const QString folder = freshDir(QStringLiteral("voided-others"));
  const QString prefs = folder + QStringLiteral("/prefs.ini");
  const QString session = QStringLiteral("sb-test-auth-token");
  const QString verifier = session + QStringLiteral("-code-verifier");
  auto keychain = std::make_shared<ScriptedKeychain>();
  keychain->held[session] = "the new session";
  keychain->held[verifier] = "an old verifier";
  VoidsInFile(prefs).add(verifier);
  auto keyring = std::make_shared<Keyring>(QStringLiteral("zarizo-tests"), folder,
                                           Keyring::Backend::Automatic, 200, keychain);
  KeyringSessionStorage storage(keyring, std::make_shared<VoidsInFile>(prefs));
  EXPECT_EQ(run(storage.getItem(session)), std::optional<QString>(QStringLiteral("the new session")));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !keychain->held.count(verifier); }, 5000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return VoidsInFile(prefs).keys().isEmpty(); }, 5000));
  EXPECT_EQ(keychain->held.count(session), 1u);
}

// A keyring that does not answer the start's read within its time-out is
// told apart in the log from one that refuses it; either way the start is
// signed out and the stored session is left in the keyring as it is.
TEST_F(KeyringStorage, AReadTheKeyringDidNotAnswerIsNotLoggedAsARefusal) {
  const QString key = QStringLiteral("sb-test-auth-token");
  for (const KeyringFault &fault : kKeyringFaults) {
    SCOPED_TRACE(fault.name);
    auto keychain = std::make_shared<ScriptedKeychain>();
    keychain->held[key] = "{}";
    KeyringSessionStorage storage(std::make_shared<Keyring>(QStringLiteral("zarizo-tests"),
                                                            freshDir(QStringLiteral("read-fault")),
                                                            Keyring::Backend::Automatic, 100, keychain),
                                  std::make_shared<VoidsInFile>(freshDir(QStringLiteral("read-fault-prefs")) +
                                                                QStringLiteral("/p.ini")));
    keychain->script = {fault.answer};
    BackendLines log;
    EXPECT_EQ(run(storage.getItem(key)), std::nullopt);
    for (const KeyringFault &other : kKeyringFaults)
      EXPECT_EQ(log.count(QString::fromLatin1(other.logged) + QStringLiteral("read the session")),
                &other == &fault ? 1 : 0)
          << log.all().toStdString();
    EXPECT_EQ(keychain->held.count(key), 1u);
    EXPECT_EQ(std::count(keychain->asked.begin(), keychain->asked.end(), KeychainAccess::Op::Remove), 0);
  }
}

} // namespace
} // namespace zarizo::test
