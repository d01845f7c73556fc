#include "../infrastructure/chat_source_fixture.h"
#include "config/database/local_db.h"
#include "features/auth/domain/fake_user.h"
#include "features/message/application/message_channel_list_controller.h"
#include "features/message/domain/entities/slack_time.h"
#include "features/message/infrastructure/db_message_datasource.h"
#include "platform/async/throttle.h"
#include "platform/keyring/keyring.h"
#include "support/test_env.h"
#include "support/virtual_clock.h"

#include <QElapsedTimer>

namespace zarizo::test {
namespace {

QDateTime at(qint64 ms) {
  return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
}

MessageChannelEntity readState(MessageChannelEntity c, std::optional<qint64> readMs,
                               std::optional<qint64> lastMs, qint64 unread) {
  SlackMessageChannelEntity p = *c.slackChannel();
  p.lastRead = readMs ? std::optional(slackReadCursorText(at(*readMs))) : std::nullopt;
  p.lastUpdated = lastMs ? std::optional(at(*lastMs)) : std::nullopt;
  p.unreadCount = unread;
  p.unreadCountDisplay = unread;
  return MessageChannelEntity(p, c.teamId(), c.meId(), c.customName());
}

SlackMessageEntity messageBy(const char *user, const char *ts) {
  SlackMessageEntity m;
  m.user = QString::fromLatin1(user);
  m.ts = QString::fromLatin1(ts);
  return m;
}

MessageTeamEntity teamRecord(const QString &id) {
  MessageTeamEntity t;
  t.slackTeam = Json{{"id", id.toStdString()}, {"name", "Team"}};
  return t;
}

// Waits (running the event loop) until done() holds or 5 s passed.
bool eventually(const std::function<bool()> &done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 5000)
    drainEvents(1), QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

class ChannelListTest : public ChatSourceTest {
public:
  ChannelListTest() {
    const QString folder = freshDir(QStringLiteral("chat-channel-list"));
    keyring_ = std::make_shared<Keyring>(QStringLiteral("zarizo-test"), folder, Keyring::Backend::FileOnly);
    db_ = constructDb(folder, false, keyring_);
    LocalDb *db = db_.get();
    MessageRepository::Sources sources;
    sources[DatasourceType::slack] = source_;
    sources[DatasourceType::localStore] =
        std::make_shared<DbMessageDatasource>([db]() -> LocalDb & { return *db; });
    repository_ = std::make_shared<MessageRepository>(std::move(sources));
    ws().history[QStringLiteral("C1")] = {};
    ws().conversations = {Json{{"id", "C1"}, {"name", "general"}, {"is_channel", true}},
                          Json{{"id", "C2"}, {"name", "random"}, {"is_channel", true}}};
    messageChannelLoadingListener().setValue(std::nullopt);
    messageChannelSuccessListener().setValue(std::nullopt);
    Debounce::instance().clear();
  }
  ~ChannelListTest() override { Debounce::instance().clear(); }

  std::unique_ptr<MessageChannelListController> controller() {
    MessageChannelListEnv env;
    env.user = [this] {
      UserEntity u;
      u.id = userId_;
      return u;
    };
    env.preferences = [this] { return std::optional<LocalPrefEntity>(pref_); };
    return std::make_unique<MessageChannelListController>(repository_, env);
  }

  static QStringList names(const MessageChannelMap &map, const QString &team) {
    QStringList out;
    for (const MessageChannelEntity &c : map.value(team))
      out << c.customName().value_or(QString());
    return out;
  }

