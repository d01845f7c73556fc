/*
 * Shows the mail tab: a side bar of labels beside the mail list, or a placeholder when no account
 * is connected. The tab's entry in mailSelectedProvider holds the current label and account, and
 * selectLabel changes it. The listener set up in the constructor then calls rebuild, which makes a
 * new side bar and list only if the label, the account or the presence of accounts changed. Label
 * and colour updates refresh the side bar alone, and a theme change replaces it around the same
 * list. Notifications and the guided tour also switch labels through selectLabel.
 */
#include "features/mail/presentation/mail_screen.h"

#include "components/controls/keyboard/app_focus.h"
#include "components/controls/side_pane/side_pane_scaffold.h"
#include "config/core/global_notifiers.h"
#include "config/core/providers.h"
#include "config/theme/theme_context.h"
#include "features/auth/application/auth_controller.h"
#include "features/common/analytics/log_event.h"
#include "features/common/controls/foreground_watcher.h"
#include "features/common/controls/integration_place_holder.h"
#include "features/common/sample/sample_state.h"
#include "features/common/shell_hooks/tab_screens.h"
#include "features/mail/application/mail_label_list_controller.h"
#include "features/mail/application/mail_list_controller.h"
#include "features/mail/application/mail_thread_list_controller.h"
#include "features/mail/presentation/mail_list_rules.h"
#include "features/mail/presentation/mail_list_screen.h"
#include "features/notification/application/notification_tap.h"
#include "features/preference/application/local_pref_controller.h"

#include <QApplication>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace zarizo {

namespace {

QColor sideBarAlpha(QColor c, double a) {
  c.setAlphaF(a);
  return c;
}

SidePaneOptions sideBarOptions(QString route, double width,
                               std::function<void(const SidePaneItem &)> onSelected) {
  SidePaneOptions o;
  o.selectedRoute = std::move(route);
  o.width = width;
  o.onSelected = std::move(onSelected);
  o.backgroundColor = ThemeContext::surface();
  o.selectedColor = sideBarAlpha(ThemeContext::outlineVariant(), ThemeContext::isDarkMode() ? 0.12 : 0.06);
  o.hoverColor = sideBarAlpha(ThemeContext::outlineVariant(), 0.05);
  o.borderColor = ThemeContext::outline();
  o.textStyle = ThemeContext::titleSmall().textColor(ThemeContext::outlineVariant());
  o.subtitleStyle = ThemeContext::bodySmall().textColor(ThemeContext::outlineVariant());
  o.keysLive = [] { return tabNotifier().value() == TabType::mail; };
  return o;
}

std::optional<LocalPrefEntity> mailTabPreferences() {
  return MailListEnv::withDefaults({}, currentContainer()).preferences();
}

// The mail tab's page and its refresh button's reload.
const bool registered = [] {
  TabScreens::registerScreen(TabType::mail, [](QWidget *parent) { return new MailScreen(parent); });
  TabScreens::registerReload(TabType::mail, []() -> QCoro::Task<void> {
    // Both controllers are optional here: one that does not exist is skipped. The labels finish
    // loading before the list starts its refresh.
    if (ProviderContainer *c = currentContainer()) {
      if (auto labels = c->readIfExists(mailLabelListControllerProvider))
        co_await labels->load();
      if (auto list = c->readIfExists(mailListControllerProvider))
        co_await list->refresh();
    }
  });
  return true;
}();

} // namespace

MailSideBar::MailSideBar(QString selectedRoute, double width,
                         std::function<void(const SidePaneItem &)> onSelected, QWidget *parent)
    : SidePane(sideBarOptions(std::move(selectedRoute), width, std::move(onSelected)), parent) {
  setObjectName(QStringLiteral("MailSideBar"));
  setAccessibleName(QStringLiteral("Mail folders"));
}

