#include "platform/host/method_channel.h"

#include <QHash>

namespace zarizo {

namespace {
QHash<QString, MethodHandler> &handlers() {
  static QHash<QString, MethodHandler> map;
  return map;
}
} // namespace

MethodResult MethodChannel::invokeMethod(const QString &method, const QVariant &arguments) const {
  auto it = handlers().constFind(name_);
  if (it == handlers().constEnd() || !*it)
    return MethodResult::error(QStringLiteral("MISSING_PLUGIN"),
                               QStringLiteral("No handler for channel %1").arg(name_));
  return (*it)(method, arguments);
}

void MethodChannel::setMethodCallHandler(MethodHandler handler) const {
  if (handler)
    handlers().insert(name_, std::move(handler));
  else
    handlers().remove(name_);
}

void MethodChannel::clearAllHandlers() {
  handlers().clear();
}

} // namespace zarizo
