#include "config/core/global_notifiers.h"
#include "features/auth/domain/fake_user.h"
#include "features/calendar/application/event_reminder_upload.h"
#include "platform/async/throttle.h"
#include "platform/crypto/salted_aes.h"
#include "support/await_task.h"
#include "support/print_qstring.h"
#include "support/virtual_clock.h"

#include <gtest/gtest.h>

namespace zarizo::test {
namespace {

const QString kPass = QStringLiteral("reminder-test-passphrase");

class EventReminderRowsTest : public ::testing::Test {
protected:
  // Signed in: signed-out sample events are shifted towards the present.
  EventReminderRowsTest() : wasSignedIn_(authStateListenable().value()) {
    authStateListenable().setValue(true);
    google_.id = QStringLiteral("work");
    google_.name = QStringLiteral("Work");
    google_.email = QStringLiteral("ada@example.com");
    google_.type = CalendarEntityType::google;
    graph_.id = QStringLiteral("outlook-cal");
    graph_.name = QStringLiteral("Calendar");
    graph_.email = QStringLiteral("ada@outlook.example");
    graph_.type = CalendarEntityType::microsoft;
  }

  ~EventReminderRowsTest() override { authStateListenable().setValue(wasSignedIn_); }

  QDateTime now() const { return Clock::instance().now(); }
  static std::string iso(const QDateTime &t) { return t.toUTC().toString(Qt::ISODateWithMs).toStdString(); }

