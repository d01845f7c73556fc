#pragma once

#include "config/core/tab_type.h"
#include "features/message/application/chat_draft_controller.h"
#include "features/message/presentation/mention_suggestions.h"
#include "features/message/presentation/message_input_field.h"
#include "platform/async/clock.h"
#include "platform/state/notifier.h"

#include <QCoro/QCoroTask>

#include <QWidget>

#include <utility>

#include <functional>
#include <memory>
#include <optional>

namespace zarizo {

class IconButton;
class MentionPopup;
class MessageFileListController;
class MessageInputField;
class MessageFormatToolbar;
class MessageTemporaryFileList;
struct PickedFile;

// What differs between a conversation's composer and a thread's.
struct MessageComposerOptions {
  TabType tab = TabType::messages;
  bool forThread = false;
  std::function<std::optional<MessageChannelEntity>()> channel;
  std::function<std::optional<QString>()> threadTs; // the thread's composer only
  // Posts (or, with args.id, edits); false when it failed.
  std::function<QCoro::Task<bool>(SlackMessageFromHtmlArgs)> send;
  // The tab's upload queue if it exists.
  std::function<std::shared_ptr<MessageFileListController>()> queue;
  // Members and groups for the mention search; none searches nothing.
  MentionSuggestionEngine::Search search;
  std::function<QList<MessageChannelEntity>()> allChannels;
  // After a post went out (the host logs it and scrolls to the newest end).
  std::function<void()> onSent;
  std::function<void()> onFocusLastMessage;
  std::function<void()> onEditingChanged;
};

// The debounce that saves an input's draft. Each draft has its own, so
// moving to another conversation within the quiet second still saves the
// one that was being written.
QString draftDebounceTag(const ChatDraftKey &key);

// The input area under a conversation or a thread: the rich input with
// mention suggestions, the pending uploads, and the Attach, Cancel and
// Send buttons. Sending clears the input first; a failed post puts the
// text and the edit target back and marks Send red for a second.
class MessageComposer : public QWidget {
  Q_OBJECT
public:
  static constexpr int draftQuietMs = 1000;
  static constexpr int sendFailedMs = 1000;

  explicit MessageComposer(MessageComposerOptions options, QWidget *parent = nullptr);
  ~MessageComposer() override;

  MessageInputField *field() const { return field_; }
  MentionSuggestionEngine &mentions() { return mentions_; }
  MentionPopup *mentionPopup() const { return popup_; }
  QWidget *sendButton() const;
  QWidget *cancelButton() const;
  bool sendFailed() const { return sendFailed_; }
  bool isEditing() const;
  bool isSendable() const;
  // The colour Send shows now.
  QColor sendColor() const;

  // The popup floats in this widget (the screen), above the input.
  void setOverlayHost(QWidget *host);
  // Another conversation (or thread): its draft comes in.
  void reloadDraft();

  QCoro::Task<bool> postMessage();
  void clearMessage();
  // Loads one of the user's messages into the input to edit it.
  void editMessage(const MessageEntity &message, const SlackMarkupContext &context);
  void uploadFiles(QList<PickedFile> files);
  void pickFiles();
  void enterTag();
  bool onEscape();
  // Ends an edit without saving it: the input empties, and what was being
  // written before the edit began comes back.
  void cancelEdit();

private:
  void onTextChanged();
  void refreshButtons();
  void placePopup();
  std::optional<ChatDraftKey> draftKey() const;
  void restoreSetAside();
  void storeSetAsideAsDraft();

  MessageComposerOptions options_;
  MessageFormatToolbar *toolbar_ = nullptr;
  MessageInputField *field_ = nullptr;
  MessageTemporaryFileList *files_ = nullptr;
  IconButton *attach_ = nullptr;
  IconButton *cancel_ = nullptr;
  IconButton *send_ = nullptr;
  MentionPopup *popup_ = nullptr;
  QWidget *overlayHost_ = nullptr;
  MentionSuggestionEngine mentions_;
  bool sendFailed_ = false;
  bool loadingDraft_ = false;
  // What the input held, unsent, when one of the user's messages was
  // loaded into it for editing.
  struct SetAside {
    ChatDraftKey key;
    QString html;
    CustomTagController tags;
  };
  std::optional<SetAside> setAside_;
  std::optional<Clock::TimerId> failTimer_;
  std::vector<Subscription> subscriptions_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace zarizo
