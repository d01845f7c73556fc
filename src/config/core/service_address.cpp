#include "config/core/service_address.h"

#include "config/core/asset_bundle.h"
#include "config/core/environment.h"

#include <QLoggingCategory>
#include <QMutex>

namespace zarizo {

namespace {

Q_LOGGING_CATEGORY(lcServiceAddress, "zarizo.config.address")

int defaultPort(const QString &scheme) {
  if (scheme == QLatin1String("https") || scheme == QLatin1String("wss"))
    return 443;
  if (scheme == QLatin1String("http") || scheme == QLatin1String("ws"))
    return 80;
  return -1;
}

bool sameOrigin(const QUrl &a, const QUrl &b) {
  const QString scheme = a.scheme().toLower();
  return scheme == b.scheme().toLower() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
         a.port(defaultPort(scheme)) == b.port(defaultPort(scheme));
}

bool plain(const QUrl &url) {
  return url.isValid() && url.userInfo().isEmpty() && !url.hasQuery() && !url.hasFragment();
}

} // namespace

ServiceAddressKeys ServiceAddressKeys::fromJson(const Json &object) {
  ServiceAddressKeys keys;
  if (!object.is_object())
    return keys;
  const auto read = [&](const char *key, std::optional<QString> &out) {
    auto it = object.find(key);
    if (it == object.end())
      return;
    if (!it->is_string())
      throw EnvironmentError(std::string(Environment::assetPath) + ": key \"" + key + "\" is not a text");
    out = QString::fromStdString(it->get<std::string>());
  };
  read("googleAuthorizeUrl", keys.googleAuthorizeUrl);
  read("googleTokenUrl", keys.googleTokenUrl);
  read("gmailApiUrl", keys.gmailApiUrl);
  read("googleCalendarApiUrl", keys.googleCalendarApiUrl);
  read("googlePeopleApiUrl", keys.googlePeopleApiUrl);
  read("microsoftLoginUrl", keys.microsoftLoginUrl);
  read("microsoftGraphUrl", keys.microsoftGraphUrl);
  read("slackAuthorizeUrl", keys.slackAuthorizeUrl);
  read("slackApiUrl", keys.slackApiUrl);
  read("slackFilesUrl", keys.slackFilesUrl);
  read("slackRelayUrl", keys.slackRelayUrl);
  read("supabaseRealtimeUrl", keys.supabaseRealtimeUrl);
  return keys;
}

ServiceAddressKeys ServiceAddressKeys::load() {
  try {
    const QByteArray text = AssetBundle::instance().loadBytes(QString::fromLatin1(Environment::assetPath));
    // Every client of a service reads the addresses as it is made (a
    // settings page makes the calendar's on each opening): the keys of the
    // text read last serve as long as the text is the same.
    static QMutex mutex;
    static QByteArray readText;
    static std::optional<ServiceAddressKeys> readKeys;
    QMutexLocker lock(&mutex);
    if (readKeys && text == readText)
      return *readKeys;
    const std::optional<Json> parsed = json::tryParse(text);
    ServiceAddressKeys keys = parsed ? fromJson(*parsed) : ServiceAddressKeys();
    readText = text;
    readKeys = keys;
    return keys;
  } catch (const std::exception &e) {
    qCWarning(lcServiceAddress).noquote() << "the service addresses were not read:" << e.what();
    return ServiceAddressKeys();
  }
}

bool isLoopbackAddress(const QUrl &url, const QStringList &schemes) {
  return plain(url) && schemes.contains(url.scheme().toLower()) && url.host() == QLatin1String("127.0.0.1");
}

QUrl serviceAddress(const char *key, const std::optional<QString> &value, const QUrl &real,
                    const QStringList &loopbackSchemes) {
  if (!value)
    return real;
  const QUrl url(value->trimmed(), QUrl::StrictMode);
  if (isLoopbackAddress(url, loopbackSchemes) || (!real.isEmpty() && plain(url) && sameOrigin(url, real)))
    return url;
  qCWarning(lcServiceAddress).noquote()
      << QStringLiteral("config.json: \"%1\" names %2, which is neither the service's own host nor "
                        "127.0.0.1; keeping %3")
             .arg(QString::fromLatin1(key), url.toDisplayString(),
                  real.isEmpty() ? QStringLiteral("the default") : real.toDisplayString());
  return real;
}

} // namespace zarizo
