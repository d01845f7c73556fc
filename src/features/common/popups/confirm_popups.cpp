/*
 * Builds two question popups and opens each through showPopupDialog. In the recurrence popup every
 * change of choice, by tap or arrow key, runs through selectRow and then refresh, so the stored
 * choice and the painted marks stay in step; OK hands the choice to the one callback that fits the
 * popup's kind. The deletion popup runs its action as a coroutine and may be destroyed while that
 * is suspended, so it looks at itself through a guarded pointer before it goes on. Both keep a
 * busy flag that turns away a second confirmation and shows a spinner.
 */
#include "features/common/popups/confirm_popups.h"

#include "components/controls/button/zarizo_button.h"
#include "components/controls/loading_indicator/custom_circular_loading_indicator.h"
#include "components/controls/overlay_host/overlay_layer.h"
#include "config/theme/theme_context.h"
#include "features/common/utils/popup_dialog.h"
#include "l10n/app_localizations.h"

#include <QCoro/QCoroTask>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace zarizo {
namespace {

constexpr int kConfirmSpinnerSize = 18;

// The round choice mark of a scope row: a 20 × 20 ring, with a 10 × 10 dot
// when chosen.
class RadioMark : public QWidget {
public:
  explicit RadioMark(QWidget *parent) : QWidget(parent) {
    setFixedSize(20, 20);
    // The mark lies inside a row button, so it lets the pointer through and the row gets the tap.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  void setChecked(bool checked) {
    checked_ = checked;
    update();
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ring = checked_ ? ThemeContext::primary() : ThemeContext::onSurfaceVariant();
    p.setPen(QPen(ring, 2));
    p.setBrush(Qt::NoBrush);
    // The 2 wide pen is centred on the outline: an ellipse from 1 to 19 is inked from 0 to 20 and
    // just fills the widget without being cut off.
    p.drawEllipse(QRectF(1, 1, 18, 18));
    if (checked_) {
      p.setPen(Qt::NoPen);
      p.setBrush(ThemeContext::primary());
      p.drawEllipse(QRectF(5, 5, 10, 10));
    }
  }

private:
  bool checked_ = false;
};

QLabel *themedLabel(const QString &text, const TextStyle &style, QColor color, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  label->setFont(style.toFont(label->font()));
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, color);
  label->setPalette(pal);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

ZarizoButtonStyle filledStyle(double width, double height, QColor fill) {
  ZarizoButtonStyle style;
  style.width = width;
  style.height = height;
  style.backgroundColor = fill;
  style.borderRadius = CornerRadii::circular(8);
  style.alignment = Qt::AlignCenter;
  return style;
}

// The face of a confirm button: its label, or the spinner while busy.
QWidget *labelOrSpinner(QWidget *label, QWidget *spinner, QWidget *parent) {
  auto *holder = new QWidget(parent);
  holder->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto *layout = new QHBoxLayout(holder);
  layout->setContentsMargins(0, 0, 0, 0);
  // The layout makes the holder the parent of both widgets. A hidden widget takes no room in it,
  // so whichever of the two is visible sits in the centre.
  layout->addWidget(label, 0, Qt::AlignCenter);
  layout->addWidget(spinner, 0, Qt::AlignCenter);
  spinner->hide();
  return holder;
}

QString editRecurringTitle(bool isTask) {
  return isTask ? QStringLiteral("Edit recurring task") : QStringLiteral("Edit recurring event");
}

} // namespace

