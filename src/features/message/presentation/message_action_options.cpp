/*
 * Runs the small action bar of a chat message: which buttons it shows, how presses, keys and menu
 * choices become actions, and how it behaves while one of its popups is open. Presses and keys
 * lead to trigger, which calls the callback the host has set; the more button opens a menu whose
 * choices come back to trigger. popupOpen_, which handleKeepFocus changes after a delay, turns
 * buttons and keys off and makes some presses close the popup instead. A shared list of live bars
 * decides which single bar answers the keyboard.
 */
#include "features/message/presentation/message_action_options.h"

#include "components/controls/anchored_popup/context_menu.h"
#include "components/controls/keyboard/keyboard_shortcut.h"
#include "config/theme/theme_context.h"
#include "features/common/popups/confirm_popups.h"
#include "features/common/popups/popup_menu.h"
#include "features/common/tour/guide_target.h"
#include "features/common/utils/popup_dialog.h"
#include "features/message/presentation/chat_tour.h"
#include "l10n/app_localizations.h"
#include "platform/async/clock.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QToolTip>

#include <qcoro/qcorotask.h>

namespace zarizo {

namespace {

// Every bar alive, oldest first.
std::vector<QPointer<MessageActionOptions>> &liveBars() {
  // The list does not own the bars; each adds itself when constructed and takes itself out when
  // destroyed.
  static std::vector<QPointer<MessageActionOptions>> bars;
  return bars;
}

constexpr int kBarButton = 28;
constexpr int kBarPad = 3;

QString glyph(MessageBarAction a) {
  switch (a) {
  case MessageBarAction::reaction:
    return QStringLiteral("\u263A");
  case MessageBarAction::replyInThread:
    return QStringLiteral("\u21A9");
  case MessageBarAction::createTask:
    return QStringLiteral("\u2611");
  default:
    return QStringLiteral("\u22EF");
  }
}

QString tooltip(MessageBarAction a) {
  switch (a) {
  case MessageBarAction::reaction:
    return QStringLiteral("Reaction  Ctrl+S");
  case MessageBarAction::replyInThread:
    return QStringLiteral("Reply in thread  Ctrl+A");
  case MessageBarAction::createTask:
    return QStringLiteral("Create task  Ctrl+T");
  default:
    return QStringLiteral("Edit message  Ctrl+E\nDelete message  Ctrl+D");
  }
}

// The create-task button of the tour's sample message: a control of its
// own, so the tour can point at it; it looks and acts as the bar's button.
class TourCreateTaskButton : public QWidget {
public:
  TourCreateTaskButton(MessageActionOptions *bar) : QWidget(bar), bar_(bar) {
    setCursor(Qt::PointingHandCursor);
    setToolTip(tooltip(MessageBarAction::createTask));
    setFixedSize(kBarButton, kBarButton);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ThemeContext::background());
    p.drawRoundedRect(rect(), 6, 6);
    QFont f = ThemeContext::titleMedium().toFont();
    f.setPixelSize(16);
    p.setFont(f);
    p.setOpacity(bar_->isOff(MessageBarAction::createTask) ? 0.5 : 1.0);
    p.setPen(ThemeContext::onSurfaceVariant());
    p.drawText(rect(), Qt::AlignCenter, glyph(MessageBarAction::createTask));
  }
  void mouseReleaseEvent(QMouseEvent *e) override {
    // A release outside the button cancels the press. The event stays accepted here, so the bar's
    // own release handler does not run for the same click.
    if (rect().contains(e->position().toPoint()))
      bar_->trigger(MessageBarAction::createTask);
  }
  bool event(QEvent *e) override {
    // An off button names no action.
    if (e->type() == QEvent::ToolTip && bar_->isOff(MessageBarAction::createTask)) {
      QToolTip::hideText();
      return true;
    }
    return QWidget::event(e);
  }

private:
  MessageActionOptions *bar_;
};

} // namespace

