/*
 * Checks that chat lists, message pages and drafts written through DbMessageDatasource come back
 * from a local database as they went in. Each test gets its own database in a fresh folder, writes
 * with the cache or save methods and reads back with the fetch, search and get methods. Some tests
 * go past the store to db_, either to flush queued writes or to plant a row that cannot be
 * decoded. The later tests use lists of thousands, where order, completeness and the choice of the
 * reported failure matter.
 */
#include "chat_source_fixture.h"
#include "config/database/local_db.h"
#include "features/message/infrastructure/db_message_datasource.h"
#include "platform/keyring/keyring.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

namespace zarizo::test {
namespace {

// The name is the id in lower case, so "U1" gets "u1", while the display name is the text the
// search tests look for.
MessageMemberEntity member(const QString &id, const QString &displayName) {
  SlackMessageMemberEntity m;
  m.id = id;
  m.name = id.toLower();
  SlackMessageMemberProfileEntity p;
  p.displayName = displayName;
  m.profile = p;
  return MessageMemberEntity(m);
}

MessageGroupEntity group(const QString &id, const QString &handle, const QString &name) {
  SlackMessageGroupEntity g;
  g.id = id;
  g.handle = handle;
  g.name = name;
  return MessageGroupEntity(g);
}

MessageEmojiEntity emoji(const QString &name, const QString &url) {
  return MessageEmojiEntity(SlackMessagEmojiEntity{name, url});
}

// The custom name is the same as the name, for example "room-C2", which lets a test see that it
// survives storage.
MessageChannelEntity conversation(const QString &id, const QString &teamId) {
  SlackMessageChannelEntity c;
  c.id = id;
  c.name = QStringLiteral("room-") + id;
  c.isChannel = true;
  return MessageChannelEntity(c, teamId, QStringLiteral("U0ME"), c.name);
}

MessageTeamEntity team(const QString &id) {
  MessageTeamEntity t;
  t.slackTeam = Json{{"id", id.toStdString()}, {"name", "Team"}};
  return t;
}

class ChatStoreTest : public ::testing::Test {
protected:
  // The keyring is kept in a file inside the test's own folder, so a test neither needs nor
  // touches the keyring of the desktop session.
  ChatStoreTest() {
    const QString folder = freshDir(QStringLiteral("chat-store"));
    keyring_ = std::make_shared<Keyring>(QStringLiteral("zarizo-test"), folder, Keyring::Backend::FileOnly);
    db_ = constructDb(folder, false, keyring_);
    LocalDb *db = db_.get();
    // The store gets a function that yields the database rather than the database itself. The
    // captured raw pointer stays valid because store_ is declared after db_ and is therefore
    // destroyed first.
    store_ = std::make_unique<DbMessageDatasource>([db]() -> LocalDb & { return *db; });
  }

