// The task detail pane's stores against the fake backend, signed in.
#include "features/task/application/task_world.h"
#include "features/task/presentation/screens/task_list_task_detail_screen.h"

#include "config/theme/theme_context.h"

namespace zarizo::test {
namespace {

class DetailPaneTest : public TaskWorld {
protected:
  void SetUp() override {
    TaskWorld::SetUp();
    ThemeContext::install();
    tabNotifier().setValue(TabType::task);
  }
  void TearDown() override {
    tabNotifier().setValue(TabType::home);
    TaskWorld::TearDown();
  }
  int taskWrites() const {
    int n = 0;
    for (const FakeRequest &r : fake_->requestsTo(QStringLiteral("/rest/v1/tasks")))
      if (r.method != "GET")
        ++n;
    return n;
  }
  void settle() {
    for (int i = 0; i < 30; ++i) {
      drainEvents();
      QTest::qWait(5);
    }
  }
  TaskEntity listed(const QString &id) {
    for (const TaskEntity &t : calendar_->tasks())
      if (t.idText() == id)
        return t;
    return {};
  }
};

TEST_F(DetailPaneTest, ABurstOfChangesStoresOnceFromACopyOfTheTask) {
  TaskEntity t = task(QStringLiteral("a"), at(2025, 12, 8, 9), at(2025, 12, 8, 10));
  t.excludedRecurrenceDate = makeSharedList(std::vector<QDateTime>{at(2025, 12, 1, 9)});
  t.storedBackgroundColor = 0xFFF44336;
  seed({t});
  makeCalendar();
  makeList();
  awaitTask(calendar_->load(false, Clock::instance().now()));
  TaskEntity shown = listed(QStringLiteral("a"));
  shown.editedStartTime = shown.startAt();
  shown.editedEndTime = shown.endAt();
  const int before = taskWrites();
  TaskListTaskDetailScreen pane(shown, {}, false);
  pane.setColor(QColor::fromRgba(0xFF4CAF50));
  clock_->advance(20);
  pane.setStartDateTime(at(2025, 12, 8, 11));
  clock_->advance(20);
  pane.setColor(QColor::fromRgba(0xFF2196F3));
  clock_->advance(60);
  settle();
  EXPECT_EQ(taskWrites() - before, 1);
  const TaskEntity stored = listed(QStringLiteral("a"));
  EXPECT_EQ(stored.startAt(), at(2025, 12, 8, 11));
  EXPECT_EQ(stored.endAt(), at(2025, 12, 8, 12));
  ASSERT_TRUE(stored.excludedRecurrenceDate);
  EXPECT_EQ(stored.excludedRecurrenceDate->size(), 1u);
}

TEST_F(DetailPaneTest, DeleteThenLeavingTheTabStoresNothingMore) {
  seed({task(QStringLiteral("b"), at(2025, 12, 8, 9), at(2025, 12, 8, 10))});
  makeCalendar();
  makeList();
  awaitTask(calendar_->load(false, Clock::instance().now()));
  TaskEntity shown = listed(QStringLiteral("b"));
  shown.editedStartTime = shown.startAt();
  shown.editedEndTime = shown.endAt();
  TaskListTaskDetailScreen pane(shown, {}, false);
  pane.setColor(QColor::fromRgba(0xFF4CAF50)); // a save is pending
  pane.deleteTask();
  settle();
  const int afterDelete = taskWrites();
  tabNotifier().setValue(TabType::mail);
  pane.close();
  clock_->advance(200);
  settle();
  EXPECT_EQ(taskWrites(), afterDelete);
  // The later close and tab switch did not bring the task back.
  EXPECT_FALSE(row(QStringLiteral("b")).has_value());
  EXPECT_FALSE(listed(QStringLiteral("b")).id.has_value());
}

TEST_F(DetailPaneTest, RepeatingChangesAreStoredOnceOnCloseOrTabSwitch) {
  seed({task(QStringLiteral("r"), at(2025, 12, 1, 9), at(2025, 12, 1, 10), "RRULE:FREQ=DAILY")});
  makeCalendar();
  makeList();
  awaitTask(calendar_->load(false, Clock::instance().now()));
  scope_ = RecurringTaskEditType::allTasks;
  for (const bool byTab : {false, true}) {
    TaskEntity occurrence = listed(QStringLiteral("r"));
    occurrence.editedStartTime = at(2025, 12, 8, 9);
    occurrence.editedEndTime = at(2025, 12, 8, 10);
    int closed = 0;
    const int before = taskWrites();
    {
      TaskListTaskDetailScreen pane(
          occurrence, [&] { ++closed; }, false);
      pane.setColor(QColor::fromRgba(byTab ? 0xFF4CAF50 : 0xFF2196F3));
      pane.setColor(QColor::fromRgba(byTab ? 0xFF009688 : 0xFF3F51B5));
      clock_->advance(200);
      settle();
      EXPECT_EQ(taskWrites(), before) << "collected until the pane is left";
      if (byTab)
        tabNotifier().setValue(TabType::mail);
      else
        pane.close();
      clock_->advance(400);
      settle();
    }
    EXPECT_EQ(taskWrites() - before, 1) << byTab;
    EXPECT_EQ(closed, byTab ? 0 : 1);
    tabNotifier().setValue(TabType::task);
  }
}

TEST_F(DetailPaneTest, OnlyWebLinksOpen) {
  struct Case {
    const char *url;
    bool opens;
  };
  const Case cases[] = {{"https://mail.google.com/mail/u/0/#inbox/1", true},
                        {"http://example.com/a", true},
                        {"file:///etc/passwd", false},
                        {"javascript:alert(1)", false},
                        {"slack://channel?id=1", false},
                        {"https://", false}};
  for (const Case &c : cases)
    EXPECT_EQ(TaskListTaskDetailScreen::isOpenableLink(QUrl(QString::fromLatin1(c.url))), c.opens) << c.url;
}

} // namespace
} // namespace zarizo::test
