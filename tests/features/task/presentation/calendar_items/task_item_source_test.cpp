// Tasks as the calendar engine reads them.
#include "components/calendar/model/appointment_ops.h"
#include "components/calendar/model/calendar_time_zone.h"
#include "config/core/global_notifiers.h"
#include "features/common/sample/sample_state.h"
#include "features/task/presentation/calendar_items/task_item_source.h"

#include <gtest/gtest.h>

namespace zarizo {
namespace {

class TaskItemSourceTest : public ::testing::Test {
protected:
  TaskItemSourceTest() : wasSignedIn_(authStateListenable().value()) { authStateListenable().setValue(true); }
  ~TaskItemSourceTest() override { authStateListenable().setValue(wasSignedIn_); }
  bool wasSignedIn_;
};

TaskEntity task(const char *id, std::optional<QString> title = std::nullopt) {
  TaskEntity t;
  t.id = QString::fromLatin1(id);
  t.storedTitle = std::move(title);
  t.storedStartAt = QDateTime(QDate(2025, 3, 5), QTime(9, 0));
  t.storedEndAt = QDateTime(QDate(2025, 3, 5), QTime(10, 0));
  return t;
}

std::shared_ptr<const TaskLinkedEvent> linkedEvent(std::optional<const char *> summary) {
  Json google{{"id", "ev1"},
              {"start", {{"dateTime", "2025-03-06T14:00:00Z"}}},
              {"end", {{"dateTime", "2025-03-06T15:00:00Z"}}},
              {"recurringEventId", "series"}};
  if (summary)
    google["summary"] = *summary;
  const EventEntity event(GcalEvent::fromJson(google), std::nullopt,
                          CalendarEntity::fromJson(Json{{"id", "cal"},
                                                        {"name", "Cal"},
                                                        {"email", "me@example.com"},
                                                        {"background_color", "#0078d4"},
                                                        {"foreground_color", ""},
                                                        {"type", "google"}}),
                          CalendarEntityType::google);
  return std::make_shared<RawTaskLinkedEvent>(event.toJson());
}

TEST_F(TaskItemSourceTest, FactsTable) {
  TaskEntity coloured = task("t2", QStringLiteral("Write"));
  coloured.storedBackgroundColor = 0xFF00FF00;
  coloured.status = TaskStatus::cancelled;
  TaskEntity linkedUntitled = task("t3", QStringLiteral("ignored"));
  linkedUntitled.linkedEvent = linkedEvent(std::nullopt);
  TaskEntity linkedTitled = task("t4");
  linkedTitled.linkedEvent = linkedEvent("Review");
  TaskItemSource source;
  source.setTasks({task("t1"), coloured, linkedUntitled, linkedTitled});
  EXPECT_EQ(source.subject(0), QStringLiteral("New Task"));
  EXPECT_EQ(source.color(0), 0xFFF44336u);
  EXPECT_EQ(source.itemId(0), QStringLiteral("t1"));
  EXPECT_FALSE(source.isCancelled(0));
  EXPECT_EQ(source.subject(1), QStringLiteral("Write"));
  EXPECT_EQ(source.color(1), 0xFF00FF00u);
  EXPECT_TRUE(source.isCancelled(1));
  EXPECT_EQ(source.subject(2), QStringLiteral("New Event"));
  EXPECT_EQ(source.subject(3), QStringLiteral("Review"));
  EXPECT_EQ(source.color(3), 0xFF0078D4u);
  EXPECT_EQ(source.seriesId(3), QStringLiteral("series"));
  // The linked event's unique id, without a position.
  EXPECT_EQ(source.itemId(3), EventEntity::fromJson(linkedTitled.linkedEvent->toJson()).uniqueId());
  EXPECT_FALSE(source.itemId(3).endsWith(QStringLiteral("_3")));
  EXPECT_EQ(source.getStartTime(3).toMSecsSinceEpoch(),
            QDateTime(QDate(2025, 3, 6), QTime(14, 0), Qt::UTC).toMSecsSinceEpoch());
  const ItemTieKeys keys = source.tieKeys(3);
  EXPECT_EQ(keys.kind, ItemTieKeys::Kind::task);
  EXPECT_TRUE(keys.hasLinkedEvent);
  EXPECT_EQ(source.tieKeys(1).status, 2);
}

TEST_F(TaskItemSourceTest, CancelledTasksGetNoColumn) {
  TaskEntity cancelled = task("c");
  cancelled.status = TaskStatus::cancelled;
  TaskItemSource source;
  source.setTasks({task("open"), cancelled});
  std::vector<CalendarItem> records = AppointmentOps::generateCalendarItems(source, QString());
  std::vector<CalendarItem> shown = AppointmentOps::getVisibleAppointments(
      WallTime::fromFields(2025, 3, 3), WallTime::fromFields(2025, 3, 9), records, QString(), false);
  ASSERT_EQ(shown.size(), 2u);
  PlacementList views;
  AppointmentOps::setAppointmentPositionAndMaxPosition(views, TimeSlotMetrics{}, CalendarView::week, shown);
  ASSERT_EQ(views.size(), 1u);
  EXPECT_EQ(views[0]->appointment->id, QStringLiteral("open"));
  EXPECT_EQ(views[0]->maxPositions, 1);
}

// Signed out, the item handed out for one drawn occurrence of a sample task
// shows the times of the tile it was taken from.
TEST(TaskItemSourceSignedOut, AnOccurrenceOfASampleTaskReadsTheTimesItIsDrawnAt) {
  const bool wasSignedIn = authStateListenable().value();
  authStateListenable().setValue(false);
  TaskEntity sample = task("s1", QStringLiteral("Review"));
  sample.storedStartAt = QDateTime(QDate(2025, 9, 13), QTime(15, 30));
  sample.storedEndAt = QDateTime(QDate(2025, 9, 13), QTime(16, 0));
  ASSERT_FALSE(sample.doNotApplyDateOffset);
  TaskItemSource source;
  source.setTasks({sample});
  const QDateTime drawnStart = source.getStartTime(0).addDays(2);
  const QDateTime drawnEnd = source.getEndTime(0).addDays(2);
  ASSERT_EQ(drawnStart.toLocalTime(),
            QDateTime(QDate(2025, 9, 13), QTime(15, 30)).addMSecs(dateOffset().count()).addDays(2));
  const Appointment occurrence(DeviceZone::wallClock(drawnStart), DeviceZone::wallClock(drawnEnd), false,
                               QStringLiteral("Review"));
  const TaskEntity *item = nullptr;
  const std::any held = source.itemFromAppointment(0, occurrence);
  item = std::any_cast<TaskEntity>(&held);
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(item->editedStartTime && item->startAt());
  EXPECT_EQ(item->editedStartTime->toLocalTime(), drawnStart.toLocalTime());
  // The time of day the popup and lists show is the drawn one.
  EXPECT_EQ(item->startAt()->toLocalTime().time(), drawnStart.toLocalTime().time());
  EXPECT_EQ(item->endAt()->toLocalTime().time(), drawnEnd.toLocalTime().time());
  authStateListenable().setValue(wasSignedIn);
}

} // namespace
} // namespace zarizo
