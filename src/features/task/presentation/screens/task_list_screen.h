#pragma once

#include "features/task/presentation/screens/task_list_model.h"
#include "platform/async/clock.h"
#include "platform/state/notifier.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zarizo {

class KeyboardShortcut;
class ListDetailLayout;
class TaskListAddTaskWidget;
class TaskListController;
class TaskListElementWidget;
class ForegroundWatcher;
class QLabelHolder;

// What the task tab host gives its list.
struct TaskListScreenParams {
  // The one inline add row, owned by the host.
  QPointer<TaskListAddTaskWidget> addTaskWidget;
  std::function<std::optional<QDateTime>()> addTaskDate;
  std::function<void(const std::optional<QDateTime> &)> setDateOnAddTask;
  std::function<void(const std::optional<QString> &)> openDetails;
  std::function<void()> closeDetails;
};

// The task tab's list of the current label beside the selected task's
// details: day groups with drag between them for All Tasks and colours, one
// list for Today and Completed, the inline add row, paging and refreshes.
class TaskListScreen : public QWidget {
  Q_OBJECT
public:
  TaskListScreen(std::shared_ptr<TaskListController> controller, TaskListScreenParams params,
                 QWidget *parent = nullptr);
  ~TaskListScreen() override;

  ListDetailLayout *flow() const { return flow_; }
  const TaskListItems &items() const { return items_; }
  // Builds the items from the controller again and hands them to the flow
  // (deferred while a drag runs, so its source row stays).
  void rebuild();
  // Scrolls the list so that a widget inside one of its rows is in view.
  void bringIntoView(QWidget *inner);

  void openDetails(const TaskEntity &task, const std::optional<QDate> &date);
  void closeAddTaskWidget();
  // Moves a dropped task onto target (none: Unscheduled).
  QCoro::Task<void> moveTaskDate(std::optional<QDate> target, TaskEntity task);
  void scheduleHourlyRefresh();

  // Drag state, driven by the rows.
  void onDragStarted(const TaskListItem &item);
  void onDragHover(const TaskListItem &item);
  void onDragEnded();
  const std::optional<QDate> &dragHoverDate() const { return dragHoverDate_; }
  const std::optional<QDate> &dragStartDate() const { return dragStartDate_; }
  bool focusTitleOnOpen() const { return focusTitleOnOpen_; }
  double detailsWidth() const { return detailsWidth_; }

  // The shown rows of the list (built ones only).
  std::vector<TaskListElementWidget *> shownRows() const;
  TaskListElementWidget *rowFor(const QString &itemId) const;

  // The details of an item; the host's hook for the detail pane.
  using DetailsBuilder =
      std::function<QWidget *(const TaskEntity &task, const QString &itemId, bool autofocusTitle,
                              std::function<void()> onClose, QWidget *parent)>;
  static void setDetailsBuilder(DetailsBuilder builder);

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  QWidget *buildRow(size_t index, bool selected);
  QWidget *topAddTaskWidget(bool selected);
  void applyHighlight();
  void refresh();
  bool isGroupLabel() const;
  CompletedTaskOptionType completedOption() const;
  // Up and Down open the task after or before the open one (or the one
  // last open once its pane is closed), Enter opens that one again.
  bool onListKey(bool up, bool down, bool enter);
  void openItem(const QString &itemId);

  std::shared_ptr<TaskListController> controller_;
  TaskListScreenParams params_;
  ListDetailLayout *flow_ = nullptr;
  QWidget *placeholder_ = nullptr;
  TaskListItems items_;
  // What the builds of the list keep between changes.
  TaskListCache cache_;
  double detailsWidth_ = 280;
  std::optional<QDate> dragHoverDate_;
  std::optional<QDate> dragStartDate_;
  bool dragging_ = false;
  bool rebuildPending_ = false;
  std::optional<std::pair<std::optional<QDate>, TaskEntity>> pendingDrop_;
  bool focusTitleOnOpen_ = false;
  std::optional<QString> lastOpenedId_;
  KeyboardShortcut *keys_ = nullptr;
  std::optional<Clock::TimerId> resizeTimer_;
  std::optional<Clock::TimerId> firstHourTimer_;
  std::unique_ptr<PeriodicTimer> hourly_;
  ForegroundWatcher *foreground_ = nullptr;
  std::vector<Subscription> subscriptions_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace zarizo
