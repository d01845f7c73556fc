/*
 * Builds a question box with an OK and a Cancel button and runs the caller's asynchronous action
 * when OK is tapped. confirm() sets busy_, has showBusy() swap the OK label for a spinner and
 * starts the task; when the task ends, a callback undoes both and calls close_. The popup neither
 * hides nor deletes itself: that is left to close_.
 */
#include "features/mail/presentation/mail_action_confirm_popup.h"

#include "components/controls/button/zarizo_button.h"
#include "components/controls/keyboard/logical_keyboard_key.h"
#include "components/controls/loading_indicator/custom_circular_loading_indicator.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace zarizo {

namespace {

// Sets size, colour and shortcut but no child; showBusy() puts one into OK and the constructor one
// into Cancel.
ZarizoButton *popupButton(const QColor &background, const QString &title, LogicalKeyboardKey key,
                          QWidget *parent) {
  ZarizoButtonStyle style;
  style.width = 288;
  style.height = 36;
  style.padding = EdgeInsets{8, 5, 8, 5};
  style.borderRadius = CornerRadii::circular(8);
  style.backgroundColor = background;
  auto *button = new ZarizoButton(style, ZarizoButtonAnimationType::scaleAndOpacity, parent);
  ZarizoButtonOptions options;
  ZarizoButtonKeyboardShortcut shortcut;
  shortcut.title = title;
  shortcut.keys = {key};
  options.shortcuts.push_back(shortcut);
  button->setOptions(options);
  return button;
}

} // namespace

MailActionConfirmPopup::MailActionConfirmPopup(const QString &title, const QString &message, Action onConfirm,
                                               std::function<void()> close, QWidget *parent)
    : QWidget(parent), onConfirm_(std::move(onConfirm)), close_(std::move(close)) {
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(16, 24, 16, 24);
  column->setSpacing(0);
  auto *heading = new QLabel(title, this);
  QFont f = heading->font();
  f.setBold(true);
  heading->setFont(f);
  column->addWidget(heading);
  column->addSpacing(12);
  auto *body = new QLabel(message, this);
  body->setAlignment(Qt::AlignCenter);
  body->setWordWrap(true);
  column->addWidget(body);
  column->addSpacing(16);
  ok_ = popupButton(palette().highlight().color(), QStringLiteral("OK"), LogicalKeyboardKey::enter(), this);
  column->addWidget(ok_);
  column->addSpacing(8);
  cancel_ = popupButton(palette().alternateBase().color(), QStringLiteral("Cancel"),
                        LogicalKeyboardKey::escape(), this);
  cancel_->setChild(new QLabel(QStringLiteral("Cancel")));
  column->addWidget(cancel_);
  showBusy();
  ok_->setOnTap([this] { confirm(); });
  cancel_->setOnTap([this] { cancel(); });
}

void MailActionConfirmPopup::showBusy() {
  if (busy_)
    ok_->setChild(new CustomCircularLoadingIndicator(18));
  else
    ok_->setChild(new QLabel(QStringLiteral("OK")));
}

void MailActionConfirmPopup::confirm() {
  if (busy_)
    return;
  // Set before the action starts, so a second tap while it runs returns above instead of starting
  // the action twice.
  busy_ = true;
  showBusy();
  // The action can outlast the popup, as Cancel may close it meanwhile; the pointer is then null
  // and done does nothing.
  QPointer<MailActionConfirmPopup> self(this);
  auto done = [self] {
    if (!self)
      return;
    // State is put back before close_ runs, because that callback may delete the popup; nothing
    // may touch self after it.
    self->busy_ = false;
    self->showBusy();
    if (self->close_)
      self->close_();
  };
  if (!onConfirm_) {
    done();
    return;
  }
  onConfirm_().then(done);
}

// Leaves busy_ and the task alone. If the popup still exists when the task ends, done calls close_
// once more.
void MailActionConfirmPopup::cancel() {
  if (close_)
    close_();
}

} // namespace zarizo

#include "moc_mail_action_confirm_popup.cpp"