// No saved width gives 180, and a saved one is held to 120 to 240: 80 becomes 120, 300 becomes
// 240. The bounds match minWidth and maxWidth of the scaffold options below, so change them
// together.
double MailScreen::sidebarWidthFor(std::optional<double> saved) {
  return std::clamp(saved.value_or(180.0), 120.0, 240.0);
}

MailScreen::MailScreen(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("MailScreen"));
  const std::optional<LocalPrefEntity> pref = mailTabPreferences();
  sidebarWidth_ = sidebarWidthFor(pref ? pref->mailSidebarWidth : std::nullopt);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  // The callbacks below hold a weak reference to alive_ and do nothing once it has expired, which
  // the destructor brings about before the widget is taken apart.
  std::weak_ptr<int> alive = alive_;
  if (ProviderContainer *c = currentContainer()) {
    // The tab's entry exists before the list does: the list controller
    // starts over whenever the entry's label or account changes, and an
    // entry written only when the first thread opens would count as one.
    auto selected = c->read(mailSelectedProvider);
    if (!selected->state().count(TabType::mail)) {
      MailSelectedMap map = selected->state();
      map[TabType::mail] = MailSelectedEntity{};
      selected->setState(map);
    }
    subscriptions_.push_back(c->listen(mailLabelListControllerProvider,
                                       [this, alive](const MailLabelState &, const MailLabelState &) {
                                         if (alive.expired())
                                           return;
                                         refreshSideBar();
                                         checkPayloadThenAction();
                                       }));
    subscriptions_.push_back(
        c->listen(localPrefControllerProvider,
                  [this, alive](const AsyncValue<LocalPrefEntity> &a, const AsyncValue<LocalPrefEntity> &b) {
                    if (alive.expired())
                      return;
                    const LocalPrefEntity *x = a.valueOrNull(), *y = b.valueOrNull();
                    // Only the number of accounts is compared, with missing preferences counted as
                    // 0. Other preference changes, such as the width saved by onSidebarResize,
                    // therefore rebuild nothing.
                    const auto accounts = [](const LocalPrefEntity *p) {
                      return p ? p->mailOAuths.value_or(QList<OAuthEntity>()).size() : 0;
                    };
                    if (accounts(x) != accounts(y))
                      rebuild();
                  }));
    subscriptions_.push_back(
        c->listen(authControllerProvider, [this, alive](const UserEntity &a, const UserEntity &b) {
          if (!alive.expired() && a.mailColors != b.mailColors)
            refreshSideBar();
        }));
    subscriptions_.push_back(c->read(mailSelectedProvider)
                                 ->listen([this, alive](const MailSelectedMap &, const MailSelectedMap &) {
                                   if (!alive.expired())
                                     rebuild();
                                 }));
  }
  // The payload and guide notifiers do not come from the container, so they are listened to even
  // without one.
  subscriptions_.push_back(
      pendingNotificationPayload().listen([this, alive](const std::optional<NotificationPayload> &a,
                                                        const std::optional<NotificationPayload> &b) {
        if (!alive.expired() && a != b)
          checkPayloadThenAction();
      }));
  subscriptions_.push_back(
      isGuideOn().listen([this, alive](const std::optional<QString> &, const std::optional<QString> &) {
        if (!alive.expired())
          onGuideOnListener();
      }));
  new ForegroundWatcher(this, [this, alive](bool isForeground, bool) {
    if (isForeground && !alive.expired())
      checkPayloadThenAction();
  });
  // The side bar takes its colours when it is made: a new look makes it again.
  ThemeContext::onChanged(this, [this, alive] {
    if (!alive.expired())
      rebuildSideBar();
  });
  // Runs from the event loop after construction, for a guide step that was set before the listener
  // above was attached. With no step set and no saved label it does nothing.
  QTimer::singleShot(0, this, [this, alive] {
    if (!alive.expired())
      onGuideOnListener();
  });
  rebuild();
}

