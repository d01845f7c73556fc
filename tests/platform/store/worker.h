#pragma once

#include <exception>
#include <thread>
#include <type_traits>

// Runs fn on a thread of its own and waits: the store refuses the UI thread.
template <class F> auto onWorker(F fn) {
  using R = std::invoke_result_t<F &>;
  std::exception_ptr failure;
  if constexpr (std::is_void_v<R>) {
    std::thread([&] {
      try {
        fn();
      } catch (...) {
        failure = std::current_exception();
      }
    }).join();
    if (failure)
      std::rethrow_exception(failure);
  } else {
    std::optional<R> result;
    std::thread([&] {
      try {
        result.emplace(fn());
      } catch (...) {
        failure = std::current_exception();
      }
    }).join();
    if (failure)
      std::rethrow_exception(failure);
    return std::move(*result);
  }
}
