#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>

namespace zarizo {

// Usage events go through one routine; analytics installs the sender. Never
// waited for, never fails the caller.
void logUsageEvent(const QString &name, const QVariantMap &properties = {});
void setUsageEventSink(std::function<void(const QString &, const QVariantMap &)> sink);

} // namespace zarizo
