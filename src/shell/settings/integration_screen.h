#pragma once

#include "features/auth/domain/mail_signature_entity.h"
#include "features/preference/domain/o_auth_entity.h"
#include "shell/settings/user_pref_screens.h"

#include <QPointer>

#include <optional>

namespace zarizo {

class ContextMenu;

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
  // The saved signatures with the fetched ones added: each as the sanitiser
  // leaves it, skipped when a signature has that text already, else numbered
  // one above the highest number (0 for the first).
  static QList<MailSignatureEntity> withFetchedSignatures(QList<MailSignatureEntity> saved,
                                                          const QStringList &fetched);
  // The account connected last from a section (mail and chat), whose inbox
  // filter button opens the filter tutorial; none before a connection.
  std::optional<QString> connectedLast(int section) const { return connectedLast_[section]; }
  // What a finished mail or chat connection does: the account becomes the
  // one connected last, and its filter tutorial may open by itself again.
  void rememberConnected(int section, const QString &email);

protected:
  void build(QVBoxLayout *column, QWidget *body) override;
  void aboutToRebuild() override;

private:
  QWidget *connectButton(int section, OAuthType type, QWidget *parent);
  void runConnect(int section, OAuthType type);

  std::optional<OAuthType> connecting_[3];
  std::optional<QString> connectedLast_[3];
  // Whether the filter tutorial has opened by itself for connectedLast_.
  bool filterTutorialOpened_[3] = {false, false, false};
  // The tutorial card shown on an account's filter button: a redraw takes
  // its button away (and so closes it), and opens it again on the new one.
  QPointer<ContextMenu> filterTutorial_[3];
};

} // namespace zarizo
