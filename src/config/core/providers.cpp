#include "config/core/providers.h"

#include "config/core/global_notifiers.h"
#include "config/core/service_address.h"
#include "config/database/local_db.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/keyring_session_storage.h"
#include "platform/crypto/encryption_passphrase.h"
#include "platform/host/app_paths.h"
#include "platform/host/device_info.h"
#include "platform/host/preferences_store.h"
#include "platform/keyring/keyring.h"

#include <QUrl>

#include <vector>

namespace zarizo {

namespace {

std::vector<std::function<void(ProviderContainer &)>> &initializers() {
  static std::vector<std::function<void(ProviderContainer &)>> list;
  return list;
}
} // namespace

std::shared_ptr<Keyring> appKeyring() {
  static std::shared_ptr<Keyring> keyring = [] {
    auto made = std::make_shared<Keyring>(QStringLiteral("Zarizo"),
                                          Keyring::fallbackFolderIn(AppPaths::applicationSupport()));
    // The local cache's key was kept in the data folder itself before.
    made->setEarlierFallbackFolder(AppPaths::applicationSupport());
    return made;
  }();
  return keyring;
}

namespace {
// Under "voidedSessions/" in the platform preferences: only keys, each
// written to disk at once, so that a process ended right after a sign-out
// still knows of it.
class PreferenceVoidedSessionKeys final : public VoidedSessionKeys {
public:
  explicit PreferenceVoidedSessionKeys(PreferencesStore &store) : store_(store) {}
  bool contains(const QString &key) const override { return store_.getBool(prefKey(key)).value_or(false); }
  QStringList keys() const override { return store_.childKeys(QStringLiteral("voidedSessions")); }
  void add(const QString &key) override {
    if (contains(key))
      return;
    store_.setBool(prefKey(key), true);
    store_.sync();
  }
  void remove(const QString &key) override {
    if (!store_.contains(prefKey(key)))
      return;
    store_.remove(prefKey(key));
    store_.sync();
  }

private:
  static QString prefKey(const QString &key) { return QStringLiteral("voidedSessions/") + key; }
  PreferencesStore &store_;
};
} // namespace

std::shared_ptr<VoidedSessionKeys> voidedSessionKeysIn(PreferencesStore &store) {
  return std::make_shared<PreferenceVoidedSessionKeys>(store);
}

std::shared_ptr<VoidedSessionKeys> appVoidedSessionKeys() {
  static std::shared_ptr<VoidedSessionKeys> keys = voidedSessionKeysIn(PreferencesStore::instance());
  return keys;
}

namespace {
// The debug database keeps a session of its own, so the two never mix.
QString sessionStorageKey(const QUrl &url, bool debug) {
  return debug ? BackendClient::debugStorageKey(url) : BackendClient::defaultStorageKey(url);
}
} // namespace

void readStoredSessionAhead() {
  QUrl url;
  try {
    url = QUrl(Environment::load().supabaseUrl);
  } catch (const std::exception &) {
    // The start-up's configuration step reports it.
    return;
  }
  // The start's debug switch is read from the same preference.
  const bool debug =
      PreferencesStore::instance().getBool(QStringLiteral("useDebugDb")).value_or(useDebugDb());
  const QString key = sessionStorageKey(url, debug);
  // A session signed out but still in the keyring is not read at all.
  if (appVoidedSessionKeys()->contains(key))
    return;
  appKeyring()->readAhead(key);
}

LocalDb &appLocalDb() {
  return localDb(AppPaths::applicationSupport(), useDebugDb(), appKeyring());
}

const Provider<BackendClient> supabaseProvider("supabaseProvider", [](Ref &) {
  const Environment env = Environment::load();
  Utils::setEncryptionPassphrase(env.encryptAESKey);
  BackendOptions options;
  options.url = QUrl(env.supabaseUrl);
  options.anonKey = env.supabaseAnonKey;
  options.realtimeUrl = serviceAddress("supabaseRealtimeUrl", ServiceAddressKeys::load().supabaseRealtimeUrl,
                                       QUrl(), {QStringLiteral("ws"), QStringLiteral("wss")});
  options.sessionStorage = std::make_shared<KeyringSessionStorage>(appKeyring(), appVoidedSessionKeys());
  options.storageKey = sessionStorageKey(options.url, useDebugDb());
  BackendClient &client = BackendClient::initialize(std::move(options));
  // The process owns the client; the container only borrows it.
  return std::shared_ptr<BackendClient>(&client, [](BackendClient *) {});
});

const Provider<QString> deviceIdProvider("deviceIdProvider", [](Ref &) {
  return std::make_shared<QString>(deviceIdentifier(PreferencesStore::instance()));
});

const Provider<PackageInfo> packageInfoProvider("packageInfoProvider", [](Ref &) {
  return std::make_shared<PackageInfo>(PackageInfo::current());
});

QCoro::Task<void> initializeProviders(ProviderContainer &container) {
  auto client = container.read(supabaseProvider);
  container.read(deviceIdProvider);
  // The stored session is read before the first screen asks who is signed in.
  co_await client->waitUntilReady();
  container.read(packageInfoProvider);
  for (auto &init : initializers())
    init(container);
  co_return;
}

void registerContainerInitializer(std::function<void(ProviderContainer &)> initializer) {
  initializers().push_back(std::move(initializer));
}

namespace {
ProviderContainer *g_current = nullptr;
}
ProviderContainer *currentContainer() {
  return g_current;
}
void setCurrentContainer(ProviderContainer *container) {
  g_current = container;
  currentContainerNotifier().setValue(container);
}

ValueNotifier<ProviderContainer *> &currentContainerNotifier() {
  static ValueNotifier<ProviderContainer *> notifier(nullptr);
  return notifier;
}

QString proxyUrl(const QString &url) {
  return url;
}

} // namespace zarizo