  std::shared_ptr<Keyring> keyring_;
  std::unique_ptr<LocalDb> db_;
  std::unique_ptr<DbMessageDatasource> store_;
  LocalPrefEntity pref_;
};

// Reading before anything was cached is an ordinary case: lists are empty, a thread has no
// messages and no further page, and a draft is absent. None of these reads may throw.
TEST_F(ChatStoreTest, AnEmptyStoreHasNoLists) {
  EXPECT_TRUE(awaitTask(store_->fetchChannels(pref_, QString(), std::nullopt)).isEmpty());
  const MessageFetchResultEntity replies =
      awaitTask(store_->fetchReplies(conversation("C1", "T1"), std::nullopt, QStringLiteral("1.0"), pref_));
  EXPECT_TRUE(replies.messages.isEmpty());
  EXPECT_FALSE(replies.hasMore);
  EXPECT_FALSE(awaitTask(store_->getDraft(QStringLiteral("T1"), QStringLiteral("C1"), std::nullopt)));
}

TEST_F(ChatStoreTest, EveryRowKindComesBack) {
  ByTeam<MessageChannelEntity> channels{
      {QStringLiteral("T1"), {conversation("C1", "T1"), conversation("C2", "T1")}},
      {QStringLiteral("T2"), {conversation("C3", "T2")}},
      {QStringLiteral("T3"), {conversation("C4", "T3")}}};
  ByTeam<MessageMemberEntity> members{{QStringLiteral("T1"), {member("U1", "Ada"), member("U2", "Bea")}}};
  ByTeam<MessageGroupEntity> groups{{QStringLiteral("T1"), {group("S1", "devs", "Developers")}}};
  ByTeam<MessageEmojiEntity> emojis{
      {QStringLiteral("T1"), {emoji("party", "https://e/p.png"), emoji("yay", "alias:party")}}};
  // T3 has no workspace record: its conversation is left out.
  QMap<QString, MessageTeamEntity> teams{{QStringLiteral("T1"), team("T1")},
                                         {QStringLiteral("T2"), team("T2")}};
  awaitTask(store_->cacheChannels(channels, emojis, groups, members, teams));

  const MessageChannelFetchMap lists = awaitTask(store_->fetchChannels(pref_, QString(), std::nullopt));
  // T3 was given a conversation but no team record, so it must not appear even as an empty entry.
  // The map's keys come sorted, which makes the comparison exact.
  ASSERT_EQ(lists.keys(), QStringList({"T1", "T2"}));
  EXPECT_EQ(entryOf(lists, "T1").channels.size(), 2);
  // The second position is checked as well as the count, so conversations must keep the order in
  // which they were cached.
  EXPECT_EQ(entryOf(lists, "T1").channels[1].id(), QStringLiteral("C2"));
  EXPECT_EQ(entryOf(lists, "T1").channels[1].customName(), QStringLiteral("room-C2"));
  EXPECT_EQ(entryOf(lists, "T1").me.id(), QStringLiteral("U0ME"));
  EXPECT_EQ(entryOf(lists, "T2").team.id(), QStringLiteral("T2"));
  // The channel read leaves members unset although they were cached in the same call; they are
  // read separately with fetchMembers.
  EXPECT_FALSE(entryOf(lists, "T1").members);

  // Three ids are asked for and two are known. The unknown U404 is left out of the answer and does
  // not fail the read.
  const auto gotMembers = awaitTask(store_->fetchMembers(pref_, "T1", {"U2", "U404", "U1"}));
  ASSERT_EQ(gotMembers.size(), 2);
  const auto gotGroups = awaitTask(store_->fetchGroups({"S1"}, pref_, "T1"));
  ASSERT_EQ(gotGroups.size(), 1);
  EXPECT_EQ(gotGroups[0].payload().handle, QStringLiteral("devs"));
  // Asked by name, the alias counts as an entry of its own: "yay" gives one result and is not
  // replaced by "party".
  EXPECT_EQ(awaitTask(store_->fetchEmojis({"yay"}, pref_, "T1")).size(), 1);
  const auto all = awaitTask(store_->fetchAllEmojisFromTeam("T1"));
  ASSERT_EQ(all.size(), 2);
  // Emojis belong to one workspace, so those of T1 must not show up under T2, although T2 was
  // cached in the same call.
  EXPECT_TRUE(awaitTask(store_->fetchAllEmojisFromTeam("T2")).isEmpty());
}

// An empty conversation map must not end the call early: the member is stored all the same. With
// no conversations, however, the workspace does not appear in the channel lists.
TEST_F(ChatStoreTest, ListsWithoutConversationsStillStoreTheWorkspace) {
  awaitTask(store_->cacheChannels({}, std::nullopt, std::nullopt,
                                  ByTeam<MessageMemberEntity>{{"T1", {member("U1", "Ada")}}},
                                  {{"T1", team("T1")}}));
  EXPECT_EQ(awaitTask(store_->fetchMembers(pref_, "T1", {"U1"})).size(), 1);
  EXPECT_TRUE(awaitTask(store_->fetchChannels(pref_, QString(), std::nullopt)).isEmpty());
}

TEST_F(ChatStoreTest, NameSearchTakesPercentAndUnderscoreLiterally) {
  awaitTask(store_->cacheMembers({member("U1", "50% off"), member("U2", "500 club"), member("U3", "a_b"),
                                  member("U4", "axb"), member("U5", "Ada")},
                                 "T1"));
  // This name also begins with "Ada" but sits in another workspace, so it would turn up in the
  // "Ad" case if the search forgot to limit itself to T1.
  awaitTask(store_->cacheMembers({member("U9", "Ada elsewhere")}, "T2"));
  struct Case {
    const char *text;
    QStringList expected;
  };
  // Taken as SQL wildcards, "50%" would also find "500 club" and "a_" would also find "axb". An
  // empty text finds each of T1's five members, a fact later tests use to see whether anything was
  // stored.
  const Case cases[] = {
      {"50%", {"U1"}}, {"a_", {"U3"}}, {"Ad", {"U5"}}, {"", {"U1", "U2", "U3", "U4", "U5"}}, {"zzz", {}}};
  for (const Case &c : cases) {
    QStringList ids;
    for (const MessageMemberEntity &m : awaitTask(store_->searchMembers(QString::fromUtf8(c.text), "T1")))
      ids << m.id();
    // These cases are about which members are found, not their order, so the ids are sorted before
    // they are compared.
    ids.sort();
    EXPECT_EQ(ids, c.expected) << c.text;
  }
}

// What a group can be found by depends on how it was written. After cacheChannels the handle
// matches and the full name does not; after cacheGroups the full name matches too.
TEST_F(ChatStoreTest, AGroupIsFoundByHandleFromTheListsAndByNameOnceCachedAlone) {
  awaitTask(store_->cacheChannels({}, std::nullopt,
                                  ByTeam<MessageGroupEntity>{{"T1", {group("S1", "devs", "Developers")}}},
                                  std::nullopt, {{"T1", team("T1")}}));
  EXPECT_EQ(awaitTask(store_->searchGroups("dev", "T1")).size(), 1);
  EXPECT_TRUE(awaitTask(store_->searchGroups("Develop", "T1")).isEmpty());
  // The same id is cached a second time, so the one result below also shows that the row was
  // replaced and not doubled.
  awaitTask(store_->cacheGroups({group("S1", "devs", "Developers")}, "T1"));
  EXPECT_EQ(awaitTask(store_->searchGroups("Develop", "T1")).size(), 1);
}

// Message pages and thread pages share the conversation, and here even the message's ts, so the
// two kinds must be told apart by more than those. A mix-up would show as the wrong text.
TEST_F(ChatStoreTest, PagesOfAConversationAndOfAThreadAreKeptApart) {
  const MessageChannelEntity c1 = conversation("C1", "T1");
  SlackMessageEntity m;
  m.ts = QStringLiteral("1765000001.000100");
  m.text = QStringLiteral("hello");
  MessageFetchResultEntity page;
  page.messages = {MessageEntity(m)};
  page.hasMore = true;
  page.nextCursor = QStringLiteral("next");
  awaitTask(store_->cacheMessages(c1, page));
  MessageFetchResultEntity thread;
  // Copying the first message keeps its ts and changes only the text, which makes the clash
  // between page and thread as close as possible.
  SlackMessageEntity r = m;
  r.text = QStringLiteral("in thread");
  thread.messages = {MessageEntity(r)};
  awaitTask(store_->cacheReplies(c1, thread, QStringLiteral("1765000001.000100")));
  // Cache writes are queued; reads see what reached the database.
  awaitTask(db_->flushCache());

  const auto back = awaitTask(store_->fetchMessages(c1, std::nullopt, pref_, std::nullopt));
  ASSERT_EQ(back.messages.size(), 1);
  EXPECT_EQ(back.messages[0].payload().text, QStringLiteral("hello"));
  EXPECT_TRUE(back.hasMore);
  EXPECT_EQ(back.nextCursor, QStringLiteral("next"));
  const auto replies =
      awaitTask(store_->fetchReplies(c1, std::nullopt, QStringLiteral("1765000001.000100"), pref_));
  ASSERT_EQ(replies.messages.size(), 1);
  EXPECT_EQ(replies.messages[0].payload().text, QStringLiteral("in thread"));
  // A conversation that was never cached gives an empty page, not the page of its neighbour in the
  // same workspace.
  EXPECT_TRUE(awaitTask(store_->fetchMessages(conversation("C2", "T1"), std::nullopt, pref_, std::nullopt))
                  .messages.isEmpty());
}

// The drafts are saved with an empty id, and the store derives one from team, conversation and
// thread. Without a thread the last part is the word "null", so "T1-C1-null" and "T1-C1-9.9" can
// exist side by side.
TEST_F(ChatStoreTest, DraftsOfAConversationAndOfItsThreadAreApart) {
  awaitTask(store_->saveDraft(
      ChatDraftEntity{QString(), "T1", "C1", std::nullopt, "<p>top</p>", QStringLiteral("1.1")}));
  awaitTask(store_->saveDraft(
      ChatDraftEntity{QString(), "T1", "C1", QStringLiteral("9.9"), "<p>thread</p>", std::nullopt}));
  const auto top = awaitTask(store_->getDraft("T1", "C1", std::nullopt));
  ASSERT_TRUE(top);
  EXPECT_EQ(top->id, QStringLiteral("T1-C1-null"));
  EXPECT_EQ(top->content, QStringLiteral("<p>top</p>"));
  EXPECT_FALSE(top->threadId);
  EXPECT_EQ(top->editingMessageId, QStringLiteral("1.1"));
  const auto inThread = awaitTask(store_->getDraft("T1", "C1", QStringLiteral("9.9")));
  ASSERT_TRUE(inThread);
  EXPECT_EQ(inThread->id, QStringLiteral("T1-C1-9.9"));
  EXPECT_EQ(inThread->content, QStringLiteral("<p>thread</p>"));

  // Saved again without an edit under way: the old editing id goes.
  awaitTask(
      store_->saveDraft(ChatDraftEntity{QString(), "T1", "C1", std::nullopt, "<p>new</p>", std::nullopt}));
  const auto again = awaitTask(store_->getDraft("T1", "C1", std::nullopt));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->content, QStringLiteral("<p>new</p>"));
  // A second save must overwrite an absent value too. If unset fields were skipped in the update,
  // "1.1" would remain and the new text would be taken for an edit of that message.
  EXPECT_FALSE(again->editingMessageId);
}

TEST_F(ChatStoreTest, AStoredValueThatDoesNotDecodeFailsTheRead) {
  // The row is written directly to the database, as the store itself encodes what it is given. Its
  // key must have the form team, hyphen, member id, or the read below would not reach it.
  awaitTask(db_->upsertMessageMembers(
      {MessageMemberModelChanges{QStringLiteral("T1-U1"), QStringLiteral("T1"), QStringLiteral("{not json"),
                                 std::nullopt, std::nullopt}}));
  // A row that is there but cannot be decoded is an error, unlike an unknown id, which is simply
  // left out.
  EXPECT_THROW(awaitTask(store_->fetchMembers(pref_, "T1", {"U1"})), std::exception);
}

} // namespace
} // namespace zarizo::test

