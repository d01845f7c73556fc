#include "features/calendar/repository/calendar_repository.h"
#include "scripted_calendar_source.h"

#include "support/await_task.h"
#include "support/print_qstring.h"

#include <gtest/gtest.h>

namespace zarizo {
namespace {

using test::ScriptedCalendarSource;

CalendarEntity makeCalendar(const QString &id, const QString &email, CalendarEntityType type) {
  CalendarEntity c;
  c.id = id;
  c.name = id;
  c.email = email;
  c.backgroundColor = QStringLiteral("#0078d4");
  c.type = type;
  return c;
}

EventEntity makeEvent(const QString &id, const CalendarEntity &calendar) {
  EventEntityInput in;
  in.calendar = calendar;
  in.calendarType = calendar.type.value_or(CalendarEntityType::google);
  in.eventId = id;
  in.title = QStringLiteral("Review");
  in.start = QDateTime(QDate(2025, 9, 10), QTime(9, 0), QTimeZone::utc());
  in.end = in.start.addSecs(3600);
  in.doNotApplyDateOffset = true;
  return EventEntity::create(in);
}

OAuthEntity account(const QString &email, OAuthType type) {
  OAuthEntity a;
  a.email = email;
  a.type = type;
  return a;
}

class CalendarRepositoryTest : public ::testing::Test {
protected:
  CalendarRepositoryTest() {
    CalendarRepository::Sources sources;
    sources[DatasourceType::google] = google_;
    sources[DatasourceType::microsoft] = microsoft_;
    sources[DatasourceType::supabase] = backend_;
    sources[DatasourceType::localStore] = local_;
    repository_ = std::make_unique<CalendarRepository>(
        std::move(sources),
        [this](const QString &action, const EventEntity &event) {
          notices_ << action + QLatin1Char(':') + event.eventId().value_or(QString());
        },
        [] { return QStringLiteral("fresh-id"); });
    pref_.calendarOAuths =
        QList<OAuthEntity>{account(QStringLiteral("me@example.com"), OAuthType::google),
                           account(QStringLiteral("me@example.com"), OAuthType::microsoft)};
  }

  std::shared_ptr<QStringList> log_ = std::make_shared<QStringList>();
  std::shared_ptr<ScriptedCalendarSource> google_ =
      std::make_shared<ScriptedCalendarSource>(QStringLiteral("google"), log_);
  std::shared_ptr<ScriptedCalendarSource> microsoft_ =
      std::make_shared<ScriptedCalendarSource>(QStringLiteral("microsoft"), log_);
  std::shared_ptr<ScriptedCalendarSource> backend_ =
      std::make_shared<ScriptedCalendarSource>(QStringLiteral("backend"), log_);
  std::shared_ptr<ScriptedCalendarSource> local_ =
      std::make_shared<ScriptedCalendarSource>(QStringLiteral("local"), log_);
  std::unique_ptr<CalendarRepository> repository_;
  LocalPrefEntity pref_;
  QStringList notices_;

