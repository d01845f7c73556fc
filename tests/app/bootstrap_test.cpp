#include "app/bootstrap.h"
#include "config/core/asset_bundle.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QMutex>

#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace zarizo;

namespace {
template <class T> T runSync(QCoro::Task<T> task) {
  return QCoro::waitFor(std::move(task));
}

// Runs a task that may throw; answers the error text, or nothing.
template <class T> std::optional<std::string> failureOf(QCoro::Task<T> task) {
  try {
    awaitTask(std::move(task));
  } catch (const std::exception &e) {
    return e.what();
  }
  return std::nullopt;
}
} // namespace

TEST(Bootstrap, TheShippedSequenceHasItsStepsInOrder) {
  QStringList names;
  for (const auto &step : defaultBootstrapSteps())
    names << step.name;
  EXPECT_EQ(names, (QStringList{"debug switch", "version check", "error handler", "folders", "old database",
                                "package information", "launch at login", "keep splash", "messaging services",
                                "repaint nudge", "media playback", "configuration", "google sign-in",
                                "http clients"}));
}

TEST(Bootstrap, RunsStepsInOrderThenBuildsTheContainer) {
  QStringList ran;
  std::vector<BootstrapStep> steps;
  for (const char *name : {"a", "b", "c"})
    steps.push_back({QString::fromLatin1(name), [&ran, name]() -> QCoro::Task<void> {
                       ran << QString::fromLatin1(name);
                       co_return;
                     }});
  auto container =
      runSync(runBootstrap(std::move(steps), [&]() -> QCoro::Task<std::shared_ptr<ProviderContainer>> {
        ran << QStringLiteral("container");
        co_return std::make_shared<ProviderContainer>();
      }));
  EXPECT_NE(container, nullptr);
  EXPECT_EQ(ran, (QStringList{"a", "b", "c", "container"}));
}

TEST(Bootstrap, AFailedStepEndsTheSequenceAndNoContainerIsBuilt) {
  QStringList ran;
  std::vector<BootstrapStep> steps{
      {QStringLiteral("a"),
       [&]() -> QCoro::Task<void> {
         ran << "a";
         co_return;
       }},
      {QStringLiteral("configuration"),
       [&]() -> QCoro::Task<void> {
         ran << "configuration";
         throw std::runtime_error("assets/config/config.json: required key \"supabaseUrl\" is missing");
         co_return;
       }},
      {QStringLiteral("c"),
       [&]() -> QCoro::Task<void> {
         ran << "c";
         co_return;
       }},
  };
  bool built = false;
  const auto error =
      failureOf(runBootstrap(std::move(steps), [&]() -> QCoro::Task<std::shared_ptr<ProviderContainer>> {
        built = true;
        co_return std::shared_ptr<ProviderContainer>();
      }));
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->find("supabaseUrl"), std::string::npos);
  EXPECT_EQ(ran, (QStringList{"a", "configuration"}));
  EXPECT_FALSE(built);
}

TEST(MoveOldDatabaseFile, MovesOnlyTheFileOfTheCurrentSwitch) {
  const QString docs = test::freshDir(QStringLiteral("docs"));
  const QString support = test::freshDir(QStringLiteral("support"));
  auto write = [](const QString &path, const QByteArray &bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  };
  write(docs + "/zarizo.sqlite", "old");
  write(docs + "/zarizo_debug.sqlite", "old debug");
  write(support + "/zarizo_debug.sqlite", "current debug");

  EXPECT_TRUE(moveOldDatabaseFile(docs, support, true));
  EXPECT_FALSE(QFile::exists(docs + "/zarizo_debug.sqlite"));
  EXPECT_TRUE(QFile::exists(docs + "/zarizo.sqlite"));
  QFile moved(support + "/zarizo_debug.sqlite");
  ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
  EXPECT_EQ(moved.readAll(), QByteArray("old debug"));
  EXPECT_FALSE(moveOldDatabaseFile(docs, support, true));
}

