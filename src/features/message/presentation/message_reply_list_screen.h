#pragma once

#include "config/core/tab_type.h"
#include "features/message/application/message_list_controller.h"
#include "features/message/presentation/chat_host_actions.h"
#include "platform/state/notifier.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QKeyEvent;

namespace zarizo {

class MessageComposer;
class NewMessageWidget;
class VirtualListView;
class FixedOverlayHost;

struct MessageReplyListScreenOptions {
  TabType tab = TabType::messages;
  MessageChannelEntity channel{std::nullopt, QString(), QString()};
  MessageEntity parent{SlackMessageEntity{}};
  std::function<void(const QString &channelId)> onMoveToChannel;
  std::function<void()> onClose;
  // The reply to bring into view once it is loaded (a notified reply).
  std::optional<QString> targetReplyTs;
  // Outside the chat tab: the host's linked message and bar; onCloseHost
  // closes the host's detail ("Open in chat tab" leaves it).
  ChatHostOptions host;
  std::function<void()> onCloseHost;
  // Sees every key first (the chat tab's neighbours); true takes it.
  std::function<bool(QKeyEvent *)> onKeyDown;
};

// Which row of the thread a reply sits in: the parent is row 0, the
// replies follow oldest first. Nothing for a reply the page lacks.
std::optional<int> threadRowOf(const QList<MessageEntity> &messages, const QString &ts);

// Where a change of the thread moves its conversation's read cursor: the
// time of its newest message, and its ts, which Slack is told as it is;
// none for an empty or refused page.
struct ThreadReadCursor {
  QDateTime at;
  std::optional<QString> ts;
  bool operator==(const ThreadReadCursor &) const = default;
};
std::optional<ThreadReadCursor> threadReadCursor(const MessageListState &next);

// One thread beside its conversation: the parent, its replies, and the
// reply composer (the conversation's composer core for this thread).
class MessageReplyListScreen : public QWidget {
  Q_OBJECT
public:
  explicit MessageReplyListScreen(MessageReplyListScreenOptions options, QWidget *parent = nullptr);
  ~MessageReplyListScreen() override;

  QString parentTs() const { return options_.parent.payload().ts.value_or(QString()); }
  VirtualListView *list() const { return list_; }
  // The name of the thread pane's overlay: the tab's name and "-reply-list".
  QString overlayKey() const;
  MessageComposer *composer() const { return composer_; }
  int rowCount() const { return int(messages_.size()); }
  NewMessageWidget *newMessagePill() const { return pill_; }
  int newMessageCount() const { return newCount_; }
  // Brings a reply into view and selects it once the thread holds it.
  void showReply(const QString &ts);
  // Compact: the pane stands in the list's place, with a back button and
  // no Close button.
  void setCompact(bool compact);
  bool isCompact() const { return compact_; }
  // The banner in place of the composer of a conversation nobody can write
  // in any more; null otherwise.
  QWidget *readOnlyBanner() const { return banner_; }
  // The thread's keys: Up and Down walk the selection through the replies,
  // Ctrl+Down at the last one and Tab return to the input, Escape drops
  // the selection (or, with none, closes the thread). True when taken.
  bool handleKey(QKeyEvent *event);
  // The parent left the conversation while the input held a reply: the
  // thread stays for the text, the parent's row says it was deleted, and
  // sending the reply is refused.
  void markParentDeleted();
  bool parentDeleted() const { return parentDeleted_; }
  // What the thread shows in place of a deleted parent.
  static QString deletedParentText();

protected:
  void keyPressEvent(QKeyEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void onChanged();
  QWidget *buildRow(int index);
  void revealTarget();
  void onRepliesChanged(const MessageListState &previous, const MessageListState &next);
  bool nearEnd() const;
  void showNewMessageIndicator();
  void hideNewMessageIndicator();
  void placePill();
  void followReadCursor(const MessageListState &next);
  QList<MessageEntity> replies() const;
  void selectReply(int index, bool scroll);

  MessageReplyListScreenOptions options_;
  bool compact_ = false;
  bool parentDeleted_ = false;
  QWidget *banner_ = nullptr;
  QAbstractButton *back_ = nullptr;
  QAbstractButton *close_ = nullptr;
  QList<MessageEntity> messages_;
  VirtualListView *list_ = nullptr;
  FixedOverlayHost *overlayHost_ = nullptr;
  MessageComposer *composer_ = nullptr;
  std::shared_ptr<MessageListController> controller_;
  QPointer<NewMessageWidget> pill_;
  int newCount_ = 0;
  std::vector<Subscription> subscriptions_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace zarizo
