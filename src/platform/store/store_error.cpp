/*
 * Builds the store's exception and keeps SQL off the UI thread.
 */
#include "platform/store/store_error.h"

#include <QCoreApplication>
#include <QThread>
#include <QtDebug>

#include <sqlite3.h>

namespace zarizo::store {

StoreError::StoreError(int code, const QString &message)
    : std::runtime_error(message.toStdString()), code_(code) {}

bool StoreError::isUnreadable() const {
  // Extended codes carry the primary code in their low byte: 267 (SQLITE_CORRUPT_VTAB) gives 11,
  // SQLITE_CORRUPT.
  const int primary = code_ & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

void requireOffMainThread(const char *what) {
  // Without an application object there is no thread to compare with, and the call passes.
  const QCoreApplication *app = QCoreApplication::instance();
  if (app && QThread::currentThread() == app->thread()) {
    qCritical("store: %s attempted on the UI thread", what);
    throw StoreThreadError(std::string("SQL must not run on the UI thread: ") + what);
  }
}

} // namespace zarizo::store
