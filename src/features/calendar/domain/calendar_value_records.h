#pragma once

// The small provider-neutral records of calendar events: the provider kind,
// reminders, attendees with their answers, and attachments, with their
// conversions to and from the Google and Graph forms (held as the providers'
// own JSON objects).

#include "platform/json/json.h"
#include "platform/json/record_fields.h"

#include <QColor>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace zarizo {

// One byte: an event keeps it among the facts a merge reads.
enum class CalendarEntityType : std::uint8_t { google, microsoft };

// The event wrapper's "calendarType" names: "google", "microsoft".
QString calendarEntityTypeName(CalendarEntityType type);
QString toString(CalendarEntityType type); // "CalendarEntityType.google"

enum class EventAttendeeResponseStatus { needsAction, declined, tentative, accepted };

QString eventAttendeeResponseStatusName(EventAttendeeResponseStatus status);

namespace EventAttendeeResponseStatusX {
// Graph answer text: "declined", "tentativelyAccepted", "accepted" and
// "organizer" mean themselves; anything else is an open invitation.
EventAttendeeResponseStatus fromMs(const std::optional<QString> &response);
// Google answer text; anything unlisted is an open invitation.
EventAttendeeResponseStatus fromGoogle(const std::optional<QString> &response);
QString toMs(EventAttendeeResponseStatus status);
QString toGoogle(EventAttendeeResponseStatus status);
// The word on the answer button: "Yes", "Maybe" (also for an open
// invitation), "No".
QString getTitle(EventAttendeeResponseStatus status);
// The busy indicator's colour on that button, from the current theme.
QColor getForegroundColor(EventAttendeeResponseStatus status);
} // namespace EventAttendeeResponseStatusX

// The label of a reminder `minutes` before the start: -2 "None", -1
// "Custom...", 0 "At the start of event"; timed events "1 hour 30 minutes
// before"; all-day events count back from the day's midnight ("1 day before
// at 9:00 AM", "1 week before at midnight", and for negative minutes "On day
// of event at 9:00 AM").
QString getReminderString(bool isAllDay, int minutes);

struct EventReminderEntity {
  std::optional<QString> method; // "popup", "email", "app"
  std::optional<int> minutes;

  EventReminderEntity copyWith() const { return *this; }
  Json toJson() const;
  // "method" text or null, "minutes" any number (cut toward zero) or null;
  // throws JsonFormatError.
  static EventReminderEntity fromJson(const Json &json);
  QString toString() const;
  bool operator==(const EventReminderEntity &) const = default;
};

namespace EventReminderEntityX {
EventReminderEntity fromGoogleEntity(const Json &googleReminder);
Json toGoogleEntity(const EventReminderEntity &reminder);
} // namespace EventReminderEntityX

struct EventAttendeeEntity {
  std::optional<QString> comment;
  std::optional<QString> displayName;
  std::optional<QString> email;
  std::optional<QString> id;
  std::optional<bool> organizer;
  std::optional<EventAttendeeResponseStatus> responseStatus;

  // Only the answer ever changes; nullopt clears it.
  EventAttendeeEntity copyWith(std::optional<EventAttendeeResponseStatus> status) const;
  Json toJson() const;
  QString toString() const;
  bool operator==(const EventAttendeeEntity &) const = default;

  // Addresses are compared without regard to letter case: providers and
  // users do not agree on the case of an address.
  bool hasEmail(const std::optional<QString> &address) const;
};

namespace EventAttendeeEntityX {
EventAttendeeEntity fromGoogleCalendarEventAttendee(const Json &googleAttendee);
// A Google attendee. With a previous entry (the provider's own object for the
// same person) its other properties (optional, resource, self,
// additionalGuests, ...) stay as they were.
Json toGoogleCalendarEventAttendee(const EventAttendeeEntity &attendee, const Json &previous = Json());
EventAttendeeEntity fromMsCalendarEventAttendee(const Json &graphAttendee);
// A Graph attendee {"type", "status", "emailAddress"}; status time is now.
// With a previous entry its "type" (required, optional, resource) is kept.
Json toMsCalendarEventAttendee(const EventAttendeeEntity &attendee, const Json &previous = Json());
} // namespace EventAttendeeEntityX

struct EventAttachmentEntity {
  std::optional<QString> fileId;
  std::optional<QString> fileUrl;
  std::optional<QString> iconLink;
  std::optional<QString> mimeType;
  std::optional<QString> title;
  std::optional<qint64> size;
  std::optional<bool> isInline;

  Json toJson() const;
  QString toString() const;
  bool operator==(const EventAttachmentEntity &) const = default;
};

namespace EventAttachmentEntityX {
EventAttachmentEntity fromGoogleEntity(const Json &googleAttachment);
EventAttachmentEntity fromMsEntity(const Json &graphAttachment);
Json toGoogleEntity(const EventAttachmentEntity &attachment);
// The Graph attachment with all of its keys (absent ones null).
Json toMsEntity(const EventAttachmentEntity &attachment);
} // namespace EventAttachmentEntityX

// Hashes consistent with equality: the record's kind and its JSON form,
// which carries every field (lists element by element, in order).
namespace calendar_hash {
std::size_t of(const char *kind, const Json &form, std::size_t seed);
} // namespace calendar_hash
std::size_t qHash(const EventReminderEntity &value, std::size_t seed = 0);
std::size_t qHash(const EventAttendeeEntity &value, std::size_t seed = 0);
std::size_t qHash(const EventAttachmentEntity &value, std::size_t seed = 0);

// Helpers shared by the calendar records.
namespace calendar_json {
// UTC ISO 8601 with milliseconds and "Z" ("2025-03-01T05:00:00.000Z").
QString utcIso(const QDateTime &value);
// A Graph wall-clock text read as UTC ("Z" appended unless present).
QDateTime graphUtc(const QString &text);
// Drops null members of objects, recursively.
Json withoutNulls(const Json &value);
// The text under key when it is a text.
std::optional<QString> textAt(const Json &object, const char *key);
std::optional<bool> boolAt(const Json &object, const char *key);
} // namespace calendar_json

} // namespace zarizo
