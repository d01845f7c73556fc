/*
 * Shows the notification settings page and the two filter dialogs, one for a mail account and one
 * for a chat workspace, and writes what the user picks there. A tap or toggle reaches a setter or
 * choose(), which starts a coroutine that first stores the changed preference and then awaits the
 * matching settings::update call. Widgets are built from settings::prefCopy() and keep no copy of
 * the choices beyond the values captured when they were built. The filter dialogs listen to the
 * preference controller and replace their whole body on a change, so a stored choice comes back to
 * the screen through rebuild(). Per-account choices live in maps keyed by email or by
 * workspaceKey(), and one entry changes by copying the map, inserting and storing the whole map.
 */
#include "features/preference/presentation/settings/notification_pref_screen.h"

#include "components/controls/button/zarizo_button.h"
#include "components/controls/control_icon/control_icon.h"
#include "components/controls/master_detail/detail_page.h"
#include "components/controls/overlay_host/overlay_layer.h"
#include "config/core/providers.h"
#include "config/theme/theme_context.h"
#include "features/common/analytics/log_event.h"
#include "features/common/controls/zarizo_app_bar.h"
#include "features/common/utils/popup_dialog.h"
#include "features/preference/application/integration_list_controller.h"
#include "features/preference/application/local_pref_controller.h"
#include "features/preference/presentation/settings/notification_pref_model.h"
#include "features/preference/presentation/settings/settings_access.h"
#include "features/preference/presentation/settings/settings_feature_access.h"
#include "features/mail/domain/mail_label_entity.h"
#include "features/preference/presentation/settings/user_pref_rows.h"
#include "platform/async/clock.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zarizo {

