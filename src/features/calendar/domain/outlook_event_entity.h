#pragma once

// Our own immutable copy of a Microsoft Graph calendar event. Its JSON form
// is Graph's own event object without null properties, so one reader and
// writer serve Graph's answers, the local cache and the sample events.
// Graph's own small records (attendee, email address, item body,
// attachment, physical address, geo coordinates) are held as their JSON
// objects in canonical form, every key written, unset ones as null.

#include "platform/json/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>

namespace zarizo {

enum class OnlineMeetingProviderType { unknown, teamsForBusiness, skypeForBusiness, skypeForConsumer };
QString onlineMeetingProviderTypeName(OnlineMeetingProviderType type);

struct ResponseStatus {
  std::optional<QString> response;
  std::optional<QString> time;
  Json toJson() const;
  static ResponseStatus fromJson(const Json &json);
  bool operator==(const ResponseStatus &) const = default;
};

struct RecurrencePattern {
  std::optional<QString> type;
  std::optional<int> interval;
  std::optional<int> month;
  std::optional<int> dayOfMonth;
  std::optional<QStringList> daysOfWeek;
  std::optional<QString> firstDayOfWeek;
  std::optional<QString> index;
  Json toJson() const;
  static RecurrencePattern fromJson(const Json &json);
  bool operator==(const RecurrencePattern &) const = default;
};

struct RecurrenceRange {
  std::optional<QString> endDate;
  std::optional<int> numberOfOccurrences;
  std::optional<QString> recurrenceTimeZone;
  std::optional<QString> startDate;
  std::optional<QString> type;
  Json toJson() const;
  static RecurrenceRange fromJson(const Json &json);
  bool operator==(const RecurrenceRange &) const = default;
};

struct PatternedRecurrence {
  std::optional<RecurrencePattern> pattern;
  std::optional<RecurrenceRange> range;
  Json toJson() const;
  static PatternedRecurrence fromJson(const Json &json);
  bool operator==(const PatternedRecurrence &) const = default;
};

struct Recipient {
  std::optional<Json> emailAddress; // {"name", "address"}
  Json toJson() const;
  static Recipient fromJson(const Json &json);
  bool operator==(const Recipient &) const = default;
};

struct Phone {
  std::optional<QString> number;
  std::optional<QString> type;
  Json toJson() const;
  static Phone fromJson(const Json &json);
  bool operator==(const Phone &) const = default;
};

struct OnlineMeetingInfo {
  std::optional<QString> conferenceId;
  std::optional<QString> joinUrl;
  std::optional<QList<Phone>> phones;
  std::optional<QString> quickDial;
  std::optional<QStringList> tollFreeNumbers;
  std::optional<QString> tollNumber;
  Json toJson() const;
  static OnlineMeetingInfo fromJson(const Json &json);
  bool operator==(const OnlineMeetingInfo &) const = default;
};

struct Location {
  std::optional<QString> displayName;
  std::optional<QString> locationEmailAddress;
  std::optional<Json> address;     // physical address
  std::optional<Json> coordinates; // geo coordinates
  Json toJson() const;
  static Location fromJson(const Json &json);
  bool operator==(const Location &) const = default;
};

struct DateTimeTimeZone {
  std::optional<QString> dateTime;
  std::optional<QString> timeZone;
  Json toJson() const;
  static DateTimeTimeZone fromJson(const Json &json);
  bool operator==(const DateTimeTimeZone &) const = default;
};

struct OutlookEventEntity {
  std::optional<bool> allowNewTimeProposals;
  std::optional<QList<Json>> attendees;
  std::optional<Json> body;
  std::optional<QString> bodyPreview;
  std::optional<QStringList> cancelledOccurrences;
  std::optional<QList<OutlookEventEntity>> exceptionOccurrences;
  std::optional<QString> occurrenceId;
  std::optional<QStringList> categories;
  std::optional<QString> changeKey;
  std::optional<QString> createdDateTime;
  std::optional<DateTimeTimeZone> end;
  std::optional<bool> hasAttachments;
  std::optional<bool> hideAttendees;
  std::optional<QString> iCalUId;
  std::optional<QString> id;
  std::optional<QString> importance;
  std::optional<bool> isAllDay;
  std::optional<bool> isCancelled;
  std::optional<bool> isDraft;
  std::optional<bool> isOnlineMeeting;
  std::optional<bool> isOrganizer;
  std::optional<bool> isReminderOn;
  std::optional<QString> lastModifiedDateTime;
  std::optional<Location> location;
  std::optional<QList<Location>> locations;
  std::optional<OnlineMeetingInfo> onlineMeeting;
  std::optional<OnlineMeetingProviderType> onlineMeetingProvider;
  std::optional<QString> onlineMeetingUrl;
  std::optional<Recipient> organizer;
  std::optional<QString> originalEndTimeZone;
  std::optional<QString> originalStart;
  std::optional<QString> originalStartTimeZone;
  std::optional<PatternedRecurrence> recurrence;
  std::optional<int> reminderMinutesBeforeStart;
  std::optional<bool> responseRequested;
  std::optional<ResponseStatus> responseStatus;
  std::optional<QString> sensitivity;
  std::optional<QString> seriesMasterId;
  std::optional<QString> showAs;
  std::optional<DateTimeTimeZone> start;
  std::optional<QString> subject;
  std::optional<QString> transactionId;
  std::optional<QString> type;
  std::optional<QString> webLink;
  std::optional<QList<Json>> attachments;

  Json toJson() const;
  // Throws JsonFormatError when a known key holds a value of the wrong kind.
  // An online-meeting provider this program does not know reads as
  // "unknown": one new provider name must not make the event unreadable.
  static OutlookEventEntity fromJson(const Json &json);
  QString toString() const;
  bool operator==(const OutlookEventEntity &) const = default;
};

namespace graph_records {
// Graph's attendee {"type", "status": {"response", "time"} or null,
// "emailAddress": {"name", "address"}}, every key present.
Json attendee(const Json &json);
Json emailAddress(const Json &json);
Json itemBody(const Json &json);
Json attachment(const Json &json);
Json physicalAddress(const Json &json);
Json geoCoordinates(const Json &json);
} // namespace graph_records

std::size_t qHash(const ResponseStatus &value, std::size_t seed = 0);
std::size_t qHash(const RecurrencePattern &value, std::size_t seed = 0);
std::size_t qHash(const RecurrenceRange &value, std::size_t seed = 0);
std::size_t qHash(const PatternedRecurrence &value, std::size_t seed = 0);
std::size_t qHash(const Recipient &value, std::size_t seed = 0);
std::size_t qHash(const Phone &value, std::size_t seed = 0);
std::size_t qHash(const OnlineMeetingInfo &value, std::size_t seed = 0);
std::size_t qHash(const Location &value, std::size_t seed = 0);
std::size_t qHash(const DateTimeTimeZone &value, std::size_t seed = 0);
std::size_t qHash(const OutlookEventEntity &value, std::size_t seed = 0);

} // namespace zarizo
