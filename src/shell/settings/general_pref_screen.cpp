/*
 * Draws the general settings page from the device's preferences and turns each control into a
 * stored preference or a call to an application service. Nothing in the body is updated in place:
 * rebuild deletes it and makes a new one, called by the listeners set in the constructor and by
 * the launch setting's methods. Since that destroys the control just clicked, several handlers put
 * their work off to a later turn of the event loop. Those callbacks hold a weak copy of alive_ and
 * do nothing once the page is gone. Signing out and deleting the account first close the popups,
 * then run on as coroutines that do not touch the page.
 */
#include "shell/settings/general_pref_screen.h"

#include "components/controls/button/focus_ring_painter.h"
#include "components/controls/button/zarizo_button.h"
#include "components/controls/control_icon/control_icon.h"
#include "components/controls/overlay_host/overlay_layer.h"
#include "config/core/global_notifiers.h"
#include "config/core/providers.h"
#include "config/database/local_db.h"
#include "config/theme/theme_context.h"
#include "features/auth/application/auth_controller.h"
#include "features/common/analytics/log_event.h"
#include "features/common/popups/confirm_popups.h"
#include "features/common/popups/popup_menu.h"
#include "features/common/sample/sample_state.h"
#include "features/common/utils/popup_dialog.h"
#include "features/preference/application/local_pref_controller.h"
#include "platform/async/clock.h"
#include "platform/backend/backend_client.h"
#include "platform/host/preferences_store.h"
#include "platform/state/provider_container.h"
#include "shell/settings/settings_access.h"
#include "shell/settings/settings_services.h"
#include "shell/settings/settings_widgets.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <utility>

namespace zarizo {

using settings::prefController;
using settings::setPref;

namespace {

QString themeTitle(ThemeMode mode) {
  switch (mode) {
  case ThemeMode::system:
    return QStringLiteral("System");
  case ThemeMode::light:
    return QStringLiteral("Light");
  case ThemeMode::dark:
    return QStringLiteral("Dark");
  }
  // Reached only for a value outside the three modes. With no default label, a compiler that warns
  // about switches can point out a mode added later.
  return QString();
}

// Closes every popup above the main screen (the settings window with them).
void closeAllPopups() {
  // The condition does the closing: each maybePop call is one attempt, and the loop ends when one
  // reports false.
  if (OverlayLayer *layer = OverlayLayer::main())
    while (layer->maybePop()) {
    }
}

// A check box that paints itself. Being checkable, it flips its own state on a click, and
// paintEvent draws whatever isChecked says; storing the choice is left to whoever connects to it.
class CheckButton : public QAbstractButton {
public:
  CheckButton(bool on, QWidget *parent) : QAbstractButton(parent) {
    setCheckable(true);
    setChecked(on);
    setCursor(Qt::PointingHandCursor);
    // An 18 box with room round it for the keyboard's ring.
    setFixedSize(18 + 2 * kRoom, 18 + 2 * kRoom);
  }

protected:
  static constexpr int kRoom = SettingsUi::kFocusRoom;
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The ring's radius is the box's 4 plus the room, so both corners curve round the same centre.
    FocusRing::paint(p, this, rect(), CornerRadii::circular(4 + kRoom));
    // Taking the room plus 1 off each side leaves 16 by 16 of the 18 box, which keeps the
    // outline's pen from being cut at the edge.
    const QRectF box = QRectF(rect()).adjusted(kRoom + 1, kRoom + 1, -kRoom - 1, -kRoom - 1);
    if (isChecked()) {
      p.setPen(Qt::NoPen);
      p.setBrush(ThemeContext::primary());
      p.drawRoundedRect(box, 4, 4);
      QPen pen(ThemeContext::onPrimary(), 2);
      pen.setCapStyle(Qt::RoundCap);
      p.setPen(pen);
      // Measured from the corner of the 16 box, the tick runs from (4, 8) down to (7, 12) and up
      // to (12.5, 4.5).
      const QPointF tick[] = {{box.left() + 4, box.center().y()},
                              {box.center().x() - 1, box.bottom() - 4},
                              {box.right() - 3.5, box.top() + 4.5}};
      p.drawPolyline(tick, 3);
    } else {
      p.setPen(QPen(ThemeContext::outlineVariant(), 1));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(box, 4, 4);
    }
  }
};

ZarizoButton *textButton(const QString &text, ThemedColor color, QWidget *parent, const QString &name) {
  ZarizoButtonStyle style;
  style.padding = EdgeInsets::symmetric(14, 7);
  style.borderRadius = CornerRadii::circular(6);
  // This colour is read once, here, while the label gets a colour source. A theme change reaches
  // the border because the page is then rebuilt.
  style.border = BorderSide{ThemeContext::outline(), 1};
  auto *b = new ZarizoButton(style, ZarizoButtonAnimationType::scale, parent);
  b->setObjectName(name);
  b->setFocusPolicy(Qt::TabFocus);
  b->setLabel(text, ThemeContext::bodyMedium(), color);
  return b;
}

// A click on a check row beside its box (on the title) toggles the box, as
// the text of a desktop check box does: pressed and released on the row.
class TitleClicksBox : public QObject {
public:
  // The row is the parent, so the filter is deleted with it and callers need not keep it. The box
  // is held by a QPointer, as it may be deleted before the row.
  TitleClicksBox(QWidget *row, QAbstractButton *box) : QObject(row), box_(box) {
    row->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    // A left click on the enabled box is taken by the box and does not reach the row, so it is not
    // toggled twice.
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease)
      return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
      return false;
    if (event->type() == QEvent::MouseButtonPress) {
      pressed_ = true;
      return true;
    }
    // Qt sends the release to the widget that was pressed even if the pointer has left it, so the
    // position has to be tested: dragging off the row cancels the click.
    const bool inside = static_cast<QWidget *>(watched)->rect().contains(mouse->position().toPoint());
    // The exchange comes first in the condition, so the flag is cleared whatever the other tests
    // say. A release without a press before it does nothing.
    if (std::exchange(pressed_, false) && inside && box_ && box_->isEnabled())
      box_->click();
    return true;
  }

private:
  QPointer<QAbstractButton> box_;
  bool pressed_ = false;
};

} // namespace