namespace {

// A list that was never set counts as empty, so callers can test isEmpty() alone to leave a
// section out.
QList<OAuthEntity> accountsOf(const std::optional<QList<OAuthEntity>> &list) {
  return list.value_or(QList<OAuthEntity>());
}

// One step after another, each awaited; a missing controller skips its step.
void runSteps(std::function<QCoro::Task<void>()> steps) {
  // The steps go in as a parameter, not as a capture, because parameters are moved into the
  // coroutine frame while this temporary lambda dies at the end of the statement. The frame then
  // keeps the inner closure, with its captured email or flag, alive across each co_await. The
  // returned task is dropped, so the caller goes on at the first suspension and learns nothing of
  // the result.
  [](std::function<QCoro::Task<void>()> s) -> QCoro::Task<void> { co_await s(); }(std::move(steps));
}

// The style rule names the widget by its object name so that the background and radius stay on the
// box and do not cascade to the label inside it. The colour is written with its alpha, which the
// plain name() form would drop.
QWidget *providerHeader(const QString &title, QWidget *parent) {
  auto *box = new QWidget(parent);
  box->setObjectName(QStringLiteral("providerHeader"));
  box->setAttribute(Qt::WA_StyledBackground, true);
  box->setStyleSheet(QStringLiteral("#providerHeader { background: %1; border-radius: 6px; }")
                         .arg(ThemeContext::outline().name(QColor::HexArgb)));
  auto *h = new QHBoxLayout(box);
  h->setContentsMargins(10, 6, 10, 6);
  h->addWidget(SettingsUi::label(title, ThemeContext::titleSmall(), ThemeContext::onBackground(), box), 1);
  return box;
}

// The texts take all spare width and the control keeps its own size at the right. An empty second
// text gives a row of one line, and a null control a row with text only.
QWidget *accountRow(const QString &first, const QString &second, QWidget *control, QWidget *parent,
                    const QString &objectName) {
  auto *row = new QWidget(parent);
  row->setObjectName(objectName);
  auto *h = new QHBoxLayout(row);
  h->setContentsMargins(10, 4, 0, 4);
  auto *texts = new QVBoxLayout;
  texts->setSpacing(2);
  QLabel *a = SettingsUi::label(first, ThemeContext::bodyMedium(), ThemeContext::onBackground(), row);
  a->setMinimumWidth(0);
  // Ignored makes the layout disregard the width of the text, so a long address is cut off instead
  // of widening the page or pushing the control out. The summary label below needs the same.
  a->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  texts->addWidget(a);
  if (!second.isEmpty()) {
    QLabel *b = SettingsUi::label(second, ThemeContext::bodySmall(), ThemeContext::outlineVariant(), row);
    b->setObjectName(QStringLiteral("summary"));
    b->setMinimumWidth(0);
    b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(b);
  }
  h->addLayout(texts, 1);
  if (control)
    h->addWidget(control, 0, Qt::AlignVCenter);
  return row;
}

// The name becomes the object name. Callers append the email or workspace key to it, so the
// buttons of different accounts can be told apart.
ZarizoButton *preferencesButton(std::function<void()> onTap, QWidget *parent, const QString &name) {
  ZarizoButtonStyle style;
  style.width = 28;
  style.height = 28;
  style.borderRadius = CornerRadii::circular(6);
  auto *b = new ZarizoButton(style, ZarizoButtonAnimationType::scale, parent);
  b->setObjectName(name);
  b->setChild(new IconView(ControlIcon::glyph(59563), 16, ThemeContext::outlineVariant()));
  ZarizoButtonOptions o;
  o.message = QStringLiteral("Notification perferences");
  o.tooltipLocation = ZarizoButtonTooltipLocation::left;
  b->setOptions(o);
  b->setOnTap(std::move(onTap));
  return b;
}

// The starting state goes in through the constructor, before the signal is connected, so building
// a page does not call onToggle and write the preference back. The switch is also the context of
// the connection, which therefore ends with it.
QWidget *switchOf(bool on, std::function<void(bool)> onToggle, QWidget *parent, const QString &name) {
  auto *sw = new SettingsSwitch(on, parent);
  sw->setObjectName(name);
  QObject::connect(sw, &QAbstractButton::toggled, sw, [onToggle](bool v) { onToggle(v); });
  return sw;
}

// The header of a filter page: the close button and the title.
QWidget *filterPage(const QString &title, QWidget *content, QWidget *owner) {
  ZarizoAppBarButton close;
  close.key = QStringLiteral("filterClose");
  close.icon = ControlIcon::close();
  // The button may outlive the page it closes. The pointer turns null when the owner is destroyed,
  // and a late tap then does nothing.
  QPointer<QWidget> self(owner);
  close.onTap = [self] {
    if (self)
      OverlayRoute::maybePopOf(self);
  };
  DetailPageOptions o;
  o.title = title;
  o.hideBackButton = true;
  o.leadings = {new ZarizoAppBar({close}, QString(), {})};
  o.appbarColor = ThemeContext::outline();
  o.bodyColor = ThemeContext::surface();
  o.child = content;
  return new DetailPage(std::move(o), owner);
}

QWidget *filterIntro(QWidget *parent) {
  auto *w = new QWidget(parent);
  auto *col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 6);
  col->setSpacing(4);
  col->addWidget(SettingsUi::sectionHeader(QStringLiteral("Notifications"), w));
  col->addWidget(SettingsUi::label(QStringLiteral("Only receive notifications based on your preferences."),
                                   ThemeContext::bodySmall(), ThemeContext::outlineVariant(), w));
  return w;
}

} // namespace

// ---- the page ----------------------------------------------------------

NotificationPrefScreen::NotificationPrefScreen(SettingsPageContext context, QWidget *parent)
    : UserPrefPage(QStringLiteral("Notifications"), std::move(context), parent) {
  // start() is called in this body and not left to the base constructor, because a virtual call
  // made while the base is being constructed would not reach build() of this class.
  setObjectName(QStringLiteral("NotificationPrefScreen"));
  start();
}

// Only values are captured, not the page, so the steps can finish after the page has closed. The
// store is awaited before the update, which therefore runs with the new value already set. Without
// a controller the store is skipped and the update still runs.
void NotificationPrefScreen::setTaskNotification(bool on) {
  runSteps([on]() -> QCoro::Task<void> {
    logAnalyticsEvent(on ? QStringLiteral("notification_task_on") : QStringLiteral("notification_task_off"));
    if (auto p = settings::prefController())
      co_await p->set({.showTaskNotification = on});
    co_await settings::updateShowTaskNotification(on);
  });
}

