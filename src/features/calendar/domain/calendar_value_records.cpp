#include "features/calendar/domain/calendar_value_records.h"

#include "config/theme/theme_context.h"
#include "l10n/app_localizations.h"
#include "platform/async/clock.h"
#include "platform/json/record_fields.h"

#include <QHashFunctions>
#include <QLocale>
#include <QStringList>
#include <QTime>
#include <QTimeZone>

namespace zarizo {

namespace {

const json::WireName<EventAttendeeResponseStatus> responseNames[] = {
    {EventAttendeeResponseStatus::needsAction, "needsAction"},
    {EventAttendeeResponseStatus::declined, "declined"},
    {EventAttendeeResponseStatus::tentative, "tentative"},
    {EventAttendeeResponseStatus::accepted, "accepted"},
};

QString field(const char *name, const std::optional<QString> &value) {
  return QString::fromLatin1(name) + QStringLiteral(": ") + (value ? *value : QStringLiteral("null"));
}
template <class N> QString numberField(const char *name, const std::optional<N> &value) {
  return QString::fromLatin1(name) + QStringLiteral(": ") +
         (value ? QString::number(*value) : QStringLiteral("null"));
}
QString boolField(const char *name, const std::optional<bool> &value) {
  return QString::fromLatin1(name) + QStringLiteral(": ") +
         (value ? (*value ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("null"));
}

void putValueText(Json &out, const char *key, const std::optional<QString> &value) {
  if (value)
    out[key] = value->toStdString();
}

Json nullableValueText(const std::optional<QString> &value) {
  return value ? Json(value->toStdString()) : Json(nullptr);
}

} // namespace

namespace calendar_json {

QString utcIso(const QDateTime &value) {
  return json::dateTimeToIso(value.toUTC());
}

QDateTime graphUtc(const QString &text) {
  QString t = text;
  if (!t.endsWith(u'Z'))
    t += u'Z';
  return json::dateTimeFromIso(t).toUTC();
}

Json withoutNulls(const Json &value) {
  if (value.is_object()) {
    Json out = Json::object();
    for (auto it = value.begin(); it != value.end(); ++it)
      if (!it->is_null())
        out[it.key()] = withoutNulls(*it);
    return out;
  }
  if (value.is_array()) {
    Json out = Json::array();
    for (const Json &element : value)
      out.push_back(withoutNulls(element));
    return out;
  }
  return value;
}

std::optional<QString> textAt(const Json &object, const char *key) {
  if (!object.is_object())
    return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_string())
    return std::nullopt;
  return QString::fromStdString(it->get<std::string>());
}

std::optional<bool> boolAt(const Json &object, const char *key) {
  if (!object.is_object())
    return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_boolean())
    return std::nullopt;
  return it->get<bool>();
}

} // namespace calendar_json

using calendar_json::boolAt;
using calendar_json::textAt;

QString calendarEntityTypeName(CalendarEntityType type) {
  return type == CalendarEntityType::google ? QStringLiteral("google") : QStringLiteral("microsoft");
}

QString toString(CalendarEntityType type) {
  return QStringLiteral("CalendarEntityType.") + calendarEntityTypeName(type);
}

QString eventAttendeeResponseStatusName(EventAttendeeResponseStatus status) {
  return json::enumName(responseNames, status);
}

namespace EventAttendeeResponseStatusX {

EventAttendeeResponseStatus fromMs(const std::optional<QString> &response) {
  if (!response)
    return EventAttendeeResponseStatus::needsAction;
  if (*response == QLatin1String("declined"))
    return EventAttendeeResponseStatus::declined;
  if (*response == QLatin1String("tentativelyAccepted"))
    return EventAttendeeResponseStatus::tentative;
  if (*response == QLatin1String("accepted") || *response == QLatin1String("organizer"))
    return EventAttendeeResponseStatus::accepted;
  return EventAttendeeResponseStatus::needsAction;
}

EventAttendeeResponseStatus fromGoogle(const std::optional<QString> &response) {
  if (!response)
    return EventAttendeeResponseStatus::needsAction;
  return json::enumFromName(responseNames, *response).value_or(EventAttendeeResponseStatus::needsAction);
}

QString toMs(EventAttendeeResponseStatus status) {
  switch (status) {
  case EventAttendeeResponseStatus::declined:
    return QStringLiteral("declined");
  case EventAttendeeResponseStatus::tentative:
    return QStringLiteral("tentativelyAccepted");
  case EventAttendeeResponseStatus::accepted:
    return QStringLiteral("accepted");
  case EventAttendeeResponseStatus::needsAction:
    break;
  }
  return QStringLiteral("none");
}

QString toGoogle(EventAttendeeResponseStatus status) {
  return eventAttendeeResponseStatusName(status);
}

} // namespace EventAttendeeResponseStatusX

