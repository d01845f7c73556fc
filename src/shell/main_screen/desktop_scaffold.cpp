#include "shell/main_screen/desktop_scaffold.h"

#include "components/controls/button/accessible_control.h"
#include "components/controls/feature_tour/guide_host.h"
#include "components/controls/first_paint/first_paint.h"
#include "components/controls/keyboard/app_focus.h"
#include "components/controls/keyboard/keyboard_shortcut.h"
#include "components/controls/keyboard/shown_tab_order.h"
#include "components/controls/overlay_host/overlay_layer.h"
#include "config/core/global_notifiers.h"
#include "config/core/providers.h"
#include "config/theme/theme_context.h"
#include "features/common/sample/sample_state.h"
#include "features/common/shell_hooks/tab_screens.h"
#include "features/common/tour/guide_step_entity.h"
#include "features/preference/application/local_pref_controller.h"
#include "features/task/application/task_action.h"
#include "platform/host/freed_memory.h"
#include "platform/host/startup_trace.h"
#include "shell/main_screen/auth_wrapper.h"
#include "shell/main_screen/desktop_sidebar.h"
#include "shell/main_screen/desktop_title_bar.h"
#include "shell/main_screen/window_keys.h"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace zarizo {

void popToFirstRoute() {
  // Bounded: a route that refuses to close must not hang the shell.
  for (int i = 0; i < 64; ++i) {
    OverlayLayer *layer = OverlayLayer::main();
    if (!layer || !layer->maybePop())
      return;
  }
}

std::optional<TabType> tabOfGuideStep(const QString &stepId) {
  static const std::map<QString, TabType> tabs{
      {QStringLiteral("inboxListDescriptionGuideKey"), TabType::home},
      {QStringLiteral("inboxItemGuideKey"), TabType::home},
      {QStringLiteral("taskCalendarGuideKey"), TabType::home},
      {QStringLiteral("taskOnCalendarGuideKey"), TabType::home},
      {QStringLiteral("taskLinkedMailGuideKey"), TabType::home},
      {QStringLiteral("taskLinkedChatGuideKey"), TabType::home},
      {QStringLiteral("taskLinkedMailDetailGuideKey"), TabType::home},
      {QStringLiteral("taskLinkedChatDetailGuideKey"), TabType::home},
      {QStringLiteral("taskTabGuideKey"), TabType::task},
      {QStringLiteral("mailTabGuideKey"), TabType::mail},
      {QStringLiteral("mailCreateTaskGuideKey"), TabType::mail},
      {QStringLiteral("chatTabGuideKey"), TabType::messages},
      {QStringLiteral("chatCreateTaskGuideKey"), TabType::messages},
      {QStringLiteral("calendarTabGuideKey"), TabType::calendar},
  };
  const auto it = tabs.find(stepId);
  if (it == tabs.end())
    return std::nullopt;
  return it->second;
}

std::optional<QString> guideStepIdOfKey(const QString &placeKey) {
  for (const auto &[id, step] : getGuideEntities())
    if (step.key == placeKey)
      return id;
  return std::nullopt;
}

namespace {

// Hands every focus the window's resting place takes on, once the event
// that gave it is over.
class RestWatch final : public QObject {
public:
  RestWatch(QObject *owner, std::function<void()> onRest) : QObject(owner), onRest_(std::move(onRest)) {}

protected:
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() == QEvent::FocusIn)
      QTimer::singleShot(0, this, [this] { onRest_(); });
    return false;
  }

private:
  std::function<void()> onRest_;
};

bool liesInPopupRoute(const QWidget *w) {
  for (; w; w = w->parentWidget())
    if (w->inherits("zarizo::OverlayRoute"))
      return true;
  return false;
}

} // namespace

