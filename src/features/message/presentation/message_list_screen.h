#pragma once

#include "config/core/tab_type.h"
#include "features/message/application/message_list_controller.h"
#include "features/message/presentation/chat_host_actions.h"
#include "features/message/presentation/mention_suggestions.h"
#include "features/message/presentation/message_list_rows.h"
#include "features/message/presentation/message_reply_list_screen.h"
#include "features/message/presentation/new_message_widget.h"
#include "platform/async/clock.h"
#include "platform/state/notifier.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QSplitter;

namespace zarizo {

class FixedOverlayHost;

class MessageComposer;
class MessageReplyListScreen;
class MessageWidget;
class NewMessageWidget;
class VirtualListView;

struct MessageListScreenOptions {
  TabType tab = TabType::messages;
  MessageChannelEntity channel{std::nullopt, QString(), QString()};
  std::function<void(const QString &channelId)> onMoveToChannel;
  std::function<void()> onClose;
  // Sees every key first (the chat tab's neighbours); true takes it.
  std::function<bool(QKeyEvent *)> onKeyDown;
  // Hosts outside the chat tab: the message to open at and their bar.
  ChatHostOptions host;
};

// The markup context the chat rows draw with: every known member, group
// and emoji, and the conversations of every workspace.
SlackMarkupContext chatMarkupContext();
QList<MessageChannelEntity> allChatChannels();
// The channel list's conversations one may post into (withDms false) or
// open from a mention (withDms true), in account order.
QList<MessageChannelEntity> availableChatChannels(bool withDms);
// The mention search both chat inputs use: the shown conversation's
// workspace members, groups and channels.
MentionSuggestionEngine::Search chatMentionSearch(std::function<MessageChannelEntity()> channel);

// The thread pane's width from the stored one (260 when none): in the chat
// tab at least 260 and at most half the available width (or 260 when that
// is less); other tabs keep it as stored.
double threadPaneWidth(std::optional<double> stored, int available, bool chatTab);

// One conversation: the reversed list of its messages with day dividers,
// the "New" line and the conversation's beginning, older pages as the
// reader scrolls up, the composer under it and the thread beside it.
class MessageListScreen : public QWidget {
  Q_OBJECT
public:
  static constexpr int threadWidthSaveMs = 100;

  explicit MessageListScreen(MessageListScreenOptions options, QWidget *parent = nullptr);
  ~MessageListScreen() override;

  const MessageChannelEntity &channel() const { return options_.channel; }
  VirtualListView *list() const { return list_; }
  MessageComposer *composer() const { return composer_; }
  MessageReplyListScreen *threadScreen() const { return thread_; }
  const QList<MessageListRow> &rows() const { return rows_; }
  NewMessageWidget *newMessagePill() const { return pill_; }
  // The name of the list's overlay host: the tab's name and "-message".
  QString overlayKey() const;
  int newMessageCount() const { return newCount_; }

  // Opens the thread of parent beside the list; targetReply: the reply to
  // bring into view once the thread loads.
  void openThread(const MessageEntity &parent, std::optional<QString> targetReply = std::nullopt);
  // Acts on the pending notification payload when it names this
  // conversation (see decidePayload).
  void checkPayloadThenAction();
  int payloadTries() const { return payloadTries_; }
  void closeThread();
  // Moves the keyboard selection to the newest message.
  void focusLastMessage();
  void onGuideOnListener();
  // Up (older) or Down (newer) from the selected message; false with
  // nothing selected and at either end.
  bool moveSelection(bool older);
  // The list's keys: Up and Down walk the selection, Ctrl+Down at the
  // newest message and Tab return to the input, Escape drops the
  // selection. None while the thread pane has the keyboard. True when taken.
  bool handleKey(QKeyEvent *event);
  // The width from which the chat tab shows the thread beside the list.
  static constexpr int sideBySideWidth = 520;
  bool threadBesideList() const;
  // Files dropped on the list (ignored while another tab is current or a
  // message is being edited).
  bool acceptsDrops() const;
  void dropFiles(const QList<QUrl> &urls);

protected:
  void keyPressEvent(QKeyEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void onListChanged(const MessageListState &previous, const MessageListState &next);
  void rebuild();
  void closeThreadOfDeletedParent(const MessageListState &previous);
  QWidget *buildRow(int index);
  void loadOlder();
  void showNewMessageIndicator();
  void hideNewMessageIndicator();
  void placePill();
  void storeThreadWidth(double width);
  void onThreadResized();
  void refreshHeader();
  void placeThread();
  int newestMessageRow() const;
  void focusInput();
  const MessageEntity *messageAt(int row) const;
  int rowOfMessage(const QString &ts) const;
  MessageWidget *messageWidgetAt(int row) const;

  MessageListScreenOptions options_;
  std::shared_ptr<MessageListController> controller_;
  std::optional<MessageFetchResultEntity> page_;
  QList<MessageListRow> rows_;
  bool hadUnreadAtOpen_ = false;
  std::optional<QDateTime> initialReadCursor_;
  bool loadingOlder_ = false;
  QLabel *title_ = nullptr;
  QSplitter *split_ = nullptr;
  QWidget *column_ = nullptr;
  VirtualListView *list_ = nullptr;
  MessageComposer *composer_ = nullptr;
  QPointer<MessageReplyListScreen> thread_;
  QPointer<NewMessageWidget> pill_;
  FixedOverlayHost *overlayHost_ = nullptr;
  int newCount_ = 0;
  int payloadTries_ = 0;
  QString payloadSeen_;
  std::optional<Clock::TimerId> widthTimer_;
  std::vector<Subscription> subscriptions_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace zarizo
