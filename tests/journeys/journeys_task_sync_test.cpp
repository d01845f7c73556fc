// A new user's repeating task on the home calendar and the task tab, and
// the task popup's lists, signed out on the sample data, in a real window.
#include "journey_world.h"

#include "components/calendar/model/item_layout.h"
#include "components/calendar/render/calendar_zoom.h"
#include "components/calendar/render/timed_item_layer.h"
#include "components/calendar/view/calendar_page.h"
#include "components/calendar/view/calendar_pager.h"
#include "components/calendar/view/zarizo_calendar.h"
#include "components/controls/anchored_popup/context_menu.h"
#include "config/core/asset_bundle.h"
#include "features/common/utils/audio_player.h"
#include "features/task/application/calendar_task_list_controller.h"
#include "features/task/application/task_list_controller.h"
#include "features/task/presentation/screens/task_calendar_screen.h"
#include "features/task/presentation/screens/task_calendar_tile.h"
#include "features/task/presentation/screens/task_list_element_widget.h"
#include "features/task/presentation/widgets/task_simple_create_widget.h"

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

namespace zarizo::test {
namespace {

const QString kStandUp = QStringLiteral("Morning stand-up notes");
const QString kStandUpId = QStringLiteral("sample-task-02");

class TaskSyncJourney : public Journey {
protected:
  TaskCalendarScreen *home() const { return window_->findChild<TaskCalendarScreen *>(); }
  static QDate dayOf(const WallTime &t) { return QDate(int(t.year()), t.month(), t.day()); }
  // The drawn stand-up tiles of the home calendar's page, by day.
  std::map<QDate, QRect> standUpTiles(bool visibleOnly = true) const {
    std::map<QDate, QRect> out;
    if (!home())
      return out;
    TimedItemLayer *layer = home()->calendar().pager().page(0)->itemLayer();
    if (!layer->layout())
      return out;
    for (const ItemPlacement *v : layer->layout()->views())
      if (!v->reusable && v->appointment && v->rect && v->rect->width() > 0 &&
          v->appointment->subject == kStandUp) {
        const QRect r(layer->mapTo(window_.get(), toWindow(*v->rect).topLeft()), toWindow(*v->rect).size());
        // Only a tile the user can see and click: the day's rows scroll.
        if (!visibleOnly || visibleArea().contains(r.center()))
          out[dayOf(v->appointment->actualStartTime)] = r;
      }
    return out;
  }
  QRect visibleArea() const {
    QWidget *calendar = home() ? home()->findChild<QWidget *>(QStringLiteral("TaskCalendar")) : nullptr;
    QWidget *rows =
        calendar ? calendar->findChild<QWidget *>(QStringLiteral("qt_scrollarea_viewport")) : nullptr;
    return rows ? QRect(rows->mapTo(window_.get(), QPoint(0, 0)), rows->size()) : QRect();
  }
  // The home calendar on the next week, whose days all lie after today, with
  // its stand-up tiles drawn.
  bool onNextWeek() {
    if (!waitFor([&] { return home() && home()->isVisible() && !standUpTiles(false).empty(); }, 15000))
      return false;
    QWidget *next = byName(QStringLiteral("TaskCalendarNextButton"));
    if (!next)
      return false;
    const QDate last = standUpTiles(false).rbegin()->first;
    click(next);
    if (!waitFor([&] {
          const std::map<QDate, QRect> now = standUpTiles(false);
          return !now.empty() && now.begin()->first > last;
        }))
      return false;
    // The rows open at the working day's start; the stand-up may lie below.
    QWidget *calendar = home()->findChild<QWidget *>(QStringLiteral("TaskCalendar"));
    QWidget *rows =
        calendar ? calendar->findChild<QWidget *>(QStringLiteral("qt_scrollarea_viewport")) : nullptr;
    auto *area = rows ? qobject_cast<QAbstractScrollArea *>(rows->parentWidget()) : nullptr;
    if (area && standUpTiles().empty()) {
      const int by = standUpTiles(false).begin()->second.center().y() - visibleArea().center().y();
      area->verticalScrollBar()->setValue(area->verticalScrollBar()->value() + by);
    }
    return waitFor([&] { return !standUpTiles().empty(); });
  }
  std::vector<TaskEntity> homeTasks() const {
    auto c = container_->readIfExists(calendarTaskListControllerProvider);
    return c ? c->tasks() : std::vector<TaskEntity>{};
  }
  // The status the home calendar's list gives the stand-up on a day: that
  // of its own row when the occurrence has one, else the series'.
  std::optional<TaskStatus> homeStatusOn(const QDate &day) const {
    for (const TaskEntity &t : homeTasks())
      if (t.recurringTaskId == kStandUpId && t.startAt() && t.startAt()->date() == day &&
          t.status != TaskStatus::cancelled)
        return t.status;
    for (const TaskEntity &t : homeTasks())
      if (t.idText() == kStandUpId)
        return t.status;
    return std::nullopt;
  }
  std::optional<TaskEntity> tabOccurrenceOn(const QDate &day) const {
    auto c = container_->readIfExists(taskListControllerProvider);
    if (!c)
      return std::nullopt;
    for (const TaskEntity &t : c->tasksOnView())
      if (t.recurringTaskId == kStandUpId && t.editedStartTime && t.editedStartTime->date() == day)
        return t;
    return std::nullopt;
  }
  bool showsFailure() const {
    return showsTextContaining(QStringLiteral("could not be changed")) ||
           showsTextContaining(QStringLiteral("could not be saved"));
  }
};

// Ticking a later occurrence of the sample repeating task on the home
// calendar marks that occurrence done and the task tab shows it so.
TEST_F(TaskSyncJourney, AnOccurrenceTickedOnHomeIsDoneOnTheTaskTab) {
  ASSERT_TRUE(onNextWeek()) << describe();
  const QDate today = Clock::instance().now().date();
  // A weekday from today on, as late in the week as the page shows.
  std::optional<QDate> day;
  QRect tile;
  for (const auto &[d, r] : standUpTiles())
    if (d >= today) {
      day = d;
      tile = r;
    }
  ASSERT_TRUE(day) << describe();
  ASSERT_EQ(homeStatusOn(*day), TaskStatus::none);

  // The tile's check box, where the tile draws it.
  std::optional<TaskEntity> series;
  for (const TaskEntity &t : homeTasks())
    if (t.idText() == kStandUpId)
      series = t;
  ASSERT_TRUE(series);
  const std::optional<TaskTileFacts> facts = taskTileFacts(*series, QDateTime(*day, QTime(12, 0)), false);
  ASSERT_TRUE(facts);
  const TaskTileLayout layout = taskTileLayout(*facts, QSizeF(tile.size()) / calendarZoom(), 1e6);
  ASSERT_TRUE(layout.checkbox) << "the tile shows no check box";
  // The completion sound is on (the default): the tick asks the shared
  // player for it. The file is pointed elsewhere, so no device is needed.
  AudioPlayer *player = Utils::player();
  ASSERT_NE(player, nullptr) << "the main screen made no audio player";
  QStringList asked;
  Utils::setAssetPathResolver([&asked](const QString &asset) {
    asked << asset;
    return QStringLiteral("/nonexistent/done-sound.mp3");
  });
  QSignalSpy failed(player, &AudioPlayer::playbackFailed);
  click(tile.topLeft() + (layout.checkbox->center() * calendarZoom()).toPoint());
  EXPECT_TRUE(waitFor([&] { return homeStatusOn(*day) == TaskStatus::done; })) << describe();
  EXPECT_TRUE(waitFor([&] { return failed.count() == 1; }));
  Utils::setAssetPathResolver([](const QString &path) { return AssetBundle::instance().filePath(path); });
  EXPECT_EQ(asked, QStringList{QStringLiteral("assets/sounds/task_complete.mp3")});
  EXPECT_FALSE(showsFailure()) << describe();

  openTab(TabType::task);
  ASSERT_TRUE(waitFor([&] { return tabOccurrenceOn(*day).has_value(); })) << describe();
  EXPECT_EQ(tabOccurrenceOn(*day)->status, TaskStatus::done) << "the task tab does not show the tick";

  screenshot(QStringLiteral("task-sync"));
}

// Escape in the task popup's start-time list closes the list; the popup
// stays, with what was typed in it.
TEST_F(TaskSyncJourney, EscapeInTheTaskPopupsTimeListClosesOnlyTheList) {
  ASSERT_TRUE(onNextWeek()) << describe();
  const QRect tile = standUpTiles().rbegin()->second;
  click(tile.center() + QPoint(tile.width() / 4, 0));
  TaskSimpleCreateWidget *popup = nullptr;
  ASSERT_TRUE(waitFor([&] { return (popup = window_->findChild<TaskSimpleCreateWidget *>()) != nullptr; }))
      << describe();
  if (!waitFor([&] { return focused() == popup->titleField(); }, 1500))
    click(popup->titleField());
  ASSERT_TRUE(waitFor([&] { return focused() == popup->titleField(); })) << describe();
  screenshot(QStringLiteral("task-popup-repeat"));
  key(Qt::Key_End);
  type(QStringLiteral(" today"));
  const QString typed = popup->titleField()->toPlainText();
  ASSERT_TRUE(typed.endsWith(QStringLiteral(" today"))) << typed.toStdString();

  const auto lists = [&] {
    return shown<ContextMenu>([&](ContextMenu *m) { return !m->isClosed(); }).size();
  };
  const auto before = lists();
  QWidget *startTime = byName(QStringLiteral("startTime"));
  ASSERT_NE(startTime, nullptr) << describe();
  click(startTime);
  ASSERT_TRUE(waitFor([&] { return lists() > before; })) << "the start-time list did not open" << describe();
  key(Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return lists() == before; })) << "Escape left the list open" << describe();
  QPointer<TaskSimpleCreateWidget> still(popup);
  settle(300);
  ASSERT_TRUE(still && still->isVisible()) << "Escape in the list closed the whole popup";
  EXPECT_EQ(still->titleField()->toPlainText(), typed) << "what was typed is gone";
  // The popup's own Escape is there again once the list is closed.
  key(Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return window_->findChild<TaskSimpleCreateWidget *>() == nullptr; }))
      << describe();
}

} // namespace
} // namespace zarizo::test
