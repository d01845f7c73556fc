#pragma once

#include "platform/store/database.h"

#include <QFuture>
#include <QPromise>

#include <exception>
#include <functional>
#include <memory>
#include <type_traits>

class QThread;

namespace zarizo::store {

namespace detail {
class DatabaseServer;
// Runs on the database thread; returns the failure it reported, if any.
using Job = std::function<std::exception_ptr(Database *db, std::exception_ptr openError)>;
void postJob(const std::shared_ptr<DatabaseServer> &server, Job job);
bool onServerThread(const std::shared_ptr<DatabaseServer> &server);
Database *serverDatabase(const std::shared_ptr<DatabaseServer> &server); // opens on first use
void requireBlockingAllowed();
} // namespace detail

// A handle to the database thread that any thread may hold and copy. Every
// exchange is a message: the job (with the values it captured by copy) is
// queued to the database thread, runs there against the one open
// connection, and its result (or its exception) travels back as a value.
// Jobs run one after another, so a job is never interleaved with another.
class DbConnection {
public:
  DbConnection() = default;
  explicit DbConnection(std::shared_ptr<detail::DatabaseServer> server) : server_(std::move(server)) {}

  bool isValid() const { return bool(server_); }

  // Queues fn(Database &) and returns a future of its result; the future
  // carries fn's exception when it throws.
  template <class F, class R = std::invoke_result_t<F &, Database &>> QFuture<R> post(F fn) const {
    auto promise = std::make_shared<QPromise<R>>();
    QFuture<R> future = promise->future();
    promise->start();
    detail::postJob(server_,
                    [promise, fn = std::move(fn)](Database *db, std::exception_ptr openError) mutable {
                      std::exception_ptr failure;
                      try {
                        if (openError)
                          std::rethrow_exception(openError);
                        if constexpr (std::is_void_v<R>)
                          fn(*db);
                        else
                          promise->addResult(fn(*db));
                      } catch (...) {
                        failure = std::current_exception();
                        promise->setException(failure);
                      }
                      promise->finish();
                      return failure;
                    });
    return future;
  }

  // Runs fn on the database thread and waits for it. For background workers
  // only: waiting on the UI thread is refused (StoreThreadError).
  template <class F, class R = std::invoke_result_t<F &, Database &>> R call(F fn) const {
    if (detail::onServerThread(server_))
      return fn(*detail::serverDatabase(server_));
    detail::requireBlockingAllowed();
    QFuture<R> future = post(std::move(fn));
    if constexpr (std::is_void_v<R>)
      future.waitForFinished();
    else
      return future.result();
  }

private:
  std::shared_ptr<detail::DatabaseServer> server_;
};

// The database thread: owns the one open connection to a file, opens it at
// the first job (creating or migrating it), and serves it to every client
// through DbConnection handles. Destroying it finishes the queued jobs,
// closes the connection and ends the thread.
class DatabaseThread {
public:
  using Opener = std::function<std::unique_ptr<Database>()>;

  DatabaseThread(QString name, Opener opener);
  ~DatabaseThread();
  DatabaseThread(const DatabaseThread &) = delete;
  DatabaseThread &operator=(const DatabaseThread &) = delete;

  DbConnection connection() const { return DbConnection(server_); }
  QThread *thread() const;

private:
  std::shared_ptr<detail::DatabaseServer> server_;
};

} // namespace zarizo::store
