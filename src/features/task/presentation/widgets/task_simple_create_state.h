#pragma once

#include "components/controls/button/zarizo_button.h"
#include "components/recurrence/recurrence_rule.h"
#include "components/recurrence/rule_wording.h"
#include "config/core/tab_type.h"
#include "features/auth/domain/user_entity.h"
#include "features/calendar/presentation/widgets/editor_presets.h"
#include "features/common/task_domain/task_entity.h"
#include "features/common/task_domain/task_types.h"
#include "features/task/application/task_action.h"

#include <QColor>
#include <QDateTime>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace zarizo {

// What the host gives the task popup.
struct TaskSimpleCreateParams {
  TabType tabType = TabType::home;
  CalendarTaskEditSourceType calendarTaskEditSourceType = CalendarTaskEditSourceType::editOriginal;
  std::optional<TaskEntity> task;
  QDateTime selectedDate;
  std::optional<bool> isAllDay;
  std::optional<QDateTime> startDate;
  std::optional<QDateTime> endDate;
  std::optional<QString> title;
  std::optional<QString> description;
  std::optional<LinkedMessageEntity> linkedMessage;
  std::optional<LinkedMailEntity> linkedMail;
  bool isCreating = false;
  std::optional<QDateTime> savedStartDate;
  std::optional<QDateTime> savedEndDate;
  std::optional<bool> isEdited;
  std::function<void()> onClose;
  std::function<void()> onSaved;
  std::function<void(const std::optional<QString> &)> onTitleChanged;
  std::function<void(const QColor &)> onColorChanged;
  std::function<void(const QDateTime &, const QDateTime &, bool)> onTimeChanged;
  std::function<void(const TaskEntity &)> onTaskChanged;
};

// One write the popup hands to TaskAction.upsertTask.
struct TaskSaveRequest {
  CalendarTaskEditSourceType source = CalendarTaskEditSourceType::editOriginal;
  TabType tab = TabType::home;
  TaskEntity task;
  TaskUpsertOptions options;
};

// The task popup's values and every change its controls make. The task it
// was given is only read.
class TaskSimpleCreateWidgetState {
public:
  TaskSimpleCreateWidgetState(TaskSimpleCreateParams params, UserEntity user, QDateTime now,
                              std::shared_ptr<const RuleWording> wording);

  const TaskSimpleCreateParams &params() const { return params_; }
  const UserEntity &user() const { return user_; }

  // --- values ---------------------------------------------------------------
  QString taskId;
  std::optional<QString> title;
  std::optional<QString> titleHint;
  std::optional<int> titleMaxLines = 2;
  QString description;
  QDateTime startDate, endDate;
  bool isAllDay = false;
  bool isAllDayInitial = false;
  QDateTime initialStartDate, initialEndDate;
  QDateTime savedStartDate, savedEndDate;
  std::optional<RecurrenceRule> rrule;
  std::shared_ptr<const RuleWording> rruleWording;
  QList<EventReminderEntity> reminders;
  QColor color;
  std::optional<TaskStatus> taskStatus;
  bool isEdited = false;
  bool isCopy = false;
  bool isCancelled = false;
  // Where the colour and reminder tooltips open: above, near the window's bottom.
  ZarizoButtonTooltipLocation tooltipLocation = ZarizoButtonTooltipLocation::bottom;

  // --- read-only ------------------------------------------------------------
  bool hasTask() const { return params_.task.has_value(); }
  bool isFromCommandBar() const { return params_.tabType == TabType::global; }
  // Duplicate, Delete and Mark done are offered.
  bool offersTaskActions() const { return hasTask() && !params_.isCreating; }
  QString doneButtonString() const;
  RecurrenceOptionType recurrenceOptionType() const;
  // The repeat chip: "Repeat" without a rule or wording, a preset title for
  // the yearly and weekday presets, else the rule's own text.
  QString repeatChipText() const;
  bool repeatChipOn() const { return rrule && rruleWording; }
  bool hasLinkedItems() const;
  // The reminder menu: two choices for an all-day task.
  std::vector<TaskReminderOptionType> reminderMenuOptions() const;
  int defaultDurationMinutes() const;

  // --- changes (each sets isEdited and tells the host) ------------------------
  void setTitle(const QString &text);
  void setDescription(const QString &text);
  void setStartDateTime(const QDateTime &value);
  void setEndDateTime(const QDateTime &value);
  void setAllDay(bool on);
  // A preset of the repeat menu (custom is the caller's dialog).
  void chooseRepeat(RecurrenceOptionType option);
  void setRule(const RecurrenceRule &rule);
  // false when an equal reminder was already listed (nothing changes then).
  bool addReminder(const EventReminderEntity &reminder);
  bool chooseReminder(TaskReminderOptionType option);
  void removeReminder(int index);
  void setColor(const QColor &value);
  // Duplicate: a fresh id, and the close that follows writes a new task.
  void copy();

  // --- writes -----------------------------------------------------------------
  // The task as edited so far (the all-day end as shown).
  TaskEntity snapshot() const;
  // What closing writes; none when cancelled, untouched, or without a title.
  std::optional<TaskSaveRequest> saveRequest();
  // Closing: writes through TaskAction (never in command-bar mode).
  QCoro::Task<void> save();
  // Delete: nothing is saved on close; the task goes through TaskAction.
  QCoro::Task<void> deleteTask();
  // Mark done / undone, at most once per 50 ms per task.
  void toggleStatus(std::function<void()> redraw);
  // The target of a Mark done; none when there is nothing to toggle.
  std::optional<TaskEntity> statusTarget(const std::vector<TaskEntity> &calendarTasks) const;

  // Tells the host of a change (and sends a snapshot when it asked for one).
  void notifyTime();
  void notifySnapshot();

private:
  TaskEntity buildTask(bool forSave) const;
  TaskSimpleCreateParams params_;
  UserEntity user_;
  QDateTime now_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// The reminder a task preset stands for (method "push"); none for none and
// custom.
std::optional<EventReminderEntity> taskPresetReminder(TaskReminderOptionType option);
// The reminders a task gets from the user's default for its all-day flag;
// every editor gives a task these again when its all-day flag changes, as a
// reminder's minutes mean another moment under the other flag.
QList<EventReminderEntity> taskDefaultReminders(const UserEntity &user, bool isAllDay);
QList<TaskEventReminder> toTaskReminders(const QList<EventReminderEntity> &reminders);
QList<EventReminderEntity> fromTaskReminders(const SharedList<TaskEventReminder> &reminders);

} // namespace zarizo
