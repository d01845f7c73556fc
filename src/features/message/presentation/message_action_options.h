#pragma once

#include "components/controls/keyboard/key_registry.h"
#include "features/message/domain/entities/message_channel_entity.h"
#include "features/message/domain/entities/message_entity.h"

#include <QKeyCombination>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace zarizo {

enum class MessageBarAction { reaction, replyInThread, createTask, edit, remove };

// The floating bar of the selected message: reaction, reply in thread,
// create task and, on the member's own messages, edit and delete. Each has
// a Ctrl shortcut so a row picked by keyboard can be acted on.
class MessageActionOptions : public QWidget {
  Q_OBJECT
public:
  MessageActionOptions(MessageChannelEntity channel, MessageEntity message, bool isReply,
                       QWidget *parent = nullptr);
  ~MessageActionOptions() override;
  // Whether the bar's keys act on its message now: it is the newest bar on
  // screen.
  bool ownsKeys() const;

  // The bar's actions for a key, empty when the key is not one of them or
  // the action does not apply to this message.
  std::optional<MessageBarAction> actionForKey(QKeyCombination key) const;
  void trigger(MessageBarAction action);
  bool isMine() const { return mine_; }
  QList<MessageBarAction> buttons() const;
  // Where an action's button sits in the bar (empty when it has none).
  QRect actionRect(MessageBarAction action) const;

  // A popup of the bar reports before it opens and after it closes, with
  // its kind ("emoji", "task" or "more"). Each report takes effect a moment
  // later, so a closing popup's and an opening one's may come in either
  // order; the first kind that takes effect owns the bar from then on and
  // reports of other kinds are dropped.
  static constexpr int keepFocusDelayMs = 250;
  void handleKeepFocus(bool open, const QString &kind);
  bool isPopupOpen() const { return popupOpen_; }
  // Whether a button is off (a popup of the bar is open and the button
  // would open one).
  bool isOff(MessageBarAction action) const;
  const QString &popupOwner() const { return popupOwner_; }
  // Closes the popup that is open (a press on a popup button meanwhile).
  std::function<void()> onClosePopup;

  std::function<void()> onOpenReactionPicker;
  std::function<void()> onReplyInThread;
  std::function<void()> onCreateTask;
  std::function<void()> onEdit;
  std::function<void()> onDelete;
  // Asks before a deletion and runs the action only on the user's yes; the
  // control kit's confirm popup unless a test sets its own.
  std::function<void(std::function<void()>)> confirmDelete;
  // Where the keys go once the question is answered: the list of the row
  // (its keys move on from the message, or from where it was).
  QPointer<QWidget> focusAfterQuestion;

protected:
  void paintEvent(QPaintEvent *) override;
  void mouseReleaseEvent(QMouseEvent *) override;
  bool event(QEvent *) override;

private:
  bool onKey(const KeyEvent &event);
  QRect buttonRect(int index) const;
  void openMoreMenu(const QRect &button);
  MessageChannelEntity channel_;
  MessageEntity message_;
  bool isReply_;
  bool mine_;
  KeyRegistry::HandlerId keyHandler_ = 0;
  bool popupOpen_ = false;
  QString popupOwner_;
};

} // namespace zarizo
