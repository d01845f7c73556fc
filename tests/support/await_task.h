#pragma once

#include <QFuture>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

// Blocks a test on a task, running the event loop meanwhile; the task's
// exception is raised again here (QCoro::waitFor alone would never return).
template <class T> T awaitTask(QCoro::Task<T> task) {
  std::exception_ptr failure;
  if constexpr (std::is_void_v<T>) {
    QCoro::waitFor([](QCoro::Task<T> t, std::exception_ptr &f) -> QCoro::Task<void> {
      try {
        co_await t;
      } catch (...) {
        f = std::current_exception();
      }
    }(std::move(task), failure));
    if (failure)
      std::rethrow_exception(failure);
  } else {
    std::optional<T> result;
    QCoro::waitFor([](QCoro::Task<T> t, std::optional<T> &r, std::exception_ptr &f) -> QCoro::Task<void> {
      try {
        r.emplace(co_await t);
      } catch (...) {
        f = std::current_exception();
      }
    }(std::move(task), result, failure));
    if (failure)
      std::rethrow_exception(failure);
    return std::move(*result);
  }
}

template <class T> T awaitFuture(QFuture<T> future) {
  return awaitTask([](QFuture<T> f) -> QCoro::Task<T> { co_return co_await f; }(future));
}
