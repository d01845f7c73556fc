#pragma once

#include <QString>

#include <stdexcept>

namespace zarizo::store {

// A failed open, statement or migration. `code` is SQLite's primary result
// code (0 when the failure did not come from SQLite itself).
class StoreError : public std::runtime_error {
public:
  StoreError(int code, const QString &message);

  int code() const { return code_; }
  // The file is not a database or its pages are damaged: such a file is moved
  // aside rather than retried forever.
  bool isUnreadable() const;

private:
  int code_;
};

// Raised when SQL is attempted on the UI thread: every statement belongs on
// the database thread, so this is a programming error, reported loudly.
class StoreThreadError : public std::logic_error {
public:
  using std::logic_error::logic_error;
};

// Throws StoreThreadError when called on the application's main thread.
void requireOffMainThread(const char *what);

} // namespace zarizo::store