Json EventReminderEntity::toJson() const {
  Json out = Json::object();
  putValueText(out, "method", method);
  if (minutes)
    out["minutes"] = *minutes;
  return out;
}

EventReminderEntity EventReminderEntity::fromJson(const Json &json) {
  EventReminderEntity out;
  if (const Json *m = json::optField(json, "method"))
    out.method = json::textValue(*m, "method");
  if (const Json *m = json::optField(json, "minutes"))
    out.minutes = json::intValue(*m, "minutes");
  return out;
}

QString EventReminderEntity::toString() const {
  return QStringLiteral("EventReminderEntity(") + field("method", method) + QStringLiteral(", ") +
         numberField("minutes", minutes) + u')';
}

namespace EventReminderEntityX {

EventReminderEntity fromGoogleEntity(const Json &googleReminder) {
  EventReminderEntity out;
  out.method = textAt(googleReminder, "method");
  if (googleReminder.is_object() && googleReminder.contains("minutes") &&
      googleReminder["minutes"].is_number())
    out.minutes = json::intValue(googleReminder["minutes"], "minutes");
  return out;
}

Json toGoogleEntity(const EventReminderEntity &reminder) {
  return reminder.toJson();
}

} // namespace EventReminderEntityX

EventAttendeeEntity EventAttendeeEntity::copyWith(std::optional<EventAttendeeResponseStatus> status) const {
  EventAttendeeEntity out = *this;
  out.responseStatus = status;
  return out;
}

bool EventAttendeeEntity::hasEmail(const std::optional<QString> &address) const {
  return email && address && email->compare(*address, Qt::CaseInsensitive) == 0;
}

Json EventAttendeeEntity::toJson() const {
  Json out = Json::object();
  putValueText(out, "comment", comment);
  putValueText(out, "display_name", displayName);
  putValueText(out, "email", email);
  putValueText(out, "id", id);
  if (organizer)
    out["organizer"] = *organizer;
  if (responseStatus)
    out["response_status"] = eventAttendeeResponseStatusName(*responseStatus).toStdString();
  return out;
}

QString EventAttendeeEntity::toString() const {
  return QStringLiteral("EventAttendeeEntity(") + field("comment", comment) + QStringLiteral(", ") +
         field("displayName", displayName) + QStringLiteral(", ") + field("email", email) +
         QStringLiteral(", ") + field("id", id) + QStringLiteral(", ") + boolField("organizer", organizer) +
         QStringLiteral(", responseStatus: ") +
         (responseStatus ? QStringLiteral("EventAttendeeResponseStatus.") +
                               eventAttendeeResponseStatusName(*responseStatus)
                         : QStringLiteral("null")) +
         u')';
}

