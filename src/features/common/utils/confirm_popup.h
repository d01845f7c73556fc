#pragma once

#include <QWidget>

#include <functional>

namespace QCoro {
template <typename T> class Task;
}

class QAbstractButton;

namespace zarizo {

class PopupDialog;

// Asks before a deletion: a title, a message, Cancel and a confirm button
// in the error colour. The confirm action runs once (further presses wait),
// with a spinner on the button; the popup closes when it has finished.
class MobileConfirmPopup : public QWidget {
  Q_OBJECT
public:
  using Action = std::function<QCoro::Task<void>()>;

  MobileConfirmPopup(PopupDialog *popup, const QString &title, const QString &message,
                     const QString &cancelLabel, const QString &confirmLabel, Action onConfirm);

  bool isBusy() const { return busy_; }
  QAbstractButton *cancelButton() const { return cancel_; }
  QAbstractButton *confirmButton() const { return confirm_; }

private:
  QCoro::Task<void> runConfirm();
  PopupDialog *popup_;
  Action onConfirm_;
  bool busy_ = false;
  QAbstractButton *cancel_ = nullptr;
  QAbstractButton *confirm_ = nullptr;
};

namespace Utils {
// "Are you sure?" before deleting an event; the popup closes after the
// action. Null without a main context.
PopupDialog *showMobileConfirmPopup(MobileConfirmPopup::Action onConfirm);
} // namespace Utils

} // namespace zarizo