DesktopScaffold::DesktopScaffold(QList<TabType> tabs, QWidget *parent)
    : QWidget(parent), tabs_(std::move(tabs)), signedIn_(isSignedIn()) {
  setObjectName(QStringLiteral("desktopScaffold"));
  column_ = new QWidget();
  auto *column = new QVBoxLayout(column_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  titleBar_ = new DesktopTitleBar(signedIn_, column_);
  column->addWidget(titleBar_);
  StartupTrace::mark(QStringLiteral("shell: title bar"));
  auto *row = new QHBoxLayout();
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  sidebar_ = new DesktopSidebar(tabs_, column_);
  row->addWidget(sidebar_);
  StartupTrace::mark(QStringLiteral("shell: sidebar"));
  pages_ = new QStackedWidget(column_);
  pages_->setObjectName(QStringLiteral("tabPages"));
  // The pages are left out of Tab-key traversal from the shell.
  pages_->setFocusPolicy(Qt::NoFocus);
  for (TabType tab : tabs_)
    addSlot(tab);
  row->addWidget(pages_, 1);
  column->addLayout(row, 1);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (signedIn_) {
    column_->setParent(this);
    layout->addWidget(column_);
  } else {
    GuideHost::Callbacks callbacks;
    callbacks.onStart = [this](int index, const QString &key) {
      if (index == 0) {
        // Before the first step moves to its own tab; a tour started over
        // a running one keeps the tab the first began on.
        if (!isGuideOn().value())
          tourStartTab_ = tabNotifier().value();
        isGuideOn().setValue(guideStepIdOfKey(key));
      }
      skipStepWithoutPlace(index, key, 0);
    };
    callbacks.onComplete = [this](int index, const QString &) {
      if (!guideHost_ || !guideHost_->stepKeys())
        return;
      const QStringList &keys = *guideHost_->stepKeys();
      if (index + 1 < keys.size())
        isGuideOn().setValue(guideStepIdOfKey(keys[index + 1]));
    };
    callbacks.onFinish = [this] {
      tourStartTab_.reset();
      isGuideOn().setValue(std::nullopt);
      popToFirstRoute();
      // The getting-started list's first entry is this tour.
      TaskAction::completeTourOnboardingTask();
      showAuthScreenPopup();
    };
    guideHost_ = new GuideHost(column_, callbacks, this);
    // The steps draw below the title bar: its controls stay in sight.
    guideHost_->setTopBar(titleBar_);
    layout->addWidget(guideHost_);
    // Escape or the close button ends the tour without finishing it: the
    // screens stop following a step, the popups the tour opened for its
    // steps close with it, and the user is back on the tab the tour began
    // on.
    connect(guideHost_, &GuideHost::activeKeyChanged, this, [this] {
      if (guideHost_->isRunning() || !isGuideOn().value())
        return;
      isGuideOn().setValue(std::nullopt);
      popToFirstRoute();
      if (const std::optional<TabType> tab = std::exchange(tourStartTab_, std::nullopt))
        tabNotifier().setValue(*tab);
    });
  }

  KeyboardShortcutOptions keyOptions;
  keyOptions.onKeyDown = [this](const KeyEvent &event) { return onKeyDown(event); };
  keyOptions.bypassMailEditScreen = true;
  // The window's keys (zoom, close) work over an open popup too.
  keyOptions.bypassPopupAbove = true;
  keys_ = new KeyboardShortcut(this, keyOptions);

  tabSub_ = tabNotifier().listen([this](const TabType &, const TabType &) { onTabChanged(); });
  if (QWidget *rest = Utils::mainFocus())
    rest->installEventFilter(new RestWatch(this, [this] { restKeyboardOnShownPage(); }));
  guideSub_ = isGuideOn().listen(
      [this](const std::optional<QString> &, const std::optional<QString> &) { onGuideOnChanged(); });
  unreadSub_ = TabScreens::unreadCountsChanged().listen([this](const int &, const int &) { refreshDots(); });
  onTabChanged();
  refreshFromPreferences();
}

DesktopScaffold::~DesktopScaffold() {
  tabSub_.cancel();
  guideSub_.cancel();
  unreadSub_.cancel();
}

void DesktopScaffold::addSlot(TabType tab) {
  auto *slot = new QWidget(pages_);
  slot->setObjectName(QStringLiteral("page_") + TabTypeX::name(tab));
  auto *slotLayout = new QVBoxLayout(slot);
  slotLayout->setContentsMargins(0, 0, 0, 0);
  pages_->addWidget(slot);
  slots_[tab] = slot;
}

void DesktopScaffold::setTabs(QList<TabType> tabs) {
  if (tabs == tabs_)
    return;
  tabs_ = std::move(tabs);
  for (TabType tab : tabs_)
    if (!slots_.count(tab))
      addSlot(tab);
  sidebar_->setTabs(tabs_);
  refreshFromPreferences();
  onTabChanged();
}

QWidget *DesktopScaffold::pageOf(TabType tab) const {
  if (!tabs_.contains(tab))
    return nullptr;
  const auto it = built_.find(tab);
  return it == built_.end() ? nullptr : it->second.data();
}

std::optional<TabType> DesktopScaffold::shownTab() const {
  for (const auto &[tab, slot] : slots_)
    if (pages_->currentWidget() == slot)
      return tab;
  return std::nullopt;
}

void DesktopScaffold::onTabChanged() {
  if (tabs_.isEmpty())
    return;
  TabType tab = tabNotifier().value();
  // A current tab the user hid shows the first page.
  if (!tabs_.contains(tab))
    tab = tabs_.first();
  QWidget *slot = slots_.at(tab);
  if (!built_.count(tab)) {
    // Made once, on first show; an unregistered tab keeps its empty page.
    QWidget *page = TabScreens::getScreen(tab, slot);
    StartupTrace::mark(QStringLiteral("shell: page ") + TabTypeX::name(tab));
    if (page) {
      slot->layout()->addWidget(page);
      built_[tab] = page;
      // Building a page frees as much scratch memory as it keeps.
      afterFirstPaint(page, [] { returnFreedMemory(); });
    } else {
      built_[tab] = slot;
    }
  }
  // A keyboard inside the page that goes, or on the title bar, rests on the
  // window's sink, instead of falling to (or staying on) the title bar's
  // buttons; from there it goes to the shown page's own list.
  if (QWidget *old = pages_->currentWidget(); old && old != slot)
    if (const QWidget *focused = QApplication::focusWidget(); focused && !liesInPopupRoute(focused))
      Utils::parkKeyboardOutOf(old) || Utils::parkKeyboardOutOf(titleBar_);
  pages_->setCurrentWidget(slot);
  // Once the page is laid out and shows.
  QTimer::singleShot(0, this, [this] { restKeyboardOnShownPage(); });
}

void DesktopScaffold::restKeyboardOnShownPage() {
  QWidget *page = pages_->currentWidget();
  if (!page || !isVisible() || !window()->isActiveWindow())
    return;
  QWidget *focused = QApplication::focusWidget();
  const bool resting = !focused || focused == Utils::mainFocus() || !focused->isVisible() ||
                       focused->focusPolicy() == Qt::NoFocus;
  if (!resting || (focused && liesInPopupRoute(focused)))
    return;
  const QList<QWidget *> stops = shownTabOrder(page);
  if (stops.isEmpty())
    return;
  QWidget *to = stops.front();
  for (QWidget *stop : stops)
    if (QAccessibleInterface *read = QAccessible::queryAccessibleInterface(stop);
        read && read->role() == QAccessible::List) {
      to = stop;
      break;
    }
  to->setFocus(Qt::OtherFocusReason);
}

void DesktopScaffold::skipStepWithoutPlace(int index, const QString &key, int attempt) {
  // A step whose place is not on screen would leave the window without any
  // step to see or press: it counts as done. Some places come with the step
  // itself (a popup the step opens, a thread it loads), so the step waits
  // for its place a little before giving up on it.
  constexpr int kTries = 40;
  constexpr int kEveryMs = 50;
  QPointer<GuideHost> host = guideHost_;
  QTimer::singleShot(attempt == 0 ? 0 : kEveryMs, this, [this, host, index, key, attempt] {
    if (!host || host->activeIndex() != index || host->activeKey() != key)
      return;
    QWidget *place = GuideKeys::widgetOf(key);
    if (place && place->isVisible())
      return;
    if (attempt < kTries)
      skipStepWithoutPlace(index, key, attempt + 1);
    else
      host->completed(key);
  });
}

void DesktopScaffold::onGuideOnChanged() {
  const std::optional<QString> &step = isGuideOn().value();
  if (!step)
    return;
  const std::optional<TabType> tab = tabOfGuideStep(*step);
  if (!tab)
    return;
  if (*step == QStringLiteral("taskTabGuideKey"))
    popToFirstRoute();
  if (tabNotifier().value() != *tab)
    tabNotifier().setValue(*tab);
}

bool DesktopScaffold::onKeyDown(const KeyEvent &event) {
  OverlayLayer *layer = OverlayLayer::main();
  const bool canPop = layer && layer->topRoute();
  const WindowKeyDecision decision =
      decideWindowKey(KeyRegistry::instance().heldKeys(), event.logicalKey, isSignedIn(), canPop);
  switch (decision.action) {
  case WindowKeyAction::zoomIn:
    scaleUp();
    break;
  case WindowKeyAction::zoomOut:
    scaleDown();
    break;
  case WindowKeyAction::zoomReset:
    scaleZero();
    break;
  case WindowKeyAction::closeWindow:
    window()->close();
    break;
  case WindowKeyAction::popRoute:
    layer->maybePop();
    break;
  case WindowKeyAction::none:
    break;
  }
  return decision.handled;
}

void DesktopScaffold::stepZoom(int direction) {
  ProviderContainer *container = currentContainer();
  std::shared_ptr<LocalPrefController> prefs =
      container ? container->readIfExists(localPrefControllerProvider) : nullptr;
  if (!prefs)
    return;
  const double windowRatio = devicePixelRatioF();
  const LocalPrefEntity *record = prefs->current();
  const double current = record && record->devicePixelRatio ? *record->devicePixelRatio : windowRatio;
  if (const std::optional<double> next = steppedZoomRatio(current, windowRatio, direction))
    prefs->set({.devicePixelRatio = *next});
}

void DesktopScaffold::scaleUp() {
  stepZoom(+1);
}

void DesktopScaffold::scaleDown() {
  stepZoom(-1);
}

void DesktopScaffold::scaleZero() {
  ProviderContainer *container = currentContainer();
  if (std::shared_ptr<LocalPrefController> prefs =
          container ? container->readIfExists(localPrefControllerProvider) : nullptr)
    prefs->set({}, {.removeDevicePixelRatio = true});
}

bool DesktopScaffold::alwaysCollapsed() const {
  ProviderContainer *container = currentContainer();
  std::shared_ptr<LocalPrefController> prefs =
      container ? container->readIfExists(localPrefControllerProvider) : nullptr;
  const LocalPrefEntity *record = prefs ? prefs->current() : nullptr;
  return record && record->tabBarDisplayType == TabBarDisplayType::alwaysCollapsed;
}

void DesktopScaffold::refreshFromPreferences() {
  sidebar_->setCollapsed(sidebarCollapsed(width(), alwaysCollapsed()));
  refreshDots();
}

void DesktopScaffold::refreshDots() {
  ProviderContainer *container = currentContainer();
  std::shared_ptr<LocalPrefController> prefs =
      container ? container->readIfExists(localPrefControllerProvider) : nullptr;
  const LocalPrefEntity *record = prefs ? prefs->current() : nullptr;
  sidebar_->refreshDots(record && record->hideUnreadIndicator.value_or(false));
}

void DesktopScaffold::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  sidebar_->setCollapsed(sidebarCollapsed(width(), alwaysCollapsed()));
}

} // namespace zarizo

#include "moc_desktop_scaffold.cpp"
