/*
 * Connects the account services to the preference record and hands them out through providers. The
 * connector reads the request proxy, and the proxy reads the account service; the contacts import
 * reads that same account service, so token refreshes for both go through one object. The services
 * reach the stored account lists through a lookup of the preference controller made on every call,
 * so they can be built before a controller exists. Services that take a raw network pointer are
 * returned in a shared pointer whose deleter holds the network object, which keeps it alive until
 * the service has been destroyed.
 */
#include "features/preference/application/provider_accounts.h"

#include "config/core/environment.h"
#include "config/core/providers.h"
#include "features/common/api/deployed_endpoints.h"
#include "features/common/api/notification_picture.h"
#include "features/common/api/system_browser_sign_in.h"
#include "features/common/utils/toast_service.h"
#include "l10n/app_localizations.h"
#include "platform/backend/backend_client.h"

#include <QLoggingCategory>
#include <QNetworkAccessManager>

namespace zarizo {

// No value and an empty list mean different things here: no value says that there is no controller
// or that its record is still loading, while an empty list says that the record is there but has
// no accounts of this kind.
std::optional<QList<OAuthEntity>> PrefAccountStore::accounts(ConnectedList list) const {
  std::shared_ptr<LocalPrefController> prefs = prefs_ ? prefs_() : nullptr;
  if (!prefs || !prefs->current())
    return std::nullopt;
  // The reference points into the controller's published record. It stays usable because `prefs`
  // holds the controller and nothing here waits or publishes before the list is copied out.
  const LocalPrefEntity &pref = *prefs->current();
  const std::optional<QList<OAuthEntity>> &stored = list == ConnectedList::mail       ? pref.mailOAuths
                                                    : list == ConnectedList::calendar ? pref.calendarOAuths
                                                                                      : pref.messengerOAuths;
  return stored.value_or(QList<OAuthEntity>());
}

// The given list replaces the stored one whole, so callers must pass every account of that kind,
// not just the changed one. Without a controller the call does nothing.
void PrefAccountStore::storeAccounts(ConnectedList list, QList<OAuthEntity> accounts) {
  std::shared_ptr<LocalPrefController> prefs = prefs_ ? prefs_() : nullptr;
  if (!prefs)
    return;
  // Only one field gets set. `set` keeps the value of each unset field, so writing the mail
  // accounts leaves the calendar and messenger accounts as they were.
  LocalPrefEntity given;
  if (list == ConnectedList::mail)
    given.mailOAuths = std::move(accounts);
  else if (list == ConnectedList::calendar)
    given.calendarOAuths = std::move(accounts);
  else
    given.messengerOAuths = std::move(accounts);
  // Published before set first waits; the store follows on its own.
  prefs->set(std::move(given));
}

QStringList IntegrationScopes::google(ConnectedList list) {
  QStringList scopes{QStringLiteral("openid"),
                     QStringLiteral("https://www.googleapis.com/auth/userinfo.email"),
                     QStringLiteral("https://www.googleapis.com/auth/userinfo.profile"),
                     QStringLiteral("https://www.googleapis.com/auth/contacts.other.readonly")};
  // Mail is the only list told apart; any other value, messenger included, gets the calendar
  // scope.
  if (list == ConnectedList::mail)
    scopes << QStringLiteral("https://mail.google.com/");
  else
    scopes << QStringLiteral("https://www.googleapis.com/auth/calendar");
  return scopes;
}

QStringList IntegrationScopes::microsoft(ConnectedList list) {
  // Microsoft issues a refresh token only when offline_access is granted; without it the account
  // would stop working once its first access token expired.
  QStringList scopes{QStringLiteral("offline_access"), QStringLiteral("User.Read"),
                     QStringLiteral("Contacts.Read")};
  if (list == ConnectedList::mail)
    scopes << QStringLiteral("Mail.ReadWrite") << QStringLiteral("Mail.Send")
           << QStringLiteral("MailboxSettings.Read");
  else
    scopes << QStringLiteral("Calendars.ReadWrite");
  return scopes;
}

namespace {
// One network object for the handlers of a container, gone with it.
std::shared_ptr<QNetworkAccessManager> handlerNetwork() {
  // Each call makes a separate manager, so every provider calling this has its own. The services
  // get just the raw pointer, so the provider must keep the shared one alive for them.
  return std::make_shared<QNetworkAccessManager>();
}

// The backend's choice between Slack's app OAuth (true) and the web sign-in.
QCoro::Task<Result<bool>> readUseSlackAppFlag() {
  BackendClient *client = BackendClient::instance();
  if (!client)
    co_return Failure::badRequest(StackTrace::current(), QStringLiteral("The backend is not ready"));
  // The query is a local of the coroutine, so it stays alive across the wait below.
  QueryBuilder query = client->from(QStringLiteral("global_config"));
  query.select(QStringLiteral("bool_value"))
      .eq(QStringLiteral("id"), QStringLiteral("use_slack_app_to_integrate"));
  auto reading = query.single();
  const BackendResult<BackendJson> row = co_await reading;
  if (!row)
    co_return Failure::badRequest(StackTrace::current(), row.error().toString());
  const BackendJson &value = row.value();
  // The checks run from the outside in: the key is looked up only once the row is known to be an
  // object holding it. A row whose bool_value is null or the text "true" therefore ends as a
  // failure instead of reaching `get<bool>()`.
  if (!value.is_object() || !value.contains("bool_value") || !value["bool_value"].is_boolean())
    co_return Failure::badRequest(StackTrace::current(),
                                  QStringLiteral("The Slack sign-in switch is unreadable"));
  co_return value["bool_value"].get<bool>();
}

Q_LOGGING_CATEGORY(lcAccountPicture, "zarizo.account.picture")

void logPictureUpload(const QString &text) {
  qCWarning(lcAccountPicture).noquote() << text;
}

std::function<std::shared_ptr<LocalPrefController>()> existingPrefs(Ref &ref) {
  // The container handle is captured rather than `ref`, which is just a parameter of the
  // provider's handler. The lookup runs on each call and does not create a controller, so callers
  // must expect null.
  const ContainerRef container = &ref.container();
  return [container] { return container.readIfExists(localPrefControllerProvider); };
}
} // namespace

const Provider<BrowserSignIn> browserSignInProvider("browserSignInProvider",
                                                    [](Ref &) -> std::shared_ptr<BrowserSignIn> {
                                                      return std::make_shared<SystemBrowserSignIn>();
                                                    });

namespace {
std::function<std::shared_ptr<SlackWebSignIn>()> &slackWebSignInFactory() {
  // Created on first use, so a factory can be registered from any start-up code regardless of
  // static initialisation order. It is empty until then.
  static std::function<std::shared_ptr<SlackWebSignIn>()> factory;
  return factory;
}
} // namespace

// The factory is consulted when slackWebSignInProvider builds its value, so it has to be
// registered before that. Registering an empty function brings back the null sign-in.
void setSlackWebSignInFactory(std::function<std::shared_ptr<SlackWebSignIn>()> factory) {
  slackWebSignInFactory() = std::move(factory);
}

const Provider<SlackWebSignIn> slackWebSignInProvider("slackWebSignInProvider",
                                                      [](Ref &) -> std::shared_ptr<SlackWebSignIn> {
                                                        const auto &factory = slackWebSignInFactory();
                                                        return factory ? factory() : nullptr;
                                                      });

void showSlackPermissionToast() {
  Utils::showToast(ToastModel::text(zarizo::tr().slack_permission_denied()));
}

QCoro::Task<std::optional<QString>> uploadNotificationPicture(QNetworkAccessManager *network, QString kind,
                                                              QString name, std::optional<QString> image) {
  // `kind` is copied, not moved, because the storage path below needs it again; `image` is not
  // used after this.
  auto making = NotificationPicture::make(network, std::move(image), kind);
  const QByteArray bytes = co_await std::move(making);
  // Fetched after the picture is made, since that step may wait and a pointer taken earlier could
  // be outdated by now. An empty picture ends here too, so no empty file is uploaded.
  BackendClient *client = BackendClient::instance();
  if (bytes.isEmpty() || !client)
    co_return std::nullopt;
  const QString bucket = QStringLiteral("notification_profile");
  const QString path = NotificationPicture::storagePath(kind, name);
  auto uploading = client->upload(bucket, path, bytes, QStringLiteral("image/png"), true);
  const BackendResult<QString> stored = co_await std::move(uploading);
  if (!stored) {
    logPictureUpload(QStringLiteral("the notification picture was not stored: ") + stored.error().toString());
    co_return std::nullopt;
  }
  // The client may have been replaced while the upload ran.
  BackendClient *now = BackendClient::instance();
  // The picture is already stored at this point, but without a client its address cannot be
  // formed, so the account gets none.
  if (!now)
    co_return std::nullopt;
  const QUrl address = now->publicUrl(bucket, path);
  if (address.isEmpty())
    co_return std::nullopt;
  co_return address.toString();
}

const Provider<RequestProxy> requestProxyProvider("requestProxyProvider", [](Ref &ref) {
  std::shared_ptr<OAuthAccountService> accounts = ref.read(oAuthAccountServiceProvider);
  std::shared_ptr<QNetworkAccessManager> network = handlerNetwork();
  const DeployedEndpoints deployed = DeployedEndpoints::load();
  // The endpoints are copied into the lambda because `deployed` ends with this handler while the
  // proxy goes on asking for hosts.
  auto proxy = std::make_shared<RequestProxy>(
      network.get(), accounts->slackGrantObserver(),
      [](const QUrl &url) { return QUrl(proxyUrl(url.toString())); },
      [deployed](ApiProvider provider) { return deployed.hosts(provider); });
  proxy->setPermissionNotice(&showSlackPermissionToast);
  // The grant observer reaches into the account service: both outlive the proxy.
  return std::shared_ptr<RequestProxy>(proxy.get(),
                                       [proxy, network, accounts](RequestProxy *) mutable { proxy.reset(); });
});

const Provider<AccountConnector> accountConnectorProvider("accountConnectorProvider", [](Ref &ref) {
  const Environment env = Environment::load();
  AccountConnectorConfig config;
  const DeployedEndpoints deployed = DeployedEndpoints::load();
  config.endpoints = deployed.calendar();
  config.googlePeople = deployed.googlePeople;
  config.googleHosts = deployed.hosts(ApiProvider::google);
  config.microsoftHosts = deployed.hosts(ApiProvider::microsoft);
  config.slackHosts = deployed.hosts(ApiProvider::slack);
  config.googleClientId = env.googleClientIdIOS;
  config.googleAudience = env.googleClientIdWeb;
  config.microsoftClientId = env.microsoftClientId;
  config.slackClientId = env.slackClientId;
  config.backendUrl = QUrl(env.supabaseUrl);
  config.slackRedirect =
      ProviderEndpoints::joined(config.backendUrl, QStringLiteral("/functions/v1/slack_auth"));
  std::shared_ptr<QNetworkAccessManager> network = handlerNetwork();
  AccountConnector::Hooks hooks;
  // The switch is read from the backend each time the hook is called, not once when the connector
  // is built.
  hooks.useSlackApp = [] { return readUseSlackAppFlag(); };
  // A plain pointer is enough for the hook: the deleter below destroys the connector before it
  // lets go of the network object.
  QNetworkAccessManager *pictures = network.get();
  hooks.notificationImage = [pictures](QString kind, QString name, std::optional<QString> image) {
    return uploadNotificationPicture(pictures, std::move(kind), std::move(name), std::move(image));
  };
  std::shared_ptr<RequestProxy> proxy = ref.read(requestProxyProvider);
  auto connector =
      std::make_shared<AccountConnector>(network.get(), config, ref.read(browserSignInProvider),
                                         std::move(hooks), ref.read(slackWebSignInProvider), proxy);
  // The network object lives as long as the connector does.
  return std::shared_ptr<AccountConnector>(
      connector.get(), [connector, network, proxy](AccountConnector *) mutable { connector.reset(); });
});

const Provider<OAuthAccountService> oAuthAccountServiceProvider("oAuthAccountServiceProvider", [](Ref &ref) {
  const Environment env = Environment::load();
  OAuthAccountServiceConfig config;
  const DeployedEndpoints deployed = DeployedEndpoints::load();
  config.endpoints = deployed.calendar();
  config.googleHosts = deployed.hosts(ApiProvider::google);
  config.microsoftHosts = deployed.hosts(ApiProvider::microsoft);
  // These client ids must match the ones the connector signs in with. An OAuth refresh token is
  // bound to the client it was issued to, so refreshing under another id would be refused.
  config.googleClientId = env.googleClientIdIOS;
  config.microsoftClientId = env.microsoftClientId;
  std::shared_ptr<QNetworkAccessManager> network = handlerNetwork();
  auto accounts = std::make_shared<OAuthAccountService>(
      network.get(), config, std::make_shared<PrefAccountStore>(existingPrefs(ref)));
  return std::shared_ptr<OAuthAccountService>(accounts.get(),
                                              [accounts, network](OAuthAccountService *) mutable {
                                                accounts.reset(); // before the network object it uses
                                              });
});

const Provider<ContactsImport> contactsImportProvider("contactsImportProvider", [](Ref &ref) {
  std::function<std::shared_ptr<LocalPrefController>()> prefs = existingPrefs(ref);
  ContactsImport::Sinks sinks;
  // No controller, a record still loading and a record without tokens all give the same empty map,
  // so the import cannot tell them apart.
  sinks.syncTokens = [prefs] {
    std::shared_ptr<LocalPrefController> c = prefs();
    return c && c->current()
               ? c->current()->googleConnectionSyncToken.value_or(QMap<QString, std::optional<QString>>())
               : QMap<QString, std::optional<QString>>();
  };
  // `set` replaces collections whole, so the map has to carry the tokens of all accounts; an
  // account left out of it loses its stored token.
  sinks.storeSyncTokens = [prefs](QMap<QString, std::optional<QString>> tokens) {
    if (std::shared_ptr<LocalPrefController> c = prefs())
      c->set({.googleConnectionSyncToken = std::move(tokens)});
  };
  // Contacts are handed over per account, keyed by its unique id, and bypass the preference record
  // that holds the sync tokens.
  sinks.storeContacts = [prefs](QString uniqueId, QList<ConnectionEntity> contacts) {
    if (std::shared_ptr<LocalPrefController> c = prefs())
      c->setConnectionList(std::move(uniqueId), std::move(contacts));
  };
  std::shared_ptr<QNetworkAccessManager> network = handlerNetwork();
  const DeployedEndpoints deployed = DeployedEndpoints::load();
  ContactsImport::Config config;
  config.endpoints = deployed.calendar();
  config.googlePeople = deployed.googlePeople;
  config.googleHosts = deployed.hosts(ApiProvider::google);
  config.microsoftHosts = deployed.hosts(ApiProvider::microsoft);
  // This store is a second PrefAccountStore beside the account service's, yet both see the same
  // lists, because the class keeps nothing but the controller lookup.
  auto import = std::make_shared<ContactsImport>(network.get(), std::move(config),
                                                 ref.read(oAuthAccountServiceProvider),
                                                 std::make_shared<PrefAccountStore>(prefs), std::move(sinks));
  // Resetting `import` inside the deleter destroys it first; the captured network object goes
  // later, together with the deleter itself.
  return std::shared_ptr<ContactsImport>(import.get(),
                                         [import, network](ContactsImport *) mutable { import.reset(); });
});

} // namespace zarizo
