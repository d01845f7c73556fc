#pragma once

#include "platform/state/notifier.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace zarizo {

class ProviderContainer;
class Ref;
template <class T> class Provider;

class ProviderBase {
public:
  ProviderBase(std::string name, bool autoDispose) : name_(std::move(name)), autoDispose_(autoDispose) {}
  virtual ~ProviderBase() = default;
  ProviderBase(const ProviderBase &) = delete;
  ProviderBase &operator=(const ProviderBase &) = delete;

  const std::string &name() const { return name_; }
  bool autoDispose() const { return autoDispose_; }

private:
  std::string name_;
  bool autoDispose_;
};

// What a provider's factory gets: access to other providers of the same
// container and to the lifetime of the value being made.
class Ref {
public:
  template <class T> std::shared_ptr<T> read(const Provider<T> &provider);
  template <class T, class L> void listen(const Provider<T> &provider, L &&listener);
  void onDispose(std::function<void()> fn) { disposers_.push_back(std::move(fn)); }
  // Keeps an auto-dispose value alive for the rest of the container's life.
  void keepAlive() { keepAlive_ = true; }
  ProviderContainer &container() { return *container_; }

private:
  friend class ProviderContainer;
  explicit Ref(ProviderContainer *container) : container_(container) {}
  ProviderContainer *container_;
  std::vector<std::function<void()>> disposers_;
  std::vector<Subscription> subscriptions_;
  bool keepAlive_ = false;
};

// A provider: declared once (usually `inline const`), created in a container
// on first read, kept until the container is disposed (or, for auto-dispose
// providers, until its last listener goes).
template <class T> class Provider : public ProviderBase {
public:
  using Factory = std::function<std::shared_ptr<T>(Ref &)>;
  Provider(std::string name, Factory factory, bool autoDispose = false)
      : ProviderBase(std::move(name), autoDispose), factory_(std::move(factory)) {}
  std::shared_ptr<T> create(Ref &ref) const { return factory_(ref); }

private:
  Factory factory_;
};

template <class T> Provider(std::string, std::function<std::shared_ptr<T>(Ref &)>, bool) -> Provider<T>;

// A family of providers keyed by value: family(key) is the same provider for
// equal keys.
template <class T, class K> class Family {
public:
  using Factory = std::function<std::shared_ptr<T>(Ref &, const K &)>;
  Family(std::string name, Factory factory, bool autoDispose = false)
      : name_(std::move(name)), factory_(std::move(factory)), autoDispose_(autoDispose) {}

  const Provider<T> &operator()(const K &key) const {
    auto it = members_.find(key);
    if (it == members_.end()) {
      auto factory = factory_;
      auto provider = std::make_unique<Provider<T>>(
          name_, [factory, key](Ref &ref) { return factory(ref, key); }, autoDispose_);
      it = members_.emplace(key, std::move(provider)).first;
    }
    return *it->second;
  }

private:
  std::string name_;
  Factory factory_;
  bool autoDispose_;
  mutable std::map<K, std::unique_ptr<Provider<T>>> members_;
};

class ProviderContainer {
public:
  ProviderContainer();
  ~ProviderContainer();
  ProviderContainer(const ProviderContainer &) = delete;
  ProviderContainer &operator=(const ProviderContainer &) = delete;

  template <class T> std::shared_ptr<T> read(const Provider<T> &provider) {
    return std::static_pointer_cast<T>(
        element(provider, [&](Ref &ref) {
          return std::static_pointer_cast<void>(
              std::const_pointer_cast<std::remove_const_t<T>>(provider.create(ref)));
        }).value);
  }

  // The value when the provider was already created in this container, else null.
  template <class T> std::shared_ptr<T> readIfExists(const Provider<T> &provider) const {
    auto it = elements_.find(&provider);
    return it == elements_.end() ? nullptr : std::static_pointer_cast<T>(it->second->value);
  }

  bool exists(const ProviderBase &provider) const { return elements_.count(&provider) > 0; }

  // Listens to a provider whose value is a Notifier<S>: the listener gets
  // (previous, next) on every change. Keeps an auto-dispose provider alive
  // while the subscription lives.
  template <class T, class L>
  Subscription listen(const Provider<T> &provider, L &&listener, bool fireImmediately = false) {
    auto value = read(provider);
    Element &el = *elements_.at(&provider);
    ++el.listeners;
    Subscription inner = value->listen(std::forward<L>(listener), fireImmediately);
    auto holder = std::make_shared<Subscription>(std::move(inner));
    std::weak_ptr<bool> alive = alive_;
    const ProviderBase *key = &provider;
    return Subscription([this, alive, key, holder] {
      holder->cancel();
      if (alive.lock())
        releaseListener(key);
    });
  }

  // Drops a provider's value (running its disposers); the next read makes a new one.
  void invalidate(const ProviderBase &provider);

  void onDispose(std::function<void()> fn) { disposers_.push_back(std::move(fn)); }
  void dispose();
  bool isDisposed() const { return disposed_; }
  std::size_t size() const { return elements_.size(); }

private:
  friend class ContainerRef;
  struct Element {
    std::shared_ptr<void> value;
    std::unique_ptr<Ref> ref;
    int listeners = 0;
    std::uint64_t order = 0;
  };
  Element &element(const ProviderBase &provider, const std::function<std::shared_ptr<void>(Ref &)> &make);
  void releaseListener(const ProviderBase *provider);
  void destroy(const ProviderBase *provider);

  std::unordered_map<const ProviderBase *, std::unique_ptr<Element>> elements_;
  std::vector<const ProviderBase *> creating_;
  std::vector<std::function<void()>> disposers_;
  std::shared_ptr<bool> alive_;
  std::uint64_t nextOrder_ = 0;
  bool disposed_ = false;
};

// A container as held by what may outlive it (a controller a screen still
// holds, reading it again after a wait): its reads answer nothing once the
// container is disposed, also after it was freed. Without a container it is
// null: the signed-out readers fall back to their sample values then.
class ContainerRef {
public:
  ContainerRef() = default;
  // Implicit: readers are handed the container they are made in.
  ContainerRef(ProviderContainer *container)
      : container_(container), alive_(container && !container->isDisposed() ? container->alive_ : nullptr) {}

  bool isNull() const { return container_ == nullptr; }
  // Given a container that is still in use.
  explicit operator bool() const { return live() != nullptr; }

  template <class T> std::shared_ptr<T> read(const Provider<T> &provider) const {
    ProviderContainer *container = live();
    return container ? container->read(provider) : nullptr;
  }
  template <class T> std::shared_ptr<T> readIfExists(const Provider<T> &provider) const {
    ProviderContainer *container = live();
    return container ? container->readIfExists(provider) : nullptr;
  }
  // The container while it is in use, else null.
  ProviderContainer *live() const {
    // The flag goes at dispose, before the container's memory does.
    const std::shared_ptr<bool> alive = alive_.lock();
    return alive && !container_->isDisposed() ? container_ : nullptr;
  }

private:
  ProviderContainer *container_ = nullptr;
  std::weak_ptr<bool> alive_;
};

template <class T> std::shared_ptr<T> Ref::read(const Provider<T> &provider) {
  return container_->read(provider);
}

template <class T, class L> void Ref::listen(const Provider<T> &provider, L &&listener) {
  subscriptions_.push_back(container_->listen(provider, std::forward<L>(listener)));
}

class ProviderCycleError : public std::logic_error {
public:
  using std::logic_error::logic_error;
};

} // namespace zarizo
