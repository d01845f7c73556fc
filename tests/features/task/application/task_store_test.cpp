/*
 * Follows tasks between the controllers, the fake backend and the local cache, and checks how
 * cached text is read back. The tests on TaskStoreTest seed rows, load a controller or call
 * repository_ directly, and then compare what is shown, stored, cached and announced. Saves are
 * often started without being awaited, so that the list can be looked at while the request is
 * still on its way. The TaskCachedRowsTest cases need no world: they give text to
 * DbTaskDatasource::decodeTasks, in part to compare it with TaskEntity::fromJson on the parsed
 * tree.
 */
#include "task_world.h"

namespace zarizo::test {
namespace {

class TaskStoreTest : public TaskWorld {};

// Checks the stages of one save in order: the list at once, then the encrypted row, the plain
// cache, the toast and last the widget notice.
TEST_F(TaskStoreTest, CreatedTaskIsShownAtOnceThenStoredEncryptedThenCached) {
  CalendarTaskListController &calendar = makeCalendar();
  const TaskEntity created = task(QStringLiteral("new-1"), at(2025, 12, 8, 9), at(2025, 12, 8, 10));
  TaskUpsertOptions options;
  options.showToast = true;
  // Kept as a running task instead of being awaited, which gives the two checks below a moment
  // between the change on screen and the backend's answer.
  auto saving = TaskAction::upsertTask(CalendarTaskEditSourceType::fab, TabType::home, created, options);

  EXPECT_EQ(ids(calendar.tasks()), QStringList{QStringLiteral("new-1")})
      << "shown before the backend answers";
  EXPECT_TRUE(toasts_.isEmpty()) << "nothing is called saved before it is";
  awaitTask(std::move(saving));

  const auto stored = row(QStringLiteral("new-1"));
  ASSERT_TRUE(stored);
  const QString title = QString::fromStdString((*stored)["title"].get<std::string>());
  // The first check shows that the plain title is not what was stored, the second that the
  // passphrase brings it back unchanged.
  EXPECT_NE(title, QStringLiteral("Task new-1"));
  EXPECT_EQ(Utils::decryptSaltedAes(title, kTaskPassphrase), QStringLiteral("Task new-1"));
  EXPECT_EQ((*stored)["owner_id"], userId_.toStdString());

  const Json cache = cached(QStringLiteral("tasks_between_dates"));
  ASSERT_TRUE(cache.is_array());
  ASSERT_EQ(cache.size(), 1u);
  EXPECT_EQ(cache[0]["title"], "Task new-1") << "the cache holds the plain form";
  EXPECT_EQ(toasts_, QStringList{QString::fromLatin1(TaskActionTexts::created)});

  // The widget notice goes with the session token, so the server knows who.
  (void)QTest::qWaitFor([this] { return !notices_.empty(); }, 3000);
  ASSERT_EQ(notices_.size(), 1u);
  EXPECT_EQ(notices_[0].userId, std::optional<QString>(userId_));
  EXPECT_EQ(notices_[0].body["action"], "save");
  EXPECT_EQ(notices_[0].body["type"], "task");
  // The notice must not carry the plain title either.
  EXPECT_NE(notices_[0].body["data"]["title"], "Task new-1");
}

TEST_F(TaskStoreTest, FailedSaveRestoresTheListAndSaysSo) {
  CalendarTaskListController &calendar = makeCalendar();
  const TaskEntity before = task(QStringLiteral("old-1"), at(2025, 12, 9, 9), at(2025, 12, 9, 10));
  seed({before});
  awaitTask(calendar.load(false, Clock::instance().now()));
  ASSERT_EQ(ids(calendar.tasks()), QStringList{QStringLiteral("old-1")});

  // Scripted after the first load and for POST alone, so the single 500 answers the save and not
  // the read that fills the list.
  fake_->scriptOnce("POST", QStringLiteral("/rest/v1/tasks"),
                    FakeResponse::json(R"({"message":"boom"})", 500));
  TaskChanges moved;
  moved.startAt = at(2025, 12, 9, 11);
  moved.endAt = at(2025, 12, 9, 12);
  TaskUpsertOptions options;
  // The original and the edited copy both come from the list as shown, as they would in a drag.
  options.originalTask = calendar.tasks().front();
  options.showToast = true;
  awaitTask(TaskAction::upsertTask(CalendarTaskEditSourceType::drag, TabType::home,
                                   calendar.tasks().front().copyWith(moved), options));

  ASSERT_EQ(calendar.tasks().size(), 1u);
  // The drag showed 11:00 to 12:00; after the refusal the start must be 9:00 again.
  EXPECT_EQ(*calendar.tasks().front().startAt(), at(2025, 12, 9, 9)) << "the previous list is back";
  EXPECT_EQ(toasts_, QStringList{QString::fromLatin1(TaskActionTexts::saveFailed)});
  // Pending events run first, so a notice that was merely late would be seen before its absence is
  // checked.
  drainEvents();
  EXPECT_TRUE(notices_.empty()) << "a failed save tells no widget";
}

// Two saves on their way at once, answered in any order. A refused save
// takes back its own task only (to what the server last confirmed); the
// other save, whether still in flight or confirmed, keeps its change; and
// the cache only ever holds what the server confirmed, also after a later
// save.
TEST_F(TaskStoreTest, ARefusedSaveTakesBackItsOwnTaskOnly) {
  struct Case {
    const char *name;
    int refusals; // given to the requests in the order they arrive
  };
  const Case cases[] = {{"both refused", 2}, {"one refused, one accepted", 1}};
  // The test framework has already run SetUp for the first of the four passes. The later ones
  // rebuild the world by hand.
  bool fresh = true;
  for (const bool onCalendar : {true, false}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(onCalendar ? "calendar: " : "list: ") + c.name);
      if (!fresh) {
        TearDown();
        // The backend is replaced between TearDown and SetUp, so the new world connects to one
        // without rows or scripted answers from the pass before.
        fake_ = std::make_unique<FakeBackend>();
        SetUp();
      }
      fresh = false;
      // Tasks a and b are saved at the same time. Task c stays out of it at first and is used for
      // the later save.
      seed({task(QStringLiteral("a"), at(2025, 12, 9, 9), at(2025, 12, 9, 10)),
            task(QStringLiteral("b"), at(2025, 12, 9, 11), at(2025, 12, 9, 12)),
            task(QStringLiteral("c"), at(2025, 12, 9, 13), at(2025, 12, 9, 14))});
      // Both controllers are driven through their base class, so the same checks cover the
      // calendar and the list. Only the cache key differs.
      TaskControllerBase *controller = nullptr;
      QString cacheKey;
      if (onCalendar) {
        CalendarTaskListController &calendar = makeCalendar();
        awaitTask(calendar.load(false, Clock::instance().now()));
        controller = &calendar;
        cacheKey = QStringLiteral("tasks_between_dates");
      } else {
        TaskListController &list = makeList();
        awaitTask(list.refresh());
        controller = &list;
        cacheKey = QStringLiteral("tasks");
      }
      ASSERT_EQ(controller->tasks().size(), 3u);
      // Keyed by id, so the comparisons below do not depend on the order of the list.
      auto titles = [](const std::vector<TaskEntity> &list) {
        std::map<QString, QString> out;
        for (const TaskEntity &t : list)
          out[t.idText()] = t.storedTitle.value_or(QString());
        return out;
      };
      // Reads the cache again on every call, which lets the waits below poll it until the expected
      // titles appear.
      auto cachedTitles = [&] {
        std::map<QString, QString> out;
        for (const Json &row : cached(cacheKey))
          out[QString::fromStdString(row["id"].get<std::string>())] =
              QString::fromStdString(row["title"].get<std::string>());
        return out;
      };
      // Builds the edit on the task as it is shown now. The list is copied first, so the iterator
      // points into something that outlives the search.
      auto renamed = [&](const QString &id, const QString &title) {
        TaskChanges change;
        change.title = title;
        const std::vector<TaskEntity> now = controller->tasks();
        const TaskEntity shown =
            *std::find_if(now.begin(), now.end(), [&](const TaskEntity &t) { return t.idText() == id; });
        return shown.copyWith(change);
      };
      const FakeResponse refused = FakeResponse::json(R"({"message":"boom"})", 500);
      const QString path = QStringLiteral("/rest/v1/tasks");
      // The refusals are queued before either save starts, so they meet the first requests to
      // arrive, whichever task those belong to.
      for (int i = 0; i < c.refusals; ++i)
        fake_->scriptOnce("POST", path, refused);

      // Both edits are prepared before the first save begins, so neither is built on a list that
      // the other has changed.
      const TaskEntity a = renamed(QStringLiteral("a"), QStringLiteral("A changed"));
      const TaskEntity b = renamed(QStringLiteral("b"), QStringLiteral("B changed"));
      // Both saves are started before either is awaited. Awaiting the first here would put them
      // one after the other and lose the overlap this test is about.
      auto savingA = controller->saveTask(a, a, std::nullopt, std::nullopt);
      auto savingB = controller->saveTask(b, b, std::nullopt, std::nullopt);
      EXPECT_EQ(titles(controller->tasks())[QStringLiteral("a")], QStringLiteral("A changed"));
      EXPECT_EQ(titles(controller->tasks())[QStringLiteral("b")], QStringLiteral("B changed"));
      const bool savedA = awaitTask(std::move(savingA));
      const bool savedB = awaitTask(std::move(savingB));
      // Which request reached the server first is up to the network.
      ASSERT_EQ(int(!savedA) + int(!savedB), c.refusals);

      // The expectation follows the actual results: if a was refused and b accepted, it is "Task
      // a", "B changed" and "Task c".
      std::map<QString, QString> expected{
          {QStringLiteral("a"), savedA ? QStringLiteral("A changed") : QStringLiteral("Task a")},
          {QStringLiteral("b"), savedB ? QStringLiteral("B changed") : QStringLiteral("Task b")},
          {QStringLiteral("c"), QStringLiteral("Task c")}};
      EXPECT_EQ(titles(controller->tasks()), expected) << "shown";
      // The cache is written behind the save; wait for the newest list.
      (void)QTest::qWaitFor([&] { return cachedTitles() == expected; }, 3000);
      EXPECT_EQ(cachedTitles(), expected) << "cached";

      // A later save changes nothing of that.
      const TaskEntity later = renamed(QStringLiteral("c"), QStringLiteral("C changed"));
      // This save writes the cache once more. A refused title still held somewhere in the
      // controller would come back with it.
      EXPECT_TRUE(awaitTask(controller->saveTask(later, later, std::nullopt, std::nullopt)));
      expected[QStringLiteral("c")] = QStringLiteral("C changed");
      EXPECT_EQ(titles(controller->tasks()), expected) << "shown after a later save";
      (void)QTest::qWaitFor([&] { return cachedTitles() == expected; }, 3000);
      EXPECT_EQ(cachedTitles(), expected) << "cached after a later save";
    }
  }
}

