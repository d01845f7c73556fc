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

// What the filters, the sorter and the groups ask of a task, read once:
// every look at a local date-time converts it through the zone, and a sort
// asks for each task many times.
struct Facts {
  const TaskEntity *task = nullptr;
  bool done = false;
  bool hasCreated = false;
  bool hasEdited = false;
  qint64 edited = 0;
  qint64 changed = 0;
  bool unscheduled = false;
  bool overdue = false;
  QDate startDay;
};

Facts factsOf(const TaskEntity *t, const QDate &today) {
  Facts f;
  f.task = t;
  f.done = isDone(*t);
  f.hasCreated = t->createdAt.has_value();
  f.hasEdited = t->editedStartTime.has_value();
  if (f.hasEdited)
    f.edited = deviceInstantMs(*t->editedStartTime);
  if (f.hasCreated)
    f.changed = deviceInstantMs(changedAt(*t));
  f.unscheduled = t->isUnscheduled();
  f.startDay = t->editedStartDateOnly();
  const QDate overdueDay = t->isAllDay() ? f.startDay : t->editedEndDateOnly();
  f.overdue = overdueDay < today;
  return f;
}

int compareFacts(const Facts &a, const Facts &b) {
  if (a.done != b.done)
    return a.done ? 1 : -1;
  if (!a.hasCreated || !b.hasCreated)
    return 0;
  if (a.hasEdited && b.hasEdited && a.edited != b.edited)
    return a.edited < b.edited ? -1 : 1;
  return a.changed < b.changed ? -1 : (a.changed > b.changed ? 1 : 0);
}

void sortFacts(std::vector<const Facts *> &list, bool descending) {
  // Stable: tasks the sorter calls equal keep the controller's order.
  std::stable_sort(list.begin(), list.end(), [descending](const Facts *a, const Facts *b) {
    return descending ? compareFacts(*b, *a) < 0 : compareFacts(*a, *b) < 0;
  });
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

namespace {

std::vector<const Facts *> labelList(const std::vector<Facts> &base, const TaskLabelEntity &label,
                                     CompletedTaskOptionType completedOption, const QDate &today) {
  const bool showCompleted = completedOption == CompletedTaskOptionType::show;
  std::vector<const Facts *> out;
  out.reserve(base.size());
  std::optional<QRgb> color;
  if (label.type == TaskLabelType::color && label.colorHex)
    color = QColor(*label.colorHex).rgb();
  switch (label.type) {
  case TaskLabelType::all:
  case TaskLabelType::color:
    for (const Facts &f : base) {
      const TaskEntity *t = f.task;
      if (label.type == TaskLabelType::color) {
        const auto bg = t->backgroundColor();
        if (!color || !bg || QColor::fromRgba(*bg).rgb() != *color)
          continue;
      }
      if (t->status != TaskStatus::none && !showCompleted)
        continue;
      // A done task of a past day belongs to Completed only.
      if (showCompleted && t->status != TaskStatus::none && f.overdue)
        continue;
      out.push_back(&f);
    }
    sortFacts(out, false);
    break;
  case TaskLabelType::today:
    for (const Facts &f : base)
      if (f.task->status == TaskStatus::none && !f.overdue && f.hasEdited && f.startDay == today)
        out.push_back(&f);
    sortFacts(out, false);
    break;
  case TaskLabelType::completed:
    for (const Facts &f : base)
      if (f.done)
        out.push_back(&f);
    sortFacts(out, true);
    break;
  }
  return out;
}

std::vector<Facts> baseFacts(const std::vector<const TaskEntity *> &tasks, const QDate &today) {
  std::vector<Facts> out;
  out.reserve(tasks.size());
  for (const TaskEntity *t : tasks)
    out.push_back(factsOf(t, today));
  return out;
}

std::vector<const TaskEntity *> basePointers(const std::vector<TaskEntity> &tasksOnView) {
  std::vector<const TaskEntity *> out;
  out.reserve(tasksOnView.size());
  for (const TaskEntity &t : tasksOnView)
    if (t.status != TaskStatus::cancelled && !isSeriesMaster(t))
      out.push_back(&t);
  return out;
}

} // namespace

std::vector<TaskEntity> taskListForLabel(const std::vector<TaskEntity> &base, const TaskLabelEntity &label,
                                         CompletedTaskOptionType completedOption, const QDate &today) {
  std::vector<const TaskEntity *> pointers;
  pointers.reserve(base.size());
  for (const TaskEntity &t : base)
    pointers.push_back(&t);
  const std::vector<Facts> facts = baseFacts(pointers, today);
  std::vector<TaskEntity> out;
  for (const Facts *f : labelList(facts, label, completedOption, today))
    out.push_back(*f->task);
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
  const std::vector<Facts> facts = baseFacts(basePointers(*input.tasksOnView), input.today);
  const std::vector<const Facts *> list = labelList(facts, input.label, input.completedOption, input.today);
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
    std::vector<TaskEntity> copies;
    copies.reserve(list.size());
    for (const Facts *f : list)
      copies.push_back(*f->task);
    auto shared = std::make_shared<const std::vector<TaskEntity>>(std::move(copies));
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
  std::vector<const TaskEntity *> unscheduled, overdue;
  std::map<QDate, std::vector<const TaskEntity *>> byDay;
  for (const Facts *f : list) {
    const TaskEntity *t = f->task;
    if (f->unscheduled) {
      unscheduled.push_back(t);
      continue;
    }
    if (f->overdue) {
      overdue.push_back(t);
      continue;
    }
    if (!f->hasEdited)
      continue;
    // Only a task of a day or more can be a long one.
    const bool maybeLong = t->editedEndTime && !t->isAllDay() && f->startDay != t->editedEndDateOnly();
    if (maybeLong && t->isLongDurationTask()) {
      for (const QDate &d : t->editedDateOnlyList())
        byDay[d].push_back(t);
    } else {
      byDay[f->startDay].push_back(t);
    }
  }
  bool firstGroup = true;
  const auto addGroup = [&](TaskListGroupKind kind, const std::optional<QDate> &date,
                            const std::vector<const TaskEntity *> &tasks) {
    std::vector<TaskEntity> copies;
    copies.reserve(tasks.size());
    for (const TaskEntity *t : tasks)
      copies.push_back(*t);
    auto shared = std::make_shared<const std::vector<TaskEntity>>(std::move(copies));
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
        addGroup(TaskListGroupKind::unscheduled, std::nullopt, unscheduled);
    } else if (*key == TaskListMarkers::overdue()) {
      if (!overdue.empty())
        addGroup(TaskListGroupKind::overdue, TaskListMarkers::overdue(), overdue);
    } else {
      auto it = byDay.find(*key);
      static const std::vector<const TaskEntity *> none;
      addGroup(TaskListGroupKind::day, key, it == byDay.end() ? none : it->second);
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