RecurrenceEditConfirmPopup::RecurrenceEditConfirmPopup(
    bool isTask, std::function<void(RecurringTaskEditType)> onConfirmEditTask,
    std::function<void(RecurringEventEditType)> onConfirmEditEvent, QWidget *parent)
    : QWidget(parent), isTask_(isTask), onConfirmEditTask_(std::move(onConfirmEditTask)),
      onConfirmEditEvent_(std::move(onConfirmEditEvent)) {
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(8, 16, 8, 8);
  column->setSpacing(4);
  auto *title = themedLabel(editRecurringTitle(isTask_), ThemeContext::titleMedium().textBold(),
                            ThemeContext::onSurface(), this);
  title->setContentsMargins(8, 0, 8, 8);
  column->addWidget(title);

  QStringList labels;
  if (isTask_)
    for (RecurringTaskEditType t : RecurringTaskEditTypeX::choices)
      labels << RecurringTaskEditTypeX::getTitle(t);
  else
    for (RecurringEventEditType t : RecurringEventEditTypeX::choices)
      labels << RecurringEventEditTypeX::getTitle(t);
  // Row i, mark i and choice i belong together: the tap handler captures the index, and refresh()
  // compares it with selectedRow().
  for (int i = 0; i < labels.size(); ++i) {
    // With the 320 wide popup and side margins of 8, a row gets 320 - 8 - 8 = 304; the buttons
    // below are 288, another 8 in on each side.
    ZarizoButtonStyle style = filledStyle(304, 40, Qt::transparent);
    style.alignment = Qt::AlignVCenter; // fills the row across
    auto *row = new ZarizoButton(style, ZarizoButtonAnimationType::scaleAndOpacity, this);
    auto *content = new QWidget;
    auto *line = new QHBoxLayout(content);
    line->setContentsMargins(8, 0, 8, 0);
    line->setSpacing(12);
    auto *mark = new RadioMark(content);
    line->addWidget(mark);
    line->addWidget(themedLabel(labels[i], ThemeContext::bodyLarge(), ThemeContext::onSurface(), content), 1);
    row->setChild(content);
    row->setOnTap([this, i] { selectRow(i); });
    rows_.push_back(row);
    marks_.push_back(mark);
    column->addWidget(row, 0, Qt::AlignHCenter);
  }
  column->addSpacing(8);

  ok_ = new ZarizoButton(filledStyle(288, 36, ThemeContext::primary()),
                         ZarizoButtonAnimationType::scaleAndOpacity, this);
  okLabel_ = themedLabel(zarizo::tr().ok(), ThemeContext::bodyLarge().textBold(), ThemeContext::onPrimary(),
                         nullptr);
  okSpinner_ = new CustomCircularLoadingIndicator(kConfirmSpinnerSize, ThemeContext::onPrimary());
  ok_->setChild(labelOrSpinner(okLabel_, okSpinner_, nullptr));
  ok_->setOnTap([this] { confirm(); });
  ZarizoButtonOptions okOptions;
  okOptions.tooltipLocation = ZarizoButtonTooltipLocation::none;
  okOptions.customShortcutTooltip = QString();
  // Enter has no onTrigger, so it acts as a press of the OK button and ends in confirm(); the
  // arrows bring their own triggers and only move the choice.
  ZarizoButtonKeyboardShortcut enter;
  enter.title = QStringLiteral("OK");
  enter.keys = {LogicalKeyboardKey::enter()};
  ZarizoButtonKeyboardShortcut down;
  down.keys = {LogicalKeyboardKey::arrowDown()};
  down.onTrigger = [this] {
    selectNext();
    return true;
  };
  ZarizoButtonKeyboardShortcut up;
  up.keys = {LogicalKeyboardKey::arrowUp()};
  up.onTrigger = [this] {
    selectPrevious();
    return true;
  };
  okOptions.shortcuts = {enter, down, up};
  ok_->setOptions(okOptions);
  column->addWidget(ok_, 0, Qt::AlignHCenter);

  cancel_ = new ZarizoButton(filledStyle(288, 36, ThemeContext::surfaceVariant()),
                             ZarizoButtonAnimationType::scaleAndOpacity, this);
  cancel_->setChild(
      themedLabel(zarizo::tr().cancel(), ThemeContext::bodyLarge(), ThemeContext::onSurface(), nullptr));
  cancel_->setOnTap([this] { OverlayRoute::maybePopOf(this); });
  column->addWidget(cancel_, 0, Qt::AlignHCenter);
  // Runs last because refresh() uses the marks, the label and the spinner created above; it shows
  // the initial choice.
  refresh();
}