TEST_F(TaskStoreTest, WindowReadsSendUtcBoundsAndAdmitOnlyTheWindow) {
  // The series starts on 3 November, before the window, but repeats weekly without an end, so it
  // has occurrences inside. The other two single tasks lie wholly outside.
  seed({task(QStringLiteral("inside"), at(2025, 12, 10, 9), at(2025, 12, 10, 10)),
        task(QStringLiteral("before"), at(2025, 10, 1, 9), at(2025, 10, 1, 10)),
        task(QStringLiteral("after"), at(2026, 3, 1, 9), at(2026, 3, 1, 10)),
        task(QStringLiteral("series"), at(2025, 11, 3, 9), at(2025, 11, 3, 10), "RRULE:FREQ=WEEKLY")});
  const QDateTime from = at(2025, 12, 1), to = at(2026, 1, 1);
  auto answer = awaitTask(repository_->fetchTasksBetweenDates(from, to, userId_));
  ASSERT_TRUE(answer.isRight());
  QStringList got = ids(answer.value());
  got.sort();
  EXPECT_EQ(got, (QStringList{QStringLiteral("inside"), QStringLiteral("series")}));

  // With both bounds given, fetchTasks returns the single task and leaves the series out, unlike
  // fetchTasksBetweenDates above.
  auto oneOff = awaitTask(repository_->fetchTasks(from, to, userId_));
  ASSERT_TRUE(oneOff.isRight());
  EXPECT_EQ(ids(oneOff.value()), QStringList{QStringLiteral("inside")});
  // The newest request belongs to the fetchTasks call just awaited, so no other read may be placed
  // between them.
  const FakeRequest last = fake_->requestsTo(QStringLiteral("/rest/v1/tasks")).back();
  // Decoded fully, so that characters escaped in the address, such as the colons in a time,
  // compare equal to the plain text.
  const QString query = last.query.toString(QUrl::FullyDecoded);
  EXPECT_TRUE(query.contains(QStringLiteral("start_at=gte.") + record_json::isoUtc(from)))
      << query.toStdString();
  EXPECT_TRUE(query.contains(QStringLiteral("start_at=lte.") + record_json::isoUtc(to)))
      << query.toStdString();
}

