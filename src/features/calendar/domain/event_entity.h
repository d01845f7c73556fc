#pragma once

// The one calendar-event type: exactly one Google event or one Graph event
// mirror, with the calendar that holds it.

#include "components/recurrence/recurrence_rule.h"
#include "features/calendar/domain/calendar_entity.h"
#include "features/calendar/domain/gcal_event.h"
#include "features/calendar/domain/outlook_event_entity.h"
#include "features/calendar/domain/shared_optional.h"
#include "features/common/domain/datasource_type.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace zarizo {

class EventEntity;

// The arguments of EventEntity::copyWith. Unset ones change nothing.
struct EventEntityChanges {
  std::shared_ptr<const EventEntity> modifiedEvent{};
  std::optional<CalendarEntity> calendar{};
  std::optional<bool> anyoneCanAddSelf{};
  std::optional<QList<EventAttachmentEntity>> attachments{};
  std::optional<QList<EventAttendeeEntity>> attendees{};
  std::optional<bool> attendeesOmitted{};
  std::optional<QString> colorId{};
  std::optional<QString> timeZone{};
  std::optional<bool> forceConferenceDataToNull{};
  std::optional<QDateTime> created{};
  std::optional<QString> description{};
  std::optional<bool> endTimeUnspecified{};
  std::optional<QString> conferenceLink{}; // "added" asks for a new conference
  std::optional<QString> etag{};
  std::optional<QString> eventType{};
  std::optional<bool> guestsCanInviteOthers{};
  std::optional<bool> guestsCanModify{};
  std::optional<bool> guestsCanSeeOtherGuests{};
  std::optional<QString> hangoutLink{};
  std::optional<QString> htmlLink{};
  std::optional<QString> iCalUID{};
  std::optional<QString> id{};
  std::optional<QString> kind{};
  std::optional<QString> location{};
  std::optional<bool> locked{};
  std::optional<QDateTime> editedStartTime{};
  std::optional<QDateTime> editedEndTime{};
  std::optional<bool> privateCopy{};
  std::optional<RecurrenceRule> rrule{};
  std::optional<QString> recurringEventId{};
  std::optional<QList<EventReminderEntity>> reminders{};
  std::optional<int> sequence{};
  std::optional<QString> status{};
  std::optional<QString> title{};
  std::optional<QString> transparency{};
  std::optional<QDateTime> updated{};
  std::optional<QString> visibility{};
  std::optional<Json> workingLocationProperties{};
  std::optional<bool> isAllDay{};
  std::optional<QDateTime> endDate{};
  std::optional<QDateTime> startDate{};
  std::optional<bool> removeRecurrence{};
  std::optional<bool> removeId{};
  std::optional<bool> removeICalUID{};
  std::optional<bool> removeRecurringId{};
  std::optional<QDateTime> originalStartTime{};
};

// What the event editors hand over for a new or rebuilt event.
struct EventEntityInput {
  QList<EventAttachmentEntity> attachments;
  QList<EventAttendeeEntity> attendees;
  CalendarEntity calendar;
  CalendarEntityType calendarType = CalendarEntityType::google;
  std::optional<QString> conferenceLink;
  std::optional<QString> description;
  QDateTime end;
  QString eventId;
  std::optional<bool> isAllDay;
  std::optional<QString> location;
  QList<EventReminderEntity> reminders;
  std::optional<RecurrenceRule> rrule;
  int sequence = 1;
  QDateTime start;
  std::optional<QString> timeZone;
  QString title;
  std::shared_ptr<const EventEntity> modifiedEvent;
  bool doNotApplyDateOffset = false;
};

class EventEntity {
public:
  EventEntity(std::optional<GcalEvent> googleEvent, std::optional<OutlookEventEntity> msEvent,
              CalendarEntity calendar, CalendarEntityType type,
              std::optional<QDateTime> editedStartTime = std::nullopt,
              std::optional<QDateTime> editedEndTime = std::nullopt, bool doNotApplyDateOffset = false);

  // Builds the provider event from neutral inputs.
  static EventEntity create(const EventEntityInput &input);

  // The stored Google event, unchanged.
  const std::optional<GcalEvent> &storedGoogleEvent() const { return googleEvent_; }
  // The Google event as the rest of the system reads and sends it: its RRULE
  // line (wherever it stands) completed for our parser, every other line
  // (EXDATE, RDATE) kept.
  std::optional<GcalEvent> googleEvent() const;
  const SharedOptional<OutlookEventEntity> &msEvent() const { return msEvent_; }
  const CalendarEntity &calendar() const { return calendar_; }
  CalendarEntityType type() const { return type_; }
  // The source that owns the event: microsoft for a Graph event, google
  // otherwise.
  DatasourceType datasourceType() const {
    return type_ == CalendarEntityType::microsoft ? DatasourceType::microsoft : DatasourceType::google;
  }
  const std::optional<QDateTime> &editedStartTime() const { return editedStartTime_; }
  const std::optional<QDateTime> &editedEndTime() const { return editedEndTime_; }
  bool doNotApplyDateOffset() const { return doNotApplyDateOffset_; }

