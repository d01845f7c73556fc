#pragma once

// The standard emoji catalogue (emojibase-data, compiled into the app at
// build time): every emoji up to Emoji 15.0 with its skin-tone variants,
// found by Slack short name, code points, character or name.

#include "features/message/domain/entities/slack/slack_markup.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace zarizo {

// The catalogue's groups, in Unicode's order.
enum class EmojiGroup {
  smileysEmotion,
  peopleBody,
  component,
  animalsNature,
  foodDrink,
  travelPlaces,
  activities,
  objects,
  symbols,
  flags
};

struct EmojiEntry {
  QString character;      // "👍🏻"
  QString codePoints;     // "1f44d-1f3fb"
  QString name;           // "thumbs up: light skin tone"
  QStringList shortNames; // Slack's first: "+1", "thumbsup", "thumbs_up"
  QStringList tags;       // other words for it
  std::optional<EmojiGroup> group;
  int skinTone = 0; // 1 to 5 on a skin-tone variant (Slack's "::skin-tone-2" to "-6")
  bool operator==(const EmojiEntry &) const = default;
};

struct EmojiGroupEntries {
  EmojiGroup group;
  QList<EmojiEntry> emoji; // in Unicode's order, variants left out
};

namespace EmojiCatalogue {

// "smile", "+1", "thumbsup::skin-tone-3" (the variant of that tone).
std::optional<EmojiEntry> byShortName(const QString &shortName);
// "1f44d", "1F44D-1F3FD"; with or without the emoji presentation selector.
std::optional<EmojiEntry> byCodePoints(const QString &codePoints);
std::optional<EmojiEntry> byCharacter(const QString &character);
// "thumbs up", without case.
std::optional<EmojiEntry> byName(const QString &name);
QList<EmojiGroupEntries> groups();
// How many emoji and variants the catalogue holds.
int size();

// The lookup the markup converter takes: short name, then code points,
// character and name.
std::optional<StandardEmoji> standardEmoji(const QString &key);

} // namespace EmojiCatalogue

} // namespace zarizo
