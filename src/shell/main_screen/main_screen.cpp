#include "shell/main_screen/main_screen.h"

#include "components/controls/first_paint/first_paint.h"
#include "components/controls/keyboard/app_focus.h"
#include "components/controls/overlay_host/fixed_overlay_host.h"
#include "config/core/global_notifiers.h"
#include "config/core/http_client_policy.h"
#include "config/core/providers.h"
#include "features/auth/application/auth_controller.h"
#include "features/common/analytics/log_event.h"
#include "features/common/controls/foreground_watcher.h"
#include "features/common/shell_hooks/main_screen_reactions.h"
#include "features/common/utils/audio_player.h"
#include "features/notification/application/notification_tap.h"
#include "features/preference/application/local_pref_controller.h"
#include "platform/host/package_info.h"
#include "platform/host/startup_trace.h"
#include "shell/main_screen/desktop_reset_button.h"
#include "shell/main_screen/desktop_scaffold.h"
#include "shell/main_screen/desktop_sidebar.h"
#include "shell/main_screen/desktop_title_bar.h"
#include "shell/main_screen/quick_link_widgets.h"
#include "shell/main_screen/shell_menu_bar.h"
#include "shell/main_screen/shell_popups.h"
#include "shell/main_screen/update_required_overlay.h"

#include <QPointer>
#include <QTimer>

namespace zarizo {

namespace {
std::shared_ptr<LocalPrefController> preferences() {
  ProviderContainer *container = currentContainer();
  return container ? container->readIfExists(localPrefControllerProvider) : nullptr;
}
} // namespace

QuickLinkStore userQuickLinks() {
  QuickLinkStore store;
  store.read = [] {
    ProviderContainer *container = currentContainer();
    if (!container)
      return QList<QuickLink>{};
    if (std::shared_ptr<AuthController> auth = container->readIfExists(authControllerProvider))
      if (const std::optional<QList<QuickLink>> &links = auth->state().quickLinks)
        return *links;
    // The device's list only until the user's record has one.
    if (const std::shared_ptr<LocalPrefController> prefs = preferences())
      if (const LocalPrefEntity *record = prefs->current(); record && record->quickLinks)
        return *record->quickLinks;
    return QList<QuickLink>{};
  };
  store.write = [](QList<QuickLink> links) {
    ProviderContainer *container = currentContainer();
    std::shared_ptr<AuthController> auth =
        container ? container->readIfExists(authControllerProvider) : nullptr;
    if (!auth || !isSignedIn())
      return;
    UserEntity user = auth->state();
    user.quickLinks = std::move(links);
    // Published at once; the backend save follows on its own.
    auth->updateUser(std::move(user));
  };
  return store;
}

QList<TabType> shellTabs() {
  const std::shared_ptr<LocalPrefController> prefs = preferences();
  if (const LocalPrefEntity *record = prefs ? prefs->current() : nullptr)
    return record->prefDesktopTabValuesV2();
  return LocalPrefEntity{}.prefDesktopTabValuesV2();
}

MainScreen::MainScreen(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("main"));
  stack_ = new QWidget();
  host_ = new FixedOverlayHost(stack_, QStringLiteral("main"), this);
  if (isSignedIn())
    watchSystemConnectivity();
  // Bottom up: the shell, the update layer, the draft row. The warm mail
  // views go under them all once the first frame is up.
  buildScaffold();
  StartupTrace::mark(QStringLiteral("main screen: shell"));
  // Hidden until the backend says this build is too old; its watch starts
  // after the first frame.
  update_ = new UpdateRequiredOverlay(PackageInfo::current().buildNumber, stack_);
  StartupTrace::mark(QStringLiteral("main screen: update layer"));
  // Drafts put aside wait in the corner signed in or not.
  if ((draftRow_ = MainScreenReactions::current().buildDraftRow(stack_))) {
    stack_->installEventFilter(this);
    draftRow_->installEventFilter(this);
  }
  placeDraftRow();

  // Every change of the current tab is a context switch.
  tabSub_ = tabNotifier().listen(
      [](const TabType &, const TabType &tab) { ContextSwitchRecorder::current().onSwtichTab(tab); });
  // The sounds (a task ticked done) play on the one player made here; its
  // engine still waits for the first sound.
  Utils::initiateAudioplayer();
  if (ProviderContainer *container = currentContainer(); container && isSignedIn())
    userSub_ =
        container->listen(authControllerProvider, [this](const UserEntity &previous, const UserEntity &next) {
          // A list changed elsewhere (another device, the editor) shows at once.
          if (previous.quickLinks != next.quickLinks && scaffold_)
            if (QuickLinkList *links = scaffold_->sidebar()->quickLinks())
              links->reload();
        });
  if (ProviderContainer *container = currentContainer())
    prefsSub_ =
        container->listen(localPrefControllerProvider, [this](const AsyncValue<LocalPrefEntity> &previous,
                                                              const AsyncValue<LocalPrefEntity> &next) {
          onPreferencesChanged();
          // A notification tapped while the window is already in
          // front brings no foreground event: its tab opens here.
          const LocalPrefEntity *before = previous.valueOrNull();
          const LocalPrefEntity *after = next.valueOrNull();
          if (after && (before ? before->notificationPayload : std::nullopt) != after->notificationPayload)
            checkPayloadThenAction();
        });

  focusTimer_ = new QTimer(this);
  focusTimer_->setInterval(500);
  connect(focusTimer_, &QTimer::timeout, this, [] { Utils::focusApp({.doNotFocus = true}); });

