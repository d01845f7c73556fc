/*
 * Carries a create, edit, delete or status toggle from a screen to a task list controller, then
 * tells the user the outcome by toast. A save with both a start and an end prefers the home
 * calendar's controller; one that lacks either goes to the task tab's. Everything outside is
 * reached through one shared table of replaceable functions. Undo and retry buttons call the same
 * functions again with captured copies of the task, so an undo is an ordinary write that can
 * itself be refused.
 */
#include "features/task/application/task_action.h"

#include "config/core/providers.h"
#include "features/auth/application/auth_controller.h"
#include "features/auth/domain/fake_user.h"
#include "features/common/sample/onboarding_task_content.h"
#include "features/common/utils/audio_player.h"
#include "features/common/utils/toast_service.h"
#include "features/task/application/calendar_task_list_controller.h"
#include "features/task/application/task_list_controller.h"
#include "platform/async/clock.h"

namespace zarizo {

namespace {
// The container is looked up at each call rather than captured here, so the table stays usable
// when the current container changes. The controller lookups give null when there is no container
// or the controller has not been created yet; callers test for that.
TaskActionServices defaultServices() {
  TaskActionServices s;
  s.taskListController = []() -> TaskListController * {
    ProviderContainer *c = currentContainer();
    return c ? c->readIfExists(taskListControllerProvider).get() : nullptr;
  };
  s.calendarTaskListController = []() -> CalendarTaskListController * {
    ProviderContainer *c = currentContainer();
    return c ? c->readIfExists(calendarTaskListControllerProvider).get() : nullptr;
  };
  s.user = []() -> UserEntity {
    if (ProviderContainer *c = currentContainer())
      if (auto auth = c->readIfExists(authControllerProvider))
        return auth->state();
    return fakeUser();
  };
  s.showToast = [](const QString &message, std::function<void()> undo) {
    std::vector<ToastButton> buttons;
    // An empty undo gives a toast without a button, which the failure messages below rely on by
    // passing {}.
    if (undo)
      buttons.push_back(ToastButton::undo([undo](const ToastModel &) { undo(); }));
    Utils::showToast(ToastModel::text(message, std::move(buttons)));
  };
  s.showActionToast = [](const QString &message, const QString &action, std::function<void()> onAction) {
    // Styled as the undo button, with the caller's word on it.
    ToastButton button = ToastButton::undo([onAction](const ToastModel &) {
      if (onAction)
        onAction();
    });
    button.text = action;
    std::vector<ToastButton> buttons{button};
    Utils::showToast(ToastModel::text(message, std::move(buttons)));
  };
  s.playTaskDoneSound = [] { Utils::playTaskDoneSound(); };
  // The link hooks start as functions that do nothing rather than as empty ones, because the
  // callers invoke them without a test.
  s.upsertLinkedTaskForInbox = [](const TaskEntity &) {};
  s.deleteLinkedTaskForInbox = [](const TaskEntity &) {};
  return s;
}

bool hasLinks(const TaskEntity &task) {
  return !task.linkedMails->empty() || !task.linkedMessages->empty();
}
} // namespace

// Built on first use and returned by reference: assigning to one member replaces that service for
// later calls everywhere.
TaskActionServices &taskActionServices() {
  static TaskActionServices services = defaultServices();
  return services;
}

// Assigns into the same object, so a reference that a waiting coroutine already holds stays valid
// and sees the defaults.
void resetTaskActionServices() {
  taskActionServices() = defaultServices();
}

namespace TaskAction {

QCoro::Task<void> completeTourOnboardingTask() {
  CalendarTaskListController *c = taskActionServices().calendarTaskListController();
  if (!c)
    co_return;
  // The first of the signed-out run's onboarding tasks is "Start the Tour".
  const QList<OnboardingTaskContent> onboarding = signedOutOnboardingTasks(Clock::instance().now().date());
  if (onboarding.isEmpty())
    co_return;
  for (const TaskEntity &task : c->sampleTasks()) {
    if (task.id != onboarding.front().id)
      continue;
    // The test matters because a toggle turns done back into none. The return below follows
    // directly on the wait, so the loop never goes on over a list that may have changed meanwhile.
    if (task.status != TaskStatus::done)
      co_await toggleStatus(task.startAt(), task.endAt(), TabType::home, task);
    co_return;
  }
}

void upsertLinkedTaskForInboxIfLinked(const TaskEntity &task) {
  if (hasLinks(task))
    taskActionServices().upsertLinkedTaskForInbox(task);
}

void deleteLinkedTaskForInboxIfLinked(const TaskEntity &task) {
  if (hasLinks(task))
    taskActionServices().deleteLinkedTaskForInbox(task);
}

TaskStatus toggledStatus(const TaskEntity &task, const UserEntity &user) {
  if (task.status == TaskStatus::done)
    return TaskStatus::none;
  return user.completedTaskOptionType == CompletedTaskOptionType::delete_ ? TaskStatus::cancelled
                                                                          : TaskStatus::done;
}

QCoro::Task<bool> upsertTask(CalendarTaskEditSourceType source, TabType tab, TaskEntity task,
                             TaskUpsertOptions options) {
  TaskActionServices &s = taskActionServices();
  const bool toTaskList = !task.startAt() || !task.endAt();
  // Stays empty when no controller was found. That is neither saved nor failed: the link hook and
  // the log still run and the result is true, but no toast claims a save.
  std::optional<TaskControllerBase::SaveAnswer> answer;
  if (toTaskList) {
    if (TaskListController *c = s.taskListController()) {
      auto saving =
          c->saveTaskAnswer(task, options.originalTask, options.selectedEndDate, options.selectedStartDate);
      answer = co_await std::move(saving);
    }
  } else if (CalendarTaskListController *c = s.calendarTaskListController()) {
    auto saving =
        c->saveTaskAnswer(task, options.originalTask, options.selectedEndDate, options.selectedStartDate);
    answer = co_await std::move(saving);
    // The task tab's list shows a change saved through the home calendar at
    // once, before the backend's row change reaches it. A repeating task's
    // change may touch several rows, which only the row changes carry
    // (signed out the lists hand each other every row they write).
    const bool repeating = task.hasRule() || (options.originalTask && options.originalTask->hasRule());
    if (answer == TaskControllerBase::SaveAnswer::saved && !repeating)
      if (TaskListController *list = s.taskListController())
        list->onUpdateTask(task);
  } else if (TaskListController *c = s.taskListController()) {
    // No home calendar yet: the task tab's list saves it.
    auto saving =
        c->saveTaskAnswer(task, options.originalTask, options.selectedEndDate, options.selectedStartDate);
    answer = co_await std::move(saving);
  }
  // Closing the scope popup of a repeating task is a choice not to save:
  // nothing changed, so nothing failed.
  if (answer == TaskControllerBase::SaveAnswer::dismissed)
    co_return false;
  std::optional<bool> saved;
  if (answer)
    saved = *answer == TaskControllerBase::SaveAnswer::saved;
  if (saved && !*saved) {
    // The retry sends the captured task with the same options, since the list no longer holds the
    // change. A second refusal therefore offers the button again.
    if (options.offerRetry && s.showActionToast) {
      s.showActionToast(QString::fromLatin1(TaskActionTexts::saveFailed),
                        QString::fromLatin1(TaskActionTexts::retry), [source, tab, task, options] {
                          // QCoro starts a coroutine at the call and lets it run on after its
                          // handle is dropped, so nobody has to wait for the retry.
                          auto again = upsertTask(source, tab, task, options);
                          (void)again;
                        });
    } else {
      s.showToast(QString::fromLatin1(TaskActionTexts::saveFailed), {});
    }
    co_return false;
  }
  upsertLinkedTaskForInboxIfLinked(task);
  logCalendarTaskCreateEvent(source, options.isChannel.value_or(false), false,
                             options.isLinkedWithMails.value_or(false),
                             options.isLinkedWithMessages.value_or(false), options.isRepeat.value_or(false),
                             options.startDate.value_or(Clock::instance().now()), tab);
  // A refusal has returned above, so testing that saved has a value is enough to know that the
  // change was taken.
  if (options.showToast && saved) {
    if (!options.originalTask) {
      // Without an original the save was a creation, so undoing it is a delete. That delete leaves
      // showToast at false: it is silent when it works and still tells of a refusal.
      s.showToast(QString::fromLatin1(TaskActionTexts::created),
                  [source, tab, task] { deleteTask(source, tab, task); });
    } else if (task.hasRule() || options.originalTask->hasRule()) {
      // A change to a series may have split or detached occurrences; there
      // is no single earlier state to put back.
      s.showToast(QString::fromLatin1(TaskActionTexts::saved), {});
    } else {
      // Undoing an edit writes the values from before it, never a delete.
      s.showToast(QString::fromLatin1(TaskActionTexts::saved),
                  [source, tab, task, before = *options.originalTask] {
                    TaskEntity previous = before;
                    previous.editedStartTime.reset();
                    previous.editedEndTime.reset();
                    TaskUpsertOptions undo;
                    // The roles are swapped. After a move from 9:00 to 11:00, the undo saves the
                    // 9:00 task with the 11:00 one as original, and the selected dates are those
                    // of 11:00, where the task now stands.
                    undo.originalTask = task;
                    undo.selectedStartDate = task.startAt();
                    undo.selectedEndDate = task.endAt();
                    undo.offerRetry = true;
                    auto restoring = upsertTask(source, tab, std::move(previous), std::move(undo));
                    (void)restoring;
                  });
    }
  }
  co_return true;
}

QCoro::Task<void> deleteTask(CalendarTaskEditSourceType source, TabType tab, TaskEntity task,
                             bool showToast) {
  TaskActionServices &s = taskActionServices();
  std::optional<bool> deleted;
  if (CalendarTaskListController *c = s.calendarTaskListController()) {
    // An empty first argument asks for a deletion. The end date comes before the start date here,
    // the reverse of the order toggleStatus takes them in.
    auto deleting = c->saveTaskAnswer(std::nullopt, task, task.endAt(), task.startAt());
    const TaskControllerBase::SaveAnswer answer = co_await std::move(deleting);
    if (answer == TaskControllerBase::SaveAnswer::dismissed)
      co_return;
    deleted = answer == TaskControllerBase::SaveAnswer::saved;
  }
  if (deleted && !*deleted) {
    s.showToast(QString::fromLatin1(TaskActionTexts::deleteFailed), {});
    co_return;
  }
  // As with a save: the task tab's list drops it at once, before the row
  // change arrives (a repeating task's rows come with those).
  if (deleted && !task.hasRule())
    if (TaskListController *list = s.taskListController())
      list->onDeleteTask(task.idText());
  deleteLinkedTaskForInboxIfLinked(task);
  if (showToast && deleted)
    s.showToast(QString::fromLatin1(TaskActionTexts::deleted), [source, tab, task] {
      TaskUpsertOptions o;
      o.isLinkedWithMessages = !task.linkedMessages->empty();
      o.isLinkedWithMails = !task.linkedMails->empty();
      o.isChannel = false;
      o.isRepeat = task.hasRule();
      o.startDate = task.startAt();
      upsertTask(source, tab, task, o);
    });
}

QCoro::Task<void> toggleStatus(std::optional<QDateTime> s0, std::optional<QDateTime> e0, TabType tab,
                               TaskEntity task, std::function<void(TaskStatus)> changeLocalStatus,
                               bool showToast) {
  TaskActionServices &s = taskActionServices();
  const UserEntity user = s.user();
  const TaskStatus status = toggledStatus(task, user);
  // Runs before the write and before the early return for missing times, so the caller's own copy
  // changes at once.
  if (changeLocalStatus)
    changeLocalStatus(status);
  TaskControllerBase *controller = nullptr;
  bool saves = false;
  switch (tab) {
  case TabType::home:
  case TabType::inbox:
    // These tabs need the times of the occurrence shown, as they tell which day of a repeating
    // task is meant. The task and global tabs go on without them.
    if (!s0 || !e0)
      co_return;
    controller = s.calendarTaskListController();
    saves = true;
    break;
  case TabType::task:
  case TabType::global:
    controller = s.taskListController();
    saves = true;
    break;
  // Nothing is saved for these tabs, so saves stays false and a requested toast is shown without
  // waiting for any answer.
  case TabType::messages:
  case TabType::mail:
  case TabType::calendar:
    break;
  }
  std::optional<bool> saved;
  if (saves) {
    // Played before the answer, so the sound follows the tap. A user without a stored setting
    // counts as having it on.
    if (status != TaskStatus::none && user.taskCompletionSound.value_or(true))
      s.playTaskDoneSound();
    if (controller) {
      const QDateTime at = Clock::instance().now();
      TaskChanges c;
      c.status = status;
      c.startAt = s0;
      c.endAt = e0;
      // Completing a day of a repeating task gives that day a row of its own, created now.
      // Clearing a status, or changing a task without a rule, keeps the old creation time.
      c.createdAt =
          status != TaskStatus::none && task.hasRule() ? std::optional<QDateTime>(at) : task.createdAt;
      c.updatedAt = at;
      // The last argument marks a status change: a series then changes for this day alone, without
      // the scope popup. No answer can be a dismissal, so false here means a real refusal.
      auto saving = controller->saveTask(task.copyWith(c), task, e0, s0, true);
      saved = co_await std::move(saving);
    }
  }
  if (saved && !*saved) {
    s.showToast(QString::fromLatin1(TaskActionTexts::statusFailed), {});
    co_return;
  }
  if (!showToast || (saves && !saved))
    co_return;
  // Reads the status from before the toggle, since task itself was not changed: a task that was
  // done has just been marked undone.
  const QString text = QString::fromLatin1(task.status == TaskStatus::done ? TaskActionTexts::markedUndone
                                                                           : TaskActionTexts::markedDone);
  // Undo toggles a copy that carries the new status. A task that went from none to done is passed
  // as done, so the second toggle gives none.
  s.showToast(text, [tab, task, status] {
    TaskChanges c;
    c.status = status;
    const QDateTime at = Clock::instance().now();
    toggleStatus(task.editedStartTime.value_or(at), task.editedEndTime.value_or(at), tab, task.copyWith(c));
  });
}

} // namespace TaskAction

} // namespace zarizo
