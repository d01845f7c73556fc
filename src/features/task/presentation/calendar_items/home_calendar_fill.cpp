#include "features/task/presentation/calendar_items/home_calendar_fill.h"

#include "features/task/presentation/calendar_items/event_backed_linked_event.h"
#include "features/task/presentation/calendar_items/task_item_source.h"

#include <QColor>
#include <QHash>
#include <QSet>

namespace zarizo {

namespace {

QString colorText(const std::optional<quint32> &color) {
  if (!color)
    return QString();
  return QColor::fromRgba(*color).name(QColor::HexRgb).toLower();
}

} // namespace

bool isEventOfConnectedAccount(const EventEntity &event, const QList<OAuthEntity> &accounts) {
  const QString mail = event.calendar().email.value_or(QString());
  for (const OAuthEntity &account : accounts) {
    if (account.email != mail)
      continue;
    if (account.type == OAuthType::google && event.type() == CalendarEntityType::google)
      return true;
    if (account.type == OAuthType::microsoft && event.type() == CalendarEntityType::microsoft)
      return true;
  }
  return false;
}

TaskEntity homeCalendarEventItem(const EventEntity &event) {
  TaskEntity item;
  item.linkedEvent = std::make_shared<EventBackedLinkedEvent>(event);
  return item;
}

std::vector<TaskEntity> homeCalendarItems(const HomeCalendarFillInput &input) {
  std::vector<TaskEntity> out;
  if (!input.prefs)
    return out;
  const LocalPrefEntity &prefs = *input.prefs;
  static const std::vector<TaskEntity> noTasks;
  static const std::vector<std::shared_ptr<const EventEntity>> noEvents;
  const std::vector<TaskEntity> &tasks = input.tasks ? *input.tasks : noTasks;
  const auto &events = input.events ? *input.events : noEvents;

  // The links of tasks that stand for an event, by the provider's event id.
  QHash<QString, const TaskEntity *> linkingTask;
  for (const TaskEntity &task : tasks)
    if (task.linkedEvent) {
      const QString id = task.linkedEvent->providerEventId();
      if (!linkingTask.contains(id))
        linkingTask.insert(id, &task);
    }

  const QStringList excludedList = prefs.prefInboxExcludedCalendarIds();
  const QSet<QString> excluded(excludedList.begin(), excludedList.end());
  const QList<OAuthEntity> accounts = prefs.calendarOAuths.value_or(QList<OAuthEntity>());
  out.reserve(events.size() + tasks.size());
  for (const auto &event : events) {
    if (!event || excluded.contains(event->calendarUniqueId()) ||
        !isEventOfConnectedAccount(*event, accounts))
      continue;
    TaskEntity item = homeCalendarEventItem(*event);
    if (const TaskEntity *task = linkingTask.value(event->eventId().value_or(QString()))) {
      item.linkedMails = task->linkedMails;
      item.linkedMessages = task->linkedMessages;
    }
    out.push_back(std::move(item));
  }

  if (!prefs.showTasksOnHomeTab.value_or(true))
    return out;
  const CompletedTaskOptionType completed =
      input.user ? input.user->completedTaskOptionType.value_or(CompletedTaskOptionType::show)
                 : CompletedTaskOptionType::show;
  const QStringList hiddenList = prefs.hiddenTaskColorsOnHomeTab.value_or(QStringList());
  QSet<QString> hidden;
  for (const QString &color : hiddenList)
    hidden.insert(color.toLower());
  for (const TaskEntity &task : tasks) {
    if (hidden.contains(colorText(task.storedBackgroundColor)))
      continue;
    // Drawn through its event item.
    if (task.id && task.linkedEvent)
      continue;
    if (completed != CompletedTaskOptionType::show && task.status == TaskStatus::done) {
      TaskChanges changes;
      changes.status = TaskStatus::cancelled;
      out.push_back(task.copyWith(changes));
      continue;
    }
    out.push_back(task);
  }
  return out;
}

} // namespace zarizo