// mine_ reads the members because the parameters have been moved from by then, so message_ and
// channel_ must be declared before it. A message without a user counts as someone else's.
MessageActionOptions::MessageActionOptions(MessageChannelEntity channel, MessageEntity message, bool isReply,
                                           QWidget *parent)
    : QWidget(parent), channel_(std::move(channel)), message_(std::move(message)), isReply_(isReply),
      mine_(message_.payload().user && *message_.payload().user == channel_.meId()) {
  // buttons() already needs isReply_ and mine_. Four buttons give a width of 4 * 28 + 5 * 3 = 127
  // and a height of 28 + 2 * 3 = 34.
  const int count = int(buttons().size());
  setFixedSize(count * kBarButton + (count + 1) * kBarPad, kBarButton + 2 * kBarPad);
  setAttribute(Qt::WA_Hover);
  if (message_.payload().ts == QLatin1String(chat_tour::messageTs)) {
    const int at = int(buttons().indexOf(MessageBarAction::createTask));
    if (at >= 0) {
      // Laid over the painted create-task button at the same rectangle, so it receives the clicks
      // there.
      auto *target = new GuideTarget(new TourCreateTaskButton(this),
                                     QString::fromLatin1(chat_tour::createTaskStep), {}, this);
      target->setGeometry(buttonRect(at));
    }
  }
  // The keys act on this bar's message only while it is the bar on screen
  // (the newest shown one), through the application's key registry rather
  // than window-wide shortcuts that every bar, shown or not, would claim.
  liveBars().push_back(this);
  keyHandler_ = KeyRegistry::instance().addHandler([this](const KeyEvent &e) { return onKey(e); });
  confirmDelete = [this](std::function<void()> run) {
    // The popup takes a coroutine as its action. This one never suspends, so run has finished by
    // the time the action returns.
    MobileConfirmPopup::Action action = [run]() -> QCoro::Task<void> {
      run();
      co_return;
    };
    PopupOptions options;
    options.size = QSizeF(320, 0);
    options.isFlexibleHeightPopup = true;
    options.forcePopup = true;
    PopupDialog *question = Utils::showPopupDialog(
        [action](PopupDialog *popup) -> QWidget * {
          const AppLocalizations &t = zarizo::tr();
          return new MobileConfirmPopup(
              popup, t.confirm_popup_title(),
              QStringLiteral("Do you want to delete this message? This can't be undone."), t.cancel(),
              t.confirm_popup_delete(), action, true, false);
        },
        options);
    // Read when the question opens, so focusAfterQuestion can be set after construction.
    if (question && focusAfterQuestion)
      question->setFocusAfterClose(focusAfterQuestion);
  };
}

MessageActionOptions::~MessageActionOptions() {
  // The handler captures this, so it has to go before the bar does.
  KeyRegistry::instance().removeHandler(keyHandler_);
  std::erase_if(liveBars(), [this](const QPointer<MessageActionOptions> &b) { return !b || b == this; });
}

// Searches from the newest bar backwards and lets the first visible one decide: of bars A, B and
// C, with C hidden, B owns the keys and A does not.
bool MessageActionOptions::ownsKeys() const {
  for (auto it = liveBars().rbegin(); it != liveBars().rend(); ++it)
    if (*it && (*it)->isVisible())
      return *it == this;
  return false;
}

bool MessageActionOptions::onKey(const KeyEvent &event) {
  if (event.kind != KeyEvent::Kind::down || !ownsKeys())
    return false;
  const LogicalKeyList held = KeyRegistry::instance().heldKeys();
  // Exactly two keys: with Shift held as well the count is 3 and the shortcut is not taken.
  if (held.size() != 2 || !LogicalKeyboardKeyListX::isMetaPressed(held))
    return false;
  for (const auto key : {Qt::Key_S, Qt::Key_A, Qt::Key_T, Qt::Key_E, Qt::Key_D}) {
    if (!(event.logicalKey == LogicalKeyboardKey::fromQtKey(key)))
      continue;
    const auto action = actionForKey(QKeyCombination(Qt::ControlModifier, key));
    // Reply in thread is the one key left to a text field being typed in.
    if (!action || (*action == MessageBarAction::replyInThread && KeyboardShortcut::textInputHasFocus()))
      return false;
    // An off button ignores its keys, which go on to the focused control:
    // only a press on it closes the open popup.
    if (isOff(*action))
      return false;
    trigger(*action);
    return true;
  }
  return false;
}

// The order here is the order on screen, and an index into this list is what buttonRect takes, so
// painting, hit tests and tooltips all depend on it.
QList<MessageBarAction> MessageActionOptions::buttons() const {
  QList<MessageBarAction> out{MessageBarAction::reaction};
  if (!isReply_)
    out << MessageBarAction::replyInThread;
  out << MessageBarAction::createTask;
  if (mine_)
    out << MessageBarAction::edit; // the "more" menu
  return out;
}

