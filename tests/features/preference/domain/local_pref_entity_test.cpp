/*
 * Pins down how the local preference record is read from JSON, written back, defaulted, copied,
 * merged, compared and printed. Most tests start from a JSON text, turn it into an entity through
 * readPref, and check either its fields or what toJson writes. The full sample serves the round
 * trip, copy and text tests, so changing one of its values can affect several of them. Throughout,
 * an unset field is kept distinct from one holding an empty or false value.
 */
#include "config/theme/theme_context.h"
#include "features/preference/domain/local_pref_entity.h"
#include "print_pref.h"

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

// All 51 keys in declaration order, each value in the writer's own form
// (maps come back with their keys sorted).
const char *const fullPrefJson = R"({
  "theme_mode": "dark",
  "calendar_type_index": 3,
  "initial_calendar_scale": 72.5,
  "device_pixel_ratio": 1.2,
  "last_used_calendar_ids": ["google_cal1", "outlook_cal2"],
  "calendar_o_auths": [{"email": "robin@sample.example", "access_token": {"type": "Bearer", "data": "cal-token",
      "expiry": "2030-01-01T00:00:00.000Z"}, "refresh_token": "cal-refresh", "type": "google"}],
  "mail_o_auths": [{"email": "robin@work.example", "name": "Robin", "access_token": {}, "refresh_token": "r",
      "type": "microsoft", "need_re_auth": true}],
  "messenger_o_auths": [{"email": "robin@sample.example", "access_token": {"access_token": "xoxp-1"},
      "refresh_token": "", "type": "slack", "team": {"type": "slack", "_slackTeam": {"id": "T1", "name": "One"}}}],
  "excluded_calendar_ids": ["google_hidden"],
  "frequently_used_emoji_ids": ["thumbsup", "tada"],
  "is_message_integration_tutorial_completed": true,
  "notification_payload": {"mailId": "m1", "type": "gmail"},
  "mail_sidebar_width": 190.0,
  "mail_list_width": 300.0,
  "message_channel_width": 220.0,
  "message_reply_width": 260.5,
  "tab_bar_display_type": "alwaysCollapsed",
  "inbox_list_width": 281.0,
  "inbox_calendar_type_index": 7,
  "inbox_excluded_calendar_ids": [],
  "inbox_initial_calendar_scale": 48.0,
  "show_tasks_on_home_tab": false,
  "hidden_task_colors_on_home_tab": ["#f44336"],
  "inbox_last_create_event_type": "task",
  "show_task_notification": true,
  "show_calendar_notifications": {"robin@sample.example": false},
  "mail_notification_filter_types": {"robin@sample.example": "withSpecificLables"},
  "mail_notification_filter_label_ids": {"robin@sample.example": ["INBOX", "Label_3"]},
  "message_dm_notification_filter_types": {"T1robin@sample.example": "all"},
  "message_channel_notification_filter_types": {"T1robin@sample.example": "mentions"},
  "all_day_panel_expanded": false,
  "desktop_tab_values_v2": ["home", "mail", "task", "messages", "calendar"],
  "mobile_tab_values_v2": ["home", "inbox"],
  "task_sidebar_width": 180.0,
  "task_detail_width": 280.0,
  "hourly_wage": 62.5,
  "total_saved_time": 12.25,
  "google_connection_sync_token": {"robin@other.example": null, "robin@sample.example": "sync-1"},
  "quick_links": [{"favicon": null, "link": "https://sample.example", "title": "Sample"}],
  "hide_unread_indicator": true,
  "inbox_suggestion_sort_type": "importance",
  "inbox_suggestion_filter_type": "actionRequired",
  "create_task_from_mail_tutorial_done": true,
  "last_time_saved_view_type": "last12weeks",
  "last_opened_chat_channel_id": "C42",
  "o_auth_disconnected_ignored": false,
  "text_scaler": 1.1,
  "default_timezone": "Europe/Berlin",
  "secondary_timezone": "Asia/Tokyo",
  "home_default_timezone": "America/New_York",
  "home_secondary_timezone": "UTC"
})";

// Separate from readPref because the round trip test also needs the parsed input itself, to
// compare with the written output.
Json parsePrefJson(const char *text) {
  return json::parse(QByteArray(text));
}
LocalPrefEntity readPref(const char *text) {
  return LocalPrefEntity::fromJson(parsePrefJson(text));
}

// Returns the keys in the object's own iteration order, so comparing two results checks order as
// well as presence. The explicit iterator is needed to reach key().
std::vector<std::string> keysOf(const Json &object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it)
    keys.push_back(it.key());
  return keys;
}

} // namespace

