/*
 * Checks how calendars are read from and written to JSON, and the id built for them. One test
 * covers accepted input, which must come back unchanged; the other covers input the reader must
 * refuse.
 */
#include "calendar_samples.h"
#include "features/calendar/domain/calendar_entity.h"

#include <gtest/gtest.h>

namespace zarizo {
namespace {

// The third sample has only the four basic keys, so writing it back must not add absent ones as
// null. Its unique id is "c" followed by the word null.
TEST(CalendarEntityTest, RoundTripsAndIdentity) {
  for (const Json &sample :
       {test::googleCalendarJson(), test::graphCalendarJson(),
        Json::parse(R"({"id": "c", "name": "n", "background_color": "#fff", "foreground_color": ""})")}) {
    const CalendarEntity calendar = CalendarEntity::fromJson(sample);
    EXPECT_EQ(calendar.toJson().dump(), sample.dump());
  }
  EXPECT_EQ(CalendarEntity::fromJson(test::graphCalendarJson()).type, CalendarEntityType::microsoft);
  EXPECT_EQ(CalendarEntityX::uniqueId(CalendarEntity::fromJson(test::graphCalendarJson())),
            QStringLiteral("AAMkCal=me@example.com"));
  EXPECT_EQ(CalendarEntityX::uniqueId(CalendarEntity::fromJson(Json::parse(
                R"({"id": "c", "name": "n", "background_color": "#fff", "foreground_color": ""})"))),
            QStringLiteral("cnull"));
}

TEST(CalendarEntityTest, StrictReader) {
  // Each text is valid JSON with one flaw: name missing, name null, an unaccepted type, text for
  // owned, a number among the reminders.
  for (
      const char *bad :
      {R"({"id": "c", "background_color": "#fff", "foreground_color": ""})",
       R"({"id": "c", "name": null, "background_color": "#fff", "foreground_color": ""})",
       R"({"id": "c", "name": "n", "background_color": "#fff", "foreground_color": "", "type": "microsoft"})",
       R"({"id": "c", "name": "n", "background_color": "#fff", "foreground_color": "", "owned": "yes"})",
       R"({"id": "c", "name": "n", "background_color": "#fff", "foreground_color": "", "default_reminders": [1]})"})
    EXPECT_THROW(CalendarEntity::fromJson(Json::parse(bad)), JsonFormatError) << bad;
  // An empty reminder list must survive as an empty list, not vanish like an absent key.
  const CalendarEntity withReminders = CalendarEntity::fromJson(Json::parse(
      R"({"id": "c", "name": "n", "background_color": "#fff", "foreground_color": "", "default_reminders": []})"));
  EXPECT_EQ(withReminders.toJson()["default_reminders"], Json::array());
}

} // namespace
} // namespace zarizo
