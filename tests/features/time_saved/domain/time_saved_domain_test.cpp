// The time-saved records, figures and period buckets.
#include "features/time_saved/domain/time_saved_view_type.h"
#include "features/time_saved/domain/user_action_entity.h"

#include "../../../components/recurrence/scoped_time_zone.h"
#include "support/print_qstring.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zarizo::test {
namespace {

// Leaves the creation time unset; the texts checked in the first test depend on type, account kind
// and identifier alone.
UserActionEntity action(UserActionType type, std::optional<OAuthType> kind, std::optional<QString> id) {
  UserActionEntity a;
  a.type = type;
  a.oAuthType = kind;
  a.identifier = std::move(id);
  return a;
}

using T = UserActionType;
using K = OAuthType;

// The identity joins type, account kind and identifier with underscores and writes null for a
// missing part, so it exists even for combinations that count as errors. Logo and description are
// judged apart from the error flag: a Google mail action without an identifier keeps its logo and
// reads "Gmail ()", yet is an error, while a task without one is fine.
TEST(UserActionRecords, IdentityLogoDescriptionAndError) {
  struct Case {
    UserActionEntity a;
    const char *identity;
    const char *logo;
    const char *description;
    bool error;
  } cases[] = {
      {action(T::calendar, K::google, std::nullopt), "UserActionType.calendar_google_null",
       "assets/logos/logo_gcal.png", "Google Calendar", false},
      {action(T::task, std::nullopt, QStringLiteral("ada@example.com")),
       "UserActionType.task_null_ada@example.com", "assets/logos/logo_todo.png", "Todo", false},
      {action(T::task, std::nullopt, std::nullopt), "UserActionType.task_null_null",
       "assets/logos/logo_todo.png", "Todo", false},
      {action(T::mail, K::microsoft, QStringLiteral("a@b.com")), "UserActionType.mail_microsoft_a@b.com",
       "assets/logos/logo_outlook.png", "Outlook (a@b.com)", false},
      {action(T::message, K::slack, QStringLiteral("Team")), "UserActionType.message_slack_Team",
       "assets/logos/logo_slack.png", "Slack (Team)", false},
      {action(T::calendar, K::slack, std::nullopt), "UserActionType.calendar_slack_null", "", "", true},
      {action(T::calendar, std::nullopt, std::nullopt), "UserActionType.calendar_null_null", "", "", true},
      {action(T::mail, K::google, std::nullopt), "UserActionType.mail_google_null",
       "assets/logos/logo_gmail.png", "Gmail ()", true},
      {action(T::message, std::nullopt, QStringLiteral("Team")), "UserActionType.message_null_Team", "",
       " (Team)", true},
      {action(T::mail, K::apple, QStringLiteral("x@icloud.com")), "UserActionType.mail_apple_x@icloud.com",
       "", " (x@icloud.com)", true},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.a.typeWithIdentifier(), QString::fromUtf8(c.identity));
    EXPECT_EQ(c.a.assetPath(), QString::fromUtf8(c.logo)) << c.identity;
    EXPECT_EQ(c.a.getDescription(), QString::fromUtf8(c.description)) << c.identity;
    EXPECT_EQ(c.a.isError(), c.error) << c.identity;
  }
}

