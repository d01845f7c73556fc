#pragma once

#include "features/task/presentation/widgets/task_simple_create_state.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QPlainTextEdit;
class QVBoxLayout;

namespace zarizo {

class ZarizoButton;
class PopupMenu;

// The desktop task popup: a row of command buttons above a card with the
// title, description, dates, repeat, reminders, colour and Mark done. Every
// close of the popup saves (never in command-bar mode); Escape and Delete
// close without saving.
class TaskSimpleCreateWidget : public QWidget {
  Q_OBJECT
public:
  explicit TaskSimpleCreateWidget(TaskSimpleCreateParams params, QWidget *parent = nullptr);
  ~TaskSimpleCreateWidget() override;

  TaskSimpleCreateWidgetState &state() { return *state_; }

  // Closes the popup (its route when it is in one); the close guard saves.
  void requestClose();
  void onEscapePressed();
  void onTextFieldSubmitted();
  void copy();
  void deleteTask();
  void markDone();
  // Opens the custom repeat and reminder editors in popup dialogs.
  void openCustomRepeat();
  void openCustomReminder();
  // Redraws the card from the state.
  void rebuild();

  QPlainTextEdit *titleField() const { return title_; }
  QPlainTextEdit *descriptionField() const { return description_; }
  bool isFocused() const;
  // The controls by name, for the host and its tests: "duplicate", "delete",
  // "confirm", "cancel", "allDay", "repeat", "color", "addReminder",
  // "markDone", "startDate", "startTime", "endDate", "endTime".
  QWidget *control(const QString &name) const;
  int titleMaxLinesShown() const;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  void showEvent(QShowEvent *event) override;

private:
  void closeGuard();
  void buildHeader(QVBoxLayout *column);
  void updateTitleHeight();
  std::unique_ptr<TaskSimpleCreateWidgetState> state_;
  QWidget *card_ = nullptr;
  QPlainTextEdit *title_ = nullptr;
  QPlainTextEdit *description_ = nullptr;
  QPointer<QWidget> dynamic_;
  QVBoxLayout *cardColumn_ = nullptr;
  bool closed_ = false;
  bool routeHooked_ = false;
  bool firstShown_ = false;
};

} // namespace zarizo
