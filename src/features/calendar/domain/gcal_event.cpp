/*
 * Turns Google event JSON into a checked, canonical payload and derives changed copies of it. One
 * property table drives the work: it decides which keys survive, how each value is checked and
 * rewritten, and in what order the keys are written. Reading and every later change pass values
 * through the same conversion, so the accessors can rely on the stored kinds. A payload is shared
 * and immutable, so a change builds a new one and leaves other holders of the old one untouched.
 */
#include "features/calendar/domain/gcal_event.h"

#include "features/calendar/domain/calendar_value_records.h"
#include "platform/json/record_fields.h"

#include <cstring>

namespace zarizo {

namespace {

// Selects the check and the rewritten form that canonical() applies to a property.
enum class GcalKind { text, flag, integer, instant, object, objectList, textList, eventDateTime, reminders };

struct GcalProperty {
  const char *name;
  GcalKind kind;
};

// The Event resource's properties in the order its JSON writer uses.
const GcalProperty gcalProperties[] = {
    {"anyoneCanAddSelf", GcalKind::flag},
    {"attachments", GcalKind::objectList},
    {"attendees", GcalKind::objectList},
    {"attendeesOmitted", GcalKind::flag},
    {"birthdayProperties", GcalKind::object},
    {"colorId", GcalKind::text},
    {"conferenceData", GcalKind::object},
    {"created", GcalKind::instant},
    {"creator", GcalKind::object},
    {"description", GcalKind::text},
    {"end", GcalKind::eventDateTime},
    {"endTimeUnspecified", GcalKind::flag},
    {"etag", GcalKind::text},
    {"eventType", GcalKind::text},
    {"extendedProperties", GcalKind::object},
    {"focusTimeProperties", GcalKind::object},
    {"gadget", GcalKind::object},
    {"guestsCanInviteOthers", GcalKind::flag},
    {"guestsCanModify", GcalKind::flag},
    {"guestsCanSeeOtherGuests", GcalKind::flag},
    {"hangoutLink", GcalKind::text},
    {"htmlLink", GcalKind::text},
    {"iCalUID", GcalKind::text},
    {"id", GcalKind::text},
    {"kind", GcalKind::text},
    {"location", GcalKind::text},
    {"locked", GcalKind::flag},
    {"organizer", GcalKind::object},
    {"originalStartTime", GcalKind::eventDateTime},
    {"outOfOfficeProperties", GcalKind::object},
    {"privateCopy", GcalKind::flag},
    {"recurrence", GcalKind::textList},
    {"recurringEventId", GcalKind::text},
    {"reminders", GcalKind::reminders},
    {"sequence", GcalKind::integer},
    {"source", GcalKind::object},
    {"start", GcalKind::eventDateTime},
    {"status", GcalKind::text},
    {"summary", GcalKind::text},
    {"transparency", GcalKind::text},
    {"updated", GcalKind::instant},
    {"visibility", GcalKind::text},
    {"workingLocationProperties", GcalKind::object},
};

// Null for a key outside the table, which with() takes as nothing to change.
const GcalProperty *propertyNamed(const std::string &key) {
  for (const GcalProperty &p : gcalProperties)
    if (key == p.name)
      return &p;
  return nullptr;
}

// Rewrites the instant in UTC, so equal instants sent with different offsets are stored alike:
// 15:00 at +02:00 becomes 13:00Z.
Json instantJson(const Json &value, const char *key) {
  return calendar_json::utcIso(json::dateTimeFromIso(json::textValue(value, key))).toStdString();
}

// Rebuilds the object from the fields read here, so any other key in it or in an override is
// dropped. An empty overrides list stays as an empty list, distinct from a missing one.
Json remindersJson(const Json &value, const char *key) {
  if (!value.is_object())
    json::throwWrongType(key, "an object");
  Json out = Json::object();
  if (const Json *o = json::optField(value, "overrides")) {
    if (!o->is_array())
      json::throwWrongType("overrides", "a list");
    Json list = Json::array();
    for (const Json &r : *o) {
      if (!r.is_object())
        json::throwWrongType("overrides", "a list of objects");
      Json item = Json::object();
      if (const Json *m = json::optField(r, "method"))
        item["method"] = json::textValue(*m, "method").toStdString();
      if (const Json *m = json::optField(r, "minutes"))
        item["minutes"] = json::intValue(*m, "minutes");
      list.push_back(item);
    }
    out["overrides"] = list;
  }
  if (const Json *u = json::optField(value, "useDefault"))
    out["useDefault"] = json::boolValue(*u, "useDefault");
  return out;
}

// The canonical value of one property; throws on a value of the wrong kind.
Json canonical(const GcalProperty &p, const Json &value) {
  switch (p.kind) {
  case GcalKind::text:
    return json::textValue(value, p.name).toStdString();
  case GcalKind::flag:
    return json::boolValue(value, p.name);
  case GcalKind::integer:
    return json::intValue(value, p.name);
  case GcalKind::instant:
    return instantJson(value, p.name);
  case GcalKind::object:
    if (!value.is_object())
      json::throwWrongType(p.name, "an object");
    return calendar_json::withoutNulls(value);
  case GcalKind::objectList: {
    if (!value.is_array())
      json::throwWrongType(p.name, "a list");
    for (const Json &e : value)
      if (!e.is_object())
        json::throwWrongType(p.name, "a list of objects");
    return calendar_json::withoutNulls(value);
  }
  case GcalKind::textList: {
    if (!value.is_array())
      json::throwWrongType(p.name, "a list");
    // Run only for its check: recurrence() later reads each line as a string without testing it.
    // The list itself is stored unchanged.
    for (const Json &e : value)
      json::textValue(e, p.name);
    return value;
  }
  case GcalKind::eventDateTime:
    if (!value.is_object())
      json::throwWrongType(p.name, "an object");
    // The round trip through the typed form validates the fields, moves dateTime to UTC and drops
    // keys other than date, dateTime and timeZone.
    return EventDateTime::fromJson(value).toJson();
  case GcalKind::reminders:
    return remindersJson(value, p.name);
  }
  return value;
}

// Rebuilds a payload in table order, because a key newly added to a copy need not stand at its
// table position. Nulls are left out.
Json ordered(const Json &values) {
  Json out = Json::object();
  for (const GcalProperty &p : gcalProperties) {
    auto it = values.find(p.name);
    if (it != values.end() && !it->is_null())
      out[p.name] = *it;
  }
  return out;
}

} // namespace

Json EventDateTime::toJson() const {
  Json out = Json::object();
  if (date)
    out["date"] = date->toString(QStringLiteral("yyyy-MM-dd")).toStdString();
  if (dateTime)
    out["dateTime"] = calendar_json::utcIso(*dateTime).toStdString();
  if (timeZone)
    out["timeZone"] = timeZone->toStdString();
  return out;
}

// Each field is read independently, so none is required and an empty object gives an empty value.
// The zone is kept as text beside the UTC instant and does not shift it.
EventDateTime EventDateTime::fromJson(const Json &json) {
  EventDateTime out;
  if (const Json *d = json::optField(json, "date")) {
    const QString text = json::textValue(*d, "date");
    const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    // QDate::fromString reports failure as an invalid date, which also catches impossible days
    // such as 2025-02-30.
    if (!date.isValid())
      throw JsonFormatError("key \"date\": not a date: " + text.toStdString());
    out.date = date;
  }
  if (const Json *d = json::optField(json, "dateTime"))
    out.dateTime = json::dateTimeFromIso(json::textValue(*d, "dateTime")).toUTC();
  if (const Json *z = json::optField(json, "timeZone"))
    out.timeZone = json::textValue(*z, "timeZone");
  return out;
}

// The one empty payload that default-constructed events share. It lets the accessors dereference
// data_ without a null check.
std::shared_ptr<const Json> GcalEvent::emptyMap() {
  static const std::shared_ptr<const Json> empty = std::make_shared<const Json>(Json::object());
  return empty;
}

GcalEvent GcalEvent::fromJson(const Json &json) {
  if (!json.is_object())
    throw JsonFormatError("a Google event must be a JSON object");
  Json values = Json::object();
  // Walking the table instead of the input drops unknown keys and fixes the order in one pass. A
  // null counts as absent, and a value of the wrong kind throws before any event is built.
  for (const GcalProperty &p : gcalProperties) {
    auto it = json.find(p.name);
    if (it != json.end() && !it->is_null())
      values[p.name] = canonical(p, *it);
  }
  GcalEvent out;
  out.data_ = std::make_shared<const Json>(std::move(values));
  return out;
}

std::optional<QString> GcalEvent::text(const char *key) const {
  return calendar_json::textAt(*data_, key);
}

std::optional<bool> GcalEvent::flag(const char *key) const {
  return calendar_json::boolAt(*data_, key);
}

std::optional<int> GcalEvent::number(const char *key) const {
  auto it = data_->find(key);
  if (it == data_->end() || !it->is_number_integer())
    return std::nullopt;
  return it->get<int>();
}

Json GcalEvent::value(const char *key) const {
  auto it = data_->find(key);
  return it == data_->end() ? Json() : *it;
}

// Parses the stored object again on every call, so a caller that needs several fields should keep
// the result.
std::optional<EventDateTime> GcalEvent::dateTimeAt(const char *key) const {
  auto it = data_->find(key);
  if (it == data_->end())
    return std::nullopt;
  return EventDateTime::fromJson(*it);
}

QStringList GcalEvent::recurrence() const {
  QStringList out;
  auto it = data_->find("recurrence");
  if (it != data_->end())
    for (const Json &line : *it)
      out << QString::fromStdString(line.get<std::string>());
  return out;
}

// A key outside the table is ignored, whatever its value. A value of the wrong kind throws while
// only the local copy has been touched, so this event stays as it was.
GcalEvent GcalEvent::with(const char *key, const Json &value) const {
  const GcalProperty *p = propertyNamed(key);
  // Nothing to remove: the same event, sharing its payload (a payload is
  // kept in the properties' order, as the copy below would make it).
  if (!p || (value.is_null() && !data_->contains(key)))
    return *this;
  Json values = *data_;
  if (value.is_null())
    values.erase(key);
  else
    values[key] = canonical(*p, value);
  GcalEvent out;
  out.data_ = std::make_shared<const Json>(ordered(values));
  return out;
}

namespace GcalEventX {

// Changes apply in list order, so the last one wins when a key is given twice. Each goes through
// with() and is checked as on reading; a null value removes its property.
GcalEvent copyWith(const GcalEvent &event, const GcalEventChanges &changes) {
  GcalEvent out = event;
  for (const auto &[key, value] : changes.values) {
    // The is_string test must come before get_ref, which throws on another type. Only these three
    // keys treat an empty text as removal: an empty id is erased, while an empty description is
    // stored as an empty text.
    const bool removesText = (key == "iCalUID" || key == "id" || key == "recurringEventId") &&
                             value.is_string() && value.get_ref<const std::string &>().empty();
    const bool removesList = key == "recurrence" && value.is_array() && value.empty();
    out = out.with(key.c_str(), removesText || removesList ? Json() : value);
  }
  // Runs after the loop, so it also removes conferenceData set by the changes themselves.
  if (changes.forceConferenceDataToNull)
    out = out.with("conferenceData", Json());
  // Also after the loop, so the changes cannot bring these three back. Where the event lacks one,
  // with() returns it without copying the payload.
  for (const char *dropped : {"birthdayProperties", "focusTimeProperties", "outOfOfficeProperties"})
    out = out.with(dropped, Json());
  return out;
}

Json toMap(const GcalEvent &event) {
  return event.toMap();
}

} // namespace GcalEventX

} // namespace zarizo
