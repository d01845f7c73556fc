/*
 * Pins what the emoji catalogue answers for each kind of key, how its entries and groups are
 * filled, and how the Slack markup converter uses it. The lookup table runs through one
 * dispatcher, so a new case needs only a row, and a row without code points expects no result. The
 * last test plugs the catalogue into the converter's context and checks both the HTML and the
 * plain text that come out.
 */
#include "features/message/domain/emoji/emoji_catalogue.h"

#include "support/print_qstring.h"

#include <gtest/gtest.h>

namespace zarizo {
namespace emoji_catalogue_test {

enum class By { shortName, codePoints, character, name };

// When codePoints is null, name and skinTone are not looked at. In the rows below skinTone goes
// from 0 for no tone to 5, one less than the number in the suffix: skin-tone-2 gives 1 and
// skin-tone-6 gives 5, while suffixes 1 and 7 find nothing.
struct Lookup {
  By by;
  const char *key;
  const char *codePoints; // nullptr: not in the catalogue
  const char *name;
  int skinTone;
};

std::optional<EmojiEntry> find(By by, const QString &key) {
  switch (by) {
  case By::shortName:
    return EmojiCatalogue::byShortName(key);
  case By::codePoints:
    return EmojiCatalogue::byCodePoints(key);
  case By::character:
    return EmojiCatalogue::byCharacter(key);
  case By::name:
    return EmojiCatalogue::byName(key);
  }
  // Reached only if by holds a value outside the enum, since each enumerator returns above.
  return std::nullopt;
}

TEST(EmojiCatalogue, Lookups) {
  // Code point keys match in either case and with or without a trailing fe0f: 2764 and 2764-fe0f
  // both give 2764. Names ignore case too but must be complete, so "thumbs" finds nothing.
  const Lookup cases[] = {
      {By::shortName, "smile", "1f604", "grinning face with smiling eyes", 0},
      {By::shortName, "+1", "1f44d", "thumbs up", 0},
      {By::shortName, "thumbsup", "1f44d", "thumbs up", 0},
      {By::shortName, "thumbs_up", "1f44d", "thumbs up", 0}, // a CLDR short name
      {By::shortName, "white_check_mark", "2705", "check mark button", 0},
      {By::shortName, "thumbsup::skin-tone-2", "1f44d-1f3fb", "thumbs up: light skin tone", 1},
      {By::shortName, "+1::skin-tone-6", "1f44d-1f3ff", "thumbs up: dark skin tone", 5},
      {By::shortName, "thumbsup::skin-tone-1", nullptr, nullptr, 0},
      {By::shortName, "thumbsup::skin-tone-7", nullptr, nullptr, 0},
      {By::shortName, "smile::skin-tone-3", nullptr, nullptr, 0}, // no variants
      {By::shortName, "flag-us", "1f1fa-1f1f8", "flag: United States", 0},
      {By::shortName, "shaking_face", "1fae8", "shaking face", 0},       // Emoji 15.0
      {By::shortName, "head_shaking_horizontally", nullptr, nullptr, 0}, // 15.1
      {By::shortName, "face_with_bags_under_eyes", nullptr, nullptr, 0}, // 16.0
      {By::shortName, "party_parrot", nullptr, nullptr, 0},
      {By::codePoints, "1F44D-1F3FD", "1f44d-1f3fd", "thumbs up: medium skin tone", 3},
      {By::codePoints, "2764", "2764", "red heart", 0},
      {By::codePoints, "2764-fe0f", "2764", "red heart", 0},
      {By::codePoints, "1fae9", nullptr, nullptr, 0},
      {By::character, "\U0001F44D", "1f44d", "thumbs up", 0},
      {By::character, "\u2705", "2705", "check mark button", 0},
      {By::character, "\u2764\ufe0f", "2764", "red heart", 0},
      {By::character, "x", nullptr, nullptr, 0},
      {By::name, "Thumbs Up", "1f44d", "thumbs up", 0},
      {By::name, "thumbs up: light skin tone", "1f44d-1f3fb", "thumbs up: light skin tone", 1},
      {By::name, "thumbs", nullptr, nullptr, 0},
  };
  for (const Lookup &c : cases) {
    // The character rows hold non-ASCII keys, hence the UTF-8 decoding.
    const auto found = find(c.by, QString::fromUtf8(c.key));
    if (!c.codePoints) {
      EXPECT_FALSE(found.has_value()) << c.key;
      continue;
    }
    // A missing entry ends the test here, because the lines below dereference the optional.
    ASSERT_TRUE(found.has_value()) << c.key;
    EXPECT_EQ(found->codePoints, QString::fromLatin1(c.codePoints)) << c.key;
    EXPECT_EQ(found->name, QString::fromUtf8(c.name)) << c.key;
    EXPECT_EQ(found->skinTone, c.skinTone) << c.key;
  }
}

TEST(EmojiCatalogue, EntriesCarryNamesTagsAndTheirGroup) {
  const auto thumbs = EmojiCatalogue::byShortName(QStringLiteral("+1"));
  ASSERT_TRUE(thumbs);
  EXPECT_EQ(thumbs->shortNames, (QStringList{"+1", "thumbsup", "thumbs_up"})) << "Slack's names first";
  EXPECT_TRUE(thumbs->tags.contains(QStringLiteral("like")));
  EXPECT_EQ(thumbs->group, EmojiGroup::peopleBody);
  // Only the start is compared, since an entry's character may carry a variation selector after
  // the code points.
  EXPECT_TRUE(thumbs->character.startsWith(QString::fromUtf8("\U0001F44D")));
}

TEST(EmojiCatalogue, GroupsInUnicodeOrderWithoutVariants) {
  const auto groups = EmojiCatalogue::groups();
  ASSERT_EQ(groups.size(), 10);
  // The enum's numeric values must follow the list order, so reordering EmojiGroup breaks this
  // unless groups() changes with it.
  for (int i = 0; i < groups.size(); ++i)
    EXPECT_EQ(int(groups[i].group), i);
  EXPECT_EQ(groups.front().emoji.front().name, QStringLiteral("grinning face"));
  EXPECT_EQ(groups.back().group, EmojiGroup::flags);
  // Tones are 0 for plain emoji and 1 to 5 for variants, so a single variant listed in a group
  // makes the sum non-zero.
  int tones = 0;
  for (const auto &group : groups)
    for (const auto &emoji : group.emoji)
      tones += emoji.skinTone;
  EXPECT_EQ(tones, 0);
  EXPECT_GT(EmojiCatalogue::size(), 3000);
}

TEST(EmojiCatalogue, FeedsTheMarkupConverter) {
  SlackMarkupContext ctx;
  ctx.standardEmoji = &EmojiCatalogue::standardEmoji;
  // Suffix 3 selects the variant with 1f3fc. An unknown name doesn't drop out: it still becomes an
  // emoji element, with the name as typed and the word null as its unicode.
  EXPECT_EQ(
      convertSlackTextToHtml(QStringLiteral(":thumbsup::skin-tone-3: :nope:"), ctx),
      QStringLiteral("<emoji class=\"emoji\" src=\"null\" name=\"thumbs up: medium-light skin tone\" "
                     "unicode=\"1f44d-1f3fc\"></emoji><emoji class=\"emoji\" src=\"null\" name=\"nope\" "
                     "unicode=\"null\"></emoji>"));
  // The text form gives the character itself, here with fe0f after it, although the catalogue's
  // codePoints for this emoji are just 2705.
  EXPECT_EQ(convertSlackTextToString(QStringLiteral("ok :white_check_mark:"), ctx),
            QString::fromUtf8("ok \u2705\ufe0f"));
}

} // namespace emoji_catalogue_test
} // namespace zarizo
