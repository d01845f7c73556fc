#pragma once

#include "features/calendar/presentation/event_editor/event_editor_state.h"

#include <QPointer>
#include <QWidget>

class QPlainTextEdit;
class QVBoxLayout;

namespace zarizo {

class ChipInputField;
class LocationSearchField;

// The full event form: "Create Event", "Edit Event", or a read-only
// "Event", scrolling as a whole, with Delete, Duplicate and Save in its
// title bar. Closing it with its close button or Escape discards the edits.
class MobileCalendarEditWidget : public QWidget {
  Q_OBJECT
public:
  // header: shown between the title bar and the body (taken over).
  explicit MobileCalendarEditWidget(EventEditorParams params, QWidget *header = nullptr,
                                    QWidget *parent = nullptr);
  MobileCalendarEditWidget(EventEditorParams params, EventEditorEnv env, QWidget *header = nullptr,
                           QWidget *parent = nullptr);

  EventEditorState &state() { return *state_; }
  QString titleText() const;
  void save();
  void duplicate();
  void requestDelete();
  void close();
  void answer(EventAttendeeResponseStatus status);
  void rebuild();
  void openCustomRepeat();
  void openCustomReminder();
  QWidget *control(const QString &name) const;
  QPlainTextEdit *titleField() const { return title_; }

protected:
  void mousePressEvent(QMouseEvent *event) override;

private:
  void build(QWidget *header);
  void changedLater();
  std::unique_ptr<EventEditorState> state_;
  QPlainTextEdit *title_ = nullptr;
  QPlainTextEdit *description_ = nullptr;
  LocationSearchField *location_ = nullptr;
  ChipInputField *guests_ = nullptr;
  QVBoxLayout *bodyColumn_ = nullptr;
  QVBoxLayout *outer_ = nullptr;
  QPointer<QWidget> dynamic_;
  QPointer<QWidget> going_;
  QWidget *saveButton_ = nullptr;
};

} // namespace zarizo