TEST_F(TaskStoreTest, FirstWindowJoinsOneOffRepeatingAndUnscheduledTasks) {
  seed({task(QStringLiteral("a-once"), at(2025, 12, 10, 9), at(2025, 12, 10, 10)),
        task(QStringLiteral("b-series"), at(2025, 11, 3, 9), at(2025, 11, 3, 10), "RRULE:FREQ=DAILY"),
        task(QStringLiteral("c-someday"), std::nullopt, std::nullopt)});
  // Without a lower bound the answer also takes in the series and the task that has no dates. The
  // ids are compared unsorted, so their order is checked too.
  auto answer = awaitTask(repository_->fetchTasks(std::nullopt, at(2026, 2, 1), userId_));
  ASSERT_TRUE(answer.isRight());
  EXPECT_EQ(ids(answer.value()),
            (QStringList{QStringLiteral("a-once"), QStringLiteral("b-series"), QStringLiteral("c-someday")}));

  // One failed read has to turn the whole answer into an error. A shorter list would look as if
  // tasks had been deleted.
  fake_->scriptOnce("GET", QStringLiteral("/rest/v1/tasks"),
                    FakeResponse::json(R"({"message":"down"})", 503));
  EXPECT_TRUE(awaitTask(repository_->fetchTasks(std::nullopt, at(2026, 2, 1), userId_)).isLeft());

  // Counts requests to every path, so a call to any other endpoint would be noticed as well.
  const auto before = fake_->requests().size();
  auto links = awaitTask(repository_->fetchLinkedTasksForInboxes({}, {}, userId_));
  ASSERT_TRUE(links.isRight());
  EXPECT_TRUE(links.value().empty());
  EXPECT_EQ(fake_->requests().size(), before) << "no keys, no call";
}

