#pragma once

// Sample provider objects in the documented resource shapes (our own data).

#include "platform/json/json.h"

namespace zarizo::test {

// A Google Calendar Event resource with every property group, in the API's
// canonical form (UTC times with milliseconds, keys in resource order).
inline Json googleEventSample() {
  return Json::parse(R"({
  "anyoneCanAddSelf": false,
  "attachments": [{"fileId": "f1", "fileUrl": "https://drive.example/f1", "iconLink": "https://drive.example/i.png",
                   "mimeType": "application/pdf", "title": "Agenda.pdf"}],
  "attendees": [
    {"additionalGuests": 1, "displayName": "Ana Ruiz", "email": "ana@example.com", "optional": true,
     "responseStatus": "accepted"},
    {"email": "me@example.com", "organizer": true, "responseStatus": "needsAction", "self": true}],
  "colorId": "5",
  "conferenceData": {"conferenceId": "abc-defg-hij", "conferenceSolution": {"iconUri": "https://meet.example/i.png",
                     "key": {"type": "hangoutsMeet"}, "name": "Google Meet"},
                     "entryPoints": [{"entryPointType": "video", "label": "meet.example/abc-defg-hij",
                                      "uri": "https://meet.example/abc-defg-hij"}]},
  "created": "2025-09-01T08:30:00.000Z",
  "creator": {"email": "me@example.com", "self": true},
  "description": "Weekly planning",
  "end": {"dateTime": "2025-09-15T09:00:00.000Z", "timeZone": "Europe/Berlin"},
  "etag": "\"3417000000000000\"",
  "eventType": "default",
  "extendedProperties": {"private": {"zarizo": "1"}},
  "guestsCanInviteOthers": true,
  "guestsCanModify": false,
  "guestsCanSeeOtherGuests": true,
  "hangoutLink": "https://meet.example/abc-defg-hij",
  "htmlLink": "https://calendar.example/event?eid=abc",
  "iCalUID": "evt123@google.com",
  "id": "evt123",
  "kind": "calendar#event",
  "location": "Room 4",
  "locked": false,
  "organizer": {"displayName": "Me", "email": "me@example.com", "self": true},
  "privateCopy": false,
  "recurrence": ["EXDATE;TZID=Europe/Berlin:20250922T100000", "RRULE:FREQ=WEEKLY;BYDAY=MO",
                 "RDATE;TZID=Europe/Berlin:20250924T100000"],
  "reminders": {"overrides": [{"method": "popup", "minutes": 10}], "useDefault": false},
  "sequence": 2,
  "source": {"title": "Tracker", "url": "https://tracker.example/1"},
  "start": {"dateTime": "2025-09-15T08:00:00.000Z", "timeZone": "Europe/Berlin"},
  "status": "confirmed",
  "summary": "Planning",
  "transparency": "opaque",
  "updated": "2025-09-02T10:00:00.123Z",
  "visibility": "default"
})");
}

// A Graph event as Graph answers it (with its annotations and unset values).
inline Json graphEventSample() {
  return Json::parse(R"({
  "@odata.etag": "W/\"abc\"",
  "allowNewTimeProposals": true,
  "attendees": [{"type": "required", "status": {"response": "tentativelyAccepted", "time": "2025-09-02T10:00:00Z"},
                 "emailAddress": {"name": "Ana Ruiz", "address": "ana@example.com"}},
                {"type": "optional", "status": {"response": "none", "time": "0001-01-01T00:00:00Z"},
                 "emailAddress": {"name": "Me", "address": "Me@Example.com"}}],
  "body": {"contentType": "text", "content": "Weekly planning"},
  "bodyPreview": "Weekly planning",
  "categories": [],
  "changeKey": "ck1",
  "createdDateTime": "2025-09-01T08:30:00.1234567Z",
  "end": {"dateTime": "2025-09-15T09:00:00.0000000", "timeZone": "UTC"},
  "hasAttachments": false,
  "hideAttendees": false,
  "iCalUId": "040000008200E00074C5B7101A82E008",
  "id": "AAMkAGI2TG93AAA=",
  "importance": "normal",
  "isAllDay": false,
  "isCancelled": false,
  "isDraft": false,
  "isOnlineMeeting": true,
  "isOrganizer": true,
  "isReminderOn": true,
  "lastModifiedDateTime": "2025-09-02T10:00:00.7654321Z",
  "location": {"displayName": "Room 4", "locationType": "default", "uniqueId": "Room 4",
               "address": {"street": "1 Main St", "city": "Springfield", "state": "IL",
                           "countryOrRegion": "US", "postalCode": "62701"},
               "coordinates": {"latitude": 39.78, "longitude": -89.65}},
  "locations": [{"displayName": "Room 4"}],
  "onlineMeeting": {"conferenceId": "123", "joinUrl": "https://teams.example/l/meetup-join/1", "phones": [
                    {"number": "+1 555 0100", "type": "business"}], "tollFreeNumbers": ["+1 800 555 0100"]},
  "onlineMeetingProvider": "teamsForBusiness",
  "onlineMeetingUrl": null,
  "organizer": {"emailAddress": {"name": "Me", "address": "me@example.com"}},
  "originalEndTimeZone": "W. Europe Standard Time",
  "originalStartTimeZone": "W. Europe Standard Time",
  "recurrence": {"pattern": {"type": "weekly", "interval": 1, "month": 0, "dayOfMonth": 0,
                             "daysOfWeek": ["monday"], "firstDayOfWeek": "sunday", "index": "first"},
                 "range": {"endDate": "2025-12-29", "numberOfOccurrences": 0,
                           "recurrenceTimeZone": "W. Europe Standard Time", "startDate": "2025-09-15", "type": "endDate"}},
  "reminderMinutesBeforeStart": 15,
  "responseRequested": true,
  "responseStatus": {"response": "organizer", "time": "0001-01-01T00:00:00Z"},
  "sensitivity": "normal",
  "seriesMasterId": null,
  "showAs": "busy",
  "start": {"dateTime": "2025-09-15T08:00:00.0000000", "timeZone": "UTC"},
  "subject": "Planning",
  "transactionId": "7E163156-7762-4BEB-A1C6-729EA81755A7",
  "type": "seriesMaster",
  "webLink": "https://outlook.example/owa/?itemid=AAMkAGI2TG93AAA%3D"
})");
}

inline Json googleCalendarJson() {
  return Json::parse(R"({"id": "me@example.com", "name": "Me", "email": "me@example.com",
    "background_color": "#9fe1e7", "foreground_color": "#000000", "owned": true, "modifiable": true,
    "type": "google"})");
}

inline Json graphCalendarJson() {
  return Json::parse(R"({"id": "AAMkCal=", "name": "Calendar", "email": "me@example.com",
    "background_color": "#0078d4", "foreground_color": "", "modifiable": true, "type": "outlook"})");
}

} // namespace zarizo::test
