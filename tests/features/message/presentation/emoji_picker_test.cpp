#include "features/message/presentation/message_add_emoji_widget.h"

#include "config/theme/theme_context.h"
#include "support/print_qstring.h"

#include <QApplication>
#include <QLineEdit>
#include <algorithm>

#include <gtest/gtest.h>

namespace zarizo {
namespace {

MessageEmojiEntity custom(const char *name, const char *url) {
  return MessageEmojiEntity::fromJson(
      Json::parse(std::string(R"({"_slackEmoji":{"name":")") + name + R"(","url":")" + url + "\"}}"));
}

QList<MessageEmojiEntity> workspace() {
  return {custom("party_parrot", "https://emoji.slack-edge.com/T/party_parrot.gif"),
          custom("yes", "alias:white_check_mark"), custom("parrot2", "alias:party_parrot"),
          custom("smile", "https://emoji.slack-edge.com/T/smile.png"),
          custom("heart_eyes_cat2", "https://e/x.png")};
}

struct FrequentCase {
  const char *what;
  QStringList ids;
  QStringList reactionNames;
  QStringList characters; // empty: a picture cell
};

class FrequentlyUsed : public ::testing::TestWithParam<FrequentCase> {};

TEST_P(FrequentlyUsed, FindsCustomBeforeStandard) {
  const auto &c = GetParam();
  const auto section = emojiCategories(workspace(), c.ids)[0];
  QStringList names, characters;
  for (const auto &cell : section.cells) {
    names << cell.reactionName;
    characters << cell.character;
  }
  EXPECT_EQ(names, c.reactionNames) << c.what;
  EXPECT_EQ(characters, c.characters) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrequentlyUsed,
    ::testing::Values(
        FrequentCase{"nothing used", {}, {}, {}},
        FrequentCase{
            "standard names in order", {"tada", "+1"}, {"tada", "+1"}, {"\U0001F389", "\U0001F44D\uFE0F"}},
        FrequentCase{"a custom name shadows the standard one", {"smile"}, {"smile"}, {""}},
        FrequentCase{
            "an alias of a standard emoji draws it and keeps its name", {"yes"}, {"yes"}, {"\u2705\uFE0F"}},
        FrequentCase{"unknown names drop out", {"no_such_emoji_here", "tada"}, {"tada"}, {"\U0001F389"}}));

TEST(EmojiPicker, SectionsAndSearch) {
  const auto categories = emojiCategories(workspace(), {});
  ASSERT_EQ(categories.size(), 10);
  EXPECT_EQ(categories[1].cells.size(), 5);
  for (qsizetype i = 2; i < categories.size(); ++i)
    EXPECT_GT(categories[i].cells.size(), 20) << categories[i].title.toStdString();
  for (const auto &cell : categories[2].cells)
    EXPECT_EQ(cell.standard->skinTone, 0);

  const auto result = searchEmojis(categories, workspace(), QStringLiteral("HEART"));
  ASSERT_GT(result.cells.size(), 5);
  for (const auto &cell : result.cells.mid(0, result.cells.size() - 1)) {
    ASSERT_TRUE(cell.standard);
    const QStringList words =
        QStringList{cell.standard->name} + cell.standard->shortNames + cell.standard->tags;
    EXPECT_TRUE(words.join(u' ').contains(QLatin1String("heart"), Qt::CaseInsensitive))
        << words.join(u',').toStdString();
  }
  EXPECT_EQ(result.cells.last().reactionName, QStringLiteral("heart_eyes_cat2"));
  EXPECT_TRUE(searchEmojis(categories, workspace(), QStringLiteral("zzzqqq")).cells.isEmpty());
}

// What a Slack user types finds the emoji Slack shows under that name.
TEST(EmojiPicker, SearchFindsSlackShortNames) {
  const auto categories = emojiCategories(workspace(), {});
  struct Case {
    const char *typed;
    QString expected;
  };
  for (const Case &c :
       {Case{"tada", QStringLiteral("\U0001F389")}, Case{"thumbsup", QStringLiteral("\U0001F44D")},
        Case{"+1", QStringLiteral("\U0001F44D")}, Case{":smile:", QStringLiteral("\U0001F604")},
        Case{"Thumbs_Up", QStringLiteral("\U0001F44D")}, Case{"rocket", QStringLiteral("\U0001F680")}}) {
    QStringList found;
    for (const auto &cell : searchEmojis(categories, {}, QString::fromUtf8(c.typed)).cells)
      found << cell.character;
    // The emoji named so comes first, before those that only carry the word.
    EXPECT_TRUE(!found.isEmpty() && found.front().startsWith(c.expected))
        << c.typed << " found " << found.join(u' ').toStdString();
  }
}

// The bar's press brings a section to the top of the list, and the list's
// report of what is in view moves the highlight; a search shows one section
// and clearing it goes back to the top of the catalogue.
TEST(EmojiPicker, CategoryBarScrollsAndFollowsTheList) {
  ThemeContext::install();
  const auto channel = MessageChannelEntity::fromJson(
      Json::parse(R"({"_slackChannel":{"id":"C1","name":"general"},"teamId":"T","meId":"U1"})"));
  const auto message = MessageEntity(SlackMessageEntity::fromJson(Json::parse(R"({"ts":"1.0"})")));
  // No workspace emoji: the Custom section is empty and takes no space.
  MessageAddEmojiWidget picker(channel, message, {}, {"tada"});
  picker.show();
  EmojiSectionList *list = picker.list();
  ASSERT_EQ(list->rowCount(), 10);
  EXPECT_EQ(picker.currentCategory(), 0);
  // Only the sections near the viewport are built.
  EXPECT_LT(list->builtRowCount(), 10);
  const struct {
    int section;
    int current; // the empty Custom section shows the next one
  } steps[] = {{3, 3}, {7, 7}, {1, 2}, {5, 5}, {2, 2}, {0, 0}};
  for (const auto &step : steps) {
    list->scrollToSection(step.section);
    EXPECT_EQ(list->rowRect(step.section).top(), 0) << step.section;
    EXPECT_EQ(picker.currentCategory(), step.current) << step.section;
  }
  picker.setSearchText(QStringLiteral("heart"));
  ASSERT_EQ(list->rowCount(), 1);
  EXPECT_EQ(list->categories()[0].title, QStringLiteral("Search result"));
  picker.setSearchText(QString());
  EXPECT_EQ(list->rowCount(), 10);
  EXPECT_EQ(list->scrollOffset(), 0);
  EXPECT_EQ(picker.currentCategory(), 0);
}

// The search field starts with the search glyph, painted where the text
// does not reach: a typed search begins after it.
TEST(EmojiPicker, TheSearchFieldStartsWithItsGlyph) {
  ThemeContext::install();
  const auto channel = MessageChannelEntity::fromJson(
      Json::parse(R"({"_slackChannel":{"id":"C1","name":"general"},"teamId":"T","meId":"U1"})"));
  const auto message = MessageEntity(SlackMessageEntity::fromJson(Json::parse(R"({"ts":"1.0"})")));
  MessageAddEmojiWidget picker(channel, message, {}, {});
  picker.show();
  auto *field = picker.findChild<QLineEdit *>();
  ASSERT_NE(field, nullptr);
  field->setText(QStringLiteral("heart"));
  QApplication::processEvents();
  QWidget *glyph = field->findChild<QWidget *>(QStringLiteral("EmojiSearchGlyph"));
  ASSERT_NE(glyph, nullptr);
  ASSERT_TRUE(glyph->isVisible());
  const QRect at = glyph->geometry();
  EXPECT_LT(at.left(), 12) << "at the field's start";
  EXPECT_TRUE(field->rect().contains(at));
  EXPECT_GE(field->textMargins().left(), at.right()) << "the text starts after it";
  // Something is painted there: the glyph, not an empty box.
  const QImage shot = picker.grab().toImage();
  const QRect inPicker(field->mapTo(&picker, at.topLeft()), at.size());
  // The field's own ground, between the typed text and the clear button.
  const QColor ground = shot.pixelColor(
      field->mapTo(&picker, QPoint(field->width() * 2 / 3, field->height() / 2)) * shot.devicePixelRatio());
  int inked = 0;
  for (int y = inPicker.top(); y <= inPicker.bottom(); ++y)
    for (int x = inPicker.left(); x <= inPicker.right(); ++x)
      inked += shot.pixelColor(x * shot.devicePixelRatio(), y * shot.devicePixelRatio()) != ground;
  EXPECT_GT(inked, 8);
}

struct PickCase {
  const char *what;
  const char *reactions;
  int row; // cell index in the Smileys section
  bool adds;
};

class EmojiPick : public ::testing::TestWithParam<PickCase> {};

TEST_P(EmojiPick, ClosesAndReactsOnlyOnce) {
  ThemeContext::install();
  const auto channel = MessageChannelEntity::fromJson(
      Json::parse(R"({"_slackChannel":{"id":"C1","name":"general"},"teamId":"T","meId":"U1"})"));
  const auto message = MessageEntity(SlackMessageEntity::fromJson(Json::parse(GetParam().reactions)));
  MessageAddEmojiWidget picker(channel, message, {}, {});
  // Without used or custom emojis the list opens on the smileys.
  EXPECT_EQ(picker.currentCategory(), 2);
  int closed = 0;
  QStringList added;
  picker.onClose = [&] { ++closed; };
  picker.onAddReaction = [&](const QString &name) { added << name; };
  const auto cell = picker.list()->categories()[2].cells[GetParam().row];
  picker.list()->onPick(cell);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(added, GetParam().adds ? QStringList{cell.reactionName} : QStringList{}) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EmojiPick,
    ::testing::Values(PickCase{"new reaction", R"({"ts":"1.0"})", 0, true},
                      PickCase{"someone else's",
                               R"({"ts":"1.0","reactions":[{"name":"grinning","count":1,"users":["U2"]}]})",
                               0, true},
                      PickCase{"mine already",
                               R"({"ts":"1.0","reactions":[{"name":"grinning","count":1,"users":["U1"]}]})",
                               0, false}));

} // namespace
} // namespace zarizo
