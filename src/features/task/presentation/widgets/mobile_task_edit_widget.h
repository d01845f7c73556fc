#pragma once

#include "features/task/presentation/widgets/task_simple_create_state.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QVBoxLayout;

namespace zarizo {

struct MobileTaskEditParams {
  std::optional<bool> isAllDay;
  std::optional<QDateTime> startDate;
  std::optional<QDateTime> endDate;
  QDateTime selectedDate;
  CalendarTaskEditSourceType sourceType = CalendarTaskEditSourceType::fab;
  TabType tabType = TabType::home;
  std::optional<QString> titleHint;
  std::optional<QString> title;
  std::optional<QString> description;
  std::optional<LinkedMessageEntity> linkedMessage;
  std::optional<LinkedMailEntity> linkedMail;
  // Shown under the title bar (the host's task/event switch); taken over.
  QWidget *header = nullptr;
  std::function<void(const QString &)> onTitleChanged;
  std::function<void(const QString &)> onDescriptionChanged;
  std::function<void(const QDateTime &)> onStartDateChanged;
  std::function<void(const QDateTime &)> onEndDateChanged;
  std::function<void(bool)> onAllDayChanged;
};

// The values of the full task form and what its controls do to them.
class MobileTaskEditState {
public:
  MobileTaskEditState(MobileTaskEditParams params, UserEntity user, QDateTime now,
                      std::shared_ptr<const RuleWording> wording);

  const MobileTaskEditParams &params() const { return params_; }
  QString taskId;
  QString title;
  QString description;
  std::optional<QString> titleHint;
  std::optional<int> titleMaxLines = 2;
  std::shared_ptr<const RuleWording> rruleWording;
  std::optional<RecurrenceRule> rrule;
  QDateTime startDate, endDate;
  bool isAllDay = false;
  QDateTime initialStartDate, initialEndDate;
  bool isAllDayInitial = false;
  QDateTime savedStartDate, savedEndDate;
  QColor color;
  QList<EventReminderEntity> reminders;
  bool isUnscheduled = false;
  bool showEndDate = false;

  bool isSavable() const;
  RecurrenceOptionType recurrenceOptionType() const;
  QString repeatButtonText() const;
  // The length presets (minutes) and the one matching the span, if any.
  static const std::vector<int> &lengthPresets();
  static QString lengthText(int minutes);
  std::optional<int> selectedLength() const;
  std::vector<TaskReminderOptionType> reminderMenuOptions() const;

  void setTitle(const QString &text);
  void setDescription(const QString &text);
  void setStartDateTime(const QDateTime &value);
  void setEndDateTime(const QDateTime &value);
  void toggleAllDay();
  void chooseLength(int minutes);
  void setUnscheduled();
  // "Set date": today, from the next quarter hour (midnight when all-day).
  void setDate();
  void chooseRepeat(RecurrenceOptionType option);
  void setRule(const RecurrenceRule &rule);
  bool chooseReminder(TaskReminderOptionType option);
  bool addReminder(const EventReminderEntity &reminder);
  void removeReminder(int index);

  // What Save writes; none without a title (typed or suggested).
  std::optional<TaskSaveRequest> saveRequest();

private:
  QList<EventReminderEntity> defaultReminders() const;
  int defaultDurationMinutes() const;
  MobileTaskEditParams params_;
  UserEntity user_;
  QDateTime now_;
};

// The full-screen form that creates one task. Save waits for the write and
// closes every popup above the main screen; a refused write keeps the form
// open with everything typed in it.
class MobileTaskEditWidget : public QWidget {
  Q_OBJECT
public:
  explicit MobileTaskEditWidget(MobileTaskEditParams params, QWidget *parent = nullptr);

  MobileTaskEditState &state() { return state_; }
  QCoro::Task<void> save();
  void close();
  void rebuild();
  void openCustomRepeat();
  void openCustomReminder();
  QWidget *control(const QString &name) const;
  QPlainTextEdit *titleField() const { return title_; }
  bool isSaving() const { return saving_; }

protected:
  // A click that no control takes ends the typing.
  void mousePressEvent(QMouseEvent *event) override;

private:
  MobileTaskEditState state_;
  QPlainTextEdit *title_ = nullptr;
  QPlainTextEdit *description_ = nullptr;
  QVBoxLayout *bodyColumn_ = nullptr;
  QPointer<QWidget> dynamic_;
  bool saving_ = false;
};

} // namespace zarizo
