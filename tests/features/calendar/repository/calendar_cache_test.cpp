// The data side end to end: the local cache over a real database, the
// Google source over the fake providers, the backend source over the fake
// backend.

#include "../infrastructure/calendar_test_support.h"
#include "config/core/first_frame_holds.h"
#include "config/database/local_db.h"
#include "features/calendar/infrastructure/db_calendar_datasource.h"
#include "features/calendar/infrastructure/google_calendar_datasource.h"
#include "features/calendar/infrastructure/supabase_calendar_datasource.h"
#include "features/calendar/repository/calendar_repository.h"
#include "features/task/infrastructure/supabase_task_datasource.h"
#include "platform/async/throttle.h"
#include "platform/backend/backend_client.h"
#include "platform/keyring/keyring.h"
#include "support/fake_backend/fake_backend.h"
#include "support/print_qstring.h"
#include "support/test_env.h"
#include "support/virtual_clock.h"

#include <QTest>
#include <QThreadPool>

namespace zarizo {
namespace {

class CalendarCacheTest : public test::CalendarSourceTest {
protected:
  CalendarCacheTest() {
    const QString folder = test::freshDir(QStringLiteral("calendar-cache"));
    keyring_ = std::make_shared<Keyring>(QStringLiteral("zarizo-test"), folder, Keyring::Backend::FileOnly);
    db_ = constructDb(folder, false, keyring_);
    LocalDb *db = db_.get();
    local_ = std::make_shared<DbCalendarDatasource>([db]() -> LocalDb & { return *db; });
    CalendarRepository::Sources sources;
    sources[DatasourceType::google] = std::make_shared<GoogleCalendarDatasource>(access_);
    sources[DatasourceType::supabase] = std::make_shared<SupabaseCalendarDatasource>();
    sources[DatasourceType::localStore] = local_;
    repository_ =
        std::make_unique<CalendarRepository>(std::move(sources), [](const QString &, const EventEntity &) {});
  }
  ~CalendarCacheTest() override {
    QThreadPool::globalInstance()->waitForDone();
    test::drainEvents();
    awaitTask(db_->flushCache());
  }

  void putRaw(const char *key, const QString &text) {
    awaitTask(db_->computeCacheWithDatabaseWithArg(cache::Entries{{QString::fromLatin1(key), text}}));
    landed();
  }
  // The cache writer queues its writes; reads see them once written.
  void landed() {
    QThreadPool::globalInstance()->waitForDone();
    test::drainEvents();
    awaitTask(db_->flushCache());
  }

  static Json googleItem(const QString &id) {
    Json e = test::googleEventSample();
    e["id"] = id.toStdString();
    e.erase("recurrence");
    return e;
  }

