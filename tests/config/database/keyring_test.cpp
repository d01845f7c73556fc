#include "config/database/local_db.h"
#include "platform/crypto/at_rest_cipher.h"
#include "platform/keyring/keyring.h"
#include "support/await_task.h"
#include "support/scripted_keychain.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace zarizo;
using zarizo::test::ScriptedKeychain;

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

namespace {

QByteArray storedPref(LocalDb &db) {
  const auto row = awaitTask(db.getCacheRow(cache::prefKey()));
  return row ? row->value : QByteArray();
}

} // namespace

// The keyring holds the key of a sealed "pref" and then, at a later start,
// does not answer, refuses or fails: the record must be neither read as
// missing, nor replaced, nor sealed under a new key; once the keyring answers
// again the same record opens.
TEST(KeyringOutage, ASealedRecordWaitsForTheKeyringInsteadOfGettingANewKey) {
  using Status = KeychainAccess::Status;
  struct Case {
    const char *name;
    std::optional<Status> answer;
  };
  const Case cases[] = {
      {"timeout", std::nullopt},
      {"refusal", Status::Refused},
      {"unknown error", Status::Failed},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QString folder =
        test::freshDir(QStringLiteral("outage-") + QString::fromLatin1(c.name).replace(' ', '-'));
    const QString path = folder + QStringLiteral("/zarizo.sqlite");
    auto keychain = std::make_shared<ScriptedKeychain>();
    const QString original = QStringLiteral(R"({"mail_o_auths":[{"email":"a@x.test"}]})");
    {
      auto keyring = std::make_shared<Keyring>(QStringLiteral("zarizo-test"), folder,
                                               Keyring::Backend::Automatic, 200, keychain);
      LocalDb first(path, keyring);
      awaitTask(first.computeCacheWithDatabaseWithArg({{cache::prefKey(), original}}));
      awaitTask(first.flushCache());
    }
    ASSERT_EQ(keychain->writes, 1);

    int notices = 0;
    KeyValueCache::setKeyringOutageNotice([&](const QString &) { ++notices; });
    auto keyring = std::make_shared<Keyring>(QStringLiteral("zarizo-test"), folder,
                                             Keyring::Backend::Automatic, 200, keychain);
    LocalDb next(path, keyring);
    const QByteArray sealed = storedPref(next);
    ASSERT_FALSE(sealed.isEmpty());

    // Two reads and a write while the keyring is out.
    keychain->script = {c.answer, c.answer, c.answer};
    EXPECT_THROW(awaitTask(next.computeFetchWithDatabaseWithArg({cache::prefKey()})), KeyringError);
    EXPECT_THROW(awaitTask(next.computeFetchWithDatabaseWithArg({cache::prefKey()})), KeyringError);
    awaitTask(next.computeCacheWithDatabaseWithArg(
        {{cache::prefKey(), QStringLiteral("{}")}, {QStringLiteral("tasks"), QStringLiteral("[1]")}}));
    EXPECT_THROW(awaitTask(next.flushCache()), KeyringError);
    EXPECT_EQ(storedPref(next), sealed);
    EXPECT_EQ(keychain->writes, 1);
    EXPECT_EQ(notices, 1);
    // What does not need the key is written all the same.
    const auto tasks = awaitTask(next.computeFetchWithDatabaseWithArg({QStringLiteral("tasks")}));
    ASSERT_EQ(tasks.size(), 1u);

    // Later success: the key kept all along still opens the record sealed
    // before the outage, and the write held back meanwhile is stored under
    // it (a read writes what is queued for its keys first).
    ASSERT_TRUE(keychain->script.empty());
    ASSERT_EQ(keychain->held.size(), 1u);
    EXPECT_EQ(crypto::open(keychain->held.begin()->second, sealed, QByteArrayLiteral("cache_model/pref")),
              original.toUtf8());
    const auto read = awaitTask(next.computeFetchWithDatabaseWithArg({cache::prefKey()}));
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read.front().value, QStringLiteral("{}"));
    EXPECT_NE(storedPref(next), sealed);
    EXPECT_EQ(keychain->writes, 1);
    KeyValueCache::setKeyringOutageNotice(nullptr);
  }
}