MailScreen::~MailScreen() {
  // Expires the callbacks' weak references first, while the subscriptions and child widgets still
  // exist.
  alive_.reset();
  if (resizeTimer_)
    Clock::instance().cancelTimer(*resizeTimer_);
}

MailLabelMap MailScreen::labels() const {
  ProviderContainer *c = currentContainer();
  auto controller = c ? c->readIfExists(mailLabelListControllerProvider) : nullptr;
  return controller ? controller->labels() : MailLabelMap();
}

// Falls back to the inbox without a container or a mail entry; selectLabel relies on the same
// default.
QString MailScreen::currentLabel() const {
  if (ProviderContainer *c = currentContainer()) {
    const MailSelectedMap &map = c->read(mailSelectedProvider)->state();
    if (const auto it = map.find(TabType::mail); it != map.end())
      return it->second.labelId;
  }
  return MailLabelIds::inbox;
}

std::optional<QString> MailScreen::currentEmail() const {
  if (ProviderContainer *c = currentContainer()) {
    const MailSelectedMap &map = c->read(mailSelectedProvider)->state();
    if (const auto it = map.find(TabType::mail); it != map.end())
      return it->second.email;
  }
  return std::nullopt;
}

bool MailScreen::hasAccounts() const {
  const std::optional<LocalPrefEntity> pref = mailTabPreferences();
  return pref && !pref->mailOAuths.value_or(QList<OAuthEntity>()).isEmpty();
}

void MailScreen::rebuild() {
  const bool accounts = hasAccounts();
  const QString label = currentLabel();
  const std::optional<QString> email = currentEmail();
  // The list starts afresh only when the label or the account changes.
  const QString key = label + QLatin1Char('\n') + email.value_or(QString());
  // The shown key starts empty while a built key contains at least the line break, so the first
  // call builds the screen. Later calls with the same label, account and account presence only
  // refresh the side bar, provided the matching widget still exists.
  if (accounts == shownAccounts_ && key == shownKey_ && (accounts ? bool(scaffold_) : bool(placeholder_))) {
    refreshSideBar();
    return;
  }
  shownAccounts_ = accounts;
  shownKey_ = key;
  // The new side bar stands where the old one stood: the groups the user
  // opened stay open, so the rows under the pointer do not move, and the
  // keyboard focus stays in the side bar instead of falling to the next
  // control of the window.
  const SideBarKept kept = keepSideBar();
  // A keyboard on the old list rests on the window's sink while the list is
  // made again, instead of falling to whatever control follows it (the
  // title bar's buttons); from there it goes to the shown tab's list.
  Utils::parkKeyboardOutOf(list_);
  // Later: the old side bar may be the one whose tap brought us here.
  for (QWidget *old : {static_cast<QWidget *>(scaffold_.data()), static_cast<QWidget *>(placeholder_.data())})
    if (old) {
      old->hide();
      layout()->removeWidget(old);
      old->deleteLater();
    }
  // deleteLater leaves the old widgets alive until the event loop runs, so the pointers are
  // cleared by hand rather than waiting for QPointer to do it.
  scaffold_ = nullptr;
  placeholder_ = nullptr;
  if (!accounts) {
    placeholder_ = IntegrationPlaceHolder::forTab(TabType::mail, this);
    layout()->addWidget(placeholder_);
    return;
  }
  std::weak_ptr<int> alive = alive_;
  sideBar_ = new MailSideBar(mailSelectedRoute(email, label), sidebarWidth_,
                             [this, alive](const SidePaneItem &item) {
                               if (!alive.expired())
                                 onLabelSelected(item);
                             });
  list_ = new MailListScreen(label, email);
  SidePaneScaffoldOptions so;
  so.sideBar = sideBar_;
  so.body = list_;
  so.sidebarWidth = sidebarWidth_;
  so.minWidth = 120;
  so.maxWidth = 240;
  so.onResize = [this, alive](double w) {
    if (!alive.expired())
      onSidebarResize(w);
  };
  scaffold_ = new SidePaneScaffold(std::move(so), this);
  layout()->addWidget(scaffold_);
  scaffold_->show();
  // The groups must exist before they can be opened again, so the items are set before
  // restoreSideBar runs.
  refreshSideBar();
  restoreSideBar(kept);
}

