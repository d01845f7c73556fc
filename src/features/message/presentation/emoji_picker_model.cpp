/*
 * Builds the picker's sections and answers its search, turning standard catalogue entries and
 * workspace emojis into cells that carry what to draw and the name to react with. emojiCategories
 * puts two sections built from its arguments ahead of the standard ones, which are made once and
 * kept, and searchEmojis counts on that order when it skips the first two. Both use customCell for
 * workspace emojis, so an alias resolves the same way in the grid and in a search.
 */
#include "features/message/presentation/emoji_picker_model.h"

namespace zarizo {

namespace {

EmojiCell standardCell(const EmojiEntry &entry) {
  return EmojiCell{entry, std::nullopt, entry.character, entry.shortNames.value(0)};
}

// The catalogue drives the outer loop, so cells follow catalogue order whatever the order of
// wanted. Entries without a short name are left out because standardCell takes the reaction name
// from the first one.
QList<EmojiCell> groupCells(std::initializer_list<EmojiGroup> wanted) {
  QList<EmojiCell> out;
  for (const auto &group : EmojiCatalogue::groups())
    for (EmojiGroup g : wanted)
      if (group.group == g)
        for (const auto &entry : group.emoji)
          if (!entry.shortNames.isEmpty() && entry.skinTone == 0)
            out << standardCell(entry);
  return out;
}

const QList<EmojiCategory> &standardCategories() {
  // Built on the first call and reused after that, as the standard sections do not depend on the
  // user's emojis.
  static const QList<EmojiCategory> categories = [] {
    return QList<EmojiCategory>{
        {QStringLiteral("Smiley & People"), groupCells({EmojiGroup::smileysEmotion, EmojiGroup::peopleBody})},
        {QStringLiteral("Animals & Nature"), groupCells({EmojiGroup::animalsNature})},
        {QStringLiteral("Food & Drink"), groupCells({EmojiGroup::foodDrink})},
        {QStringLiteral("Travel & Places"), groupCells({EmojiGroup::travelPlaces})},
        {QStringLiteral("Activities"), groupCells({EmojiGroup::activities})},
        {QStringLiteral("Objects"), groupCells({EmojiGroup::objects})},
        {QStringLiteral("Symbols"), groupCells({EmojiGroup::symbols})},
        {QStringLiteral("Flags"), groupCells({EmojiGroup::flags})},
    };
  }();
  return categories;
}

} // namespace

EmojiCell customCell(const MessageEmojiEntity &emoji, const QList<MessageEmojiEntity> &all) {
  EmojiCell cell{std::nullopt, emoji, QString(), emoji.payload().name.value_or(QString())};
  const QString url = emoji.payload().url.value_or(QString());
  if (url.startsWith(QLatin1String("alias:"))) {
    // The prefix is six characters long: "alias:tada" gives the target "tada". A standard emoji of
    // that name wins over a workspace one.
    const QString target = url.mid(6);
    if (const auto standard = EmojiCatalogue::standardEmoji(target)) {
      cell.character = standard->character;
    } else {
      // The alias has no picture of its own, so the emoji it names takes its place while
      // reactionName keeps the alias. When no emoji has that name, the cell is left with neither
      // picture nor character.
      cell.custom.reset();
      for (const auto &other : all)
        if (other.payload().name == target) {
          cell.custom = other;
          break;
        }
    }
  }
  return cell;
}

QList<EmojiCategory> emojiCategories(const QList<MessageEmojiEntity> &customEmojis,
                                     const QStringList &frequentlyUsedIds) {
  QList<EmojiCategory> out;
  EmojiCategory frequent{QStringLiteral("Frequently Used"), {}};
  for (const auto &id : frequentlyUsedIds) {
    bool found = false;
    // A workspace emoji is tried before the catalogue, and an id that neither knows adds no cell.
    for (const auto &emoji : customEmojis)
      if (emoji.payload().name == id) {
        auto cell = customCell(emoji, customEmojis);
        cell.reactionName = id;
        frequent.cells << cell;
        found = true;
        break;
      }
    if (!found)
      if (const auto entry = EmojiCatalogue::byShortName(id))
        frequent.cells << standardCell(*entry);
  }
  out << frequent;
  EmojiCategory custom{QStringLiteral("Custom"), {}};
  for (const auto &emoji : customEmojis)
    custom.cells << customCell(emoji, customEmojis);
  out << custom;
  out << standardCategories();
  return out;
}

namespace {
// How well an emoji answers a search: 0 for its short name as typed, 1 for a
// short name or its Unicode name containing it, 2 for one of its other
// words only, -1 for no match. Slack's short names ("tada", "+1",
// "thumbsup") are what its users type, so "rocket" lists the rocket before
// the emoji that only carry the word.
int emojiRank(const EmojiEntry &e, const QString &needle) {
  // The exact test covers all short names before any looser one, so an emoji whose second short
  // name equals the needle still gets 0.
  for (const QString &n : e.shortNames)
    if (n.compare(needle, Qt::CaseInsensitive) == 0)
      return 0;
  if (e.name.contains(needle, Qt::CaseInsensitive))
    return 1;
  for (const QString &n : e.shortNames)
    if (n.contains(needle, Qt::CaseInsensitive))
      return 1;
  for (const QString &t : e.tags)
    if (t.contains(needle, Qt::CaseInsensitive))
      return 2;
  return -1;
}
} // namespace

EmojiCategory searchEmojis(const QList<EmojiCategory> &categories,
                           const QList<MessageEmojiEntity> &customEmojis, const QString &text) {
  EmojiCategory result{QStringLiteral("Search result"), {}};
  QString needle = text.toLower();
  // ":rocket:" and "rocket" search alike. Colons alone leave an empty needle, which every name
  // contains, so nothing is filtered out.
  while (needle.startsWith(QLatin1Char(':')))
    needle.remove(0, 1);
  while (needle.endsWith(QLatin1Char(':')))
    needle.chop(1);
  // Only the standard sections: the frequently used ones repeat them. The
  // best matches come first, each rank in catalogue order.
  QList<EmojiCell> ranked[3];
  for (qsizetype i = 2; i < categories.size(); ++i)
    for (const auto &cell : categories[i].cells)
      if (cell.standard)
        if (const int rank = emojiRank(*cell.standard, needle); rank >= 0)
          ranked[rank] << cell;
  for (const auto &cells : ranked)
    result.cells << cells;
  for (const auto &emoji : customEmojis)
    if (emoji.payload().name.value_or(QString()).toLower().contains(needle))
      result.cells << customCell(emoji, customEmojis);
  return result;
}

} // namespace zarizo
