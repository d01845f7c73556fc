/*
 * Moves a device's notification row between JSON and memory, makes changed copies of it, and
 * renders it as text and as a hash. fromJson takes the optional maps and lists through readMap and
 * readList, and toJson sends them back through mapJson and listJson; a missing key and an unset
 * field mean the same in both directions. toString uses the valueText overloads instead, and qHash
 * is built on toJson. Fields are named separately in copyWith, toJson, fromJson and toString, so a
 * new one has to be added to all four.
 */
#include "features/auth/domain/notification_entity.h"

namespace zarizo {

namespace {

// A missing key and an explicit null both give nullopt, while {} gives an empty map that counts as
// set. Values are taken over as they are, nulls included, so checking their kind is left to
// whoever uses the map.
std::optional<NotificationMap> readMap(const Json &json, const char *key) {
  auto it = json.find(key);
  if (it == json.end() || it->is_null())
    return std::nullopt;
  if (!it->is_object())
    throw JsonFormatError(std::string("key \"") + key + "\" is not a map");
  NotificationMap map;
  for (auto entry = it->begin(); entry != it->end(); ++entry)
    map.insert(QString::fromStdString(entry.key()), entry.value());
  return map;
}

std::optional<QStringList> readList(const Json &json, const char *key) {
  auto it = json.find(key);
  if (it == json.end() || it->is_null())
    return std::nullopt;
  if (!it->is_array())
    throw JsonFormatError(std::string("key \"") + key + "\" is not a list");
  QStringList list;
  for (const Json &v : *it) {
    // One element that is no text, a null included, fails the whole row: ["a", null] throws
    // instead of shrinking to ["a"].
    if (!v.is_string())
      throw JsonFormatError(std::string("key \"") + key + "\" holds a value that is not a text");
    list << QString::fromStdString(v.get<std::string>());
  }
  return list;
}

// Starts from Json::object() because a default Json is null: an empty map has to come out as {}
// for readMap to return an empty map and not nullopt.
Json mapJson(const NotificationMap &map) {
  Json out = Json::object();
  for (auto it = map.cbegin(); it != map.cend(); ++it)
    out[it.key().toStdString()] = it.value();
  return out;
}

// Starts as an array for the same reason: an empty list is written as [], not null.
Json listJson(const QStringList &list) {
  Json out = Json::array();
  for (const QString &v : list)
    out.push_back(v.toStdString());
  return out;
}

template <class T> T applied(const std::optional<std::optional<T>> &change, const T &now) {
  return change ? *change : now;
}
// The outer optional says whether the field is touched, the inner one is the new value, perhaps
// none. With the field at "a", an empty outer optional gives "a", an inner "b" gives "b", and an
// inner nullopt gives an unset field.
template <class T>
std::optional<T> applied(const std::optional<std::optional<T>> &change, const std::optional<T> &now) {
  return change ? *change : now;
}

QString valueText(const std::optional<QString> &v) {
  return v ? *v : QStringLiteral("null");
}
QString valueText(const std::optional<bool> &v) {
  return v ? (*v ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("null");
}
// Elements are joined without quotes: the texts a and b print as [a, b]. An empty list prints as
// [], which keeps it apart from an unset one.
QString valueText(const std::optional<QStringList> &v) {
  return v ? QLatin1Char('[') + v->join(QStringLiteral(", ")) + QLatin1Char(']') : QStringLiteral("null");
}
// With mask set, the keys stay readable and each value becomes ***: key k with text v prints {k:
// ***}, and without the mask {k: "v"}, quotes included because dump() writes JSON.
QString valueText(const std::optional<NotificationMap> &v, bool mask = false) {
  if (!v)
    return QStringLiteral("null");
  QStringList parts;
  for (auto it = v->cbegin(); it != v->cend(); ++it)
    parts << it.key() + QStringLiteral(": ") +
                 (mask ? QStringLiteral("***") : QString::fromStdString(it.value().dump()));
  return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

} // namespace

// Built on the first call and kept until the program ends, so the reference stays valid. toString
// does not consult this list: masking is switched on there field by field, so a new credential map
// needs an entry here and a mask argument there.
const QStringList &NotificationEntity::serverCodeKeys() {
  static const QStringList keys{QStringLiteral("gmail_server_code"), QStringLiteral("gcal_server_code"),
                                QStringLiteral("slack_server_code"),
                                QStringLiteral("outlook_mail_server_code")};
  return keys;
}

// Works on a copy, so a field without a change keeps its value. The three ids are no optionals in
// the entity, so value_or is enough: they can be replaced but not cleared.
NotificationEntity NotificationEntity::copyWith(const Changes &c) const {
  NotificationEntity n = *this;
  n.id = c.id.value_or(id);
  n.deviceId = c.deviceId.value_or(deviceId);
  n.userId = c.userId.value_or(userId);
  n.platform = applied(c.platform, platform);
  n.fcmToken = applied(c.fcmToken, fcmToken);
  n.apnsToken = applied(c.apnsToken, apnsToken);
  n.showTaskNotification = applied(c.showTaskNotification, showTaskNotification);
  n.showCalendarNotification = applied(c.showCalendarNotification, showCalendarNotification);
  n.showGmailNotification = applied(c.showGmailNotification, showGmailNotification);
  n.showSlackNotification = applied(c.showSlackNotification, showSlackNotification);
  n.showOutlookMailNotification = applied(c.showOutlookMailNotification, showOutlookMailNotification);
  n.linkedGmails = applied(c.linkedGmails, linkedGmails);
  n.linkedGoogleCalendars = applied(c.linkedGoogleCalendars, linkedGoogleCalendars);
  n.linkedSlackTeams = applied(c.linkedSlackTeams, linkedSlackTeams);
  n.tokenSlackTeams = applied(c.tokenSlackTeams, tokenSlackTeams);
  n.linkedOutlookMails = applied(c.linkedOutlookMails, linkedOutlookMails);
  n.gmailServerCode = applied(c.gmailServerCode, gmailServerCode);
  n.gcalServerCode = applied(c.gcalServerCode, gcalServerCode);
  n.slackServerCode = applied(c.slackServerCode, slackServerCode);
  n.gmailNotificationImage = applied(c.gmailNotificationImage, gmailNotificationImage);
  n.gcalNotificationImage = applied(c.gcalNotificationImage, gcalNotificationImage);
  n.slackNotificationImage = applied(c.slackNotificationImage, slackNotificationImage);
  n.outlookMailServerCode = applied(c.outlookMailServerCode, outlookMailServerCode);
  n.outlookMailNotificationImage = applied(c.outlookMailNotificationImage, outlookMailNotificationImage);
  return n;
}

// Unset fields are left out and not written as null; a field cleared by copyWith therefore
// vanishes from the result.
Json NotificationEntity::toJson() const {
  Json j = Json::object();
  j["id"] = id.toStdString();
  j["device_id"] = deviceId.toStdString();
  j["user_id"] = userId.toStdString();
  // The three writers share j by reference and test only whether the optional is set, so an empty
  // text, map or list is still written. The same goes for the flag below: a stored false is
  // written as false.
  auto text = [&](const char *key, const std::optional<QString> &v) {
    if (v)
      j[key] = v->toStdString();
  };
  auto map = [&](const char *key, const std::optional<NotificationMap> &v) {
    if (v)
      j[key] = mapJson(*v);
  };
  auto list = [&](const char *key, const std::optional<QStringList> &v) {
    if (v)
      j[key] = listJson(*v);
  };
  text("platform", platform);
  text("fcm_token", fcmToken);
  text("apns_token", apnsToken);
  if (showTaskNotification)
    j["show_task_notification"] = *showTaskNotification;
  map("show_calendar_notification", showCalendarNotification);
  map("show_gmail_notification", showGmailNotification);
  map("show_slack_notification", showSlackNotification);
  map("show_outlook_mail_notification", showOutlookMailNotification);
  list("linked_gmails", linkedGmails);
  list("linked_google_calendars", linkedGoogleCalendars);
  list("linked_slack_teams", linkedSlackTeams);
  list("token_slack_teams", tokenSlackTeams);
  list("linked_outlook_mails", linkedOutlookMails);
  map("gmail_server_code", gmailServerCode);
  map("gcal_server_code", gcalServerCode);
  map("slack_server_code", slackServerCode);
  map("gmail_notification_image", gmailNotificationImage);
  map("gcal_notification_image", gcalNotificationImage);
  map("slack_notification_image", slackNotificationImage);
  map("outlook_mail_server_code", outlookMailServerCode);
  map("outlook_mail_notification_image", outlookMailNotificationImage);
  return j;
}

// Builds the row key by key and ignores keys it does not know. The first bad field throws, so a
// half-read entity does not reach the caller.
NotificationEntity NotificationEntity::fromJson(const Json &json) {
  if (!json.is_object())
    throw JsonFormatError("the notification row is not an object");
  NotificationEntity n;
  n.id = json::reqString(json, "id");
  n.deviceId = json::reqString(json, "device_id");
  n.userId = json::reqString(json, "user_id");
  n.platform = json::optString(json, "platform");
  n.fcmToken = json::optString(json, "fcm_token");
  n.apnsToken = json::optString(json, "apns_token");
  n.showTaskNotification = json::optBool(json, "show_task_notification");
  n.showCalendarNotification = readMap(json, "show_calendar_notification");
  n.showGmailNotification = readMap(json, "show_gmail_notification");
  n.showSlackNotification = readMap(json, "show_slack_notification");
  n.showOutlookMailNotification = readMap(json, "show_outlook_mail_notification");
  n.linkedGmails = readList(json, "linked_gmails");
  n.linkedGoogleCalendars = readList(json, "linked_google_calendars");
  n.linkedSlackTeams = readList(json, "linked_slack_teams");
  n.tokenSlackTeams = readList(json, "token_slack_teams");
  n.linkedOutlookMails = readList(json, "linked_outlook_mails");
  n.gmailServerCode = readMap(json, "gmail_server_code");
  n.gcalServerCode = readMap(json, "gcal_server_code");
  n.slackServerCode = readMap(json, "slack_server_code");
  n.gmailNotificationImage = readMap(json, "gmail_notification_image");
  n.gcalNotificationImage = readMap(json, "gcal_notification_image");
  n.slackNotificationImage = readMap(json, "slack_notification_image");
  n.outlookMailServerCode = readMap(json, "outlook_mail_server_code");
  n.outlookMailNotificationImage = readMap(json, "outlook_mail_notification_image");
  return n;
}

QString NotificationEntity::toString() const {
  QStringList f;
  f << QStringLiteral("id: ") + id << QStringLiteral("deviceId: ") + deviceId
    << QStringLiteral("userId: ") + userId << QStringLiteral("platform: ") + valueText(platform)
    << QStringLiteral("fcmToken: ") + valueText(fcmToken)
    << QStringLiteral("apnsToken: ") + valueText(apnsToken)
    << QStringLiteral("showTaskNotification: ") + valueText(showTaskNotification)
    << QStringLiteral("showCalendarNotification: ") + valueText(showCalendarNotification)
    << QStringLiteral("showGmailNotification: ") + valueText(showGmailNotification)
    << QStringLiteral("showSlackNotification: ") + valueText(showSlackNotification)
    << QStringLiteral("showOutlookMailNotification: ") + valueText(showOutlookMailNotification)
    << QStringLiteral("linkedGmails: ") + valueText(linkedGmails)
    << QStringLiteral("linkedGoogleCalendars: ") + valueText(linkedGoogleCalendars)
    << QStringLiteral("linkedSlackTeams: ") + valueText(linkedSlackTeams)
    << QStringLiteral("tokenSlackTeams: ") + valueText(tokenSlackTeams)
    << QStringLiteral("linkedOutlookMails: ") + valueText(linkedOutlookMails)
    << QStringLiteral("gmailServerCode: ") + valueText(gmailServerCode, true)
    << QStringLiteral("gcalServerCode: ") + valueText(gcalServerCode, true)
    << QStringLiteral("slackServerCode: ") + valueText(slackServerCode, true)
    << QStringLiteral("gmailNotificationImage: ") + valueText(gmailNotificationImage)
    << QStringLiteral("gcalNotificationImage: ") + valueText(gcalNotificationImage)
    << QStringLiteral("slackNotificationImage: ") + valueText(slackNotificationImage)
    << QStringLiteral("outlookMailServerCode: ") + valueText(outlookMailServerCode, true)
    << QStringLiteral("outlookMailNotificationImage: ") + valueText(outlookMailNotificationImage);
  return QStringLiteral("NotificationEntity(") + f.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// Hashes the JSON text, so all fields take part, and an unset list gives another text than an
// empty one, which has a key. Each call serialises the whole row, so hashing costs more as the
// maps grow.
size_t qHash(const NotificationEntity &n, size_t seed) {
  return qHash(QString::fromStdString(n.toJson().dump()), seed);
}

} // namespace zarizo
