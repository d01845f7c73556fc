/*
 * Serves one SQLite connection from a thread of its own, running posted jobs one at a time in the
 * order they were queued. A job travels as a queued call to an object living on that thread, where
 * the connection is opened on demand and handed to it. A job reports its failure by returning it,
 * and damage found that way makes the server set the file aside. Shutdown is queued behind the
 * waiting jobs, and later ones are answered with an error.
 */
#include "platform/store/database_thread.h"

#include "platform/store/store_error.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QtDebug>

#include <mutex>

namespace zarizo::store {
namespace detail {

class DatabaseServer {
public:
  DatabaseServer(QString name, DatabaseThread::Opener opener) : opener_(std::move(opener)) {
    thread_ = new QThread;
    thread_->setObjectName(name);
    receiver_ = new QObject;
    receiver_->moveToThread(thread_);
    thread_->start();
  }

  void post(Job job) {
    // Held across both the check and the queueing, so no job can land behind the closing step that
    // deletes receiver_.
    std::lock_guard lock(mutex_);
    if (stopped_) {
      (void)job(nullptr, std::make_exception_ptr(StoreError(0, QStringLiteral("the database is closed"))));
      return;
    }
    QMetaObject::invokeMethod(
        receiver_, [this, job = std::move(job)] { run(job); }, Qt::QueuedConnection);
  }

  void run(const Job &job) {
    Database *db = nullptr;
    std::exception_ptr openError;
    try {
      db = database();
    } catch (...) {
      // The next job tries again: the folder may have become writable.
      openError = std::current_exception();
    }
    // Called even when opening failed, with a null db, so that the job can pass openError on to
    // its future.
    std::exception_ptr failure = job(db, openError);
    if (!failure || openError)
      return;
    try {
      std::rethrow_exception(failure);
    } catch (const StoreError &error) {
      dropIfUnreadable(error);
    } catch (...) {
    }
  }

  // Jobs report their own failures through their promise; this only sees
  // damage found after opening, so the next job starts on a fresh file.
  void dropIfUnreadable(const StoreError &error) {
    if (!error.isUnreadable() || !db_)
      return;
    const QString path = db_->path();
    // Closed before the rename; the empty db_ also makes the next job call opener_ again.
    db_.reset();
    try {
      const QString kept = Database::moveAside(path);
      qWarning().noquote() << QStringLiteral("store: %1 is damaged (%2); kept it as %3 and started a new one")
                                  .arg(path, QString::fromUtf8(error.what()), kept);
    } catch (const StoreError &moveError) {
      qWarning("store: %s", moveError.what());
    }
  }

  Database *database() {
    if (!db_)
      db_ = opener_();
    return db_.get();
  }

  void stop() {
    {
      std::lock_guard lock(mutex_);
      if (stopped_)
        return;
      stopped_ = true;
      // Queued after every job already posted: they all run before the
      // connection closes.
      QMetaObject::invokeMethod(
          receiver_,
          [this] {
            db_.reset();
            delete receiver_;
            receiver_ = nullptr;
            QThread::currentThread()->quit();
          },
          Qt::QueuedConnection);
    }
    // Waits with the mutex released: a job still running may itself post, and would otherwise
    // block here forever.
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
  }

  bool isCurrentThread() const { return QThread::currentThread() == thread_; }
  QThread *thread() const { return thread_; }

private:
  DatabaseThread::Opener opener_;
  std::unique_ptr<Database> db_;
  QThread *thread_ = nullptr;
  QObject *receiver_ = nullptr;
  std::mutex mutex_;
  bool stopped_ = false;
};

void postJob(const std::shared_ptr<DatabaseServer> &server, Job job) {
  // A default-constructed DbConnection has no server; running the job here with an error finishes
  // its future instead of leaving it pending.
  if (!server) {
    (void)job(nullptr, std::make_exception_ptr(StoreError(0, QStringLiteral("no database connection"))));
    return;
  }
  server->post(std::move(job));
}

bool onServerThread(const std::shared_ptr<DatabaseServer> &server) {
  return server && server->isCurrentThread();
}

Database *serverDatabase(const std::shared_ptr<DatabaseServer> &server) {
  return server->database();
}

void requireBlockingAllowed() {
  const QCoreApplication *app = QCoreApplication::instance();
  // Without an application object there is no UI thread to protect, so waiting is allowed.
  if (app && QThread::currentThread() == app->thread())
    throw StoreThreadError("the UI thread must not wait for the database");
}

} // namespace detail

DatabaseThread::DatabaseThread(QString name, Opener opener)
    : server_(std::make_shared<detail::DatabaseServer>(std::move(name), std::move(opener))) {}

DatabaseThread::~DatabaseThread() {
  // Handles may keep the server alive longer, so the thread is ended here rather than by the last
  // owner.
  server_->stop();
}

QThread *DatabaseThread::thread() const {
  return server_->thread();
}

} // namespace zarizo::store
