/*
 * Both widgets keep the current mode in isEvent_ and host one of two editors, held through
 * QPointer so that a destroyed editor reads as null. The popup works beside a calendar: the
 * callbacks in its params report title, colour, time and mode while the user edits, and
 * TaskCalendarScreen binds them to its create shadow. The sheet version has no such callbacks; it
 * keeps the title, description, range and calendar in members of its own. Constructors that take
 * an EventEditorEnv let the caller supply the surroundings that the shorter ones leave out.
 */
#pragma once

// The popups that create either a task or an event for one range, with an
// "Event" / "Task" switch that carries what was typed from one to the other.

#include "features/calendar/presentation/event_editor/calender_simple_create_widget.h"
#include "features/calendar/presentation/event_editor/event_editor_state.h"
#include "features/common/task_domain/task_entity.h"
#include "features/task/presentation/widgets/task_simple_create_widget.h"

#include <QPointer>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace zarizo {

class ZarizoButton;

struct InboxSimpleTaskCreateParams {
  bool isEvent = false;
  bool isAllDay = false;
  QDateTime startDate, endDate;
  TabType tab = TabType::home;
  std::optional<CalendarTaskEditSourceType> calendarTaskEditSourceType;
  // The callbacks are plain std::function members, so one left unset must be tested before it is
  // called. TaskCalendarScreen fills them with lambdas that do nothing once its destructor has
  // begun, because a popup can close later than that.
  std::function<void()> onRemoveCreateShadow;
  std::function<void()> onSaved;
  std::function<void(const std::optional<QString> &)> onTitleChanged;
  std::function<void(const QColor &)> onColorChanged;
  std::function<void(const QDateTime &, const QDateTime &, bool)> onTimeChanged;
  // Takes the opposite sense of isEvent: true means that a task is being made.
  std::function<void(bool)> updateIsTask;
  std::optional<QString> title;
  std::optional<QString> description;
  std::optional<LinkedMessageEntity> linkedMessage;
  std::optional<LinkedMailEntity> linkedMail;
};

// The writable calendars of the home calendar and the one a new event goes to.
struct CreateCalendars {
  QList<CalendarEntity> writable;
  std::optional<CalendarEntity> defaultCalendar;
};
CreateCalendars createCalendars(const EventEditorEnv &env);

class InboxSimpleTaskCreateWidget : public QWidget {
  Q_OBJECT
public:
  explicit InboxSimpleTaskCreateWidget(InboxSimpleTaskCreateParams params, QWidget *parent = nullptr);
  InboxSimpleTaskCreateWidget(InboxSimpleTaskCreateParams params, EventEditorEnv env,
                              QWidget *parent = nullptr);
  ~InboxSimpleTaskCreateWidget() override;

  bool isEvent() const { return isEvent_; }
  // The switch depends on the event draft: without a pendingEvent_ there is nothing to switch to,
  // so this tells false.
  bool hasSwitch() const { return pendingEvent_.has_value(); }
  // This and pendingEvent() hand out references to members, so copy the value if it has to outlive
  // the widget.
  const TaskEntity &pendingTask() const { return pendingTask_; }
  const std::optional<EventEntity> &pendingEvent() const { return pendingEvent_; }
  QDateTime savedStartDate() const { return savedStart_; }
  QDateTime savedEndDate() const { return savedEnd_; }
  void switchToTask();
  void switchToEvent();
  CalenderSimpleCreateWidget *eventPopup() const { return eventPopup_; }
  TaskSimpleCreateWidget *taskPopup() const { return taskPopup_; }

private:
  void showHosted();
  void buildSwitch();
  InboxSimpleTaskCreateParams params_;
  EventEditorEnv env_;
  bool isEvent_ = false;
  bool isEdited_ = false;
  TaskEntity pendingTask_;
  std::optional<EventEntity> pendingEvent_;
  QDateTime savedStart_, savedEnd_;
  QVBoxLayout *column_ = nullptr;
  QWidget *holder_ = nullptr;
  // Either pointer may be null, so callers of eventPopup() and taskPopup() must test the result.
  QPointer<CalenderSimpleCreateWidget> eventPopup_;
  QPointer<TaskSimpleCreateWidget> taskPopup_;
  ZarizoButton *eventButton_ = nullptr;
  ZarizoButton *taskButton_ = nullptr;
};

struct MobileTaskCreateParams {
  bool isEvent = false;
  bool isAllDay = false;
  QDateTime startDate, endDate;
  TabType tabType = TabType::home;
  CalendarTaskEditSourceType sourceType = CalendarTaskEditSourceType::inboxSuggestion;
  // The hosting sheet's scroll area; the form only ever borrows it.
  QPointer<QScrollArea> scrollController;
  std::optional<QString> description;
  std::optional<QString> titleHint;
  std::optional<LinkedMessageEntity> linkedMessage;
  std::optional<LinkedMailEntity> linkedMail;
  bool hideEventTaskSwitcher = false;
};

class MobileTaskCreateWidget : public QWidget {
  Q_OBJECT
public:
  explicit MobileTaskCreateWidget(MobileTaskCreateParams params, QWidget *parent = nullptr);
  MobileTaskCreateWidget(MobileTaskCreateParams params, EventEditorEnv env, QWidget *parent = nullptr);

  bool isEvent() const { return isEvent_; }
  bool showsSwitch() const;
  void setEventMode(bool event);
  QWidget *form() const { return form_; }
  QString title() const { return title_; }
  QString description() const { return description_; }
  QDateTime startDate() const { return start_; }
  QDateTime endDate() const { return end_; }
  bool isAllDay() const { return allDay_; }

protected:
  void mousePressEvent(QMouseEvent *event) override;

private:
  void showForm();
  QWidget *buildSwitch();
  MobileTaskCreateParams params_;
  EventEditorEnv env_;
  bool isEvent_ = false;
  QString title_, description_;
  QDateTime start_, end_;
  bool allDay_ = false;
  std::optional<CalendarEntity> calendar_;
  QVBoxLayout *column_ = nullptr;
  // One QPointer serves both kinds of form, hence the plain QWidget type; form() returns null once
  // the form is destroyed.
  QPointer<QWidget> form_;
};

} // namespace zarizo
