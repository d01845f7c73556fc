// What the home calendar draws: which tasks and events a fill keeps, and
// the times, titles and exceptions the engine reads of them.
#include "config/core/global_notifiers.h"
#include "features/task/presentation/calendar_items/event_backed_linked_event.h"
#include "features/task/presentation/calendar_items/home_calendar_fill.h"
#include "features/task/presentation/calendar_items/task_item_source.h"

#include <gtest/gtest.h>

namespace zarizo {
namespace home_fill_test {

class HomeCalendarFillTest : public ::testing::Test {
protected:
  HomeCalendarFillTest() : wasSignedIn_(authStateListenable().value()) {
    authStateListenable().setValue(true);
  }
  ~HomeCalendarFillTest() override { authStateListenable().setValue(wasSignedIn_); }
  bool wasSignedIn_;
};

CalendarEntity calendar(const char *id, const char *mail, const char *type) {
  return CalendarEntity::fromJson(Json{{"id", id},
                                       {"name", "Cal"},
                                       {"email", mail},
                                       {"background_color", "#0078d4"},
                                       {"foreground_color", ""},
                                       {"type", type}});
}

std::shared_ptr<const EventEntity> googleEvent(const char *id, const char *calendarId = "cal",
                                               const char *mail = "me@example.com") {
  Json json{{"id", id},
            {"summary", id},
            {"start", {{"dateTime", "2025-03-06T14:00:00Z"}}},
            {"end", {{"dateTime", "2025-03-06T15:00:00Z"}}}};
  return std::make_shared<const EventEntity>(GcalEvent::fromJson(json), std::nullopt,
                                             calendar(calendarId, mail, "google"),
                                             CalendarEntityType::google);
}

TaskEntity task(const char *id, std::optional<quint32> color = std::nullopt) {
  TaskEntity t;
  t.id = QString::fromLatin1(id);
  t.storedTitle = QString::fromLatin1(id);
  t.storedStartAt = QDateTime(QDate(2025, 3, 5), QTime(10, 0));
  t.storedEndAt = QDateTime(QDate(2025, 3, 5), QTime(11, 0));
  t.storedBackgroundColor = color;
  return t;
}

OAuthEntity account(const char *mail, OAuthType type) {
  OAuthEntity a;
  a.email = QString::fromLatin1(mail);
  a.type = type;
  return a;
}

LocalPrefEntity prefsWith(QList<OAuthEntity> accounts) {
  LocalPrefEntity p;
  p.calendarOAuths = std::move(accounts);
  return p;
}

QStringList titlesOf(const std::vector<TaskEntity> &items) {
  QStringList out;
  for (const TaskEntity &item : items)
    out << (item.linkedEvent
                ? QStringLiteral("event:") + item.linkedEvent->title().value_or(QString())
                : item.storedTitle.value_or(QString()) +
                      (item.status == TaskStatus::cancelled ? QStringLiteral("(x)") : QString()));
  return out;
}

TEST_F(HomeCalendarFillTest, WhatAFillKeeps) {
  TaskEntity done = task("done");
  done.status = TaskStatus::done;
  const std::vector<TaskEntity> tasks = {task("plain"), done, task("green", 0xFF00FF00)};
  const std::vector<std::shared_ptr<const EventEntity>> events = {
      googleEvent("mine"), googleEvent("excluded", "other"), googleEvent("stranger", "cal", "x@example.com")};
  const struct Case {
    const char *name;
    std::optional<CompletedTaskOptionType> completed;
    std::optional<QStringList> hiddenColors;
    std::optional<bool> showTasks;
    QStringList expected;
  } cases[] = {
      {"unset option shows done",
       std::nullopt,
       std::nullopt,
       std::nullopt,
       {"event:mine", "plain", "done", "green"}},
      {"hide",
       CompletedTaskOptionType::hide,
       std::nullopt,
       std::nullopt,
       {"event:mine", "plain", "done(x)", "green"}},
      {"delete",
       CompletedTaskOptionType::delete_,
       std::nullopt,
       std::nullopt,
       {"event:mine", "plain", "done(x)", "green"}},
      {"hidden colour", std::nullopt, QStringList{"#00FF00"}, std::nullopt, {"event:mine", "plain", "done"}},
      {"no colour hidden by the empty text",
       std::nullopt,
       QStringList{""},
       std::nullopt,
       {"event:mine", "green"}},
      {"tasks off", std::nullopt, std::nullopt, false, {"event:mine"}},
  };
  for (const Case &c : cases) {
    LocalPrefEntity prefs = prefsWith({account("me@example.com", OAuthType::google)});
    prefs.inboxExcludedCalendarIds = QStringList{CalendarEntityX::uniqueId(events[1]->calendar())};
    prefs.hiddenTaskColorsOnHomeTab = c.hiddenColors;
    prefs.showTasksOnHomeTab = c.showTasks;
    UserEntity user;
    user.completedTaskOptionType = c.completed;
    const std::vector<TaskEntity> out = homeCalendarItems({&tasks, &events, &prefs, &user});
    EXPECT_EQ(titlesOf(out), c.expected) << c.name;
  }
}

TEST_F(HomeCalendarFillTest, EventsNeedAnAccountOfTheirOwnKind) {
  const std::vector<TaskEntity> tasks;
  const std::vector<std::shared_ptr<const EventEntity>> events = {googleEvent("mine")};
  const struct {
    QList<OAuthEntity> accounts;
    std::size_t shown;
  } cases[] = {
      {{account("me@example.com", OAuthType::google)}, 1},
      {{account("me@example.com", OAuthType::microsoft)}, 0},
      {{account("me@example.com", OAuthType::slack)}, 0},
      {{}, 0},
  };
  for (const auto &c : cases) {
    const LocalPrefEntity prefs = prefsWith(c.accounts);
    EXPECT_EQ(homeCalendarItems({&tasks, &events, &prefs, nullptr}).size(), c.shown);
  }
  LocalPrefEntity none;
  EXPECT_TRUE(homeCalendarItems({&tasks, &events, &none, nullptr}).empty());
  EXPECT_TRUE(homeCalendarItems({&tasks, &events, nullptr, nullptr}).empty());
}

TEST_F(HomeCalendarFillTest, ALinkedTaskIsDrawnOnceAsItsEventWithItsLinks) {
  TaskEntity linked = task("linked");
  linked.linkedEvent = std::make_shared<EventBackedLinkedEvent>(*googleEvent("mine"));
  LinkedMailEntity mail;
  linked.linkedMails = makeSharedList<LinkedMailEntity>({mail});
  const std::vector<TaskEntity> tasks = {linked, task("plain")};
  const std::vector<std::shared_ptr<const EventEntity>> events = {googleEvent("mine")};
  const LocalPrefEntity prefs = prefsWith({account("me@example.com", OAuthType::google)});
  const std::vector<TaskEntity> out = homeCalendarItems({&tasks, &events, &prefs, nullptr});
  EXPECT_EQ(titlesOf(out), (QStringList{"event:mine", "plain"}));
  ASSERT_EQ(out[0].linkedMails->size(), 1u);
  EXPECT_FALSE(out[0].id.has_value());
}

TEST_F(HomeCalendarFillTest, AnEventsJoinLinkIsTheOneItsStoredPayloadNames) {
  const Json google{{"id", "g"},
                    {"summary", "g"},
                    {"start", {{"dateTime", "2025-03-06T14:00:00Z"}}},
                    {"end", {{"dateTime", "2025-03-06T15:00:00Z"}}}};
  auto googleWith = [&](const char *key, Json value) {
    Json json = google;
    json[key] = std::move(value);
    return EventEntity(GcalEvent::fromJson(json), std::nullopt, calendar("cal", "me@example.com", "google"),
                       CalendarEntityType::google);
  };
  auto microsoft = [](Json json) {
    json["id"] = "m";
    json["subject"] = "m";
    return EventEntity(std::nullopt, OutlookEventEntity::fromJson(json),
                       calendar("cal", "me@example.com", "outlook"), CalendarEntityType::microsoft);
  };
  const struct {
    const char *name;
    EventEntity event;
    std::optional<QString> link;
  } cases[] = {
      {"google", googleWith("hangoutLink", "https://meet.example.com/a"),
       QStringLiteral("https://meet.example.com/a")},
      {"google without one", googleWith("location", "Room 1"), std::nullopt},
      {"microsoft", microsoft(Json{{"onlineMeeting", {{"joinUrl", "https://teams.example.com/b"}}}}),
       QStringLiteral("https://teams.example.com/b")},
      {"microsoft, meeting without a link", microsoft(Json{{"onlineMeeting", {{"conferenceId", "1"}}}}),
       std::nullopt},
      {"microsoft without a meeting", microsoft(Json{{"onlineMeetingUrl", "https://teams.example.com/c"}}),
       std::nullopt},
      {"microsoft without its payload",
       EventEntity(std::nullopt, std::nullopt, calendar("cal", "me@example.com", "outlook"),
                   CalendarEntityType::microsoft),
       std::nullopt},
  };
  for (const auto &c : cases) {
    const EventBackedLinkedEvent held(c.event);
    EXPECT_EQ(held.conferenceLink(), c.link) << c.name;
    EXPECT_EQ(held.conferenceLink(), RawTaskLinkedEvent(held.toJson()).conferenceLink()) << c.name;
  }
}

TEST_F(HomeCalendarFillTest, DrawnEnds) {
  auto timed = [](QTime start, QTime end) {
    TaskEntity t = task("t");
    t.storedStartAt = QDateTime(QDate(2025, 3, 5), start);
    t.storedEndAt = QDateTime(QDate(2025, 3, 5), end);
    return t;
  };
  auto allDay = [](QDate end) {
    TaskEntity t = task("t");
    t.storedIsAllDay = true;
    t.storedStartAt = QDate(2025, 3, 5).startOfDay();
    t.storedEndAt = QDateTime(end, QTime(9, 30));
    return t;
  };
  const struct {
    const char *name;
    TaskEntity task;
    QDateTime end;
  } cases[] = {
      {"10:00-10:10 is drawn half an hour", timed(QTime(10, 0), QTime(10, 10)),
       QDateTime(QDate(2025, 3, 5), QTime(10, 30))},
      {"equal ends are drawn an hour", timed(QTime(10, 0), QTime(10, 0)),
       QDateTime(QDate(2025, 3, 5), QTime(11, 0))},
      {"all-day 5-5 March", allDay(QDate(2025, 3, 5)), QDateTime(QDate(2025, 3, 5), QTime(23, 0))},
      {"all-day 5-7 March", allDay(QDate(2025, 3, 7)), QDateTime(QDate(2025, 3, 6), QTime(23, 0))},
  };
  for (const auto &c : cases) {
    TaskItemSource source;
    source.setTasks({c.task});
    EXPECT_EQ(source.getEndTime(0).toMSecsSinceEpoch(), c.end.toMSecsSinceEpoch()) << c.name;
  }
}

TEST_F(HomeCalendarFillTest, UndatedAndCancelledTasksAreNotDrawnAndTitlesNameTheirKind) {
  TaskEntity undated = task("undated");
  undated.storedStartAt.reset();
  TaskEntity cancelled = task("cancelled");
  cancelled.status = TaskStatus::cancelled;
  TaskEntity untitled = task("untitled");
  untitled.storedTitle.reset();
  Json json{{"id", "e"},
            {"start", {{"dateTime", "2025-03-06T14:00:00Z"}}},
            {"end", {{"dateTime", "2025-03-06T15:00:00Z"}}}};
  const EventEntity untitledEvent(GcalEvent::fromJson(json), std::nullopt,
                                  calendar("cal", "me@example.com", "google"), CalendarEntityType::google);
  TaskItemSource source;
  source.setTasks({undated, cancelled, untitled, homeCalendarEventItem(untitledEvent)});
  EXPECT_TRUE(source.isCancelled(0));
  EXPECT_TRUE(source.isCancelled(1));
  EXPECT_FALSE(source.isCancelled(2));
  EXPECT_FALSE(source.isCancelled(3));
  EXPECT_EQ(source.subject(2), QStringLiteral("New Task"));
  EXPECT_EQ(source.subject(3), QStringLiteral("New Event"));
}

TEST_F(HomeCalendarFillTest, ExceptionDatesComeFromTheSeriesInstancesOfTheFill) {
  TaskEntity series = task("series");
  series.rrule =
      std::make_shared<const RecurrenceRule>(RecurrenceRule::fromString(QStringLiteral("RRULE:FREQ=DAILY")));
  series.excludedRecurrenceDate = makeSharedList<QDateTime>(
      {QDateTime(QDate(2025, 3, 9), QTime(10, 0)), QDateTime(QDate(2025, 3, 7), QTime(10, 0))});
  TaskEntity moved = task("moved");
  moved.recurringTaskId = QStringLiteral("series");
  moved.storedStartAt = QDateTime(QDate(2025, 3, 7), QTime(10, 0));
  TaskEntity other = task("other");
  other.recurringTaskId = QStringLiteral("elsewhere");
  TaskItemSource source;
  source.setTasks({series, moved, other});
  const std::vector<QDateTime> skipped = source.skippedOccurrenceDates(0);
  // The instance first, then the stored exclusions, each date once.
  ASSERT_EQ(skipped.size(), 2u);
  EXPECT_EQ(skipped[0], QDateTime(QDate(2025, 3, 7), QTime(10, 0)));
  EXPECT_EQ(skipped[1], QDateTime(QDate(2025, 3, 9), QTime(10, 0)));
  EXPECT_TRUE(source.skippedOccurrenceDates(1).empty());
}

} // namespace home_fill_test
} // namespace zarizo
