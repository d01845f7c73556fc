#pragma once

#include "config/core/tab_type.h"
#include "features/common/domain/linked_message_entity.h"
#include "features/message/presentation/message_payload.h"

#include <functional>
#include <optional>

class QBoxLayout;
class QWidget;

namespace zarizo {

// What a conversation or thread shown outside the chat tab (the inbox, the
// home tab, a task's linked message) is given by its host.
struct ChatHostOptions {
  std::optional<LinkedMessageEntity> linkedMessage;
  // Shows the remove button when set.
  std::function<void()> onRemoveFromInbox;
  bool inboxItemDeleted = false;
  // The embedded section of a task: no "Open in chat tab", no "Open in Slack".
  bool sheetMode = false;
};

// The payload that opens the linked message: for the screen outside the
// chat tab ("isHome") or for the chat tab.
ChatPayload linkedMessagePayload(const LinkedMessageEntity &message, bool isHome);

// Hands the linked message to the chat tab: the pending payload, kept in the
// preferences too (when they exist).
void openLinkedMessageInChatTab(const LinkedMessageEntity &message);
// Opens the message in Slack and counts the context switch it saved.
void openLinkedMessageInSlack(const LinkedMessageEntity &message);

struct ChatHostButtonEvents {
  // Usage events of the conversation screen; the thread logs none.
  QString goTab;
  QString slackApp;
};

// The bar buttons of a screen outside the chat tab, appended to row:
// remove from inbox (when the host gives it), "Open in chat tab" and "Open
// in Slack" (not in sheet mode). onClose runs after "Open in chat tab".
void addChatHostButtons(QBoxLayout *row, QWidget *parent, TabType tab, const ChatHostOptions &host,
                        std::function<void()> onClose, const ChatHostButtonEvents &events = {});

} // namespace zarizo
