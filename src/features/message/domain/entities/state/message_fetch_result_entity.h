#pragma once

#include "features/message/domain/entities/message_channel_entity.h"
#include "features/message/domain/entities/message_entity.h"
#include "features/message/domain/entities/state/chunked_list.h"

#include <QMap>

namespace zarizo {

// The messages of a page. Published pages share their chunks, so an edit of
// one message copies one chunk rather than the page.
using MessageList = ChunkedList<MessageEntity>;

// One page of a conversation, a thread or the inbox search; also the form
// in which a page is cached.
struct MessageFetchResultEntity {
  MessageList messages;
  bool hasMore = false;
  std::optional<MessageChannelEntity> channel;
  std::optional<QString> nextCursor;
  std::optional<bool> hasRecent;
  std::optional<bool> isRateLimited;
  // "dm"/"cm" and a workspace id to the next page number; none when that
  // search has no further page.
  std::optional<QMap<QString, std::optional<QString>>> nextPageTokens;

  static MessageFetchResultEntity fromJson(const Json &json);
  Json toJson() const;
  QString toString() const;

  MessageFetchResultEntity copyWith(MessageList newMessages) const {
    MessageFetchResultEntity copy = *this;
    copy.messages = std::move(newMessages);
    return copy;
  }

  // Messages and the conversation by identity, the rest by value.
  bool operator==(const MessageFetchResultEntity &o) const;
};

} // namespace zarizo