namespace {

// A configuration file the deployment got wrong. An empty text means no
// file at all.
struct BadConfiguration {
  const char *name;
  QByteArray text;
  // What the one log line must name besides the file.
  const char *named;
};

QByteArray configWithout(const char *key) {
  QFile shipped(test::sourcePath(QStringLiteral("assets/config/config.json")));
  EXPECT_TRUE(shipped.open(QIODevice::ReadOnly));
  QByteArray text = shipped.readAll();
  const QByteArray line = QByteArray("\"") + key + "\":";
  const int at = text.indexOf(line);
  EXPECT_GE(at, 0);
  text.remove(at, text.indexOf('\n', at) - at + 1);
  return text;
}

// Test names say which case it is.
void PrintTo(const BadConfiguration &c, std::ostream *os) {
  *os << c.name;
}

const BadConfiguration kBadConfigurations[] = {
    {"missing", QByteArray(), "missing"},
    {"notJson", QByteArray("{\"supabaseUrl\": \"https://x.invalid\","), "not valid JSON"},
    {"keyMissing", configWithout("supabaseAnonKey"), "supabaseAnonKey"},
};

QMutex g_logMutex;
QStringList g_log;
void captureLog(QtMsgType type, const QMessageLogContext &, const QString &message) {
  if (type == QtDebugMsg || type == QtInfoMsg)
    return;
  QMutexLocker lock(&g_logMutex);
  g_log << message;
}

class BadConfigurationTest : public ::testing::TestWithParam<BadConfiguration> {
protected:
  void SetUp() override {
    shippedRoot_ = AssetBundle::instance().root();
    const QString root = test::freshDir(QStringLiteral("assets-") + QString::fromLatin1(GetParam().name));
    if (!GetParam().text.isEmpty()) {
      QDir(root).mkpath(QStringLiteral("config"));
      QFile file(root + QStringLiteral("/config/config.json"));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(GetParam().text);
    }
    AssetBundle::instance().setRoot(root);
    g_log.clear();
    previous_ = qInstallMessageHandler(captureLog);
  }
  void TearDown() override {
    qInstallMessageHandler(previous_);
    AssetBundle::instance().setRoot(shippedRoot_);
  }
  QString shippedRoot_;
  QtMessageHandler previous_ = nullptr;
};

// The version check only looks for a release feed: a configuration it
// can't read leaves the check out and the sequence going.
TEST_P(BadConfigurationTest, TheVersionCheckStepGoesOn) {
  for (auto &step : defaultBootstrapSteps()) {
    if (step.name != QLatin1String("version check"))
      continue;
    EXPECT_EQ(failureOf(step.run()), std::nullopt);
    return;
  }
  FAIL() << "no version check step";
}

// The sequence stops at the configuration step, no container is built, and
// exactly one line names the step, the file and what is wrong with it.
TEST_P(BadConfigurationTest, TheSequenceStopsAtTheConfigurationStepWithOneLine) {
  bool built = false;
  const auto error = failureOf(
      runBootstrap(defaultBootstrapSteps(), [&]() -> QCoro::Task<std::shared_ptr<ProviderContainer>> {
        built = true;
        co_return std::make_shared<ProviderContainer>();
      }));
  ASSERT_TRUE(error.has_value());
  EXPECT_FALSE(built);
  ASSERT_EQ(g_log.size(), 1) << g_log.join(QStringLiteral(" | ")).toStdString();
  const QString line = g_log.front();
  EXPECT_TRUE(line.contains(QStringLiteral("stopped at configuration"))) << line.toStdString();
  EXPECT_TRUE(line.contains(QStringLiteral("assets/config/config.json"))) << line.toStdString();
  EXPECT_TRUE(line.contains(QString::fromLatin1(GetParam().named))) << line.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Configurations, BadConfigurationTest, ::testing::ValuesIn(kBadConfigurations),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

namespace {
// The rows of table t, read through a connection of our own.
QStringList namesIn(const QString &path) {
  QStringList names;
  sqlite3 *db = nullptr;
  if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) ==
      SQLITE_OK) {
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name FROM t ORDER BY name", -1, &statement, nullptr) == SQLITE_OK)
      while (sqlite3_step(statement) == SQLITE_ROW)
        names << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
  }
  sqlite3_close_v2(db);
  return names;
}

void exec(sqlite3 *db, const char *sql) {
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
}
} // namespace

// An old database left by a process that ended without a checkpoint: its
// last commits live only in the -wal file, which must move with it; and a
// log beside the file it replaces must not be applied to the moved one.
TEST(MoveOldDatabaseFile, CommitsStillInTheWriteAheadLogMoveWithTheFile) {
  const QString work = test::freshDir(QStringLiteral("wal-move-work"));
  const QString docs = test::freshDir(QStringLiteral("wal-move-docs"));
  const QString support = test::freshDir(QStringLiteral("wal-move-support"));
  const QString live = work + "/zarizo.sqlite";
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open(QFile::encodeName(live).constData(), &db), SQLITE_OK);
  exec(db, "PRAGMA journal_mode=WAL");
  exec(db, "PRAGMA wal_autocheckpoint=0");
  exec(db, "CREATE TABLE t(name TEXT)");
  exec(db, "INSERT INTO t VALUES ('in the log only')");
  // What the old process left on disk, taken while it still ran.
  for (const char *suffix : {"", "-wal", "-shm"})
    ASSERT_TRUE(QFile::copy(live + suffix, docs + "/zarizo.sqlite" + suffix)) << suffix;
  sqlite3_close(db);
  // A log of another database beside the file being replaced.
  {
    QFile stale(support + "/zarizo.sqlite-wal");
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write(QByteArray(4096, 'x'));
  }

  EXPECT_TRUE(moveOldDatabaseFile(docs, support, false));
  EXPECT_EQ(namesIn(support + "/zarizo.sqlite"), QStringList{QStringLiteral("in the log only")});
  for (const char *suffix : {"", "-wal", "-shm"})
    EXPECT_FALSE(QFile::exists(docs + "/zarizo.sqlite" + suffix)) << suffix;
}
