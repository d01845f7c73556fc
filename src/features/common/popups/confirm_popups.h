#pragma once

#include "features/common/domain/recurring_edit_type.h"

#include <QWidget>

#include <functional>
#include <vector>

namespace QCoro {
template <typename T> class Task;
}

namespace zarizo {

class PopupDialog;
class ZarizoButton;

// Asks how an edit of a repeating task or event applies: this one, this and
// the following ones, or all. The choice reaches the caller only through its
// callback, at most once, on OK (or Enter); Cancel calls nothing. Arrow Down
// and Up move the choice, wrapping around.
class RecurrenceEditConfirmPopup : public QWidget {
  Q_OBJECT
public:
  RecurrenceEditConfirmPopup(bool isTask, std::function<void(RecurringTaskEditType)> onConfirmEditTask,
                             std::function<void(RecurringEventEditType)> onConfirmEditEvent,
                             QWidget *parent = nullptr);

  bool isTask() const { return isTask_; }
  bool isBusy() const { return busy_; }
  RecurringTaskEditType selectedTaskType() const { return taskType_; }
  RecurringEventEditType selectedEventType() const { return eventType_; }
  // The row index of the current choice (0 to 2).
  int selectedRow() const;
  void selectRow(int row);
  void selectNext();
  void selectPrevious();
  void confirm();

  const std::vector<ZarizoButton *> &rowButtons() const { return rows_; }
  ZarizoButton *okButton() const { return ok_; }
  ZarizoButton *cancelButton() const { return cancel_; }

private:
  void refresh();
  bool isTask_;
  std::function<void(RecurringTaskEditType)> onConfirmEditTask_;
  std::function<void(RecurringEventEditType)> onConfirmEditEvent_;
  bool busy_ = false;
  RecurringTaskEditType taskType_ = RecurringTaskEditType::thisTaskOnly;
  RecurringEventEditType eventType_ = RecurringEventEditType::thisEventOnly;
  std::vector<ZarizoButton *> rows_;
  std::vector<QWidget *> marks_;
  ZarizoButton *ok_ = nullptr;
  ZarizoButton *cancel_ = nullptr;
  QWidget *okLabel_ = nullptr;
  QWidget *okSpinner_ = nullptr;
};

// Asks before a deletion: a title, a message, Cancel and a confirm button
// in the error colour. The confirm action runs once (further presses are
// ignored) with a spinner on the button; the popup closes when it has
// finished.
class MobileConfirmPopup : public QWidget {
  Q_OBJECT
public:
  using Action = std::function<QCoro::Task<void>()>;

  MobileConfirmPopup(PopupDialog *popup, const QString &title, const QString &message,
                     const QString &cancelLabel, const QString &confirmLabel, Action onConfirm,
                     bool firstFlag = true, bool secondFlag = false);

  bool isBusy() const { return busy_; }
  ZarizoButton *cancelButton() const { return cancel_; }
  ZarizoButton *confirmButton() const { return confirm_; }

private:
  QCoro::Task<void> runConfirm();
  void setBusy(bool busy);
  PopupDialog *popup_;
  Action onConfirm_;
  bool busy_ = false;
  ZarizoButton *cancel_ = nullptr;
  ZarizoButton *confirm_ = nullptr;
  QWidget *confirmLabel_ = nullptr;
  QWidget *confirmSpinner_ = nullptr;
};

namespace Utils {
// A forced 320-wide popup whose height follows the content; the choice
// reaches the caller through the callback only. Null without a main
// context.
PopupDialog *
showRecurrenceEditConfirmPopup(bool isTask,
                               std::function<void(RecurringEventEditType)> onConfirmEditEvent = {},
                               std::function<void(RecurringTaskEditType)> onConfirmEditTask = {});
// "Are you sure?" before deleting an event; the popup closes after the
// action, and its finished signal marks that. Null without a main context.
PopupDialog *showMobileConfirmPopup(MobileConfirmPopup::Action onConfirm);
} // namespace Utils

} // namespace zarizo