// Changes the flag of one account and carries the others over. With {a: true} stored, switching b
// off stores {a: true, b: false}. When the controller has no current preferences the map starts
// empty and holds just this account.
void NotificationPrefScreen::setCalendarNotification(const QString &email, bool on) {
  runSteps([email, on]() -> QCoro::Task<void> {
    logAnalyticsEvent(on ? QStringLiteral("notification_calendar_on") : QStringLiteral("notification_calendar_off"));
    if (auto p = settings::prefController()) {
      QMap<QString, bool> flags = p->current() ? p->current()->prefShowCalendarNotifications() : QMap<QString, bool>();
      flags.insert(email, on);
      co_await p->set({.showCalendarNotifications = flags});
    }
    co_await settings::updateLinkedCalendarsFromLists();
  });
}

void NotificationPrefScreen::build(QVBoxLayout *col, QWidget *body) {
  // Without loaded preferences a default entity stands in, and the task switch shows on because an
  // unset flag counts as true.
  const std::optional<LocalPrefEntity> pref = settings::prefCopy();
  const LocalPrefEntity p = pref.value_or(LocalPrefEntity());
  std::weak_ptr<int> alive;
  // The switch callbacks hold this guarded pointer instead of a bare this, so a toggle that
  // arrives after the page is gone is dropped.
  QPointer<NotificationPrefScreen> self(this);

  col->addWidget(SettingsUi::infoBox(QStringLiteral("Notification preferences are applied separately for each device."), body));

  col->addWidget(SettingsUi::sectionHeader(QStringLiteral("Tasks"), body));
  col->addWidget(SettingsUi::row(QStringLiteral("Task reminders"),
                                 switchOf(p.showTaskNotification.value_or(true),
                                          [self](bool on) {
                                            if (self)
                                              self->setTaskNotification(on);
                                          },
                                          body, QStringLiteral("notification_task")),
                                 body));

  const QList<OAuthEntity> calendars = accountsOf(p.calendarOAuths);
  if (!calendars.isEmpty()) {
    col->addWidget(SettingsUi::sectionHeader(QStringLiteral("Calendars"), body));
    const QMap<QString, bool> flags = p.prefShowCalendarNotifications();
    // The fixed list sets the order, Google before Microsoft, whatever order the accounts are
    // stored in. Once there is at least one calendar account both headers appear, also for a
    // provider without accounts, and accounts of other types get no row.
    for (OAuthType type : {OAuthType::google, OAuthType::microsoft}) {
      col->addWidget(providerHeader(OAuthTypeCalendarX::getCalendarOAuthTitle(type), body));
      for (const OAuthEntity &a : calendars) {
        if (a.type != type)
          continue;
        const QString email = a.email;
        // An account with no stored flag counts as on. With {a: false} stored, a shows off and a
        // newly connected b shows on.
        col->addWidget(accountRow(email, QString(),
                                  switchOf(flags.value(email, true),
                                           [self, email](bool on) {
                                             if (self)
                                               self->setCalendarNotification(email, on);
                                           },
                                           body, QStringLiteral("notification_calendar_") + email),
                                  body, QStringLiteral("calendarAccount")));
      }
    }
  }

  // Same grouping as the calendars, but a row carries a summary and a button instead of a switch,
  // since a mail filter has more than two states.
  const QList<OAuthEntity> mails = accountsOf(p.mailOAuths);
  if (!mails.isEmpty()) {
    col->addWidget(SettingsUi::sectionHeader(QStringLiteral("Mails"), body));
    const auto types = p.prefMailNotificationFilterTypes();
    const auto ids = p.prefMailNotificationFilterLabelIds();
    for (OAuthType type : {OAuthType::google, OAuthType::microsoft}) {
      col->addWidget(providerHeader(OAuthTypeMailX::getMailOAuthTitle(type), body));
      for (const OAuthEntity &a : mails) {
        if (a.type != type)
          continue;
        // The default filter used for an account without an entry must be the one
        // MailNotificationFilterScreen::rebuild() uses, or the summary here and the choice in the
        // dialog would disagree.
        const QString summary = QStringLiteral("Notifications: ") +
                                mailNotificationSummary(types.value(a.email, kMailFilterDefault), settings::mailLabelsOf(a.email),
                                                        ids.value(a.email));
        // The callback holds its own copy of the account and touches nothing of this page, so it
        // needs no guarded pointer.
        col->addWidget(accountRow(a.email, summary,
                                  preferencesButton([a] { openMailNotificationFilter(a); }, body,
                                                    QStringLiteral("mail_filter_") + a.email),
                                  body, QStringLiteral("mailAccount")));
      }
    }
  }

  const QList<OAuthEntity> chats = accountsOf(p.messengerOAuths);
  if (!chats.isEmpty()) {
    col->addWidget(SettingsUi::sectionHeader(QStringLiteral("Chats"), body));
    col->addWidget(providerHeader(OAuthTypeMessengerX::getMessengerOAuthTitle(OAuthType::slack), body));
    const auto dms = p.prefMessageDmNotificationFilterTypes();
    const auto channels = p.prefMessageChannelNotificationFilterTypes();
    for (const OAuthEntity &a : chats) {
      // The team name is the visible title of the row, so an account without one is left out
      // altogether.
      const QString name = a.teamName().value_or(QString());
      if (name.isEmpty())
        continue;
      // Chat filters are looked up by workspace key, not by email.
      // MessageNotificationFilterScreen::choose() writes under the same key, and the two must stay
      // in step or a stored choice would not be found here.
      const QString key = workspaceKey(a);
      const QString description =
          chatNotificationDescription(dms.value(key, kDmFilterDefault), channels.value(key, kChannelFilterDefault));
      // The prefix is added only to a description that has text; otherwise the empty string makes
      // accountRow() leave out the second line.
      col->addWidget(accountRow(name, description.isEmpty() ? QString() : QStringLiteral("Notifications: ") + description,
                                preferencesButton([a] { openMessageNotificationFilter(a); }, body,
                                                  QStringLiteral("chat_filter_") + key),
                                body, QStringLiteral("chatAccount")));
    }
  }
}

