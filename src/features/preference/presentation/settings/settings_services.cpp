/*
 * Holds the settings services shared by the whole process, builds addresses of the website's pages
 * and stores preference changes without making the caller wait.
 */
#include "features/preference/presentation/settings/settings_services.h"

#include "config/core/environment.h"

namespace zarizo {

SettingsServices &settingsServices() {
  static SettingsServices services;
  return services;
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
  // Only the site's own https pages.
  if (!url.isValid() || url.scheme() != QLatin1String("https"))
    return std::nullopt;
  // Trailing slashes go so that the join has just one: a site path of /app/ and a path of /help
  // give /app/help.
  QString base = url.path();
  while (base.endsWith(QLatin1Char('/')))
    base.chop(1);
  url.setPath(base + path);
  return url;
}

} // namespace zarizo

#include "features/preference/presentation/settings/settings_access.h"

namespace zarizo::settings {

void setPref(LocalPrefEntity change, LocalPrefRemoveFlags flags) {
  auto prefs = prefController();
  if (!prefs)
    return;
  // Started and not awaited; the parameters keep the controller and the change alive in the
  // coroutine frame.
  [](std::shared_ptr<LocalPrefController> p, LocalPrefEntity c, LocalPrefRemoveFlags f) -> QCoro::Task<void> {
    co_await p->set(std::move(c), f);
  }(prefs, std::move(change), flags);
}

} // namespace zarizo::settings