// A new field needs a key in the sample, at its place in the declaration order, and a higher count
// here. Otherwise it would go untested by this round trip.
TEST(LocalPrefJson, FullRecordRoundTripsExactlyInDeclarationOrder) {
  const Json input = parsePrefJson(fullPrefJson);
  const LocalPrefEntity pref = LocalPrefEntity::fromJson(input);
  const Json written = pref.toJson();
  EXPECT_EQ(written.size(), 51u);
  EXPECT_EQ(keysOf(written), keysOf(input));
  EXPECT_EQ(written.dump(), input.dump());
  EXPECT_EQ(LocalPrefEntity::fromJson(written), pref);
  // A reader and writer that share the same mistake could still round trip, so two values are
  // checked directly. The team id T1 comes from the id inside _slackTeam.
  EXPECT_EQ(pref.themeMode, ThemeMode::dark);
  EXPECT_EQ(pref.messengerOAuths->at(0).teamId(), QStringLiteral("T1"));
}

TEST(LocalPrefJson, EmptyRecordAndSparseRecord) {
  // Unset fields are left out of the output, not written as null, so an empty record gives an
  // empty object.
  EXPECT_EQ(LocalPrefEntity().toJson().dump(), "{}");
  EXPECT_EQ(readPref("{}"), LocalPrefEntity());

  LocalPrefEntity wage;
  // An integer is assigned on purpose: the field holds a real number, so 60 is written as 60.0.
  wage.hourlyWage = 60;
  EXPECT_EQ(wage.toJson().dump(), R"({"hourly_wage":60.0})");
  EXPECT_EQ(LocalPrefEntity::fromJson(wage.toJson()), wage);
}

// Integer fields cut off the fraction toward zero: 6.9 becomes 6 and -0.5 becomes 0, where
// rounding down would give -1. In the other direction, a real field given the integer 60 holds
// 60.0 and is written as a float.
TEST(LocalPrefJson, NumbersIntegersTruncateRealsWiden) {
  const LocalPrefEntity pref = readPref(R"({"calendar_type_index": 6.9, "initial_calendar_scale": 60,
                                       "inbox_calendar_type_index": -0.5})");
  EXPECT_EQ(pref.calendarTypeIndex, 6);
  EXPECT_EQ(pref.inboxCalendarTypeIndex, 0);
  EXPECT_EQ(pref.initialCalendarScale, 60.0);
  EXPECT_TRUE(pref.toJson()["initial_calendar_scale"].is_number_float());
}

// A null at the top level counts as unset and an unknown key is dropped, so neither is written
// back. A null inside the sync token map is different: its key has to survive, as an account
// listed without a token.
TEST(LocalPrefJson, NullsUnknownKeysAndNullableMaps) {
  const LocalPrefEntity pref = readPref(R"({"theme_mode": null, "future_setting": [1, 2],
                                       "google_connection_sync_token": {"a@x.example": null}})");
  EXPECT_EQ(pref.themeMode, std::nullopt);
  // Stops the test when the map is unset, because the next line dereferences it.
  ASSERT_TRUE(pref.googleConnectionSyncToken);
  EXPECT_TRUE(pref.googleConnectionSyncToken->contains(QStringLiteral("a@x.example")));
  EXPECT_EQ(pref.toJson().dump(), R"({"google_connection_sync_token":{"a@x.example":null}})");
}

// One bad value rejects the record as a whole; the reader does not skip it or fall back to a
// default. Null is accepted for a whole field but not for an entry in the lists and maps tried
// here. Types are not converted either: the number 0 is no flag and the text "50" is no wage.
TEST(LocalPrefJson, MalformedInputFailsTheWholeRead) {
  struct Case {
    const char *what;
    const char *json;
  };
  const Case cases[] = {
      {"not an object", "[]"},
      {"unknown theme mode", R"({"theme_mode": "sepia"})"},
      {"unknown tab", R"({"desktop_tab_values_v2": ["home", "settings"]})"},
      {"null tab", R"({"desktop_tab_values_v2": [null]})"},
      {"null in notification payload", R"({"notification_payload": {"type": null}})"},
      {"unknown mail filter", R"({"mail_notification_filter_types": {"a@x.example": "some"}})"},
      {"null chat filter", R"({"message_dm_notification_filter_types": {"a": null}})"},
      {"boolean map holding text", R"({"show_calendar_notifications": {"a@x.example": "yes"}})"},
      {"real as text", R"({"hourly_wage": "50"})"},
      {"flag as number", R"({"hide_unread_indicator": 0})"},
      {"null calendar id", R"({"excluded_calendar_ids": ["a", null]})"},
      {"label ids not lists", R"({"mail_notification_filter_label_ids": {"a": "INBOX"}})"},
      {"account not an object", R"({"mail_o_auths": ["robin@sample.example"]})"},
      {"account with unknown type", R"({"mail_o_auths": [{"email": "a", "access_token": {},
                                       "refresh_token": "", "type": "yahoo"}]})"},
      {"quick link not an object", R"({"quick_links": ["https://sample.example"]})"},
      {"unknown view", R"({"last_time_saved_view_type": "last3days"})"},
  };
  for (const Case &c : cases)
    EXPECT_THROW(readPref(c.json), JsonFormatError) << c.what;
}

