#include "../infrastructure/chat_source_fixture.h"
#include "config/database/local_db.h"
#include "features/message/application/message_channel_list_controller.h"
#include "features/message/application/message_file_list_controller.h"
#include "features/message/application/message_list_controller.h"
#include "features/message/infrastructure/db_message_datasource.h"
#include "platform/async/throttle.h"
#include "platform/keyring/keyring.h"
#include "support/test_env.h"
#include "support/virtual_clock.h"

#include <QElapsedTimer>
#include <QTest>

namespace zarizo::test {
namespace {

bool waitFor(const std::function<bool()> &done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 5000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

QStringList texts(const MessageFetchResultEntity *page) {
  QStringList out;
  if (page)
    for (const MessageEntity &m : page->messages)
      out << m.payload().text.value_or(QString());
  return out;
}

Json withReactions(Json message, Json reactions) {
  message["reactions"] = std::move(reactions);
  return message;
}

class MessageListTest : public ChatSourceTest {
public:
  MessageListTest() {
    const QString folder = freshDir(QStringLiteral("chat-message-list"));
    keyring_ = std::make_shared<Keyring>(QStringLiteral("zarizo-test"), folder, Keyring::Backend::FileOnly);
    db_ = constructDb(folder, false, keyring_);
    LocalDb *db = db_.get();
    MessageRepository::Sources sources;
    sources[DatasourceType::slack] = source_;
    sources[DatasourceType::localStore] =
        std::make_shared<DbMessageDatasource>([db]() -> LocalDb & { return *db; });
    repository_ = std::make_shared<MessageRepository>(std::move(sources));
    ws().history[QStringLiteral("C1")] = {
        fakeSlackMessage(QStringLiteral("1765000001.000100"), QStringLiteral("one")),
        withReactions(
            fakeSlackMessage(QStringLiteral("1765000002.000100"), QStringLiteral("two"),
                             QStringLiteral("U2")),
            Json::array(
                {Json{{"name", "tada"}, {"users", Json::array({"U2"})}, {"count", 1}},
                 Json{{"name", "eyes"}, {"users", Json::array({"U2", "U3", "U0ME"})}, {"count", 3}}})),
    };
    ws().history[QStringLiteral("C2")] = {
        fakeSlackMessage(QStringLiteral("1765000005.000100"), QStringLiteral("elsewhere"))};
    messageListLoadingListener().setValue(std::nullopt);
    messageListSuccessListener().setValue(std::nullopt);
  }

  std::shared_ptr<MessageListController> list(TabType tab = TabType::messages) {
    MessageListEnv env;
    env.user = [this] {
      UserEntity u;
      u.id = userId_;
      return u;
    };
    env.preferences = [this] { return std::optional<LocalPrefEntity>(pref_); };
    env.storeFrequentEmojis = [this](QStringList names) -> QCoro::Task<void> {
      stored_.push_back(names);
      co_return;
    };
    return std::make_shared<MessageListController>(tab, repository_, env);
  }

  MessageEntity messageAt(const MessageListController &l, const QString &ts) {
    for (const MessageEntity &m : l.page()->messages)
      if (m.payload().ts == ts)
        return m;
    throw std::out_of_range("no such message");
  }

  std::shared_ptr<Keyring> keyring_;
  std::unique_ptr<LocalDb> db_;
  std::shared_ptr<MessageRepository> repository_;
  std::vector<QStringList> stored_;
};

TEST_F(MessageListTest, ALoadPaintsTheCachedPageThenSlacksNewestFirst) {
  SlackMessageEntity cached;
  cached.ts = QStringLiteral("1765000001.000100");
  cached.text = QStringLiteral("from the cache");
  MessageFetchResultEntity page;
  page.messages = {MessageEntity(cached)};
  awaitTask(repository_->cacheMessages(channel(), page));
  awaitTask(db_->flushCache());

  auto l = list();
  std::vector<QStringList> shown;
  auto subscription = l->listen([&](const MessageListState &, const MessageListState &next) {
    const auto *held = next.valueOrNull();
    shown.push_back(held && *held ? texts(&**held) : QStringList());
  });
  l->show(channel());
  ASSERT_TRUE(waitFor([] { return messageListLoadingListener().value() == false; }));
  EXPECT_EQ(shown, (std::vector<QStringList>{{"from the cache"}, {"two", "one"}}));
  EXPECT_EQ(messageListSuccessListener().value(), true);
  // Slack's page is what the cache holds then. The controller writes it
  // when the event loop next turns (a burst of changes is written once),
  // which on a loaded machine may come after the loading flag went down.
  QStringList stored;
  EXPECT_TRUE(waitFor([&] {
    awaitTask(db_->flushCache());
    const auto read = awaitTask(repository_->fetchMessages(channel(), pref_, true));
    stored = read ? texts(&read.value()) : QStringList();
    return stored == QStringList({"two", "one"});
  })) << stored.join(QStringLiteral(", ")).toStdString();
}

TEST_F(MessageListTest, AStartFromTheCacheKnowsTheCachedAuthorsBeforeSlackAnswers) {
  // The last run kept a page by U7 and U8, and U7's member row; this run
  // knows nobody yet, and Slack is slow to answer anything.
  SlackMessageEntity byKnown;
  byKnown.ts = QStringLiteral("1765000001.000100");
  byKnown.text = QStringLiteral("kept");
  byKnown.user = QStringLiteral("U7");
  SlackMessageEntity byOther = byKnown;
  byOther.ts = QStringLiteral("1765000002.000100");
  byOther.user = QStringLiteral("U8");
  MessageFetchResultEntity page;
  page.messages = {MessageEntity(byOther), MessageEntity(byKnown)};
  awaitTask(repository_->cacheMessages(channel(), page));
  const Json known{{"id", "U7"},
                   {"name", "grace"},
                   {"real_name", "Grace Hopper"},
                   {"profile", {{"display_name", "Grace"}}}};
  awaitTask(repository_->cacheMembers({MessageMemberEntity(SlackMessageMemberEntity::fromJson(known))},
                                      QStringLiteral("T1")));
  awaitTask(db_->flushCache());
  resetChatSession();
  for (const char *method : {"conversations.history", "users.info"}) {
    FakeResponse slow = FakeResponse::json(R"({"ok":false,"error":"ratelimited"})");
    slow.delayMs = 8000;
    slack_.scriptOnce(QString::fromLatin1(method), slow);
  }

  auto l = list();
  const int told = messageLookupsChanged().value();
  l->show(channel());
  const auto knows = [](const QString &id) {
    const QList<MessageMemberEntity> &members = messageLookups().members;
    return std::any_of(members.begin(), members.end(),
                       [&](const MessageMemberEntity &m) { return m.payload().id == id; });
  };
  ASSERT_TRUE(waitFor([&] { return knows(QStringLiteral("U7")) && messageLookupsChanged().value() > told; }));
  EXPECT_EQ(texts(l->page()), QStringList({"kept", "kept"}));
  EXPECT_EQ(messageListLoadingListener().value(), true) << "Slack had answered already";
  EXPECT_FALSE(knows(QStringLiteral("U8")));
}

TEST_F(MessageListTest, AnAnswerForAConversationNoLongerShownIsDropped) {
  // C1's answer comes late; the tab moves to C2 meanwhile.
  Json late =
      Json{{"ok", true},
           {"messages",
            Json::array({fakeSlackMessage(QStringLiteral("1765000009.000100"), QStringLiteral("late"))})},
           {"has_more", false}};
  FakeResponse slow = FakeResponse::json(QByteArray::fromStdString(late.dump()));
  slow.delayMs = 300;
  slack_.scriptOnce(QStringLiteral("conversations.history"), slow);
  auto l = list();
  l->show(channel("C1"));
  l->show(channel("C2"));
  ASSERT_TRUE(waitFor([&] { return slack_.calls(QStringLiteral("conversations.history")).size() == 2; }));
  ASSERT_TRUE(waitFor([&] {
    return std::any_of(reports_.begin(), reports_.end(), [](const QString &r) {
      return r.startsWith(QStringLiteral("loadMessage channelId mismatch"));
    });
  }));
  EXPECT_EQ(texts(l->page()), QStringList{"elsewhere"});
  const auto mismatch = std::find_if(reports_.begin(), reports_.end(), [](const QString &r) {
    return r.startsWith(QStringLiteral("loadMessage channelId mismatch"));
  });
  EXPECT_EQ(*mismatch, QStringLiteral("loadMessage channelId mismatch : C2 C1"));
}

TEST_F(MessageListTest, ARefusedDeletePutsBackOnlyThatMessage) {
  auto l = list();
  l->show(channel());
  ASSERT_TRUE(waitFor([] { return messageListLoadingListener().value() == false; }));
  // "two" is someone else's: Slack refuses. A message arrives meanwhile.
  auto deleting = l->deleteMessage(messageAt(*l, "1765000002.000100"), TabType::messages);
  EXPECT_EQ(texts(l->page()), QStringList{"one"});
  SlackMessageEntity arrived;
  arrived.ts = QStringLiteral("1765000003.000100");
  arrived.text = QStringLiteral("new");
  l->updateState(l->page()->copyWith(QList<MessageEntity>{MessageEntity(arrived)} + l->page()->messages));
  EXPECT_FALSE(awaitTask(std::move(deleting)));
  EXPECT_EQ(texts(l->page()), QStringList({"new", "two", "one"}));
  EXPECT_EQ(slack_.calls(QStringLiteral("chat.delete")).size(), 1u);
  // Its own message goes.
  EXPECT_TRUE(awaitTask(l->deleteMessage(messageAt(*l, "1765000001.000100"), TabType::messages)));
  EXPECT_EQ(texts(l->page()), QStringList({"new", "two"}));
}

// A rate-limited read brings no page: what the tab showed and what the
// store holds stay, and older pages can still be asked for.
TEST_F(MessageListTest, ARateLimitedReadKeepsWhatWasThere) {
  SlackMessageEntity cached;
  cached.ts = QStringLiteral("1765000001.000100");
  cached.text = QStringLiteral("from the cache");
  MessageFetchResultEntity stored;
  stored.messages = {MessageEntity(cached)};
  awaitTask(repository_->cacheMessages(channel(), stored));
  awaitTask(db_->flushCache());
  slack_.rateLimit(QStringLiteral("conversations.history"), 1, 30);
  auto l = list();
  l->show(channel());
  ASSERT_TRUE(waitFor([] { return messageListLoadingListener().value() == false; }));
  EXPECT_EQ(messageListSuccessListener().value(), false);
  EXPECT_EQ(texts(l->page()), QStringList{"from the cache"});
  QTest::qWait(20); // a cache write would be queued by now
  awaitTask(db_->flushCache());
  const auto kept = awaitTask(repository_->fetchMessages(channel(), pref_, true));
  ASSERT_TRUE(kept);
  EXPECT_EQ(texts(&kept.value()), QStringList{"from the cache"});

  Json newest =
      Json{{"ok", true},
           {"messages",
            Json::array({fakeSlackMessage(QStringLiteral("1765000002.000100"), QStringLiteral("two"))})},
           {"has_more", true},
           {"response_metadata", {{"next_cursor", "older"}}}};
  slack_.scriptOnce(QStringLiteral("conversations.history"),
                    FakeResponse::json(QByteArray::fromStdString(newest.dump())));
  awaitTask(l->loadRecent());
  ASSERT_TRUE(l->page()->hasMore);
  slack_.rateLimit(QStringLiteral("conversations.history"), 1, 30);
  awaitTask(l->getMoreMessages());
  EXPECT_TRUE(l->page()->hasMore) << "a refused older page stops nothing";
  EXPECT_EQ(l->page()->nextCursor, QStringLiteral("older"));
  EXPECT_EQ(texts(l->page()), QStringList({"two", "from the cache"}));
}

// The answer of a delete or a reaction is Slack's: accepted counts as done
// even when the tab shows another conversation by the time it comes.
TEST_F(MessageListTest, AnAcceptedChangeCountsAsDoneWhenTheTabMovedOn) {
  const struct {
    const char *name;
    const char *method;
    std::function<QCoro::Task<bool>(MessageListController &, const MessageEntity &)> act;
  } cases[] = {
      {"delete", "chat.delete",
       [](MessageListController &l, const MessageEntity &m) {
         return l.deleteMessage(m, TabType::messages);
       }},
      {"add a reaction", "reactions.add",
       [](MessageListController &l, const MessageEntity &m) {
         return l.addReaction(QStringLiteral("tada"), m, TabType::messages, QStringLiteral("U0ME"));
       }},
      {"remove a reaction", "reactions.remove",
       [](MessageListController &l, const MessageEntity &m) {
         return l.removeReaction(QStringLiteral("eyes"), m, TabType::messages, QStringLiteral("U0ME"));
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto l = list();
    messageListLoadingListener().setValue(std::nullopt);
    l->show(channel());
    ASSERT_TRUE(waitFor([] { return messageListLoadingListener().value() == false; }));
    FakeResponse late = FakeResponse::json(R"({"ok":true})");
    late.delayMs = 300;
    slack_.scriptOnce(QString::fromLatin1(c.method), late);
    auto acting = c.act(*l, messageAt(*l, "1765000002.000100"));
    l->show(channel("C2"));
    EXPECT_TRUE(awaitTask(std::move(acting)));
  }
}

// A refused delete of a reply puts it back only into the thread it was
// taken from, not into the thread the tab opened meanwhile.
TEST_F(MessageListTest, ARefusedReplyDeleteStaysOutOfTheThreadOpenedSince) {
  ws().history["C1"].push_back(fakeSlackMessage(QStringLiteral("1765000003.000100"),
                                                QStringLiteral("a reply"), QStringLiteral("U2"),
                                                QStringLiteral("1765000001.000100")));
  MessageListEnv env;
  env.user = [this] {
    UserEntity u;
    u.id = userId_;
    return u;
  };
  env.preferences = [this] { return std::optional<LocalPrefEntity>(pref_); };
  auto thread = std::make_shared<MessageListController>(TabType::messages, repository_, env, true);
  messageThreadLoadingListener().setValue(std::nullopt);
  thread->showThread(channel(), QStringLiteral("1765000001.000100"));
  ASSERT_TRUE(waitFor([] { return messageThreadLoadingListener().value() == false; }));
  ASSERT_EQ(texts(thread->page()), QStringList({"one", "a reply"}));
  FakeResponse refused = FakeResponse::json(R"({"ok":false,"error":"cant_delete_message"})");
  refused.delayMs = 300;
  slack_.scriptOnce(QStringLiteral("chat.delete"), refused);
  auto deleting = thread->deleteMessage(messageAt(*thread, "1765000003.000100"), TabType::messages);
  messageThreadLoadingListener().setValue(std::nullopt);
  thread->showThread(channel(), QStringLiteral("1765000002.000100"));
  ASSERT_TRUE(waitFor([] { return messageThreadLoadingListener().value() == false; }));
  EXPECT_FALSE(awaitTask(std::move(deleting)));
  EXPECT_EQ(texts(thread->page()), QStringList{"two"});
  QTest::qWait(20);
  awaitTask(db_->flushCache());
  const auto stored = awaitTask(repository_->fetchReplies(channel(), "1765000002.000100", pref_, true));
  ASSERT_TRUE(stored);
  EXPECT_EQ(texts(&stored.value()), QStringList{"two"});
}

// The same reply reported twice (the post's own answer and its realtime
// copy) counts once on its parent, which remembers it, and is read by its
// time when it is the user's own or its thread is open.
TEST_F(MessageListTest, AReplyCountsOnceOnItsParentAndIsReadWhenOwnOrOpen) {
  const struct {
    const char *name;
    bool own;
    bool open;
    bool read;
  } cases[] = {
      {"own reply", true, false, true},
      {"in an open thread", false, true, true},
      {"someone else's in a closed thread", false, false, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto l = list();
    messageListLoadingListener().setValue(std::nullopt);
    l->show(channel());
    ASSERT_TRUE(waitFor([] { return messageListLoadingListener().value() == false; }));
    SlackMessageEntity reply;
    reply.ts = QStringLiteral("1765000007.000500");
    reply.threadTs = QStringLiteral("1765000001.000100");
    reply.user = QStringLiteral("U2");
    const MessageEntity entity(reply);
    l->addReplyLocally(QStringLiteral("1765000001.000100"), entity, c.own, c.open);
    l->addReplyLocally(QStringLiteral("1765000001.000100"), entity, c.own, c.open);
    const MessageEntity parent = messageAt(*l, "1765000001.000100");
    EXPECT_EQ(parent.payload().replyCount, 1);
    EXPECT_EQ(parent.replyIds(), QStringList{"1765000007.000500"});
    EXPECT_EQ(parent.replyReadAt(), c.read ? entity.createdAtMiliseconds() : std::optional<QDateTime>());
  }
}

// Writing a reply reads the conversation up to it: the read cursor moves to
// the reply, told to Slack by its ts.
TEST_F(MessageListTest, PostingAReplyMovesTheReadCursorToIt) {
  Debounce::instance().clear();
  MessageListEnv env;
  env.user = [this] {
    UserEntity u;
    u.id = userId_;
    return u;
  };
  env.preferences = [this] { return std::optional<LocalPrefEntity>(pref_); };
  auto thread = std::make_shared<MessageListController>(TabType::messages, repository_, env, true);
  messageThreadLoadingListener().setValue(std::nullopt);
  thread->showThread(channel(), QStringLiteral("1765000001.000100"));
  ASSERT_TRUE(waitFor([] { return messageThreadLoadingListener().value() == false; }));
  auto replyQueue = std::make_shared<MessageFileListController>(TabType::messages, true, repository_, env);
  replyQueue->show(channel(), QStringLiteral("1765000001.000100"));
  MessageChannelListEnv channelEnv;
  channelEnv.user = env.user;
  channelEnv.preferences = env.preferences;
  auto channels = std::make_shared<MessageChannelListController>(repository_, channelEnv);
  MessageTeamEntity team;
  team.slackTeam = Json{{"id", "T1"}, {"name", "Team"}};
  channels->updateState({{"T1", {channel()}}}, {}, {{"T1", team}});

  const MessageAction::ExistingLists replies = [&](TabType tab) {
    return tab == TabType::messages ? thread : nullptr;
  };
  const MessageAction::ExistingLists lists = [](TabType) { return nullptr; };
  const MessageAction::ExistingQueue queues = [&](TabType tab) {
    return tab == TabType::messages ? replyQueue : nullptr;
  };
  SlackMessageFromHtmlArgs args{channel(), QStringLiteral("<p>on it</p>"), QString()};
  ASSERT_TRUE(awaitTask(MessageAction::postReply(replies, lists, args, TabType::messages, queues, channels)));
  const std::optional<QString> replyTs = thread->page()->messages.back().payload().ts;
  ASSERT_TRUE(replyTs);
  ASSERT_TRUE(waitFor([&] { return slack_.calls(QStringLiteral("conversations.mark")).size() == 1; }));
  EXPECT_EQ(FakeSlack::param(slack_.calls(QStringLiteral("conversations.mark"))[0], QStringLiteral("ts")),
            *replyTs);
  Debounce::instance().clear();
}

TEST(FrequentEmojis, TheLastUsedComesFirstAndTheListStaysShort) {
  QStringList earlier;
  for (int i = 0; i < 30; ++i)
    earlier << QStringLiteral("e%1").arg(i);
  const QStringList out = MessageListController::frequentlyUsed(QStringLiteral("e5"), earlier);
  ASSERT_EQ(out.size(), 27);
  EXPECT_EQ(out.mid(0, 3), QStringList({"e5", "e0", "e1"}));
  EXPECT_EQ(out.count(QStringLiteral("e5")), 1);
}

TEST(ReactionEdits, CountDistinctUsers) {
  const QList<MessageReactionEntity> start{MessageReactionEntity(1, "tada", {"U2"}),
                                           MessageReactionEntity(3, "eyes", {"U2", "U3", "U0ME"})};
  struct Case {
    const char *name;
    bool add;
    const char *emoji;
    std::optional<std::vector<std::pair<QString, QStringList>>> expected; // nothing: no change
  };
  const std::vector<Case> cases = {
      {"newEmoji", true, "fire", {{{"tada", {"U2"}}, {"eyes", {"U2", "U3", "U0ME"}}, {"fire", {"U0ME"}}}}},
      {"joinOthers", true, "tada", {{{"tada", {"U2", "U0ME"}}, {"eyes", {"U2", "U3", "U0ME"}}}}},
      {"alreadyIn", true, "eyes", std::nullopt},
      {"leaveAmongOthers", false, "eyes", {{{"tada", {"U2"}}, {"eyes", {"U2", "U3"}}}}},
      {"notIn", false, "tada", std::nullopt},
      {"unknown", false, "fire", std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const auto after = c.add ? MessageListController::withReaction(start, c.emoji, "U0ME")
                             : MessageListController::withoutReaction(start, c.emoji, "U0ME");
    ASSERT_EQ(after.has_value(), c.expected.has_value());
    if (!after)
      continue;
    std::vector<std::pair<QString, QStringList>> got;
    for (const MessageReactionEntity &r : *after) {
      got.push_back({*r.payload().name, r.users()});
      EXPECT_EQ(r.payload().count, r.users().size());
    }
    EXPECT_EQ(got, *c.expected);
  }
  const auto last =
      MessageListController::withoutReaction({MessageReactionEntity(1, "ok", {"U0ME"})}, "ok", "U0ME");
  ASSERT_TRUE(last);
  EXPECT_TRUE(last->isEmpty());
}

TEST_F(MessageListTest, AReactionReachesTheOtherTabsWithOneRequestAndIsUndoneOnRefusal) {
  auto chat = list(TabType::messages);
  auto inbox = list(TabType::inbox);
  chat->show(channel());
  ASSERT_TRUE(waitFor([] { return messageListLoadingListener().value() == false; }));
  messageListLoadingListener().setValue(std::nullopt);
  inbox->show(channel());
  ASSERT_TRUE(waitFor([] { return messageListLoadingListener().value() == false; }));
  const MessageAction::ExistingLists existing = [&](TabType tab) {
    return tab == TabType::messages ? chat : tab == TabType::inbox ? inbox : nullptr;
  };
  const QString ts = QStringLiteral("1765000002.000100");
  EXPECT_TRUE(awaitTask(
      MessageAction::addReaction(existing, "tada", messageAt(*chat, ts), TabType::messages, "U0ME")));
  EXPECT_EQ(slack_.calls(QStringLiteral("reactions.add")).size(), 1u);
  for (const auto &l : {chat, inbox})
    EXPECT_EQ(messageAt(*l, ts).reactions().front().users(), QStringList({"U2", "U0ME"}));
  // Only the accepted reaction of the acting tab joins the frequently used.
  ASSERT_EQ(stored_.size(), 1u);
  EXPECT_EQ(stored_.front().front(), QStringLiteral("tada"));

  // Slack refuses the next one: nothing changes anywhere.
  slack_.scriptOnce(QStringLiteral("reactions.add"),
                    FakeResponse::json(R"({"ok":false,"error":"too_many_emoji"})"));
  EXPECT_FALSE(awaitTask(
      MessageAction::addReaction(existing, "fire", messageAt(*chat, ts), TabType::messages, "U0ME")));
  for (const auto &l : {chat, inbox})
    EXPECT_EQ(messageAt(*l, ts).reactions().size(), 2);

  EXPECT_TRUE(awaitTask(
      MessageAction::removeReaction(existing, "eyes", messageAt(*chat, ts), TabType::messages, "U0ME")));
  for (const auto &l : {chat, inbox})
    EXPECT_EQ(messageAt(*l, ts).reactions().back().users(), QStringList({"U2", "U3"}));
  EXPECT_EQ(slack_.calls(QStringLiteral("reactions.remove")).size(), 1u);

  EXPECT_TRUE(awaitTask(
      MessageAction::deleteMessage(existing, messageAt(*chat, "1765000001.000100"), TabType::messages)));
  EXPECT_EQ(texts(inbox->page()), QStringList{"two"});
  EXPECT_EQ(slack_.calls(QStringLiteral("chat.delete")).size(), 1u);
}

TEST_F(MessageListTest, APostInOneTabReachesTheOthersWithOneRequest) {
  auto chat = list(TabType::messages);
  auto home = list(TabType::home);
  auto inbox = list(TabType::inbox);
  for (const auto &[l, c] :
       {std::pair{chat, channel()}, std::pair{home, channel()}, std::pair{inbox, channel("C2")}}) {
    messageListLoadingListener().setValue(std::nullopt);
    l->show(c);
    ASSERT_TRUE(waitFor([] { return messageListLoadingListener().value() == false; }));
  }
  MessageListEnv env;
  env.preferences = [this] { return std::optional<LocalPrefEntity>(pref_); };
  env.user = [this] {
    UserEntity u;
    u.id = userId_;
    return u;
  };
  auto queue = std::make_shared<MessageFileListController>(TabType::messages, false, repository_, env);
  queue->show(channel(), std::nullopt);
  const MessageAction::ExistingLists existing = [&](TabType tab) {
    return tab == TabType::messages ? chat
           : tab == TabType::home   ? home
           : tab == TabType::inbox  ? inbox
                                    : nullptr;
  };
  const MessageAction::ExistingQueue queues = [&](TabType tab) {
    return tab == TabType::messages ? queue : nullptr;
  };
  SlackMessageFromHtmlArgs args{channel(), QStringLiteral("<p>hello there</p>"), QString()};
  EXPECT_TRUE(awaitTask(MessageAction::postMessage(existing, queues, args, TabType::messages)));
  drainEvents();
  ASSERT_EQ(slack_.calls(QStringLiteral("chat.postMessage")).size(), 1u);
  EXPECT_EQ(texts(chat->page()).front(), QStringLiteral("hello there"));
  EXPECT_FALSE(chat->page()->messages.front().payload().isLocalTempMessage.value_or(false));
  EXPECT_EQ(texts(home->page()).front(), QStringLiteral("hello there"));
  EXPECT_EQ(texts(inbox->page()), QStringList{"elsewhere"});
}

TEST_F(MessageListTest, ARefusedEditPutsTheOldCopyBack) {
  auto l = list();
  l->show(channel());
  ASSERT_TRUE(waitFor([] { return messageListLoadingListener().value() == false; }));
  // "two" is someone else's message: Slack refuses the edit.
  SlackMessageFromHtmlArgs args{channel(), QStringLiteral("<p>changed</p>"), QString()};
  args.id = QStringLiteral("1765000002.000100");
  EXPECT_FALSE(awaitTask(l->postMessage(args, TabType::messages)));
  EXPECT_EQ(texts(l->page()), QStringList({"two", "one"}));
  EXPECT_EQ(messageAt(*l, "1765000002.000100").reactions().size(), 2);
  // An edit of its own message stands, in place.
  args.id = QStringLiteral("1765000001.000100");
  EXPECT_TRUE(awaitTask(l->postMessage(args, TabType::messages)));
  EXPECT_EQ(texts(l->page()), QStringList({"two", "changed"}));
}

// An edit sends new words; the reactions, thread and files the message
// gathered are not the editor's to drop, before or after the answer.
TEST_F(MessageListTest, AnEditKeepsWhatTheMessageGathered) {
  Json one = withReactions(
      fakeSlackMessage(QStringLiteral("1765000001.000100"), QStringLiteral("one")),
      Json::array({Json{{"name", "grinning"}, {"users", Json::array({"U0ME"})}, {"count", 1}}}));
  one["reply_count"] = 2;
  one["files"] = Json::array({Json{{"id", "F1"}, {"name", "plan.pdf"}, {"filetype", "pdf"}}});
  ws().history[QStringLiteral("C1")].front() = one;
  auto l = list();
  l->show(channel());
  ASSERT_TRUE(waitFor([] { return messageListLoadingListener().value() == false; }));
  SlackMessageFromHtmlArgs args{channel(), QStringLiteral("<p>one edited</p>"), QString()};
  args.id = QStringLiteral("1765000001.000100");
  const auto gathered = [&](const char *when) {
    SCOPED_TRACE(when);
    const MessageEntity m = messageAt(*l, QStringLiteral("1765000001.000100"));
    EXPECT_EQ(m.payload().text, QStringLiteral("one edited"));
    ASSERT_EQ(m.reactions().size(), 1);
    EXPECT_EQ(m.reactions().front().payload().name, QStringLiteral("grinning"));
    EXPECT_EQ(m.payload().replyCount, 2);
    EXPECT_EQ(m.files().size(), 1);
  };
  auto posting = l->postMessage(args, TabType::messages);
  gathered("shown at once");
  EXPECT_TRUE(awaitTask(std::move(posting)));
  gathered("after the answer");
  EXPECT_EQ(slack_.calls(QStringLiteral("chat.update")).size(), 1u);
}

TEST_F(MessageListTest, APostThatWentOutWhileTheTabMovedOnCountsAsSent) {
  auto l = list();
  l->show(channel());
  ASSERT_TRUE(waitFor([] { return messageListLoadingListener().value() == false; }));
  SlackMessageFromHtmlArgs args{channel(), QStringLiteral("<p>bye</p>"), QString()};
  auto posting = l->postMessage(args, TabType::messages);
  l->show(channel("C2"));
  EXPECT_TRUE(awaitTask(std::move(posting)));
  ASSERT_TRUE(waitFor([] { return messageListLoadingListener().value() == false; }));
  EXPECT_EQ(texts(l->page()), QStringList{"elsewhere"});
  ASSERT_EQ(slack_.calls(QStringLiteral("chat.postMessage")).size(), 1u);
}

TEST_F(MessageListTest, UploadedFilesGoWithTheTextWhichIsNotPostedAgain) {
  auto chat = list(TabType::messages);
  chat->show(channel());
  ASSERT_TRUE(waitFor([] { return messageListLoadingListener().value() == false; }));
  MessageListEnv env;
  env.preferences = [this] { return std::optional<LocalPrefEntity>(pref_); };
  env.user = [this] {
    UserEntity u;
    u.id = userId_;
    return u;
  };
  auto queue = std::make_shared<MessageFileListController>(TabType::messages, false, repository_, env);
  queue->show(channel(), std::nullopt);
  awaitTask(queue->getFileUploadUrl(PickedFile{QStringLiteral("/tmp/a.txt"), QStringLiteral("a.txt"), 4,
                                               QByteArray("data"), std::nullopt}));
  const MessageAction::ExistingLists existing = [&](TabType tab) {
    return tab == TabType::messages ? chat : nullptr;
  };
  const MessageAction::ExistingQueue queues = [&](TabType tab) {
    return tab == TabType::messages ? queue : nullptr;
  };
  SlackMessageFromHtmlArgs args{channel(), QStringLiteral("<p>see file</p>"), QString()};
  EXPECT_TRUE(awaitTask(MessageAction::postMessage(existing, queues, args, TabType::messages)));
  EXPECT_TRUE(slack_.calls(QStringLiteral("chat.postMessage")).empty());
  ASSERT_EQ(slack_.calls(QStringLiteral("files.completeUploadExternal")).size(), 1u);
  EXPECT_EQ(chat->page()->messages.front().files().size(), 1);
  EXPECT_TRUE(queue->entries().isEmpty());
}

TEST_F(MessageListTest, AThreadLoadsOldestFirstAndAReplyCountsOnItsParentOnce) {
  ws().history["C1"].push_back(fakeSlackMessage(QStringLiteral("1765000003.000100"),
                                                QStringLiteral("first reply"), QStringLiteral("U2"),
                                                QStringLiteral("1765000001.000100")));
  auto chat = list(TabType::messages);
  chat->show(channel());
  ASSERT_TRUE(waitFor([] { return messageListLoadingListener().value() == false; }));
  MessageListEnv env;
  env.user = [this] {
    UserEntity u;
    u.id = userId_;
    return u;
  };
  env.preferences = [this] { return std::optional<LocalPrefEntity>(pref_); };
  auto thread = std::make_shared<MessageListController>(TabType::messages, repository_, env, true);
  messageThreadLoadingListener().setValue(std::nullopt);
  thread->showThread(channel(), QStringLiteral("1765000001.000100"));
  ASSERT_TRUE(waitFor([] { return messageThreadLoadingListener().value() == false; }));
  EXPECT_EQ(texts(thread->page()), QStringList({"one", "first reply"}));

  const MessageAction::ExistingLists replies = [&](TabType tab) {
    return tab == TabType::messages ? thread : nullptr;
  };
  const MessageAction::ExistingLists lists = [&](TabType tab) {
    return tab == TabType::messages ? chat : nullptr;
  };
  auto replyQueue = std::make_shared<MessageFileListController>(TabType::messages, true, repository_, env);
  replyQueue->show(channel(), QStringLiteral("1765000001.000100"));
  const MessageAction::ExistingQueue queues = [&](TabType tab) {
    return tab == TabType::messages ? replyQueue : nullptr;
  };
  SlackMessageFromHtmlArgs args{channel(), QStringLiteral("<p>second reply</p>"), QString()};
  EXPECT_FALSE(awaitTask(MessageAction::postReply(replies, lists, args, TabType::messages, {})))
      << "a tab without a thread queue posts nothing";
  EXPECT_TRUE(awaitTask(MessageAction::postReply(replies, lists, args, TabType::messages, queues)));
  EXPECT_EQ(texts(thread->page()), QStringList({"one", "first reply", "second reply"}));
  const FakeRequest sent = slack_.calls(QStringLiteral("chat.postMessage")).back();
  EXPECT_EQ(FakeSlack::param(sent, QStringLiteral("thread_ts")), QStringLiteral("1765000001.000100"));
  const MessageEntity parent = messageAt(*chat, "1765000001.000100");
  EXPECT_EQ(parent.payload().replyCount, 1);
  EXPECT_EQ(parent.replyUsers(), QStringList{"U0ME"});

  // Editing that reply changes its text, not the parent's count.
  args.html = QStringLiteral("<p>second reply, fixed</p>");
  args.id = thread->page()->messages.back().payload().ts;
  EXPECT_TRUE(awaitTask(MessageAction::postReply(replies, lists, args, TabType::messages, queues)));
  EXPECT_EQ(texts(thread->page()).back(), QStringLiteral("second reply, fixed"));
  EXPECT_EQ(messageAt(*chat, "1765000001.000100").payload().replyCount, 1);

  // Files queued for the thread go with the reply's text in the thread's
  // upload; the reply shows with them and no text reply is posted. A failed
  // upload answers false and keeps the queue.
  EXPECT_TRUE(awaitTask(replyQueue->getFileUploadUrl(PickedFile{
      QStringLiteral("/tmp/plan.txt"), QStringLiteral("plan.txt"), 4, QByteArray("data"), std::nullopt})));
  const std::size_t textPosts = slack_.calls(QStringLiteral("chat.postMessage")).size();
  SlackMessageFromHtmlArgs withFiles{channel(), QStringLiteral("<p>the plan</p>"), QString()};
  slack_.scriptOnce(QStringLiteral("files.completeUploadExternal"), FakeResponse::text("<html>", 502));
  EXPECT_FALSE(awaitTask(MessageAction::postReply(replies, lists, withFiles, TabType::messages, queues)));
  EXPECT_EQ(replyQueue->entries().size(), 1);
  EXPECT_TRUE(awaitTask(MessageAction::postReply(replies, lists, withFiles, TabType::messages, queues)));
  EXPECT_TRUE(replyQueue->entries().isEmpty());
  EXPECT_EQ(slack_.calls(QStringLiteral("chat.postMessage")).size(), textPosts);
  const FakeRequest done = slack_.calls(QStringLiteral("files.completeUploadExternal")).back();
  EXPECT_EQ(FakeSlack::param(done, QStringLiteral("thread_ts")), QStringLiteral("1765000001.000100"));
  EXPECT_EQ(texts(thread->page()).back(), QStringLiteral("the plan"));
  EXPECT_EQ(thread->page()->messages.back().files().size(), 1);
}

TEST_F(MessageListTest, OlderPagesJoinAndTheNewestPageRefreshes) {
  for (int i = 0; i < 45; ++i)
    ws().history["C1"].push_back(fakeSlackMessage(
        QStringLiteral("17650001%1.000100").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("m%1").arg(i)));
  auto l = list();
  l->show(channel());
  ASSERT_TRUE(waitFor([] { return messageListLoadingListener().value() == false; }));
  ASSERT_EQ(l->page()->messages.size(), 40);
  EXPECT_TRUE(l->page()->hasMore);
  const auto older = awaitTask(l->getMoreMessages());
  ASSERT_TRUE(older);
  ASSERT_TRUE(older.value());
  EXPECT_EQ(l->page()->messages.size(), 47);
  EXPECT_FALSE(l->page()->hasMore);
  EXPECT_EQ(texts(l->page()).back(), QStringLiteral("one"));
  // Nothing older left: nothing asked.
  const auto calls = slack_.calls(QStringLiteral("conversations.history")).size();
  EXPECT_FALSE(awaitTask(l->getMoreMessages()).value());
  EXPECT_EQ(slack_.calls(QStringLiteral("conversations.history")).size(), calls);

  ws().history["C1"].push_back(
      fakeSlackMessage(QStringLiteral("1765000999.000100"), QStringLiteral("newest")));
  ASSERT_TRUE(awaitTask(l->loadRecent()));
  EXPECT_EQ(texts(l->page()).front(), QStringLiteral("newest"));
  EXPECT_EQ(l->page()->messages.size(), 48);
}

TEST_F(MessageListTest, NamesAPageMentionsAreLookedUpOncePerSession) {
  resetChatSession();
  ws().members = {Json{{"id", "U7"}, {"name", "ivy"}, {"profile", {{"display_name", "Ivy"}}}}};
  ws().history["C1"].push_back(
      fakeSlackMessage(QStringLiteral("1765000006.000100"), QStringLiteral("<@U7> look")));
  auto l = list();
  l->show(channel());
  ASSERT_TRUE(waitFor([] { return messageListLoadingListener().value() == false; }));
  ASSERT_TRUE(waitFor([] { return !messageLookups().members.isEmpty(); }));
  EXPECT_EQ(messageLookups().members.front().displayName(), QStringLiteral("Ivy"));
  auto askedFor = [this](const char *user) {
    int n = 0;
    for (const FakeRequest &r : slack_.calls(QStringLiteral("users.info")))
      n += FakeSlack::param(r, "user") == QLatin1String(user);
    return n;
  };
  EXPECT_EQ(askedFor("U7"), 1);
  const std::size_t before = slack_.calls(QStringLiteral("users.info")).size();
  // Further publications (a reaction) ask for nobody again.
  awaitTask(l->addReaction("tada", messageAt(*l, "1765000006.000100"), TabType::inbox, "U0ME"));
  drainEvents();
  EXPECT_EQ(slack_.calls(QStringLiteral("users.info")).size(), before);
  resetChatSession();
  EXPECT_TRUE(messageLookups().members.isEmpty());
  EXPECT_FALSE(messageListSuccessListener().value());
}

TEST_F(MessageListTest, WithoutPreferencesALoadIsUnauthorized) {
  MessageListEnv env;
  env.user = [this] {
    UserEntity u;
    u.id = userId_;
    return u;
  };
  env.preferences = [] { return std::optional<LocalPrefEntity>(); };
  MessageListController l(TabType::messages, repository_, env);
  const auto answer = awaitTask(l.load());
  ASSERT_FALSE(answer);
  EXPECT_TRUE(slack_.server().requests().empty());
}

} // namespace
} // namespace zarizo::test
