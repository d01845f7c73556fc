#pragma once

#include "platform/json/json.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace zarizo {

// Usage events and user profiles for the analytics service. Fire and forget:
// nothing here waits for the service or can fail a caller.

// "taskCreate" → "task_create"; words split by other characters are joined
// with "_"; a name in snake case stays as it is.
QString toSnakeCase(const QString &name);

// Builds the request bodies (exposed for tests).
Json analyticsEventBody(const QString &token, const QString &event, const Json &properties,
                        const std::optional<QString> &distinctId, const std::optional<QString> &deviceId);
Json analyticsProfileBody(const QString &token, const QString &userId, const std::optional<QString> &email,
                          std::optional<qint64> moneySaved);
// "data=<base64 of the JSON text>", form-encoded.
QByteArray analyticsFormBody(const Json &body);

void logAnalyticsEvent(const QString &event, const Json &properties = Json::object(),
                       const std::optional<QString> &userId = std::nullopt);
void setAnalyticsUserProfile(const QString &userId, const std::optional<QString> &email,
                             std::optional<qint64> moneySaved = std::nullopt);

namespace Analytics {
// The ingestion endpoint's base address (a setting; "https://api.mixpanel.com/" by default).
void setEndpoint(const QUrl &base);
QUrl endpoint();
// Who is signed in to the backend, when the caller names nobody.
void setSessionUserIdSource(std::function<std::optional<QString>()> source);
// Routes the app's usage events (window size and the like) to analytics.
void install();
} // namespace Analytics

} // namespace zarizo