// The pref accessors supply a default only when the field is unset. With no desktop tabs stored
// the result is the five default tabs, but a stored empty list comes back empty, so a user's
// choice of no tabs is kept.
TEST(LocalPrefAccessors, DefaultsOnlyForUnsetFields) {
  const LocalPrefEntity empty;
  EXPECT_EQ(empty.prefCalendarTypeIndex(), 6);
  EXPECT_EQ(empty.prefInboxCalendarTypeIndex(), 6);
  EXPECT_EQ(empty.prefDesktopTabValuesV2(), (QList<TabType>{TabType::home, TabType::task, TabType::mail,
                                                            TabType::messages, TabType::calendar}));
  EXPECT_EQ(empty.prefMobileTabValuesV2(),
            (QList<TabType>{TabType::home, TabType::inbox, TabType::task, TabType::mail, TabType::messages}));
  EXPECT_TRUE(empty.prefShowCalendarNotifications().isEmpty());
  EXPECT_TRUE(empty.prefExcludedCalendarIds().isEmpty());
  EXPECT_TRUE(readPref(R"({"desktop_tab_values_v2": []})").prefDesktopTabValuesV2().isEmpty());
}

// Lists compare by position, so a, b differs from b, a. Maps compare by key and value, so the
// order in which their entries were read makes no difference.
TEST(LocalPrefEquality, ListOrderMatters) {
  EXPECT_NE(readPref(R"({"excluded_calendar_ids": ["a", "b"]})"),
            readPref(R"({"excluded_calendar_ids": ["b", "a"]})"));
  EXPECT_EQ(readPref(R"({"show_calendar_notifications": {"a": true, "b": false}})"),
            readPref(R"({"show_calendar_notifications": {"b": false, "a": true}})"));
}

TEST(LocalPrefCopy, CopyWithClearsAndMergeKeepsUnsetFields) {
  const LocalPrefEntity pref = readPref(fullPrefJson);

  // A field in Changes has two kinds of empty. Left untouched, it keeps the old value, as
  // hourlyWage does; assigned nullopt, it clears the value, as notificationPayload does.
  LocalPrefEntity::Changes changes;
  changes.notificationPayload = std::nullopt;
  changes.mailListWidth = 320;
  const LocalPrefEntity copy = pref.copyWith(changes);
  EXPECT_EQ(copy.notificationPayload, std::nullopt);
  EXPECT_EQ(copy.mailListWidth, 320.0);
  EXPECT_EQ(copy.hourlyWage, pref.hourlyWage);
  EXPECT_EQ(pref.copyWith({}), pref);

  // Here the given record wins wherever it has a value, and its lists replace the old ones whole:
  // google_hidden is gone and just "only" remains. Unset fields keep the old value, so a merge
  // cannot clear a field the way copyWith can.
  LocalPrefEntity given;
  given.excludedCalendarIds = QStringList{QStringLiteral("only")};
  given.hourlyWage = 70;
  const LocalPrefEntity merged = pref.mergedWith(given);
  EXPECT_EQ(merged.excludedCalendarIds, QStringList{QStringLiteral("only")});
  EXPECT_EQ(merged.hourlyWage, 70.0);
  EXPECT_EQ(merged.secondaryTimezone, pref.secondaryTimezone);
  EXPECT_EQ(merged.calendarOAuths, pref.calendarOAuths);
}

// Checking the opening fields and the closing one, with its bracket, ties the text to the
// declaration order at both ends. Unset fields are still printed, as null.
TEST(LocalPrefText, NamesEveryFieldAndMasksCredentials) {
  const LocalPrefEntity pref = readPref(fullPrefJson);
  const QString text = pref.toString();
  EXPECT_TRUE(text.startsWith(QStringLiteral("LocalPrefEntity(themeMode: dark, calendarTypeIndex: 3")));
  EXPECT_TRUE(text.contains(QStringLiteral("homeSecondaryTimezone: UTC)")));
  EXPECT_TRUE(LocalPrefEntity().toString().contains(QStringLiteral("hourlyWage: null")));
  // These values sit in the sample's calendar and messenger accounts, so masking has to reach
  // accounts nested inside the record.
  for (const char *secret : {"cal-token", "cal-refresh", "xoxp-1"})
    EXPECT_FALSE(text.contains(QLatin1String(secret))) << secret;
}
