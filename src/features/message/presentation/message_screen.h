#pragma once

#include "components/controls/keyboard/logical_keyboard_key.h"
#include "features/message/application/message_channel_list_controller.h"
#include "features/message/presentation/message_screen_lists.h"
#include "platform/async/clock.h"
#include "platform/state/notifier.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QLineEdit;

namespace zarizo {

class IconButton;
class KeyboardShortcut;
class ListDetailLayout;
class MessageListScreen;

// The entries of the chat settings menu, in menu order.
enum class MessageControlMenuType { editChannelList, manageIntegrations };
QString messageControlMenuTitle(MessageControlMenuType type);

// The chat tab: the channels and direct messages of every linked
// workspace beside the open conversation. Its lists follow the user's chat
// settings and the search; Alt+Up/Down move between conversations.
class MessageScreen : public QWidget {
  Q_OBJECT
public:
  static constexpr int listWidthSaveMs = 100;

  explicit MessageScreen(QWidget *parent = nullptr);
  ~MessageScreen() override;

  // Opens the settings window at the page a menu entry names; the settings
  // live in a later layer, which installs it.
  static void setSettingsOpener(std::function<void(MessageControlMenuType)> opener);
  static void openSettings(MessageControlMenuType type);

  const MessageScreenLists &lists() const { return lists_; }
  ListDetailLayout *flow() const { return flow_; }
  MessageListScreen *openConversation() const { return detail_; }
  QWidget *placeholder() const { return placeholder_; }
  QLineEdit *searchField() const { return search_; }
  IconButton *readAllButton() const { return readAll_; }

  // Opens a conversation in the detail pane; false when it is not listed.
  bool openDetails(const MessageChannelEntity &channel);
  void moveToChannel(const QString &channelId);
  void closeDetails();
  // Alt+Up / Alt+Down and Escape in the search.
  bool onKeyDown(QKeyEvent *event);
  // Alt+Down and Alt+Up open the next and previous conversation.
  bool onNeighbourKeys(const LogicalKeyList &held);
  void setSearchText(const QString &text);
  void setTeamFilter(const QString &teamId);
  QCoro::Task<void> readAll();
  bool isReadingAll() const { return readingAll_; }
  // The read cursors Read All sets: each listed unread conversation read up
  // to its own last activity (one without a time is left alone).
  static QList<QPair<QString, QDateTime>> readAllCursors(const QList<MessageChannelEntity> &unread);
  // Search mode: the field in the title's place, with the focus.
  void startSearch();
  // Leaves search mode: no text, no workspace filter, the title back.
  void stopSearch();
  // The keys that wait while a text field is typed in: Ctrl+F searches,
  // R reads all. True when taken.
  bool onTabKeys(const LogicalKeyList &held);
  // The tip over the channels until the user has edited the list once.
  QWidget *channelListTip() const { return tip_; }
  // Opens the conversation a chat payload names; one that names no message
  // is then done, one that does stays for the conversation's screen.
  void checkPayloadThenAction();

protected:
  void keyPressEvent(QKeyEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void refresh();
  void rebuildItems();
  QWidget *buildRow(const MessageChannelEntity &channel, bool selected, bool severalTeams);
  QWidget *buildHeader(bool channels);
  QWidget *buildTip();
  bool showsTip() const;
  std::optional<MessageChannelEntity> find(const QString &id) const;
  void onGuideOnListener();
  MessageScreenFilter filter() const;
  void onListResize(double width);

  std::shared_ptr<MessageChannelListController> channels_;
  MessageChannelListEnv env_;
  MessageScreenLists lists_;
  ListDetailLayout *flow_ = nullptr;
  QWidget *placeholder_ = nullptr;
  QLineEdit *search_ = nullptr;
  QWidget *title_ = nullptr;
  QPointer<QWidget> tip_;
  KeyboardShortcut *plainKeys_ = nullptr;
  IconButton *readAll_ = nullptr;
  KeyboardShortcut *keys_ = nullptr;
  QPointer<MessageListScreen> detail_;
  std::optional<QString> openId_;
  QString teamFilter_;
  bool channelsExpanded_ = true;
  bool dmsExpanded_ = true;
  bool readingAll_ = false;
  std::optional<Clock::TimerId> widthTimer_;
  std::vector<Subscription> subscriptions_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace zarizo