  foreground_ = new ForegroundWatcher(
      this, [this](bool inForeground, bool isInitial) { onForegroundChanged(inForeground, isInitial); });
  // The watch is owned by this screen: a screen gone before its first paint
  // runs nothing.
  afterFirstPaint(this, [this] { afterFirstFrame(); });
  StartupTrace::mark(QStringLiteral("main screen: made"));
}

MainScreen::~MainScreen() {
  tabSub_.cancel();
  prefsSub_.cancel();
  userSub_.cancel();
  MainScreenReactions::current().onMainScreenDisposed();
}

bool MainScreen::focusTimerActive() const {
  return focusTimer_ && focusTimer_->isActive();
}

void MainScreen::buildScaffold() {
  tabs_ = shellTabs();
  delete scaffold_;
  scaffold_ = new DesktopScaffold(tabs_, stack_);
  QPointer<MainScreen> self(this);
  scaffold_->titleBar()->menuBar()->setUpdateLinkSource([self]() -> std::optional<QUrl> {
    return self && self->update_ ? self->update_->downloadLink() : std::nullopt;
  });
  // Quick links belong to a signed-in user's record.
  if (isSignedIn()) {
    if (!network_)
      network_ = HttpClientPolicy::create(this);
    scaffold_->sidebar()->setQuickLinks(new QuickLinkList(userQuickLinks(), network_));
  }
  scaffold_->setGeometry(shellRect());
  scaffold_->show();
  // The update layer and the draft row stay above a rebuilt shell.
  if (update_)
    update_->raise();
  if (draftRow_)
    draftRow_->raise();
}

QRect MainScreen::shellRect() const {
  QRect shell = stack_->rect();
  // The drafts' row takes the bottom edge of the window for itself: what a
  // tab has at its bottom (a chat's send button, a list's last row) stays
  // above it rather than under it.
  if (draftRow_ && !draftRow_->isHidden())
    shell.setBottom(shell.bottom() - std::min(draftRow_->sizeHint().height(), stack_->height()));
  return shell;
}

void MainScreen::placeDraftRow() {
  if (!draftRow_)
    return;
  const QSize size = draftRow_->sizeHint().boundedTo(stack_->size());
  draftRow_->setGeometry(
      QRect(QPoint(stack_->width() - size.width(), stack_->height() - size.height()), size));
  draftRow_->raise();
  if (scaffold_ && scaffold_->geometry() != shellRect())
    scaffold_->setGeometry(shellRect());
}

bool MainScreen::eventFilter(QObject *watched, QEvent *event) {
  // The row asks for a new size as drafts come and go or a compose window
  // opens beside it.
  if ((watched == stack_ && event->type() == QEvent::LayoutRequest) ||
      (watched == draftRow_ && (event->type() == QEvent::Show || event->type() == QEvent::Hide)))
    placeDraftRow();
  return QWidget::eventFilter(watched, event);
}

void MainScreen::onPreferencesChanged() {
  // Only the tab list changes: the other tabs keep what they show.
  if (const QList<TabType> tabs = shellTabs(); tabs != tabs_) {
    tabs_ = tabs;
    scaffold_->setTabs(tabs_);
    return;
  }
  scaffold_->refreshFromPreferences();
}

void MainScreen::afterFirstFrame() {
  update_->watchBackend();
  StartupTrace::mark(QStringLiteral("after first frame: update layer's backend watch"));
  // A dialog left open by the screen before this one goes.
  popToFirstRoute();
  showAppFirstOpenPopupIfDue();
  MainScreenReactions::current().onFirstFrame();
  // The warm mail views start the web engine, its processes and its
  // memory: a turn of the event loop later, behind what the first frame
  // set going. A mail or compose opened before then makes its own view.
  QTimer::singleShot(0, this, [this] { buildWarmMailLayers(); });
}

void MainScreen::buildWarmMailLayers() {
  if (warmMail_ || !isSignedIn())
    return;
  if (!(warmMail_ = MainScreenReactions::current().buildWarmMailLayers(stack_)))
    return;
  warmMail_->setGeometry(0, 0, 1, 1);
  warmMail_->lower();
  warmMail_->show();
  StartupTrace::mark(QStringLiteral("after first frame: warm mail views"));
}

void MainScreen::onForegroundChanged(bool inForeground, bool isInitial) {
  MainScreenReactions::current().onForegroundChanged(inForeground, isInitial);
  if (inForeground) {
    inForeground_ = true;
    logAnalyticsEvent(QStringLiteral("app_foreground"));
    QPointer<MainScreen> self(this);
    QTimer::singleShot(0, this, [self] {
      if (!self)
        return;
      Utils::focusApp({.forceReset = true});
      self->setFocus();
      self->checkPayloadThenAction();
    });
    return;
  }
  if (!inForeground_)
    return;
  inForeground_ = false;
  pendingNotificationPayload().setValue(std::nullopt);
  logAnalyticsEvent(QStringLiteral("app_background"));
  clearFocus();
}

void MainScreen::checkPayloadThenAction() {
  // The payload stays pending: the target tab's screen reads and clears it.
  if (const std::optional<TabType> tab = tabForNotificationPayload(pendingNotificationPayload().value()))
    if (tabNotifier().value() != *tab)
      tabNotifier().setValue(*tab);
}

void MainScreen::setFocus() {
  focusTimer_->start();
}

void MainScreen::clearFocus() {
  focusTimer_->stop();
}

void MainScreen::resizeEvent(QResizeEvent *) {
  host_->setGeometry(rect());
  stack_->resize(host_->size());
  if (scaffold_)
    scaffold_->setGeometry(shellRect());
  update_->setGeometry(stack_->rect());
  placeDraftRow();
}

} // namespace zarizo

#include "moc_main_screen.cpp"
