#include "features/auth/domain/fake_user.h"
#include "features/auth/domain/user_entity.h"
#include "print_user.h"
#include "support/virtual_clock.h"

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

// Every key in declaration order, each value in the form the writer gives
// back (maps with sorted keys), so that reading and writing again must
// reproduce the text exactly.
const char *const fullUserJson = R"({
  "id": "0b9f3c1e-5d2a-4c61-9a57-1f2e3d4c5b6a",
  "name": "Robin Sample",
  "email": "robin@sample.example",
  "avatar_url": "https://sample.example/robin.png",
  "created_at": "2024-05-01T06:00:00.000Z",
  "updated_at": "2025-01-02T03:04:05.678Z",
  "badge": 4,
  "mail_colors": {"robin@sample.example": "#f44336", "robin@work.example": "#009688"},
  "mail_signatures": [{"number": 0, "signature": "<p>Robin</p>"}, {"number": 1, "signature": "<b>R.</b>"}],
  "default_signatures": {"robin@sample.example": 1},
  "mail_inbox_filter_types": {"robin@sample.example": "withSpecificLables", "robin@work.example": "none"},
  "mail_inbox_filter_label_ids": {"robin@sample.example": ["INBOX", "Label_7"]},
  "message_dm_inbox_filter_types": {"T01robin@sample.example": "mentions"},
  "message_channel_inbox_filter_types": {"T01robin@sample.example": "all"},
  "task_color_hex": "#3f51b5",
  "task_default_duration_in_minutes": 45,
  "inbox_calendar_double_click_action_type": "task",
  "inbox_calendar_drag_action_type": "lastCreated",
  "inbox_floating_button_action_type": "calendar",
  "default_task_reminder_type": "tenMinutesBefore",
  "default_all_day_task_reminder_type": "fifteenHoursBefore",
  "completed_task_option_type": "delete",
  "home_calendar_week_view_start_weekday": 1,
  "home_calendar_default_calendar_id": "primary",
  "home_calendar_default_duration_in_minutes": 30,
  "show_unread_channels_only": true,
  "show_unread_dms_only": false,
  "sort_channel_type": "mostRecent",
  "excluded_channel_ids": ["C1", "C2"],
  "mail_swipe_right_action_type": "archive",
  "mail_swipe_left_action_type": "reportSpam",
  "mail_content_theme_type": "dark",
  "first_day_of_week": 1,
  "week_view_start_weekday": 7,
  "default_duration_in_minutes": 90,
  "default_calendar_id": "work",
  "last_gmail_history_ids": {"robin@sample.example": "123456"},
  "update_channel": "beta",
  "task_completion_sound": false,
  "mobile_app_opened": true,
  "desktop_app_opened": true,
  "quick_links": [{"favicon": null, "link": "https://sample.example", "title": "Sample"}],
  "include_conference_link_on_home_tab": true,
  "include_conference_link_on_calendar_tab": false,
  "user_tutorial_done_list": ["timeSaved", "desktopInboxDrag"]
})";

Json parse(const char *text) {
  return json::parse(QByteArray(text));
}

UserEntity userWithId(const QString &id) {
  UserEntity user;
  user.id = id;
  return user;
}

UserEntity read(const char *text) {
  return UserEntity::fromJson(parse(text));
}

std::vector<std::string> keysOf(const Json &object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it)
    keys.push_back(it.key());
  return keys;
}

} // namespace

TEST(UserEntityJson, FullRecordRoundTripsExactlyInDeclarationOrder) {
  const Json input = parse(fullUserJson);
  const UserEntity user = UserEntity::fromJson(input);
  const Json written = user.toJson();
  EXPECT_EQ(keysOf(written), keysOf(input));
  EXPECT_EQ(written.size(), 45u);
  EXPECT_EQ(written.dump(), input.dump());
  EXPECT_EQ(UserEntity::fromJson(written), user);

  EXPECT_EQ(user.completedTaskOptionType, CompletedTaskOptionType::delete_);
  EXPECT_EQ(user.defaultTaskReminderType, TaskReminderOptionType::tenMinutesBefore);
  ASSERT_TRUE(user.mailSignatures);
  EXPECT_EQ(user.mailSignatures->at(1), (MailSignatureEntity{1, QStringLiteral("<b>R.</b>")}));
  EXPECT_EQ(user.createdAt->timeSpec(), Qt::UTC);
}

