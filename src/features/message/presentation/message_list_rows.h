#pragma once

#include "features/message/domain/entities/message_channel_entity.h"
#include "features/message/domain/entities/message_entity.h"
#include "features/message/domain/entities/message_member_entity.h"
#include "features/message/domain/entities/state/message_fetch_result_entity.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace zarizo {

enum class MessageListRowKind { loadMore, emptyMessages, message, veryFirst };

struct MessageListRow {
  MessageListRowKind kind = MessageListRowKind::message;
  QString id;                  // the message's ts, or the special row's name
  qsizetype messageIndex = -1; // into the page's messages for a message row
};

struct MessageListRowsInput {
  const MessageFetchResultEntity *page = nullptr;
  bool inChatTab = true;
  bool lastLoadSucceeded = false;
  bool loading = false;
  // The known members: a message whose author is none of them has no row.
  const QList<MessageMemberEntity> *members = nullptr;
};

// The rows of a conversation, index 0 the newest (at the bottom): one for
// each message with a ts whose author is a known member. A message of
// somebody nobody knows (yet) is neither shown nor reached by keyboard; it
// gets its row once its author is known.
QList<MessageListRow> messageListRows(const MessageListRowsInput &input);

// The day divider above a message: always above the oldest one, else where
// the day changes from the older neighbour.
bool showDateDivider(const MessageEntity &message, const MessageEntity *older);
// "EEE, MMM d" this year, "MMM d, yyyy" before.
QString dateDividerLabel(const QDateTime &at, const QDate &today);

// The "New" line above the first message after the last read one, only
// when the conversation had unread messages at open and the last read
// message is loaded directly above.
bool showReadCursorLine(const MessageEntity &message, const MessageEntity *older,
                        const std::optional<QDateTime> &readCursor, bool hadUnreadAtOpen);

// The banner that stands in for the input of a conversation nobody can
// write in any more (archived, or a direct message with a deleted user);
// empty when it takes messages.
QString readOnlyBannerText(const MessageChannelEntity &channel);

// The text of the "load more" row: the newest shown message's time on a
// twelve-hour clock ("loaded until 1:05 PM").
QString loadedUntilText(const std::optional<QDateTime> &newest);

// The line under the title of the conversation's beginning.
QString veryFirstText(const MessageChannelEntity &channel);

} // namespace zarizo
