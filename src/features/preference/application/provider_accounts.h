#pragma once

#include "features/common/api/browser_sign_in.h"
#include "features/common/api/request_proxy.h"
#include "features/preference/api/account_connector.h"
#include "features/preference/api/contacts_import.h"
#include "features/preference/api/o_auth_account_service.h"
#include "features/preference/application/local_pref_controller.h"
#include "platform/state/provider_container.h"

#include <QStringList>

#include <functional>
#include <memory>

namespace zarizo {

// The stored account lists as the provider handlers see them: read from the
// preference controller's current record, written through its `set` (so a
// refreshed token is published at once and then stored).
class PrefAccountStore : public OAuthAccountStore {
public:
  // prefs: the controller, or nothing when none exists (then nothing is read
  // or written).
  explicit PrefAccountStore(std::function<std::shared_ptr<LocalPrefController>()> prefs)
      : prefs_(std::move(prefs)) {}

  std::optional<QList<OAuthEntity>> accounts(ConnectedList list) const override;
  void storeAccounts(ConnectedList list, QList<OAuthEntity> accounts) override;

private:
  std::function<std::shared_ptr<LocalPrefController>()> prefs_;
};

// The scopes asked for when an account is connected from the integration
// page (the calendar and mail sources may ask for their own).
namespace IntegrationScopes {
QStringList google(ConnectedList list);
QStringList microsoft(ConnectedList list);
} // namespace IntegrationScopes

// The browser sign-in used by the connection flows (the system browser).
extern const Provider<BrowserSignIn> browserSignInProvider;
// The Slack web sign-in window, made by the factory its screen registers;
// without one Slack connects through the app OAuth.
extern const Provider<SlackWebSignIn> slackWebSignInProvider;
void setSlackWebSignInFactory(std::function<std::shared_ptr<SlackWebSignIn>()> factory);
// The one HTTP routine of the Slack calls (and of any caller reaching an
// outside service with a Slack account): a Slack account's broken grant is
// marked in the stored accounts, and a refused action shows the permission
// toast.
extern const Provider<RequestProxy> requestProxyProvider;
// Connection flows, configured from the deployment's configuration. The
// notification picture of a new account is uploaded to the backend's
// "notification_profile" bucket.
extern const Provider<AccountConnector> accountConnectorProvider;
// Composes the account's notification picture and stores it at
// "<kind>/<name>.png" in the public "notification_profile" bucket; the
// file's public address, or nothing when no backend is up or the upload
// failed (the account connects without one).
QCoro::Task<std::optional<QString>> uploadNotificationPicture(QNetworkAccessManager *network, QString kind,
                                                              QString name, std::optional<QString> image);
// The toast of a Slack action the user lacks the right for.
void showSlackPermissionToast();
// Valid tokens and broken-grant marks for every caller of the container: one
// refresh per account in flight, written back into the preferences.
extern const Provider<OAuthAccountService> oAuthAccountServiceProvider;
// The contacts import of the connected accounts; sync tokens and contacts go
// through the preference controller (when it exists).
extern const Provider<ContactsImport> contactsImportProvider;

} // namespace zarizo