TEST(UserEntityJson, IdOnlyReadsAllNullAndWritesTheSingleKey) {
  const UserEntity user = read(R"({"id": "u1"})");
  EXPECT_EQ(user, userWithId(QStringLiteral("u1")));
  EXPECT_EQ(user.toJson().dump(), R"({"id":"u1"})");
}

TEST(UserEntityJson, UndeclaredKeysAndNullsAreSkipped) {
  const UserEntity user = read(R"({"aud": "authenticated", "id": "u1", "role": {"x": [1]},
                                  "name": null, "badge": null, "mail_colors": null})");
  EXPECT_EQ(user, userWithId(QStringLiteral("u1")));
  EXPECT_EQ(user.toJson().dump(), R"({"id":"u1"})");
}

TEST(UserEntityJson, NumbersWithAFractionBecomeIntegers) {
  const UserEntity user = read(R"({"id": "u1", "badge": 3.0, "task_default_duration_in_minutes": 30.9,
                                  "first_day_of_week": -1.5, "default_signatures": {"a@x.example": 2.7}})");
  EXPECT_EQ(user.badge, 3);
  EXPECT_EQ(user.taskDefaultDurationInMinutes, 30);
  EXPECT_EQ(user.firstDayOfWeek, -1);
  EXPECT_EQ(user.defaultSignatures->value(QStringLiteral("a@x.example")), 2);
  EXPECT_EQ(user.toJson()["badge"].dump(), "3");
}

TEST(UserEntityJson, MalformedInputFailsTheWholeRead) {
  struct Case {
    const char *what;
    const char *json;
  };
  const Case cases[] = {
      {"no id", R"({"name": "x"})"},
      {"id not a text", R"({"id": 7})"},
      {"not an object", R"(["id"])"},
      {"badge as text", R"({"id": "u", "badge": "3"})"},
      {"boolean as number", R"({"id": "u", "show_unread_dms_only": 1})"},
      {"integer out of range", R"({"id": "u", "badge": 1e20})"},
      {"unknown enum", R"({"id": "u", "sort_channel_type": "byColour"})"},
      {"enum name in wrong case", R"({"id": "u", "update_channel": "Beta"})"},
      {"null inside an enum map", R"({"id": "u", "mail_inbox_filter_types": {"a@x.example": null}})"},
      {"unknown tutorial", R"({"id": "u", "user_tutorial_done_list": ["timeSaved", "cooking"]})"},
      {"null tutorial", R"({"id": "u", "user_tutorial_done_list": [null]})"},
      {"colour not a text", R"({"id": "u", "mail_colors": {"a@x.example": 5}})"},
      {"map given as list", R"({"id": "u", "mail_colors": ["#fff"]})"},
      {"label ids not a list", R"({"id": "u", "mail_inbox_filter_label_ids": {"a@x.example": "INBOX"}})"},
      {"null channel id", R"({"id": "u", "excluded_channel_ids": ["C1", null]})"},
      {"signature without its text", R"({"id": "u", "mail_signatures": [{"number": 1}]})"},
      {"quick link value not a text", R"({"id": "u", "quick_links": [{"title": 3}]})"},
      {"unparsable date", R"({"id": "u", "created_at": "yesterday"})"},
  };
  for (const Case &c : cases)
    EXPECT_THROW(read(c.json), JsonFormatError) << c.what;
}

TEST(UserEntityJson, UnknownEnumErrorNamesTheTextAndTheWireNames) {
  try {
    read(R"({"id": "u", "sort_channel_type": "byColour"})");
    FAIL() << "read succeeded";
  } catch (const JsonFormatError &e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("byColour"), std::string::npos) << message;
    EXPECT_NE(message.find("alphabetically, mostRecent"), std::string::npos) << message;
  }
}

