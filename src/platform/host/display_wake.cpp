#include "platform/host/display_wake.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace zarizo {

namespace {

constexpr const char *kScreenSaverService = "org.freedesktop.ScreenSaver";
constexpr const char *kScreenSaverPath = "/org/freedesktop/ScreenSaver";
constexpr const char *kScreenSaverInterface = "org.freedesktop.ScreenSaver";

class ScreenSaverService : public DisplayWakeService {
public:
  void inhibit(const QString &reason, std::function<void(std::optional<uint>)> done) override {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
      done(std::nullopt);
      return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(QLatin1String(kScreenSaverService), QLatin1String(kScreenSaverPath),
                                       QLatin1String(kScreenSaverInterface), QStringLiteral("Inhibit"));
    call << QCoreApplication::applicationName() << reason;
    // Asynchronous: a desktop without the service answers with an error,
    // and a slow one must not stall the player.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 3000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [done = std::move(done)](QDBusPendingCallWatcher *w) {
                       QDBusPendingReply<uint> reply = *w;
                       w->deleteLater();
                       done(reply.isError() ? std::nullopt : std::optional<uint>(reply.value()));
                     });
  }

  void uninhibit(uint cookie) override {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
      return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(QLatin1String(kScreenSaverService), QLatin1String(kScreenSaverPath),
                                       QLatin1String(kScreenSaverInterface), QStringLiteral("UnInhibit"));
    call << cookie;
    bus.call(call, QDBus::NoBlock);
  }
};

} // namespace

std::shared_ptr<DisplayWakeService> desktopDisplayWakeService() {
  static const auto service = std::make_shared<ScreenSaverService>();
  return service;
}

DisplayWakeLock::DisplayWakeLock(QString reason, std::shared_ptr<DisplayWakeService> service)
    : reason_(std::move(reason)), service_(service ? std::move(service) : desktopDisplayWakeService()) {}

DisplayWakeLock::~DisplayWakeLock() {
  state_->wanted = false;
  sync();
}

void DisplayWakeLock::setHeld(bool held) {
  if (state_->wanted == held)
    return;
  state_->wanted = held;
  sync();
}

void DisplayWakeLock::sync() {
  State &s = *state_;
  if (!s.wanted && s.cookie) {
    service_->uninhibit(*s.cookie);
    s.cookie.reset();
  }
  if (!s.wanted || s.cookie || s.asking)
    return;
  s.asking = true;
  // The answer may come after the lock is gone: it reaches the state, not
  // the lock, and lets go of a hold nobody wants any more.
  std::weak_ptr<State> weak = state_;
  std::shared_ptr<DisplayWakeService> service = service_;
  service_->inhibit(reason_, [weak, service](std::optional<uint> cookie) {
    const auto state = weak.lock();
    if (!state) {
      if (cookie)
        service->uninhibit(*cookie);
      return;
    }
    state->asking = false;
    if (!cookie)
      return;
    if (state->wanted)
      state->cookie = cookie;
    else
      service->uninhibit(*cookie);
  });
}

} // namespace zarizo
