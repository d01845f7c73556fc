#pragma once

#include <QObject>

#include <functional>

namespace zarizo {

// Reports when the application comes to the foreground or goes to the
// background: (true, true) once at creation, whatever the real state, then
// (true, false) on each return and (false, false) on each departure.
class ForegroundWatcher : public QObject {
  Q_OBJECT
public:
  using Callback = std::function<void(bool isForeground, bool isInitial)>;
  ForegroundWatcher(QObject *owner, Callback callback);

  bool isForeground() const { return foreground_; }
  // What the application's state changes drive; public for tests.
  void onApplicationStateChanged(Qt::ApplicationState state);

private:
  void resume();
  void pause();
  Callback callback_;
  bool foreground_ = true;
};

} // namespace zarizo
