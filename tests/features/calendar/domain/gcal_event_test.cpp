/*
 * Checks how GcalEvent reads Google Calendar JSON and writes it back, and how GcalEventX::copyWith
 * edits an event. Reads go through fromJson and the written side is compared as dumped text, so a
 * change in a key or value format fails the test. The parameterized cases pair an input with the
 * form toMap must give it.
 */
#include "calendar_samples.h"
#include "features/calendar/domain/gcal_event.h"

#include <gtest/gtest.h>

namespace zarizo {
namespace {

TEST(GcalEventTest, DocumentedSampleRoundTripsExactly) {
  const Json sample = test::googleEventSample();
  const GcalEvent event = GcalEvent::fromJson(sample);
  EXPECT_EQ(event.toMap().dump(), sample.dump());
  // Text equality above covers the written form; this covers operator== after a second read.
  EXPECT_EQ(GcalEvent::fromJson(event.toMap()), event);
}

struct MapFormCase {
  // Becomes part of the gtest test name, so it must be unique in the table and hold no spaces or
  // punctuation.
  const char *name;
  const char *input;
  const char *expected;
};

class GcalMapFormTest : public ::testing::TestWithParam<MapFormCase> {};

TEST_P(GcalMapFormTest, CanonicalForm) {
  const GcalEvent event = GcalEvent::fromJson(Json::parse(GetParam().input));
  EXPECT_EQ(event.toMap().dump(), Json::parse(GetParam().expected).dump());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GcalMapFormTest,
    ::testing::Values(
        MapFormCase{"IdAndSummary", R"({"summary": "x", "id": "a"})", R"({"id": "a", "summary": "x"})"},
        MapFormCase{"TimedStartInUtc",
                    R"({"start": {"timeZone": "Europe/Berlin", "dateTime": "2024-05-01T10:00:00+02:00"}})",
                    R"({"start": {"dateTime": "2024-05-01T08:00:00.000Z", "timeZone": "Europe/Berlin"}})"},
        MapFormCase{"AllDayDateOnly", R"({"start": {"date": "2024-05-01"}})",
                    R"({"start": {"date": "2024-05-01"}})"},
        MapFormCase{"EmptyOverridesKept", R"({"reminders": {"useDefault": false, "overrides": []}})",
                    R"({"reminders": {"overrides": [], "useDefault": false}})"},
        MapFormCase{
            "NullsAndUnknownKeysDropped",
            R"({"id": "a", "summary": null, "creator": {"email": "x@y", "displayName": null}, "foo": 1})",
            R"({"creator": {"email": "x@y"}, "id": "a"})"}),
    [](const auto &info) { return std::string(info.param.name); });

// A string is not enough for a date field: "May 1" and "yesterday" have the right JSON type but
// must fail like a wrong type does.
TEST(GcalEventTest, WrongKindFailsTheRead) {
  for (const char *bad : {R"({"sequence": "2"})", R"({"attendees": {}})", R"({"start": {"date": "May 1"}})",
                          R"({"recurrence": [1]})", R"({"created": "yesterday"})"})
    EXPECT_THROW(GcalEvent::fromJson(Json::parse(bad)), JsonFormatError) << bad;
}

TEST(GcalEventTest, CopyRemovesByEmptyTextAndDropsSpecialProperties) {
  const GcalEvent source = GcalEvent::fromJson(Json::parse(
      R"({"id": "a", "iCalUID": "u", "recurrence": ["RRULE:FREQ=DAILY"], "summary": "s",
          "birthdayProperties": {"type": "birthday"}, "focusTimeProperties": {"chatStatus": "doNotDisturb"},
          "conferenceData": {"conferenceId": "c"}})"));
  GcalEventChanges changes;
  changes.set("id", "").set("recurrence", Json::array()).set("summary", "t");
  changes.forceConferenceDataToNull = true;
  // The changes never name birthdayProperties or focusTimeProperties, yet the copy must lack them.
  // Untouched iCalUID survives, the empty recurrence array removes that key, and conferenceData
  // goes because of the force flag.
  const GcalEvent copy = GcalEventX::copyWith(source, changes);
  EXPECT_EQ(copy.toMap().dump(), Json::parse(R"({"iCalUID": "u", "summary": "t"})").dump());
}

} // namespace
} // namespace zarizo