// ---- mail filter page ---------------------------------------------------

MailNotificationFilterScreen::MailNotificationFilterScreen(OAuthEntity account, QWidget *parent)
    : QWidget(parent), account_(std::move(account)) {
  setObjectName(QStringLiteral("MailNotificationFilterScreen"));
  auto *content = new QWidget;
  auto *col = new QVBoxLayout(content);
  col->setContentsMargins(20, 12, 20, 12);
  // An empty placeholder. rebuild() finds the layout through the parent of body_ and swaps the
  // widget in place, so body_ must already sit in a layout before the first call. The stretch
  // after it keeps the content at the top.
  body_ = new QWidget(content);
  col->addWidget(body_);
  col->addStretch(1);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(filterPage(account_.email, content, this));
  std::weak_ptr<int> alive = alive_;
  // The rebuild waits for a zero timer because the change often starts in a control inside body_,
  // and rebuild() deletes that control; doing it at once could destroy a widget whose handler is
  // still running. The token is tested twice, since the page can also go away between the
  // notification and the timer.
  auto again = [this, alive] {
    if (!alive.expired())
      Clock::instance().startTimer(0, this, [this, alive] {
        if (!alive.expired())
          rebuild();
      });
  };
  // Without a container there is nothing to listen to, and the page stays as the first rebuild()
  // made it.
  if (ProviderContainer *c = currentContainer()) {
    subscriptions_.push_back(c->listen(localPrefControllerProvider,
                                       [again](const AsyncValue<LocalPrefEntity> &, const AsyncValue<LocalPrefEntity> &) {
                                         again();
                                       }));
    // Labels can change apart from the preferences, and both the offered options and the label
    // picker depend on them.
    subscriptions_.push_back(settings::listenMailLabels(again));
  }
  rebuild();
}

// alive_ is the only strong reference, so dropping it here makes the weak copies expire before the
// members and the base class are torn down. A callback that still arrives then leaves the page
// alone.
MailNotificationFilterScreen::~MailNotificationFilterScreen() { alive_.reset(); }