  // A Google event from now+startMin for an hour; extra is merged in.
  EventRef google(const char *id, qint64 startMin, std::vector<int> reminders,
                  Json extra = Json::object()) const {
    Json e = {{"id", id}, {"summary", "Planning"}, {"status", "confirmed"}};
    e["start"] = {{"dateTime", iso(now().addSecs(startMin * 60))}};
    e["end"] = {{"dateTime", iso(now().addSecs(startMin * 60 + 3600))}};
    Json overrides = Json::array();
    for (int m : reminders)
      overrides.push_back({{"method", "popup"}, {"minutes", m}});
    e["reminders"] = {{"useDefault", false}, {"overrides", overrides}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
      e[it.key()] = it.value();
    return makeEventRef(
        EventEntity(GcalEvent::fromJson(e), std::nullopt, google_, CalendarEntityType::google));
  }

  EventRef graph(const char *id, qint64 startMin, int reminder) const {
    auto text = [](const QDateTime &t) {
      return t.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.0000000")).toStdString();
    };
    Json e = {{"id", id}, {"subject", ""}, {"reminderMinutesBeforeStart", reminder}};
    e["start"] = {{"dateTime", text(now().addSecs(startMin * 60))}, {"timeZone", "UTC"}};
    e["end"] = {{"dateTime", text(now().addSecs(startMin * 60 + 1800))}, {"timeZone", "UTC"}};
    return makeEventRef(
        EventEntity(std::nullopt, OutlookEventEntity::fromJson(e), graph_, CalendarEntityType::microsoft));
  }

  // "id provider calendar last-day" of each row.
  static QStringList summary(const std::vector<CalendarReminderEntity> &rows) {
    QStringList out;
    for (const CalendarReminderEntity &r : rows)
      out << QStringLiteral("%1 %2 %3 %4")
                 .arg(r.id, r.provider, r.calendarId, r.endDate.date().toString(Qt::ISODate));
    return out;
  }

  // On a whole minute, as event times are.
  ScopedVirtualClock clock_{1'765'000'020'000};
  CalendarEntity google_;
  CalendarEntity graph_;
  bool wasSignedIn_;
};

TEST_F(EventReminderRowsTest, RowsFollowTheShownEvents) {
  const qint64 day = 24 * 60;
  const QDate today = now().date();
  auto occurrence = [&](int week) {
    return QString::number(now().addSecs((day + week * 7 * day) * 60).toMSecsSinceEpoch());
  };
  auto lastDay = [&](qint64 minutes) { return now().addSecs(minutes * 60).date().toString(Qt::ISODate); };
  const Json weekly = {{"recurrence", {"RRULE:FREQ=WEEKLY"}}};
  const Json declined = {{"attendees", {{{"email", "Ada@Example.com"}, {"responseStatus", "declined"}}}}};
  const Json cancelledSecond = {
      {"status", "cancelled"},
      {"recurringEventId", "s1"},
      {"originalStartTime", {{"dateTime", iso(now().addSecs((day + 7 * day) * 60))}}}};
  const Json allDay = {{"start", {{"date", today.addDays(2).toString(Qt::ISODate).toStdString()}}},
                       {"end", {{"date", today.addDays(3).toString(Qt::ISODate).toStdString()}}}};

  const struct {
    const char *name;
    EventList events;
    QStringList expected;
  } cases[] = {
      {"a reminder already due is left out",
       {google("e1", 10, {5, 15})},
       {"u1_e1_5 google work " + lastDay(10)}},
      {"a weekly series gives a row per occurrence in 28 days",
       {google("s1", day, {30}, weekly)},
       {"u1_s1_" + occurrence(0) + "_30 google work " + lastDay(day),
        "u1_s1_" + occurrence(1) + "_30 google work " + lastDay(8 * day),
        "u1_s1_" + occurrence(2) + "_30 google work " + lastDay(15 * day),
        "u1_s1_" + occurrence(3) + "_30 google work " + lastDay(22 * day)}},
      {"a cancelled occurrence reminds of nothing",
       {google("s1", day, {30}, weekly), google("s1_x", day + 7 * day, {30}, cancelledSecond)},
       {"u1_s1_" + occurrence(0) + "_30 google work " + lastDay(day),
        "u1_s1_" + occurrence(2) + "_30 google work " + lastDay(15 * day),
        "u1_s1_" + occurrence(3) + "_30 google work " + lastDay(22 * day)}},
      {"a series starting after 28 days gives none", {google("s2", 29 * day, {30}, weekly)}, {}},
      {"an all-day event ends on its own last day",
       {google("a1", 0, {60}, allDay)},
       {"u1_a1_60 google work " + today.addDays(2).toString(Qt::ISODate)}},
      {"a declined invitation gives none", {google("d1", 120, {10}, declined)}, {}},
      {"a Graph event names its provider and calendar",
       {graph("m1", 60, 15)},
       {"u1_m1_15 microsoft outlook-cal " + lastDay(60)}},
  };
  for (const auto &c : cases) {
    const auto rows = EventReminderUpload::reminderRows(c.events, QStringLiteral("u1"), QStringLiteral("dev"),
                                                        now(), kPass);
    EXPECT_EQ(summary(rows), c.expected) << c.name;
  }

  const auto rows = EventReminderUpload::reminderRows({graph("m1", 60, 15)}, QStringLiteral("u1"),
                                                      QStringLiteral("dev"), now(), kPass);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(Utils::decryptSaltedAes(rows[0].title, kPass), QStringLiteral("(No title)"));
  EXPECT_EQ(rows[0].targetDateTime, now().addSecs(45 * 60).toUTC());
  EXPECT_EQ(rows[0].email, QStringLiteral("ada@outlook.example"));
}

TEST_F(EventReminderRowsTest, UploadsOnceAfterABurstAndOnlyForTheCurrentMonth) {
  const struct {
    const char *name;
    int monthOffset;
    bool signedIn;
    bool hasNotification;
    int saves;
  } cases[] = {
      {"this month", 0, true, true, 1},
      {"another month", 1, true, true, 0},
      {"signed out", 0, false, true, 0},
      {"no notification row", 0, true, false, 0},
  };
  for (const auto &c : cases) {
    Debounce::instance().clear();
    std::vector<std::pair<QString, std::size_t>> saved;
    EventReminderUploadEnv env;
    env.user = [&] {
      UserEntity u;
      u.id = c.signedIn ? QStringLiteral("u1") : fakeUser().id;
      return u;
    };
    env.hasPreferences = [] { return true; };
    env.deviceId = [] { return QStringLiteral("dev"); };
    env.passphrase = [] { return kPass; };
    env.notification = [&](QString, QString userId) -> QCoro::Task<Result<NotificationEntity>> {
      NotificationEntity n;
      n.id = userId + QStringLiteral("-dev");
      if (!c.hasNotification)
        co_return Result<NotificationEntity>(Failure::empty(StackTrace::current(), QStringLiteral("none")));
      co_return Result<NotificationEntity>(n);
    };
    env.saveReminders = [&](NotificationEntity n, std::vector<CalendarReminderEntity> rows, QString userId) {
      EXPECT_EQ(n.id, userId + QStringLiteral("-dev"));
      saved.emplace_back(userId, rows.size());
    };
    const QDateTime display = now().addMonths(c.monthOffset);
    awaitTask(EventReminderUpload::uploadRemindersAndSyncToServer(env, display, {google("e1", 60, {10})}));
    clock_->advance(500);
    awaitTask(EventReminderUpload::uploadRemindersAndSyncToServer(
        env, display, {google("e1", 60, {10}), google("e2", 90, {10})}));
    clock_->advance(999);
    EXPECT_TRUE(saved.empty()) << c.name;
    clock_->advance(1);
    ASSERT_EQ(saved.size(), std::size_t(c.saves)) << c.name;
    if (c.saves) {
      EXPECT_EQ(saved[0], std::make_pair(QStringLiteral("u1"), std::size_t(2))) << c.name;
    }
  }
}

} // namespace
} // namespace zarizo::test
