#pragma once

#include "platform/state/notifier.h"

#include <QWidget>

#include <functional>

namespace zarizo {

class ContainerSwitcher;
class ExampleApp;
class SplashQuitKeys;

// The splash until the first container is ready, then the application root
// inside the current container. Follows the signed-in flag: a new container
// is built for each change, and the one it replaces is disposed after the
// first frame drawn with the new one.
class RootContainerHost : public QWidget {
  Q_OBJECT
public:
  explicit RootContainerHost(ContainerSwitcher *switcher, QWidget *parent = nullptr);
  ~RootContainerHost() override;

  ExampleApp *app() const { return app_; }
  bool showsSplash() const;
  ContainerSwitcher *switcher() const { return switcher_; }
  // Runs once, right after the application root's first frame.
  void setFirstFrameHook(std::function<void()> hook);

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void onCurrentChanged();
  void watchFrames();
  void followSplash();
  ContainerSwitcher *switcher_;
  ExampleApp *app_ = nullptr;
  QPixmap splash_;
  Subscription authSubscription_;
  bool retirePending_ = false;
  std::function<void()> firstFrameHook_;
  // Quits on the platform's Quit keys while the splash shows.
  SplashQuitKeys *splashQuitKeys_ = nullptr;
};

} // namespace zarizo
