#pragma once

#include "features/common/domain/entity_types.h"
#include "features/common/domain/record_json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace zarizo {

// A task's or an inbox item's pointer at one chat message. The author's and
// the channel's names are encrypted in the backend form and plain in the
// local cache form.
struct LinkedMessageEntity {
  QString teamId;
  QString channelId;
  QString userId;
  QString messageId;
  QString threadId;
  QString userName;
  QString channelName;
  MessageEntityType type = MessageEntityType::slack;
  QDateTime date;
  std::optional<QString> link = {};
  std::optional<QString> pageToken = {};
  std::optional<bool> isDm = {};
  std::optional<bool> isGroupDm = {};
  std::optional<bool> isChannel = {};
  std::optional<bool> isUserTagged = {};
  std::optional<bool> isMe = {};

  // Throws CryptoError (backend form, encryption failed or no passphrase).
  OrderedJson toJson(bool local = false) const;
  // Throws RecordFormatError or CryptoError.
  static LinkedMessageEntity fromJson(const OrderedJson &json, bool local = false);

  bool operator==(const LinkedMessageEntity &) const = default;
};

} // namespace zarizo
