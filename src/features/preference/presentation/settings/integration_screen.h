#pragma once

#include "features/preference/domain/o_auth_entity.h"
#include "features/preference/presentation/settings/user_pref_screens.h"

#include <optional>

namespace zarizo {



// The connected calendar, mail and chat accounts: connect, reconnect,
// disconnect, and each mail and chat account's inbox filter.
class IntegrationScreen : public UserPrefPage {
  Q_OBJECT
public:
  explicit IntegrationScreen(SettingsPageContext context, QWidget *parent = nullptr);

  // The provider whose connection runs now, per section (none when idle).
  std::optional<OAuthType> connecting(int section) const { return connecting_[section]; }
  void connectCalendar(OAuthType type);
  void connectMail(OAuthType type);
  void connectChat();
  void disconnect(int section, const OAuthEntity &account);

  // The colour a new mail account gets: the first of the palette that no
  // account has yet, else the first.
  static QString nextMailColor(const QMap<QString, QString> &colors);

protected:
  void build(QVBoxLayout *column, QWidget *body) override;

private:
  std::optional<OAuthType> connecting_[3];
};

} // namespace zarizo