// Turns the stored choice into a row index. The event scopes are counted from thisEventOnly, so
// that value gives row 0; the task scope is used as it is. Both need the enum values to follow one
// another in the order of the choices lists.
int RecurrenceEditConfirmPopup::selectedRow() const {
  return isTask_ ? int(taskType_) : int(eventType_) - int(RecurringEventEditType::thisEventOnly);
}

// Takes any row and wraps it into 0 to 2. The second % is needed because C++ keeps the sign: Up
// from row 0 gives -1, -1 % 3 is -1, plus 3 is 2, the last row; Down from row 2 gives 3 and lands
// on 0.
void RecurrenceEditConfirmPopup::selectRow(int row) {
  row = ((row % 3) + 3) % 3;
  // A task popup only ever changes the task scope, an event popup only the
  // event scope.
  if (isTask_)
    taskType_ = RecurringTaskEditTypeX::choices[std::size_t(row)];
  else
    eventType_ = RecurringEventEditTypeX::choices[std::size_t(row)];
  refresh();
}

void RecurrenceEditConfirmPopup::selectNext() {
  selectRow(selectedRow() + 1);
}
void RecurrenceEditConfirmPopup::selectPrevious() {
  selectRow(selectedRow() - 1);
}

void RecurrenceEditConfirmPopup::refresh() {
  const int selected = selectedRow();
  for (std::size_t i = 0; i < marks_.size(); ++i) {
    // marks_ holds plain QWidget pointers because RadioMark is local to this file; the cast holds
    // as long as only the constructor fills the list.
    static_cast<RadioMark *>(marks_[i])->setChecked(int(i) == selected);
  }
  okLabel_->setVisible(!busy_);
  okSpinner_->setVisible(busy_);
}

void RecurrenceEditConfirmPopup::confirm() {
  if (busy_)
    return;
  // Set before the callback, so a second OK that arrives while it is still running, say from a
  // nested event loop, returns at the check above.
  busy_ = true;
  refresh();
  // Only the callback of the popup's own kind can run; an empty one is skipped and the popup
  // closes all the same.
  if (isTask_) {
    if (onConfirmEditTask_)
      onConfirmEditTask_(taskType_);
  } else if (onConfirmEditEvent_) {
    onConfirmEditEvent_(eventType_);
  }
  busy_ = false;
  refresh();
  // The callers usually close every popup inside their callback; then this
  // finds nothing to close.
  OverlayRoute::maybePopOf(this);
}

MobileConfirmPopup::MobileConfirmPopup(PopupDialog *popup, const QString &title, const QString &message,
                                       const QString &cancelLabel, const QString &confirmLabel,
                                       Action onConfirm, bool, bool)
    : QWidget(popup ? popup->card() : nullptr), popup_(popup), onConfirm_(std::move(onConfirm)) {
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(16, 20, 16, 16);
  column->setSpacing(8);
  auto *titleLabel =
      themedLabel(title, ThemeContext::titleMedium().textBold(), ThemeContext::onSurface(), this);
  titleLabel->setAlignment(Qt::AlignCenter);
  auto *messageLabel = themedLabel(message, ThemeContext::bodyLarge(), ThemeContext::onSurface(), this);
  messageLabel->setAlignment(Qt::AlignCenter);
  messageLabel->setWordWrap(true);
  column->addWidget(titleLabel);
  column->addWidget(messageLabel);
  column->addSpacing(8);
  auto *row = new QHBoxLayout;
  row->setSpacing(8);
  ZarizoButtonStyle style = filledStyle(0, 48, ThemeContext::surfaceVariant());
  // The 0 passed above is dropped so that the layout sets the width. With equal stretch in a 320
  // wide popup each button gets (320 - 16 - 16 - 8) / 2 = 140.
  style.width.reset();
  cancel_ = new ZarizoButton(style, ZarizoButtonAnimationType::scaleAndOpacity, this);
  cancel_->setChild(themedLabel(cancelLabel, ThemeContext::bodyLarge(), ThemeContext::onSurface(), nullptr));
  confirm_ = new ZarizoButton(style, ZarizoButtonAnimationType::scaleAndOpacity, this);
  confirmLabel_ = themedLabel(confirmLabel, ThemeContext::bodyLarge(), ThemeContext::error(), nullptr);
  confirmSpinner_ = new CustomCircularLoadingIndicator(kConfirmSpinnerSize, ThemeContext::error());
  confirm_->setChild(labelOrSpinner(confirmLabel_, confirmSpinner_, nullptr));
  cancel_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  confirm_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  row->addWidget(cancel_, 1);
  row->addWidget(confirm_, 1);
  column->addLayout(row);
  cancel_->setOnTap([this] {
    if (popup_)
      popup_->dismiss();
    else
      OverlayRoute::maybePopOf(this);
  });
  confirm_->setOnTap([this] { runConfirm(); });
  // The question takes the keys as it opens: Return answers with the
  // button that has the focus, Delete at first; Tab goes between the two
  // (the popup keeps it inside); Escape closes the popup as Cancel does.
  cancel_->setFocusPolicy(Qt::TabFocus);
  confirm_->setFocusPolicy(Qt::TabFocus);
  setTabOrder(cancel_, confirm_);
  if (popup_)
    popup_->setFocusProxy(confirm_);
}

