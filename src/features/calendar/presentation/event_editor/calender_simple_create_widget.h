#pragma once

#include "components/controls/button/zarizo_button.h"
#include "features/calendar/presentation/event_editor/event_editor_state.h"
#include "platform/state/notifier.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QPlainTextEdit;
class QVBoxLayout;

namespace zarizo {

class ChipInputField;
class LocationSearchField;

// The compact desktop editor of one calendar event, shown beside the spot
// where it was created or clicked. Every close saves (never from the
// command bar); Escape and Cancel close without saving, and Delete writes
// only the deletion.
class CalenderSimpleCreateWidget : public QWidget {
  Q_OBJECT
public:
  explicit CalenderSimpleCreateWidget(EventEditorParams params, QWidget *parent = nullptr);
  // Tests and the bench give the surroundings themselves.
  CalenderSimpleCreateWidget(EventEditorParams params, EventEditorEnv env, QWidget *parent = nullptr);
  ~CalenderSimpleCreateWidget() override;

  EventEditorState &state() { return *state_; }

  void requestClose();
  void onEscapePressed();
  void onTextFieldSubmitted() { requestClose(); }
  void copy();
  void deleteEvent();
  void answer(EventAttendeeResponseStatus status);
  void openCustomRepeat();
  void openCustomReminder();
  void rebuild();
  bool isFocused() const;

  QPlainTextEdit *titleField() const { return title_; }
  QPlainTextEdit *descriptionField() const { return description_; }
  LocationSearchField *locationField() const { return location_; }
  ChipInputField *guestEditor() const { return guests_; }
  // Controls by name: "duplicate", "delete", "confirm", "cancel", "allDay",
  // "repeat", "calendar", "addReminder", "addConference", "startDate",
  // "startTime", "endDate", "endTime", "goingBar", "guestSummary", ...
  QWidget *control(const QString &name) const;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void showEvent(QShowEvent *event) override;

private:
  void build();
  void buildToolbar(QVBoxLayout *column);
  // The title's height for the lines its text takes at its width.
  void fitTitle();
  void closeGuard();
  void changedLater();
  void followCalendarList();
  std::unique_ptr<EventEditorState> state_;
  QWidget *card_ = nullptr;
  QVBoxLayout *cardColumn_ = nullptr;
  QPlainTextEdit *title_ = nullptr;
  QPlainTextEdit *description_ = nullptr;
  LocationSearchField *location_ = nullptr;
  QWidget *locationRow_ = nullptr;
  QWidget *descriptionRow_ = nullptr;
  ChipInputField *guests_ = nullptr;
  QPointer<QWidget> dynamic_;
  QPointer<QWidget> going_;
  QVBoxLayout *outer_ = nullptr;
  bool closed_ = false;
  bool routeHooked_ = false;
  bool firstShown_ = false;
  // While the calendar list is still loading: its arrival.
  Subscription calendarsArriving_;
  // Where the reminder and conference tooltips open: above, near the window's bottom.
  ZarizoButtonTooltipLocation tooltipLocation_ = ZarizoButtonTooltipLocation::bottom;
};

} // namespace zarizo