// One task has many fields filled in and the other has neither dates nor lists, so both present
// and absent values go through the round trip.
TEST_F(TaskStoreTest, CachedListsReadBackAsWritten) {
  TaskEntity rich = task(QStringLiteral("rich"), at(2025, 12, 8, 9), at(2025, 12, 8, 10),
                         "RRULE:FREQ=WEEKLY;COUNT=4;BYDAY=MO");
  rich.storedIsAllDay = false;
  rich.recurringTaskId = QStringLiteral("other");
  rich.status = TaskStatus::done;
  rich.excludedRecurrenceDate = makeSharedList<QDateTime>({at(2025, 12, 15, 9).toUTC()});
  rich.editedRecurrenceTaskIds = makeSharedList<QString>({QStringLiteral("x1")});
  // The second reminder has no method and no minutes, to check that empty entries survive and are
  // not dropped.
  rich.reminders = makeSharedList<TaskEventReminder>(
      {TaskEventReminder{QStringLiteral("popup"), 10}, TaskEventReminder{}});
  rich.storedBackgroundColor = 0xFF4CAF50;
  const Json event = Json::parse(
      R"({"calendarType":"google","googleEvent":{"id":"e1","summary":"Sync"},"calendar":{"id":"c1"}})");
  rich.linkedEvent = readTaskLinkedEvent(event);
  const TaskEntity bare = task(QStringLiteral("bare"), std::nullopt, std::nullopt);
  const std::vector<TaskEntity> read =
      DbTaskDatasource::decodeTasks(DbTaskDatasource::encodeTasks({rich, bare}));
  ASSERT_EQ(read.size(), 2u);
  // Compared as JSON because two readings with equal content do not compare equal as entities:
  // each has lists of its own.
  EXPECT_EQ(read[0].toJson(true), rich.toJson(true));
  EXPECT_EQ(read[0].linkedEvent->title(), std::optional<QString>(QStringLiteral("Sync")));
  // A task without reminders reads back with an empty array, not null.
  EXPECT_EQ(read[1].toJson(true)["reminders"], Json::array());
  // Two kinds of damage: an id that is not a string, and a single object where a list is needed.
  // Both must throw and not give back a partial list.
  EXPECT_ANY_THROW(DbTaskDatasource::decodeTasks(QStringLiteral("[{\"id\":3}]")));
  EXPECT_ANY_THROW(DbTaskDatasource::decodeTasks(QStringLiteral("{\"id\":\"x\"}")));
}

