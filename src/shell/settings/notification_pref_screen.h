#pragma once

#include "features/preference/domain/local_pref_types.h"
#include "features/preference/domain/o_auth_entity.h"
#include "shell/settings/user_pref_screens.h"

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

} // namespace zarizo
