#include "config/core/providers.h"

#include "config/core/global_notifiers.h"
#include "platform/host/device_info.h"
#include "platform/host/preferences_store.h"

#include <QUrl>

#include <vector>

namespace zarizo {

namespace {
BackendConnection *g_currentConnection = nullptr;

std::vector<std::function<void(ProviderContainer &)>> &initializers() {
  static std::vector<std::function<void(ProviderContainer &)>> list;
  return list;
}
} // namespace

BackendConnection::BackendConnection(QString url, QString anonKey, QString sessionStorageKey)
    : url_(std::move(url)), anonKey_(std::move(anonKey)), sessionStorageKey_(std::move(sessionStorageKey)) {
  if (g_currentConnection)
    g_currentConnection->dispose();
  g_currentConnection = this;
}

BackendConnection::~BackendConnection() {
  if (g_currentConnection == this)
    g_currentConnection = nullptr;
}

void BackendConnection::dispose() {
  disposed_ = true;
  if (g_currentConnection == this)
    g_currentConnection = nullptr;
}

BackendConnection *BackendConnection::current() { return g_currentConnection; }

QString debugSessionStorageKey(const QString &supabaseUrl) {
  const QString host = QUrl(supabaseUrl).host();
  return QStringLiteral("sb-") + host.section(QLatin1Char('.'), 0, 0) + QStringLiteral("-auth-token-debug");
}

const Provider<BackendConnection> supabaseProvider("supabaseProvider", [](Ref &) {
  const Environment env = Environment::load();
  const QString storageKey = useDebugDb() ? debugSessionStorageKey(env.supabaseUrl) : QString();
  return std::make_shared<BackendConnection>(env.supabaseUrl, env.supabaseAnonKey, storageKey);
});

const Provider<QString> deviceIdProvider("deviceIdProvider", [](Ref &) {
  return std::make_shared<QString>(deviceIdentifier(PreferencesStore::instance()));
});

const Provider<PackageInfo> packageInfoProvider("packageInfoProvider",
                                                [](Ref &) { return std::make_shared<PackageInfo>(PackageInfo::current()); });

QCoro::Task<void> initializeProviders(ProviderContainer &container) {
  container.read(supabaseProvider);
  container.read(deviceIdProvider);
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
ProviderContainer *currentContainer() { return g_current; }
void setCurrentContainer(ProviderContainer *container) { g_current = container; }

QString proxyUrl(const QString &url) { return url; }

} // namespace zarizo
