#include "features/calendar/domain/calendar_entity.h"

#include "platform/json/record_fields.h"

namespace zarizo {

namespace {
const json::WireName<CalendarEntityType> calendarTypeNames[] = {
    {CalendarEntityType::google, "google"},
    {CalendarEntityType::microsoft, "outlook"},
};

QString requiredText(const Json &json, const char *key) {
  const Json *v = json::optField(json, key);
  if (!v)
    throw JsonFormatError(std::string("key \"") + key + "\" is missing");
  return json::textValue(*v, key);
}
} // namespace

CalendarEntity CalendarEntity::copyWith(const Changes &c) const {
  CalendarEntity out = *this;
  out.id = c.id.value_or(id);
  out.name = c.name.value_or(name);
  out.email = c.email.apply(email);
  out.backgroundColor = c.backgroundColor.value_or(backgroundColor);
  out.foregroundColor = c.foregroundColor.value_or(foregroundColor);
  out.defaultReminders = c.defaultReminders.apply(defaultReminders);
  out.owned = c.owned.apply(owned);
  out.modifiable = c.modifiable.apply(modifiable);
  out.shareable = c.shareable.apply(shareable);
  out.removable = c.removable.apply(removable);
  out.type = c.type.apply(type);
  return out;
}

Json CalendarEntity::toJson() const {
  Json out = Json::object();
  out["id"] = id.toStdString();
  out["name"] = name.toStdString();
  if (email)
    out["email"] = email->toStdString();
  out["background_color"] = backgroundColor.toStdString();
  out["foreground_color"] = foregroundColor.toStdString();
  if (defaultReminders) {
    Json list = Json::array();
    for (const EventReminderEntity &r : *defaultReminders)
      list.push_back(r.toJson());
    out["default_reminders"] = list;
  }
  const std::pair<const char *, const std::optional<bool> *> flags[] = {
      {"owned", &owned}, {"modifiable", &modifiable}, {"shareable", &shareable}, {"removable", &removable}};
  for (const auto &[key, value] : flags)
    if (*value)
      out[key] = **value;
  if (type)
    out["type"] = json::enumName(calendarTypeNames, *type).toStdString();
  return out;
}

CalendarEntity CalendarEntity::fromJson(const Json &json) {
  CalendarEntity out;
  out.id = requiredText(json, "id");
  out.name = requiredText(json, "name");
  if (const Json *v = json::optField(json, "email"))
    out.email = json::textValue(*v, "email");
  out.backgroundColor = requiredText(json, "background_color");
  out.foregroundColor = requiredText(json, "foreground_color");
  out.defaultReminders =
      json::optList<EventReminderEntity>(json, "default_reminders", [](const Json &element, const char *key) {
        if (!element.is_object())
          json::throwWrongType(key, "a list of objects");
        return EventReminderEntity::fromJson(element);
      });
  const std::pair<const char *, std::optional<bool> *> flags[] = {{"owned", &out.owned},
                                                                  {"modifiable", &out.modifiable},
                                                                  {"shareable", &out.shareable},
                                                                  {"removable", &out.removable}};
  for (const auto &[key, value] : flags)
    if (const Json *v = json::optField(json, key))
      *value = json::boolValue(*v, key);
  if (const Json *v = json::optField(json, "type"))
    out.type = json::enumValue(calendarTypeNames, *v, "type");
  return out;
}

QString CalendarEntity::toString() const {
  return QStringLiteral("CalendarEntity(") + QString::fromStdString(toJson().dump()) + u')';
}

namespace CalendarEntityX {
QString uniqueId(const CalendarEntity &calendar) {
  return calendar.id + calendar.email.value_or(QStringLiteral("null"));
}
} // namespace CalendarEntityX

std::size_t qHash(const CalendarEntity &value, std::size_t seed) {
  return calendar_hash::of("CalendarEntity", value.toJson(), seed);
}

} // namespace zarizo