// Records the open groups and whether the keyboard is in the side bar. The item list is built from
// the labels with no colours, as only the group routes are read.
MailScreen::SideBarKept MailScreen::keepSideBar() const {
  SideBarKept kept;
  if (!sideBar_)
    return kept;
  for (const SidePaneItem &item : mailSideBarItems(labels(), {}))
    if (item.isGroup() && sideBar_->isGroupOpen(item.route))
      kept.openGroups << item.route;
  const QWidget *focused = QApplication::focusWidget();
  // isAncestorOf does not count the widget itself, so the side bar is compared separately.
  kept.hadFocus = focused && (focused == sideBar_ || sideBar_->isAncestorOf(focused));
  return kept;
}

// toggleGroup would close a group that is already open, so only closed ones are toggled. Focus
// goes to the tile of the current route, or to the side bar when that route has no tile.
void MailScreen::restoreSideBar(const SideBarKept &kept) {
  if (!sideBar_)
    return;
  for (const QString &route : kept.openGroups)
    if (!sideBar_->isGroupOpen(route))
      sideBar_->toggleGroup(route);
  if (kept.hadFocus) {
    QWidget *tile = sideBar_->tileFor(sideBar_->currentRoute());
    (tile ? tile : static_cast<QWidget *>(sideBar_))->setFocus(Qt::OtherFocusReason);
  }
}

void MailScreen::rebuildSideBar() {
  if (!scaffold_ || !list_)
    return;
  // A new side bar in a new pair; the list and its open thread stay.
  std::weak_ptr<int> alive = alive_;
  sideBar_ = new MailSideBar(mailSelectedRoute(currentEmail(), currentLabel()), sidebarWidth_,
                             [this, alive](const SidePaneItem &item) {
                               if (!alive.expired())
                                 onLabelSelected(item);
                             });
  const SideBarKept kept = keepSideBar();
  SidePaneScaffold *old = scaffold_;
  // Moves the list out of the old scaffold before that scaffold is deleted, since a deleted widget
  // takes its children along. Changing the parent also hides a widget, hence the show call on the
  // list further down.
  list_->setParent(this);
  SidePaneScaffoldOptions so;
  so.sideBar = sideBar_;
  so.body = list_;
  so.sidebarWidth = sidebarWidth_;
  so.minWidth = 120;
  so.maxWidth = 240;
  so.onResize = [this, alive](double w) {
    if (!alive.expired())
      onSidebarResize(w);
  };
  scaffold_ = new SidePaneScaffold(std::move(so), this);
  layout()->replaceWidget(old, scaffold_);
  old->hide();
  old->deleteLater();
  scaffold_->show();
  list_->show();
  refreshSideBar();
  restoreSideBar(kept);
}

// Sets the items and the selected route on the existing side bar and leaves the list alone.
// Without an auth controller the colours are empty.
void MailScreen::refreshSideBar() {
  if (!sideBar_)
    return;
  ProviderContainer *c = currentContainer();
  QMap<QString, QString> colors;
  if (c)
    if (auto auth = c->readIfExists(authControllerProvider))
      colors = auth->state().userMailColors();
  sideBar_->setItems(mailSideBarItems(labels(), colors));
  sideBar_->setSelectedRoute(mailSelectedRoute(currentEmail(), currentLabel()));
}