namespace zarizo::test {
namespace {

// Lists of thousands are encoded and decoded in slices side by side; the
// order of the rows, and a failure anywhere in them, must come through.
TEST_F(ChatStoreTest, LargeListsComeBackWholeAndInOrder) {
  constexpr int kLarge = 2600; // several slices
  ByTeam<MessageChannelEntity> channels;
  ByTeam<MessageMemberEntity> members;
  QMap<QString, MessageTeamEntity> teams;
  for (const char *t : {"T1", "T2"}) {
    const QString teamId = QString::fromLatin1(t);
    QList<MessageChannelEntity> ofTeam;
    QList<MessageMemberEntity> people;
    // One workspace is large and the other has seven rows, so long and short lists pass through
    // the same call and must not be mixed up.
    const int count = teamId == QLatin1String("T1") ? kLarge : 7;
    for (int i = 0; i < count; ++i) {
      // The number is padded to five digits, so 12 becomes "T1C00012". Sorting by text and sorting
      // by number then agree.
      ofTeam.append(conversation(teamId + QStringLiteral("C%1").arg(i, 5, 10, QLatin1Char('0')), teamId));
      people.append(
          member(QStringLiteral("U%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("Zoë %1").arg(i)));
    }
    channels.insert(teamId, ofTeam);
    members.insert(teamId, people);
    teams.insert(teamId, team(teamId));
  }
  awaitTask(store_->cacheChannels(channels, std::nullopt, std::nullopt, members, teams));

  const MessageChannelFetchMap lists = awaitTask(store_->fetchChannels(pref_, QString(), std::nullopt));
  ASSERT_EQ(lists.keys(), QStringList({"T1", "T2"}));
  for (const QString &teamId : lists.keys()) {
    const QList<MessageChannelEntity> &stored = entryOf(lists, teamId).channels;
    ASSERT_EQ(stored.size(), channels.value(teamId).size()) << qPrintable(teamId);
    // Each position is compared, since slices joined in the wrong order would still give the right
    // count.
    for (qsizetype i = 0; i < stored.size(); ++i)
      ASSERT_EQ(stored[i].id(), channels.value(teamId)[i].id()) << "row " << i;
  }
  // The query is in lower case and the stored names begin with "Zoë". T2's seven members carry
  // such names as well, so a count of exactly kLarge also shows that they were kept out.
  const QList<MessageMemberEntity> found = awaitTask(store_->searchMembers(QStringLiteral("zoë"), "T1"));
  ASSERT_EQ(found.size(), kLarge);
  // In the store's row order: as the rows themselves come back.
  const auto rows = awaitTask(db_->searchMessageMembers(QStringLiteral("zoë"), QStringLiteral("T1")));
  ASSERT_EQ(rows.size(), std::size_t(kLarge));
  for (int i = 0; i < kLarge; ++i)
    ASSERT_EQ(QStringLiteral("T1-") + found[i].id(), rows[std::size_t(i)].id) << "row " << i;

  // One damaged row far into the list fails the whole read.
  awaitTask(db_->upsertMessageMembers({MessageMemberModelChanges{
      QStringLiteral("T1-U02000"), QStringLiteral("T1"), QStringLiteral("{not json"),
      std::optional<QString>(QStringLiteral("Zoë x")), std::nullopt}}));
  // The damaged row kept a matching name, so the search selects it and has to decode it. The whole
  // search must throw; a list that is one member short would hide the loss.
  EXPECT_THROW(awaitTask(store_->searchMembers(QStringLiteral("zoë"), "T1")), std::exception);
}

// The record without an id comes after 1500 good ones. A store that wrote as it went would already
// have saved those, so this requires the check to cover the lists before the first write.
TEST_F(ChatStoreTest, AMemberWithoutIdInLargeListsWritesNothing) {
  QList<MessageMemberEntity> people;
  for (int i = 0; i < 1500; ++i)
    people.append(member(QStringLiteral("U%1").arg(i), QStringLiteral("P%1").arg(i)));
  people.append(MessageMemberEntity(SlackMessageMemberEntity{}));
  EXPECT_THROW(
      awaitTask(store_->cacheChannels({{"T1", {conversation("C1", "T1")}}}, std::nullopt, std::nullopt,
                                      ByTeam<MessageMemberEntity>{{"T1", people}}, {{"T1", team("T1")}})),
      std::logic_error);
  // An empty text lists a workspace's members, so an empty answer means that none of the 1500
  // valid ones was stored. The conversation, valid in itself, must be missing too.
  EXPECT_TRUE(awaitTask(store_->searchMembers(QString(), "T1")).isEmpty());
  EXPECT_TRUE(awaitTask(store_->fetchChannels(pref_, QString(), std::nullopt)).isEmpty());
}

// Records are checked for ids side by side; the failure raised is still
// the first in order: a conversation's before a member's.
TEST_F(ChatStoreTest, TheFirstRecordWithoutIdIsTheOneReported) {
  QList<MessageChannelEntity> rooms;
  QList<MessageMemberEntity> people;
  for (int i = 0; i < 3000; ++i) {
    rooms.append(conversation(QStringLiteral("C%1").arg(i), "T1"));
    people.append(member(QStringLiteral("U%1").arg(i), QStringLiteral("P%1").arg(i)));
  }
  // The faulty member stands at index 100 and the faulty conversation at index 2500. A check that
  // reported whichever it met first would probably name the member, so the expected message shows
  // that conversations take precedence.
  people.insert(100, MessageMemberEntity(SlackMessageMemberEntity{}));
  rooms.insert(2500, MessageChannelEntity(SlackMessageChannelEntity{}, "T1", "U0ME", "no id"));
  // EXPECT_THROW checks just the type, and both failures could share it. The exception is caught
  // here so that its text can tell which record was reported.
  try {
    awaitTask(store_->cacheChannels({{"T1", rooms}}, std::nullopt, std::nullopt,
                                    ByTeam<MessageMemberEntity>{{"T1", people}}, {{"T1", team("T1")}}));
    ADD_FAILURE() << "a conversation without id was accepted";
  } catch (const std::logic_error &error) {
    EXPECT_STREQ(error.what(), "the conversation has no id");
  }
  EXPECT_TRUE(awaitTask(store_->searchMembers(QString(), "T1")).isEmpty());
  EXPECT_TRUE(awaitTask(store_->fetchChannels(pref_, QString(), std::nullopt)).isEmpty());
}

} // namespace
} // namespace zarizo::test