GeneralPrefScreen::GeneralPrefScreen(SettingsPageContext context, QWidget *parent)
    : SettingsPage(QStringLiteral("General"), std::move(context), parent) {
  setObjectName(QStringLiteral("GeneralPrefScreen"));
  if (ProviderContainer *c = currentContainer()) {
    // Preferences hold more than this page shows, so it is rebuilt only when one of the compared
    // fields differs or either side has no value. A new control that reads another field needs
    // that field added to the comparison, or it will go on showing the old value.
    subscriptions_.push_back(
        c->listen(localPrefControllerProvider, [this](const AsyncValue<LocalPrefEntity> &a,
                                                      const AsyncValue<LocalPrefEntity> &b) {
          const LocalPrefEntity *x = a.valueOrNull();
          const LocalPrefEntity *y = b.valueOrNull();
          if (!x || !y || x->themeMode != y->themeMode || x->tabBarDisplayType != y->tabBarDisplayType ||
              x->desktopTabValuesV2 != y->desktopTabValuesV2 ||
              x->hideUnreadIndicator != y->hideUnreadIndicator || x->textScaler != y->textScaler)
            rebuild();
        }));
  }
  subscriptions_.push_back(
      Constants::isBetaBuildNotifier().listen([this](const bool &, const bool &) { rebuild(); }));
  // Some colours are read while the widgets are made, so a new theme needs new widgets.
  ThemeContext::onChanged(this, [this] { rebuild(); });
  rebuild();
  // The switch shows off until the registration has answered.
  std::weak_ptr<int> alive = alive_;
  // Asked for after the constructor has returned, so the first drawing does not wait for the
  // answer.
  Clock::instance().startTimer(0, this, [this, alive] {
    if (!alive.expired())
      refreshLaunchAtStartup();
  });
}

GeneralPrefScreen::~GeneralPrefScreen() {
  // Expires the weak copies before the members and child widgets are destroyed, so that a callback
  // arriving during the teardown already finds the page gone.
  alive_.reset();
}

