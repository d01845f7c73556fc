#include "features/task/presentation/screens/task_list_model.h"

#include "features/common/utils/date_format.h"

#include <QColor>

#include <algorithm>
#include <map>

namespace zarizo {

namespace TaskListMarkers {
QDate overdue() {
  return QDate(1000, 1, 1);
}
QDateTime overdueDateTime() {
  return overdue().startOfDay();
}
QDate unscheduled() {
  return QDate(5000, 1, 1);
}
} // namespace TaskListMarkers

namespace {

bool isDone(const TaskEntity &t) {
  return t.status == TaskStatus::done;
}

QDateTime changedAt(const TaskEntity &t) {
  return t.updatedAt ? *t.updatedAt : *t.createdAt;
}

int compare(const QDateTime &a, const QDateTime &b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

bool isSeriesMaster(const TaskEntity &t) {
  return t.rrule && !t.recurringTaskId;
}

void sortAscending(std::vector<TaskEntity> &list) {
  // Stable: tasks the sorter calls equal keep the controller's order.
  std::stable_sort(list.begin(), list.end(),
                   [](const TaskEntity &a, const TaskEntity &b) { return taskSorter(a, b) < 0; });
}

bool hasColor(const TaskEntity &t, const std::optional<QString> &hex) {
  const auto bg = t.backgroundColor();
  if (!bg || !hex)
    return false;
  return QColor::fromRgba(*bg).rgb() == QColor(*hex).rgb();
}

QString dayText(const QDateTime &t, const QDate &today) {
  if (t.date() == today)
    return QStringLiteral("Today");
  if (t.date() == today.addDays(-1))
    return QStringLiteral("Yesterday");
  return Utils::formatDatePattern(t, t.date().year() == today.year() ? QStringLiteral("MMM d")
                                                                     : QStringLiteral("MMM d, yyyy"));
}

} // namespace

int taskSorter(const TaskEntity &a, const TaskEntity &b) {
  if (isDone(a) && !isDone(b))
    return 1;
  if (!isDone(a) && isDone(b))
    return -1;
  if (!a.createdAt || !b.createdAt)
    return 0;
  if (a.editedStartTime && b.editedStartTime) {
    if (const int c = compare(*a.editedStartTime, *b.editedStartTime))
      return c;
  }
  return compare(changedAt(a), changedAt(b));
}

std::vector<TaskEntity> taskListBase(const std::vector<TaskEntity> &tasksOnView) {
  std::vector<TaskEntity> out;
  out.reserve(tasksOnView.size());
  for (const TaskEntity &t : tasksOnView)
    if (t.status != TaskStatus::cancelled && !isSeriesMaster(t))
      out.push_back(t);
  return out;
}

std::vector<TaskEntity> taskListForLabel(const std::vector<TaskEntity> &base, const TaskLabelEntity &label,
                                         CompletedTaskOptionType completedOption, const QDate &today) {
  const bool showCompleted = completedOption == CompletedTaskOptionType::show;
  std::vector<TaskEntity> out;
  const auto keepOpenOrShown = [&](const TaskEntity &t) {
    return t.status == TaskStatus::none || showCompleted;
  };
  switch (label.type) {
  case TaskLabelType::all:
  case TaskLabelType::color:
    for (const TaskEntity &t : base) {
      if (label.type == TaskLabelType::color && !hasColor(t, label.colorHex))
        continue;
      if (!keepOpenOrShown(t))
        continue;
      // A done task of a past day belongs to Completed only.
      if (showCompleted && t.status != TaskStatus::none && t.isOverdue())
        continue;
      out.push_back(t);
    }
    sortAscending(out);
    break;
  case TaskLabelType::today:
    for (const TaskEntity &t : base)
      if (t.status == TaskStatus::none && !t.isOverdue() && t.editedStartTime &&
          t.editedStartDateOnly() == today)
        out.push_back(t);
    sortAscending(out);
    break;
  case TaskLabelType::completed:
    for (const TaskEntity &t : base)
      if (isDone(t))
        out.push_back(t);
    std::stable_sort(out.begin(), out.end(),
                     [](const TaskEntity &a, const TaskEntity &b) { return taskSorter(b, a) < 0; });
    break;
  }
  return out;
}

int todayOpenTaskCount(const std::vector<TaskEntity> &tasksOnView, const QDate &today) {
  int n = 0;
  for (const TaskEntity &t : tasksOnView)
    if (t.status == TaskStatus::none && !isSeriesMaster(t) && !t.isOverdue() && t.editedStartTime &&
        t.editedStartDateOnly() == today)
      ++n;
  return n;
}

std::optional<QDate> TaskListItem::dragKey() const {
  if (group == TaskListGroupKind::unscheduled)
    return TaskListMarkers::unscheduled();
  return date;
}

TaskListItems buildTaskListItems(const TaskListInput &input) {
  TaskListItems out;
  const std::vector<TaskEntity> base = taskListBase(*input.tasksOnView);
  std::vector<TaskEntity> list = taskListForLabel(base, input.label, input.completedOption, input.today);
  out.empty = list.empty();

  const auto topAdd = [&] {
    TaskListItem item;
    item.kind = TaskListItemKind::topAdd;
    item.id = QStringLiteral("topAddTask");
    item.group = TaskListGroupKind::day;
    return item;
  };

  if (input.label.type == TaskLabelType::today || input.label.type == TaskLabelType::completed) {
    const bool completed = input.label.type == TaskLabelType::completed;
    if (list.empty()) {
      TaskListItem item;
      item.kind = TaskListItemKind::placeholder;
      item.id = QStringLiteral("placeholder");
      item.placeholderText =
          QString::fromLatin1(completed ? TaskListTexts::noCompletedTasks : TaskListTexts::noTasksToday);
      out.items.push_back(std::move(item));
      return out;
    }
    if (!completed)
      out.items.push_back(topAdd());
    auto shared = std::make_shared<const std::vector<TaskEntity>>(std::move(list));
    const QDateTime todayStart = input.today.startOfDay();
    for (size_t i = 0; i < shared->size(); ++i) {
      TaskListItem item;
      item.kind = TaskListItemKind::task;
      item.task = (*shared)[i];
      item.id = item.task->getEditedUniqueId(todayStart);
      item.group = completed ? TaskListGroupKind::completed : TaskListGroupKind::today;
      item.date = input.today;
      item.tasksOnSameDate = shared;
      item.isFirstInList = i == 0;
      out.items.push_back(std::move(item));
    }
    return out;
  }

  out.items.push_back(topAdd());
  // Each task goes to its groups once, so grouping costs one pass over the
  // tasks however many days are loaded.
  std::vector<TaskEntity> unscheduled, overdue;
  std::map<QDate, std::vector<TaskEntity>> byDay;
  for (const TaskEntity &t : list) {
    if (t.isUnscheduled()) {
      unscheduled.push_back(t);
      continue;
    }
    if (t.isOverdue()) {
      overdue.push_back(t);
      continue;
    }
    if (!t.editedStartTime)
      continue;
    if (t.isLongDurationTask()) {
      for (const QDate &d : t.editedDateOnlyList())
        byDay[d].push_back(t);
    } else {
      byDay[t.editedStartDateOnly()].push_back(t);
    }
  }
  bool firstGroup = true;
  const auto addGroup = [&](TaskListGroupKind kind, const std::optional<QDate> &date,
                            std::vector<TaskEntity> tasks) {
    auto shared = std::make_shared<const std::vector<TaskEntity>>(std::move(tasks));
    if (shared->empty()) {
      TaskListItem item;
      item.kind = TaskListItemKind::emptyDay;
      item.group = kind;
      item.date = date;
      item.id = date->startOfDay().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
      item.tasksOnSameDate = shared;
      item.isFirstInList = firstGroup;
      out.items.push_back(std::move(item));
    }
    const QDateTime at = date ? date->startOfDay() : QDateTime();
    for (size_t i = 0; i < shared->size(); ++i) {
      TaskListItem item;
      item.kind = TaskListItemKind::task;
      item.task = (*shared)[i];
      item.id = item.task->getEditedUniqueId(date ? std::optional<QDateTime>(at) : std::nullopt);
      item.group = kind;
      item.date = date;
      item.tasksOnSameDate = shared;
      item.isFirstInList = firstGroup && i == 0;
      item.hasNextInGroup = i + 1 < shared->size();
      out.items.push_back(std::move(item));
    }
    firstGroup = false;
  };
  for (const std::optional<QDate> &key : *input.dayKeys) {
    if (!key) {
      if (!unscheduled.empty())
        addGroup(TaskListGroupKind::unscheduled, std::nullopt, std::move(unscheduled));
    } else if (*key == TaskListMarkers::overdue()) {
      if (!overdue.empty())
        addGroup(TaskListGroupKind::overdue, TaskListMarkers::overdue(), std::move(overdue));
    } else {
      auto it = byDay.find(*key);
      addGroup(TaskListGroupKind::day, key,
               it == byDay.end() ? std::vector<TaskEntity>{} : std::move(it->second));
    }
  }
  return out;
}

std::optional<bool> taskListIsDropTarget(const std::optional<QDate> &hoverKey,
                                         const std::optional<QDate> &dragStartDate, TaskListGroupKind group,
                                         const std::optional<QDate> &rowKey) {
  if (!hoverKey)
    return std::nullopt;
  if (group == TaskListGroupKind::overdue)
    return false;
  if (dragStartDate && *dragStartDate == *hoverKey)
    return false;
  return rowKey && *rowKey == *hoverKey;
}

std::optional<QDate> taskListDragStartDate(const TaskListItem &item) {
  switch (item.group) {
  case TaskListGroupKind::unscheduled:
    return std::nullopt;
  case TaskListGroupKind::overdue:
    return item.task ? std::optional<QDate>(item.task->startDate().date()) : std::nullopt;
  default:
    return item.date;
  }
}

TaskMove moveTaskToDate(const TaskEntity &task, const std::optional<QDate> &target,
                        const std::optional<QDate> &dragStartDate, const std::optional<QString> &ownerId) {
  TaskMove move;
  const bool allDay = task.isAllDay();
  const QDateTime shownStart = task.editedStartTime.value_or(task.startDate());
  const QDateTime shownEnd = task.editedEndTime.value_or(task.endDate());
  move.selectedStart = shownStart;
  move.selectedEnd = task.editedEndTime ? *task.editedEndTime : (allDay ? shownEnd.addDays(1) : shownEnd);
  if (task.isUnscheduled()) {
    move.selectedStart.reset();
    move.selectedEnd.reset();
  }

  TaskEntity t = task;
  if (ownerId)
    t.ownerId = ownerId;
  t.storedTitle = task.title();
  t.doNotApplyDateOffset = true;
  if (!target) {
    t.storedStartAt.reset();
    t.storedEndAt.reset();
    t.editedStartTime.reset();
    t.editedEndTime.reset();
    move.task = std::move(t);
    return move;
  }
  QDateTime start, end;
  if (!task.startAt()) {
    start = target->startOfDay();
    end = target->addDays(1).startOfDay();
    t.storedIsAllDay = true;
  } else {
    const qint64 days = dragStartDate ? dragStartDate->daysTo(*target) : 0;
    // Whole calendar days: the wall-clock times stay across a daylight-saving change.
    start = shownStart.addDays(days);
    end = shownEnd.addDays(days);
    if (end < start)
      end = allDay ? start.date().addDays(1).startOfDay() : start;
    t.storedIsAllDay = allDay;
  }
  t.storedStartAt = start;
  t.storedEndAt = end;
  t.editedStartTime = start;
  t.editedEndTime = end;
  move.task = std::move(t);
  return move;
}

QString taskListDurationText(qint64 minutes) {
  QStringList parts;
  if (minutes / 60 >= 1)
    parts << QString::number(minutes / 60) + QLatin1Char('h');
  if (minutes % 60 >= 1)
    parts << QString::number(minutes % 60) + QLatin1Char('m');
  return parts.join(QLatin1Char(' '));
}

QString taskListTimeText(const TaskEntity &task, const QDateTime &now, int defaultDurationMinutes) {
  if (task.isUnscheduled())
    return {};
  const QDate today = now.date();
  const QDateTime start = task.editedStartTime.value_or(task.startDate());
  const QDateTime end = task.editedEndTime.value_or(task.endDate());
  const bool allDay = task.isAllDay();
  const qint64 minutes = start.msecsTo(end) / 60000;
  const bool isLong = minutes / 60 >= 24 && !allDay;
  const auto format = [&](const QDateTime &t) {
    if (allDay)
      return dayText(t, today);
    QString clock = Utils::formatDatePattern(t, t.time().minute() != 0 ? QStringLiteral("h:mm a")
                                                                       : QStringLiteral("h a"));
    if (minutes != defaultDurationMinutes && !isLong)
      clock += QStringLiteral(" (") + taskListDurationText(minutes) + QLatin1Char(')');
    return dayText(t, today) + QStringLiteral(", ") + clock;
  };
  if (isLong)
    return format(start) + QStringLiteral(" to ") + format(end);
  return format(start);
}

} // namespace zarizo
