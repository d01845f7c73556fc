#include "features/common/controls/foreground_watcher.h"

#include <QGuiApplication>

namespace zarizo {

ForegroundWatcher::ForegroundWatcher(QObject *owner, Callback callback)
    : QObject(owner), callback_(std::move(callback)) {
  if (callback_)
    callback_(true, true);
  if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
    connect(app, &QGuiApplication::applicationStateChanged, this,
            &ForegroundWatcher::onApplicationStateChanged);
}

void ForegroundWatcher::onApplicationStateChanged(Qt::ApplicationState state) {
  if (state == Qt::ApplicationActive)
    resume();
  else
    pause();
}

void ForegroundWatcher::resume() {
  if (foreground_)
    return;
  foreground_ = true;
  if (callback_)
    callback_(true, false);
}

void ForegroundWatcher::pause() {
  if (!foreground_)
    return;
  foreground_ = false;
  if (callback_)
    callback_(false, false);
}

} // namespace zarizo

#include "moc_foreground_watcher.cpp"
