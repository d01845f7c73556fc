#pragma once

#include "config/core/environment.h"
#include "platform/host/package_info.h"
#include "platform/state/notifier.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

namespace zarizo {

class BackendClient;
class Keyring;
class LocalDb;
class PreferencesStore;
class VoidedSessionKeys;

// The keyring of this user (sessions, account tokens, the cache key).
std::shared_ptr<Keyring> appKeyring();
// The keys of sessions signed out while the keyring still held them, noted
// in the platform preferences (of this user; or of the given store).
std::shared_ptr<VoidedSessionKeys> appVoidedSessionKeys();
std::shared_ptr<VoidedSessionKeys> voidedSessionKeysIn(PreferencesStore &store);
// Starts reading the stored sign-in session from the keyring, for a start
// that will ask for it once its window is made. Once the data folder is
// known to be this process's alone.
void readStoredSessionAhead();

// The one local database of the process, in the application-support folder,
// named after the debug switch; created at its first use.
LocalDb &appLocalDb();

// The backend client of this container. There is one per process: a new
// container's client replaces the previous one, and the signed-in session
// survives through the session storage (the keyring).
extern const Provider<BackendClient> supabaseProvider;
extern const Provider<QString> deviceIdProvider;
extern const Provider<PackageInfo> packageInfoProvider;

// Prepares a new container before the app uses it: the backend connection
// and the device id are ready when this returns; every registered
// initializer (features that must start at once, such as the auth and
// preference controllers) has run.
QCoro::Task<void> initializeProviders(ProviderContainer &container);

// Features register what must start with every container.
void registerContainerInitializer(std::function<void(ProviderContainer &)> initializer);

// The container the application's screens read now (set by the application
// root); null before the first one is ready.
ProviderContainer *currentContainer();
void setCurrentContainer(ProviderContainer *container);
// Tells of each new current container (null when there is none): a screen
// made before the first container is ready, or one that outlives a sign-in,
// follows the container it shows.
ValueNotifier<ProviderContainer *> &currentContainerNotifier();

// The address to fetch for a remote address; one place to put a proxy.
QString proxyUrl(const QString &url);

} // namespace zarizo