// A keyring that runs but has no key while a sealed record exists (the key
// went missing): no new key is made over the record.
TEST(KeyringOutage, NoNewKeyIsMadeWhileASealedRecordExists) {
  const QString folder = test::freshDir(QStringLiteral("outage-missing-key"));
  const QString path = folder + QStringLiteral("/zarizo.sqlite");
  auto keychain = std::make_shared<ScriptedKeychain>();
  auto keyring = std::make_shared<Keyring>(QStringLiteral("zarizo-test"), folder, Keyring::Backend::Automatic,
                                           200, keychain);
  {
    LocalDb first(path, keyring);
    awaitTask(first.computeCacheWithDatabaseWithArg({{cache::prefKey(), QStringLiteral("{\"a\":1}")}}));
    awaitTask(first.flushCache());
  }
  keychain->held.clear();
  LocalDb next(path, keyring);
  const QByteArray sealed = storedPref(next);
  EXPECT_THROW(awaitTask(next.computeFetchWithDatabaseWithArg({cache::prefKey()})), KeyringError);
  awaitTask(next.computeCacheWithDatabaseWithArg({{cache::prefKey(), QStringLiteral("{}")}}));
  EXPECT_THROW(awaitTask(next.flushCache()), KeyringError);
  EXPECT_EQ(storedPref(next), sealed);
  EXPECT_EQ(keychain->writes, 1);
}

// Each failing answer of the keyring itself, and the file fallback only when
// no keyring service runs.
TEST(KeyringOutage, OnlyAMissingServiceFallsBackToTheFiles) {
  using Status = KeychainAccess::Status;
  struct Case {
    const char *name;
    std::optional<Status> answer;
    bool throws;
  };
  const Case cases[] = {
      {"timeout", std::nullopt, true},         {"refusal", Status::Refused, true},
      {"unknown error", Status::Failed, true}, {"no service", Status::NoService, false},
      {"not found", Status::NotFound, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto keychain = std::make_shared<ScriptedKeychain>();
    Keyring keyring(QStringLiteral("zarizo-test"), test::freshDir(QStringLiteral("outage-read")),
                    Keyring::Backend::Automatic, 100, keychain);
    keychain->script = {c.answer};
    if (c.throws)
      EXPECT_THROW(awaitTask(keyring.read(QStringLiteral("k"))), KeyringError);
    else
      EXPECT_EQ(awaitTask(keyring.read(QStringLiteral("k"))), std::nullopt);
    // Later success is seen: a failure is not remembered.
    keychain->held[QStringLiteral("k")] = "v";
    if (c.answer != Status::NoService) {
      EXPECT_EQ(awaitTask(keyring.read(QStringLiteral("k"))), std::optional<QByteArray>("v"));
    }
  }
}

// A secret read ahead (before the start's window is made) is the answer of
// the first read of its key, and the keyring is not asked again for it; a
// write before that read drops it; a read ahead that never comes back is a
// keyring that did not answer, not a missing secret.
TEST(KeyringReadAhead, TheFirstReadTakesTheAnswerReadAhead) {
  const QString key = QStringLiteral("session");
  // A keychain that reads ahead, and a keyring over it in a folder of its own.
  const auto aheadKeyring = [](const char *folder, int timeoutMs) {
    auto keychain = std::make_shared<ScriptedKeychain>();
    keychain->readsAhead = true;
    auto keyring =
        std::make_unique<Keyring>(QStringLiteral("zarizo-test"), test::freshDir(QString::fromLatin1(folder)),
                                  Keyring::Backend::Automatic, timeoutMs, keychain);
    return std::make_pair(keychain, std::move(keyring));
  };
  {
    SCOPED_TRACE("read ahead, then read");
    auto [keychain, owned] = aheadKeyring("ahead-read", 5000);
    Keyring &keyring = *owned;
    keychain->held[key] = "token";
    keychain->held[QStringLiteral("other")] = "o";
    keyring.readAhead(key);
    // Another secret read first leaves the answer to its own key.
    EXPECT_EQ(awaitTask(keyring.read(QStringLiteral("other"))), std::optional<QByteArray>("o"));
    EXPECT_EQ(awaitTask(keyring.read(key)), std::optional<QByteArray>("token"));
    EXPECT_EQ(keychain->aheadReads, 1);
    EXPECT_EQ(keychain->reads(), 1);
    // Only once: the next read asks the keyring.
    keychain->held[key] = "newer";
    EXPECT_EQ(awaitTask(keyring.read(key)), std::optional<QByteArray>("newer"));
    EXPECT_EQ(keychain->reads(), 2);
  }
  {
    SCOPED_TRACE("a write before the read");
    auto [keychain, owned] = aheadKeyring("ahead-write", 5000);
    Keyring &keyring = *owned;
    keychain->held[key] = "old";
    keyring.readAhead(key);
    awaitTask(keyring.write(key, "new"));
    EXPECT_EQ(awaitTask(keyring.read(key)), std::optional<QByteArray>("new"));
    EXPECT_EQ(keychain->reads(), 1);
  }
  {
    SCOPED_TRACE("no answer");
    auto [keychain, owned] = aheadKeyring("ahead-hang", 100);
    Keyring &keyring = *owned;
    keychain->aheadHangs = true;
    keyring.readAhead(key);
    EXPECT_THROW(awaitTask(keyring.read(key)), KeyringUnavailable);
    // The keyring answers again later.
    keychain->held[key] = "token";
    EXPECT_EQ(awaitTask(keyring.read(key)), std::optional<QByteArray>("token"));
  }
}

namespace {
// The lines logged under the keyring's category while it lives.
struct KeyringLog {
  KeyringLog() {
    lines().clear();
    previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &context, const QString &text) {
      if (context.category && QLatin1String(context.category) == QLatin1String("zarizo.keyring"))
        lines() << text;
    });
  }
  ~KeyringLog() { qInstallMessageHandler(previous); }
  static QStringList &lines() {
    static QStringList list;
    return list;
  }
  QtMessageHandler previous;
};
} // namespace