TEST(UserActionRecords, JsonKeepsTheOffsetAndRefusesWhatItCannotRead) {
  ScopedTimeZone zone("Europe/Berlin");
  UserActionEntity a = action(T::mail, K::google, QStringLiteral("a@b.com"));
  // Berlin moves its clocks forward at two this morning, so nine o'clock carries +02:00; the
  // offset of the day's start, +01:00, would be an hour wrong.
  a.createdAt = QDateTime(QDate(2025, 3, 30), QTime(9, 0));
  const Json j = a.toJson();
  EXPECT_EQ(
      j.dump(),
      R"({"created_at":"2025-03-30T09:00:00.000+02:00","type":"mail","o_auth_type":"google","identifier":"a@b.com"})");
  const UserActionEntity back = UserActionEntity::fromJson(j);
  // Instants are compared, not QDateTime values, so the check does not depend on how the parsed
  // time keeps its offset.
  EXPECT_EQ(back.createdAt->toMSecsSinceEpoch(), a.createdAt->toMSecsSinceEpoch());
  // A text without an offset reads as local time.
  const UserActionEntity local =
      UserActionEntity::fromJson(Json::parse(R"({"type":"task","created_at":"2025-03-30T09:00:00"})"));
  EXPECT_EQ(local.createdAt->toMSecsSinceEpoch(), a.createdAt->toMSecsSinceEpoch());

  // An unknown action type, an unknown account kind and a missing type each throw instead of
  // falling back to a default.
  const char *refused[] = {
      R"({"type":"fax"})",
      R"({"type":"mail","o_auth_type":"pigeon"})",
      R"({"o_auth_type":"google"})",
  };
  for (const char *text : refused)
    EXPECT_THROW(UserActionEntity::fromJson(Json::parse(text)), JsonFormatError) << text;

  // JSON is read strictly by number type: the seconds must be written as a floating-point number,
  // so 12 is refused, a missing field is refused, and a count of 1.5 is refused as not whole.
  const char *counts[] = {
      R"({"count":3,"prev_action":{"type":"task"},"next_action":{"type":"task"},"total_low_focus_duration":12})",
      R"({"count":3,"prev_action":{"type":"task"},"next_action":{"type":"task"}})",
      R"({"count":1.5,"prev_action":{"type":"task"},"next_action":{"type":"task"},"total_low_focus_duration":1.0})",
  };
  for (const char *text : counts)
    EXPECT_THROW(UserActionSwitchCountEntity::fromJson(Json::parse(text)), JsonFormatError) << text;
  // The same seconds written as 12.0 pass. The pair's id is the two identities joined by an
  // underscore, previous action first.
  const auto ok = UserActionSwitchCountEntity::fromJson(Json::parse(
      R"({"count":3,"prev_action":{"type":"task"},"next_action":{"type":"calendar","o_auth_type":"google"},"total_low_focus_duration":12.0})"));
  EXPECT_EQ(ok.count, 3);
  EXPECT_EQ(ok.id(), QStringLiteral("UserActionType.task_null_null_UserActionType.calendar_google_null"));
  // Procedure rows take any number for the seconds but need whole counts.
  EXPECT_DOUBLE_EQ(
      UserActionSwitchCountEntity::fromProcedureRow(
          Json::parse(
              R"({"cnt":2,"prev_action_id":{"type":"task"},"next_action_id":{"type":"task"},"total_low_focus_duration_seconds":30})"))
          .totalLowFocusDuration,
      30.0);
  // A count sent as text is not converted, even when its digits are valid.
  EXPECT_THROW(
      UserActionSwitchCountEntity::fromProcedureRow(Json::parse(
          R"({"cnt":"2","prev_action_id":{"type":"task"},"next_action_id":{"type":"task"},"total_low_focus_duration_seconds":30})")),
      JsonFormatError);
  // The action columns must hold whole action objects; a bare type name is refused.
  EXPECT_THROW(
      UserActionSwitchCountEntity::fromProcedureRow(Json::parse(
          R"({"cnt":2,"prev_action_id":"task","next_action_id":{"type":"task"},"total_low_focus_duration_seconds":30})")),
      JsonFormatError);
}

