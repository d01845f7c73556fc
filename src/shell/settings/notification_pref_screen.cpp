#include "shell/settings/notification_pref_screen.h"

#include "components/controls/brand_logo/brand_logo.h"
#include "components/controls/button/zarizo_button.h"
#include "components/controls/control_icon/control_icon.h"
#include "components/controls/master_detail/detail_page.h"
#include "components/controls/overlay_host/overlay_layer.h"
#include "components/controls/rounded_fill/rounded_fill.h"
#include "config/core/providers.h"
#include "config/theme/theme_context.h"
#include "features/common/analytics/log_event.h"
#include "features/common/controls/zarizo_app_bar.h"
#include "features/common/utils/popup_dialog.h"
#include "features/mail/domain/mail_label_entity.h"
#include "features/preference/application/integration_list_controller.h"
#include "features/preference/application/local_pref_controller.h"
#include "platform/async/clock.h"
#include "shell/settings/account_filter_pages.h"
#include "shell/settings/notification_pref_model.h"
#include "shell/settings/settings_access.h"
#include "shell/settings/settings_feature_access.h"
#include "shell/settings/settings_widgets.h"
#include "shell/settings/user_pref_rows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zarizo {

namespace {

// One step after another, each awaited; a missing controller skips its step.
void runSteps(std::function<QCoro::Task<void>()> steps) {
  [](std::function<QCoro::Task<void>()> s) -> QCoro::Task<void> { co_await s(); }(std::move(steps));
}

QWidget *providerHeader(const QString &logo, const QString &title, QWidget *parent) {
  auto *box = new RoundedFill(
      ThemeContext::outline(), [] { return qreal(6); }, parent);
  box->setObjectName(QStringLiteral("providerHeader"));
  auto *h = new QHBoxLayout(box);
  h->setContentsMargins(10, 6, 10, 6);
  auto *mark = new BrandLogoView(logo, 18, box);
  mark->setObjectName(QStringLiteral("providerLogo"));
  h->addWidget(mark);
  h->addSpacing(8);
  h->addWidget(SettingsUi::label(title, ThemeContext::titleSmall(), ThemeContext::onBackground(), box), 1);
  return box;
}

QWidget *accountRow(const QString &first, const QString &second, QWidget *control, QWidget *parent,
                    const QString &objectName) {
  // The row draws the account's name and the line under it itself, each
  // cut where the row is narrower.
  auto *row = new SettingsRow(parent);
  row->setObjectName(objectName);
  auto *h = new QHBoxLayout(row);
  h->setContentsMargins(10, 4, 0, 4);
  auto *texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addItem(
      row->text(first, ThemeContext::bodyMedium(), ThemeContext::onBackground(), SettingsRow::Fit::cut));
  if (!second.isEmpty())
    texts->addItem(
        row->text(second, ThemeContext::bodySmall(), ThemeContext::outlineVariant(), SettingsRow::Fit::cut));
  h->addLayout(texts, 1);
  if (control)
    h->addWidget(control, 0, Qt::AlignVCenter);
  return row;
}

ZarizoButton *preferencesButton(std::function<void()> onTap, QWidget *parent, const QString &name) {
  ZarizoButtonStyle style;
  style.width = 28;
  style.height = 28;
  style.borderRadius = CornerRadii::circular(6);
  auto *b = new ZarizoButton(style, ZarizoButtonAnimationType::scale, parent);
  b->setObjectName(name);
  b->setFocusPolicy(Qt::TabFocus);
  // Drawn by the button itself: no widget of its own to make and style.
  b->setIcon(ControlIcon::glyph(59563), 16, &ThemeContext::outlineVariant);
  ZarizoButtonOptions o;
  o.message = QStringLiteral("Notification perferences");
  o.tooltipLocation = ZarizoButtonTooltipLocation::left;
  b->setOptions(o);
  b->setOnTap(std::move(onTap));
  return b;
}

QWidget *switchOf(bool on, std::function<void(bool)> onToggle, QWidget *parent, const QString &name) {
  auto *sw = new SettingsSwitch(on, parent);
  sw->setObjectName(name);
  QObject::connect(sw, &QAbstractButton::toggled, sw, [onToggle](bool v) { onToggle(v); });
  return sw;
}

} // namespace

// ---- the page ----------------------------------------------------------

NotificationPrefScreen::NotificationPrefScreen(SettingsPageContext context, QWidget *parent)
    : UserPrefPage(QStringLiteral("Notifications"), std::move(context), parent) {
  setObjectName(QStringLiteral("NotificationPrefScreen"));
  start();
}

void NotificationPrefScreen::setTaskNotification(bool on) {
  runSteps([on]() -> QCoro::Task<void> {
    logAnalyticsEvent(on ? QStringLiteral("notification_task_on") : QStringLiteral("notification_task_off"));
    if (auto p = settings::prefController()) {
      auto setting = p->set({.showTaskNotification = on});
      co_await setting;
    }
    co_await settings::updateShowTaskNotification(on);
  });
}