// Rows other writers left in the cache (older builds, other key orders,
// other date and colour forms) read the same from the cached text as from a
// parsed tree.
TEST(TaskCachedRowsTest, CachedTextReadsLikeTheTree) {
  // The rows mix forms on purpose: keys in another order, offsets and fractions of a second in
  // dates, nulls, a number among strings, colours with and without a hash sign or alpha, and
  // escaped characters in a title.
  const std::string text = R"([
    {"status":"done","id":"moved-keys","title":"Later","start_at":"2025-09-13T06:00:00+02:00",
     "end_at":"2025-09-13T07:30:00.250123Z","recurrence_end_at":"2025-09-13T07:30:00.250123Z",
     "background_color":"#ABCDEF","reminders":[{"minutes":10.0,"method":"email"},{}]},
    {"id":"sparse","owner_id":null,"start_at":"2025-09-13 09:00:00","excluded_recurrence_date":null,
     "edited_recurrence_task_ids":["a",7],"background_color":"4caf50","status":"someday"},
    {"id":"series","rrule":"RRULE:FREQ=WEEKLY;BYDAY=MO","start_at":"2025-09-08T07:00:00.000Z",
     "end_at":"2025-09-08T08:00:00.000Z","recurrence_end_at":"3000-01-01T00:00:00.000Z","is_all_day":false,
     "excluded_recurrence_date":["2025-09-15T07:00:00.000Z","2025-09-22T07:00:00.000Z"],
     "background_color":"#ff4caf50","title":"caf\u00e9 \"quoted\""},
    {"id":"same-dates","start_at":"2025-09-08T07:00:00.000Z","end_at":"2025-09-08T07:00:00.000Z",
     "recurrence_end_at":"3000-01-01T00:00:00.000Z","linked_mails":[],"linked_messages":[]}
  ])";
  const Json tree = Json::parse(text);
  const std::vector<TaskEntity> read = DbTaskDatasource::decodeTasks(QString::fromStdString(text));
  ASSERT_EQ(read.size(), tree.size());
  for (std::size_t i = 0; i < read.size(); ++i) {
    SCOPED_TRACE(i);
    // The tree reader serves as the reference. The checks after the loop pin down some values, so
    // that both paths being wrong in the same way would still show.
    const TaskEntity fromTree = TaskEntity::fromJson(tree[i], true);
    EXPECT_EQ(read[i].toJson(true), fromTree.toJson(true));
    EXPECT_EQ(read[i].storedStartAt, fromTree.storedStartAt);
    // QDateTime compares moments, so equal values may still differ in time zone. The local form
    // therefore needs a check of its own.
    if (read[i].storedStartAt) {
      EXPECT_EQ(read[i].storedStartAt->timeSpec(), Qt::LocalTime);
    }
  }
  // 06:00 at an offset of +02:00 is 04:00 in UTC.
  EXPECT_EQ(read[0].storedStartAt->toUTC(), QDateTime(QDate(2025, 9, 13), QTime(4, 0), QTimeZone::utc()));
  // Six digits carry no alpha, so full opacity is put in front: ABCDEF becomes FFABCDEF.
  EXPECT_EQ(*read[0].storedBackgroundColor, 0xFFABCDEFu);
  // Minutes written as 10.0 are accepted as the whole number 10.
  EXPECT_EQ(read[0].reminders->at(0).minutes, std::optional<int>(10));
  // The number 7 in a list of ids is read as the text "7" and does not fail the row.
  EXPECT_EQ(*read[1].editedRecurrenceTaskIds,
            (std::vector<QString>{QStringLiteral("a"), QStringLiteral("7")}));
  // An unknown status falls back to none, where an unreadable date or colour would fail the read.
  EXPECT_EQ(read[1].status, TaskStatus::none);
  EXPECT_EQ(read[2].excludedRecurrenceDate->size(), 2u);
  EXPECT_EQ(*read[2].storedTitle, QStringLiteral("caf\u00e9 \"quoted\""));
  EXPECT_FALSE(read[3] == TaskEntity::fromJson(tree[3], true)) << "every reading makes its own lists";
}