// Does nothing until preferences are loaded. It stores the filter type only; the picked labels of
// the account are not written, so choosing another filter and coming back finds them again.
void MailNotificationFilterScreen::choose(MailNotificationFilterType type) {
  if (!settings::prefCopy())
    return;
  const OAuthEntity account = account_;
  runSteps([account, type]() -> QCoro::Task<void> {
    const std::optional<LocalPrefEntity> p = settings::prefCopy();
    logAnalyticsEvent(QStringLiteral("notification_gmail"),
                      Json{{"account", accountPosition(accountsOf(p ? p->mailOAuths : std::nullopt), account, false).toStdString()},
                           {"option", mailFilterOptionTitle(type).toStdString()}});
    if (auto c = settings::prefController()) {
      auto types = p ? p->prefMailNotificationFilterTypes() : QMap<QString, MailNotificationFilterType>();
      types.insert(account.email, type);
      co_await c->set({.mailNotificationFilterTypes = types});
    }
    // The argument tells the two providers apart: true for a Google account, false for a Microsoft
    // one. Accounts of other types have their choice stored but start no update.
    if (account.type == OAuthType::google || account.type == OAuthType::microsoft)
      co_await settings::updateLinkedMail(account.type == OAuthType::google);
  });
}

// Passes the stored ids of this account through toggledLabelIds() and stores the result, leaving
// the lists of other accounts as they were. The new map is worked out before the coroutine starts,
// from the same copy that was checked for null. An empty id is refused, which is what a label
// without a raw id sends.
void MailNotificationFilterScreen::toggleLabel(const QString &rawId) {
  const std::optional<LocalPrefEntity> p = settings::prefCopy();
  if (!p || rawId.isEmpty())
    return;
  const OAuthEntity account = account_;
  auto ids = p->prefMailNotificationFilterLabelIds();
  ids.insert(account.email, toggledLabelIds(ids.value(account.email), rawId));
  runSteps([account, ids]() -> QCoro::Task<void> {
    if (auto c = settings::prefController())
      co_await c->set({.mailNotificationFilterLabelIds = ids});
    if (account.type == OAuthType::google || account.type == OAuthType::microsoft)
      co_await settings::updateLinkedMail(account.type == OAuthType::google);
  });
}

