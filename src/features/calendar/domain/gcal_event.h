#pragma once

// A Google Calendar API v3 Event resource, kept in the API's own JSON
// representation. The reader checks each known property's kind and writes
// the canonical form: known properties in the resource's order, unset ones
// left out (also inside nested objects), date-times in UTC with
// milliseconds and "Z", dates as yyyy-MM-dd. Properties the resource does
// not define are not kept.

#include "platform/json/json.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zarizo {

// {date, dateTime, timeZone} of a start, end or original start.
struct EventDateTime {
  std::optional<QDate> date;
  std::optional<QDateTime> dateTime;
  std::optional<QString> timeZone;

  Json toJson() const;
  static EventDateTime fromJson(const Json &json); // throws JsonFormatError
  bool operator==(const EventDateTime &) const = default;
};

class GcalEvent {
public:
  GcalEvent() = default;

  // The typed reader: throws JsonFormatError when a known property holds a
  // value of another kind.
  static GcalEvent fromJson(const Json &json);
  // The map form (the stored format of every Google event).
  const Json &toMap() const { return *data_; }

  bool has(const char *key) const { return data_->contains(key); }
  std::optional<QString> text(const char *key) const;
  std::optional<bool> flag(const char *key) const;
  std::optional<int> number(const char *key) const;
  // The nested value, or null.
  Json value(const char *key) const;

  std::optional<QString> id() const { return text("id"); }
  std::optional<QString> status() const { return text("status"); }
  std::optional<QString> recurringEventId() const { return text("recurringEventId"); }
  std::optional<int> sequence() const { return number("sequence"); }
  std::optional<EventDateTime> start() const { return dateTimeAt("start"); }
  std::optional<EventDateTime> end() const { return dateTimeAt("end"); }
  std::optional<EventDateTime> originalStartTime() const { return dateTimeAt("originalStartTime"); }
  // Empty when the event has none.
  QStringList recurrence() const;

  // A copy with one property set (canonicalised) or, for null, removed.
  GcalEvent with(const char *key, const Json &value) const;
  GcalEvent with(const char *key, const EventDateTime &value) const { return with(key, value.toJson()); }

  bool operator==(const GcalEvent &other) const { return data_ == other.data_ || *data_ == *other.data_; }

private:
  std::optional<EventDateTime> dateTimeAt(const char *key) const;
  static std::shared_ptr<const Json> emptyMap();
  // Never changed once made: copies of an event share one payload.
  std::shared_ptr<const Json> data_ = emptyMap();
};

// The arguments of GcalEventX::copyWith: each given property replaces the
// source's value.
struct GcalEventChanges {
  std::vector<std::pair<std::string, Json>> values;
  bool forceConferenceDataToNull = false;

  GcalEventChanges &set(const char *key, Json value) {
    values.emplace_back(key, std::move(value));
    return *this;
  }
};

namespace GcalEventX {
// A new event: given properties replace the source's, an empty text for
// iCalUID, id or recurringEventId and an empty recurrence list remove the
// property, forceConferenceDataToNull removes conferenceData, and
// birthdayProperties, focusTimeProperties and outOfOfficeProperties are
// never carried.
GcalEvent copyWith(const GcalEvent &event, const GcalEventChanges &changes);
Json toMap(const GcalEvent &event);
} // namespace GcalEventX

} // namespace zarizo
