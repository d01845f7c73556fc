#include "features/calendar/application/calendar_sample_data.h"

#include "config/core/asset_bundle.h"
#include "features/auth/domain/fake_user.h"

#include <QLoggingCategory>

namespace zarizo::calendar_sample {

namespace {
Q_LOGGING_CATEGORY(lcCalendarSample, "zarizo.calendar.sample")

// Our own set for bundles without the sample files: two Google calendars
// and one Graph calendar, each with a few events on the sample week. The
// sample week is moved to today less six hours (as the sample tasks are), so
// these times land in a working day. The design review is the event a
// sample task stands for (its linked chat message is shown with it), which
// the guided tour opens from the home calendar.
constexpr const char *kGoogleCalendars = R"([
  {"id": "sam@zarizo.example", "summary": "Sam", "backgroundColor": "#4caf50", "foregroundColor": "#ffffff",
   "accessRole": "owner"},
  {"id": "team.zarizo.example", "summary": "Team", "backgroundColor": "#3f51b5", "foregroundColor": "#ffffff",
   "accessRole": "reader"}
])";
constexpr const char *kGraphCalendars = R"([
  {"id": "outlook-calendar", "name": "Calendar", "owner": {"name": "Sam", "address": "sam@outlook.example"}}
])";
constexpr const char *kGoogleEvents = R"({
  "sam@zarizo.example": [
    {"id": "sample0planning", "summary": "Weekly planning", "status": "confirmed", "sequence": 0,
     "start": {"dateTime": "2025-09-13T14:00:00.000Z"}, "end": {"dateTime": "2025-09-13T15:00:00.000Z"}},
    {"id": "sample0lunch", "summary": "Lunch with Ada", "status": "confirmed", "sequence": 0,
     "start": {"dateTime": "2025-09-14T17:30:00.000Z"}, "end": {"dateTime": "2025-09-14T18:30:00.000Z"}},
    {"id": "82ec12262eeb4566b0dab11a", "summary": "Design review", "status": "confirmed", "sequence": 0,
     "start": {"dateTime": "2025-09-13T20:00:00.000Z"}, "end": {"dateTime": "2025-09-13T21:00:00.000Z"}}
  ],
  "team.zarizo.example": [
    {"id": "sample0standup", "summary": "Stand-up", "status": "confirmed", "sequence": 0,
     "recurrence": ["RRULE:FREQ=DAILY;COUNT=10"],
     "start": {"dateTime": "2025-09-15T13:30:00.000Z"}, "end": {"dateTime": "2025-09-15T13:45:00.000Z"}}
  ]
})";
constexpr const char *kGraphEvents = R"({
  "outlook-calendar": [
    {"id": "sample0review", "subject": "Design review", "isAllDay": false,
     "start": {"dateTime": "2025-09-16T19:00:00.0000000", "timeZone": "UTC"},
     "end": {"dateTime": "2025-09-16T20:00:00.0000000", "timeZone": "UTC"}}
  ]
})";

Json readList(const QString &path, const char *fallback) {
  try {
    Json list = json::parse(AssetBundle::instance().loadBytes(path));
    if (list.is_array())
      return list;
  } catch (const std::exception &) {
    // Not in this bundle: our own set.
  }
  return json::parse(QByteArray(fallback));
}

Json builtInEvents(const char *all, const QString &calendarId) {
  const Json map = json::parse(QByteArray(all));
  const auto it = map.find(calendarId.toStdString());
  return it == map.end() ? Json::array() : *it;
}

QString text(const Json &object, const char *key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

void logSkipped(const char *what) {
  qCWarning(lcCalendarSample) << "sample calendar item skipped:" << what;
}
} // namespace

CalendarListMap sampleCalendars() {
  const QString google = QString::fromLatin1(SampleIdentity::userEmail);
  const QString microsoft = QString::fromLatin1(SampleIdentity::microsoftEmail);
  CalendarListMap out;
  QList<CalendarEntity> googleList;
  for (const Json &item :
       readList(QStringLiteral("assets/mock/calendar/google/calendars.json"), kGoogleCalendars)) {
    CalendarEntity c;
    c.id = text(item, "id");
    c.name = text(item, "summary");
    c.backgroundColor = text(item, "backgroundColor");
    c.foregroundColor = text(item, "foregroundColor");
    c.owned = text(item, "accessRole") == QStringLiteral("owner");
    c.modifiable = c.shareable = c.removable = true;
    c.type = CalendarEntityType::google;
    c.email = google;
    googleList << c;
  }
  static const char *const graphColors[] = {"#009688", "#ff9800", "#f44336"};
  QList<CalendarEntity> graphList;
  int position = 0;
  for (const Json &item :
       readList(QStringLiteral("assets/mock/calendar/microsoft/calendars.json"), kGraphCalendars)) {
    if (position >= 3)
      break;
    CalendarEntity c;
    c.id = text(item, "id");
    c.name = text(item, "name");
    c.backgroundColor = QString::fromLatin1(graphColors[position++]);
    c.foregroundColor = QStringLiteral("#ffffff");
    const auto owner = item.find("owner");
    c.owned = owner != item.end() && owner->is_object() && text(*owner, "address") == microsoft;
    c.modifiable = c.shareable = c.removable = true;
    c.type = CalendarEntityType::microsoft;
    c.email = microsoft;
    graphList << c;
  }
  out.insert(google, googleList);
  out.insert(microsoft, graphList);
  return out;
}

EventList sampleEvents(const CalendarListMap &calendars) {
  EventList google;
  EventList graph;
  for (const QList<CalendarEntity> &list : calendars) {
    for (const CalendarEntity &c : list) {
      const bool isGraph = c.type == CalendarEntityType::microsoft;
      const QString path = QStringLiteral("assets/mock/calendar/") +
                           (isGraph ? QStringLiteral("microsoft") : QStringLiteral("google")) +
                           QStringLiteral("/events/") + c.id + QStringLiteral(".json");
      Json items;
      try {
        items = json::parse(AssetBundle::instance().loadBytes(path));
      } catch (const std::exception &) {
        items = builtInEvents(isGraph ? kGraphEvents : kGoogleEvents, c.id);
      }
      if (!items.is_array())
        continue;
      for (const Json &item : items) {
        try {
          if (isGraph)
            graph.push_back(makeEventRef(EventEntity(std::nullopt, OutlookEventEntity::fromJson(item), c,
                                                     CalendarEntityType::microsoft)));
          else
            google.push_back(makeEventRef(
                EventEntity(GcalEvent::fromJson(item), std::nullopt, c, CalendarEntityType::google)));
        } catch (const std::exception &e) {
          logSkipped(e.what());
        }
      }
    }
  }
  google.insert(google.end(), graph.begin(), graph.end());
  return google;
}

} // namespace zarizo::calendar_sample