// One line names the store the secrets of a service go to, the first time it
// is known: the keyring service, or the folder of the owner-only files.
TEST(KeyringStore, TheFirstUseLogsOneLineNamingTheStore) {
  KeyringLog log;
  const QString folder = test::freshDir(QStringLiteral("store-log"));
  {
    // No Secret Service on the tests' bus: the files.
    Keyring first(QStringLiteral("zarizo-log-files"), folder, Keyring::Backend::Automatic, 3000);
    Keyring second(QStringLiteral("zarizo-log-files"), folder, Keyring::Backend::Automatic, 3000);
    awaitTask(first.write(QStringLiteral("a"), "1"));
    awaitTask(first.read(QStringLiteral("a")));
    awaitTask(second.read(QStringLiteral("a")));
  }
  ASSERT_EQ(KeyringLog::lines().size(), 1) << KeyringLog::lines().join('\n').toStdString();
  EXPECT_TRUE(KeyringLog::lines().front().contains(folder + QStringLiteral("/keyring")))
      << KeyringLog::lines().front().toStdString();
  EXPECT_TRUE(KeyringLog::lines().front().contains(QStringLiteral("owner-only files")));

  KeyringLog::lines().clear();
  auto keychain = std::make_shared<ScriptedKeychain>();
  Keyring held(QStringLiteral("zarizo-log-keyring"), folder, Keyring::Backend::Automatic, 3000, keychain);
  awaitTask(held.write(QStringLiteral("a"), "1"));
  awaitTask(held.read(QStringLiteral("a")));
  ASSERT_EQ(KeyringLog::lines().size(), 1) << KeyringLog::lines().join('\n').toStdString();
  EXPECT_TRUE(KeyringLog::lines().front().contains(QStringLiteral("the system keyring")))
      << KeyringLog::lines().front().toStdString();
}