  Json toJson() const;
  // Throws JsonFormatError when the chosen provider's payload or the
  // calendar is missing or unreadable.
  static EventEntity fromJson(const Json &json);

  // The provider event id, nullopt without one.
  const std::optional<QString> &eventId() const { return eventId_; }
  // Whether the event has a provider id that is not empty.
  bool hasEventId() const { return hasEventId_; }
  // Whether its calendar is a Graph calendar: the calendar's own kind, which
  // need not be the event's.
  bool inGraphCalendar() const { return inGraphCalendar_; }
  // Where the calendar's address text lies and its length, as one number:
  // the events of one calendar share the text, so an answer about the
  // address can be kept per calendar. 0 without an address, with an empty
  // one, or where the two do not fit in one number.
  std::uint64_t calendarEmailIdentity() const { return calendarEmail_.value; }
  const QString &uniqueId() const { return uniqueId_; }
  // A hash of uniqueId, equal for equal ids.
  std::uint32_t uniqueIdHash() const { return uniqueIdHash_; }
  // The low bytes of the first twelve UTF-16 units of uniqueId, in order
  // with the first unit's in the top bits: eight in the head, four in the
  // tail, 0 past the id's end. While neither of two ids has a unit past
  // U+00FF among them (uniqueIdWide), they compare as the ids' starts do,
  // and say nothing of what follows them.
  std::uint64_t uniqueIdHead() const { return uniqueIdHead_; }
  std::uint32_t uniqueIdTail() const { return uniqueIdTail_; }
  bool uniqueIdWide() const { return uniqueIdWide_; }
  // Google's sequence number (0 when the payload has none), -1 for a Graph
  // event, which has none.
  int sequenceNumber() const { return sequence_; }
  // The event has guests and every one of them declined.
  bool everyGuestDeclined() const { return everyGuestDeclined_; }
  QString calendarUniqueId() const;
  std::optional<QString> recurringEventId() const;

  // An end as the payload itself writes it, for comparisons that need no
  // zone: the instant of a timed end written in UTC, the Julian day of a
  // Google all-day date; neither for any other form (the date-times below
  // still read those).
  struct PayloadTime {
    std::optional<qint64> utcMsecs;
    std::optional<qint64> julianDay;
    bool operator==(const PayloadTime &) const = default;
  };
  PayloadTime payloadStart() const { return payloadTime(true); }
  PayloadTime payloadEnd() const { return payloadTime(false); }

  // Local date-times; never invalid (a placeholder stands in for a missing
  // start or end).
  QDateTime startDate() const;
  QDateTime endDate() const;
  std::optional<QDateTime> startDateTime() const;
  std::optional<QDateTime> endDateTime() const;
  std::optional<QDateTime> originalStartTime() const;
  bool isAllDay() const;
  bool isCancelled() const;
  std::optional<QStringList> cancelledOccurrences() const;
  bool isModifiable() const;
  // Throws RuleFormatError / GraphRecurrenceError on a rule that does not read.
  std::optional<RecurrenceRule> recurrence() const;
  std::optional<QString> rrule() const;
  QList<QDateTime> exceptionDates() const;
  QList<EventAttachmentEntity> attachments() const;
  QList<EventAttendeeEntity> attendees() const;
  std::optional<QList<EventReminderEntity>> reminders() const;
  // The account's own attendee entry, matched without regard to case.
  std::optional<EventAttendeeEntity> ownAttendee() const;
  bool isMaybe() const;
  bool isDeclined() const;
  bool isRequest() const;
  bool isInDay() const;
  // The calendar's colour; nothing when its text is not a hex colour.
  std::optional<QColor> backgroundColor() const;

  // Texts of the occurrence drawn at date (its start): "3:05 PM", and
  // "All day", "3 PM - 4 PM" or "Sat, Sep 13, 2025 • 11 PM - Sun, ...".
  // An occurrence that started before date and still runs keeps its start.
  QString getStartTimeString(const QDateTime &date) const;
  QString getTimeString(const QDateTime &date) const;

  // Moves the event in place (drag and drop, resize).
  void setDates(const QDateTime &end, std::optional<bool> isAllDay, const QDateTime &start,
                const std::optional<QString> &timeZone);

  EventEntity copyWith(const EventEntityChanges &changes) const;
  EventEntity copyDeletedWith() const;
  EventEntity copyDeletedRecurringWith(const QString &occurrenceId,
                                       const std::optional<QDateTime> &scheduledStart,
                                       const QString &seriesId) const;