TEST(TaskCachedRowsTest, DamagedRowFailsTheReadOnBothPaths) {
  // Each row has one flaw in a single field, so a field whose check is lost shows up under its own
  // trace.
  const char *const rows[] = {
      R"({"id":3})",
      R"({"id":"x","start_at":"yesterday"})",
      R"({"id":"x","start_at":17})",
      R"({"id":"x","reminders":{}})",
      R"({"id":"x","reminders":[{"minutes":"ten"}]})",
      R"({"id":"x","is_all_day":"yes"})",
      R"({"id":"x","background_color":"#zzzzzz"})",
      R"({"id":"x","rrule":"FREQ=SOMETIMES"})",
      R"({"id":"x","linked_event":[]})",
  };
  for (const char *row : rows) {
    SCOPED_TRACE(row);
    // A good row comes first, to show that one bad row fails the whole list and that the rows
    // before it are not returned alone.
    const std::string list = std::string(R"([{"id":"fine"},)") + row + "]";
    EXPECT_ANY_THROW(DbTaskDatasource::decodeTasks(QString::fromStdString(list)));
    EXPECT_ANY_THROW(TaskEntity::fromJson(Json::parse(row), true));
  }
}

// A list long enough to be read in several slices side by side.
TEST(TaskCachedRowsTest, ALongListReadsInOrderAndFailsWithItsFirstBadRow) {
  constexpr int kRows = 4000;
  std::string text = "[";
  // The comma goes before each row but the first, and the ids count up with the position, so t0 to
  // t3999 reveal any slice put back in the wrong place.
  for (int i = 0; i < kRows; ++i)
    text += (i ? "," : "") + std::string(R"({"id":"t)") + std::to_string(i) +
            R"(","title":"Task","start_at":"2025-09-13T06:00:00.000Z","end_at":"2025-09-13T07:00:00.000Z"})";
  text += "]";
  const std::vector<TaskEntity> read = DbTaskDatasource::decodeTasks(QString::fromStdString(text));
  ASSERT_EQ(read.size(), std::size_t(kRows));
  // Stops at the first mismatch, which keeps one swapped slice from printing thousands of
  // failures.
  for (int i = 0; i < kRows; ++i)
    ASSERT_EQ(read[i].id, QStringLiteral("t%1").arg(i)) << i;

  // Bad rows late in the list, in different slices: the error is the first one's.
  const auto damaged = [&](std::initializer_list<std::pair<int, const char *>> rows) {
    Json list = Json::parse(text);
    for (const auto &[at, row] : rows)
      list[at] = Json::parse(row);
    try {
      DbTaskDatasource::decodeTasks(QString::fromStdString(list.dump()));
    } catch (const std::exception &e) {
      return std::string(e.what());
    }
    // A read that wrongly succeeds gives a text that matches neither error, so the comparisons
    // below fail plainly.
    return std::string("no error");
  };
  const char *badColour = R"({"id":"x","background_color":"#zzzzzz"})";
  const char *badDay = R"({"id":"x","is_all_day":"yes"})";
  // Each reference error comes from a list with a single bad row. The texts are compared with
  // errors from other positions, so they must not depend on the index.
  const std::string colourError = damaged({{3999, badColour}});
  const std::string dayError = damaged({{3999, badDay}});
  // If both kinds of damage gave the same text, the checks below could not tell which row was
  // reported.
  ASSERT_NE(colourError, dayError);
  // Row 2100 comes before 3500, so the colour error wins even if the slice with the later row
  // finishes first.
  EXPECT_EQ(damaged({{2100, badColour}, {3500, badDay}}), colourError);
  // Here the day error comes first. With the kinds swapped, a reader that simply preferred one
  // kind of error would fail one of the two checks.
  EXPECT_EQ(damaged({{1500, badDay}, {2600, badColour}}), dayError);
  // Two bad rows next to each other check the order for neighbours as well as for rows far apart.
  EXPECT_EQ(damaged({{3001, badDay}, {3002, badColour}}), dayError);
}

} // namespace
} // namespace zarizo::test

