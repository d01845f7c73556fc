#pragma once

#include "components/recurrence/recurrence_rule.h"
#include "components/recurrence/rule_wording.h"
#include "features/calendar/domain/event_entity.h"
#include "features/calendar/presentation/widgets/editor_presets.h"
#include "features/common/task_domain/task_entity.h"
#include "platform/async/clock.h"
#include "platform/state/notifier.h"

#include <QColor>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QPlainTextEdit;
class QVBoxLayout;

namespace zarizo {

// The task tab's detail pane: a working copy of one task, edited in place.
// An ordinary task is stored 50 ms after each change; a repeating task's
// changes are collected and stored once, on close or when the tab is left.
class TaskListTaskDetailScreen : public QWidget {
  Q_OBJECT
public:
  TaskListTaskDetailScreen(TaskEntity task, std::function<void()> onClose, bool autofocusTitle,
                           QWidget *parent = nullptr);
  ~TaskListTaskDetailScreen() override;

  // Working copy.
  const QString &taskId() const { return taskId_; }
  const QString &titleText() const { return titleText_; }
  const QColor &color() const { return color_; }
  const QDateTime &startDate() const { return startDate_; }
  const QDateTime &endDate() const { return endDate_; }
  bool isAllDay() const { return isAllDay_; }
  bool isUnscheduled() const { return isUnscheduled_; }
  bool isEdited() const { return isEdited_; }
  bool isCopy() const { return isCopy_; }
  bool isDeleted() const { return deleted_; }
  const TaskEntity &originalTask() const { return task_; }

  // Edit operations.
  void setTitle(const QString &text);
  void setDescription(const QString &text);
  void setStartDateTime(const QDateTime &t);
  void setEndDateTime(const QDateTime &t);
  void switchAllDay();
  void setDate();
  void clearDates();
  void setColor(const QColor &c);
  void setRule(std::optional<RecurrenceRule> rule);
  // `custom` opens the rule editor after this frame; the others set the
  // preset's rule for the start date.
  void chooseRepeatPreset(RecurrenceOptionType option);
  // `none` does nothing, `custom` opens the reminder editor after this
  // frame; a preset already listed is not added twice.
  void addPresetReminder(TaskReminderOptionType option);
  void addCustomReminder(const EventReminderEntity &reminder);
  void removeReminder(int index);
  const QList<EventReminderEntity> &reminders() const { return reminders_; }
  const std::optional<RecurrenceRule> &rule() const { return rrule_; }
  // The presets the reminder button offers for the working copy.
  std::vector<TaskReminderOptionType> reminderMenuOptions() const;
  RecurrenceOptionType recurrenceOptionType() const;
  QString repeatChipText() const;

  // The list's copy of this task changed (one of this pane's stores landed,
  // or the task changed elsewhere): the working copy is compared against it
  // from now on. The working copy itself is kept. While a store of this
  // pane is on its way the list's copy is older than the pane's and is not
  // taken.
  void takeNewerCopy(const TaskEntity &task);
  bool isSameWithOriginalTask() const;
  // Asks for a store 50 ms from now (the last ask of a burst wins).
  void save();
  void copy();
  void deleteTask();
  void close();
  // What the pane would store now.
  TaskEntity buildTask() const;

  // Links of linked items open in the browser only when they are web pages.
  static bool isOpenableLink(const QUrl &url);

  QPlainTextEdit *titleField() const { return title_; }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  // Tab goes round the pane's own fields and buttons, top to bottom and
  // left to right, and does not leave the pane.
  bool focusNextPrevChild(bool next) override;

private:
  // The body of a save: writes the working copy when it holds a change;
  // false when there was nothing to write. With closeWhenStored the pane
  // closes once the write is carried out, and stays, edit and all, when
  // the user cancels the scope popup or the write is refused.
  bool storeNow(bool closeWhenStored = false);
  // The close of a repeating task and "Save recurring changes".
  void saveAndClose();
  // A store did not happen: the task as it was before it is the base again,
  // so the pending change shows as pending.
  void storeRefused(const TaskEntity &before);
  void edited(bool saves);
  void rebuildBody();
  void openCustomRepeat();
  void openCustomReminder();
  QWidget *linkedMailRow(const LinkedMailEntity &mail, QWidget *parent);
  QWidget *linkedMessageRow(const LinkedMessageEntity &message, QWidget *parent);
  int defaultDurationMinutes() const;

  TaskEntity task_;
  // The list's last copy, taken or not: the base again when a store fails.
  TaskEntity listCopy_;
  std::function<void()> onClose_;
  QString taskId_;
  QString titleText_;
  std::optional<QString> descriptionText_;
  QColor color_;
  QDateTime startDate_, endDate_, initialStartDate_, initialEndDate_, savedStartDate_, savedEndDate_;
  bool isAllDay_ = false;
  bool isAllDayInitial_ = false;
  bool isUnscheduled_ = false;
  std::optional<RecurrenceRule> rrule_;
  QList<EventReminderEntity> reminders_;
  bool isEdited_ = false;
  bool isCopy_ = false;
  bool deleted_ = false;
  std::optional<Clock::TimerId> saveTimer_;
  QPlainTextEdit *title_ = nullptr;
  QPlainTextEdit *description_ = nullptr;
  QWidget *controls_ = nullptr;
  // A rebuild waits for a list open on the body to close.
  bool bodyWaits_ = false;
  QWidget *colorSwatch_ = nullptr;
  std::shared_ptr<const RuleWording> rruleWording_;
  QVBoxLayout *column_ = nullptr;
  Subscription tabSubscription_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  // Stores of this pane not yet answered (shared with the writes, which
  // outlive the pane).
  std::shared_ptr<int> storesOnTheirWay_ = std::make_shared<int>(0);
};

} // namespace zarizo
