/*
 * Exercises the path from a typed @ to a list of mention suggestions: when the search opens, which
 * text becomes the query, how the found members and channels are ordered, and what text a chosen
 * tag becomes. The small builders make members and channels with just the fields ranking needs,
 * and names() flattens tags to strings so that one comparison covers both content and order. The
 * engine tests pass in their own search coroutine, call refresh(), let time or the event loop run,
 * and only then read the suggestions and the highlight.
 */
#include "features/message/presentation/mention_suggestions.h"

#include "platform/async/clock.h"
#include "support/print_qstring.h"
#include "support/virtual_clock.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace zarizo {
namespace {

// The caret counts the characters before the cursor, so in "hi @" the value 4 is right after the
// sign.
struct TriggerCase {
  const char *what;
  QString text;
  int caret;
  bool opens;
};

class Trigger : public ::testing::TestWithParam<TriggerCase> {};

TEST_P(Trigger, OpensAtTheStartOfAWordOnly) {
  EXPECT_EQ(mentionSearchOpens(GetParam().text, GetParam().caret), GetParam().opens) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Cases, Trigger,
                         ::testing::Values(TriggerCase{"into an empty input", "@", 1, true},
                                           TriggerCase{"at the start before a word", "@ x", 1, true},
                                           TriggerCase{"after a blank", "hi @", 4, true},
                                           TriggerCase{"at a new line", "hi\n@", 4, true},
                                           TriggerCase{"right after a letter", "hi@", 3, false},
                                           TriggerCase{"typing on after the sign", "hi @a", 5, false},
                                           TriggerCase{"empty", "", 0, false}));

// In "hi @an more" the sign is at index 3 and the caret at 6, which leaves "an"; the text behind
// the caret is ignored. With two signs the later one counts.
TEST(MentionQuery, IsTheTextAfterTheLastAtSignUpToTheCaret) {
  EXPECT_EQ(mentionQuery(QStringLiteral("hi @an more"), 6), QStringLiteral("an"));
  EXPECT_EQ(mentionQuery(QStringLiteral("@"), 1), QString());
  EXPECT_EQ(mentionQuery(QStringLiteral("a @b @cd"), 8), QStringLiteral("cd"));
}

MessageMemberEntity mentionMember(const char *id, const char *name, bool deleted = false) {
  SlackMessageMemberEntity m;
  m.id = QString::fromLatin1(id);
  m.name = QString::fromLatin1(name);
  m.deleted = deleted;
  return MessageMemberEntity(m);
}

MessageChannelEntity mentionChannel(const char *id, const char *name) {
  SlackMessageChannelEntity c;
  c.id = QString::fromLatin1(id);
  c.name = QString::fromLatin1(name);
  c.isChannel = true;
  return MessageChannelEntity(c, QStringLiteral("T"), QStringLiteral("ME"), QString::fromLatin1(name));
}

QStringList names(const QList<MessageTagEntity> &tags) {
  QStringList out;
  // A tag without a display name becomes "?" instead of being skipped, so it still shows up as a
  // mismatch.
  for (const auto &t : tags)
    out.append(t.displayName().value_or(QStringLiteral("?")));
  return out;
}

TEST(MentionRanking, PrefixMatchesFirstAndBroadcastsOnlyInChannels) {
  MentionSearchResult found;
  found.members = {mentionMember("U1", "joanna"), mentionMember("U2", "anders"),
                   mentionMember("U3", "ann", true)};
  found.channels = {mentionChannel("C1", "announce"), mentionChannel("C2", "random")};
  found.inChannel = true;
  // "joanna" comes first in the input but last here, because "an" is only inside the name. The
  // deleted "ann" drops out despite its matching prefix, and the channel "random" is not listed
  // although it contains "an".
  EXPECT_EQ(names(rankMentionSuggestions(found, QStringLiteral("an"))),
            QStringList({"anders", "announce", "joanna"}));
  // No member or channel here matches "he", so "here" is added by the ranking itself, and only
  // while inChannel is set.
  EXPECT_EQ(names(rankMentionSuggestions(found, QStringLiteral("he"))), QStringList({"here"}));
  found.inChannel = false;
  EXPECT_TRUE(rankMentionSuggestions(found, QStringLiteral("he")).isEmpty());
}

TEST(MentionChip, ChannelsTakeAHashEveryoneElseAnAt) {
  // U+200B is the zero-width space: it encloses the chip's visible text, and an ordinary blank
  // follows the closing one.
  const QChar z(0x200B);
  MessageTagEntity ch{MessageTagEntityType::channel, std::nullopt, std::nullopt,
                      mentionChannel("C1", "general")};
  MessageTagEntity m{MessageTagEntityType::member, mentionMember("U1", "ann"), std::nullopt, std::nullopt};
  EXPECT_EQ(mentionChipText(ch), QString(z) + "#general" + z + " ");
  EXPECT_EQ(mentionChipText(m), QString(z) + "@ann" + z + " ");
}

TEST(MentionEngine, AnOlderQueryAnsweringLastNeverReplacesTheNewerOne) {
  test::VirtualClock clock;
  // The clock is global and this one lives on the stack, so it must be unset before the test
  // returns. The inner block ends the engine's life while the clock is still installed.
  Clock::setInstance(&clock);
  {
    // "a" is slow, "an" is quick: "a" answers after "an".
    MentionSuggestionEngine engine([](QString query) -> QCoro::Task<MentionSearchResult> {
      co_await delay(query == QStringLiteral("a") ? 200 : 10, nullptr);
      MentionSearchResult r;
      r.members = {mentionMember("U1", "anna"), mentionMember("U2", "bart")};
      co_return r;
    });
    auto first = engine.refresh(QStringLiteral("a"));
    auto second = engine.refresh(QStringLiteral("an"));
    // At 20 ms only "an" (10 ms) has answered; "a" is due at 200 ms. Its result would also list
    // "bart", which contains an "a", so a list of just "anna" shows that the late answer was
    // dropped.
    clock.advance(20);
    EXPECT_EQ(names(engine.suggestions()), QStringList({"anna"}));
    clock.advance(300);
    QCoreApplication::processEvents();
    EXPECT_EQ(names(engine.suggestions()), QStringList({"anna"}));
    EXPECT_EQ(engine.highlightedId(), QStringLiteral("U1"));
  }
  Clock::setInstance(nullptr);
}

TEST(MentionEngine, ArrowsWrapAroundTheList) {
  MentionSuggestionEngine engine([](QString) -> QCoro::Task<MentionSearchResult> {
    MentionSearchResult r;
    r.members = {mentionMember("U1", "a1"), mentionMember("U2", "a2"), mentionMember("U3", "a3")};
    co_return r;
  });
  auto t = engine.refresh(QStringLiteral("a"));
  QCoreApplication::processEvents();
  ASSERT_EQ(engine.highlightedId(), QStringLiteral("U1"));
  engine.highlightPrevious();
  EXPECT_EQ(engine.highlightedId(), QStringLiteral("U3"));
  engine.highlightNext();
  EXPECT_EQ(engine.highlightedId(), QStringLiteral("U1"));
  engine.clear();
  // clear() also empties the highlight, so there is no position to move on from.
  engine.highlightNext(); // nothing highlighted: nothing moves
  EXPECT_TRUE(engine.highlightedId().isEmpty());
}

} // namespace
} // namespace zarizo