namespace zarizo::test {
namespace {

TEST_F(TaskStoreTest, LinkedTasksForInboxesAreTheSessionUsersOnlyWhateverIdIsGiven) {
  // Switches on the fake's answer for the procedure that is called below.
  fake_->serveTasksForInboxes();
  // Rows as the app writes them, one of them moved to another owner.
  LinkedMailEntity mail;
  mail.hostMail = QStringLiteral("ada@example.com");
  mail.messageId = QStringLiteral("m1");
  mail.threadId = QStringLiteral("m1");
  mail.date = at(2025, 12, 8, 9);
  TaskEntity mine = task(QStringLiteral("mine"), at(2025, 12, 8, 9), at(2025, 12, 8, 10));
  mine.linkedMails = makeSharedList(std::vector<LinkedMailEntity>{mail});
  // Saved through the repository, so the row in the fake has the stored form the app writes. The
  // copy made from it differs only in id and owner.
  ASSERT_TRUE(awaitTask(repository_->saveTask(mine)).isRight());
  BackendJson theirs = fake_->rows(QStringLiteral("tasks")).at(0);
  theirs["id"] = "theirs";
  // The linked mail stays the same in both rows, so the owner is all that can keep this one out of
  // the answer.
  theirs["owner_id"] = "someone-else";
  fake_->seedRows(QStringLiteral("tasks"), BackendJson::array({theirs}));
  // Even asked for another user, the procedure answers for the session.
  auto links = awaitTask(repository_->fetchLinkedTasksForInboxes({QStringLiteral("ada@example.com:m1")}, {},
                                                                 QStringLiteral("someone-else")));
  ASSERT_TRUE(links.isRight());
  // The question names the mail as host and message id joined by a colon, while the answer is
  // keyed by the id of the inbox row, which also has the kind and the provider in front.
  const QString rowId = QStringLiteral("mail_google_ada@example.com_m1");
  ASSERT_EQ(links.value().count(rowId), 1u);
  // Exactly one task: two would mean that the other owner's row was let in.
  ASSERT_EQ(links.value().at(rowId).size(), 1u);
  EXPECT_EQ(links.value().at(rowId)[0].id, std::optional<QString>(QStringLiteral("mine")));
  const auto calls = fake_->requestsTo(QStringLiteral("/rest/v1/rpc/get_tasks_for_inboxes"));
  ASSERT_EQ(calls.size(), 1u);
  // The id given by the caller is not sent along as uid, so the answer can rest on the session
  // alone.
  EXPECT_FALSE(calls[0].body.contains("\"uid\""));
}

} // namespace
} // namespace zarizo::test
