/*
 * Holds the one shared record of services the settings pages call, builds website page addresses
 * from the configured site, and hands preference changes to their controller. websitePage accepts
 * a site only if isWebsiteAddress does, and setPref starts its write without reporting a result.
 */
#include "shell/settings/settings_services.h"

#include "config/core/environment.h"

#include <QCoreApplication>

namespace zarizo {

SettingsServices &settingsServices() {
  static SettingsServices services = [] {
    SettingsServices s;
    s.quitApplication = [] { QCoreApplication::exit(0); };
    return s;
  }();
  return services;
}

bool isWebsiteAddress(const QUrl &url) {
  if (!url.isValid() || url.host().isEmpty())
    return false;
  if (url.scheme() == QLatin1String("https"))
    return true;
  // Plain http only on this machine (a site served locally for a check).
  const QString host = url.host();
  return url.scheme() == QLatin1String("http") &&
         (host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") ||
          host == QLatin1String("::1"));
}

std::optional<QUrl> websitePage(const QString &path) {
  std::optional<QString> site;
  try {
    site = Environment::load().websiteUrl;
  } catch (const std::exception &) {
    return std::nullopt;
  }
  if (!site || site->isEmpty())
    return std::nullopt;
  QUrl url(*site);
  if (!isWebsiteAddress(url))
    return std::nullopt;
  QString base = url.path();
  // Trailing slashes go first, so a site path "/app/" and the page "/terms" join as "/app/terms".
  while (base.endsWith(QLatin1Char('/')))
    base.chop(1);
  url.setPath(base + path);
  return url;
}

} // namespace zarizo

#include "shell/settings/settings_access.h"

namespace zarizo::settings {

void setPref(LocalPrefEntity change, LocalPrefRemoveFlags flags) {
  auto prefs = prefController();
  if (!prefs)
    return;
  // Everything is passed as a parameter, not captured: the coroutine keeps its parameters while
  // suspended, but the lambda and its captures would be gone after this statement.
  [](std::shared_ptr<LocalPrefController> p, LocalPrefEntity c, LocalPrefRemoveFlags f) -> QCoro::Task<void> {
    co_await p->set(std::move(c), f);
  }(prefs, std::move(change), flags);
}

} // namespace zarizo::settings
