/*
 * Builds a confirm dialog with a title, a message and two buttons, and runs an asynchronous action
 * when the user agrees. showMobileConfirmPopup opens the popup with texts about deleting an event;
 * cancel dismisses it at once, while confirm shows a spinner, awaits the action and dismisses the
 * popup afterwards. The widget may be destroyed during that wait, so its members are touched again
 * only after a check that it still exists.
 */
#include "features/common/utils/confirm_popup.h"

#include "config/theme/theme_context.h"
#include "features/common/utils/popup_dialog.h"
#include "l10n/app_localizations.h"
#include "platform/async/clock.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace zarizo {
namespace {

constexpr int kConfirmButtonHeight = 48;
constexpr int kSpinnerSize = 18;
constexpr int kSpinnerFrameMs = 16;

// A neutral, rounded button of the confirm row; shows a turning arc while
// busy.
class ConfirmButton : public QAbstractButton {
public:
  ConfirmButton(const QString &text, QColor textColor, QWidget *parent)
      : QAbstractButton(parent), textColor_(textColor) {
    setText(text);
    setCursor(Qt::PointingHandCursor);
    // The buttons take no keyboard focus, neither by click nor by Tab, so focus stays where it
    // was.
    setFocusPolicy(Qt::NoFocus);
    setFont(ThemeContext::bodyLarge().toFont(font()));
    setMinimumHeight(kConfirmButtonHeight);
    setMaximumHeight(kConfirmButtonHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }

  // Changes only what is painted; clicks during the wait are turned away by runConfirm. The early
  // return keeps a second call with true from starting another chain of timers, which would turn
  // the arc twice as fast.
  void setBusy(bool busy) {
    if (busy_ == busy)
      return;
    busy_ = busy;
    if (busy_)
      turn();
    update();
  }

  QSize sizeHint() const override { return {120, kConfirmButtonHeight}; }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(isDown() ? 0.7 : 1.0);
    p.setPen(Qt::NoPen);
    // The colours are read from the theme on each paint, so a repaint is enough to pick up a new
    // theme.
    p.setBrush(underMouse() ? ThemeContext::surfaceVariant() : ThemeContext::surface());
    p.drawRoundedRect(QRectF(rect()), 8, 8);
    if (busy_) {
      const QRectF box(width() / 2.0 - kSpinnerSize / 2.0, height() / 2.0 - kSpinnerSize / 2.0, kSpinnerSize,
                       kSpinnerSize);
      QPen pen(textColor_, 2);
      pen.setCapStyle(Qt::RoundCap);
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      // Qt counts arc angles in sixteenths of a degree, counter-clockwise, so the negated angle
      // turns the arc clockwise and 270 * 16 draws three quarters of a circle. The box is one
      // pixel smaller on each side to keep the two-pixel pen inside the spinner square.
      p.drawArc(box.adjusted(1, 1, -1, -1), -angle_ * 16, 270 * 16);
      return;
    }
    p.setPen(textColor_);
    p.drawText(rect(), Qt::AlignCenter, text());
  }
  // Entering and leaving must ask for a repaint, since paintEvent picks the background by
  // underMouse().
  void enterEvent(QEnterEvent *) override { update(); }
  void leaveEvent(QEvent *) override { update(); }

private:
  // Each call moves the arc by 12 degrees and books the next call, so a full turn takes 30 frames
  // of 16 ms, about half a second. The chain ends with the first call that finds busy_ false.
  void turn() {
    if (!busy_)
      return;
    angle_ = (angle_ + 12) % 360;
    update();
    Clock::instance().startTimer(kSpinnerFrameMs, this, [this] { turn(); });
  }
  QColor textColor_;
  bool busy_ = false;
  int angle_ = 0;
};

} // namespace

MobileConfirmPopup::MobileConfirmPopup(PopupDialog *popup, const QString &title, const QString &message,
                                       const QString &cancelLabel, const QString &confirmLabel,
                                       Action onConfirm)
    : QWidget(popup ? popup->card() : nullptr), popup_(popup), onConfirm_(std::move(onConfirm)) {
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(16, 20, 16, 16);
  column->setSpacing(8);
  auto *titleLabel = new QLabel(title, this);
  titleLabel->setAlignment(Qt::AlignCenter);
  titleLabel->setFont(ThemeContext::titleMedium().textBold().toFont(font()));
  titleLabel->setStyleSheet(QStringLiteral("color:%1;").arg(ThemeContext::onSurface().name()));
  auto *messageLabel = new QLabel(message, this);
  messageLabel->setAlignment(Qt::AlignCenter);
  messageLabel->setWordWrap(true);
  messageLabel->setFont(ThemeContext::bodyLarge().toFont(font()));
  messageLabel->setStyleSheet(QStringLiteral("color:%1;").arg(ThemeContext::onSurface().name()));
  column->addWidget(titleLabel);
  column->addWidget(messageLabel);
  column->addSpacing(8);
  auto *row = new QHBoxLayout;
  row->setSpacing(8);
  cancel_ = new ConfirmButton(cancelLabel, ThemeContext::onSurface(), this);
  confirm_ = new ConfirmButton(confirmLabel, ThemeContext::error(), this);
  // Equal stretch gives both buttons the same width, whatever the length of their labels.
  row->addWidget(cancel_, 1);
  row->addWidget(confirm_, 1);
  column->addLayout(row);
  connect(cancel_, &QAbstractButton::clicked, this, [this] {
    if (popup_)
      popup_->dismiss();
  });
  connect(confirm_, &QAbstractButton::clicked, this, [this] { runConfirm(); });
}

// The busy_ check makes further clicks do nothing until the action has finished, so one
// confirmation cannot run it twice. With no action set, the popup is simply dismissed.
QCoro::Task<void> MobileConfirmPopup::runConfirm() {
  if (busy_)
    co_return;
  busy_ = true;
  // The cast relies on the constructor having created confirm_ as a ConfirmButton.
  static_cast<ConfirmButton *>(confirm_)->setBusy(true);
  QPointer<MobileConfirmPopup> self(this);
  // The popup may go away while the action runs; keep the action alive.
  const Action action = onConfirm_;
  if (action)
    co_await action();
  // From here on this object may be gone; self has to be tested before busy_, confirm_ or popup_
  // is used.
  if (!self)
    co_return;
  busy_ = false;
  static_cast<ConfirmButton *>(confirm_)->setBusy(false);
  if (popup_)
    popup_->dismiss();
}

namespace Utils {
PopupDialog *showMobileConfirmPopup(MobileConfirmPopup::Action onConfirm) {
  PopupOptions options;
  options.size = QSizeF(320, 0);
  options.isFlexibleHeightPopup = true;
  options.forcePopup = true;
  return showPopupDialog(
      [onConfirm = std::move(onConfirm)](PopupDialog *popup) -> QWidget * {
        // The texts are looked up when the popup's content is built, and the widget gets its own
        // copy of the action.
        const AppLocalizations &t = zarizo::tr();
        return new MobileConfirmPopup(popup, t.confirm_popup_title(), t.confirm_popup_delete_event_message(),
                                      t.cancel(), t.confirm_popup_delete(), onConfirm);
      },
      options);
}
} // namespace Utils

} // namespace zarizo
