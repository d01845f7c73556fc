#include "features/common/analytics/log_event.h"

#include "config/core/environment.h"
#include "config/core/http_client_policy.h"
#include "config/core/providers.h"
#include "config/core/usage_events.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

namespace zarizo {

namespace {

QUrl &endpointBase() {
  static QUrl url(QStringLiteral("https://api.mixpanel.com/"));
  return url;
}

std::function<std::optional<QString>()> &sessionUserId() {
  static std::function<std::optional<QString>()> fn;
  return fn;
}

QNetworkAccessManager *network() {
  static QNetworkAccessManager *manager = HttpClientPolicy::create(QCoreApplication::instance());
  return manager;
}

bool isAsciiLower(QChar c) {
  return c >= QLatin1Char('a') && c <= QLatin1Char('z');
}
bool isAsciiUpper(QChar c) {
  return c >= QLatin1Char('A') && c <= QLatin1Char('Z');
}
bool isAsciiDigit(QChar c) {
  return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}
bool isWordChar(QChar c) {
  return isAsciiLower(c) || isAsciiUpper(c) || isAsciiDigit(c) || c == QLatin1Char('\'');
}

void post(const QString &path, const Json &body) {
  QUrl url = endpointBase().resolved(QUrl(path));
  url.setFragment(QString());
  QNetworkRequest request(url);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
  QNetworkReply *reply = network()->post(request, analyticsFormBody(body));
  // The answer is never looked at.
  QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

std::optional<QString> token() {
  const QString t = Environment::load().mixpanelToken;
  if (t.isEmpty())
    return std::nullopt;
  return t;
}

} // namespace

QString toSnakeCase(const QString &name) {
  // 1. Breaks between camel-case humps, and before the last capital of a run
  //    of capitals that starts a capitalised word ("HTTPServer" → HTTP|Server).
  QString marked;
  const int n = int(name.size());
  for (int i = 0; i < n; ++i) {
    const QChar c = name[i];
    if (i > 0 && isWordChar(c)) {
      const QChar prev = name[i - 1];
      const bool camel = (isAsciiLower(prev) || isAsciiDigit(prev)) && isAsciiUpper(c);
      const bool acronymEnd = isAsciiUpper(prev) && isAsciiUpper(c) && i + 1 < n && isAsciiLower(name[i + 1]);
      if (camel || acronymEnd)
        marked += QLatin1Char(' ');
    }
    marked += c;
  }
  // 2. and 3. Every run of other characters is one break.
  QStringList words;
  QString word;
  for (int i = 0; i < marked.size();) {
    if (isWordChar(marked[i])) {
      word += marked[i++].toLower();
      continue;
    }
    words << word;
    word.clear();
    while (i < marked.size() && !isWordChar(marked[i]))
      ++i;
  }
  words << word;
  return words.join(QLatin1Char('_'));
}

Json analyticsEventBody(const QString &token, const QString &event, const Json &properties,
                        const std::optional<QString> &distinctId, const std::optional<QString> &deviceId) {
  Json props = Json::object();
  props["token"] = token;
  // The host platform of this build.
  props["platform"] = "linux";
  props["distinct_id"] = distinctId ? Json(*distinctId) : Json(nullptr);
  if (deviceId)
    props["device_id"] = *deviceId;
  if (properties.is_object())
    for (auto it = properties.begin(); it != properties.end(); ++it)
      props[it.key()] = it.value();
  Json body = Json::object();
  body["event"] = toSnakeCase(event);
  body["properties"] = std::move(props);
  return body;
}

Json analyticsProfileBody(const QString &token, const QString &userId, const std::optional<QString> &email,
                          std::optional<qint64> moneySaved) {
  Json set = Json::object();
  set["$email"] = email ? Json(*email) : Json(nullptr);
  set["user_id"] = userId;
  if (moneySaved)
    set["Money Saved"] = *moneySaved;
  Json body = Json::object();
  body["$token"] = token;
  body["$distinct_id"] = userId;
  body["$set"] = std::move(set);
  return body;
}

QByteArray analyticsFormBody(const Json &body) {
  QUrlQuery form;
  form.addQueryItem(QStringLiteral("data"), QString::fromLatin1(json::dump(body).toBase64()));
  return form.toString(QUrl::FullyEncoded).replace(QLatin1Char('+'), QStringLiteral("%2B")).toLatin1();
}

void logAnalyticsEvent(const QString &event, const Json &properties, const std::optional<QString> &userId) {
  try {
    std::optional<QString> deviceId;
    if (ProviderContainer *container = currentContainer())
      if (auto id = container->readIfExists(deviceIdProvider))
        deviceId = *id;
    const auto t = token();
    if (!t)
      return;
    std::optional<QString> distinct = userId;
    if (!distinct && sessionUserId())
      distinct = sessionUserId()();
    post(QStringLiteral("track?ip=1"), analyticsEventBody(*t, event, properties, distinct, deviceId));
  } catch (...) {
    // Analytics never fails a user action.
  }
}

void setAnalyticsUserProfile(const QString &userId, const std::optional<QString> &email,
                             std::optional<qint64> moneySaved) {
  try {
    const auto t = token();
    if (!t)
      return;
    post(QStringLiteral("engage?ip=1#profile-set"), analyticsProfileBody(*t, userId, email, moneySaved));
  } catch (...) {
  }
}

namespace Analytics {
void setEndpoint(const QUrl &base) {
  endpointBase() = base;
}
QUrl endpoint() {
  return endpointBase();
}
void setSessionUserIdSource(std::function<std::optional<QString>()> source) {
  sessionUserId() = std::move(source);
}
void install() {
  setUsageEventSink([](const QString &name, const QVariantMap &properties) {
    logAnalyticsEvent(name, json::fromVariant(properties));
  });
}
} // namespace Analytics

} // namespace zarizo
