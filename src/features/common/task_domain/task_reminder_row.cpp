#include "features/common/task_domain/task_reminder_row.h"

namespace zarizo {

Json TaskCalendarReminderRow::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["title"] = title;
  j["minutes"] = minutes;
  j["user_id"] = userId;
  if (email)
    j["email"] = *email;
  j["event_id"] = eventId;
  j["device_id"] = deviceId;
  j["calendar_id"] = calendarId;
  j["calendar_name"] = calendarName;
  j["provider"] = provider;
  j["target_date_time"] = json::dateTimeToIso(targetDateTime.toUTC());
  j["start_date"] = json::dateTimeToIso(startDate);
  j["end_date"] = json::dateTimeToIso(endDate);
  j["locale"] = locale;
  j["is_all_day"] = isAllDay;
  j["is_encrypted"] = true;
  j["iv"] = "";
  return j;
}

} // namespace zarizo
