#include "platform/store/database_thread.h"
#include "platform/store/store_error.h"
#include "support/await_task.h"
#include "support/test_env.h"
#include "worker.h"

#include <QCoreApplication>
#include <QThread>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

using namespace zarizo;
using namespace zarizo::store;

namespace {

Migration kvMigration() {
  Migration m;
  m.schemaVersion = 1;
  m.onCreate = [](Database &db) {
    db.execute(QStringLiteral("CREATE TABLE kv (k TEXT PRIMARY KEY, v TEXT)"));
  };
  return m;
}

std::unique_ptr<DatabaseThread> makeThread(const char *name) {
  const QString path = test::freshDir(QLatin1String(name)) + QStringLiteral("/kv.sqlite");
  return std::make_unique<DatabaseThread>(QStringLiteral("db"),
                                          [path] { return Database::openAndMigrate(path, kvMigration()); });
}

} // namespace

TEST(DatabaseThread, RunsJobsInOrderOffTheUiThreadAndReturnsValues) {
  auto thread = makeThread("order");
  DbConnection connection = thread->connection();
  QFuture<QThread *> where = connection.post([](Database &) { return QThread::currentThread(); });
  for (int i = 0; i < 50; ++i)
    connection.post([i](Database &db) {
      db.execute(QStringLiteral("INSERT OR REPLACE INTO kv VALUES ('last', ?)"), {QString::number(i)});
    });
  const QString last = awaitFuture(connection.post([](Database &db) {
    return db.select(QStringLiteral("SELECT v FROM kv WHERE k = 'last'")).front().text(0);
  }));
  EXPECT_EQ(last, QStringLiteral("49"));
  EXPECT_NE(awaitFuture(where), QCoreApplication::instance()->thread());
}

TEST(DatabaseThread, AJobsExceptionReachesTheCallerWithItsType) {
  auto thread = makeThread("errors");
  QFuture<void> failing = thread->connection().post(
      [](Database &db) { db.execute(QStringLiteral("INSERT INTO nowhere VALUES (1)")); });
  EXPECT_THROW(awaitFuture(failing), StoreError);
  QFuture<int> custom = thread->connection().post([](Database &) -> int { throw std::out_of_range("mine"); });
  EXPECT_THROW(awaitFuture(custom), std::out_of_range);
}

TEST(DatabaseThread, WorkersWaitForResultsButTheUiThreadMayNot) {
  auto thread = makeThread("blocking");
  DbConnection connection = thread->connection();
  EXPECT_THROW(connection.call([](Database &) { return 1; }), StoreThreadError);
  const int answer = onWorker([&] {
    connection.call([](Database &db) { db.execute(QStringLiteral("INSERT INTO kv VALUES ('a', 'b')")); });
    return connection.call(
        [](Database &db) { return int(db.select(QStringLiteral("SELECT * FROM kv")).size()); });
  });
  EXPECT_EQ(answer, 1);
}

TEST(DatabaseThread, AClosedThreadRefusesNewJobs) {
  auto thread = makeThread("closed");
  DbConnection connection = thread->connection();
  thread.reset();
  EXPECT_THROW(awaitFuture(connection.post([](Database &) { return 1; })), StoreError);
}
