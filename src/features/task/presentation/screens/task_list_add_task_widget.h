#pragma once

#include "components/recurrence/recurrence_rule.h"
#include "features/calendar/domain/event_entity.h"
#include "features/common/task_domain/task_entity.h"

#include <QColor>
#include <QDateTime>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QPlainTextEdit;
class QHBoxLayout;

namespace zarizo {

struct RuleWording;
enum class RecurrenceOptionType;

// The inline row that adds a task straight into the task list: title,
// description, then colour, date, time and repeat. Enter saves and closes,
// Escape closes, Tab moves between the two fields. The list keeps one such
// row and moves it between groups (initiate resets it).
class TaskListAddTaskWidget : public QWidget {
  Q_OBJECT
public:
  struct Params {
    // The marker day (1 January 1000) means the top of the list; none: today.
    std::optional<QDateTime> date;
    std::optional<QColor> color;
    std::function<void()> onClose;
  };
  explicit TaskListAddTaskWidget(Params params, QWidget *parent = nullptr);
  ~TaskListAddTaskWidget() override;

  // The list moves the row: new inputs, then initiate.
  void setParams(Params params);
  void initiate(const std::optional<QDateTime> &date);
  bool isTopAddTaskWidget() const;

  // State, read by the controls and by tests.
  const QString &title() const { return title_; }
  const QString &description() const { return description_; }
  const QColor &color() const { return color_; }
  const std::optional<QDateTime> &start() const { return start_; }
  const std::optional<QDateTime> &end() const { return end_; }
  bool isAllDay() const { return isAllDay_; }
  const std::optional<RecurrenceRule> &rrule() const { return rrule_; }
  const QList<EventReminderEntity> &reminders() const { return reminders_; }
  std::optional<RecurrenceOptionType> recurrenceOptionType() const;

  void setTitle(const QString &text);
  void setDescription(const QString &text);
  void setColor(const QColor &color);
  void setStartDateTime(const QDateTime &value);
  void setEndDateTime(const QDateTime &value);
  void setTime();
  void removeTime();
  void clearDate();
  void setRule(std::optional<RecurrenceRule> rule);
  // "1h 30m", "2d 15m"; empty without a span.
  QString getEndTimeDescription() const;
  // Asks for a save: one write 50 ms after the last ask, when there is a title.
  void saveTask();
  // The row's keys; with justReturnResult only says whether it would take it.
  bool onKeyDown(int key, Qt::KeyboardModifiers modifiers, bool justReturnResult = false);

  QPlainTextEdit *titleField() const { return titleField_; }
  QPlainTextEdit *descriptionField() const { return descriptionField_; }
  // The controls by name: "color", "date", "clearDate", "setTime", "startTime",
  // "removeTime", "endTime", "repeat", "removeRepeat".
  QWidget *control(const QString &name) const;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void focusInEvent(QFocusEvent *event) override;

private:
  void rebuildControls();
  void scheduleRebuild();
  void moveStart(const QDateTime &value);
  void moveEnd(const QDateTime &value);
  // A time picked in a time list (the end's when `end`).
  void takeTime(bool end, const QDateTime &value);
  void fitFields();
  int defaultDurationMinutes() const;
  QList<EventReminderEntity> defaultReminders() const;
  TaskEntity buildTask() const;

  Params params_;
  bool descriptionHadKeys_ = false;
  QString title_;
  QString description_;
  QColor color_;
  std::optional<QDateTime> start_;
  std::optional<QDateTime> end_;
  bool isAllDay_ = true;
  std::optional<RecurrenceRule> rrule_;
  std::shared_ptr<const RuleWording> wording_;
  QList<EventReminderEntity> reminders_;
  std::optional<quint64> saveTimer_;
  // The title asked for the keys while the row was hidden: it takes them
  // when the row shows.
  bool focusOnShow_ = false;
  QPlainTextEdit *titleField_ = nullptr;
  QPlainTextEdit *descriptionField_ = nullptr;
  QWidget *controls_ = nullptr;
  bool rebuildQueued_ = false;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace zarizo