  std::shared_ptr<Keyring> keyring_;
  std::unique_ptr<LocalDb> db_;
  std::shared_ptr<MessageRepository> repository_;
};

TEST_F(ChannelListTest, ALoadPaintsTheStoredListsThenSlacks) {
  // Stored: T1 with an older name, and T9, which is no longer linked.
  awaitTask(repository_->cacheChannels(
      {{"T1", {slackChannel("C1", "T1")}}, {"T9", {slackChannel("C9", "T9")}}}, std::nullopt, std::nullopt,
      std::nullopt, {{"T1", teamRecord("T1")}, {"T9", teamRecord("T9")}}));
  auto list = controller();
  std::vector<MessageChannelMap> published;
  auto subscription = list->listen([&](const MessageChannelListState &, const MessageChannelListState &next) {
    published.push_back(*next.valueOrNull());
  });
  const std::optional<MessageChannelMap> answer = awaitTask(list->load());
  ASSERT_TRUE(answer);
  ASSERT_EQ(published.size(), 2u);
  EXPECT_EQ(published[0].keys(), QStringList{"T1"});
  EXPECT_EQ(names(published[0], "T1"), QStringList{"general-C1"});
  EXPECT_EQ(names(published[1], "T1"), QStringList({"general", "random"}));
  EXPECT_EQ(messageChannelSuccessListener().value(), true);
  EXPECT_EQ(messageChannelLoadingListener().value(), false);
  EXPECT_EQ(list->getChannel("C2")->customName(), QStringLiteral("random"));
  EXPECT_EQ(list->teams().value("T1").id(), QStringLiteral("T1"));
  EXPECT_EQ(list->meMembers().constFind("T1")->id(), QStringLiteral("U0ME"));
  // Slack's lists reach the store.
  awaitTask(db_->flushCache());
  const auto stored = awaitTask(repository_->fetchChannels(pref_, userId_, std::nullopt, true));
  ASSERT_TRUE(stored);
  EXPECT_EQ(entryOf(stored.value(), "T1").channels.size(), 2);
}

TEST_F(ChannelListTest, AWorkspaceSlackRefusesKeepsItsStoredLists) {
  pref_.messengerOAuths->append(slackAccount("T2", QStringLiteral("revoked")));
  awaitTask(repository_->cacheChannels({{"T2", {slackChannel("C5", "T2")}}}, std::nullopt, std::nullopt,
                                       std::nullopt, {{"T2", teamRecord("T2")}}));
  auto list = controller();
  ASSERT_TRUE(awaitTask(list->load()));
  const MessageChannelMap shown = *list->state().valueOrNull();
  EXPECT_EQ(shown.keys(), QStringList({"T1", "T2"}));
  EXPECT_EQ(names(shown, "T2"), QStringList{"general-C5"});
  EXPECT_EQ(names(shown, "T1"), QStringList({"general", "random"}));
}

TEST_F(ChannelListTest, AFailedLoadLeavesTheStateAndSaysSo) {
  pref_.messengerOAuths = QList<OAuthEntity>{slackAccount("T1", QStringLiteral("revoked"))};
  auto list = controller();
  EXPECT_FALSE(awaitTask(list->load()));
  EXPECT_EQ(messageChannelSuccessListener().value(), false);
  EXPECT_EQ(messageChannelLoadingListener().value(), false);
  EXPECT_TRUE(list->state().valueOrNull()->isEmpty());
}

// A cursor at a message tells Slack that message's ts as it is: a time
// keeps milliseconds, and "…9.000717" marked as "…9.000000" leaves the
// message unread in Slack's own apps.
TEST_F(ChannelListTest, ACursorAtAMessageMarksItsTsExactly) {
  ScopedVirtualClock clock(1'765'000'000'000);
  auto list = controller();
  const qint64 base = 1'765'000'000'000;
  list->updateState({{"T1", {readState(slackChannel("C1", "T1"), base, base + 100, 1)}}}, {},
                    {{"T1", teamRecord("T1")}});
  list->setReadCursor("C1", at(base + 9000), QStringLiteral("1765000009.000717"));
  clock->advance(1000);
  ASSERT_TRUE(eventually([&] { return slack_.calls("conversations.mark").size() == 1; }));
  EXPECT_EQ(FakeSlack::param(slack_.calls("conversations.mark")[0], "ts"),
            QStringLiteral("1765000009.000717"));
}

TEST_F(ChannelListTest, BurstsOfReadCursorsGiveOneRowAndOneMarkWithTheLastTime) {
  ScopedVirtualClock clock(1'765'000'000'000);
  auto list = controller();
  const qint64 base = 1'765'000'000'000;
  list->updateState({{"T1", {readState(slackChannel("C1", "T1"), base, base + 100, 1)}}}, {},
                    {{"T1", teamRecord("T1")}});
  // A time equal to the cursor starts nothing.
  list->setReadCursor("C1", at(base));
  EXPECT_FALSE(Debounce::instance().isPending("setReadCursor:C1"));

  list->setReadCursor("C1", at(base + 5000));
  clock->advance(300);
  list->setReadCursor("C1", at(base + 9000));
  clock->advance(300);
  list->setReadCursor("C1", at(base + 7000)); // earlier than the last, still after the cursor: wins
  clock->advance(999);
  EXPECT_EQ(list->getChannel("C1")->lastReadAt(), at(base));
  EXPECT_TRUE(backend_.rows("message_unread").empty());
  clock->advance(1);
  EXPECT_EQ(list->getChannel("C1")->lastReadAt(), at(base + 7000));
  EXPECT_EQ(list->getChannel("C1")->slackChannel()->lastUpdated, at(base + 7000));
  EXPECT_FALSE(list->getChannel("C1")->hasUnreadMessage());
  ASSERT_TRUE(eventually([&] { return slack_.calls("conversations.mark").size() == 1; }));
  drainEvents();
  const auto rows = backend_.rows("message_unread");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(json::utcIsoMsecs(rows[0]["last_message_user_read_at"].get<std::string>()), base + 7000);
  EXPECT_EQ(FakeSlack::param(slack_.calls("conversations.mark")[0], "ts"),
            QStringLiteral("1765000007.000999"));
}

TEST_F(ChannelListTest, ReadStateFromElsewhereAndNewMessages) {
  const qint64 base = 1'765'000'000'000;
  struct Case {
    const char *name;
    std::function<void(MessageChannelListController &)> act;
    std::optional<qint64> expectedReadMs;
    std::optional<qint64> expectedLastMs;
    qint64 expectedUnread;
  };
  const MessageEntity fromBea(messageBy("U2", "1765000003.000000"));
  const MessageEntity mine(messageBy("U0ME", "1765000004.000000"));
  const MessageChannelEntity c1 = readState(slackChannel("C1", "T1"), base, base + 1000, 1);
  const std::vector<Case> cases = {
      {"readOnAnotherDevice", [&](auto &l) { l.setChannelRead("C1", at(base + 1000)); }, base + 1000,
       base + 1000, 0},
      {"readUpToTheSameCursorChangesNothing", [&](auto &l) { l.setChannelRead("C1", at(base)); }, base,
       base + 1000, 1},
      {"readBeforeTheLastMessage", [&](auto &l) { l.setChannelRead("C1", at(base + 500)); }, base + 500,
       base + 1000, 1},
      {"aNewerMessageArrives", [&](auto &l) { l.setChannelUpdated("C1", at(base + 2000)); }, base,
       base + 2000, 1},
      {"theSameMessageTimeChangesNothing", [&](auto &l) { l.setChannelUpdated("C1", at(base + 1000)); }, base,
       base + 1000, 1},
      {"threeMessagesFromOthersCountThree",
       [&](auto &l) {
         for (int i = 0; i < 3; ++i)
           l.incrementChannelUnread(c1, fromBea);
       },
       base, 1'765'000'003'000, 4},
      {"myOwnMessageMovesOnlyTheActivity", [&](auto &l) { l.incrementChannelUnread(c1, mine); }, base,
       1'765'000'004'000, 1},
      {"anUnknownConversationChangesNothing",
       [&](auto &l) {
         l.setChannelRead("C404", at(base + 9000));
         l.setChannelUpdated("C404", at(base + 9000));
       },
       base, base + 1000, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto list = controller();
    list->updateState({{"T1", {c1}}}, {}, {{"T1", teamRecord("T1")}});
    c.act(*list);
    const MessageChannelEntity now = *list->getChannel("C1");
    EXPECT_EQ(now.lastReadAt(), c.expectedReadMs ? std::optional(at(*c.expectedReadMs)) : std::nullopt);
    EXPECT_EQ(now.slackChannel()->lastUpdated,
              c.expectedLastMs ? std::optional(at(*c.expectedLastMs)) : std::nullopt);
    EXPECT_EQ(now.slackChannel()->unreadCountDisplay, c.expectedUnread);
  }
}

TEST_F(ChannelListTest, AConversationWithoutActivityReadElsewhereStaysUnread) {
  auto list = controller();
  list->updateState({{"T1", {readState(slackChannel("C1", "T1"), std::nullopt, std::nullopt, 0)}}}, {},
                    {{"T1", teamRecord("T1")}});
  list->setChannelRead("C1", at(1'765'000'000'000));
  EXPECT_TRUE(list->getChannel("C1")->hasUnreadMessage());
}

TEST_F(ChannelListTest, CountingForAnUnlistedWorkspaceAddsAnEmptyList) {
  pref_.messengerOAuths->append(slackAccount("T3", QStringLiteral("xoxp-3")));
  auto list = controller();
  list->updateState({{"T1", {slackChannel("C1", "T1")}}}, {}, {{"T1", teamRecord("T1")}});
  const MessageEntity fromBea(messageBy("U2", "1765000003.000000"));
  list->incrementChannelUnread(slackChannel("C7", "T3"), fromBea);
  const MessageChannelMap shown = *list->state().valueOrNull();
  ASSERT_TRUE(shown.contains("T3"));
  EXPECT_TRUE(shown.value("T3").isEmpty());
}

TEST_F(ChannelListTest, ReissuingAConversationKeepsItsReadState) {
  auto list = controller();
  const qint64 base = 1'765'000'000'000;
  list->updateState({{"T1", {readState(slackChannel("C1", "T1"), base, base + 1000, 1)}}}, {},
                    {{"T1", teamRecord("T1")}});
  const MessageChannelEntity fresh = readState(slackChannel("C1", "T1"), std::nullopt, std::nullopt, 0);
  ASSERT_TRUE(list->updateChannelLocally(fresh));
  EXPECT_EQ(list->getChannel("C1")->lastReadAt(), at(base));
  EXPECT_EQ(list->getChannel("C1")->slackChannel()->unreadCountDisplay, 1);
  EXPECT_FALSE(list->updateChannelLocally(slackChannel("C404", "T1")));
  EXPECT_FALSE(list->updateChannelLocally(std::nullopt));
}

TEST_F(ChannelListTest, RealtimeEditsOfOneCachedPageKeepEachOther) {
  SlackMessageEntity first = messageBy("U2", "1765000001.000100");
  first.text = QStringLiteral("one");
  MessageFetchResultEntity page;
  page.messages = {MessageEntity(first)};
  awaitTask(repository_->cacheMessages(slackChannel("C1", "T1"), page));
  awaitTask(db_->flushCache());
  auto list = controller();
  const MessageChannelEntity c1 = slackChannel("C1", "T1");
  list->updateState({{"T1", {c1}}}, {}, {{"T1", teamRecord("T1")}});
  SlackMessageEntity second = messageBy("U2", "1765000002.000100");
  second.text = QStringLiteral("two");
  SlackMessageEntity reply = messageBy("U2", "1765000003.000100");
  reply.threadTs = QStringLiteral("1765000001.000100");
  // Fired one after another without waiting, as the realtime handler does.
  list->addMessageThenCacheAll(c1, false, MessageEntity(second));
  list->addReactionThenCacheAll(c1, "1765000001.000100", "tada", std::nullopt, "U3");
  list->addReactionThenCacheAll(c1, "1765000001.000100", "tada", std::nullopt, "U3"); // the same user again
  list->addReactionThenCacheAll(c1, "1765000002.000100", "eyes", std::nullopt, "U4");
  list->addMessageThenCacheAll(c1, false, MessageEntity(reply));
  awaitTask(list->pageEditsSettled());
  awaitTask(db_->flushCache());
  const auto stored = awaitTask(repository_->fetchMessages(c1, pref_, true));
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored.value().messages.size(), 2);
  EXPECT_EQ(stored.value().messages[0].payload().text, QStringLiteral("two"));
  EXPECT_EQ(stored.value().messages[0].reactions().front().users(), QStringList{"U4"});
  ASSERT_EQ(stored.value().messages[1].reactions().size(), 1);
  EXPECT_EQ(stored.value().messages[1].reactions().front().users(), QStringList{"U3"});
  EXPECT_EQ(stored.value().messages[1].reactions().front().payload().count, 1);
  // The reply went to its thread's page, and both new messages were counted.
  const auto thread = awaitTask(repository_->fetchReplies(c1, "1765000001.000100", pref_, true));
  ASSERT_TRUE(thread);
  ASSERT_EQ(thread.value().messages.size(), 1);
  EXPECT_EQ(list->getChannel("C1")->slackChannel()->unreadCountDisplay, 2);
}

// A realtime edit of a page no tab shows starts from the page as stored now:
// a list that had the conversation open in between stored a newer page,
// which the edit must not roll back to the one this controller wrote last.
TEST_F(ChannelListTest, ARealtimeEditStartsFromTheLatestStoredPage) {
  const MessageChannelEntity c1 = slackChannel("C1", "T1");
  auto list = controller();
  list->updateState({{"T1", {c1}}}, {}, {{"T1", teamRecord("T1")}});
  SlackMessageEntity first = messageBy("U2", "1765000001.000100");
  first.text = QStringLiteral("one");
  list->upsertMessageThenCacheAll(c1, MessageEntity(first));
  awaitTask(list->pageEditsSettled());
  // The conversation is opened and its list stores Slack's newer page.
  SlackMessageEntity second = messageBy("U2", "1765000002.000100");
  second.text = QStringLiteral("two");
  MessageFetchResultEntity opened;
  opened.messages = {MessageEntity(second), MessageEntity(first)};
  awaitTask(repository_->cacheMessages(c1, opened));
  // Closed again; a message comes in by realtime.
  SlackMessageEntity third = messageBy("U2", "1765000003.000100");
  third.text = QStringLiteral("three");
  list->upsertMessageThenCacheAll(c1, MessageEntity(third));
  awaitTask(list->pageEditsSettled());
  awaitTask(db_->flushCache());
  const auto stored = awaitTask(repository_->fetchMessages(c1, pref_, true));
  ASSERT_TRUE(stored);
  QStringList texts;
  for (const MessageEntity &m : stored.value().messages)
    texts << m.payload().text.value_or(QString());
  EXPECT_EQ(texts, QStringList({"three", "two", "one"}));
}

// Slack's copy for a page no tab shows: a held ts is replaced in place, a
// new message joins at the newest end (a reply at its thread's end), and
// nothing is counted here (the intake counts).
TEST_F(ChannelListTest, SlacksCopyUpsertsTheCachedPagesOfConversationsNoTabShows) {
  SlackMessageEntity first = messageBy("U2", "1765000001.000100");
  first.text = QStringLiteral("one");
  SlackMessageEntity earlyReply = messageBy("U2", "1765000002.000100");
  earlyReply.threadTs = first.ts;
  const MessageChannelEntity c1 = slackChannel("C1", "T1");
  MessageFetchResultEntity page;
  page.messages = {MessageEntity(first)};
  awaitTask(repository_->cacheMessages(c1, page));
  MessageFetchResultEntity thread;
  thread.messages = {MessageEntity(earlyReply)};
  awaitTask(repository_->cacheReplies(c1, thread, "1765000001.000100"));
  awaitTask(db_->flushCache());
  auto list = controller();
  list->updateState({{"T1", {c1}}}, {}, {{"T1", teamRecord("T1")}});

  SlackMessageEntity edited = first;
  edited.text = QStringLiteral("one, edited");
  SlackMessageEntity fresh = messageBy("U2", "1765000004.000100");
  fresh.text = QStringLiteral("two");
  SlackMessageEntity lateReply = messageBy("U2", "1765000005.000100");
  lateReply.threadTs = first.ts;
  for (const SlackMessageEntity &m : {edited, fresh, lateReply, fresh})
    list->upsertMessageThenCacheAll(c1, MessageEntity(m));
  awaitTask(list->pageEditsSettled());
  awaitTask(db_->flushCache());
  const auto stored = awaitTask(repository_->fetchMessages(c1, pref_, true));
  ASSERT_TRUE(stored);
  QStringList texts;
  for (const MessageEntity &m : stored.value().messages)
    texts << m.payload().text.value_or(QString());
  EXPECT_EQ(texts, QStringList({"two", "one, edited"}));
  const auto replies = awaitTask(repository_->fetchReplies(c1, "1765000001.000100", pref_, true));
  ASSERT_TRUE(replies);
  ASSERT_EQ(replies.value().messages.size(), 2);
  EXPECT_EQ(replies.value().messages.back().payload().ts, lateReply.ts);
  EXPECT_EQ(list->getChannel("C1")->slackChannel()->unreadCountDisplay.value_or(0), 0);
}

TEST_F(ChannelListTest, AnEarlierLoadThatAnswersLateIsDropped) {
  // The first load's workspace record comes late; Slack's lists change before the second load.
  FakeResponse slow = FakeResponse::json(R"({"ok":true,"team":{"id":"T1","name":"Team"}})");
  slow.delayMs = 400;
  slack_.scriptOnce(QStringLiteral("team.info"), slow);
  auto list = controller();
  auto first = list->load();
  ASSERT_TRUE(slack_.server().waitForRequests(7));
  ws().conversations.push_back(Json{{"id", "C3"}, {"name", "news"}, {"is_channel", true}});
  const std::optional<MessageChannelMap> second = awaitTask(list->load());
  ASSERT_TRUE(second);
  EXPECT_FALSE(awaitTask(std::move(first)));
  EXPECT_EQ(names(*list->state().valueOrNull(), "T1"), QStringList({"general", "random", "news"}));
}

MessageMemberEntity memberNamed(const char *id, const char *name) {
  SlackMessageMemberEntity m;
  m.id = QString::fromLatin1(id);
  m.name = QString::fromLatin1(name);
  return MessageMemberEntity(m);
}

MessageGroupEntity groupHandled(const char *id, const char *handle) {
  SlackMessageGroupEntity g;
  g.id = QString::fromLatin1(id);
  g.handle = QString::fromLatin1(handle);
  return MessageGroupEntity(g);
}

TEST(ChannelListMemberInfo, OneRowPerConversationAndMemberOrGroupSortedAndUnique) {
  const MessageChannelMap channels{
      {"T1", {slackChannel("C2", "T1"), slackChannel("D1", "T1", false)}},
      {"T2", {slackChannel("C7", "T2")}},
  };
  const ByTeam<MessageMemberEntity> members{
      {"T1", {memberNamed("U2", "bo"), memberNamed("U1", "ada"), memberNamed("U1", "ada again")}},
      {"T3", {memberNamed("U9", "elsewhere")}}};
  const ByTeam<MessageGroupEntity> groups{{"T2", {groupHandled("S1", "design")}}};
  const QMap<QString, MessageTeamEntity> teams{{"T1", teamRecord("T1")}};
  const std::vector<Json> rows = MessageChannelListController::memberInfoRows(
      channels, members, groups, teams, QStringLiteral("user-1"));
  std::vector<std::string> ids;
  for (const Json &row : rows)
    ids.push_back(row["id"].get<std::string>());
  EXPECT_EQ(ids, (std::vector<std::string>{"group-T2-C7-S1", "member-T1-C2-U1", "member-T1-C2-U2",
                                           "member-T1-D1-U1", "member-T1-D1-U2"}));
  // Of the two rows for U1 in C2, the first listed stays.
  EXPECT_EQ(rows[1].dump(), R"({"id":"member-T1-C2-U1","team_id":"T1","channel_id":"C2","member_id":"U1",)"
                            R"("member_name":"ada","channel_name":"general-C2","team_name":"Team",)"
                            R"("is_channel":true,"is_dm":false,"user_id":"user-1"})");
  EXPECT_EQ(rows[3]["is_dm"], true);
  EXPECT_EQ(rows[3]["is_channel"], false);
  EXPECT_EQ(rows[0]["member_name"], "design");
  EXPECT_TRUE(rows[0]["team_name"].is_null()) << "no workspace record was given for T2";
  EXPECT_TRUE(MessageChannelListController::memberInfoRows(channels, std::nullopt, std::nullopt, teams,
                                                           QStringLiteral("user-1"))
                  .empty());
}

TEST_F(ChannelListTest, UpdatesTellTheLinkedWorkspacesAndStoreMemberInfoOnlyWithMembersOrGroups) {
  std::vector<QMap<QString, QStringList>> told;
  std::vector<std::size_t> stored;
  MessageChannelListEnv env;
  env.user = [this] {
    UserEntity u;
    u.id = userId_;
    return u;
  };
  env.preferences = [this] { return std::optional<LocalPrefEntity>(pref_); };
  env.linkedSlackTeams = [&told](QMap<QString, QStringList> meIds) { told.push_back(meIds); };
  env.storeMemberInfos = [&stored](std::vector<Json> rows) { stored.push_back(rows.size()); };
  MessageChannelListController list(repository_, env);
  ASSERT_TRUE(awaitTask(list.load()));
  ASSERT_EQ(told.size(), 2u) << "the stored lists, then Slack's";
  EXPECT_EQ(told.back().value("T1"), QStringList({"U0ME", "U0ME"}));
  // Both publications carry members (the own member at least): two
  // conversations, one row each for every member listed.
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_GE(stored.back(), 2u);
  list.setChannelRead(QStringLiteral("C1"), at(1'700'000'000'000));
  EXPECT_EQ(told.size(), 3u);
  EXPECT_EQ(stored.size(), 2u) << "a read-state change carries no members";
}

TEST_F(ChannelListTest, RemovingAnUnlinkedWorkspacesChannels) {
  pref_.messengerOAuths->append(slackAccount("T2", QStringLiteral("xoxp-2")));
  struct Case {
    const char *name;
    const char *team;
    bool withPreferences;
    std::optional<QStringList> shownAfter; // nothing: no answer, state kept
    int changes;                           // an equal map is no change to listeners
  };
  const Case cases[] = {
      {"a listed workspace goes", "T2", true, QStringList{"T1"}, 1},
      {"an unknown one republishes the same map", "T8", true, QStringList({"T1", "T2"}), 0},
      {"without preferences nothing changes", "T2", false, std::nullopt, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    bool havePreferences = true;
    MessageChannelListEnv env;
    env.user = [this] {
      UserEntity u;
      u.id = userId_;
      return u;
    };
    env.preferences = [this, &havePreferences] {
      return havePreferences ? std::optional<LocalPrefEntity>(pref_) : std::nullopt;
    };
    MessageChannelListController list(repository_, env);
    list.updateState({{"T1", {slackChannel("C1", "T1")}}, {"T2", {slackChannel("C5", "T2")}}}, {},
                     {{"T2", teamRecord("T2")}});
    int publications = 0;
    auto subscription = list.listen([&](const auto &, const auto &) { ++publications; });
    havePreferences = c.withPreferences;
    const std::optional<MessageChannelMap> answer = list.removeChannels(slackAccount(c.team, "xoxp"));
    EXPECT_EQ(answer.has_value(), c.shownAfter.has_value());
    EXPECT_EQ(list.state().valueOrNull()->keys(), c.shownAfter.value_or(QStringList({"T1", "T2"})));
    if (answer) {
      EXPECT_EQ(answer->keys(), *c.shownAfter);
    }
    EXPECT_EQ(publications, c.changes);
    EXPECT_TRUE(list.teams().contains("T2")) << "the workspace record stays";
  }
  awaitTask(db_->flushCache());
}

TEST_F(ChannelListTest, TheProvidersListLoadsByItselfAfterTheFirstFrame) {
  MessageChannelListEnv env;
  env.user = [this] {
    UserEntity u;
    u.id = userId_;
    return u;
  };
  env.preferences = [this] { return std::optional<LocalPrefEntity>(pref_); };
  env.loadAfterFirstFrame = true;
  auto list = std::make_unique<MessageChannelListController>(repository_, env);
  EXPECT_TRUE(list->state().valueOrNull()->isEmpty()) << "the first frame paints an empty list";
  EXPECT_TRUE(eventually([&] { return messageChannelSuccessListener().value() == true; }));
  EXPECT_EQ(names(*list->state().valueOrNull(), "T1"), QStringList({"general", "random"}));
  // Gone before its first frame: no load outlives it.
  auto early = std::make_unique<MessageChannelListController>(repository_, env);
  early.reset();
  drainEvents(50);
  awaitTask(db_->flushCache());
}

TEST_F(ChannelListTest, SignedOutNothingIsReadOrWritten) {
  MessageChannelListEnv env;
  env.user = [] { return fakeUser(); };
  env.preferences = [this] { return std::optional<LocalPrefEntity>(pref_); };
  MessageChannelListController list(repository_, env);
  const QStringList sample = list.state().valueOrNull()->keys();
  EXPECT_EQ(sample.size(), 2);
  EXPECT_FALSE(awaitTask(list.load()));
  list.updateState({{"T1", {slackChannel("C1", "T1")}}}, {}, {});
  list.setReadCursor("C0ZGENERAL", at(1'765'000'900'000));
  EXPECT_EQ(list.state().valueOrNull()->keys(), sample);
  EXPECT_FALSE(Debounce::instance().isPending("setReadCursor:C0ZGENERAL"));
  EXPECT_TRUE(slack_.server().requests().empty());
}

// The conversations offered to post into and to open from a mention, and
// the order of the workspaces: the order the accounts were linked in.
TEST(ChannelAvailability, ChannelsAndDmsEachByTheirRule) {
  const auto conversation = [](const char *id, const char *team, const char *extra) {
    return MessageChannelEntity::fromJson(Json::parse(std::string(R"({"_slackChannel":{"id":")") + id + "\"" +
                                                      extra + R"(},"teamId":")" + team +
                                                      R"(","meId":"U1","customName":")" + id + "\"}"));
  };
  const MessageChannelMap map{
      {"T1",
       {conversation("C1", "T1", R"(,"is_member":true)"),
        conversation("C2", "T1", R"(,"is_member":true,"is_archived":true)"),
        conversation("C3", "T1", R"(,"is_member":false)"),
        conversation("D1", "T1", R"(,"is_im":true,"user":"U2")"),
        conversation("D2", "T1", R"(,"is_im":true,"user":"U3","is_user_deleted":true)"),
        conversation("G1", "T1", R"(,"is_mpim":true,"is_member":true)"),
        conversation("G2", "T1", R"(,"is_mpim":true)")}},
      {"T2",
       {conversation("C9", "T2", R"(,"is_member":true)"), conversation("D9", "T2", R"(,"is_im":true)")}}};
  const auto ids = [](const QList<MessageChannelEntity> &list) {
    QStringList out;
    for (const auto &c : list)
      out << *c.slackChannel()->id;
    return out;
  };
  EXPECT_EQ(ids(MessageChannelListController::getAvailableChannels(map)), QStringList({"C1", "C9"}));
  EXPECT_EQ(ids(MessageChannelListController::getAvailableChannelsAndDms(map)),
            QStringList({"C1", "D1", "G1", "C9", "D9"}));
  // The second workspace was linked first: its conversations lead.
  const QList<OAuthEntity> accounts{slackAccount("T2", "xoxp-2"), slackAccount("T1", "xoxp-1")};
  EXPECT_EQ(ids(MessageChannelListController::getAvailableChannels(map, accounts)),
            QStringList({"C9", "C1"}));
  EXPECT_EQ(ids(MessageChannelListController::getAvailableChannelsAndDms(map, accounts)),
            QStringList({"C9", "D9", "C1", "D1", "G1"}));
  const auto ordered = MessageChannelListController::inAccountOrder(map, {slackAccount("T2", "xoxp-2")});
  ASSERT_EQ(ordered.size(), 2); // a workspace no account names still follows
  EXPECT_EQ(ordered[0].front().teamId(), QStringLiteral("T2"));
  EXPECT_EQ(ordered[1].front().teamId(), QStringLiteral("T1"));
}

} // namespace
} // namespace zarizo::test
