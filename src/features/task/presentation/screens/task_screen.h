#pragma once

#include "components/controls/side_pane/side_pane.h"
#include "components/controls/side_pane/side_pane_scaffold.h"
#include "features/auth/domain/user_entity_types.h"
#include "features/common/task_domain/task_types.h"
#include "platform/async/clock.h"
#include "platform/state/notifier.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

namespace zarizo {

class SidePaneScaffold;
class TaskListAddTaskWidget;
class TaskListController;
class TaskListScreen;
struct TaskEntity;

// The task tab's label list: All Tasks, Today (with its count of open
// tasks), Completed (unless completed tasks are deleted) and one compact
// entry per colour that open tasks carry.
class TaskSideBar : public SidePane {
  Q_OBJECT
public:
  TaskSideBar(QString selectedRoute, double width, std::function<void(const SidePaneItem &)> onSelected,
              QWidget *parent = nullptr);
  // The entries for these labels and tasks.
  static std::vector<SidePaneItem> entries(const std::vector<TaskLabelEntity> &labels,
                                           const std::vector<TaskEntity> &tasksOnView,
                                           CompletedTaskOptionType completedOption, const QDate &today);
  void setEntries(std::vector<SidePaneItem> items);
};

// The task tab: the label side bar and the task list with its detail pane.
// Owns what the list, its rows and the add row share: where the one add
// row is open, and the opening and closing of the details.
class TaskScreen : public QWidget {
  Q_OBJECT
public:
  explicit TaskScreen(QWidget *parent = nullptr);
  ~TaskScreen() override;

  // Opens the add row in the group of date (the marker day: at the top),
  // or closes it with none.
  void setDateOnAddTask(const std::optional<QDateTime> &date);
  void openDetails(const std::optional<QString> &id);
  void closeDetails();
  void tabNotifierListener();

  const std::optional<QDateTime> &addTaskDate() const { return addTaskDate_; }
  double sidebarWidth() const { return sidebarWidth_; }
  TaskSideBar *sideBar() const { return sideBar_; }
  TaskListScreen *listScreen() const { return list_; }
  TaskListAddTaskWidget *addTaskWidget() const { return addRow_; }
  SidePaneScaffold *scaffold() const { return scaffold_; }
  std::shared_ptr<TaskListController> controller() const { return controller_; }

  // The usage event and label change of a chosen entry.
  void onLabelSelected(const SidePaneItem &item);

private:
  void refreshSideBar();
  void buildScaffold();
  void onSidebarResize(double width);

  std::shared_ptr<TaskListController> controller_;
  double sidebarWidth_ = 180;
  std::optional<Clock::TimerId> resizeTimer_;
  std::optional<QDateTime> addTaskDate_;
  QPointer<TaskListAddTaskWidget> addRow_;
  QPointer<TaskSideBar> sideBar_;
  TaskListScreen *list_ = nullptr;
  QPointer<SidePaneScaffold> scaffold_;
  std::vector<Subscription> subscriptions_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace zarizo