namespace EventAttendeeEntityX {

EventAttendeeEntity fromGoogleCalendarEventAttendee(const Json &googleAttendee) {
  EventAttendeeEntity out;
  out.comment = textAt(googleAttendee, "comment");
  out.displayName = textAt(googleAttendee, "displayName");
  out.email = textAt(googleAttendee, "email");
  out.id = textAt(googleAttendee, "id");
  out.organizer = boolAt(googleAttendee, "organizer");
  out.responseStatus = EventAttendeeResponseStatusX::fromGoogle(textAt(googleAttendee, "responseStatus"));
  return out;
}

Json toGoogleCalendarEventAttendee(const EventAttendeeEntity &attendee, const Json &previous) {
  Json out = previous.is_object() ? previous : Json::object();
  auto set = [&out](const char *key, const std::optional<QString> &value) {
    if (value)
      out[key] = value->toStdString();
    else
      out.erase(key);
  };
  set("comment", attendee.comment);
  set("displayName", attendee.displayName);
  set("email", attendee.email);
  set("id", attendee.id);
  if (attendee.organizer)
    out["organizer"] = *attendee.organizer;
  else
    out.erase("organizer");
  if (attendee.responseStatus)
    out["responseStatus"] = EventAttendeeResponseStatusX::toGoogle(*attendee.responseStatus).toStdString();
  else
    out.erase("responseStatus");
  return out;
}

EventAttendeeEntity fromMsCalendarEventAttendee(const Json &graphAttendee) {
  EventAttendeeEntity out;
  const Json email = graphAttendee.is_object() && graphAttendee.contains("emailAddress")
                         ? graphAttendee["emailAddress"]
                         : Json();
  out.displayName = textAt(email, "name");
  out.email = textAt(email, "address");
  const Json status =
      graphAttendee.is_object() && graphAttendee.contains("status") ? graphAttendee["status"] : Json();
  const std::optional<QString> response = textAt(status, "response");
  out.organizer = response && *response == QLatin1String("organizer");
  out.responseStatus = EventAttendeeResponseStatusX::fromMs(response);
  return out;
}

Json toMsCalendarEventAttendee(const EventAttendeeEntity &attendee, const Json &previous) {
  Json out = Json::object();
  out["type"] = previous.is_object() && previous.contains("type") ? previous["type"] : Json(nullptr);
  Json status = Json::object();
  status["response"] = attendee.responseStatus
                           ? Json(EventAttendeeResponseStatusX::toMs(*attendee.responseStatus).toStdString())
                           : Json(nullptr);
  status["time"] =
      calendar_json::utcIso(QDateTime::fromMSecsSinceEpoch(Clock::instance().nowMs(), QTimeZone::utc()))
          .toStdString();
  out["status"] = status;
  Json email = Json::object();
  email["name"] = nullableValueText(attendee.displayName);
  email["address"] = nullableValueText(attendee.email);
  out["emailAddress"] = email;
  return out;
}

} // namespace EventAttendeeEntityX

Json EventAttachmentEntity::toJson() const {
  Json out = Json::object();
  putValueText(out, "file_id", fileId);
  putValueText(out, "file_url", fileUrl);
  putValueText(out, "icon_link", iconLink);
  putValueText(out, "mime_type", mimeType);
  putValueText(out, "title", title);
  if (size)
    out["size"] = *size;
  if (isInline)
    out["is_inline"] = *isInline;
  return out;
}

QString EventAttachmentEntity::toString() const {
  return QStringLiteral("EventAttachmentEntity(") + field("fileId", fileId) + QStringLiteral(", ") +
         field("fileUrl", fileUrl) + QStringLiteral(", ") + field("iconLink", iconLink) +
         QStringLiteral(", ") + field("mimeType", mimeType) + QStringLiteral(", ") + field("title", title) +
         QStringLiteral(", ") + numberField("size", size) + QStringLiteral(", ") +
         boolField("isInline", isInline) + u')';
}

namespace EventAttachmentEntityX {

EventAttachmentEntity fromGoogleEntity(const Json &googleAttachment) {
  EventAttachmentEntity out;
  out.fileId = textAt(googleAttachment, "fileId");
  out.fileUrl = textAt(googleAttachment, "fileUrl");
  out.iconLink = textAt(googleAttachment, "iconLink");
  out.mimeType = textAt(googleAttachment, "mimeType");
  out.title = textAt(googleAttachment, "title");
  return out;
}

EventAttachmentEntity fromMsEntity(const Json &graphAttachment) {
  EventAttachmentEntity out;
  out.fileId = textAt(graphAttachment, "id");
  out.mimeType = textAt(graphAttachment, "contentType");
  out.title = textAt(graphAttachment, "name");
  if (graphAttachment.is_object() && graphAttachment.contains("size") && graphAttachment["size"].is_number())
    out.size = graphAttachment["size"].get<qint64>();
  out.isInline = boolAt(graphAttachment, "isInline");
  return out;
}

Json toGoogleEntity(const EventAttachmentEntity &attachment) {
  Json out = Json::object();
  putValueText(out, "fileId", attachment.fileId);
  putValueText(out, "fileUrl", attachment.fileUrl);
  putValueText(out, "iconLink", attachment.iconLink);
  putValueText(out, "mimeType", attachment.mimeType);
  putValueText(out, "title", attachment.title);
  return out;
}

Json toMsEntity(const EventAttachmentEntity &attachment) {
  Json out = Json::object();
  out["id"] = nullableValueText(attachment.fileId);
  out["name"] = nullableValueText(attachment.title);
  out["contentType"] = nullableValueText(attachment.mimeType);
  out["size"] = attachment.size ? Json(*attachment.size) : Json(nullptr);
  out["isInline"] = attachment.isInline ? Json(*attachment.isInline) : Json(nullptr);
  out["lastModifiedDateTime"] = nullptr;
  out["contentId"] = nullptr;
  out["contentBytes"] = nullptr;
  return out;
}

} // namespace EventAttachmentEntityX