// The same conditions as in buttons() apply, so a key never starts an action that the bar does not
// offer to the pointer.
std::optional<MessageBarAction> MessageActionOptions::actionForKey(QKeyCombination key) const {
  if (key.keyboardModifiers() != Qt::ControlModifier)
    return std::nullopt;
  switch (key.key()) {
  case Qt::Key_S:
    return MessageBarAction::reaction;
  case Qt::Key_A:
    return isReply_ ? std::nullopt : std::optional(MessageBarAction::replyInThread);
  case Qt::Key_T:
    return MessageBarAction::createTask;
  case Qt::Key_E:
    return mine_ ? std::optional(MessageBarAction::edit) : std::nullopt;
  case Qt::Key_D:
    return mine_ ? std::optional(MessageBarAction::remove) : std::nullopt;
  default:
    return std::nullopt;
  }
}

void MessageActionOptions::trigger(MessageBarAction action) {
  const auto call = [](const std::function<void()> &f) {
    if (f)
      f();
  };
  // While a popup is open the popup buttons are off and reply-in-thread
  // only closes it: a press there closes the open popup.
  const bool opensPopup = action == MessageBarAction::reaction || action == MessageBarAction::createTask ||
                          action == MessageBarAction::replyInThread;
  // Edit and remove pass even while a popup is open, since they are chosen from the more menu,
  // which itself counts as an open popup.
  if (popupOpen_ && opensPopup) {
    call(onClosePopup);
    return;
  }
  switch (action) {
  case MessageBarAction::reaction:
    call(onOpenReactionPicker);
    break;
  case MessageBarAction::replyInThread:
    call(onReplyInThread);
    break;
  case MessageBarAction::createTask:
    call(onCreateTask);
    break;
  case MessageBarAction::edit:
    // Checked again because trigger can be called without going through buttons() or
    // actionForKey().
    if (mine_)
      call(onEdit);
    break;
  case MessageBarAction::remove:
    // A deleted message cannot come back, so the user confirms first.
    if (mine_ && confirmDelete)
      confirmDelete([this] {
        if (onDelete)
          onDelete();
      });
    break;
  }
}

QRect MessageActionOptions::actionRect(MessageBarAction action) const {
  // Remove has no button of its own, so its place is the more button. An action this bar does not
  // show gives an empty rectangle.
  const int at = int(buttons().indexOf(action == MessageBarAction::remove ? MessageBarAction::edit : action));
  return at < 0 ? QRect() : buttonRect(at);
}

// Popups report here when they open and close. popupOpen_ follows only after keepFocusDelayMs, so
// a press that arrives within the delay still meets the old state.
void MessageActionOptions::handleKeepFocus(bool open, const QString &kind) {
  // The timer dies with the bar: a report after that is dropped.
  Clock::instance().startTimer(keepFocusDelayMs, this, [this, open, kind] {
    if (!popupOwner_.isEmpty() && popupOwner_ != kind)
      return;
    popupOwner_ = kind;
    popupOpen_ = open;
    update();
    // The tour's button paints from the bar's state but is a widget of its own, so it has to be
    // told to repaint as well.
    for (QWidget *child : findChildren<QWidget *>())
      child->update();
  });
}

// Reply in thread is never off, so its key too reaches trigger, which then closes the open popup;
// the keys of the other actions stop in onKey.
bool MessageActionOptions::isOff(MessageBarAction action) const {
  return popupOpen_ && action != MessageBarAction::replyInThread;
}

QRect MessageActionOptions::buttonRect(int index) const {
  // Button 2 starts at x = 3 + 2 * (28 + 3) = 65.
  return QRect(kBarPad + index * (kBarButton + kBarPad), kBarPad, kBarButton, kBarButton);
}

