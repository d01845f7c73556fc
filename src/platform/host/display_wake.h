#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zarizo {

// The desktop service that keeps the display on: a hold answers a cookie
// later (or never), and a cookie lets the hold go.
struct DisplayWakeService {
  virtual ~DisplayWakeService() = default;
  // Asks for a hold; done gets the cookie, or nothing when the desktop
  // refused or has no such service.
  virtual void inhibit(const QString &reason, std::function<void(std::optional<uint>)> done) = 0;
  virtual void uninhibit(uint cookie) = 0;
};

// The session bus's org.freedesktop.ScreenSaver; a no-op without a bus or
// without the service.
std::shared_ptr<DisplayWakeService> desktopDisplayWakeService();

// Keeps the display from dimming or locking while held (a video playing).
// Holding twice asks once; a hold released before the desktop answered is
// let go as soon as the cookie arrives, so none is ever left behind.
class DisplayWakeLock {
public:
  explicit DisplayWakeLock(QString reason, std::shared_ptr<DisplayWakeService> service = {});
  ~DisplayWakeLock();
  DisplayWakeLock(const DisplayWakeLock &) = delete;
  DisplayWakeLock &operator=(const DisplayWakeLock &) = delete;

  void setHeld(bool held);
  bool isHeld() const { return state_->wanted; }

private:
  struct State {
    bool wanted = false;
    bool asking = false;
    std::optional<uint> cookie;
  };
  void sync();
  QString reason_;
  std::shared_ptr<DisplayWakeService> service_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace zarizo
