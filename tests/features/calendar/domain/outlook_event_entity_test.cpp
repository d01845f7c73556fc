/*
 * Checks that OutlookEventEntity mirrors Microsoft Graph event JSON: what fromJson accepts, what
 * toJson leaves out, and which values pass through unchanged. One test uses the full sample event,
 * a table covers single fields through the same read and write path, and the last test lists
 * inputs that must be rejected.
 */
#include "calendar_samples.h"
#include "features/calendar/domain/outlook_event_entity.h"

#include <gtest/gtest.h>

namespace zarizo {
namespace {

TEST(OutlookEventEntityTest, GraphSampleRoundTripsWithoutNullsAndAnnotations) {
  // Starts from the full sample and removes the keys that are not written back. The locations list
  // is replaced as a whole, because its entry keeps nothing but displayName.
  Json expected = test::graphEventSample();
  expected.erase("@odata.etag");
  expected.erase("onlineMeetingUrl");
  expected.erase("seriesMasterId");
  expected["location"].erase("locationType");
  expected["location"].erase("uniqueId");
  expected["locations"] = Json::parse(R"([{"displayName": "Room 4"}])");

  const OutlookEventEntity event = OutlookEventEntity::fromJson(test::graphEventSample());
  EXPECT_EQ(event.toJson().dump(), expected.dump());
  EXPECT_EQ(OutlookEventEntity::fromJson(event.toJson()), event);
  // Date-times stay strings with their seven fractional digits. QDateTime holds milliseconds, so
  // passing .1234567 through it would lose digits and break the round trip.
  EXPECT_EQ(*event.start->dateTime, QStringLiteral("2025-09-15T08:00:00.0000000"));
  EXPECT_EQ(*event.createdDateTime, QStringLiteral("2025-09-01T08:30:00.1234567Z"));
}

struct MirrorCase {
  const char *name;
  const char *input;
  const char *written;
};

class OutlookMirrorFormTest : public ::testing::TestWithParam<MirrorCase> {};

TEST_P(OutlookMirrorFormTest, Written) {
  EXPECT_EQ(OutlookEventEntity::fromJson(Json::parse(GetParam().input)).toJson().dump(),
            Json::parse(GetParam().written).dump());
}

// Numbers are cut, not rounded: 15.9 becomes 15, and 2.0 is written as 2. Attendees differ from
// the other objects here: a missing type, status or name is written as an explicit null, while a
// null subject inside an exception occurrence is dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutlookMirrorFormTest,
    ::testing::Values(
        MirrorCase{"Empty", "{}", "{}"},
        MirrorCase{"NumbersTruncate",
                   R"({"reminderMinutesBeforeStart": 15.9, "recurrence": {"pattern": {"interval": 2.0}}})",
                   R"({"recurrence": {"pattern": {"interval": 2}}, "reminderMinutesBeforeStart": 15})"},
        MirrorCase{"EmptyListKeptNullDropped", R"({"categories": [], "cancelledOccurrences": null})",
                   R"({"categories": []})"},
        MirrorCase{"UnknownMeetingProviderIsUnknown", R"({"onlineMeetingProvider": "zoomForBusiness"})",
                   R"({"onlineMeetingProvider": "unknown"})"},
        MirrorCase{"KnownMeetingProviderKept", R"({"onlineMeetingProvider": "teamsForBusiness"})",
                   R"({"onlineMeetingProvider": "teamsForBusiness"})"},
        MirrorCase{
            "AttendeeWithoutStatusKeepsNullStatus",
            R"({"attendees": [{"emailAddress": {"address": "a@b"}}]})",
            R"({"attendees": [{"type": null, "status": null, "emailAddress": {"name": null, "address": "a@b"}}]})"},
        MirrorCase{
            "ExceptionOccurrenceIsAMirror",
            R"({"exceptionOccurrences": [{"id": "x", "subject": null, "start": {"dateTime": "2025-09-22T09:00:00.0000000", "timeZone": "UTC"}}]})",
            R"({"exceptionOccurrences": [{"id": "x", "start": {"dateTime": "2025-09-22T09:00:00.0000000", "timeZone": "UTC"}}]})"}),
    [](const auto &info) { return std::string(info.param.name); });

// Numbers may be converted between forms, but types may not: the string "true" is no boolean, and
// a bare "2025" is no start object. Wrong types inside lists fail the whole read too.
TEST(OutlookEventEntityTest, WrongKindFailsTheRead) {
  for (const char *bad : {R"({"subject": 1})", R"({"isAllDay": "true"})", R"({"start": "2025"})",
                          R"({"attendees": [1]})", R"({"categories": [1]})"})
    EXPECT_THROW(OutlookEventEntity::fromJson(Json::parse(bad)), JsonFormatError) << bad;
}

} // namespace
} // namespace zarizo
