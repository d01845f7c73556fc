#pragma once

// Calendars, events and surroundings for the event editor tests.

#include "features/calendar/presentation/event_editor/event_editor_state.h"
#include "support/print_qstring.h"

#include <QTimeZone>

namespace zarizo::test {

inline QDateTime on(int y, int m, int d, int h = 0, int min = 0) {
  return QDateTime(QDate(y, m, d), QTime(h, min));
}

inline CalendarEntity calendarNamed(const QString &id, const QString &email,
                                    CalendarEntityType type = CalendarEntityType::google,
                                    bool modifiable = true) {
  CalendarEntity c;
  c.id = id;
  c.name = id.toUpper();
  c.email = email;
  c.backgroundColor = QStringLiteral("#4285f4");
  c.type = type;
  c.modifiable = modifiable;
  c.owned = true;
  return c;
}

inline Json googleJson(const QString &id, const QDateTime &start, const QDateTime &end, bool allDay = false) {
  Json e = Json::object();
  e["id"] = id.toStdString();
  e["summary"] = "Planning";
  e["status"] = "confirmed";
  Json s = Json::object(), en = Json::object();
  if (allDay) {
    s["date"] = start.date().toString(Qt::ISODate).toStdString();
    en["date"] = end.date().toString(Qt::ISODate).toStdString();
  } else {
    s["dateTime"] = start.toUTC().toString(Qt::ISODateWithMs).toStdString();
    en["dateTime"] = end.toUTC().toString(Qt::ISODateWithMs).toStdString();
  }
  e["start"] = s;
  e["end"] = en;
  return e;
}

inline EventEntity googleEventOf(const Json &json, const CalendarEntity &calendar) {
  return EventEntity(GcalEvent::fromJson(json), std::nullopt, calendar, CalendarEntityType::google,
                     std::nullopt, std::nullopt, true);
}

inline EventEditorEnv editorEnv(QList<CalendarEntity> calendars,
                                std::optional<QStringList> lastUsed = std::nullopt) {
  EventEditorEnv env;
  env.user.id = QStringLiteral("user-1");
  env.now = on(2025, 3, 12, 10, 50);
  env.deviceTimeZone = QStringLiteral("Europe/Berlin");
  env.calendars = std::move(calendars);
  LocalPrefEntity prefs;
  prefs.lastUsedCalendarIds = lastUsed;
  env.prefs = prefs;
  return env;
}

} // namespace zarizo::test
