#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <QCoro/QCoroTask>

#include <coroutine>
#include <deque>
#include <functional>
#include <memory>

namespace zarizo {

// Runs asynchronous jobs one at a time, in the order they were added. A job
// that fails (or throws) does not stop the ones behind it. Jobs still
// waiting when the queue goes are never started.
class SerialTaskQueue {
public:
  template <class T> QCoro::Task<T> run(std::function<QCoro::Task<T>()> job) {
    std::shared_ptr<State> state = state_;
    // The awaiter holds a plain pointer: GCC 12 mishandles awaiter
    // temporaries that own something; the frame keeps the state alive.
    Turn turn{state.get()};
    co_await turn;
    struct Release {
      std::shared_ptr<State> state;
      ~Release() { state->next(); }
    } release{state};
    co_return co_await job();
  }

  bool busy() const { return state_->busy; }

private:
  struct State : std::enable_shared_from_this<State> {
    bool busy = false;
    std::deque<std::coroutine_handle<>> waiting;
    bool alive = true;
    void next() {
      if (waiting.empty()) {
        busy = false;
        return;
      }
      const std::coroutine_handle<> handle = waiting.front();
      waiting.pop_front();
      // Resumed from the event loop, so a long queue never nests deeply.
      std::weak_ptr<State> weak = weak_from_this();
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [weak, handle] {
            if (auto s = weak.lock(); s && s->alive)
              handle.resume();
          },
          Qt::QueuedConnection);
    }
  };
  struct Turn {
    State *state;
    bool await_ready() {
      if (state->busy)
        return false;
      state->busy = true;
      return true;
    }
    void await_suspend(std::coroutine_handle<> handle) { state->waiting.push_back(handle); }
    void await_resume() {}
  };

public:
  ~SerialTaskQueue() { state_->alive = false; }

private:
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace zarizo
