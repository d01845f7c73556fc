#pragma once

#include <QCoro/QCoroTask>

#include <optional>
#include <utility>

namespace zarizo::test {

// Runs a task to its end while the event loop turns (so real sockets answer).
template <class T> QCoro::Task<void> storeApiResult(QCoro::Task<T> task, std::optional<T> &out) {
  out.emplace(co_await std::move(task));
}
template <class T> T runTask(QCoro::Task<T> task) {
  std::optional<T> out;
  QCoro::waitFor(storeApiResult(std::move(task), out));
  return std::move(*out);
}

} // namespace zarizo::test
