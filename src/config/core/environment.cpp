#include "config/core/environment.h"

#include "config/core/asset_bundle.h"

#include <QHash>

#include <mutex>
#include <optional>
#include <utility>

namespace zarizo {

namespace {

// Key order is the file format's order.
#define ZARIZO_ENV_FIELDS(X)                                                                                 \
  X(supabaseUrl)                                                                                             \
  X(supabaseAnonKey)                                                                                         \
  X(googleClientIdDesktop)                                                                                   \
  X(googleCliendSecretDesktop)                                                                               \
  X(googleClientCallbackUrlDesktop)                                                                          \
  X(googleClientIdWeb)                                                                                       \
  X(googleCliendSecretWeb)                                                                                   \
  X(googleClientIdIOS)                                                                                       \
  X(googleClientIdAndroid)                                                                                   \
  X(supabaseAuthCallbackUrlHostname)                                                                         \
  X(googleAPiWeb)                                                                                            \
  X(googleCalendarWebhookUrl)                                                                                \
  X(slackClientId)                                                                                           \
  X(encryptAESKey)                                                                                           \
  X(fcmWebVapidKey)                                                                                          \
  X(mixpanelToken)                                                                                           \
  X(openAiApiKey)                                                                                            \
  X(microsoftClientSecret)                                                                                   \
  X(microsoftClientId)                                                                                       \
  X(microsoftTenantId)                                                                                       \
  X(releaseFeedUrl)                                                                                          \
  X(graphCalendarNotificationUrl)                                                                            \
  X(gmailWatchTopic)                                                                                         \
  X(graphMailNotificationUrl)                                                                                \
  X(slackCommunityUrl)                                                                                       \
  X(placesApiUrl)                                                                                            \
  X(websiteUrl)

QString required(const Json &object, const char *key) {
  auto it = object.find(key);
  if (it == object.end())
    throw EnvironmentError(std::string(Environment::assetPath) + ": required key \"" + key + "\" is missing");
  if (!it->is_string())
    throw EnvironmentError(std::string(Environment::assetPath) + ": key \"" + key + "\" is not a text");
  return QString::fromStdString(it->get<std::string>());
}

void read(const Json &object, const char *key, QString &out) {
  out = required(object, key);
}
void read(const Json &object, const char *key, std::optional<QString> &out) {
  auto it = object.find(key);
  if (it == object.end()) {
    out.reset();
    return;
  }
  out = required(object, key);
}

void write(Json &object, const char *key, const QString &value) {
  object[key] = value.toStdString();
}
void write(Json &object, const char *key, const std::optional<QString> &value) {
  if (value)
    object[key] = value->toStdString();
}

} // namespace

Environment Environment::fromJson(const Json &object) {
  if (!object.is_object())
    throw EnvironmentError(std::string(assetPath) + ": the file does not hold a JSON object");
  Environment env;
#define X(name) read(object, #name, env.name);
  ZARIZO_ENV_FIELDS(X)
#undef X
  return env;
}

Json Environment::toJson() const {
  Json object = Json::object();
#define X(name) write(object, #name, name);
  ZARIZO_ENV_FIELDS(X)
#undef X
  return object;
}

Environment Environment::load() {
  const QByteArray text = AssetBundle::instance().loadBytes(QString::fromLatin1(assetPath));
  // Asked for often (each settings window, each logged event) and read
  // once: the last file parsed is kept with the bytes it was parsed from.
  static std::mutex lock;
  static auto &last = *new std::optional<std::pair<QByteArray, Environment>>();
  {
    const std::lock_guard guard(lock);
    if (last && last->first == text)
      return last->second;
  }
  auto parsed = json::tryParse(text);
  if (!parsed)
    throw EnvironmentError(std::string(assetPath) + ": the file is not valid JSON");
  Environment env = fromJson(*parsed);
  const std::lock_guard guard(lock);
  last.emplace(text, env);
  return env;
}

std::size_t qHash(const Environment &env, std::size_t seed) {
  return ::qHash(json::dump(env.toJson()), seed);
}

} // namespace zarizo
