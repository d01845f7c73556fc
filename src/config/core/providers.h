#pragma once

#include "config/core/environment.h"
#include "platform/host/package_info.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

namespace zarizo {

// The backend connection of one container: the service's address and public
// key and where its session is kept. There is one per process; a new
// container's connection replaces the previous one, and the session survives
// through the session storage.
class BackendConnection {
public:
  BackendConnection(QString url, QString anonKey, QString sessionStorageKey);
  ~BackendConnection();

  const QString &url() const { return url_; }
  const QString &anonKey() const { return anonKey_; }
  // Empty means the client's default storage key.
  const QString &sessionStorageKey() const { return sessionStorageKey_; }
  bool isDisposed() const { return disposed_; }
  void dispose();

  // The connection of the current container, or null.
  static BackendConnection *current();

private:
  QString url_;
  QString anonKey_;
  QString sessionStorageKey_;
  bool disposed_ = false;
};

// "sb-" + the first label of the backend host + "-auth-token-debug".
QString debugSessionStorageKey(const QString &supabaseUrl);

extern const Provider<BackendConnection> supabaseProvider;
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

// The address to fetch for a remote address; one place to put a proxy.
QString proxyUrl(const QString &url);

} // namespace zarizo
