#pragma once

#include "features/preference/domain/local_pref_types.h"
#include "features/preference/domain/o_auth_entity.h"
#include "features/preference/presentation/settings/user_pref_screens.h"

#include <QWidget>

namespace zarizo {

class PopupDialog;

// Which notifications reach this device: task reminders, each calendar
// account, each mail account's filter and each Slack workspace's filters.
class NotificationPrefScreen : public UserPrefPage {
  Q_OBJECT
public:
  explicit NotificationPrefScreen(SettingsPageContext context, QWidget *parent = nullptr);

  void setTaskNotification(bool on);
  void setCalendarNotification(const QString &email, bool on);

protected:
  void build(QVBoxLayout *column, QWidget *body) override;
};

// The notification filter of one mail account, with its label picker.
class MailNotificationFilterScreen : public QWidget {
  Q_OBJECT
public:
  explicit MailNotificationFilterScreen(OAuthEntity account, QWidget *parent = nullptr);
  ~MailNotificationFilterScreen() override;
  void choose(MailNotificationFilterType type);
  void toggleLabel(const QString &rawId);

private:
  void rebuild();
  OAuthEntity account_;
  QWidget *body_ = nullptr;
  std::vector<Subscription> subscriptions_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// The direct-message and channel filters of one Slack workspace.
class MessageNotificationFilterScreen : public QWidget {
  Q_OBJECT
public:
  explicit MessageNotificationFilterScreen(OAuthEntity account, QWidget *parent = nullptr);
  ~MessageNotificationFilterScreen() override;
  void choose(bool directMessages, MessagNotificationFilterType type);

private:
  void rebuild();
  OAuthEntity account_;
  QWidget *body_ = nullptr;
  std::vector<Subscription> subscriptions_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

PopupDialog *openMailNotificationFilter(const OAuthEntity &account);
PopupDialog *openMessageNotificationFilter(const OAuthEntity &account);

} // namespace zarizo
