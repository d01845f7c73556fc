#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>

namespace zarizo {

class ZarizoButton;

// Asks before a destructive folder action: OK runs it with a spinner and
// closes once it ends, Cancel closes at once (a running action goes on).
class MailActionConfirmPopup : public QWidget {
  Q_OBJECT
public:
  using Action = std::function<QCoro::Task<void>()>;

  MailActionConfirmPopup(const QString &title, const QString &message, Action onConfirm,
                         std::function<void()> close, QWidget *parent = nullptr);

  bool busy() const { return busy_; }
  void confirm();
  void cancel();
  ZarizoButton *okButton() const { return ok_; }
  ZarizoButton *cancelButton() const { return cancel_; }

private:
  void showBusy();

  Action onConfirm_;
  std::function<void()> close_;
  bool busy_ = false;
  ZarizoButton *ok_ = nullptr;
  ZarizoButton *cancel_ = nullptr;
};

} // namespace zarizo