namespace EventAttendeeResponseStatusX {
QString getTitle(EventAttendeeResponseStatus status) {
  switch (status) {
  case EventAttendeeResponseStatus::accepted:
    return tr().yes();
  case EventAttendeeResponseStatus::declined:
    return tr().no();
  case EventAttendeeResponseStatus::tentative:
  case EventAttendeeResponseStatus::needsAction:
    break;
  }
  return tr().maybe();
}

QColor getForegroundColor(EventAttendeeResponseStatus status) {
  switch (status) {
  case EventAttendeeResponseStatus::accepted:
    return ThemeContext::onPrimary();
  case EventAttendeeResponseStatus::tentative:
    return ThemeContext::onSecondary();
  case EventAttendeeResponseStatus::declined:
    return ThemeContext::onError();
  case EventAttendeeResponseStatus::needsAction:
    break;
  }
  return ThemeContext::onTertiary();
}
} // namespace EventAttendeeResponseStatusX

namespace {
// The clock time at which an all-day reminder fires, as the app writes it.
QString reminderTimeOfDay(int minuteOfDay) {
  if (minuteOfDay == 0)
    return tr().midnight();
  return QLocale(QLocale::English, QLocale::UnitedStates)
      .toString(QTime(minuteOfDay / 60, minuteOfDay % 60), QStringLiteral("h:mm AP"));
}
int nonNegativeModulo(int value, int modulus) {
  return ((value % modulus) + modulus) % modulus;
}
} // namespace

QString getReminderString(bool isAllDay, int minutes) {
  if (minutes == -2)
    return tr().none();
  if (minutes == -1)
    return tr().custom();
  if (minutes == 0)
    return tr().at_the_start_of_event();
  if (isAllDay) {
    const int days = minutes / 1440 + (minutes % 1440 != 0 ? 1 : 0);
    const int rest = nonNegativeModulo(minutes, 1440);
    const QString at = reminderTimeOfDay(rest == 0 ? 0 : 1440 - rest);
    if (days % 7 == 0)
      return tr().week_before_at(days / 7, at);
    if (minutes < 1)
      return tr().on_day_of_event_at(at);
    return tr().day_before_at(days, at);
  }
  const int hours = minutes / 60;
  const int rest = nonNegativeModulo(minutes, 60);
  QStringList parts;
  if (hours == 1)
    parts << tr().one_hour();
  else if (hours != 0)
    parts << tr().reminder_hours(hours);
  if (rest == 1)
    parts << tr().one_minute();
  else if (rest != 0)
    parts << tr().reminder_minutes(rest);
  parts << tr().before();
  return parts.join(QLatin1Char(' '));
}

namespace calendar_hash {
std::size_t of(const char *kind, const Json &form, std::size_t seed) {
  return ::qHashMulti(seed, QByteArray(kind), json::dump(form));
}
} // namespace calendar_hash

std::size_t qHash(const EventReminderEntity &value, std::size_t seed) {
  return calendar_hash::of("EventReminderEntity", value.toJson(), seed);
}
std::size_t qHash(const EventAttendeeEntity &value, std::size_t seed) {
  return calendar_hash::of("EventAttendeeEntity", value.toJson(), seed);
}
std::size_t qHash(const EventAttachmentEntity &value, std::size_t seed) {
  return calendar_hash::of("EventAttachmentEntity", value.toJson(), seed);
}

} // namespace zarizo
