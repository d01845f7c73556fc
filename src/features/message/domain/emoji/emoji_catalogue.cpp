#include "features/message/domain/emoji/emoji_catalogue.h"

#include "features/message/domain/emoji/emoji_table.h"

#include <QHash>

#include <map>

namespace zarizo {

namespace {

QString withoutPresentationSelector(const QString &codePoints) {
  QStringList kept;
  for (const QString &part : codePoints.toLower().split(u'-'))
    if (part != QLatin1String("fe0f"))
      kept << part;
  return kept.join(u'-');
}

QStringList commaList(const char *text) {
  return QString::fromUtf8(text).split(u',', Qt::SkipEmptyParts);
}

struct Index {
  QList<EmojiEntry> entries;
  QList<int> base;
  QHash<QString, int> byShortName;
  QHash<QString, int> byCodePoints;
  QHash<QString, int> byCharacter;
  QHash<QString, int> byName;
  QHash<int, QHash<int, int>> variants; // base row, tone: row
  QList<EmojiGroupEntries> groups;

  Index() {
    std::map<int, std::map<int, int>> ordered; // group, order: row
    for (std::size_t i = 0; i < emoji_table::kRowCount; ++i) {
      const emoji_table::Row &row = emoji_table::kRows[i];
      EmojiEntry entry;
      entry.character = QString::fromUtf8(row.character);
      entry.codePoints = QString::fromLatin1(row.codePoints);
      entry.name = QString::fromUtf8(row.name);
      entry.shortNames = commaList(row.shortNames);
      entry.tags = commaList(row.tags);
      if (row.group >= 0 && row.group <= int(EmojiGroup::flags))
        entry.group = EmojiGroup(row.group);
      entry.skinTone = std::max(row.tone, 0);
      const int at = int(entries.size());
      entries << entry;
      base << row.base;
      // The first emoji to claim a key keeps it.
      for (const QString &shortName : entry.shortNames)
        if (!byShortName.contains(shortName))
          byShortName.insert(shortName, at);
      if (!byCodePoints.contains(entry.codePoints))
        byCodePoints.insert(entry.codePoints, at);
      const QString bare = withoutPresentationSelector(entry.codePoints);
      if (!byCodePoints.contains(bare))
        byCodePoints.insert(bare, at);
      if (!byCharacter.contains(entry.character))
        byCharacter.insert(entry.character, at);
      if (!byName.contains(entry.name.toLower()))
        byName.insert(entry.name.toLower(), at);
      if (row.base >= 0 && row.tone > 0)
        variants[row.base].insert(row.tone, at);
      if (row.base < 0 && entry.group)
        ordered[row.group][row.order] = at;
    }
    for (const auto &[group, rows] : ordered) {
      EmojiGroupEntries g{EmojiGroup(group), {}};
      for (const auto &[order, row] : rows)
        g.emoji << entries[row];
      groups << g;
    }
  }
};

const Index &index() {
  static const Index built;
  return built;
}

std::optional<EmojiEntry> at(const QHash<QString, int> &map, const QString &key) {
  const auto it = map.constFind(key);
  if (it == map.constEnd())
    return std::nullopt;
  return index().entries[*it];
}

} // namespace

namespace EmojiCatalogue {

std::optional<EmojiEntry> byShortName(const QString &shortName) {
  const Index &idx = index();
  static const QLatin1String kTone("::skin-tone-");
  const qsizetype toneAt = shortName.indexOf(kTone);
  if (toneAt < 0)
    return at(idx.byShortName, shortName);
  bool ok = false;
  const int slackTone = shortName.mid(toneAt + kTone.size()).toInt(&ok);
  const auto it = idx.byShortName.constFind(shortName.left(toneAt));
  if (!ok || slackTone < 2 || slackTone > 6 || it == idx.byShortName.constEnd())
    return std::nullopt;
  const int baseRow = idx.base[*it] >= 0 ? idx.base[*it] : *it;
  const auto variants = idx.variants.constFind(baseRow);
  if (variants == idx.variants.constEnd())
    return std::nullopt;
  const auto variant = variants->constFind(slackTone - 1);
  if (variant == variants->constEnd())
    return std::nullopt;
  return idx.entries[*variant];
}

std::optional<EmojiEntry> byCodePoints(const QString &codePoints) {
  const QString lower = codePoints.toLower();
  if (auto found = at(index().byCodePoints, lower))
    return found;
  return at(index().byCodePoints, withoutPresentationSelector(lower));
}

std::optional<EmojiEntry> byCharacter(const QString &character) {
  if (auto found = at(index().byCharacter, character))
    return found;
  // Typed without the emoji presentation selector, or with it.
  QString bare = character;
  bare.remove(QChar(0xFE0F));
  if (auto found = at(index().byCharacter, bare))
    return found;
  return at(index().byCharacter, bare + QChar(0xFE0F));
}

std::optional<EmojiEntry> byName(const QString &name) {
  return at(index().byName, name.toLower());
}

QList<EmojiGroupEntries> groups() {
  return index().groups;
}

int size() {
  return int(index().entries.size());
}

std::optional<StandardEmoji> standardEmoji(const QString &key) {
  std::optional<EmojiEntry> found = byShortName(key);
  if (!found)
    found = byCodePoints(key);
  if (!found)
    found = byCharacter(key);
  if (!found)
    found = byName(key);
  if (!found)
    return std::nullopt;
  return StandardEmoji{found->character, found->codePoints, found->name};
}

} // namespace EmojiCatalogue

} // namespace zarizo
