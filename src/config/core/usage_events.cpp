#include "config/core/usage_events.h"

namespace zarizo {

namespace {
std::function<void(const QString &, const QVariantMap &)> &sink() {
  static std::function<void(const QString &, const QVariantMap &)> fn;
  return fn;
}
} // namespace

void logUsageEvent(const QString &name, const QVariantMap &properties) {
  if (auto fn = sink()) {
    try {
      fn(name, properties);
    } catch (...) {
    }
  }
}

void setUsageEventSink(std::function<void(const QString &, const QVariantMap &)> fn) {
  sink() = std::move(fn);
}

} // namespace zarizo
