#include "app/root_container_host.h"

#include "app/container_switcher.h"
#include "app/example_app.h"
#include "config/core/asset_bundle.h"
#include "config/core/global_notifiers.h"
#include "config/theme/theme_context.h"
#include "platform/host/startup_trace.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPainter>
#include <QTimer>

namespace zarizo {

// The shell's menu bar holds the Quit action and its keys, and it is not
// there (or hidden under the splash) until the first screens are ready:
// meanwhile, and through a keyring that keeps the start waiting, the
// platform's Quit keys would do nothing. Qt hands a key press to the
// window's widgets only when no shortcut took it, so a press watched here
// quits exactly when nothing else would, and never makes the keys ambiguous
// for a Quit action that is active.
class SplashQuitKeys : public QObject {
public:
  explicit SplashQuitKeys(QWidget *root) : QObject(root), root_(root) {}

  void setWatching(bool on) {
    if (on == watching_)
      return;
    watching_ = on;
    if (on)
      qApp->installEventFilter(this);
    else
      qApp->removeEventFilter(this);
  }
  ~SplashQuitKeys() override { setWatching(false); }

  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() != QEvent::KeyPress || !static_cast<QKeyEvent *>(event)->matches(QKeySequence::Quit))
      return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != root_->window())
      return false;
    QCoreApplication::quit();
    return true;
  }

private:
  QWidget *root_;
  bool watching_ = false;
};

RootContainerHost::RootContainerHost(ContainerSwitcher *switcher, QWidget *parent)
    : QWidget(parent), switcher_(switcher) {
  switcher_->setParent(this);
  setAttribute(Qt::WA_OpaquePaintEvent);
  const QString name = ThemeContext::isDarkMode() ? QStringLiteral("assets/app_icon/splash-dark.gif")
                                                  : QStringLiteral("assets/app_icon/splash.gif");
  splash_.load(AssetBundle::instance().filePath(name));
  splashQuitKeys_ = new SplashQuitKeys(this);
  followSplash();
  connect(switcher_, &ContainerSwitcher::currentChanged, this, &RootContainerHost::onCurrentChanged);
  authSubscription_ =
      authStateListenable().listen([this](bool, bool next) { switcher_->onSignedInChanged(next); });
  switcher_->start();
}

RootContainerHost::~RootContainerHost() {
  qApp->removeEventFilter(this);
  authSubscription_.cancel();
  delete app_;
  app_ = nullptr;
}

bool RootContainerHost::showsSplash() const {
  return !app_ || app_->waitingForPreferences();
}

void RootContainerHost::followSplash() {
  splashQuitKeys_->setWatching(showsSplash());
}

void RootContainerHost::onCurrentChanged() {
  if (!app_) {
    app_ = new ExampleApp(this);
    connect(app_, &ExampleApp::waitingForPreferencesChanged, this, [this] {
      followSplash();
      update();
    });
    app_->setGeometry(rect());
    app_->show();
  }
  app_->setContainer(switcher_->current());
  StartupTrace::mark(QStringLiteral("application root on its container"));
  followSplash();
  if (switcher_->hasReplaced()) {
    retirePending_ = true;
    watchFrames();
    app_->update();
    // Without a visible window no frame comes; retire on the next turn.
    if (!isVisible())
      QTimer::singleShot(0, this, [this] {
        retirePending_ = false;
        switcher_->retireReplaced();
      });
  }
  update();
}

bool RootContainerHost::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() != QEvent::Paint || !app_ || (!retirePending_ && !firstFrameHook_))
    return false;
  auto *widget = qobject_cast<QWidget *>(watched);
  if (!widget || (widget != app_ && !app_->isAncestorOf(widget)))
    return false;
  if (firstFrameHook_ && !app_->waitingForPreferences()) {
    // Start-up measurements end at the first frame of the application root.
    auto hook = std::move(firstFrameHook_);
    firstFrameHook_ = nullptr;
    QTimer::singleShot(0, this, hook);
  }
  if (retirePending_) {
    retirePending_ = false;
    // After this frame is on screen, the old container goes.
    QTimer::singleShot(0, this, [this] { switcher_->retireReplaced(); });
  }
  if (!firstFrameHook_)
    qApp->removeEventFilter(this);
  return false;
}

void RootContainerHost::setFirstFrameHook(std::function<void()> hook) {
  firstFrameHook_ = std::move(hook);
  watchFrames();
}

void RootContainerHost::watchFrames() {
  // A frame of the root is any paint below it: opaque children keep the root
  // itself from being painted. Watched only while something waits for one.
  qApp->removeEventFilter(this);
  qApp->installEventFilter(this);
}

void RootContainerHost::paintEvent(QPaintEvent *) {
  // Whatever the root leaves unpainted shows the surface, never what an
  // earlier frame left there; the splash stays until the application root
  // has its preferences.
  QPainter p(this);
  p.fillRect(rect(), AppTheme::colorSchemeFor(ThemeContext::brightness()).surface);
  if (app_ && !app_->waitingForPreferences())
    return;
  if (!splash_.isNull()) {
    const QSize size = splash_.size().scaled(200, 200, Qt::KeepAspectRatio);
    QRect target(QPoint(0, 0), size);
    target.moveCenter(rect().center());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(target, splash_);
  }
}

void RootContainerHost::resizeEvent(QResizeEvent *) {
  if (app_)
    app_->setGeometry(rect());
}

} // namespace zarizo

#include "moc_root_container_host.cpp"
