#pragma once

#include <functional>
#include <map>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace zarizo {

template <class T, class = void> struct HasEquality : std::false_type {};
template <class T>
struct HasEquality<T, std::void_t<decltype(std::declval<const T &>() == std::declval<const T &>())>>
    : std::true_type {};

// A handle on a listener registration. Cancels on destruction; safe to
// outlive what it listens to.
class Subscription {
public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  Subscription(Subscription &&other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
  Subscription &operator=(Subscription &&other) noexcept {
    if (this != &other) {
      cancel();
      cancel_ = std::exchange(other.cancel_, nullptr);
    }
    return *this;
  }
  Subscription(const Subscription &) = delete;
  Subscription &operator=(const Subscription &) = delete;
  ~Subscription() { cancel(); }

  void cancel() {
    if (auto c = std::exchange(cancel_, nullptr))
      c();
  }
  bool active() const { return bool(cancel_); }

private:
  std::function<void()> cancel_;
};

// An observable value. Every change republishes a whole new value; listeners
// get the previous and the next one. Setting a value equal to the current one
// notifies nobody.
template <class S> class Notifier {
public:
  using Listener = std::function<void(const S &previous, const S &next)>;

  Notifier() : alive_(std::make_shared<Listeners>()) {}
  explicit Notifier(S initial) : state_(std::move(initial)), alive_(std::make_shared<Listeners>()) {}
  virtual ~Notifier() = default;
  Notifier(const Notifier &) = delete;
  Notifier &operator=(const Notifier &) = delete;

  const S &state() const { return state_; }
  const S &value() const { return state_; }

  void setState(S next) {
    if constexpr (HasEquality<S>::value) {
      if (next == state_)
        return;
    }
    S previous = std::exchange(state_, std::move(next));
    notify(previous);
  }
  void setValue(S next) { setState(std::move(next)); }

  Subscription listen(Listener listener, bool fireImmediately = false) {
    const int id = alive_->next++;
    alive_->map.emplace(id, std::make_shared<Listener>(std::move(listener)));
    if (fireImmediately)
      (*alive_->map.at(id))(state_, state_);
    std::weak_ptr<Listeners> weak = alive_;
    return Subscription([weak, id] {
      if (auto listeners = weak.lock())
        listeners->map.erase(id);
    });
  }

  std::size_t listenerCount() const { return alive_->map.size(); }

protected:
  void notify(const S &previous) {
    // Copy first: a listener may cancel itself or others while we iterate.
    // One cancelled meanwhile (its owner destroyed by an earlier listener)
    // is not called, and nothing is once the notifier itself is gone.
    const std::shared_ptr<Listeners> listeners = alive_;
    std::vector<std::pair<int, std::shared_ptr<Listener>>> current;
    current.reserve(listeners->map.size());
    for (auto &[id, l] : listeners->map)
      current.emplace_back(id, l);
    const S *state = &state_;
    for (auto &[id, l] : current) {
      if (listeners.use_count() == 1)
        return;
      if (!listeners->map.count(id))
        continue;
      (*l)(previous, *state);
    }
  }
  S state_{};

private:
  struct Listeners {
    int next = 0;
    std::map<int, std::shared_ptr<Listener>> map;
  };
  std::shared_ptr<Listeners> alive_;
};

// Plain observable values that live outside every container.
template <class T> using ValueNotifier = Notifier<T>;

} // namespace zarizo
