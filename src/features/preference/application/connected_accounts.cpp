/*
 * Condenses the stored account lists into mail addresses, calendar flags and Slack team ids; an
 * absent list counts as empty, and accounts of other providers are passed over.
 */
#include "features/auth/repository/user_channel_callbacks.h"
#include "features/preference/domain/local_pref_entity.h"

// What the preferences say is connected on this device, for the checks of
// the broadcast channels.

namespace zarizo {

ConnectedAccounts ConnectedAccounts::fromPreferences(const LocalPrefEntity &p) {
  ConnectedAccounts accounts;
  for (const OAuthEntity &a : p.mailOAuths.value_or(QList<OAuthEntity>())) {
    if (a.type == OAuthType::google)
      accounts.gmailAddresses << a.email;
    else if (a.type == OAuthType::microsoft)
      accounts.outlookMailAddresses << a.email;
  }
  for (const OAuthEntity &a : p.calendarOAuths.value_or(QList<OAuthEntity>())) {
    accounts.hasGoogleCalendar = accounts.hasGoogleCalendar || a.type == OAuthType::google;
    accounts.hasOutlookCalendar = accounts.hasOutlookCalendar || a.type == OAuthType::microsoft;
  }
  // A Slack account without a team id adds nothing, since it names no workspace.
  for (const OAuthEntity &a : p.messengerOAuths.value_or(QList<OAuthEntity>()))
    if (a.type == OAuthType::slack)
      if (const auto team = a.teamId())
        accounts.slackTeamIds << *team;
  return accounts;
}

} // namespace zarizo