// Builds the body anew from the current preferences instead of updating single controls. The new
// widget takes the layout place of the old one before that is deleted, so the stretch below stays
// last. The delete is immediate and takes all child controls with it, so this must not be called
// directly from a handler of one of them.
void MailNotificationFilterScreen::rebuild() {
  QWidget *parent = body_->parentWidget();
  QLayout *outer = parent->layout();
  auto *fresh = new QWidget(parent);
  outer->replaceWidget(body_, fresh);
  delete body_;
  body_ = fresh;
  auto *col = new QVBoxLayout(body_);
  col->setContentsMargins(0, 0, 0, 0);
  col->addWidget(filterIntro(body_));

  const LocalPrefEntity p = settings::prefCopy().value_or(LocalPrefEntity());
  const MailNotificationFilterType current = p.prefMailNotificationFilterTypes().value(account_.email, kMailFilterDefault);
  const QList<MailLabelEntity> labels = settings::mailLabelsOf(account_.email);
  // This list decides whether the option for specific labels is offered and supplies the names
  // shown on the closed menu. The picker further down fills its rows from a second list, asked for
  // with true.
  const std::vector<MailLabelEntity> offered = offeredNotificationLabels(labels, false);
  QPointer<MailNotificationFilterScreen> self(this);
  col->addWidget(SettingsUi::choiceRow<MailNotificationFilterType>(
      QStringLiteral("Mails"), QStringLiteral("mail_filter"), mailFilterOptions(!offered.empty()), current,
      [](const MailNotificationFilterType &t) { return mailFilterOptionTitle(t); },
      [self](const MailNotificationFilterType &t) {
        if (self)
          self->choose(t);
      },
      body_));
  // The picker appears only while the filter for specific labels is chosen. Choosing it stores the
  // type, the preference listener fires, and the next rebuild() adds this row.
  if (current == MailNotificationFilterType::withSpecificLables) {
    const QStringList stored = p.prefMailNotificationFilterLabelIds().value(account_.email);
    const QString names = chosenLabelNames(offered, stored);
    const std::vector<MailLabelEntity> pickable = offeredNotificationLabels(labels, true);
    // The menu builder captures copies of the labels and stored ids, so its ticks show the state
    // at this rebuild. A tap does not change the tick itself; it stores the new ids, and the
    // rebuild that follows makes a menu with the new state.
    PopupMenu *menu = SettingsUi::dropDown(
        names.isEmpty() ? QStringLiteral("None") : names,
        [self, pickable, stored] {
          auto *scroll = new QScrollArea;
          scroll->setFrameShape(QFrame::NoFrame);
          scroll->setWidgetResizable(true);
          // Rows are 40 high with a margin of 4 above and below the list, so five labels need 208
          // and fit, while six need 248 and scroll.
          scroll->setMaximumHeight(230);
          auto *list = new QWidget;
          auto *rows = new QVBoxLayout(list);
          rows->setContentsMargins(0, 4, 0, 4);
          rows->setSpacing(0);
          for (const MailLabelEntity &label : pickable) {
            const QString rawId = label.rawId().value_or(QString());
            const bool on = stored.contains(rawId);
            auto *content = new QWidget;
            auto *h = new QHBoxLayout(content);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(8);
            // An unticked row still gets an icon view of the same size with an empty icon, so the
            // names line up whether ticked or not.
            auto *box = new IconView(on ? ControlIcon::glyph(59414) : ControlIcon(), 16,
                                     on ? ThemeContext::primary() : ThemeContext::outlineVariant(), content);
            h->addWidget(box);
            QLabel *name = SettingsUi::label(label.name().value_or(QString()), ThemeContext::bodyMedium(),
                                             ThemeContext::onBackground(), content);
            name->setMaximumWidth(130);
            h->addWidget(name, 1);
            ZarizoButtonStyle style;
            style.height = 40;
            style.padding = EdgeInsets::symmetric(10, 0);
            style.alignment = Qt::AlignLeft | Qt::AlignVCenter;
            auto *row = new ZarizoButton(style, ZarizoButtonAnimationType::opacity, list);
            row->setObjectName(QStringLiteral("labelRow"));
            row->setChild(content);
            row->setOnTap([self, rawId] {
              if (self)
                self->toggleLabel(rawId);
            });
            rows->addWidget(row);
          }
          // The list has no parent until now, and the scroll area takes ownership of it here. Its
          // layout is filled beforehand so that the area sizes itself to the finished rows.
          scroll->setWidget(list);
          return scroll;
        },
        body_, QStringLiteral("mail_filter_labels"), std::nullopt, 180, 230);
    col->addWidget(SettingsUi::row(QStringLiteral("Labels"), menu, body_));
  }
  // Qt does not show a child by itself when it is created under a parent that is already visible,
  // so without this the body would vanish after a later rebuild. During construction it merely
  // lets the body appear together with the page.
  body_->show();
}

// ---- chat filter page ---------------------------------------------------

MessageNotificationFilterScreen::MessageNotificationFilterScreen(OAuthEntity account, QWidget *parent)
    : QWidget(parent), account_(std::move(account)) {
  // Set up like the mail page, with the team name as title, or an empty title when there is none.
  setObjectName(QStringLiteral("MessageNotificationFilterScreen"));
  auto *content = new QWidget;
  auto *col = new QVBoxLayout(content);
  col->setContentsMargins(20, 12, 20, 12);
  body_ = new QWidget(content);
  col->addWidget(body_);
  col->addStretch(1);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(filterPage(account_.teamName().value_or(QString()), content, this));
  std::weak_ptr<int> alive = alive_;
  // Only the preferences are followed, because this page shows no labels. The rebuild is put off
  // and guarded for the same reasons as on the mail page.
  if (ProviderContainer *c = currentContainer())
    subscriptions_.push_back(c->listen(localPrefControllerProvider, [this, alive](const AsyncValue<LocalPrefEntity> &,
                                                                                 const AsyncValue<LocalPrefEntity> &) {
      if (!alive.expired())
        Clock::instance().startTimer(0, this, [this, alive] {
          if (!alive.expired())
            rebuild();
        });
    }));
  rebuild();
}

// Expires the token first, so a waiting timer finds it gone and does not rebuild a page that is
// being destroyed.
MessageNotificationFilterScreen::~MessageNotificationFilterScreen() { alive_.reset(); }

