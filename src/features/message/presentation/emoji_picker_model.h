#pragma once

#include "features/message/domain/emoji/emoji_catalogue.h"
#include "features/message/domain/entities/message_member_entity.h"

#include <QList>
#include <QString>

#include <optional>

namespace zarizo {

// One cell of the picker: a standard emoji or a workspace one.
struct EmojiCell {
  std::optional<EmojiEntry> standard;
  std::optional<MessageEmojiEntity> custom;
  // What the cell draws when it is text: the standard character, or the
  // character an alias of a standard emoji stands for.
  QString character;
  // The name a press reacts with: the Slack short name or the custom name.
  QString reactionName;
};

struct EmojiCategory {
  QString title;
  QList<EmojiCell> cells;
};

// The ten sections in order: frequently used (from the ids), custom, then
// the standard groups with People & Body joined to Smileys & Emotion.
// Skin-tone variants stay out of the grid.
QList<EmojiCategory> emojiCategories(const QList<MessageEmojiEntity> &customEmojis,
                                     const QStringList &frequentlyUsedIds);

// The one "Search result" section: standard emojis whose name holds the
// text, then custom ones whose name holds it, both ignoring case.
EmojiCategory searchEmojis(const QList<EmojiCategory> &categories,
                           const QList<MessageEmojiEntity> &customEmojis, const QString &text);

EmojiCell customCell(const MessageEmojiEntity &emoji, const QList<MessageEmojiEntity> &all);

} // namespace zarizo
