#pragma once

#include "config/core/tab_type.h"
#include "features/task/presentation/screens/task_list_model.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace zarizo {

class ZarizoButton;

// What the list gives each row beyond its item.
struct TaskListElementParams {
  TabType tabType = TabType::task;
  TaskListItem item;
  TaskLabelType labelType = TaskLabelType::all;
  bool showAddTask = false;
  bool isSelected = false;
  bool hideFooter = false;
  // Null: no drag under way.
  std::optional<bool> isDropTarget;
  // The user's default task length, for the time text.
  int defaultDurationMinutes = 60;
  std::function<void()> onTap;
  std::function<void(const std::optional<QDateTime> &)> onAddTask;
  // The one inline add row, shown as footer while showAddTask; the row
  // hands it back (hidden, parented to addTaskHome) when it goes.
  QPointer<QWidget> addTaskWidget;
  QPointer<QWidget> addTaskHome;
  // Drag between day groups (group lists only).
  bool draggable = false;
  std::function<void()> onDragStarted;
  std::function<void()> onDragHover;
  std::function<void(const TaskEntity &)> onDrop;
  std::function<void()> onDragEnded;
};

class TaskListTaskRow;

// One entry of the task list: the group's header when it is the first,
// the task row, and the group's footer ("Add task" or the inline add row)
// when it is the last. An entry without a task is an empty day.
class TaskListElementWidget : public QWidget {
  Q_OBJECT
public:
  explicit TaskListElementWidget(TaskListElementParams params, QWidget *parent = nullptr);
  ~TaskListElementWidget() override;

  const TaskListElementParams &params() const { return params_; }
  // The drop highlight changes without a rebuild, so a drag keeps its source.
  void setDropTarget(std::optional<bool> isDropTarget);

  bool isFirstTaskInGroup() const;
  bool isLastTaskInGroup() const;
  bool showUnscheduledHeader() const;
  bool showOverdueHeader() const;
  bool showCompletedHeader() const;
  bool showDateHeader() const;
  bool showFooter() const;
  bool showTimeString() const;

  QWidget *checkBox() const;
  QWidget *taskRow() const;
  QWidget *footer() const { return footer_; }
  QString headerText() const;
  QString timeText() const;

  // The check box's click: once per 200 ms per task.
  void toggleStatus();

  // "task_list_element_widget.checkbox_button.<uniqueId>.<done>".
  static QString checkBoxKey(const TaskEntity &task);
  // The drag's chip: check box and title.
  static QPixmap dragChip(const TaskEntity &task, qreal dpr);

protected:
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dragMoveEvent(QDragMoveEvent *event) override;
  void dropEvent(QDropEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

private:
  void buildHeader(QVBoxLayout *column);
  void applyHighlight();
  QWidget *divider(bool tinted);

  TaskListElementParams params_;
  QWidget *header_ = nullptr;
  TaskListTaskRow *row_ = nullptr;
  QWidget *divider_ = nullptr;
  QWidget *footer_ = nullptr;
};

} // namespace zarizo