// The cache key and the sign-in session live in one folder, the data
// folder's "secrets"; a key an earlier version kept in the data folder
// itself is moved there (or into the keyring) on its first read, so the
// sealed record it opens stays readable.
TEST(KeyringStore, TheCacheKeyLivesInTheOneFolderAndAnEarlierOneMovesThere) {
  const QString folder = test::freshDir(QStringLiteral("one-folder"));
  const QString path = folder + QStringLiteral("/zarizo.sqlite");
  const QString original = QStringLiteral(R"({"mail_o_auths":[{"email":"a@x.test"}]})");
  const QString key = QStringLiteral("cache-key-zarizo");
  {
    LocalDb db(path);
    awaitTask(db.computeCacheWithDatabaseWithArg({{cache::prefKey(), original}}));
    awaitTask(db.flushCache());
  }
  const Keyring oneFolder(QStringLiteral("Zarizo"), Keyring::fallbackFolderIn(folder),
                          Keyring::Backend::FileOnly);
  EXPECT_EQ(Keyring::fallbackFolderIn(folder), folder + QStringLiteral("/secrets"));
  ASSERT_TRUE(QFile::exists(oneFolder.fallbackPath(key)));

  // As an earlier version left it: the key under the data folder.
  const Keyring earlier(QStringLiteral("Zarizo"), folder, Keyring::Backend::FileOnly);
  QDir().mkpath(QFileInfo(earlier.fallbackPath(key)).absolutePath());
  ASSERT_TRUE(QFile::rename(oneFolder.fallbackPath(key), earlier.fallbackPath(key)));
  auto keychain = std::make_shared<ScriptedKeychain>();
  auto keyring = std::make_shared<Keyring>(QStringLiteral("Zarizo"), Keyring::fallbackFolderIn(folder),
                                           Keyring::Backend::Automatic, 3000, keychain);
  keyring->setEarlierFallbackFolder(folder);
  LocalDb next(path, keyring);
  const auto read = awaitTask(next.computeFetchWithDatabaseWithArg({cache::prefKey()}));
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read.front().value, original);
  // Into the keyring that now runs.
  EXPECT_EQ(keychain->held.count(key), 1u);
  EXPECT_FALSE(QFile::exists(earlier.fallbackPath(key)));
}

// A keyring lists its items by label: each of ours says what it holds.
TEST(KeyringStore, TheCacheKeyIsLabelledWithWhatItIs) {
  const QString folder = test::freshDir(QStringLiteral("labelled"));
  auto keychain = std::make_shared<ScriptedKeychain>();
  auto keyring = std::make_shared<Keyring>(QStringLiteral("Zarizo"), Keyring::fallbackFolderIn(folder),
                                           Keyring::Backend::Automatic, 3000, keychain);
  LocalDb db(folder + QStringLiteral("/zarizo.sqlite"), keyring);
  awaitTask(db.computeCacheWithDatabaseWithArg({{cache::prefKey(), QStringLiteral("{}")}}));
  awaitTask(db.flushCache());
  ASSERT_EQ(keychain->labels.size(), 1u);
  EXPECT_EQ(
      keychain->labels.begin()->second,
      QStringLiteral("Zarizo key of the accounts and preferences in the local cache (cache-key-zarizo)"));
}

// Run by keyring_labels_test.sh on a bus of its own with a real, unlocked
// Secret Service (gnome-keyring): the secrets go into it, none onto disk,
// and the script reads their labels back from the keyring.
TEST(KeyringStore, ARealSecretServiceHoldsTheSecretsUnderTheirLabels) {
  if (!qEnvironmentVariableIsSet("ZARIZO_REAL_KEYRING"))
    GTEST_SKIP() << "run by keyring_labels_test.sh next to a keyring of its own";
  const QString folder = test::freshDir(QStringLiteral("real-keyring"));
  auto keyring = std::make_shared<Keyring>(QStringLiteral("zarizo-label-test"), folder,
                                           Keyring::Backend::Automatic, 20000);
  awaitTask(keyring->write(QStringLiteral("sb-session"), "token",
                           QStringLiteral("Zarizo sign-in session (sb-session)")));
  {
    LocalDb db(folder + QStringLiteral("/zarizo.sqlite"), keyring);
    awaitTask(db.computeCacheWithDatabaseWithArg({{cache::prefKey(), QStringLiteral("{}")}}));
    awaitTask(db.flushCache());
  }
  EXPECT_EQ(awaitTask(keyring->read(QStringLiteral("sb-session"))), std::optional<QByteArray>("token"));
  EXPECT_FALSE(QFile::exists(keyring->fallbackPath(QStringLiteral("sb-session"))));
  EXPECT_FALSE(QFile::exists(keyring->fallbackPath(QStringLiteral("cache-key-zarizo"))));
  // A later start reads the session ahead, off the UI thread, and its first
  // read takes that answer.
  Keyring later(QStringLiteral("zarizo-label-test"), folder, Keyring::Backend::Automatic, 20000);
  later.readAhead(QStringLiteral("sb-session"));
  EXPECT_EQ(awaitTask(later.read(QStringLiteral("sb-session"))), std::optional<QByteArray>("token"));
}
