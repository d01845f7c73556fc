#include "features/task/presentation/screens/task_list_model.h"

#include "components/calendar/model/calendar_time_zone.h"
#include "config/core/global_notifiers.h"
#include "features/common/utils/date_format.h"

#include <QColor>
#include <QMultiHash>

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
  int index = -1; // of the task's record in the build's known tasks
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

// The list's order: that of taskSorter for any two tasks one group can hold
// (both with an edited start, or both without), made one order over the
// whole list. taskSorter alone is no order a sort can use: between a task
// with an edited start and one without it compares the last change, so a
// task of another group could put 3 PM before 9 AM on a day. Tasks without
// an edited start go first, as their Unscheduled group does, and a task
// without a creation time before those that have one.
int compareFacts(const Facts &a, const Facts &b) {
  if (a.done != b.done)
    return a.done ? 1 : -1;
  if (a.hasEdited != b.hasEdited)
    return a.hasEdited ? 1 : -1;
  if (a.hasEdited && a.edited != b.edited)
    return a.edited < b.edited ? -1 : 1;
  if (a.hasCreated != b.hasCreated)
    return a.hasCreated ? 1 : -1;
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

namespace {

// What one build knows of a task: the task shared with the items and what
// was read of it.
struct KnownTask {
  std::shared_ptr<const TaskEntity> task;
  bool listed = false; // neither cancelled nor a series master
  Facts facts;
  bool longTask = false;  // isLongDurationTask()
  bool spansDays = false; // grouped under each of its days
  QList<QDate> days;
  QString plainId; // the id outside a day
};

KnownTask readTask(std::shared_ptr<const TaskEntity> task, const QDate &today) {
  KnownTask k;
  k.task = std::move(task);
  const TaskEntity &t = *k.task;
  k.listed = t.status != TaskStatus::cancelled && !isSeriesMaster(t);
  if (!k.listed)
    return k;
  k.facts = factsOf(&t, today);
  k.longTask = t.isLongDurationTask();
  // Only a task of a day or more can be a long one.
  const bool maybeLong = t.editedEndTime && !t.isAllDay() && k.facts.startDay != t.editedEndDateOnly();
  k.spansDays = maybeLong && k.longTask;
  if (k.spansDays)
    k.days = t.editedDateOnlyList();
  k.plainId = t.getEditedUniqueId(std::nullopt);
  return k;
}

// A task read before is read again only when it changed; a zone-bound
// date-time also keeps its zone, since the days are read in the device's.
bool sameZone(const std::optional<QDateTime> &a, const std::optional<QDateTime> &b) {
  return !a || !b || a->timeSpec() != Qt::TimeZone || a->timeZone() == b->timeZone();
}
bool unchanged(const TaskEntity &was, const TaskEntity &now) {
  return was == now && sameZone(was.editedStartTime, now.editedStartTime) &&
         sameZone(was.editedEndTime, now.editedEndTime) && sameZone(was.storedStartAt, now.storedStartAt) &&
         sameZone(was.storedEndAt, now.storedEndAt);
}

} // namespace

struct TaskListCache::Data {
  std::vector<KnownTask> known;
  QDate today;
  bool signedIn = false;
  QByteArray zone;
  int reads = 0;
};

TaskListCache::TaskListCache() : d_(std::make_unique<Data>()) {}
TaskListCache::~TaskListCache() = default;
int TaskListCache::readTasks() const {
  return d_->reads;
}

namespace {

// The known tasks of this build, in the controller's order: each one kept
// from the last build where the task at its place, or of its id, is equal.
void knowTasks(TaskListCache::Data &d, const std::vector<TaskEntity> &tasks, const QDate &today) {
  const QByteArray zone = DeviceZone::zone().id();
  std::vector<KnownTask> was;
  if (d.today == today && d.signedIn == isSignedIn() && d.zone == zone)
    was = std::move(d.known);
  d.today = today;
  d.signedIn = isSignedIn();
  d.zone = zone;
  std::vector<KnownTask> now;
  now.reserve(tasks.size());
  std::optional<QMultiHash<QString, std::size_t>> byId;
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    const TaskEntity &t = tasks[i];
    KnownTask *kept = nullptr;
    const bool samePlace = i < was.size() && was[i].task && was[i].task->id == t.id;
    if (samePlace && unchanged(*was[i].task, t)) {
      kept = &was[i];
    } else if (!samePlace && !was.empty()) {
      // Tasks came or went before this one: look it up by id.
      if (!byId) {
        byId.emplace();
        byId->reserve(qsizetype(was.size()));
        for (std::size_t j = 0; j < was.size(); ++j)
          if (was[j].task)
            byId->insert(was[j].task->idText(), j);
      }
      for (auto it = byId->constFind(t.idText()); it != byId->cend() && it.key() == t.idText(); ++it)
        if (was[*it].task && unchanged(*was[*it].task, t)) {
          kept = &was[*it];
          break;
        }
    }
    if (kept) {
      now.push_back(std::move(*kept));
      kept->task.reset();
    } else {
      ++d.reads;
      now.push_back(readTask(std::make_shared<const TaskEntity>(t), today));
    }
  }
  for (std::size_t i = 0; i < now.size(); ++i) {
    now[i].facts.task = now[i].task.get();
    now[i].facts.index = int(i);
  }
  d.known = std::move(now);
}

} // namespace