TEST(UserEntityJson, DatesKeepTheirKindAndUtcIsWrittenWithZ) {
  struct Case {
    const char *text;
    const char *written;
  };
  const Case cases[] = {
      {"2024-05-01T08:00:00+02:00", "2024-05-01T06:00:00.000Z"},
      {"2024-05-01T06:00:00Z", "2024-05-01T06:00:00.000Z"},
      {"2024-05-01T06:00:00.123456+00:00", "2024-05-01T06:00:00.123Z"},
      {"2024-05-01T08:30:00", "2024-05-01T08:30:00.000"},
      {"2024-05-01", "2024-05-01T00:00:00.000"},
  };
  for (const Case &c : cases) {
    Json input = Json::object();
    input["id"] = "u";
    input["created_at"] = c.text;
    const UserEntity user = UserEntity::fromJson(input);
    EXPECT_EQ(user.toJson()["created_at"], c.written) << c.text;
  }
  const UserEntity local = read(R"({"id": "u", "created_at": "2024-05-01T08:30:00"})");
  EXPECT_EQ(local.createdAt->timeSpec(), Qt::LocalTime);
  EXPECT_EQ(local.createdAt->time(), QTime(8, 30));
}

TEST(UserEntityJson, QuickLinkNullsAndRepeatedTutorialsSurvive) {
  const UserEntity user = read(R"({"id": "u", "quick_links": [{"title": "A", "link": "https://a.example",
                                  "favicon": null}], "user_tutorial_done_list": ["timeSaved", "timeSaved"]})");
  ASSERT_TRUE(user.quickLinks);
  const QuickLink &link = user.quickLinks->at(0);
  EXPECT_TRUE(link.contains(QStringLiteral("favicon")));
  EXPECT_EQ(link.value(QStringLiteral("favicon")), std::nullopt);
  EXPECT_TRUE(user.toJson()["quick_links"][0]["favicon"].is_null());
  EXPECT_EQ(user.tutorialDoneList().size(), 2);
  EXPECT_TRUE(user.timeSavedTutorialDone());
  EXPECT_FALSE(user.timeSavedShareTutorialDone());
}

TEST(UserEntityCopy, NullClearsGivenReplacesOmittedKeepsAndIdStays) {
  const UserEntity user = read(fullUserJson);

  UserEntity::Changes clear;
  clear.taskColorHex = std::nullopt;
  clear.id = std::nullopt;
  const UserEntity cleared = user.copyWith(clear);
  EXPECT_EQ(cleared.taskColorHex, std::nullopt);
  EXPECT_FALSE(cleared.toJson().contains("task_color_hex"));
  EXPECT_EQ(cleared.userTaskColorHex(), QStringLiteral("#f44336"));
  EXPECT_EQ(cleared.id, user.id);
  EXPECT_EQ(cleared.name, user.name);

  UserEntity::Changes set;
  set.badge = 0;
  set.excludedChannelIds = QStringList{QStringLiteral("C9")};
  const UserEntity changed = user.copyWith(set);
  EXPECT_EQ(changed.badge, 0);
  EXPECT_EQ(changed.excludedChannelIds, QStringList{QStringLiteral("C9")});
  EXPECT_EQ(user.copyWith({}), user);
}

