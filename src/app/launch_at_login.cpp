#include "app/launch_at_login.h"

#include "platform/host/method_channel.h"

#include <QVariantMap>

#include <stdexcept>

namespace zarizo::LaunchAtLogin {

namespace {
MethodChannel channel() {
  return MethodChannel(QStringLiteral("launch_at_login"));
}
void set(bool value) {
  channel().invokeMethod(QStringLiteral("launchAtLoginSetEnabled"),
                         QVariantMap{{QStringLiteral("setEnabledValue"), value}});
}
} // namespace

bool isEnabled() {
  const MethodResult answer = channel().invokeMethod(QStringLiteral("launchAtLoginIsEnabled"));
  if (!answer.isSuccess() || answer.value.metaType().id() != QMetaType::Bool)
    throw std::runtime_error("launch at login: the host did not answer a boolean");
  return answer.value.toBool();
}

void enable() {
  if (!isEnabled())
    set(true);
}

void disable() {
  if (isEnabled())
    set(false);
}

} // namespace zarizo::LaunchAtLogin