  std::shared_ptr<Keyring> keyring_;
  std::unique_ptr<LocalDb> db_;
  std::shared_ptr<DbCalendarDatasource> local_;
  std::unique_ptr<CalendarRepository> repository_;
  const CalendarEntity google_ = calendar(QStringLiteral("me@example.com"), CalendarEntityType::google);
  const CalendarEntity graph_ = calendar(QStringLiteral("AAMkCal="), CalendarEntityType::microsoft);
};

QStringList eventIds(const CalendarEventResultEntity &result) {
  QStringList out;
  for (const QList<EventEntity> &list : result.eventLists)
    for (const EventEntity &e : list)
      out << e.eventId().value_or(QString());
  return out;
}

TEST_F(CalendarCacheTest, CalendarsAndEventsComeBackAsTheyWereCached) {
  // First start: nothing cached reads as empty.
  EXPECT_TRUE(awaitTask(repository_->fetchCalendarLists(pref_, true)).value().isEmpty());
  EXPECT_TRUE(awaitTask(repository_->fetchEventLists({}, {}, {}, pref_, true)).value().eventLists.isEmpty());

  const CalendarListMap calendars{{QStringLiteral("me@example.com"), {google_, graph_}}};
  awaitTask(repository_->cacheCalendarLists(calendars));
  landed();
  EXPECT_EQ(awaitTask(repository_->fetchCalendarLists(pref_, true)).value(), calendars);

  const EventEntity a(GcalEvent::fromJson(googleItem(QStringLiteral("a"))), std::nullopt, google_,
                      CalendarEntityType::google);
  const EventEntity b(std::nullopt, OutlookEventEntity::fromJson(test::graphEventSample()), graph_,
                      CalendarEntityType::microsoft);
  awaitTask(repository_->cacheEventLists({a, b}));
  landed();
  const auto cached = awaitTask(repository_->fetchEventLists({}, {}, {}, pref_, true));
  ASSERT_TRUE(cached.isRight());
  EXPECT_EQ(cached.value().eventLists.value(google_.id), QList<EventEntity>{a});
  EXPECT_EQ(cached.value().eventLists.value(graph_.id), QList<EventEntity>{b});
  EXPECT_TRUE(cached.value().extra.isEmpty());
}

TEST_F(CalendarCacheTest, MalformedEntriesFailTheRead) {
  struct Case {
    const char *key;
    const char *text;
  };
  const Case cases[] = {{DbCalendarDatasource::calendarsKey, "{not json"},
                        {DbCalendarDatasource::calendarsKey, "[1, 2]"},
                        {DbCalendarDatasource::eventsKey, R"({"a": 1})"},
                        {DbCalendarDatasource::eventsKey, R"([{"calendarType": "google", "calendar": 3}])"}};
  for (const Case &c : cases) {
    putRaw(c.key, QString::fromUtf8(c.text));
    const bool calendars = QLatin1String(c.key) == QLatin1String(DbCalendarDatasource::calendarsKey);
    const bool failed = calendars ? awaitTask(repository_->fetchCalendarLists(pref_, true)).isLeft()
                                  : awaitTask(repository_->fetchEventLists({}, {}, {}, pref_, true)).isLeft();
    EXPECT_TRUE(failed) << c.text;
    if (calendars)
      continue;
    // Read at start, the same entry fails the fetch that takes it.
    FirstFrameHolds::reset();
    local_->startReadingEvents();
    EXPECT_TRUE(awaitTask(repository_->fetchEventLists({}, {}, {}, pref_, true)).isLeft()) << c.text;
  }
}

// The events read at start are what the next fetch gets, unless they were
// written since or the first frame is shown: then the fetch reads what is
// stored now. The stored list is replaced behind the data source after the
// start, so a fetch that read again shows "stored".
TEST_F(CalendarCacheTest, EventsReadAtStartAreTakenOnlyByTheStartsOwnFetch) {
  const auto eventNamed = [&](const char *id) {
    return EventEntity(GcalEvent::fromJson(googleItem(QString::fromLatin1(id))), std::nullopt, google_,
                       CalendarEntityType::google);
  };
  const auto store = [&](const char *id) {
    putRaw(DbCalendarDatasource::eventsKey, DbCalendarDatasource::encodeEvents({eventNamed(id)}));
  };
  enum class Between { nothing, written, firstFrameShown };
  struct Case {
    const char *name;
    Between between;
    const char *fetched;
  };
  const Case cases[] = {{"taken", Between::nothing, "started"},
                        {"written since", Between::written, "written"},
                        {"after the first frame", Between::firstFrameShown, "stored"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FirstFrameHolds::reset();
    store("started");
    local_->startReadingEvents();
    store("stored");
    if (c.between == Between::written) {
      awaitTask(repository_->cacheEventLists({eventNamed("written")}));
      landed();
    } else if (c.between == Between::firstFrameShown) {
      FirstFrameHolds::close();
    }
    const auto read = awaitTask(repository_->fetchEventLists({}, {}, {}, pref_, true));
    ASSERT_TRUE(read.isRight());
    EXPECT_EQ(eventIds(read.value()), QStringList{QString::fromLatin1(c.fetched)});
    // Taken once: the next fetch reads again.
    const auto again = awaitTask(repository_->fetchEventLists({}, {}, {}, pref_, true));
    ASSERT_TRUE(again.isRight());
    EXPECT_NE(eventIds(again.value()), QStringList{QStringLiteral("started")});
  }
  FirstFrameHolds::reset();
}

// What a window load sees: the cached list first, then the providers' list,
// which becomes the cached one.
TEST_F(CalendarCacheTest, WindowLoadPaintsFromCacheThenFromTheNetwork) {
  const EventEntity stale(GcalEvent::fromJson(googleItem(QStringLiteral("cached"))), std::nullopt, google_,
                          CalendarEntityType::google);
  awaitTask(repository_->cacheEventLists({stale}));
  landed();
  providers_.googleEvents[google_.id] << googleItem(QStringLiteral("fresh1"))
                                      << googleItem(QStringLiteral("fresh2"));

  const QDateTime from(QDate(2025, 9, 1), QTime(0, 0), QTimeZone::utc());
  const auto first = awaitTask(repository_->fetchEventLists({google_}, from, from.addMonths(1), pref_, true));
  ASSERT_TRUE(first.isRight());
  EXPECT_EQ(eventIds(first.value()), QStringList{QStringLiteral("cached")});
  EXPECT_TRUE(server_.requests().empty()) << "the cached read went to the network";

  const auto second = awaitTask(repository_->fetchEventLists({google_}, from, from.addMonths(1), pref_));
  ASSERT_TRUE(second.isRight()) << second.failure().messageText().toStdString();
  EXPECT_EQ(eventIds(second.value()), (QStringList{QStringLiteral("fresh1"), QStringLiteral("fresh2")}));

  awaitTask(repository_->cacheEventLists(second.value().eventLists.value(google_.id)));
  landed();
  const auto third = awaitTask(repository_->fetchEventLists({}, {}, {}, pref_, true));
  EXPECT_EQ(eventIds(third.value()), (QStringList{QStringLiteral("fresh1"), QStringLiteral("fresh2")}));
}

// The backend source: reminder rows through the shared writer, and the
// widget notice, against the fake backend.
class CalendarBackendTest : public ::testing::Test {
protected:
  void SetUp() override {
    Throttle::instance().clear();
    ReminderUploadWriter::instance().reset();
    fake_->defineTable(QStringLiteral("calendar_reminder"));
    fake_->onFunction(QStringLiteral("sendtaskoreventchangenotificationforwidgets"),
                      [this](const test::FakeCall &call) {
                        notices_.push_back(call);
                        return test::FakeResponse::json(R"({"ok":true})");
                      });
    BackendOptions options;
    options.url = fake_->url();
    options.anonKey = fake_->anonKey();
    BackendClient &client = BackendClient::initialize(options);
    awaitTask(client.waitUntilReady());
    fake_->createUser(QStringLiteral("ada@example.com"), QStringLiteral("Corr3ct-Horse-Battery"));
    auto session = awaitTask(client.auth().signInWithPassword(QStringLiteral("ada@example.com"),
                                                              QStringLiteral("Corr3ct-Horse-Battery")));
    ASSERT_TRUE(session.ok());
    userId_ = client.auth().currentUser()->id();
  }
  void TearDown() override {
    ReminderUploadWriter::instance().reset();
    Throttle::instance().clear();
    BackendClient::disposeInstance();
    test::drainEvents();
  }

  CalendarReminderEntity row(const char *id, const char *calendarId) const {
    CalendarReminderEntity r;
    r.id = QString::fromLatin1(id);
    r.userId = userId_;
    r.calendarId = QString::fromLatin1(calendarId);
    r.targetDateTime = QDateTime(QDate(2025, 12, 7), QTime(9, 0), QTimeZone::utc());
    return r;
  }

  test::ScopedVirtualClock clock_{1'765'000'000'000};
  std::unique_ptr<test::FakeBackend> fake_ = std::make_unique<test::FakeBackend>();
  std::vector<test::FakeCall> notices_;
  QString userId_;
};

TEST_F(CalendarBackendTest, RemindersReplaceTheRowsOfTheLinkedCalendarsOnly) {
  struct Case {
    const char *name;
    std::optional<QStringList> linked;
    QStringList stored;
  };
  // In turn against one table: the first two leave it as seeded.
  const Case cases[] = {
      {"absent", std::nullopt, {QStringLiteral("cal-old"), QStringLiteral("other-old")}},
      {"none linked", QStringList(), {QStringLiteral("cal-old"), QStringLiteral("other-old")}},
      {"linked", QStringList{QStringLiteral("cal-1")}, {QStringLiteral("other-old"), QStringLiteral("r1")}},
  };
  fake_->seedRows(QStringLiteral("calendar_reminder"),
                  BackendJson::array({row("cal-old", "cal-1").toJson(), row("other-old", "cal-2").toJson()}));
  for (const Case &c : cases) {
    NotificationEntity device;
    device.id = userId_ + QStringLiteral("-device-1");
    device.linkedGoogleCalendars = c.linked;
    SupabaseCalendarDatasource source;
    ASSERT_TRUE(awaitTask(source.saveReminders(true, device, {row("r1", "cal-1")}, userId_)).isRight())
        << c.name;
    ReminderUploadWriter &writer = ReminderUploadWriter::instance();
    (void)QTest::qWaitFor([&] { return writer.idle(); }, 3000);
    QStringList stored;
    for (const BackendJson &r : fake_->rows(QStringLiteral("calendar_reminder")))
      stored << QString::fromStdString(r["id"].get<std::string>());
    stored.sort();
    EXPECT_EQ(stored, c.stored) << c.name;
    writer.reset();
    Throttle::instance().clear();
  }
}

TEST_F(CalendarBackendTest, EventChangeNoticeNamesTheSignedInUser) {
  CalendarEntity calendar;
  calendar.id = QStringLiteral("me@example.com");
  calendar.email = calendar.id;
  const EventEntity event(GcalEvent::fromJson(test::googleEventSample()), std::nullopt, calendar,
                          CalendarEntityType::google);
  sendEventChangeNotice(QStringLiteral("insert"), event);
  (void)QTest::qWaitFor([&] { return !notices_.empty(); }, 3000);
  ASSERT_EQ(notices_.size(), 1u);
  EXPECT_EQ(notices_[0].body, eventChangeNoticeBody(userId_, QStringLiteral("insert"), event));
}

} // namespace
} // namespace zarizo