// Waits until 100 ms pass without another resize, then saves the width. If 150, 160 and 170 are
// reported in quick succession, each call cancels the timer before it and only 170 is stored.
void MailScreen::onSidebarResize(double width) {
  if (resizeTimer_)
    Clock::instance().cancelTimer(*resizeTimer_);
  resizeTimer_ = Clock::instance().startTimer(100, this, [this, width] {
    resizeTimer_.reset();
    // The coroutine takes its values as parameters, not captures: parameters are copied into the
    // coroutine frame, while the temporary lambda is gone once the call expression ends. The
    // shared pointer keeps the controller alive until the save is done.
    if (ProviderContainer *c = currentContainer())
      if (auto prefs = c->readIfExists(localPrefControllerProvider))
        [](std::shared_ptr<LocalPrefController> prefs, double width) -> QCoro::Task<void> {
          auto setting = prefs->set({.mailSidebarWidth = width});
          co_await setting;
        }(prefs, width);
    sidebarWidth_ = width;
  });
}

void MailScreen::onLabelSelected(const SidePaneItem &item) {
  logAnalyticsEvent(QStringLiteral("mail_tab_change"), Json{{"tab", mailTabChangeName(item).toStdString()}});
  const MailLabelChoice choice = mailLabelOfRoute(item.route, labels().keys());
  selectLabel(choice.email, choice.labelId);
}

void MailScreen::selectLabel(const std::optional<QString> &email, const QString &labelId) {
  ProviderContainer *c = currentContainer();
  if (!c)
    return;
  auto selected = c->read(mailSelectedProvider);
  MailSelectedMap map = selected->state();
  const auto it = map.find(TabType::mail);
  // Choosing the current label again changes nothing, so the list and its open thread stay.
  if (it != map.end() && it->second.labelId == labelId && it->second.email == email)
    return;
  // A missing entry already stands for the inbox of all accounts, as in currentLabel and
  // currentEmail.
  if (it == map.end() && labelId == MailLabelIds::inbox && !email)
    return;
  // A fresh entry replaces the old one, so a thread selected under the previous label is not
  // carried over.
  MailSelectedEntity entry;
  entry.labelId = labelId;
  entry.email = email;
  map[TabType::mail] = entry;
  // The selection listener rebuilds the list for the new label.
  selected->setState(map);
}

// Brings the list to the inbox of all accounts for a pending mail notification. The payload is
// only read here, not cleared, so a later call can meet it again.
void MailScreen::checkPayloadThenAction() {
  const std::optional<NotificationPayload> payload = pendingNotificationPayload().value();
  if (!payload || payload->contains(QStringLiteral("isHome")))
    return;
  std::weak_ptr<int> alive = alive_;
  // This method is called from listeners, and waiting for the event loop keeps the rebuild that
  // selectLabel sets off out of their calls. The payload is captured by value and so stays the one
  // checked above.
  QTimer::singleShot(0, this, [this, alive, payload] {
    if (alive.expired() || !isMailPayloadType(payload->value(QStringLiteral("type"))))
      return;
    if (ProviderContainer *c = currentContainer())
      if (c->readIfExists(mailListControllerProvider) && MailListController::label() == MailLabelIds::inbox &&
          !MailListController::email())
        return;
    selectLabel(std::nullopt, MailLabelIds::inbox);
  });
}

void MailScreen::onGuideOnListener() {
  const std::optional<QString> step = isGuideOn().value();
  // When one mail step follows the other, the second finds beforeTour_ filled and leaves it, so
  // the inbox chosen for the tour does not overwrite the user's label.
  if (step == QStringLiteral("mailTabGuideKey") || step == QStringLiteral("mailCreateTaskGuideKey")) {
    // The tour's mail steps point at the all-accounts inbox; the account
    // and folder the user had come back once they are over.
    if (!beforeTour_)
      beforeTour_ = LabelChoice{currentEmail(), currentLabel()};
    selectLabel(std::nullopt, MailLabelIds::inbox);
    return;
  }
  // Clearing beforeTour_ while reading it makes the return happen once; later steps outside mail
  // leave the user's choice alone.
  if (const std::optional<LabelChoice> before = std::exchange(beforeTour_, std::nullopt))
    selectLabel(before->email, before->labelId);
}

} // namespace zarizo

#include "moc_mail_screen.cpp"
