#pragma once

#include <QCoro/QCoroTask>

#include <memory>

namespace zarizo {

// Runs a controller's call on its own while keeping the controller alive.
template <class C, class T> QCoro::Task<void> holding(std::shared_ptr<C> owner, QCoro::Task<T> task) {
  co_await std::move(task);
  (void)owner;
}

// Starts call on the controller when it exists; nothing waits for it.
template <class C, class F> void startOn(std::shared_ptr<C> controller, F call) {
  if (controller) {
    auto task = holding(controller, call(*controller));
    (void)task;
  }
}

} // namespace zarizo