// One setter serves both rows: directMessages selects the event name and which of the two maps is
// changed, and the other map is not written. Nothing happens before preferences are loaded.
void MessageNotificationFilterScreen::choose(bool directMessages, MessagNotificationFilterType type) {
  if (!settings::prefCopy())
    return;
  const OAuthEntity account = account_;
  runSteps([account, directMessages, type]() -> QCoro::Task<void> {
    const std::optional<LocalPrefEntity> p = settings::prefCopy();
    logAnalyticsEvent(directMessages ? QStringLiteral("notification_slack_dm") : QStringLiteral("notification_slack_channel"),
                      Json{{"account", accountPosition(accountsOf(p ? p->messengerOAuths : std::nullopt), account, true).toStdString()},
                           {"option", chatFilterOptionTitle(type).toStdString()}});
    if (auto c = settings::prefController()) {
      const QString key = workspaceKey(account);
      if (directMessages) {
        auto map = p ? p->prefMessageDmNotificationFilterTypes() : QMap<QString, MessagNotificationFilterType>();
        map.insert(key, type);
        co_await c->set({.messageDmNotificationFilterTypes = map});
      } else {
        auto map = p ? p->prefMessageChannelNotificationFilterTypes() : QMap<QString, MessagNotificationFilterType>();
        map.insert(key, type);
        co_await c->set({.messageChannelNotificationFilterTypes = map});
      }
    }
    // Runs after either branch, once the store has finished, and also when there was no controller
    // to store with.
    co_await settings::updateLinkedSlackTeam(settings::slackMeIdsByTeam());
  });
}

// Same swap as on the mail page, with the same rule that no handler of a control in the body may
// call it directly. Both rows offer the same options and differ in the map they read, their
// default and the flag they pass to choose().
void MessageNotificationFilterScreen::rebuild() {
  QWidget *parent = body_->parentWidget();
  auto *fresh = new QWidget(parent);
  parent->layout()->replaceWidget(body_, fresh);
  delete body_;
  body_ = fresh;
  auto *col = new QVBoxLayout(body_);
  col->setContentsMargins(0, 0, 0, 0);
  col->addWidget(filterIntro(body_));
  const LocalPrefEntity p = settings::prefCopy().value_or(LocalPrefEntity());
  const QString key = workspaceKey(account_);
  using F = MessagNotificationFilterType;
  const std::vector<F> options(allMessagNotificationFilterTypes.begin(), allMessagNotificationFilterTypes.end());
  QPointer<MessageNotificationFilterScreen> self(this);
  auto title = [](const F &f) { return chatFilterOptionTitle(f); };
  // The flag given to choose() must match the map read here: true for direct messages, false for
  // channels. Crossing them would store a choice under the other row.
  col->addWidget(SettingsUi::choiceRow<F>(QStringLiteral("Direct messages"), QStringLiteral("dm_filter"), options,
                                          p.prefMessageDmNotificationFilterTypes().value(key, kDmFilterDefault), title,
                                          [self](const F &f) {
                                            if (self)
                                              self->choose(true, f);
                                          },
                                          body_));
  col->addWidget(SettingsUi::choiceRow<F>(
      QStringLiteral("Channels"), QStringLiteral("channel_filter"), options,
      p.prefMessageChannelNotificationFilterTypes().value(key, kChannelFilterDefault), title,
      [self](const F &f) {
        if (self)
          self->choose(false, f);
      },
      body_));
  body_->show();
}

// The builder captures the account by value, so the dialog does not depend on the caller's object,
// which may belong to a settings row that is rebuilt in the meantime.
PopupDialog *openMailNotificationFilter(const OAuthEntity &account) {
  PopupOptions o;
  o.size = QSizeF(460, 420);
  return Utils::showPopupDialog([account](PopupDialog *) -> QWidget * { return new MailNotificationFilterScreen(account); },
                                o);
}

// Uses the same size as the mail dialog. The account should be a chat account, since the page
// takes its title from the team name and its storage key from workspaceKey().
PopupDialog *openMessageNotificationFilter(const OAuthEntity &account) {
  PopupOptions o;
  o.size = QSizeF(460, 420);
  return Utils::showPopupDialog(
      [account](PopupDialog *) -> QWidget * { return new MessageNotificationFilterScreen(account); }, o);
}

} // namespace zarizo
