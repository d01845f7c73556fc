#include "features/calendar/domain/event_entity.h"

#include "components/calendar/model/calendar_time_zone.h"
#include "components/recurrence/recurrence_instances.h"
#include "config/core/global_notifiers.h"
#include "config/theme/value_extensions.h"
#include "features/calendar/domain/patterned_recurrence_x.h"
#include "features/common/sample/sample_state.h"
#include "features/common/utils/date_format.h"
#include "features/common/utils/format_utils.h"
#include "l10n/app_localizations.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QTimeZone>
#include <QUuid>

#include <algorithm>

namespace zarizo {

using calendar_json::graphUtc;
using calendar_json::utcIso;

namespace google_recurrence {

qsizetype rruleLineIndex(const QStringList &lines) {
  for (qsizetype i = 0; i < lines.size(); ++i)
    if (lines[i].startsWith(QLatin1String("RRULE:")))
      return i;
  return -1;
}

QStringList adapted(const QStringList &lines, const QDateTime &start) {
  QStringList out = lines;
  const qsizetype i = rruleLineIndex(out);
  if (i >= 0)
    out[i] = Utils::fromGoogleRRule(out[i], start);
  return out;
}

} // namespace google_recurrence

namespace graph_time {

namespace {

QTimeZone lookUpZone(const QString &name) {
  // A Windows name ("Pacific Standard Time") through the calendar's zone
  // table, then Qt's own for one the table lacks.
  const QByteArray id = windowsZoneToIana(name);
  if (QTimeZone::isTimeZoneIdAvailable(id))
    return QTimeZone(id);
  const QByteArray iana = QTimeZone::windowsIdToDefaultIanaId(name.toUtf8());
  return iana.isEmpty() ? QTimeZone() : QTimeZone(iana);
}

// A Graph record names the same few zones again and again; a lookup reads
// the zone database.
QTimeZone cachedZone(const QString &name) {
  static QMutex lock;
  static QHash<QString, QTimeZone> zones;
  QMutexLocker locked(&lock);
  const auto found = zones.constFind(name);
  if (found != zones.constEnd())
    return *found;
  const QTimeZone zone = lookUpZone(name);
  zones.insert(name, zone);
  return zone;
}

// Whether the text ends in its own offset: "Z", "+02:00", "-0700".
bool carriesOffset(const QString &text) {
  const qsizetype t = text.indexOf(u'T');
  if (t < 0)
    return false;
  if (text.endsWith(u'Z'))
    return true;
  const QStringView time = QStringView(text).mid(t + 1);
  return time.contains(u'+') || time.contains(u'-');
}

bool namesUtc(const std::optional<QString> &zone) {
  if (!zone || zone->trimmed().isEmpty())
    return true;
  const QString z = zone->trimmed();
  return z.compare(QLatin1String("UTC"), Qt::CaseInsensitive) == 0 ||
         z.compare(QLatin1String("Etc/UTC"), Qt::CaseInsensitive) == 0;
}

} // namespace

QTimeZone zoneNamed(const std::optional<QString> &name) {
  if (!name || name->isEmpty())
    return QTimeZone();
  return cachedZone(*name);
}

QDateTime instant(const QString &text, const std::optional<QString> &zone) {
  const QString t = text.trimmed();
  if (t.endsWith(u'Z') || (!carriesOffset(t) && namesUtc(zone)))
    return graphUtc(t);
  if (carriesOffset(t))
    return json::dateTimeFromIso(t).toUTC();
  const QDateTime wall = json::dateTimeFromIso(t);
  const QTimeZone named = zoneNamed(zone);
  return QDateTime(wall.date(), wall.time(), named.isValid() ? named : QTimeZone::utc()).toUTC();
}

std::optional<QDateTime> instant(const DateTimeTimeZone &value) {
  if (!value.dateTime)
    return std::nullopt;
  return instant(*value.dateTime, value.timeZone);
}

std::optional<qint64> utcMsecs(const DateTimeTimeZone &value) {
  if (!value.dateTime)
    return std::nullopt;
  // A text in UTC the quick reading declines (finer than a millisecond) is
  // left to the full reader.
  if (value.dateTime->endsWith(u'Z') || (!carriesOffset(*value.dateTime) && namesUtc(value.timeZone)))
    return json::utcIsoMsecs(value.dateTime->toStdString());
  try {
    const QDateTime at = instant(*value.dateTime, value.timeZone);
    return at.isValid() ? std::optional<qint64>(at.toMSecsSinceEpoch()) : std::nullopt;
  } catch (const JsonFormatError &) {
    return std::nullopt;
  }
}

std::optional<QDate> allDayDate(const DateTimeTimeZone &value) {
  if (!value.dateTime)
    return std::nullopt;
  const QString t = value.dateTime->trimmed();
  // Graph's own form: the wall clock of the zone it names, whose date is
  // the day.
  if (!carriesOffset(t))
    return json::dateTimeFromIso(t).date();
  const QDateTime at = instant(t, value.timeZone);
  const QTimeZone zone = zoneNamed(value.timeZone);
  return zone.isValid() ? at.toTimeZone(zone).date() : at.toLocalTime().date();
}

} // namespace graph_time

namespace {

Json textsJson(const QStringList &lines) {
  return json::textListJson(lines);
}

Json eventDateTimeJson(const std::optional<QDate> &date, const std::optional<QDateTime> &dateTime,
                       const std::optional<QString> &zone) {
  return EventDateTime{date, dateTime, zone}.toJson();
}

bool sameAddress(const std::optional<QString> &a, const std::optional<QString> &b) {
  return a && b && a->compare(*b, Qt::CaseInsensitive) == 0;
}

// The provider's own attendee object for the same address, so a write-back
// keeps what the neutral record does not carry.
Json previousAttendee(const Json &list, const std::optional<QString> &email, const char *addressKey,
                      bool graph) {
  if (!list.is_array() || !email)
    return Json();
  for (const Json &entry : list) {
    const Json source = graph && entry.contains("emailAddress") ? entry["emailAddress"] : entry;
    if (sameAddress(calendar_json::textAt(source, addressKey), email))
      return entry;
  }
  return Json();
}

QDateTime localMidnight(const QDate &date) {
  return QDateTime(date, QTime(0, 0));
}

QString localDateText(const QDateTime &value) {
  return value.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
}

Json conferenceRequest() {
  Json key = Json::object();
  key["type"] = "hangoutsMeet";
  Json request = Json::object();
  request["conferenceSolutionKey"] = key;
  request["requestId"] = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
  Json out = Json::object();
  out["createRequest"] = request;
  return out;
}

// Read straight from the provider payload, once per event: building the
// attendee records costs too much over a full window of events.
bool attendeeDeclined(const Json &attendee, bool graph) {
  if (!attendee.is_object())
    return false;
  const Json *holder = &attendee;
  if (graph) {
    const auto status = attendee.find("status");
    if (status == attendee.end() || !status->is_object())
      return false;
    holder = &*status;
  }
  const auto response = holder->find(graph ? "response" : "responseStatus");
  return response != holder->end() && response->is_string() &&
         response->get_ref<const std::string &>() == "declined";
}

template <class List> bool everyoneDeclined(const List &attendees, bool graph) {
  return !attendees.empty() && std::all_of(attendees.begin(), attendees.end(),
                                           [graph](const Json &a) { return attendeeDeclined(a, graph); });
}

std::optional<QString> zoneNameOf(const QDateTime &value) {
  if (value.timeSpec() == Qt::UTC || value.timeZone() == QTimeZone::utc())
    return QStringLiteral("UTC");
  const QString abbreviation = value.timeZoneAbbreviation();
  return abbreviation.isEmpty() ? std::nullopt : std::optional<QString>(abbreviation);
}

} // namespace

EventEntity::EventEntity(std::optional<GcalEvent> googleEvent, std::optional<OutlookEventEntity> msEvent,
                         CalendarEntity calendar, CalendarEntityType type,
                         std::optional<QDateTime> editedStartTime, std::optional<QDateTime> editedEndTime,
                         bool doNotApplyDateOffset)
    : doNotApplyDateOffset_(doNotApplyDateOffset), type_(type), calendar_(std::move(calendar)),
      googleEvent_(std::move(googleEvent)), msEvent_(std::move(msEvent)),
      editedStartTime_(std::move(editedStartTime)), editedEndTime_(std::move(editedEndTime)) {
  readPayload();
}

void EventEntity::readPayload() {
  PayloadTime payloadStart, payloadEnd;
  if (type_ == CalendarEntityType::microsoft) {
    eventId_ = msEvent_ ? msEvent_->id : std::nullopt;
    if (msEvent_ && !msEvent_->isAllDay.value_or(false)) {
      // An all-day Graph date depends on its zone: it has no plain reading.
      auto read = [](const std::optional<DateTimeTimeZone> &t, PayloadTime &out) {
        if (t && t->dateTime)
          out.utcMsecs = graph_time::utcMsecs(*t);
      };
      read(msEvent_->start, payloadStart);
      read(msEvent_->end, payloadEnd);
    }
  } else {
    eventId_ = googleEvent_ ? googleEvent_->id() : std::nullopt;
    if (googleEvent_) {
      const Json &map = googleEvent_->toMap();
      auto read = [&](const char *key, PayloadTime &out) {
        const auto it = map.find(key);
        if (it == map.end() || !it->is_object())
          return;
        if (const auto dt = it->find("dateTime"); dt != it->end()) {
          // With both forms present the readers disagree on which wins.
          if (dt->is_string() && !it->contains("date"))
            out.utcMsecs = json::utcIsoMsecs(dt->get_ref<const std::string &>());
          return;
        }
        if (const auto d = it->find("date"); d != it->end() && d->is_string()) {
          const std::string &text = d->get_ref<const std::string &>();
          const QDate date =
              QDate::fromString(QLatin1String(text.data(), qsizetype(text.size())), Qt::ISODate);
          if (text.size() == 10 && date.isValid())
            out.julianDay = date.toJulianDay();
        }
      };
      read("start", payloadStart);
      read("end", payloadEnd);
    }
  }
  setPayloadTime(true, payloadStart);
  setPayloadTime(false, payloadEnd);
  uniqueId_ = eventId_.value_or(QStringLiteral("null")) + u'-' + CalendarEntityX::uniqueId(calendar_);
  hasEventId_ = eventId_ && !eventId_->isEmpty();
  inGraphCalendar_ = calendar_.type == CalendarEntityType::microsoft;
  // The address's place and length as one number, where the place fits
  // in the low 48 bits and the length in 16.
  calendarEmail_.value = 0;
  if (calendar_.email && !calendar_.email->isEmpty()) {
    const auto place = std::uint64_t(reinterpret_cast<std::uintptr_t>(calendar_.email->constData()));
    const auto size = std::uint64_t(calendar_.email->size());
    if (place >> 48 == 0 && size < (1u << 16))
      calendarEmail_.value = place << 16 | size;
  }
  const std::size_t hash = qHash(uniqueId_);
  uniqueIdHash_ = std::uint32_t(hash ^ (std::uint64_t(hash) >> 32));
  uniqueIdHead_ = 0;
  uniqueIdTail_ = 0;
  uniqueIdWide_ = false;
  for (qsizetype i = 0; i < std::min<qsizetype>(uniqueId_.size(), 12); ++i) {
    const char16_t unit = uniqueId_.at(i).unicode();
    uniqueIdWide_ = uniqueIdWide_ || unit > 0xff;
    if (i < 8)
      uniqueIdHead_ |= std::uint64_t(unit & 0xff) << (56 - 8 * i);
    else
      uniqueIdTail_ |= std::uint32_t(unit & 0xff) << (24 - 8 * (i - 8));
  }
  if (type_ == CalendarEntityType::microsoft) {
    sequence_ = -1;
    everyGuestDeclined_ = msEvent_ && msEvent_->attendees && everyoneDeclined(*msEvent_->attendees, true);
  } else {
    sequence_ = googleEvent_ ? googleEvent_->sequence().value_or(0) : 0;
    const Json *attendees = googleAttendees();
    everyGuestDeclined_ = attendees && attendees->is_array() && everyoneDeclined(*attendees, false);
  }
}

EventEntity EventEntity::create(const EventEntityInput &in) {
  if (in.calendarType == CalendarEntityType::google) {
    GcalEvent e;
    if (in.rrule)
      e = e.with("recurrence", textsJson({in.rrule->toString(RuleTextWriteOptions{true})}));
    const bool allDay = in.isAllDay.value_or(false);
    auto when = [&](const QDateTime &t) {
      return allDay ? eventDateTimeJson(t.toLocalTime().date(), std::nullopt, in.timeZone)
                    : eventDateTimeJson(std::nullopt, t, in.timeZone);
    };
    e = e.with("start", when(in.start)).with("end", when(in.end));
    if (!in.attendees.isEmpty()) {
      Json list = Json::array();
      for (const EventAttendeeEntity &a : in.attendees)
        list.push_back(EventAttendeeEntityX::toGoogleCalendarEventAttendee(a));
      e = e.with("attendees", list);
    }
    Json overrides = Json::array();
    for (const EventReminderEntity &r : in.reminders)
      overrides.push_back(EventReminderEntityX::toGoogleEntity(r));
    Json reminders = Json::object();
    reminders["overrides"] = overrides;
    reminders["useDefault"] = false;
    e = e.with("reminders", reminders);
    if (!in.attachments.isEmpty()) {
      Json list = Json::array();
      for (const EventAttachmentEntity &a : in.attachments)
        list.push_back(EventAttachmentEntityX::toGoogleEntity(a));
      e = e.with("attachments", list);
    }
    std::optional<GcalEvent> modified = in.modifiedEvent ? in.modifiedEvent->googleEvent() : std::nullopt;
    if (modified && modified->has("conferenceData"))
      e = e.with("conferenceData", modified->value("conferenceData"));
    else if (in.conferenceLink == QStringLiteral("added"))
      e = e.with("conferenceData", conferenceRequest());
    if (in.conferenceLink)
      e = e.with("hangoutLink", in.conferenceLink->toStdString());
    if (in.description)
      e = e.with("description", in.description->toStdString());
    e = e.with("id", in.eventId.toStdString());
    if (in.location)
      e = e.with("location", in.location->toStdString());
    e = e.with("sequence", in.sequence).with("summary", in.title.toStdString());
    return EventEntity(e, std::nullopt, in.calendar, in.calendarType, std::nullopt, std::nullopt,
                       in.doNotApplyDateOffset);
  }

  OutlookEventEntity m;
  if (in.description && !in.description->isEmpty()) {
    Json body = Json::object();
    body["contentType"] = "text";
    body["content"] = in.description->toStdString();
    m.body = body;
    m.bodyPreview = in.description;
  }
  if (in.rrule)
    m.recurrence = PatternedRecurrenceX::fromRecurrenceRule(in.timeZone, *in.rrule, localDateText(in.start));
  if (in.location && !in.location->isEmpty()) {
    Location place;
    place.displayName = in.location;
    m.location = place;
    m.locations = QList<Location>{place};
  }
  m.start = DateTimeTimeZone{utcIso(in.start), in.timeZone};
  m.end = DateTimeTimeZone{utcIso(in.end), in.timeZone};
  if (!in.attendees.isEmpty()) {
    QList<Json> list;
    for (const EventAttendeeEntity &a : in.attendees) {
      Json email = Json::object();
      email["name"] = a.displayName ? Json(a.displayName->toStdString()) : Json(nullptr);
      email["address"] = a.email ? Json(a.email->toStdString()) : Json(nullptr);
      Json attendee = Json::object();
      attendee["type"] = nullptr;
      attendee["status"] = nullptr;
      attendee["emailAddress"] = email;
      list << attendee;
    }
    m.attendees = list;
  }
  m.isReminderOn = !in.reminders.isEmpty();
  for (const EventReminderEntity &r : in.reminders)
    if (r.minutes && (!m.reminderMinutesBeforeStart || *r.minutes < *m.reminderMinutesBeforeStart))
      m.reminderMinutesBeforeStart = r.minutes;
  if (!in.attachments.isEmpty()) {
    QList<Json> list;
    for (const EventAttachmentEntity &a : in.attachments)
      list << EventAttachmentEntityX::toMsEntity(a);
    m.attachments = list;
  }
  m.transactionId = QString::number(in.sequence);
  const SharedOptional<OutlookEventEntity> modified =
      in.modifiedEvent ? in.modifiedEvent->msEvent() : SharedOptional<OutlookEventEntity>();
  if (in.conferenceLink == QStringLiteral("added")) {
    m.isOnlineMeeting = true;
    m.onlineMeetingProvider = OnlineMeetingProviderType::unknown;
  } else if (modified) {
    m.isOnlineMeeting = modified->isOnlineMeeting;
    m.onlineMeetingProvider = modified->onlineMeetingProvider;
  }
  m.id = in.eventId;
  m.isAllDay = in.isAllDay;
  m.subject = in.title;
  return EventEntity(std::nullopt, m, in.calendar, in.calendarType, std::nullopt, std::nullopt,
                     in.doNotApplyDateOffset);
}

std::optional<GcalEvent> EventEntity::googleEvent() const {
  if (!googleEvent_)
    return std::nullopt;
  GcalEventChanges changes;
  const QStringList lines = googleEvent_->recurrence();
  if (google_recurrence::rruleLineIndex(lines) >= 0)
    changes.set("recurrence", textsJson(google_recurrence::adapted(lines, startDate())));
  return GcalEventX::copyWith(*googleEvent_, changes);
}

Json EventEntity::toJson() const {
  Json out = Json::object();
  out["calendarType"] = calendarEntityTypeName(type_).toStdString();
  out["calendar"] = calendar_.toJson();
  out["googleEvent"] = googleEvent_ ? googleEvent_->toMap() : Json(nullptr);
  out["msEvent"] = msEvent_ ? msEvent_->toJson() : Json(nullptr);
  return out;
}

EventEntity EventEntity::fromJson(const Json &json) {
  const std::optional<QString> typeName = calendar_json::textAt(json, "calendarType");
  const CalendarEntityType type =
      typeName == QStringLiteral("microsoft") ? CalendarEntityType::microsoft : CalendarEntityType::google;
  auto object = [&json](const char *key) -> const Json & {
    const Json *v = json::optField(json, key);
    if (!v || !v->is_object())
      throw JsonFormatError(std::string("key \"") + key + "\" must be a JSON object");
    return *v;
  };
  if (type == CalendarEntityType::microsoft) {
    OutlookEventEntity ms = OutlookEventEntity::fromJson(object("msEvent"));
    return EventEntity(std::nullopt, std::move(ms), CalendarEntity::fromJson(object("calendar")), type);
  }
  GcalEvent google = GcalEvent::fromJson(object("googleEvent"));
  return EventEntity(std::move(google), std::nullopt, CalendarEntity::fromJson(object("calendar")), type);
}

QString EventEntity::calendarUniqueId() const {
  return CalendarEntityX::uniqueId(calendar_);
}

std::optional<QString> EventEntity::recurringEventId() const {
  if (type_ == CalendarEntityType::microsoft)
    return msEvent_ ? msEvent_->seriesMasterId : std::nullopt;
  return googleEvent_ ? googleEvent_->recurringEventId() : std::nullopt;
}

QDateTime EventEntity::placeholderDateTime() {
  return QDateTime(QDate(-1, 1, 1), QTime(0, 0));
}

QDateTime EventEntity::getDateTimeWithTimezone(const QDateTime &time, const std::optional<QString> &) {
  // Whatever zone the provider names (an IANA or a Windows name), the value
  // is one instant; the device-local form of it is what every caller reads.
  return time.toLocalTime();
}

EventEntity::PayloadTime EventEntity::payloadTime(bool start) const {
  const qint64 value = start ? payloadStartValue_ : payloadEndValue_;
  switch (start ? payloadStartForm_ : payloadEndForm_) {
  case TimeForm::utcMsecs:
    return {value, std::nullopt};
  case TimeForm::julianDay:
    return {std::nullopt, value};
  case TimeForm::other:
    break;
  }
  return {};
}

void EventEntity::setPayloadTime(bool start, const PayloadTime &time) {
  // The readers give at most one of the two forms.
  const TimeForm form = time.utcMsecs    ? TimeForm::utcMsecs
                        : time.julianDay ? TimeForm::julianDay
                                         : TimeForm::other;
  (start ? payloadStartForm_ : payloadEndForm_) = form;
  (start ? payloadStartValue_ : payloadEndValue_) = time.utcMsecs.value_or(time.julianDay.value_or(0));
}

QDateTime EventEntity::shifted(const QDateTime &value) const {
  if (isSignedIn() || doNotApplyDateOffset_)
    return value;
  return value.addMSecs(dateOffset().count());
}

QDateTime EventEntity::timeOf(bool start) const {
  if (type_ == CalendarEntityType::microsoft) {
    const std::optional<DateTimeTimeZone> &t =
        msEvent_ ? (start ? msEvent_->start : msEvent_->end) : std::optional<DateTimeTimeZone>();
    if (!t || !t->dateTime)
      return shifted(placeholderDateTime());
    if (const std::optional<qint64> ms = payloadTime(start).utcMsecs)
      return shifted(QDateTime::fromMSecsSinceEpoch(*ms, Qt::LocalTime));
    try {
      if (msEvent_->isAllDay.value_or(false))
        return shifted(localMidnight(*graph_time::allDayDate(*t)));
      return shifted(getDateTimeWithTimezone(*graph_time::instant(*t), t->timeZone));
    } catch (const JsonFormatError &) {
      return shifted(placeholderDateTime());
    }
  }
  const PayloadTime payload = payloadTime(start);
  if (payload.utcMsecs)
    return shifted(QDateTime::fromMSecsSinceEpoch(*payload.utcMsecs, Qt::LocalTime));
  if (payload.julianDay)
    return shifted(localMidnight(QDate::fromJulianDay(*payload.julianDay)));
  const std::optional<EventDateTime> t =
      googleEvent_ ? (start ? googleEvent_->start() : googleEvent_->end()) : std::nullopt;
  if (!t || (!t->dateTime && !t->date))
    return shifted(placeholderDateTime());
  const QDateTime value = t->dateTime ? t->dateTime->toLocalTime() : localMidnight(*t->date);
  return shifted(getDateTimeWithTimezone(value, t->timeZone));
}

std::optional<QDateTime> EventEntity::viewTimeOf(bool start) const {
  if (type_ == CalendarEntityType::microsoft) {
    const std::optional<DateTimeTimeZone> &t =
        msEvent_ ? (start ? msEvent_->start : msEvent_->end) : std::optional<DateTimeTimeZone>();
    if (!t || !t->dateTime)
      return std::nullopt;
    if (msEvent_->isAllDay.value_or(false))
      return shifted(localMidnight(*graph_time::allDayDate(*t)));
    if (const std::optional<qint64> ms = payloadTime(start).utcMsecs)
      return shifted(QDateTime::fromMSecsSinceEpoch(*ms, Qt::LocalTime));
    try {
      return shifted(graph_time::instant(*t)->toLocalTime());
    } catch (const JsonFormatError &) {
      return std::nullopt;
    }
  }
  const PayloadTime payload = payloadTime(start);
  if (payload.julianDay)
    return shifted(localMidnight(QDate::fromJulianDay(*payload.julianDay)));
  if (payload.utcMsecs)
    return shifted(QDateTime::fromMSecsSinceEpoch(*payload.utcMsecs, Qt::LocalTime));
  const std::optional<EventDateTime> t =
      googleEvent_ ? (start ? googleEvent_->start() : googleEvent_->end()) : std::nullopt;
  if (!t)
    return std::nullopt;
  if (t->date)
    return shifted(localMidnight(*t->date));
  if (t->dateTime)
    return shifted(t->dateTime->toLocalTime());
  return std::nullopt;
}

QDateTime EventEntity::startDate() const {
  return timeOf(true);
}
QDateTime EventEntity::endDate() const {
  return timeOf(false);
}
std::optional<QDateTime> EventEntity::startDateTime() const {
  return viewTimeOf(true);
}
std::optional<QDateTime> EventEntity::endDateTime() const {
  return viewTimeOf(false);
}

std::optional<QDateTime> EventEntity::originalStartTime() const {
  if (type_ == CalendarEntityType::microsoft) {
    if (!msEvent_ || !msEvent_->originalStart)
      return std::nullopt;
    return graph_time::instant(*msEvent_->originalStart, msEvent_->originalStartTimeZone).toLocalTime();
  }
  const std::optional<EventDateTime> t = googleEvent_ ? googleEvent_->originalStartTime() : std::nullopt;
  if (!t)
    return std::nullopt;
  if (t->dateTime)
    return t->dateTime->toLocalTime();
  if (t->date)
    return localMidnight(*t->date);
  return std::nullopt;
}

bool EventEntity::isAllDay() const {
  if (type_ == CalendarEntityType::microsoft)
    return msEvent_ && msEvent_->isAllDay.value_or(false);
  const std::optional<EventDateTime> s = googleEvent_ ? googleEvent_->start() : std::nullopt;
  return s && s->date.has_value();
}

bool EventEntity::isCancelled() const {
  if (type_ == CalendarEntityType::microsoft)
    return msEvent_ && msEvent_->isCancelled.value_or(false);
  return googleEvent_ && googleEvent_->status() == QStringLiteral("cancelled");
}

std::optional<QStringList> EventEntity::cancelledOccurrences() const {
  if (type_ == CalendarEntityType::microsoft && msEvent_)
    return msEvent_->cancelledOccurrences;
  return std::nullopt;
}

bool EventEntity::isModifiable() const {
  if (type_ == CalendarEntityType::microsoft)
    return calendar_.modifiable.value_or(false);
  if (calendar_.modifiable.value_or(true))
    return true;
  if (googleEvent_ && googleEvent_->flag("guestsCanModify").value_or(false))
    return true;
  return googleEvent_ &&
         sameAddress(calendar_json::textAt(googleEvent_->value("organizer"), "email"), calendar_.email);
}

std::optional<RecurrenceRule> EventEntity::recurrence() const {
  if (type_ == CalendarEntityType::microsoft) {
    if (!msEvent_ || !msEvent_->recurrence)
      return std::nullopt;
    return PatternedRecurrenceX::recurrenceRule(*msEvent_->recurrence);
  }
  const std::optional<QString> line = rrule();
  if (!line)
    return std::nullopt;
  return RecurrenceRule::fromString(*line);
}

std::optional<QString> EventEntity::rrule() const {
  if (type_ == CalendarEntityType::microsoft) {
    if (!msEvent_ || !msEvent_->recurrence)
      return std::nullopt;
    return PatternedRecurrenceX::recurrenceRule(*msEvent_->recurrence).toString(RuleTextWriteOptions{true});
  }
  if (!googleEvent_)
    return std::nullopt;
  // The list may lead with EXDATE or RDATE lines; the rule is wherever it is.
  const QStringList lines = googleEvent_->recurrence();
  const qsizetype i = google_recurrence::rruleLineIndex(lines);
  return i < 0 ? std::nullopt : std::optional<QString>(lines[i]);
}

QList<QDateTime> EventEntity::exceptionDates() const {
  QList<QDateTime> out;
  if (type_ != CalendarEntityType::microsoft || !msEvent_)
    return out;
  QSet<qint64> seen;
  auto add = [&](const QDateTime &value) {
    if (!seen.contains(value.toMSecsSinceEpoch())) {
      seen.insert(value.toMSecsSinceEpoch());
      out << value;
    }
  };
  for (const OutlookEventEntity &e : msEvent_->exceptionOccurrences.value_or(QList<OutlookEventEntity>()))
    if (e.start && e.start->dateTime)
      add(graph_time::instant(*e.start)->toLocalTime());
  const QString iso = utcIso(startDate());
  const QString timeOfDay = iso.mid(iso.indexOf(u'T') + 1);
  for (const QString &text : msEvent_->cancelledOccurrences.value_or(QStringList())) {
    const QString day = text.mid(text.lastIndexOf(u'.') + 1);
    const QDateTime parsed = QDateTime::fromString(day + u'T' + timeOfDay, Qt::ISODateWithMs);
    if (parsed.isValid())
      add(parsed.toLocalTime());
  }
  return out;
}

QList<EventAttachmentEntity> EventEntity::attachments() const {
  QList<EventAttachmentEntity> out;
  if (type_ == CalendarEntityType::microsoft) {
    if (msEvent_ && msEvent_->attachments)
      for (const Json &a : *msEvent_->attachments)
        out << EventAttachmentEntityX::fromMsEntity(a);
    return out;
  }
  if (googleEvent_)
    for (const Json &a : googleEvent_->value("attachments"))
      out << EventAttachmentEntityX::fromGoogleEntity(a);
  return out;
}

QList<EventAttendeeEntity> EventEntity::attendees() const {
  QList<EventAttendeeEntity> out;
  if (type_ == CalendarEntityType::microsoft) {
    if (msEvent_ && msEvent_->attendees)
      for (const Json &a : *msEvent_->attendees)
        out << EventAttendeeEntityX::fromMsCalendarEventAttendee(a);
    return out;
  }
  if (googleEvent_)
    if (const Json *list = googleAttendees())
      for (const Json &a : *list)
        out << EventAttendeeEntityX::fromGoogleCalendarEventAttendee(a);
  return out;
}

const Json *EventEntity::googleAttendees() const {
  if (!googleEvent_)
    return nullptr;
  const Json &map = googleEvent_->toMap();
  const auto it = map.find("attendees");
  return it == map.end() ? nullptr : &*it;
}

std::optional<QList<EventReminderEntity>> EventEntity::reminders() const {
  if (type_ == CalendarEntityType::microsoft) {
    if (!msEvent_ || !msEvent_->reminderMinutesBeforeStart)
      return std::nullopt;
    return QList<EventReminderEntity>{{QStringLiteral("app"), msEvent_->reminderMinutesBeforeStart}};
  }
  if (!googleEvent_)
    return std::nullopt;
  const Json reminders = googleEvent_->value("reminders");
  if (calendar_json::boolAt(reminders, "useDefault").value_or(false))
    return calendar_.defaultReminders;
  if (!reminders.is_object() || !reminders.contains("overrides"))
    return std::nullopt;
  QList<EventReminderEntity> out;
  for (const Json &r : reminders["overrides"])
    out << EventReminderEntityX::fromGoogleEntity(r);
  return out;
}

std::optional<EventAttendeeEntity> EventEntity::ownAttendee() const {
  if (type_ != CalendarEntityType::microsoft) {
    // Asked often (is it a request, a maybe): only the calendar's own guest
    // is read whole.
    const Json *list = googleAttendees();
    if (!list || !calendar_.email)
      return std::nullopt;
    // Addresses are compared in the JSON's own bytes where both are plain
    // ASCII, as they nearly always are, without a text made of each.
    const QByteArray own = calendar_.email->toUtf8();
    const auto ascii = [](const char *text, qsizetype size) {
      return std::all_of(text, text + size, [](char c) { return uchar(c) < 0x80; });
    };
    const bool ownAscii = ascii(own.constData(), own.size());
    for (const Json &a : *list) {
      if (!a.is_object())
        continue;
      const auto it = a.find("email");
      if (it == a.end() || !it->is_string())
        continue;
      const std::string &email = it->get_ref<const std::string &>();
      const bool same =
          ownAscii && ascii(email.data(), qsizetype(email.size()))
              ? qsizetype(email.size()) == own.size() &&
                    qstrnicmp(email.data(), own.constData(), email.size()) == 0
              : QString::fromStdString(email).compare(*calendar_.email, Qt::CaseInsensitive) == 0;
      if (same)
        return EventAttendeeEntityX::fromGoogleCalendarEventAttendee(a);
    }
    return std::nullopt;
  }
  for (const EventAttendeeEntity &a : attendees())
    if (a.hasEmail(calendar_.email))
      return a;
  return std::nullopt;
}

bool EventEntity::isMaybe() const {
  const auto own = ownAttendee();
  return own && own->responseStatus == EventAttendeeResponseStatus::tentative;
}
bool EventEntity::isDeclined() const {
  const auto own = ownAttendee();
  return own && own->responseStatus == EventAttendeeResponseStatus::declined;
}
bool EventEntity::isRequest() const {
  const auto own = ownAttendee();
  return own && own->responseStatus == EventAttendeeResponseStatus::needsAction;
}

bool EventEntity::isInDay() const {
  return startDate().msecsTo(endDate()) / 86'400'000 == 0;
}

std::optional<QColor> EventEntity::backgroundColor() const {
  return ColorX::fromHex(calendar_.backgroundColor);
}

std::pair<QDateTime, QDateTime> EventEntity::occurrenceAt(const QDateTime &date) const {
  const QDateTime start = startDate();
  const QDateTime end = endDate();
  const qint64 lengthMs = start.msecsTo(end) / 60'000 * 60'000;
  QDateTime base = start;
  if (const std::optional<RecurrenceRule> rule = recurrence()) {
    RecurrenceInstanceQuery query;
    query.start = start;
    // Only an occurrence that began less than the event's length before
    // `date` can be running at it: the expansion opens there (a day earlier,
    // for a clock change in between) rather than at a start that may be
    // decades back.
    query.after = std::max(std::min(date, start), date.addMSecs(-std::max<qint64>(lengthMs, 0)).addDays(-1));
    query.includeAfter = true;
    query.before = date;
    query.includeBefore = true;
    RecurrenceInstances instances = rule->getInstances(query);
    std::optional<QDateTime> last;
    while (std::optional<QDateTime> next = instances.next())
      last = next;
    base = last && *last < date && last->addMSecs(lengthMs) > date ? *last : date;
  }
  const QDateTime s(base.date(), start.time());
  const QDateTime e(base.addMSecs(lengthMs).date(), end.time());
  return {s, e};
}

QString EventEntity::getDateForEditSimple(const QDateTime &date) {
  return Utils::formatDatePattern(date.toLocalTime(), QStringLiteral("E, MMM d"));
}

QString EventEntity::getTimeForEdit(const QDateTime &date) {
  return DateTimeX::timeString(date.toLocalTime());
}

QString EventEntity::getTimeForEditWithMinutes(const QDateTime &date) {
  return Utils::formatDatePattern(date.toLocalTime(), QStringLiteral("h:mm a"));
}

QString EventEntity::getStartTimeString(const QDateTime &date) const {
  return DateTimeX::timeString(occurrenceAt(date).first);
}

QString EventEntity::getTimeString(const QDateTime &date) const {
  if (isAllDay())
    return tr().all_day();
  const auto [s, e] = occurrenceAt(date);
  if (isInDay())
    return DateTimeX::timeString(s) + QStringLiteral(" - ") + DateTimeX::timeString(e);
  const QString skeleton = QStringLiteral("yMMMEd");
  return Utils::formatDateSkeleton(s, skeleton) + QStringLiteral(" \u2022 ") + DateTimeX::timeString(s) +
         QStringLiteral(" - ") + Utils::formatDateSkeleton(e, skeleton) + QStringLiteral(" \u2022 ") +
         DateTimeX::timeString(e);
}

void EventEntity::setDates(const QDateTime &end, std::optional<bool> isAllDay, const QDateTime &start,
                           const std::optional<QString> &timeZone) {
  doNotApplyDateOffset_ = true;
  const bool allDay = isAllDay.value_or(false);
  if (googleEvent_) {
    auto when = [&](const QDateTime &t, const std::optional<EventDateTime> &old) {
      const std::optional<QString> zone = timeZone ? timeZone : (old ? old->timeZone : std::nullopt);
      return allDay ? eventDateTimeJson(t.toLocalTime().date(), std::nullopt, zone)
                    : eventDateTimeJson(std::nullopt, t, zone);
    };
    GcalEventChanges changes;
    changes.set("start", when(start, googleEvent_->start())).set("end", when(end, googleEvent_->end()));
    googleEvent_ = GcalEventX::copyWith(*googleEvent_, changes);
  }
  if (msEvent_) {
    auto zoneOf = [&](const std::optional<DateTimeTimeZone> &old) {
      return timeZone ? timeZone : (old ? old->timeZone : std::nullopt);
    };
    msEvent_.modify([&](OutlookEventEntity &ms) {
      ms.start = DateTimeTimeZone{utcIso(start), zoneOf(ms.start)};
      ms.end = DateTimeTimeZone{utcIso(end), zoneOf(ms.end)};
      ms.isAllDay = isAllDay;
    });
  }
  readPayload();
}

EventEntity EventEntity::copyWith(const EventEntityChanges &c) const {
  const CalendarEntity calendar = c.calendar.value_or(calendar_);
  const std::optional<QDateTime> editedStart = c.editedStartTime ? c.editedStartTime : editedStartTime_;
  const std::optional<QDateTime> editedEnd = c.editedEndTime ? c.editedEndTime : editedEndTime_;
  const bool removeRecurrence = c.removeRecurrence.value_or(false);

  if (type_ == CalendarEntityType::google) {
    if (!googleEvent_)
      return EventEntity(std::nullopt, std::nullopt, calendar, type_, editedStart, editedEnd, true);
    const GcalEvent &source = *googleEvent_;
    GcalEventChanges g;
    auto text = [&g](const char *key, const std::optional<QString> &value) {
      if (value)
        g.set(key, value->toStdString());
    };
    auto flag = [&g](const char *key, const std::optional<bool> &value) {
      if (value)
        g.set(key, *value);
    };
    auto instant = [&g](const char *key, const std::optional<QDateTime> &value) {
      if (value)
        g.set(key, utcIso(*value).toStdString());
    };
    std::optional<GcalEvent> modified =
        c.modifiedEvent ? c.modifiedEvent->googleEvent() : std::optional<GcalEvent>();
    if (modified)
      for (const char *key : {"creator", "extendedProperties", "gadget", "organizer", "source"})
        if (modified->has(key))
          g.set(key, modified->value(key));
    flag("anyoneCanAddSelf", c.anyoneCanAddSelf);
    if (c.attachments && !c.attachments->isEmpty()) {
      Json list = Json::array();
      for (const EventAttachmentEntity &a : *c.attachments)
        list.push_back(EventAttachmentEntityX::toGoogleEntity(a));
      g.set("attachments", list);
    }
    if (c.attendees) {
      const Json previous = source.value("attendees");
      Json list = Json::array();
      for (const EventAttendeeEntity &a : *c.attendees)
        list.push_back(EventAttendeeEntityX::toGoogleCalendarEventAttendee(
            a, previousAttendee(previous, a.email, "email", false)));
      g.set("attendees", list);
    }
    flag("attendeesOmitted", c.attendeesOmitted);
    text("colorId", c.colorId);
    instant("created", c.created);
    text("description", c.description);
    flag("endTimeUnspecified", c.endTimeUnspecified);
    text("etag", c.etag);
    text("eventType", c.eventType);
    flag("guestsCanInviteOthers", c.guestsCanInviteOthers);
    flag("guestsCanModify", c.guestsCanModify);
    flag("guestsCanSeeOtherGuests", c.guestsCanSeeOtherGuests);
    text("hangoutLink", c.hangoutLink);
    text("htmlLink", c.htmlLink);
    text("iCalUID", c.iCalUID);
    text("id", c.id);
    text("kind", c.kind);
    text("location", c.location);
    flag("locked", c.locked);
    flag("privateCopy", c.privateCopy);
    if (c.rrule) {
      // The new rule takes the RRULE line's place; exception and extra
      // dates stay with the series.
      QStringList lines = source.recurrence();
      const QString line = c.rrule->toString(RuleTextWriteOptions{true});
      const qsizetype i = google_recurrence::rruleLineIndex(lines);
      if (i >= 0)
        lines[i] = line;
      else
        lines.prepend(line);
      g.set("recurrence", textsJson(lines));
    }
    text("recurringEventId", c.recurringEventId);
    if (c.reminders && !c.reminders->isEmpty()) {
      Json overrides = Json::array();
      for (const EventReminderEntity &r : *c.reminders)
        overrides.push_back(EventReminderEntityX::toGoogleEntity(r));
      Json reminders = Json::object();
      reminders["overrides"] = overrides;
      reminders["useDefault"] = false;
      g.set("reminders", reminders);
    }
    g.set("sequence", c.sequence ? *c.sequence : source.sequence() ? *source.sequence() + 1 : 0);
    text("status", c.status);
    text("summary", c.title);
    text("transparency", c.transparency);
    instant("updated", c.updated);
    text("visibility", c.visibility);
    if (c.workingLocationProperties)
      g.set("workingLocationProperties", *c.workingLocationProperties);

    const bool allDay = c.isAllDay.value_or(false);
    auto rebuilt = [&](const std::optional<QDateTime> &given, const std::optional<EventDateTime> &old) {
      const std::optional<QString> zone = c.timeZone ? c.timeZone : (old ? old->timeZone : std::nullopt);
      if (!given)
        return eventDateTimeJson(old ? old->date : std::nullopt, old ? old->dateTime : std::nullopt, zone);
      return allDay ? eventDateTimeJson(given->toLocalTime().date(), std::nullopt, zone)
                    : eventDateTimeJson(std::nullopt, *given, zone);
    };
    g.set("start", rebuilt(c.startDate, source.start()));
    g.set("end", rebuilt(c.endDate, source.end()));
    if (c.originalStartTime) {
      const std::optional<EventDateTime> start = source.start();
      const std::optional<QString> zone = c.timeZone ? c.timeZone : (start ? start->timeZone : std::nullopt);
      g.set("originalStartTime",
            allDay ? eventDateTimeJson(c.originalStartTime->toLocalTime().date(), std::nullopt, zone)
                   : eventDateTimeJson(std::nullopt, *c.originalStartTime, zone));
    } else if (const std::optional<EventDateTime> original = source.originalStartTime()) {
      g.set("originalStartTime", eventDateTimeJson(original->date, original->dateTime,
                                                   c.timeZone ? c.timeZone : original->timeZone));
    }

    if (modified && modified->has("conferenceData"))
      g.set("conferenceData", modified->value("conferenceData"));
    else if (c.conferenceLink == QStringLiteral("added"))
      g.set("conferenceData", conferenceRequest());
    g.forceConferenceDataToNull = c.forceConferenceDataToNull.value_or(false);
    if (removeRecurrence)
      g.set("recurrence", Json::array());
    if (c.removeId.value_or(false))
      g.set("id", "");
    if (c.removeICalUID.value_or(false))
      g.set("iCalUID", "");
    if (c.removeRecurringId.value_or(false))
      g.set("recurringEventId", "");
    return EventEntity(GcalEventX::copyWith(source, g), std::nullopt, calendar, type_, editedStart, editedEnd,
                       true);
  }

  if (!msEvent_)
    return EventEntity(std::nullopt, std::nullopt, calendar, type_, editedStart, editedEnd, true);
  OutlookEventEntity m = *msEvent_;
  const SharedOptional<OutlookEventEntity> modified =
      c.modifiedEvent ? c.modifiedEvent->msEvent() : SharedOptional<OutlookEventEntity>();
  if (modified && modified->allowNewTimeProposals)
    m.allowNewTimeProposals = modified->allowNewTimeProposals;
  if (modified && modified->organizer)
    m.organizer = modified->organizer;
  const std::optional<QString> zone = c.timeZone
                                          ? c.timeZone
                                          : (msEvent_->start && msEvent_->start->timeZone
                                                 ? msEvent_->start->timeZone
                                                 : (msEvent_->end ? msEvent_->end->timeZone : std::nullopt));
  if (c.attachments) {
    QList<Json> list;
    for (const EventAttachmentEntity &a : *c.attachments)
      list << EventAttachmentEntityX::toMsEntity(a);
    m.attachments = list;
  }
  if (!c.attachments || c.attachments->isEmpty())
    m.hasAttachments = std::nullopt;
  if (c.attendees) {
    const Json previous =
        msEvent_->attendees
            ? Json(std::vector<Json>(msEvent_->attendees->begin(), msEvent_->attendees->end()))
            : Json();
    QList<Json> list;
    for (const EventAttendeeEntity &a : *c.attendees)
      list << EventAttendeeEntityX::toMsCalendarEventAttendee(
          a, previousAttendee(previous, a.email, "address", true));
    m.attendees = list;
  }
  if (c.description) {
    Json body = Json::object();
    body["contentType"] = "text";
    body["content"] = c.description->toStdString();
    m.body = body;
    m.bodyPreview = c.description;
  }
  if (c.iCalUID)
    m.iCalUId = c.iCalUID;
  if (c.id)
    m.id = c.id;
  if (c.location) {
    Location place;
    place.displayName = c.location;
    m.location = place;
    m.locations = QList<Location>{place};
  }
  if (c.status == QStringLiteral("cancelled"))
    m.isCancelled = true;
  if (c.title)
    m.subject = c.title;
  if (c.isAllDay)
    m.isAllDay = c.isAllDay;
  if (c.startDate)
    m.start = DateTimeTimeZone{utcIso(*c.startDate), zone};
  if (c.endDate)
    m.end = DateTimeTimeZone{utcIso(*c.endDate), zone};
  if (c.originalStartTime) {
    m.originalStart = utcIso(*c.originalStartTime);
    m.originalStartTimeZone = zone;
    m.originalEndTimeZone = zone;
  }
  if (removeRecurrence) {
    m.recurrence = std::nullopt;
  } else if (c.rrule) {
    const std::optional<QString> startText =
        c.startDate
            ? std::optional<QString>(localDateText(*c.startDate))
            : (msEvent_->recurrence && msEvent_->recurrence->range ? msEvent_->recurrence->range->startDate
                                                                   : std::nullopt);
    m.recurrence = PatternedRecurrenceX::fromRecurrenceRule(zone, *c.rrule, startText);
  }
  return EventEntity(std::nullopt, m, calendar, type_, editedStart, editedEnd, true);
}

EventEntity EventEntity::copyDeletedWith() const {
  if (type_ == CalendarEntityType::google) {
    if (!googleEvent_)
      return *this;
    GcalEvent stub;
    const std::optional<int> sequence = googleEvent_->sequence();
    stub = stub.with("id", googleEvent_->id().value_or(QString()).toStdString())
               .with("kind", "calendar#event")
               .with("sequence", sequence ? *sequence + 1 : 1)
               .with("status", "cancelled");
    return EventEntity(stub, std::nullopt, calendar_, type_, editedStartTime_, editedEndTime_,
                       doNotApplyDateOffset_);
  }
  if (!msEvent_)
    return *this;
  OutlookEventEntity stub;
  stub.id = msEvent_->id.value_or(QString());
  stub.isCancelled = true;
  stub.transactionId = QStringLiteral("0");
  return EventEntity(std::nullopt, stub, calendar_, type_, editedStartTime_, editedEndTime_,
                     doNotApplyDateOffset_);
}

EventEntity EventEntity::copyDeletedRecurringWith(const QString &occurrenceId,
                                                  const std::optional<QDateTime> &scheduledStart,
                                                  const QString &seriesId) const {
  const std::optional<QString> zone = scheduledStart ? zoneNameOf(*scheduledStart) : std::nullopt;
  if (type_ == CalendarEntityType::google) {
    GcalEvent stub;
    stub = stub.with("id", occurrenceId.toStdString()).with("kind", "calendar#event");
    if (scheduledStart)
      stub = stub.with("originalStartTime", eventDateTimeJson(scheduledStart->date(), *scheduledStart, zone));
    stub = stub.with("recurringEventId", seriesId.toStdString()).with("status", "cancelled");
    return EventEntity(stub, std::nullopt, calendar_, type_, editedStartTime_, editedEndTime_,
                       doNotApplyDateOffset_);
  }
  OutlookEventEntity stub;
  stub.id = occurrenceId;
  stub.isCancelled = true;
  if (scheduledStart)
    stub.originalStart = utcIso(*scheduledStart);
  stub.originalStartTimeZone = zone;
  stub.seriesMasterId = seriesId;
  return EventEntity(std::nullopt, stub, calendar_, type_, editedStartTime_, editedEndTime_,
                     doNotApplyDateOffset_);
}

} // namespace zarizo