void GeneralPrefScreen::refreshLaunchAtStartup() {
  const SettingsServices &s = settingsServices();
  // Without a way to ask, the known value stays as it is and nothing is redrawn.
  if (!s.launchAtLoginIsEnabled)
    return;
  try {
    launchAtStartup_ = s.launchAtLoginIsEnabled();
  } catch (const std::exception &) {
    // A failed query is shown as off.
    launchAtStartup_ = false;
  }
  rebuild();
}

// Shows the wanted state at once, asks for the change, then reads back what holds. If turning it
// on throws and the query then answers false, the switch goes on and back to off. It rebuilds the
// page, so it must not be called from inside the switch's own signal.
void GeneralPrefScreen::setLaunchAtStartup(bool on) {
  launchAtStartup_ = on;
  rebuild();
  const SettingsServices &s = settingsServices();
  if (s.setLaunchAtLogin) {
    try {
      s.setLaunchAtLogin(on);
    } catch (const std::exception &) {
      // The re-read below shows what the registration really holds.
    }
  }
  refreshLaunchAtStartup();
}

void GeneralPrefScreen::toggleTab(TabType tab) {
  auto prefs = prefController();
  if (!prefs)
    return;
  // Before the preferences have loaded, the tabs of a default entity are the starting point.
  const LocalPrefEntity *pref = prefs->current();
  const QList<TabType> current =
      pref ? pref->prefDesktopTabValuesV2() : LocalPrefEntity().prefDesktopTabValuesV2();
  bool removed = false;
  const QList<TabType> next = toggledDesktopTabs(current, tab, &removed);
  // Leaves a tab that is about to disappear before the new list is stored, so that the open tab is
  // not one that has just been removed.
  if (removed && tabNotifier().value() == tab)
    tabNotifier().setValue(TabType::home);
  // Names just the one field, leaving the others unset. The listener then sees the changed list
  // and rebuilds the page.
  setPref({.desktopTabValuesV2 = next});
  // The second argument is true when the tab was added.
  logAnalyticsEvent(desktopTabEventName(tab, !removed));
}

// Storing is enough: the listener redraws the page with the new mark. Choosing the size already in
// use changes no compared field, so that listener leaves the page alone.
void GeneralPrefScreen::chooseTextSize(double factor) {
  setPref({.textScaler = factor});
}

void GeneralPrefScreen::signOut() {
  closeAllPopups();
  // Captures nothing, because the page may go together with the popups just closed. Dropping the
  // task does not stop it; it runs on after this method returns.
  QCoro::Task<void> run = []() -> QCoro::Task<void> {
    // The application is the context, as it outlives the page.
    co_await delay(200, QCoreApplication::instance());
    ProviderContainer *c = currentContainer();
    if (!c)
      co_return;
    auto prefs = c->read(localPrefControllerProvider);
    // The preferences are reset before signing out, and each step is awaited before the next
    // begins.
    co_await prefs->reset();
    if (auto auth = c->readIfExists(authControllerProvider))
      co_await auth->signOut();
  }();
  (void)run;
}

// Only opens the question; the deletion hangs on the popup's confirm handler. That handler closes
// this popup and the settings window too, so it captures neither and takes what it needs from the
// container after the pause. It keeps the order of signOut: preferences first, then the account.
void GeneralPrefScreen::askDeleteAccount() {
  PopupDialog *popup = nullptr;
  PopupOptions o;
  o.size = QSizeF(280, 200);
  o.isFlexibleHeightPopup = true;
  popup = Utils::showPopupDialog(
      [](PopupDialog *p) -> QWidget * {
        return new MobileConfirmPopup(
            p, QStringLiteral("Delete Account"),
            QStringLiteral(
                "Are you sure you want to proceed? Deleting your account will permanently remove all "
                "your task data and account information from our system. This action is "
                "irreversible."),
            QStringLiteral("Cancel"), QStringLiteral("Delete"), []() -> QCoro::Task<void> {
              closeAllPopups();
              co_await delay(200, QCoreApplication::instance());
              ProviderContainer *c = currentContainer();
              if (!c)
                co_return;
              if (auto prefs = c->readIfExists(localPrefControllerProvider))
                co_await prefs->reset();
              if (auto auth = c->readIfExists(authControllerProvider))
                co_await auth->deleteUser();
            });
      },
      o);
  (void)popup;
}