void MessageActionOptions::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(ThemeContext::outlineVariant(), 1));
  p.setBrush(ThemeContext::background());
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  // The pointer is read afresh because a hover event only asks for a repaint and passes no
  // position.
  const QPoint cursor = mapFromGlobal(QCursor::pos());
  QFont f = ThemeContext::titleMedium().toFont();
  f.setPixelSize(16);
  p.setFont(f);
  const auto list = buttons();
  for (int i = 0; i < list.size(); ++i) {
    const QRect r = buttonRect(i);
    // The popup buttons are off while one of the bar's popups is open:
    // drawn at half strength, without the pointer's fill.
    const bool off = isOff(list[i]);
    if (!off && underMouse() && r.contains(cursor)) {
      p.setPen(Qt::NoPen);
      p.setBrush(ThemeContext::surfaceVariant());
      p.drawRoundedRect(r, 6, 6);
    }
    p.setOpacity(off ? 0.5 : 1.0);
    p.setPen(ThemeContext::onSurfaceVariant());
    p.drawText(r, Qt::AlignCenter, glyph(list[i]));
  }
}

void MessageActionOptions::mouseReleaseEvent(QMouseEvent *e) {
  const auto list = buttons();
  for (int i = 0; i < list.size(); ++i)
    if (buttonRect(i).contains(e->position().toPoint())) {
      // The edit entry stands for the whole more menu, so a press opens that menu; trigger(edit)
      // would start editing at once.
      if (list[i] != MessageBarAction::edit) {
        trigger(list[i]);
        return;
      }
      if (popupOpen_) {
        if (onClosePopup)
          onClosePopup();
        return;
      }
      openMoreMenu(buttonRect(i));
      return;
    }
}

// The window's own popup, placed by the shared rule that keeps every box
// inside the window: the bar sits at the window's right edge, where a
// free-standing menu hung past it.
void MessageActionOptions::openMoreMenu(const QRect &button) {
  // The menu's callbacks can outlast the bar, so they hold a guarded pointer and do nothing once
  // it is gone.
  QPointer<MessageActionOptions> self(this);
  const auto choose = [self](MessageBarAction action) {
    return [self, action] {
      if (self)
        self->trigger(action);
    };
  };
  std::vector<SelectionWidget::Item> items(2);
  items[0].title = QStringLiteral("Edit message");
  items[0].titleColor = ThemeContext::onSurface();
  items[0].onSelect = choose(MessageBarAction::edit);
  items[1].title = QStringLiteral("Delete message");
  items[1].titleColor = ThemeContext::error();
  items[1].onSelect = choose(MessageBarAction::remove);
  SelectionWidget::Settings rows;
  rows.cellHeight = 36;
  ContextMenuRequest request;
  request.child = new SelectionWidget(std::move(items), rows);
  request.context = this;
  // For button 3, whose left is 96 and bottom 30, this is the bar's point (96, 34), just below its
  // 34 pixel rows, in window coordinates.
  request.position = QPointF(mapTo(window(), button.bottomLeft() + QPoint(0, 4)));
  request.borderRadius = 6;
  request.width = 128;
  request.popupMenuLocation = PopupMenuLocation::bottom;
  request.afterPopup = [self] {
    if (self)
      self->handleKeepFocus(false, QStringLiteral("more"));
  };
  // Reported before the menu is shown, so the closing report from afterPopup comes after it.
  handleKeepFocus(true, QStringLiteral("more"));
  QPointer<ContextMenu> menu = ContextMenuZone::showContextMenu(std::move(request));
  // Its choices act on this bar's message: the menu goes with the bar.
  if (menu)
    connect(this, &QObject::destroyed, menu, [menu] {
      // destroyed is emitted after guarded pointers to the bar are cleared, so self is already
      // null should dismissing the menu run afterPopup.
      if (menu)
        menu->dismiss();
    });
}

bool MessageActionOptions::event(QEvent *e) {
  if (e->type() == QEvent::ToolTip) {
    auto *help = static_cast<QHelpEvent *>(e);
    const auto list = buttons();
    for (int i = 0; i < list.size(); ++i)
      if (buttonRect(i).contains(help->pos()) && !isOff(list[i])) {
        QToolTip::showText(help->globalPos(), tooltip(list[i]), this, buttonRect(i));
        return true;
      }
    QToolTip::hideText();
    return true;
  }
  // The pointer's fill is drawn from the cursor position, so each move or leave needs a repaint;
  // WA_Hover, set in the constructor, makes these events arrive.
  if (e->type() == QEvent::HoverMove || e->type() == QEvent::HoverLeave)
    update();
  return QWidget::event(e);
}

} // namespace zarizo

#include "moc_message_action_options.cpp"
