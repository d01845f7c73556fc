/*
 * Turns a calendar event and its nested records from Graph's JSON into typed values and back.
 * Reading goes through small helpers that check a field's kind, with nested records read by their
 * own fromJson; writing mirrors this and leaves out whatever is unset. Some small Graph records
 * get no type of their own: they stay JSON, but are rebuilt with a fixed set of keys so that plain
 * equality works on them. Hashing and the debug text both start from toJson, so that method
 * decides what they see. Field names are spelled separately in reader and writer, and the two must
 * agree.
 */
#include "features/calendar/domain/outlook_event_entity.h"

#include "features/calendar/domain/calendar_value_records.h"

#include "platform/json/record_fields.h"

namespace zarizo {

namespace {

// Serves both directions, value to text and text to value. A new enum value needs a row here, or
// its name will be read as unknown.
const json::WireName<OnlineMeetingProviderType> providerNames[] = {
    {OnlineMeetingProviderType::unknown, "unknown"},
    {OnlineMeetingProviderType::teamsForBusiness, "teamsForBusiness"},
    {OnlineMeetingProviderType::skypeForBusiness, "skypeForBusiness"},
    {OnlineMeetingProviderType::skypeForConsumer, "skypeForConsumer"},
};

// Leaves out untouched when optField finds nothing, so a member of a freshly built record stays
// unset. On a record already filled it would keep the old value. readBool and readInt work the
// same way.
void readText(const Json &j, const char *key, std::optional<QString> &out) {
  if (const Json *v = json::optField(j, key))
    out = json::textValue(*v, key);
}
void readBool(const Json &j, const char *key, std::optional<bool> &out) {
  if (const Json *v = json::optField(j, key))
    out = json::boolValue(*v, key);
}
void readInt(const Json &j, const char *key, std::optional<int> &out) {
  if (const Json *v = json::optField(j, key))
    out = json::intValue(*v, key);
}
// Unlike the scalar readers, this assigns out in every case, replacing whatever it held before.
void readTexts(const Json &j, const char *key, std::optional<QStringList> &out) {
  out = json::optTextList(j, key);
}
// The object check is made here because the nested fromJson methods called through it make none
// themselves. An empty object passes and gives a set record with no field set, which is not equal
// to an unset one.
template <class T> void readRecord(const Json &j, const char *key, std::optional<T> &out) {
  if (const Json *v = json::optField(j, key)) {
    if (!v->is_object())
      json::throwWrongType(key, "an object");
    out = T::fromJson(*v);
  }
}
// Elements are checked one at a time, and a single one that is not an object is reported as an
// error for the list instead of being skipped.
template <class T> void readRecords(const Json &j, const char *key, std::optional<QList<T>> &out) {
  out = json::optList<T>(j, key, [](const Json &e, const char *k) {
    if (!e.is_object())
      json::throwWrongType(k, "a list of objects");
    return T::fromJson(e);
  });
}
// For records kept as JSON. canon builds a new object with a fixed key set, so what lands in out
// has lost the extra keys of the received object and holds null for the missing ones.
void readJson(const Json &j, const char *key, std::optional<Json> &out, Json (*canon)(const Json &)) {
  if (const Json *v = json::optField(j, key)) {
    if (!v->is_object())
      json::throwWrongType(key, "an object");
    out = canon(*v);
  }
}
void readJsons(const Json &j, const char *key, std::optional<QList<Json>> &out, Json (*canon)(const Json &)) {
  out = json::optList<Json>(j, key, [canon](const Json &e, const char *k) {
    if (!e.is_object())
      json::throwWrongType(k, "a list of objects");
    return canon(e);
  });
}

// An unset value writes no key at all, not a null, while a set but empty text is still written as
// "". toStdString gives UTF-8, which JSON text needs.
void putText(Json &o, const char *key, const std::optional<QString> &v) {
  if (v)
    o[key] = v->toStdString();
}
// Tests the optional, not the bool inside it: a set false is written, and only an unset value is
// skipped. The same goes for a 0 in putInt.
void putBool(Json &o, const char *key, const std::optional<bool> &v) {
  if (v)
    o[key] = *v;
}
void putInt(Json &o, const char *key, const std::optional<int> &v) {
  if (v)
    o[key] = *v;
}
void putTexts(Json &o, const char *key, const std::optional<QStringList> &v) {
  if (v)
    o[key] = json::textListJson(*v);
}
template <class T> void putRecord(Json &o, const char *key, const std::optional<T> &v) {
  if (v)
    o[key] = v->toJson();
}
template <class T> void putRecords(Json &o, const char *key, const std::optional<QList<T>> &v) {
  if (!v)
    return;
  // Created as an array explicitly, so that a set but empty list is written as []. A default Json
  // is null and would stay null with nothing to push.
  Json list = Json::array();
  for (const T &e : *v)
    list.push_back(e.toJson());
  o[key] = list;
}
// Elements go out as they are held, without another pass through canon. Code that builds such a
// list by hand must supply canonical objects to match a list read from JSON.
void putJsons(Json &o, const char *key, const std::optional<QList<Json>> &v) {
  if (!v)
    return;
  Json list = Json::array();
  for (const Json &e : *v)
    list.push_back(e);
  o[key] = list;
}

// Every key of a Graph library record, texts or null.
Json textRecord(const Json &json, std::initializer_list<const char *> keys) {
  // Only the listed keys are copied: {"name": "Room 4", "extra": 1} with the keys name and address
  // becomes {"name": "Room 4", "address": null}. The same key set in every result is what equality
  // on the stored JSON depends on.
  Json out = Json::object();
  for (const char *key : keys) {
    const Json *v = json::optField(json, key);
    out[key] = v ? Json(json::textValue(*v, key).toStdString()) : Json(nullptr);
  }
  return out;
}

} // namespace

QString onlineMeetingProviderTypeName(OnlineMeetingProviderType type) {
  return json::enumName(providerNames, type);
}

namespace graph_records {

Json emailAddress(const Json &json) {
  return textRecord(json, {"name", "address"});
}

// With no status given, the whole status becomes null and not an object of nulls, so {"type":
// "required"} becomes {"type": "required", "status": null, "emailAddress": null}.
Json attendee(const Json &json) {
  Json out = Json::object();
  const Json *type = json::optField(json, "type");
  out["type"] = type ? Json(json::textValue(*type, "type").toStdString()) : Json(nullptr);
  const Json *status = json::optField(json, "status");
  if (status && !status->is_object())
    json::throwWrongType("status", "an object");
  out["status"] = status ? textRecord(*status, {"response", "time"}) : Json(nullptr);
  const Json *email = json::optField(json, "emailAddress");
  if (email && !email->is_object())
    json::throwWrongType("emailAddress", "an object");
  out["emailAddress"] = email ? emailAddress(*email) : Json(nullptr);
  return out;
}

Json itemBody(const Json &json) {
  return textRecord(json, {"contentType", "content"});
}

// Put together key by key because textRecord handles texts alone, while size is an integer and
// isInline a bool. contentBytes is kept when given, so the event's JSON then carries the
// attachment's content too.
Json attachment(const Json &json) {
  Json out = Json::object();
  for (const char *key : {"id", "name", "contentType"}) {
    const Json *v = json::optField(json, key);
    out[key] = v ? Json(json::textValue(*v, key).toStdString()) : Json(nullptr);
  }
  const Json *size = json::optField(json, "size");
  out["size"] = size ? Json(json::intValue(*size, "size")) : Json(nullptr);
  const Json *isInline = json::optField(json, "isInline");
  out["isInline"] = isInline ? Json(json::boolValue(*isInline, "isInline")) : Json(nullptr);
  const Json *modified = json::optField(json, "lastModifiedDateTime");
  // The time is parsed and printed again, so the stored text may be spelled differently from the
  // one received. The event's own times, such as createdDateTime, are kept as received.
  out["lastModifiedDateTime"] =
      modified ? Json(json::dateTimeToIso(
                          json::dateTimeFromIso(json::textValue(*modified, "lastModifiedDateTime")))
                          .toStdString())
               : Json(nullptr);
  for (const char *key : {"contentId", "contentBytes"}) {
    const Json *v = json::optField(json, key);
    out[key] = v ? Json(json::textValue(*v, key).toStdString()) : Json(nullptr);
  }
  return out;
}

Json physicalAddress(const Json &json) {
  return textRecord(json, {"street", "city", "state", "countryOrRegion", "postalCode"});
}

Json geoCoordinates(const Json &json) {
  Json out = Json::object();
  for (const char *key : {"latitude", "longitude"}) {
    const Json *v = json::optField(json, key);
    out[key] = v ? Json(json::realValue(*v, key)) : Json(nullptr);
  }
  return out;
}

} // namespace graph_records

// Sets the pattern for the record writers below: starting from an explicit empty object makes a
// record with nothing set come out as {} and not as null.
Json ResponseStatus::toJson() const {
  Json o = Json::object();
  putText(o, "response", response);
  putText(o, "time", time);
  return o;
}
// Does not check that j is an object; readRecord does so before calling. Missing fields stay
// unset, so a partial record reads without error and is written back just as partial.
ResponseStatus ResponseStatus::fromJson(const Json &j) {
  ResponseStatus r;
  readText(j, "response", r.response);
  readText(j, "time", r.time);
  return r;
}

Json RecurrencePattern::toJson() const {
  Json o = Json::object();
  putText(o, "type", type);
  putInt(o, "interval", interval);
  putInt(o, "month", month);
  putInt(o, "dayOfMonth", dayOfMonth);
  putTexts(o, "daysOfWeek", daysOfWeek);
  putText(o, "firstDayOfWeek", firstDayOfWeek);
  putText(o, "index", index);
  return o;
}
// Neither the type nor the numbers are checked for meaning: a month of 0 or an unfamiliar type is
// stored as read. PatternedRecurrenceX::recurrenceRule interprets them later.
RecurrencePattern RecurrencePattern::fromJson(const Json &j) {
  RecurrencePattern r;
  readText(j, "type", r.type);
  readInt(j, "interval", r.interval);
  readInt(j, "month", r.month);
  readInt(j, "dayOfMonth", r.dayOfMonth);
  readTexts(j, "daysOfWeek", r.daysOfWeek);
  readText(j, "firstDayOfWeek", r.firstDayOfWeek);
  readText(j, "index", r.index);
  return r;
}

Json RecurrenceRange::toJson() const {
  Json o = Json::object();
  putText(o, "endDate", endDate);
  putInt(o, "numberOfOccurrences", numberOfOccurrences);
  putText(o, "recurrenceTimeZone", recurrenceTimeZone);
  putText(o, "startDate", startDate);
  putText(o, "type", type);
  return o;
}
// The dates stay plain text and are not parsed here. recurrenceRule parses endDate, and only when
// type is "endDate".
RecurrenceRange RecurrenceRange::fromJson(const Json &j) {
  RecurrenceRange r;
  readText(j, "endDate", r.endDate);
  readInt(j, "numberOfOccurrences", r.numberOfOccurrences);
  readText(j, "recurrenceTimeZone", r.recurrenceTimeZone);
  readText(j, "startDate", r.startDate);
  readText(j, "type", r.type);
  return r;
}

Json PatternedRecurrence::toJson() const {
  Json o = Json::object();
  putRecord(o, "pattern", pattern);
  putRecord(o, "range", range);
  return o;
}
PatternedRecurrence PatternedRecurrence::fromJson(const Json &j) {
  PatternedRecurrence r;
  readRecord(j, "pattern", r.pattern);
  readRecord(j, "range", r.range);
  return r;
}

Json Recipient::toJson() const {
  Json o = Json::object();
  if (emailAddress)
    o["emailAddress"] = *emailAddress;
  return o;
}
Recipient Recipient::fromJson(const Json &j) {
  Recipient r;
  // The function needs its namespace in front, since inside Recipient a plain emailAddress names
  // the member.
  readJson(j, "emailAddress", r.emailAddress, &graph_records::emailAddress);
  return r;
}

Json Phone::toJson() const {
  Json o = Json::object();
  putText(o, "number", number);
  putText(o, "type", type);
  return o;
}
Phone Phone::fromJson(const Json &j) {
  Phone r;
  readText(j, "number", r.number);
  readText(j, "type", r.type);
  return r;
}

Json OnlineMeetingInfo::toJson() const {
  Json o = Json::object();
  putText(o, "conferenceId", conferenceId);
  putText(o, "joinUrl", joinUrl);
  putRecords(o, "phones", phones);
  putText(o, "quickDial", quickDial);
  putTexts(o, "tollFreeNumbers", tollFreeNumbers);
  putText(o, "tollNumber", tollNumber);
  return o;
}
OnlineMeetingInfo OnlineMeetingInfo::fromJson(const Json &j) {
  OnlineMeetingInfo r;
  readText(j, "conferenceId", r.conferenceId);
  readText(j, "joinUrl", r.joinUrl);
  readRecords(j, "phones", r.phones);
  readText(j, "quickDial", r.quickDial);
  readTexts(j, "tollFreeNumbers", r.tollFreeNumbers);
  readText(j, "tollNumber", r.tollNumber);
  return r;
}

// address and coordinates go out exactly as held. Code that sets them by hand should run them
// through physicalAddress and geoCoordinates first: operator== compares the JSON, and {"city":
// "Oslo"} differs from the same address with its four null keys.
Json Location::toJson() const {
  Json o = Json::object();
  putText(o, "displayName", displayName);
  putText(o, "locationEmailAddress", locationEmailAddress);
  if (address)
    o["address"] = *address;
  if (coordinates)
    o["coordinates"] = *coordinates;
  return o;
}
Location Location::fromJson(const Json &j) {
  Location r;
  readText(j, "displayName", r.displayName);
  readText(j, "locationEmailAddress", r.locationEmailAddress);
  readJson(j, "address", r.address, &graph_records::physicalAddress);
  readJson(j, "coordinates", r.coordinates, &graph_records::geoCoordinates);
  return r;
}

Json DateTimeTimeZone::toJson() const {
  Json o = Json::object();
  putText(o, "dateTime", dateTime);
  putText(o, "timeZone", timeZone);
  return o;
}
// Time and zone remain two separate texts and are not combined into an instant, so the same moment
// given in two zones compares unequal.
DateTimeTimeZone DateTimeTimeZone::fromJson(const Json &j) {
  DateTimeTimeZone r;
  readText(j, "dateTime", r.dateTime);
  readText(j, "timeZone", r.timeZone);
  return r;
}

// Every member needs a line here as well as in fromJson. One left out would be lost from stored
// JSON and from toString, though operator== would still compare it.
Json OutlookEventEntity::toJson() const {
  Json o = Json::object();
  putBool(o, "allowNewTimeProposals", allowNewTimeProposals);
  putJsons(o, "attendees", attendees);
  if (body)
    o["body"] = *body;
  putText(o, "bodyPreview", bodyPreview);
  putTexts(o, "cancelledOccurrences", cancelledOccurrences);
  putRecords(o, "exceptionOccurrences", exceptionOccurrences);
  putText(o, "occurrenceId", occurrenceId);
  putTexts(o, "categories", categories);
  putText(o, "changeKey", changeKey);
  putText(o, "createdDateTime", createdDateTime);
  putRecord(o, "end", end);
  putBool(o, "hasAttachments", hasAttachments);
  putBool(o, "hideAttendees", hideAttendees);
  putText(o, "iCalUId", iCalUId);
  putText(o, "id", id);
  putText(o, "importance", importance);
  putBool(o, "isAllDay", isAllDay);
  putBool(o, "isCancelled", isCancelled);
  putBool(o, "isDraft", isDraft);
  putBool(o, "isOnlineMeeting", isOnlineMeeting);
  putBool(o, "isOrganizer", isOrganizer);
  putBool(o, "isReminderOn", isReminderOn);
  putText(o, "lastModifiedDateTime", lastModifiedDateTime);
  putRecord(o, "location", location);
  putRecords(o, "locations", locations);
  putRecord(o, "onlineMeeting", onlineMeeting);
  // Written by name and not by number, so reordering the enum does not change the meaning of
  // stored JSON.
  if (onlineMeetingProvider)
    o["onlineMeetingProvider"] = onlineMeetingProviderTypeName(*onlineMeetingProvider).toStdString();
  putText(o, "onlineMeetingUrl", onlineMeetingUrl);
  putRecord(o, "organizer", organizer);
  putText(o, "originalEndTimeZone", originalEndTimeZone);
  putText(o, "originalStart", originalStart);
  putText(o, "originalStartTimeZone", originalStartTimeZone);
  putRecord(o, "recurrence", recurrence);
  putInt(o, "reminderMinutesBeforeStart", reminderMinutesBeforeStart);
  putBool(o, "responseRequested", responseRequested);
  putRecord(o, "responseStatus", responseStatus);
  putText(o, "sensitivity", sensitivity);
  putText(o, "seriesMasterId", seriesMasterId);
  putText(o, "showAs", showAs);
  putRecord(o, "start", start);
  putText(o, "subject", subject);
  putText(o, "transactionId", transactionId);
  putText(o, "type", type);
  putText(o, "webLink", webLink);
  putJsons(o, "attachments", attachments);
  return o;
}

OutlookEventEntity OutlookEventEntity::fromJson(const Json &j) {
  // An event can be passed in directly, without readRecord's check before it, so this method
  // checks for itself.
  if (!j.is_object())
    throw JsonFormatError("a Graph event must be a JSON object");
  OutlookEventEntity e;
  readBool(j, "allowNewTimeProposals", e.allowNewTimeProposals);
  readJsons(j, "attendees", e.attendees, &graph_records::attendee);
  readJson(j, "body", e.body, &graph_records::itemBody);
  readText(j, "bodyPreview", e.bodyPreview);
  readTexts(j, "cancelledOccurrences", e.cancelledOccurrences);
  // Recurses into this method: each exception is a full event and is read by the same rules as the
  // event holding it.
  readRecords(j, "exceptionOccurrences", e.exceptionOccurrences);
  readText(j, "occurrenceId", e.occurrenceId);
  readTexts(j, "categories", e.categories);
  readText(j, "changeKey", e.changeKey);
  readText(j, "createdDateTime", e.createdDateTime);
  readRecord(j, "end", e.end);
  readBool(j, "hasAttachments", e.hasAttachments);
  readBool(j, "hideAttendees", e.hideAttendees);
  readText(j, "iCalUId", e.iCalUId);
  readText(j, "id", e.id);
  readText(j, "importance", e.importance);
  readBool(j, "isAllDay", e.isAllDay);
  readBool(j, "isCancelled", e.isCancelled);
  readBool(j, "isDraft", e.isDraft);
  readBool(j, "isOnlineMeeting", e.isOnlineMeeting);
  readBool(j, "isOrganizer", e.isOrganizer);
  readBool(j, "isReminderOn", e.isReminderOn);
  readText(j, "lastModifiedDateTime", e.lastModifiedDateTime);
  readRecord(j, "location", e.location);
  readRecords(j, "locations", e.locations);
  readRecord(j, "onlineMeeting", e.onlineMeeting);
  if (const Json *v = json::optField(j, "onlineMeetingProvider")) {
    const QString name = json::textValue(*v, "onlineMeetingProvider");
    // The unfamiliar name itself is not kept, so writing the event back gives "unknown" in its
    // place. A missing provider never gets here and stays unset.
    e.onlineMeetingProvider =
        json::enumFromName(providerNames, name).value_or(OnlineMeetingProviderType::unknown);
  }
  readText(j, "onlineMeetingUrl", e.onlineMeetingUrl);
  readRecord(j, "organizer", e.organizer);
  readText(j, "originalEndTimeZone", e.originalEndTimeZone);
  readText(j, "originalStart", e.originalStart);
  readText(j, "originalStartTimeZone", e.originalStartTimeZone);
  readRecord(j, "recurrence", e.recurrence);
  readInt(j, "reminderMinutesBeforeStart", e.reminderMinutesBeforeStart);
  readBool(j, "responseRequested", e.responseRequested);
  readRecord(j, "responseStatus", e.responseStatus);
  readText(j, "sensitivity", e.sensitivity);
  readText(j, "seriesMasterId", e.seriesMasterId);
  readText(j, "showAs", e.showAs);
  readRecord(j, "start", e.start);
  readText(j, "subject", e.subject);
  readText(j, "transactionId", e.transactionId);
  readText(j, "type", e.type);
  readText(j, "webLink", e.webLink);
  readJsons(j, "attachments", e.attachments, &graph_records::attachment);
  return e;
}

// Prints the whole event, body and attendees included, so the text can be long.
QString OutlookEventEntity::toString() const {
  return QStringLiteral("OutlookEventEntity(") + QString::fromStdString(toJson().dump()) + u')';
}

// Works on the JSON form so that the hash follows the same fields the writer does; equal values
// must hash alike for QHash to find them. The type name goes in as well, because an empty
// ResponseStatus and an empty Phone both write {}.
std::size_t qHash(const ResponseStatus &value, std::size_t seed) {
  return calendar_hash::of("ResponseStatus", value.toJson(), seed);
}
std::size_t qHash(const RecurrencePattern &value, std::size_t seed) {
  return calendar_hash::of("RecurrencePattern", value.toJson(), seed);
}
std::size_t qHash(const RecurrenceRange &value, std::size_t seed) {
  return calendar_hash::of("RecurrenceRange", value.toJson(), seed);
}
std::size_t qHash(const PatternedRecurrence &value, std::size_t seed) {
  return calendar_hash::of("PatternedRecurrence", value.toJson(), seed);
}
std::size_t qHash(const Recipient &value, std::size_t seed) {
  return calendar_hash::of("Recipient", value.toJson(), seed);
}
std::size_t qHash(const Phone &value, std::size_t seed) {
  return calendar_hash::of("Phone", value.toJson(), seed);
}
std::size_t qHash(const OnlineMeetingInfo &value, std::size_t seed) {
  return calendar_hash::of("OnlineMeetingInfo", value.toJson(), seed);
}
std::size_t qHash(const Location &value, std::size_t seed) {
  return calendar_hash::of("Location", value.toJson(), seed);
}
std::size_t qHash(const DateTimeTimeZone &value, std::size_t seed) {
  return calendar_hash::of("DateTimeTimeZone", value.toJson(), seed);
}
// Builds the JSON of every nested record on each call, exceptions included, so the cost of hashing
// an event grows with its size.
std::size_t qHash(const OutlookEventEntity &value, std::size_t seed) {
  return calendar_hash::of("OutlookEventEntity", value.toJson(), seed);
}

} // namespace zarizo