void MobileConfirmPopup::setBusy(bool busy) {
  busy_ = busy;
  confirmLabel_->setVisible(!busy);
  confirmSpinner_->setVisible(busy);
}

// A QCoro coroutine starts at once and carries on when its Task is dropped, as the tap handler
// does. It therefore holds what it needs across the wait in locals: the guarded pointer and a copy
// of the action.
QCoro::Task<void> MobileConfirmPopup::runConfirm() {
  if (busy_)
    co_return;
  setBusy(true);
  QPointer<MobileConfirmPopup> self(this);
  // The popup may go away while the action runs; keep the action alive.
  const Action action = onConfirm_;
  if (action) {
    QCoro::Task<void> running = action();
    co_await running;
  }
  // After the wait the widget may have been deleted; no member may be touched before this check.
  if (!self)
    co_return;
  setBusy(false);
  // Closes this popup, not whatever happens to be on top by now.
  if (popup_)
    popup_->dismiss();
  else
    OverlayRoute::maybePopOf(this);
}

namespace Utils {

// The two callbacks come in the opposite order to the constructor's, event first here and task
// first there, so they are swapped when passed on.
PopupDialog *showRecurrenceEditConfirmPopup(bool isTask,
                                            std::function<void(RecurringEventEditType)> onConfirmEditEvent,
                                            std::function<void(RecurringTaskEditType)> onConfirmEditTask) {
  PopupOptions options;
  options.size = QSizeF(320, 0);
  options.isFlexibleHeightPopup = true;
  options.forcePopup = true;
  return showPopupDialog(
      [isTask, onConfirmEditEvent = std::move(onConfirmEditEvent),
       onConfirmEditTask = std::move(onConfirmEditTask)](PopupDialog *popup) -> QWidget * {
        // The lambda is not mutable, so its captures are const and are copied into the popup,
        // leaving the lambda intact.
        return new RecurrenceEditConfirmPopup(isTask, onConfirmEditTask, onConfirmEditEvent, popup->card());
      },
      options);
}

PopupDialog *showMobileConfirmPopup(MobileConfirmPopup::Action onConfirm) {
  PopupOptions options;
  options.size = QSizeF(320, 0);
  options.isFlexibleHeightPopup = true;
  options.forcePopup = true;
  return showPopupDialog(
      [onConfirm = std::move(onConfirm)](PopupDialog *popup) -> QWidget * {
        const AppLocalizations &t = zarizo::tr();
        return new MobileConfirmPopup(popup, t.confirm_popup_title(), t.confirm_popup_delete_event_message(),
                                      t.cancel(), t.confirm_popup_delete(), onConfirm, true, false);
      },
      options);
}

} // namespace Utils
} // namespace zarizo

#include "moc_confirm_popups.cpp"