void GeneralPrefScreen::switchDataStore() {
  PreferencesStore &store = PreferencesStore::instance();
  // Stores the opposite of the store in use: while the production data is open, this writes true.
  store.setBool(QStringLiteral("useDebugDb"), !useDebugDb());
  // Writes the flag out before the application is asked to quit.
  store.sync();
  // The next start opens the other store: what this one still has queued is
  // written now or never.
  flushCacheBeforeExit();
  // With no quit service the application stays open, and the stored choice waits for the next
  // start.
  if (settingsServices().quitApplication)
    settingsServices().quitApplication();
}

// Deletes the old body at once, with all its controls, so it must not run while one of them is
// still handling an event. Handlers made here copy the values they need, since the references to
// the preferences end with this method.
void GeneralPrefScreen::rebuild() {
  // Made before the old body goes and, as the first local, destroyed after all the others, when
  // the new body is complete.
  const SettingsUi::KeysKept keys(this);
  delete body_;
  body_ = new QWidget;
  body_->setObjectName(QStringLiteral("generalBody"));
  auto *col = new QVBoxLayout(body_);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(6);
  // The body goes in at the top, above whatever finishColumn has added. A count of 1 means the
  // body stands alone, as on the first drawing; once finishColumn has added its part, later
  // drawings skip it.
  column()->insertWidget(0, body_);
  if (column()->count() == 1)
    finishColumn();

  auto prefs = prefController();
  const LocalPrefEntity *pref = prefs ? prefs->current() : nullptr;
  // Stands in while there is no controller or no loaded value, so the value_or defaults below
  // apply. It has to be a named local because p may refer to it.
  const LocalPrefEntity empty;
  const LocalPrefEntity &p = pref ? *pref : empty;
  std::weak_ptr<int> alive = alive_;

  if (Constants::isBetaBuild()) {
    // The title names the store to change to, not the one in use.
    ZarizoButton *store =
        textButton(useDebugDb() ? QStringLiteral("Use Production DB") : QStringLiteral("Use Beta DB"),
                   &ThemeContext::error, body_, QStringLiteral("general_data_store"));
    store->setOnTap([this, alive] {
      if (!alive.expired())
        switchDataStore();
    });
    auto *holder = new QWidget(body_);
    auto *hh = new QHBoxLayout(holder);
    hh->setContentsMargins(0, 0, 0, 0);
    hh->addStretch(1);
    hh->addWidget(store);
    hh->addStretch(1);
    col->addWidget(holder);
  }

  col->addWidget(SettingsUi::sectionHeader(QStringLiteral("Appearance")));

  const ThemeMode theme = p.themeMode.value_or(ThemeMode::system);
  // The menu's builder takes its own copy of the theme, as p may be gone when the menu is opened.
  col->addWidget(SettingsUi::row(QStringLiteral("Theme"),
                                 SettingsUi::dropDown(
                                     themeTitle(theme),
                                     [theme] {
                                       SelectionWidget::Of<ThemeMode> s;
                                       s.items = {ThemeMode::system, ThemeMode::light, ThemeMode::dark};
                                       s.current = theme;
                                       s.getTitle = [](const ThemeMode &m) { return themeTitle(m); };
                                       s.onSelect = [](const ThemeMode &m) {
                                         setPref({.themeMode = m});
                                         logAnalyticsEvent(QStringLiteral("theme_change"),
                                                           Json{{"option", themeTitle(m).toStdString()}});
                                       };
                                       return s.build();
                                     },
                                     body_, QStringLiteral("general_theme")),
                                 body_, QStringLiteral("row_theme")));

  const TabBarDisplayType bar = p.tabBarDisplayType.value_or(TabBarDisplayType::standard);
  col->addWidget(SettingsUi::row(
      QStringLiteral("Tab bar display"),
      SettingsUi::dropDown(
          TabBarDisplayTypeX::getTitle(bar),
          [bar] {
            SelectionWidget::Of<TabBarDisplayType> s;
            s.items = {allTabBarDisplayTypes.begin(), allTabBarDisplayTypes.end()};
            s.current = bar;
            s.getTitle = [](const TabBarDisplayType &t) { return TabBarDisplayTypeX::getTitle(t); };
            s.onSelect = [](const TabBarDisplayType &t) {
              setPref({.tabBarDisplayType = t});
              logAnalyticsEvent(QStringLiteral("tab_bar_display"),
                                Json{{"option", TabBarDisplayTypeX::getTitle(t).toStdString()}});
            };
            return s.build();
          },
          body_, QStringLiteral("general_tab_bar")),
      body_, QStringLiteral("row_tab_bar")));

  auto *sizes = new QWidget(body_);
  auto *sizesRow = new QHBoxLayout(sizes);
  sizesRow->setContentsMargins(0, 0, 0, 0);
  sizesRow->setSpacing(6);
  // Empty when the stored factor matches none of the sizes. An empty optional equals no index, so
  // then no button is marked. Without a stored factor, 1.0 is looked up.
  const std::optional<int> marked = textSizeIndex(p.textScaler.value_or(1.0));
  for (int i = 0; i < int(std::size(kTextSizeFactors)); ++i) {
    const double factor = kTextSizeFactors[i];
    const bool on = marked == i;
    ZarizoButtonStyle style;
    style.width = 30;
    style.height = 30;
    style.borderRadius = CornerRadii::circular(15);
    style.backgroundColor = on ? ThemeContext::primary() : QColor(Qt::transparent);
    if (!on)
      style.border = BorderSide{ThemeContext::outline(), 1};
    auto *b = new ZarizoButton(style, ZarizoButtonAnimationType::scale, sizes);
    b->setObjectName(QStringLiteral("textSize%1").arg(i));
    b->setFocusPolicy(Qt::TabFocus);
    TextStyle ts = ThemeContext::bodySmall();
    // Each button shows its sample in the size it stands for: a factor of 1.0 gives 12, and 1.5
    // would give 18.
    ts.fontSize = 12 * factor;
    b->setLabel(QStringLiteral("Aa"), ts, on ? &ThemeContext::onPrimary : &ThemeContext::onBackground);
    b->setSelected(on);
    b->setOnTap([this, alive, factor] {
      if (!alive.expired())
        chooseTextSize(factor);
    });
    sizesRow->addWidget(b);
  }
  col->addWidget(SettingsUi::row(QStringLiteral("Text size"), sizes, body_, QStringLiteral("row_text_size")));

  auto *unread = new SettingsSwitch(p.hideUnreadIndicator.value_or(false), body_);
  unread->setObjectName(QStringLiteral("general_hide_unread"));
  // The page is made anew from the stored choice: after the click has
  // ended, not under the switch still handling it.
  connect(
      unread, &QAbstractButton::toggled, this, [](bool on) { setPref({.hideUnreadIndicator = on}); },
      Qt::QueuedConnection);
  col->addWidget(SettingsUi::row(QStringLiteral("Hide unread indicator"), unread, body_));

  col->addWidget(SettingsUi::sectionHeader(QStringLiteral("System")));
  // Off while the registration has not been asked yet.
  auto *launch = new SettingsSwitch(launchAtStartup_.value_or(false), body_);
  launch->setObjectName(QStringLiteral("general_launch_at_startup"));
  // Without a way to read the registration the switch could not show the truth, so it is disabled.
  launch->setEnabled(bool(settingsServices().launchAtLoginIsEnabled));
  connect(launch, &QAbstractButton::toggled, this, [this, alive](bool on) {
    // The page is rebuilt from inside; run after the click has ended.
    Clock::instance().startTimer(0, this, [this, alive, on] {
      if (!alive.expired())
        setLaunchAtStartup(on);
    });
  });
  col->addWidget(SettingsUi::row(QStringLiteral("Launch at startup"), launch, body_));

  col->addWidget(SettingsUi::sectionHeader(QStringLiteral("Customize Tabs")));
  const QList<TabType> shown = p.prefDesktopTabValuesV2();
  for (TabType tab : kCustomizableTabs) {
    auto *check = new CheckButton(shown.contains(tab), body_);
    check->setObjectName(QStringLiteral("tab_check_") + TabTypeX::name(tab));
    // Uses clicked, which setChecked does not send, so filling in the box stores nothing. A click
    // on the title arrives here as well, through click(). The timer is needed because toggleTab
    // leads to a rebuild that deletes this box.
    connect(check, &QAbstractButton::clicked, this, [this, alive, tab] {
      Clock::instance().startTimer(0, this, [this, alive, tab] {
        if (!alive.expired())
          toggleTab(tab);
      });
    });
    // The row draws the tab's title beside the box itself.
    auto *r = new SettingsRow(body_);
    auto *h = new QHBoxLayout(r);
    // The box's room for the ring stands in for the row's own margins and
    // part of the gap to the title.
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(check);
    h->addSpacing(8 - 2 * SettingsUi::kFocusRoom);
    h->addItem(r->text(TabTypeX::getTitle(tab), ThemeContext::bodyMedium(), ThemeContext::onBackground(),
                       SettingsRow::Fit::line));
    // The last item is the title just added; it takes the spare width and keeps the box at the
    // left.
    h->setStretch(h->count() - 1, 1);
    // Owned by the row, so no pointer is kept.
    new TitleClicksBox(r, check);
    col->addWidget(r);
  }

  col->addWidget(SettingsUi::sectionHeader(QStringLiteral("Account")));
  QString account = QStringLiteral("Not signed in");
  bool signedIn = false;
  // With no backend client or no current user, the text stays "Not signed in" and the buttons
  // below are hidden.
  if (BackendClient *client = BackendClient::instance())
    if (const std::optional<AuthUser> user = client->auth().currentUser()) {
      account = accountLine(user->email().value_or(QString()), user->provider());
      signedIn = true;
    }
  col->addWidget(SettingsUi::infoBox(account, body_));
  auto *accountButtons = new QWidget(body_);
  auto *ab = new QHBoxLayout(accountButtons);
  ab->setContentsMargins(0, 4, 0, 0);
  ZarizoButton *out = textButton(QStringLiteral("Sign Out"), &ThemeContext::onBackground, accountButtons,
                                 QStringLiteral("general_sign_out"));
  out->setOnTap([this, alive] {
    if (!alive.expired())
      signOut();
  });
  ZarizoButton *del = textButton(QStringLiteral("Delete Account"), &ThemeContext::error, accountButtons,
                                 QStringLiteral("general_delete_account"));
  // The question opens after the tap has ended. The page is checked twice, since it may go between
  // the tap and the timer.
  del->setOnTap([this, alive] {
    if (!alive.expired())
      Clock::instance().startTimer(0, this, [this, alive] {
        if (!alive.expired())
          askDeleteAccount();
      });
  });
  ab->addWidget(out);
  ab->addWidget(del);
  ab->addStretch(1);
  // There is no account to leave or delete on the sample user.
  accountButtons->setVisible(signedIn);
  col->addWidget(accountButtons);

  col->addWidget(SettingsUi::sectionHeader(QStringLiteral("Version")));
  const SettingsServices &s = settingsServices();
  // A dash takes the number's place when no version text is provided.
  col->addWidget(SettingsUi::infoBox(
      s.versionText ? QStringLiteral("v") + s.versionText() : QStringLiteral("v—"), body_));
  if (s.checkForUpdates) {
    ZarizoButton *check = textButton(QStringLiteral("Check for Updates"), &ThemeContext::onBackground, body_,
                                     QStringLiteral("general_check_updates"));
    // The services are looked up again at the tap instead of being captured, and tested again
    // because the function may have been unset since the drawing.
    check->setOnTap([] {
      if (settingsServices().checkForUpdates)
        settingsServices().checkForUpdates();
    });
    auto *holder = new QWidget(body_);
    auto *hh = new QHBoxLayout(holder);
    hh->setContentsMargins(0, 4, 0, 0);
    hh->addWidget(check);
    hh->addStretch(1);
    col->addWidget(holder);
  }
  // Shown here, with all rows in place; on a visible page the layout would show a new child only
  // on a later turn of the event loop.
  body_->show();
}

} // namespace zarizo

#include "moc_general_pref_screen.cpp"