  const CalendarEntity gcal_ = makeCalendar(QStringLiteral("me@example.com"),
                                            QStringLiteral("me@example.com"), CalendarEntityType::google);
  const CalendarEntity gteam_ = makeCalendar(QStringLiteral("team@group.calendar.google.com"),
                                             QStringLiteral("me@example.com"), CalendarEntityType::google);
  const CalendarEntity mscal_ = makeCalendar(QStringLiteral("AAMkCal="), QStringLiteral("me@example.com"),
                                             CalendarEntityType::microsoft);
  const CalendarEntity stranger_ = makeCalendar(
      QStringLiteral("gone@example.com"), QStringLiteral("gone@example.com"), CalendarEntityType::google);
};

QStringList ids(const QList<CalendarEntity> &calendars) {
  QStringList out;
  for (const CalendarEntity &c : calendars)
    out << c.id;
  return out;
}

TEST_F(CalendarRepositoryTest, WindowReadGivesEachSourceOnlyTheCalendarsOfItsOwnAccounts) {
  // One address on two providers: each source gets only its provider's
  // calendars, and a calendar of an account no longer connected goes nowhere.
  const QDateTime from(QDate(2025, 9, 1), QTime(0, 0), QTimeZone::utc());
  const auto result = awaitTask(
      repository_->fetchEventLists({gcal_, mscal_, gteam_, stranger_}, from, from.addMonths(1), pref_));
  ASSERT_TRUE(result.isRight());
  EXPECT_EQ(ids(google_->calendarsAsked), (QStringList{gcal_.id, gteam_.id}));
  EXPECT_EQ(ids(microsoft_->calendarsAsked), QStringList{mscal_.id});
  EXPECT_TRUE(backend_->calendarsAsked.isEmpty());
  EXPECT_EQ(*log_, (QStringList{QStringLiteral("backend.fetch"), QStringLiteral("google.fetch"),
                                QStringLiteral("microsoft.fetch")}));
}

TEST_F(CalendarRepositoryTest, WindowReadMergesAnswersWithTheLaterSourceWinning) {
  google_->events.eventLists[QStringLiteral("shared")] = {makeEvent(QStringLiteral("g1"), gcal_)};
  google_->events.eventLists[gcal_.id] = {makeEvent(QStringLiteral("g2"), gcal_)};
  microsoft_->events.eventLists[QStringLiteral("shared")] = {makeEvent(QStringLiteral("m1"), mscal_)};
  const auto result = awaitTask(repository_->fetchEventLists({}, QDateTime(), QDateTime(), pref_));
  ASSERT_TRUE(result.isRight());
  const auto &lists = result.value().eventLists;
  ASSERT_EQ(lists.size(), 2);
  EXPECT_EQ(lists.value(QStringLiteral("shared")).front().eventId(), QStringLiteral("m1"));
  EXPECT_EQ(lists.value(gcal_.id).front().eventId(), QStringLiteral("g2"));
}

TEST_F(CalendarRepositoryTest, LocalReadAsksTheCacheAlone) {
  local_->events.eventLists[gcal_.id] = {makeEvent(QStringLiteral("cached"), gcal_)};
  const auto result = awaitTask(repository_->fetchEventLists({gcal_}, QDateTime(), QDateTime(), pref_, true));
  ASSERT_TRUE(result.isRight());
  EXPECT_EQ(result.value().eventLists.value(gcal_.id).size(), 1);
  EXPECT_EQ(*log_, QStringList{QStringLiteral("local.fetch")});
}

TEST_F(CalendarRepositoryTest, FailingSourceFailsTheWholeRead) {
  struct Case {
    const char *name;
    bool throws;
    bool local;
  };
  const Case cases[] = {{"refused", false, false}, {"thrown", true, false}, {"cache thrown", true, true}};
  for (const Case &c : cases) {
    auto &source = c.local ? local_ : microsoft_;
    source->failing.clear();
    source->throwing.clear();
    (c.throws ? source->throwing : source->failing) << QStringLiteral("fetch");
    google_->events.eventLists[gcal_.id] = {makeEvent(QStringLiteral("g"), gcal_)};
    const auto events =
        awaitTask(repository_->fetchEventLists({gcal_}, QDateTime(), QDateTime(), pref_, c.local));
    EXPECT_TRUE(events.isLeft()) << c.name;
    EXPECT_TRUE(events.isLeft() && events.failure().isBadRequest()) << c.name;
    source->throwing.clear();
    source->failing.clear();
  }
}

TEST_F(CalendarRepositoryTest, CalendarListsKeepBothProvidersOfOneAddress) {
  google_->lists[QStringLiteral("me@example.com")] = {gcal_, gteam_};
  microsoft_->lists[QStringLiteral("me@example.com")] = {mscal_};
  microsoft_->lists[QStringLiteral("work@example.com")] = {mscal_};
  const auto lists = awaitTask(repository_->fetchCalendarLists(pref_));
  ASSERT_TRUE(lists.isRight());
  EXPECT_EQ(lists.value().keys(),
            (QStringList{QStringLiteral("me@example.com"), QStringLiteral("work@example.com")}));
  EXPECT_EQ(ids(lists.value().value(QStringLiteral("me@example.com"))),
            (QStringList{gcal_.id, gteam_.id, mscal_.id}));
}

// Writes go to the event's own source and tell the widgets only after the
// source succeeded.
TEST_F(CalendarRepositoryTest, WritesGoToTheEventsSourceAndNoticeOnlySuccess) {
  struct Case {
    const char *name;
    const char *operation;
    bool microsoft;
    bool fails;
    QStringList log;
    QStringList notices;
  };
  const Case cases[] = {
      {"insert", "insert", false, false, {"google.insert:e"}, {"insert:e"}},
      {"update", "update", true, false, {"microsoft.update:e"}, {"update:e"}},
      {"delete", "delete", false, false, {"google.delete:e"}, {"delete:e"}},
      {"refused delete", "delete", true, true, {"microsoft.delete:e"}, {}},
      {"refused insert", "insert", false, true, {"google.insert:e"}, {}},
  };
  for (const Case &c : cases) {
    log_->clear();
    notices_.clear();
    auto &source = c.microsoft ? microsoft_ : google_;
    source->failing = c.fails ? QStringList{QLatin1String(c.operation)} : QStringList();
    const EventEntity event = makeEvent(QStringLiteral("e"), c.microsoft ? mscal_ : gcal_);
    const QString op = QLatin1String(c.operation);
    Result<std::optional<EventEntity>> answer =
        op == QLatin1String("insert")   ? awaitTask(repository_->insertCalendar(event, pref_))
        : op == QLatin1String("update") ? awaitTask(repository_->updateCalendar(event, event, pref_))
                                        : awaitTask(repository_->deleteCalendar(event, pref_));
    EXPECT_EQ(answer.isLeft(), c.fails) << c.name;
    EXPECT_EQ(*log_, c.log) << c.name;
    EXPECT_EQ(notices_, c.notices) << c.name;
    source->failing.clear();
  }
}

// A change of calendar is a copy under a fresh id in the new calendar, and
// the old event goes only once the copy exists.
TEST_F(CalendarRepositoryTest, MoveInsertsFirstAndDeletesOnlyAfterTheInsertWorked) {
  struct Case {
    const char *name;
    CalendarEntity to;
    QStringList failing; // on the target source
    QStringList originFailing;
    bool ok;
    QStringList log;
  };
  const Case cases[] = {
      {"within google", gteam_, {}, {}, true, {"google.insert:fresh-id", "google.delete:e"}},
      {"google to graph", mscal_, {}, {}, true, {"microsoft.insert:fresh-id", "google.delete:e"}},
      {"insert refused", mscal_, {"insert"}, {}, false, {"microsoft.insert:fresh-id"}},
      {"delete refused",
       mscal_,
       {},
       {"delete"},
       false,
       {"microsoft.insert:fresh-id", "google.delete:e", "microsoft.delete:fresh-id"}},
  };
  for (const Case &c : cases) {
    log_->clear();
    notices_.clear();
    auto &target = c.to.type == CalendarEntityType::microsoft ? microsoft_ : google_;
    target->failing = c.failing;
    google_->failing << c.originFailing;
    const EventEntity before = makeEvent(QStringLiteral("e"), gcal_);
    const EventEntity after = makeEvent(QStringLiteral("e"), c.to);
    const auto answer = awaitTask(repository_->updateCalendar(after, before, pref_));
    EXPECT_EQ(answer.isRight(), c.ok) << c.name;
    EXPECT_EQ(*log_, c.log) << c.name;
    EXPECT_EQ(notices_, c.ok ? QStringList{QStringLiteral("update:e")} : QStringList()) << c.name;
    if (c.ok) {
      ASSERT_TRUE(answer.value().has_value()) << c.name;
      EXPECT_EQ(answer.value()->eventId(), QStringLiteral("fresh-id")) << c.name;
      EXPECT_EQ(answer.value()->calendar(), c.to) << c.name;
    }
    google_->failing.clear();
    microsoft_->failing.clear();
  }
}

TEST_F(CalendarRepositoryTest, SameCalendarIdOnAnotherProviderIsAMove) {
  CalendarEntity twin = gcal_;
  twin.type = CalendarEntityType::microsoft;
  const auto answer = awaitTask(repository_->updateCalendar(makeEvent(QStringLiteral("e"), twin),
                                                            makeEvent(QStringLiteral("e"), gcal_), pref_));
  ASSERT_TRUE(answer.isRight());
  EXPECT_EQ(*log_,
            (QStringList{QStringLiteral("microsoft.insert:fresh-id"), QStringLiteral("google.delete:e")}));
}

TEST_F(CalendarRepositoryTest, LookupsPickTheSourceOfTheEventOrCalendar) {
  CalendarEntity untyped = gcal_;
  untyped.type.reset();
  awaitTask(repository_->fetchEventsByIds(untyped, {QStringLiteral("a"), QStringLiteral("b")}, pref_));
  awaitTask(repository_->fetchEventsByIds(mscal_, {QStringLiteral("c")}, pref_));
  EventEntityChanges occurrence;
  occurrence.recurringEventId = QStringLiteral("series");
  awaitTask(repository_->getInstnace(makeEvent(QStringLiteral("e"), gcal_).copyWith(occurrence), pref_,
                                     QDateTime()));
  awaitTask(repository_->getInstnace(makeEvent(QStringLiteral("master"), mscal_), pref_, QDateTime()));
  EXPECT_EQ(*log_, (QStringList{QStringLiteral("google.byIds:a,b"), QStringLiteral("microsoft.byIds:c"),
                                QStringLiteral("google.instance:series"),
                                QStringLiteral("microsoft.instance:master")}));
}

TEST_F(CalendarRepositoryTest, RemindersGoToEveryRemoteSource) {
  const auto saved = awaitTask(repository_->saveReminders(
      true, NotificationEntity(), {CalendarReminderEntity()}, QStringLiteral("user-1")));
  ASSERT_TRUE(saved.isRight());
  EXPECT_TRUE(saved.value());
  EXPECT_EQ(*log_, (QStringList{QStringLiteral("backend.reminders:1"), QStringLiteral("google.reminders:1"),
                                QStringLiteral("microsoft.reminders:1")}));
}

TEST_F(CalendarRepositoryTest, IntegrateRunsTheFlowOfTheNamedProvider) {
  microsoft_->account = account(QStringLiteral("new@example.com"), OAuthType::microsoft);
  const auto connected = awaitTask(repository_->integrate(OAuthType::microsoft));
  ASSERT_TRUE(connected.isRight());
  EXPECT_EQ(connected.value().email, QStringLiteral("new@example.com"));
  // Google's flow ends without an account; Slack has no calendar source.
  EXPECT_TRUE(awaitTask(repository_->integrate(OAuthType::google)).isLeft());
  EXPECT_TRUE(awaitTask(repository_->integrate(OAuthType::slack)).isLeft());
}

class RecordingChangeListener : public CalendarChangeListener {
public:
  QStringList attached;
  QCoro::Task<void> attach(QList<CalendarEntity> calendars, LocalPrefEntity, UserEntity user) override {
    attached << user.id + QLatin1Char(':') + ids(calendars).join(QLatin1Char(','));
    co_return;
  }
  QCoro::Task<void> detach(QList<CalendarEntity>, LocalPrefEntity) override { co_return; }
};

TEST_F(CalendarRepositoryTest, ChangeListenersOfEverySourceGetTheCalendars) {
  auto googleListener = std::make_shared<RecordingChangeListener>();
  auto backendListener = std::make_shared<RecordingChangeListener>();
  google_->setChangeListener(googleListener);
  backend_->setChangeListener(backendListener);
  UserEntity user;
  user.id = QStringLiteral("u1");
  repository_->attachCalendarChangeListener({gcal_, mscal_}, pref_, user);
  const QStringList expected{QStringLiteral("u1:") + gcal_.id + QLatin1Char(',') + mscal_.id};
  EXPECT_EQ(googleListener->attached, expected);
  EXPECT_EQ(backendListener->attached, expected);
}

TEST(CalendarChangeNotice, BodyCarriesTheEventsCacheForm) {
  const CalendarEntity calendar = makeCalendar(QStringLiteral("me@example.com"),
                                               QStringLiteral("me@example.com"), CalendarEntityType::google);
  const EventEntity event = makeEvent(QStringLiteral("e"), calendar);
  const Json body = eventChangeNoticeBody(std::nullopt, QStringLiteral("delete"), event);
  EXPECT_EQ(json::dump(body),
            json::dump(Json{
                {"userId", nullptr}, {"data", event.toJson()}, {"type", "event"}, {"action", "delete"}}));
}

} // namespace
} // namespace zarizo
