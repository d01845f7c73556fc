#pragma once

#include "platform/host/desktop_notifications.h"

#include <stdexcept>
#include <vector>

namespace zarizo::test {

// Stands in for the desktop's notification service: keeps what was shown
// and every badge set, can refuse, and clicks on demand. Installed as the
// process-wide instance for its lifetime.
class RecordingDesktopNotifications final : public DesktopNotifications {
public:
  RecordingDesktopNotifications() { DesktopNotifications::setInstance(this); }
  ~RecordingDesktopNotifications() override { DesktopNotifications::setInstance(nullptr); }

  bool initialize() override {
    ++initialized;
    return true;
  }
  void show(const DesktopNotification &notification) override {
    if (refuse)
      throw std::runtime_error("refused");
    shown.push_back(notification);
  }
  void setBadge(int count) override { badges.push_back(count); }

  // As if the user clicked the notification.
  void click(const DesktopNotification &notification) { tapped(notification.payload); }

  std::vector<DesktopNotification> shown;
  std::vector<int> badges;
  int initialized = 0;
  bool refuse = false;
};

} // namespace zarizo::test
