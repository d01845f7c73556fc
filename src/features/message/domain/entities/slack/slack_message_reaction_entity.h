#pragma once

#include "platform/json/record_table.h"

namespace zarizo {

// One reaction on a message.
struct SlackMessageReactionEntity {
  std::optional<QString> name;
  std::optional<qint64> count;
  std::optional<QStringList> users;

  ZARIZO_TABLE_RECORD(SlackMessageReactionEntity)
};

// One custom emoji of a workspace; a url "alias:<name>" stands for another
// emoji.
struct SlackMessagEmojiEntity {
  std::optional<QString> name;
  std::optional<QString> url;

  ZARIZO_TABLE_RECORD(SlackMessagEmojiEntity)
};

} // namespace zarizo
