/*
 * Decides which links may leave the application, hands those to the desktop, and finds out whether
 * the processor is Apple silicon. Both launch functions pass through isExternallyOpenableUrl.
 */
#include "features/common/utils/external_launch.h"

#include "config/core/environment.h"
#include "features/common/analytics/log_event.h"

#include <QCoro/QCoroProcess>
#include <QCoro/QCoroTask>
#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

namespace zarizo::Utils {

bool isExternallyOpenableUrl(const QString &text) {
  // Strict mode refuses malformed text instead of repairing it. launchUrlExternal trims and parses
  // in the same way, so the link that was checked is the link that is opened.
  const QUrl url(text.trimmed(), QUrl::StrictMode);
  if (!url.isValid())
    return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
    return !url.host().isEmpty();
  // A mailto link keeps its recipient in the path and has no host; a bare "mailto:" is refused.
  if (scheme == QLatin1String("mailto"))
    return !url.path().isEmpty();
  return false;
}

bool launchUrlExternal(const std::optional<QString> &url) {
  if (!url || !isExternallyOpenableUrl(*url))
    return false;
  return QDesktopServices::openUrl(QUrl(url->trimmed(), QUrl::StrictMode));
}

void launchSlackCommunity() {
  std::optional<QString> url;
  try {
    url = Environment::load().slackCommunityUrl;
  } catch (const std::exception &) {
    // Without a readable configuration there is no page to open.
  }
  launchUrlExternal(url);
  logAnalyticsEvent(QStringLiteral("join_community"));
}

bool isAppleSiliconBrand(const QString &brand) {
  return !brand.toLower().contains(QStringLiteral("intel"));
}

QCoro::Task<bool> isAppleSilicon() {
  QProcess process;
  process.setProgram(QStringLiteral("sysctl"));
  process.setArguments({QStringLiteral("-n"), QStringLiteral("machdep.cpu.brand_string")});
  auto coProcess = qCoro(process);
  if (!co_await coProcess.start())
    co_return true;
  // Suspends without blocking the event loop; the output is read once the command has ended.
  co_await coProcess.waitForFinished();
  co_return isAppleSiliconBrand(QString::fromUtf8(process.readAllStandardOutput()));
}

} // namespace zarizo::Utils
