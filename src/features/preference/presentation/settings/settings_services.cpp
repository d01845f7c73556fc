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
  QString base = url.path();
  while (base.endsWith(QLatin1Char('/')))
    base.chop(1);
  url.setPath(base + path);
  return url;
}

} // namespace zarizo