TaskListItems buildTaskListItems(const TaskListInput &input) {
  TaskListItems out;
  TaskListCache::Data once;
  TaskListCache::Data &d = input.cache ? *input.cache->d_ : once;
  knowTasks(d, *input.tasksOnView, input.today);
  const std::vector<KnownTask> &known = d.known;
  std::vector<Facts> facts;
  facts.reserve(known.size());
  for (const KnownTask &k : known)
    if (k.listed)
      facts.push_back(k.facts);
  const std::vector<const Facts *> list = labelList(facts, input.label, input.completedOption, input.today);
  out.empty = list.empty();
  const auto idOf = [&known](const Facts *f, const std::optional<QDate> &date) {
    const KnownTask &k = known[std::size_t(f->index)];
    return k.longTask && date ? k.task->getEditedUniqueId(date->startOfDay()) : k.plainId;
  };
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
    std::vector<std::shared_ptr<const TaskEntity>> group;
    group.reserve(list.size());
    for (const Facts *f : list)
      group.push_back(known[std::size_t(f->index)].task);
    auto shared = std::make_shared<const std::vector<std::shared_ptr<const TaskEntity>>>(std::move(group));
    for (size_t i = 0; i < shared->size(); ++i) {
      TaskListItem item;
      item.kind = TaskListItemKind::task;
      item.task = (*shared)[i];
      item.id = idOf(list[i], input.today);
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
  std::vector<const Facts *> unscheduled, overdue;
  std::map<QDate, std::vector<const Facts *>> byDay;
  for (const Facts *f : list) {
    if (f->unscheduled) {
      unscheduled.push_back(f);
      continue;
    }
    if (f->overdue) {
      overdue.push_back(f);
      continue;
    }
    if (!f->hasEdited)
      continue;
    const KnownTask &k = known[std::size_t(f->index)];
    if (k.spansDays) {
      for (const QDate &day : k.days)
        byDay[day].push_back(f);
    } else {
      byDay[f->startDay].push_back(f);
    }
  }
  bool firstGroup = true;
  const auto addGroup = [&](TaskListGroupKind kind, const std::optional<QDate> &date,
                            const std::vector<const Facts *> &tasks) {
    std::vector<std::shared_ptr<const TaskEntity>> group;
    group.reserve(tasks.size());
    for (const Facts *f : tasks)
      group.push_back(known[std::size_t(f->index)].task);
    auto shared = std::make_shared<const std::vector<std::shared_ptr<const TaskEntity>>>(std::move(group));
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
    for (size_t i = 0; i < shared->size(); ++i) {
      TaskListItem item;
      item.kind = TaskListItemKind::task;
      item.task = (*shared)[i];
      item.id = idOf(tasks[i], date);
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
      static const std::vector<const Facts *> none;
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
