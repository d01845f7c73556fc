/*
 * Turns a broadcast JSON message into a notification request, and its payload into text and back.
 * The payload is a flat map of strings whose "type" entry tells which other keys to expect.
 * Reading a broadcast is strict and throws on missing or mistyped required fields, while reading
 * payload text back answers nothing when it is not a JSON object.
 */
#include "features/auth/domain/local_notification_request.h"

namespace zarizo {

namespace {

// The text form of a JSON value: strings as they are, anything else as JSON.
QString plainText(const Json &value) {
  if (value.is_string())
    return QString::fromStdString(value.get<std::string>());
  if (value.is_null())
    return QString();
  return QString::fromStdString(value.dump());
}

// Null is treated like a missing key: an error when required, otherwise an empty object, so
// callers can look up fields without a further check.
Json objectAt(const Json &object, const char *key, bool required) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) {
    if (required)
      throw JsonFormatError(std::string("missing ") + key);
    return Json::object();
  }
  if (!it->is_object())
    throw JsonFormatError(std::string(key) + " is not an object");
  return *it;
}

} // namespace

// An unknown or missing type gives an empty map, not an error, so the notification can still be
// shown with its title and body.
NotificationPayload notificationPayloadFromData(const Json &data) {
  NotificationPayload payload;
  const QString type = json::optString(data, "type").value_or(QString());
  if (type == QLatin1String("slack_notification")) {
    payload.insert(QStringLiteral("type"), QStringLiteral("slack"));
    payload.insert(QStringLiteral("channelId"), json::reqString(data, "channel_id").toUpper());
    payload.insert(QStringLiteral("messageId"), json::reqString(data, "event_id"));
    payload.insert(QStringLiteral("threadId"), json::optString(data, "thread_id").value_or(QString()));
  } else if (type == QLatin1String("calendar_reminder")) {
    // The reminder arrives as a string that itself holds JSON, so it is parsed a second time and
    // its shape checked before any lookup.
    const Json reminder = json::parse(json::reqString(data, "reminder").toUtf8());
    if (!reminder.is_object())
      throw JsonFormatError("reminder is not an object");
    // A missing provider compares unequal too, so "task" covers it along with providers other than
    // "google".
    const bool google =
        json::optString(reminder, "provider") == std::optional<QString>(QStringLiteral("google"));
    payload.insert(QStringLiteral("type"), google ? QStringLiteral("gcal") : QStringLiteral("task"));
    // Identifiers may be strings or numbers: "42" and 42 both become "42", and a missing one
    // becomes empty text.
    payload.insert(QStringLiteral("eventId"), plainText(reminder.value("event_id", Json())));
    payload.insert(QStringLiteral("date"), plainText(reminder.value("date", Json())));
  } else if (type == QLatin1String("gmail_notification")) {
    payload.insert(QStringLiteral("type"), QStringLiteral("gmail"));
    payload.insert(QStringLiteral("threadId"), plainText(data.value("threadId", Json())));
    payload.insert(QStringLiteral("mailId"), plainText(data.value("messageId", Json())));
  }
  return payload;
}

LocalNotificationRequest LocalNotificationRequest::fromBroadcast(const Json &message, int id) {
  const Json fields = objectAt(message, "payload", true);
  LocalNotificationRequest request;
  request.title = json::reqString(fields, "title");
  request.subtitle = json::optString(fields, "subtitle");
  request.body = json::reqString(fields, "body");
  request.image = json::optString(fields, "image");
  request.thread = json::optString(fields, "thread");
  // Absent or null leaves the request's badge untouched. The text "3" and the fraction 3.5 are
  // both refused, where a plain conversion could silently alter them.
  if (const auto badge = fields.find("badge"); badge != fields.end() && !badge->is_null()) {
    if (!badge->is_number_integer())
      throw JsonFormatError("badge is not a whole number");
    request.badge = badge->get<int>();
  }
  request.id = id;
  // The data object is optional; without it the type is empty and so is the payload.
  request.payload = notificationPayloadFromData(objectAt(fields, "data", false));
  return request;
}

QString notificationPayloadText(const NotificationPayload &payload) {
  Json object = Json::object();
  for (auto it = payload.cbegin(); it != payload.cend(); ++it)
    object[it.key().toStdString()] = it.value().toStdString();
  return QString::fromUtf8(json::dump(object));
}

// Values that are not strings are accepted: 5 is read as "5", null as empty text and a nested
// object as its JSON. Maps written by notificationPayloadText() hold strings and come back
// unchanged.
std::optional<NotificationPayload> notificationPayloadFromText(const QString &text) {
  if (text.isEmpty())
    return std::nullopt;
  const std::optional<Json> object = json::tryParse(text.toUtf8());
  if (!object || !object->is_object())
    return std::nullopt;
  NotificationPayload payload;
  for (auto it = object->begin(); it != object->end(); ++it)
    payload.insert(QString::fromStdString(it.key()), plainText(it.value()));
  return payload;
}

} // namespace zarizo