  // Texts of the event and task editors, of the date made local first:
  // "Sat, Sep 13"; "3:05 PM" or "3 PM" on the hour; always "3:00 PM".
  static QString getDateForEditSimple(const QDateTime &date);
  static QString getTimeForEdit(const QDateTime &date);
  static QString getTimeForEditWithMinutes(const QDateTime &date);

  // The same instant as a device-local date-time.
  static QDateTime getDateTimeWithTimezone(const QDateTime &time, const std::optional<QString> &timeZone);
  // Local midnight of 1 January of the year before 1 AD.
  static QDateTime placeholderDateTime();

  bool operator==(const EventEntity &) const = default;

private:
  // The Google event's guests as stored, or null without any.
  const Json *googleAttendees() const;

  QDateTime shifted(const QDateTime &value) const;
  QDateTime timeOf(bool start) const;
  std::optional<QDateTime> viewTimeOf(bool start) const;
  std::pair<QDateTime, QDateTime> occurrenceAt(const QDateTime &date) const;
  PayloadTime payloadTime(bool start) const;
  void setPayloadTime(bool start, const PayloadTime &time);
  // Reads the id and both ends from the payload once; every change of the
  // payload calls it again.
  void readPayload();

  // Where the calendar's address text lies and its length, as an identity.
  // It is derived from the calendar, which equality compares already; two
  // equal events may hold their texts in different places, so it takes no
  // part.
  template <typename T> struct Identity {
    T value{};
    bool operator==(const Identity &) const { return true; }
  };

  // How a payload end is written, beside its value below.
  enum class TimeForm : std::uint8_t { other, utcMsecs, julianDay };

  // What a merge of a whole window reads of every event, and of most
  // nothing else, lies first, in 48 bytes: with the count of owners a
  // shared event keeps just before it, that is 64 bytes, at most two lines
  // of memory, and a merge of a window far larger than the caches waits for
  // each line it reads. All but the offset flag and the type are derived by
  // readPayload().
  std::uint32_t uniqueIdHash_ = 0;
  int sequence_ = 0;
  std::uint64_t uniqueIdHead_ = 0;
  std::uint32_t uniqueIdTail_ = 0;
  bool everyGuestDeclined_ : 1 = false;
  bool doNotApplyDateOffset_ : 1 = false;
  bool hasEventId_ : 1 = false;
  bool inGraphCalendar_ : 1 = false;
  bool uniqueIdWide_ : 1 = false;
  CalendarEntityType type_ = CalendarEntityType::google;
  TimeForm payloadStartForm_ = TimeForm::other;
  TimeForm payloadEndForm_ = TimeForm::other;
  Identity<std::uint64_t> calendarEmail_;
  qint64 payloadStartValue_ = 0;
  qint64 payloadEndValue_ = 0;
  CalendarEntity calendar_;
  std::optional<QString> eventId_;
  QString uniqueId_;
  std::optional<GcalEvent> googleEvent_;
  SharedOptional<OutlookEventEntity> msEvent_;
  std::optional<QDateTime> editedStartTime_;
  std::optional<QDateTime> editedEndTime_;
};

namespace graph_time {
// A zone by IANA or Windows name ("W. Europe Standard Time"); invalid when
// neither database knows it.
QTimeZone zoneNamed(const std::optional<QString> &name);
// The instant a Graph date-time names. A text that carries its own offset
// ("Z", "+02:00") is that instant; a plain one, Graph's own form, is the
// wall-clock time in the zone named beside it (an IANA or a Windows name),
// in UTC when it names none or one neither database knows. Throws
// JsonFormatError for a text that is not a date-time.
QDateTime instant(const QString &text, const std::optional<QString> &zone);
std::optional<QDateTime> instant(const DateTimeTimeZone &value);
// The same instant in milliseconds since the epoch, read without building
// a zone where the text is already in UTC (none for a UTC text finer than a
// millisecond: the full reader takes those).
std::optional<qint64> utcMsecs(const DateTimeTimeZone &value);
// The calendar date of an all-day Graph start or end: the date of its
// wall-clock time in the zone the record names (a text in UTC is seen in
// that zone, the device's when it is unknown). An all-day event is a date,
// not an instant, so the device's own offset must not move it to the day
// before or after.
std::optional<QDate> allDayDate(const DateTimeTimeZone &value);
} // namespace graph_time

namespace google_recurrence {
// Index of the first "RRULE:" line, -1 without one.
qsizetype rruleLineIndex(const QStringList &lines);
// The lines with the RRULE line completed for our parser (Utils::fromGoogleRRule).
QStringList adapted(const QStringList &lines, const QDateTime &start);
} // namespace google_recurrence

} // namespace zarizo