// Worked through: 12 switches at 5 seconds are 60 s, or 0.016667 h; 3,600 s of low focus are 1 h,
// of which 15 % or 0.15 h counts as lost. Together that is 0.166667 h, and at the default wage of
// 50 it comes to 8.33.
TEST(TimeSavedFigures, OnePairOfTwelveSwitches) {
  using namespace ListUserActionSwitchCountEntityX;
  UserActionSwitchCountEntity e;
  e.count = 12;
  e.totalLowFocusDuration = 3600;
  const std::vector<UserActionSwitchCountEntity> one{e}, none;
  EXPECT_EQ(totalCount(one), 12);
  EXPECT_NEAR(directlyWastedTime(one), 0.016667, 1e-6);
  EXPECT_NEAR(totalLowFocusDuration(one), 1.0, 1e-9);
  EXPECT_NEAR(totalProductivityLoss(one), 0.15, 1e-9);
  EXPECT_NEAR(totalWastedTime(one), 0.166667, 1e-6);
  const double money = totalWastedTime(one) * TimeSavedConstants::defaultHourlyWage;
  EXPECT_NEAR(money, 8.33, 0.005);
  EXPECT_EQ(std::lround(money), 8);
  for (double v : {totalWastedTime(none), totalLowFocusDuration(none), directlyWastedTime(none)})
    EXPECT_EQ(v, 0.0);
}