void NotificationPrefScreen::setCalendarNotification(const QString &email, bool on) {
  runSteps([email, on]() -> QCoro::Task<void> {
    logAnalyticsEvent(on ? QStringLiteral("notification_calendar_on")
                         : QStringLiteral("notification_calendar_off"));
    if (auto p = settings::prefController()) {
      QMap<QString, bool> flags =
          p->current() ? p->current()->prefShowCalendarNotifications() : QMap<QString, bool>();
      flags.insert(email, on);
      auto setting = p->set({.showCalendarNotifications = flags});
      co_await setting;
    }
    co_await settings::updateLinkedCalendarsFromLists();
  });
}

void NotificationPrefScreen::build(QVBoxLayout *col, QWidget *body) {
  const std::optional<LocalPrefEntity> pref = settings::prefCopy();
  const LocalPrefEntity p = pref.value_or(LocalPrefEntity());
  std::weak_ptr<int> alive;
  QPointer<NotificationPrefScreen> self(this);

  col->addWidget(SettingsUi::infoBox(
      QStringLiteral("Notification preferences are applied separately for each device."), body));

  col->addWidget(SettingsUi::sectionHeader(QStringLiteral("Tasks"), body));
  col->addWidget(SettingsUi::row(QStringLiteral("Task reminders"),
                                 switchOf(
                                     p.showTaskNotification.value_or(true),
                                     [self](bool on) {
                                       if (self)
                                         self->setTaskNotification(on);
                                     },
                                     body, QStringLiteral("notification_task")),
                                 body));

  const QList<OAuthEntity> calendars = connectedOf(p.calendarOAuths);
  if (!calendars.isEmpty()) {
    col->addWidget(SettingsUi::sectionHeader(QStringLiteral("Calendars"), body));
    const QMap<QString, bool> flags = p.prefShowCalendarNotifications();
    for (OAuthType type : {OAuthType::google, OAuthType::microsoft}) {
      col->addWidget(providerHeader(type == OAuthType::microsoft
                                        ? QStringLiteral("assets/logos/logo_outlook.png")
                                        : QStringLiteral("assets/logos/logo_gcal.png"),
                                    OAuthTypeCalendarX::getCalendarOAuthTitle(type), body));
      for (const OAuthEntity &a : calendars) {
        if (a.type != type)
          continue;
        const QString email = a.email;
        col->addWidget(accountRow(email, QString(),
                                  switchOf(
                                      flags.value(email, true),
                                      [self, email](bool on) {
                                        if (self)
                                          self->setCalendarNotification(email, on);
                                      },
                                      body, QStringLiteral("notification_calendar_") + email),
                                  body, QStringLiteral("calendarAccount")));
      }
    }
  }

  const QList<OAuthEntity> mails = connectedOf(p.mailOAuths);
  if (!mails.isEmpty()) {
    col->addWidget(SettingsUi::sectionHeader(QStringLiteral("Mails"), body));
    const auto types = p.prefMailNotificationFilterTypes();
    const auto ids = p.prefMailNotificationFilterLabelIds();
    for (OAuthType type : {OAuthType::google, OAuthType::microsoft}) {
      col->addWidget(providerHeader(type == OAuthType::microsoft
                                        ? QStringLiteral("assets/logos/logo_outlook.png")
                                        : QStringLiteral("assets/logos/logo_gmail.png"),
                                    OAuthTypeMailX::getMailOAuthTitle(type), body));
      for (const OAuthEntity &a : mails) {
        if (a.type != type)
          continue;
        const QString summary = QStringLiteral("Notifications: ") +
                                mailNotificationSummary(types.value(a.email, kMailFilterDefault),
                                                        settings::mailLabelsOf(a.email), ids.value(a.email));
        col->addWidget(accountRow(a.email, summary,
                                  preferencesButton([a] { openMailNotificationFilter(a); }, body,
                                                    QStringLiteral("mail_filter_") + a.email),
                                  body, QStringLiteral("mailAccount")));
      }
    }
  }

  const QList<OAuthEntity> chats = connectedOf(p.messengerOAuths);
  if (!chats.isEmpty()) {
    col->addWidget(SettingsUi::sectionHeader(QStringLiteral("Chats"), body));
    col->addWidget(providerHeader(QStringLiteral("assets/logos/logo_slack.png"),
                                  OAuthTypeMessengerX::getMessengerOAuthTitle(OAuthType::slack), body));
    const auto dms = p.prefMessageDmNotificationFilterTypes();
    const auto channels = p.prefMessageChannelNotificationFilterTypes();
    for (const OAuthEntity &a : chats) {
      const QString name = a.teamName().value_or(QString());
      if (name.isEmpty())
        continue;
      const QString key = workspaceKey(a);
      const QString description = chatNotificationDescription(dms.value(key, kDmFilterDefault),
                                                              channels.value(key, kChannelFilterDefault));
      col->addWidget(accountRow(
          name, description.isEmpty() ? QString() : QStringLiteral("Notifications: ") + description,
          preferencesButton([a] { openMessageNotificationFilter(a); }, body,
                            QStringLiteral("chat_filter_") + key),
          body, QStringLiteral("chatAccount")));
    }
  }
}

} // namespace zarizo

#include "moc_notification_pref_screen.cpp"