TEST(UserEntityEquality, MapsIgnoreKeyOrderListsDoNot) {
  EXPECT_EQ(read(R"({"id": "u", "mail_colors": {"a": "#000000", "b": "#ffffff"}})"),
            read(R"({"id": "u", "mail_colors": {"b": "#ffffff", "a": "#000000"}})"));
  EXPECT_NE(read(R"({"id": "u", "excluded_channel_ids": ["C1", "C2"]})"),
            read(R"({"id": "u", "excluded_channel_ids": ["C2", "C1"]})"));
}

TEST(UserEntityGetters, DefaultsInPlaceOfNull) {
  const UserEntity empty = userWithId(QStringLiteral("u"));
  EXPECT_TRUE(empty.userMailColors().isEmpty());
  EXPECT_TRUE(empty.userMailSignatures().isEmpty());
  EXPECT_TRUE(empty.userMilInboxFilterLabelIds().isEmpty());
  EXPECT_TRUE(empty.tutorialDoneList().isEmpty());
  EXPECT_EQ(empty.userTaskColorHex(), QStringLiteral("#f44336"));
  EXPECT_EQ(empty.userDefaultCalendarId(), std::nullopt);

  const UserEntity blankIds =
      read(R"({"id": "u", "default_calendar_id": "", "home_calendar_default_calendar_id": ""})");
  EXPECT_EQ(blankIds.userDefaultCalendarId(), std::nullopt);
  EXPECT_EQ(blankIds.userHomeCalendarDefaultCalendarId(), std::nullopt);
  const UserEntity withIds = read(R"({"id": "u", "default_calendar_id": "c1"})");
  EXPECT_EQ(withIds.userDefaultCalendarId(), QStringLiteral("c1"));
}

TEST(UserEntitySignedIn, OnlyThePlaceholderIdIsSignedOut) {
  EXPECT_FALSE(userWithId(QStringLiteral("fake")).isSignedIn());
  EXPECT_TRUE(userWithId(QString()).isSignedIn());
  EXPECT_TRUE(userWithId(QStringLiteral("u1")).isSignedIn());
  EXPECT_FALSE(StringX::isSignedIn(QStringLiteral("fake")));
  EXPECT_TRUE(StringX::isSignedIn(QStringLiteral("Fake")));
}

TEST(UserEntityTotalDays, CountsTodayAndGivesThePlaceholderAYear) {
  test::ScopedVirtualClock clock;
  const QDateTime now = QDateTime::fromMSecsSinceEpoch(clock->nowMs(), QTimeZone::utc());
  struct Case {
    const char *what;
    std::optional<QDateTime> createdAt;
    int days;
  };
  const Case cases[] = {
      {"no createdAt", std::nullopt, 1},
      {"ten minutes ago", now.addSecs(-10 * 60), 1},
      {"thirty hours ago", now.addSecs(-30 * 3600), 2},
      {"held as local time", now.toLocalTime().addSecs(-30 * 3600), 2},
      {"a year ago", now.addDays(-365), 366},
  };
  for (const Case &c : cases) {
    UserEntity user = userWithId(QStringLiteral("u1"));
    user.createdAt = c.createdAt;
    EXPECT_EQ(user.userTotalDays(), c.days) << c.what;
  }
  UserEntity placeholder = userWithId(QStringLiteral("fake"));
  placeholder.createdAt = now;
  EXPECT_EQ(placeholder.userTotalDays(), 366);
}

TEST(FakeUser, IsTheSignedOutPlaceholderMadeAtFirstRead) {
  test::ScopedVirtualClock clock;
  sample_testing::resetFakeUser();
  const QDateTime firstRead = clock->now();
  const UserEntity &user = fakeUser();
  EXPECT_EQ(user.id, QStringLiteral("fake"));
  EXPECT_FALSE(user.isSignedIn());
  EXPECT_EQ(user.createdAt, firstRead);
  EXPECT_EQ(user.createdAt->timeSpec(), Qt::LocalTime);
  EXPECT_EQ(user.userMailColors().value(QString::fromLatin1(SampleIdentity::userEmail)),
            QStringLiteral("#f44336"));
  EXPECT_EQ(user.userMailColors().value(QString::fromLatin1(SampleIdentity::microsoftEmail)),
            QStringLiteral("#009688"));
  EXPECT_EQ(user.tutorialDoneList().size(), qsizetype(allUserTutorialTypes.size()));
  EXPECT_TRUE(user.desktopGmailPermissionTutorialDone());

  clock->advance(60 * 60 * 1000);
  EXPECT_EQ(fakeUser().createdAt, firstRead);
  EXPECT_EQ(UserEntity::fromJson(fakeUser().toJson()), fakeUser());
  sample_testing::resetFakeUser();
}
