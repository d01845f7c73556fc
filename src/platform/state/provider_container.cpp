#include "platform/state/provider_container.h"

#include <QTimer>

#include <algorithm>

namespace zarizo {

ProviderContainer::ProviderContainer() : alive_(std::make_shared<bool>(true)) {}

ProviderContainer::~ProviderContainer() {
  dispose();
}

ProviderContainer::Element &
ProviderContainer::element(const ProviderBase &provider,
                           const std::function<std::shared_ptr<void>(Ref &)> &make) {
  if (disposed_)
    throw std::logic_error("read from a disposed provider container: " + provider.name());
  auto it = elements_.find(&provider);
  if (it != elements_.end())
    return *it->second;
  if (std::find(creating_.begin(), creating_.end(), &provider) != creating_.end())
    throw ProviderCycleError("provider depends on itself: " + provider.name());
  creating_.push_back(&provider);
  auto el = std::make_unique<Element>();
  el->ref.reset(new Ref(this));
  try {
    el->value = make(*el->ref);
  } catch (...) {
    creating_.pop_back();
    for (auto &fn : el->ref->disposers_)
      fn();
    throw;
  }
  creating_.pop_back();
  el->order = nextOrder_++;
  Element &ref = *el;
  elements_.emplace(&provider, std::move(el));
  if (provider.autoDispose() && !ref.ref->keepAlive_) {
    // A value read without a listener goes once the current event is done.
    std::weak_ptr<bool> alive = alive_;
    const ProviderBase *key = &provider;
    QTimer::singleShot(0, [this, alive, key] {
      if (alive.lock())
        releaseListener(key);
    });
    ++ref.listeners; // balanced by the deferred release above
  }
  return ref;
}

void ProviderContainer::releaseListener(const ProviderBase *provider) {
  auto it = elements_.find(provider);
  if (it == elements_.end())
    return;
  Element &el = *it->second;
  el.listeners = std::max(0, el.listeners - 1);
  if (el.listeners == 0 && provider->autoDispose() && !el.ref->keepAlive_)
    destroy(provider);
}

void ProviderContainer::destroy(const ProviderBase *provider) {
  auto it = elements_.find(provider);
  if (it == elements_.end())
    return;
  std::unique_ptr<Element> el = std::move(it->second);
  elements_.erase(it);
  el->ref->subscriptions_.clear();
  for (auto &fn : el->ref->disposers_)
    fn();
  el->value.reset();
}

void ProviderContainer::invalidate(const ProviderBase &provider) {
  destroy(&provider);
}

void ProviderContainer::dispose() {
  if (disposed_)
    return;
  disposed_ = true;
  // Newest first, so that a value never outlives what it was made from.
  std::vector<std::pair<std::uint64_t, const ProviderBase *>> order;
  for (auto &[key, el] : elements_)
    order.emplace_back(el->order, key);
  std::sort(order.begin(), order.end(), [](auto &a, auto &b) { return a.first > b.first; });
  for (auto &[o, key] : order)
    destroy(key);
  alive_.reset();
  auto disposers = std::move(disposers_);
  for (auto &fn : disposers)
    fn();
}

} // namespace zarizo