// A gap counts in full up to and including 570 s, which is 9.5 minutes. One millisecond more drops
// it to a flat 300 s, and an hour still gives 300, so a longer gap can count for less.
TEST(TimeSavedFigures, LowFocusOfAGap) {
  struct Case {
    qint64 gapMs;
    double seconds;
  } cases[] = {{570'000, 570}, {570'001, 300}, {1'999, 1.999}, {0, 0}, {3'600'000, 300}};
  for (const Case &c : cases)
    EXPECT_DOUBLE_EQ(lowFocusSeconds(c.gapMs), c.seconds) << c.gapMs;
}

// Writes the hour as well, so a start that slipped off midnight shows in the text.
QString days(const std::vector<QDateTime> &starts) {
  QStringList out;
  for (const QDateTime &s : starts)
    out << s.toString(QStringLiteral("yyyy-MM-dd hh:mm"));
  return out.join(QLatin1Char(' '));
}

// Rolling day and week periods stop before today; last12months and the calendar periods include
// the current month or day. Weeks start on Monday: thisWeek has one bucket on Monday the 8th and
// seven on Sunday the 14th. The total picks its step by the days since sign-up: 6 days give 7
// daily buckets, 7 days give 2 weekly ones, 83 days give 12 weekly ones counted from the sign-up
// day, and 84 days switch to months, beginning with the first of the sign-up month.
TEST(TimeSavedBuckets, StartsOfEachPeriod) {
  using V = TimeSavedViewType;
  const QDate wed(2025, 12, 10); // a Wednesday
  struct Case {
    V type;
    QDate signUp, today;
    std::size_t count;
    const char *first;
    const char *last;
  } cases[] = {
      // The rolling periods are the whole days (weeks) before today; the
      // last bucket runs on to now.
      {V::last7days, wed, wed, 7, "2025-12-03", "2025-12-09"},
      {V::last14days, wed, wed, 14, "2025-11-26", "2025-12-09"},
      {V::last28days, wed, wed, 28, "2025-11-12", "2025-12-09"},
      {V::last12weeks, wed, wed, 12, "2025-09-17", "2025-12-03"},
      {V::last12months, wed, wed, 12, "2025-01-01", "2025-12-01"},
      {V::last12months, wed, QDate(2026, 1, 20), 12, "2025-02-01", "2026-01-01"},
      {V::thisWeek, wed, QDate(2025, 12, 8), 1, "2025-12-08", "2025-12-08"},
      {V::thisWeek, wed, QDate(2025, 12, 14), 7, "2025-12-08", "2025-12-14"},
      {V::thisMonth, wed, wed, 10, "2025-12-01", "2025-12-10"},
      {V::thisYear, wed, wed, 12, "2025-01-01", "2025-12-01"},
      {V::total, wed, wed, 1, "2025-12-10", "2025-12-10"},
      {V::total, wed.addDays(-6), wed, 7, "2025-12-04", "2025-12-10"},
      {V::total, wed.addDays(-7), wed, 2, "2025-12-03", "2025-12-10"},
      {V::total, wed.addDays(-83), wed, 12, "2025-09-18", "2025-12-04"},
      {V::total, wed.addDays(-84), wed, 4, "2025-09-01", "2025-12-01"},
  };
  for (const Case &c : cases) {
    const auto starts = TimeSavedViewTypeX::getSeparatorInDays(c.type, c.signUp, c.today);
    const QString shown = TimeSavedViewTypeX::name(c.type) + QLatin1Char(' ') + days(starts);
    // The count must hold before front() and back() are called, as both need a non-empty vector.
    ASSERT_EQ(starts.size(), c.count) << shown.toStdString();
    EXPECT_EQ(starts.front().date().toString(Qt::ISODate), QString::fromLatin1(c.first))
        << shown.toStdString();
    EXPECT_EQ(starts.back().date().toString(Qt::ISODate), QString::fromLatin1(c.last)) << shown.toStdString();
    for (const QDateTime &s : starts)
      EXPECT_EQ(s.time(), QTime(0, 0)) << shown.toStdString();
  }
  // A sign-up date after today gives no buckets at all.
  EXPECT_TRUE(TimeSavedViewTypeX::getSeparatorInDays(V::total, wed.addDays(1), wed).empty());
}

// Starts must follow the calendar date. Stepping 24 hours on from midnight of 30 March would land
// on 31 March at 01:00.
TEST(TimeSavedBuckets, ADaylightSavingWeekKeepsMidnights) {
  ScopedTimeZone zone("Europe/Berlin");
  const auto starts = TimeSavedViewTypeX::getSeparatorInDays(TimeSavedViewType::last7days, QDate(2025, 3, 1),
                                                             QDate(2025, 4, 2));
  ASSERT_EQ(starts.size(), 7u);
  EXPECT_EQ(days(starts),
            QStringLiteral("2025-03-26 00:00 2025-03-27 00:00 2025-03-28 00:00 2025-03-29 00:00 "
                           "2025-03-30 00:00 2025-03-31 00:00 2025-04-01 00:00"));
  // The Sunday of the change is 23 hours long.
  EXPECT_EQ(starts[4].secsTo(starts[5]), 23 * 3600);
}

TEST(TimeSavedViewTypes, DaysTitlesAndShareTexts) {
  using V = TimeSavedViewType;
  const QDateTime sunday(QDate(2025, 12, 14), QTime(15, 0));
  EXPECT_EQ(TimeSavedViewTypeX::getDays(V::thisWeek, std::nullopt, sunday), 7);
  EXPECT_EQ(TimeSavedViewTypeX::getDays(V::thisMonth, std::nullopt, sunday), 14);
  // Days are counted by date with both ends included: 4 to 14 December are 11 days, although fewer
  // than ten full days passed between the two times.
  EXPECT_EQ(TimeSavedViewTypeX::getDays(V::total, QDateTime(QDate(2025, 12, 4), QTime(23, 0)), sunday), 11);
  EXPECT_EQ(TimeSavedViewTypeX::getTooltipMessage(V::thisYear), QStringLiteral("Saved this year"));
  EXPECT_EQ(TimeSavedViewTypeX::getTooltipMessage(V::last7days), QStringLiteral("Saved in the last 7 days"));
  EXPECT_EQ(TimeSavedViewTypeX::getShareText(V::last7days, QStringLiteral("3.5"), QStringLiteral("175")),
            QStringLiteral("Zarizo helped you save 3.5 hours and $175 in the last 7 days"));
  EXPECT_EQ(TimeSavedViewTypeX::getShareText(V::total, QStringLiteral("1.0"), QStringLiteral("50")),
            QStringLiteral("Zarizo helped you save 1.0 hours and $50 in total"));
  // Ten days since sign-up fall in the weekly range of the total and give 10; a hundred days fall
  // in the monthly range and give 20.
  EXPECT_EQ(TimeSavedViewTypeX::getBarChartWidth(V::total, QDate(2025, 12, 1), QDate(2025, 12, 11)), 10);
  EXPECT_EQ(TimeSavedViewTypeX::getBarChartWidth(V::total, QDate(2025, 9, 1), QDate(2025, 12, 10)), 20);
}

} // namespace
} // namespace zarizo::test
