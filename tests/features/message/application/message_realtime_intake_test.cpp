#include "../infrastructure/chat_source_fixture.h"
#include "features/message/application/message_realtime_intake.h"
#include "support/virtual_clock.h"

#include <QElapsedTimer>

namespace zarizo::test {
namespace {

bool waitUntil(const std::function<bool()> &done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 5000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

Json hint(Json event) {
  return Json{{"messageEventType", "slack"}, {"_messageEvent", std::move(event)}};
}

Json newMessage(const char *ts, const char *team = "T1") {
  return hint(Json{{"type", "message"}, {"channel", "C1"}, {"ts", ts}, {"user", "U2"}, {"team", team}});
}

Json deletion(const char *ts) {
  return hint(Json{{"type", "message"},
                   {"subtype", "message_deleted"},
                   {"channel", "C1"},
                   {"ts", "1765000099.000100"},
                   {"deleted_ts", ts},
                   {"previous_message", {{"ts", ts}, {"user", "U0ME"}}},
                   {"team", "T1"}});
}

class RealtimeIntakeTest : public ChatSourceTest {
public:
  RealtimeIntakeTest() {
    MessageRepository::Sources sources;
    sources[DatasourceType::slack] = source_;
    repository_ = std::make_shared<MessageRepository>(std::move(sources));
    ws().history[QStringLiteral("C1")] = {
        fakeSlackMessage(QStringLiteral("1765000001.000100"), QStringLiteral("one"))};
    messageListLoadingListener().setValue(std::nullopt);
    MessageListEnv env;
    env.user = [this] {
      UserEntity u;
      u.id = userId_;
      return u;
    };
    env.preferences = [this] { return std::optional<LocalPrefEntity>(pref_); };
    inbox_ = std::make_shared<MessageListController>(TabType::inbox, repository_, env);
    inbox_->show(channel());
    EXPECT_TRUE(waitUntil([] { return messageListLoadingListener().value() == false; }));
    MessageChannelListEnv listEnv;
    listEnv.user = env.user;
    listEnv.preferences = env.preferences;
    channels_ = std::make_shared<MessageChannelListController>(repository_, listEnv);
    MessageTeamEntity team;
    team.slackTeam = Json{{"id", "T1"}, {"name", "Team"}};
    channels_->updateState({{"T1", {channel()}}}, {}, {{"T1", team}});
    intake_ = std::make_unique<MessageRealtimeIntake>(MessageRealtimeIntake::Services{
        repository_, env.preferences, [this] { return channels_; },
        [this](TabType tab) { return tab == TabType::inbox ? inbox_ : nullptr; }});
  }

  QStringList shown() const {
    QStringList out;
    for (const MessageEntity &m : inbox_->page()->messages)
      out << m.payload().text.value_or(QString());
    return out;
  }
  qint64 unread() const {
    return channels_->getChannel("C1")->slackChannel()->unreadCountDisplay.value_or(0);
  }

  std::shared_ptr<MessageRepository> repository_;
  std::shared_ptr<MessageListController> inbox_;
  std::shared_ptr<MessageChannelListController> channels_;
  std::unique_ptr<MessageRealtimeIntake> intake_;
};

TEST_F(RealtimeIntakeTest, ANewMessageIsReadFromSlackAndCountedOnce) {
  ws().history["C1"].push_back(
      fakeSlackMessage(QStringLiteral("1765000007.000100"), QStringLiteral("fresh"), "U2"));
  awaitTask(intake_->apply(newMessage("1765000007.000100")));
  EXPECT_EQ(shown(), QStringList({"fresh", "one"}));
  EXPECT_EQ(unread(), 1);
  const auto asked = slack_.calls(QStringLiteral("conversations.history")).back();
  EXPECT_EQ(FakeSlack::param(asked, "oldest"), QStringLiteral("1765000007.000100"));
  EXPECT_EQ(FakeSlack::param(asked, "latest"), QStringLiteral("1765000007.000100"));
  EXPECT_EQ(FakeSlack::param(asked, "inclusive"), QStringLiteral("true"));
  EXPECT_EQ(FakeSlack::param(asked, "limit"), QStringLiteral("1"));
  // The same hint again (the channel dropped and joined again): applied once.
  awaitTask(intake_->apply(newMessage("1765000007.000100")));
  EXPECT_EQ(shown(), QStringList({"fresh", "one"}));
  EXPECT_EQ(unread(), 1);
}

TEST_F(RealtimeIntakeTest, AHintSlackCannotBackAddsNothing) {
  awaitTask(intake_->apply(newMessage("1765000008.000100")));
  EXPECT_EQ(shown(), QStringList{"one"});
  EXPECT_EQ(unread(), 0);
}

TEST_F(RealtimeIntakeTest, ADeletionCountsOnlyWhenSlackNoLongerHasTheMessage) {
  awaitTask(intake_->apply(deletion("1765000001.000100")));
  EXPECT_EQ(shown(), QStringList{"one"});
  ws().history["C1"].clear();
  awaitTask(intake_->apply(deletion("1765000001.000100")));
  EXPECT_TRUE(shown().isEmpty());
}

TEST_F(RealtimeIntakeTest, ARepliesHintReachesItsThreadAndCountsOnceOnTheParent) {
  const char *parent = "1765000001.000100";
  MessageListEnv env;
  env.user = [this] {
    UserEntity u;
    u.id = userId_;
    return u;
  };
  env.preferences = [this] { return std::optional<LocalPrefEntity>(pref_); };
  auto thread = std::make_shared<MessageListController>(TabType::inbox, repository_, env, true);
  messageThreadLoadingListener().setValue(std::nullopt);
  thread->showThread(channel(), QString::fromLatin1(parent));
  ASSERT_TRUE(waitUntil([] { return messageThreadLoadingListener().value() == false; }));
  intake_ = std::make_unique<MessageRealtimeIntake>(MessageRealtimeIntake::Services{
      repository_, env.preferences, [this] { return channels_; },
      [this](TabType tab) { return tab == TabType::inbox ? inbox_ : nullptr; },
      [thread](TabType tab) { return tab == TabType::inbox ? thread : nullptr; }});
  auto replyHint = [parent](const char *ts) {
    return hint(Json{{"type", "message"},
                     {"channel", "C1"},
                     {"ts", ts},
                     {"thread_ts", parent},
                     {"user", "U2"},
                     {"team", "T1"}});
  };
  auto replyCount = [this] { return inbox_->page()->messages.front().payload().replyCount.value_or(0); };
  auto replies = [&thread] {
    QStringList out;
    for (const MessageEntity &m : thread->page()->messages)
      out << m.payload().text.value_or(QString());
    return out;
  };

  ws().history["C1"].push_back(fakeSlackMessage(QStringLiteral("1765000009.000100"),
                                                QStringLiteral("a reply"), QStringLiteral("U2"),
                                                QString::fromLatin1(parent)));
  awaitTask(intake_->apply(replyHint("1765000009.000100")));
  EXPECT_TRUE(replies().contains(QStringLiteral("a reply")));
  EXPECT_EQ(replyCount(), 1);
  EXPECT_EQ(shown(), QStringList{"one"}) << "a reply is not a message of the conversation list";
  // Again after a rejoin, then as an edit: counted once.
  awaitTask(intake_->apply(replyHint("1765000009.000100")));
  ws().history["C1"].back()["text"] = "a reply, edited";
  ws().history["C1"].back()["edited"] = Json{{"user", "U2"}, {"ts", "1765000010.000000"}};
  awaitTask(intake_->apply(replyHint("1765000009.000100")));
  EXPECT_TRUE(replies().contains(QStringLiteral("a reply, edited")));
  EXPECT_EQ(replyCount(), 1);
  // A reply Slack does not have adds nothing anywhere.
  awaitTask(intake_->apply(replyHint("1765000011.000100")));
  EXPECT_EQ(replyCount(), 1);
  EXPECT_EQ(thread->page()->messages.size(), replies().size());
  EXPECT_FALSE(replies().contains(QString()));
}

TEST_F(RealtimeIntakeTest, AReadRowFromAnotherDeviceMarksTheConversationRead) {
  ws().history["C1"].push_back(
      fakeSlackMessage(QStringLiteral("1765000007.000100"), QStringLiteral("fresh"), "U2"));
  awaitTask(intake_->apply(newMessage("1765000007.000100")));
  ASSERT_EQ(unread(), 1);
  intake_->applyReadRow(Json{{"id", "x"}, {"channel_id", "C1"}, {"team_id", "T1"}}); // no time: skipped
  EXPECT_EQ(unread(), 1);
  const QDateTime later = QDateTime::fromSecsSinceEpoch(1765000100, Qt::UTC);
  intake_->applyReadRow(Json{{"id", "user-1-C1"},
                             {"channel_id", "C1"},
                             {"team_id", "T1"},
                             {"user_id", userId_.toStdString()},
                             {"last_message_user_read_at", later.toString(Qt::ISODateWithMs).toStdString()}});
  EXPECT_EQ(unread(), 0);
  EXPECT_EQ(channels_->getChannel("C1")->lastReadAt()->toSecsSinceEpoch(), 1765000100);
}

TEST_F(RealtimeIntakeTest, AHintForAnUnlinkedWorkspaceIsDropped) {
  slack_.server().clearRequests();
  awaitTask(intake_->apply(newMessage("1765000007.000100", "T9")));
  awaitTask(intake_->apply(Json{{"not", "an event"}}));
  EXPECT_TRUE(slack_.server().requests().empty());
}

// The chat tab, an open thread in the inbox tab and the inbox's mirrors,
// with the clock under the test's hand for the read cursor's quiet second.
class RealtimeIntakeTabsTest : public RealtimeIntakeTest {
public:
  static constexpr const char *parent = "1765000001.000100";
  static constexpr const char *reply = "1765000009.000100";

  RealtimeIntakeTabsTest() {
    Clock::setInstance(&clock_);
    ws().history["C1"].front()["reply_count"] = 1;
    ws().history["C1"].push_back(fakeSlackMessage(QString::fromLatin1(reply), QStringLiteral("a reply"),
                                                  QStringLiteral("U2"), QString::fromLatin1(parent)));
    MessageListEnv env;
    env.user = [this] {
      UserEntity u;
      u.id = userId_;
      return u;
    };
    env.preferences = [this] { return std::optional<LocalPrefEntity>(pref_); };
    thread_ = std::make_shared<MessageListController>(TabType::inbox, repository_, env, true);
    messageThreadLoadingListener().setValue(std::nullopt);
    thread_->showThread(channel(), QString::fromLatin1(parent));
    EXPECT_TRUE(waitUntil([] { return messageThreadLoadingListener().value() == false; }));
    MessageRealtimeIntake::Services s{
        repository_, env.preferences, [this] { return channels_; },
        [this](TabType tab) { return tab == TabType::inbox ? inbox_ : nullptr; },
        [this](TabType tab) { return tab == TabType::inbox ? thread_ : nullptr; }};
    s.upsertInbox = [this](const MessageEntity &m, const MessageChannelEntity &) {
      inboxEdits_ << QStringLiteral("+") + m.payload().ts.value_or(QString());
    };
    s.removeFromInbox = [this](const QString &ts) { inboxEdits_ << QStringLiteral("-") + ts; };
    intake_ = std::make_unique<MessageRealtimeIntake>(std::move(s));
  }
  ~RealtimeIntakeTabsTest() override {
    // A cursor write still on its way finishes before the servers go.
    QElapsedTimer settling;
    settling.start();
    while (settling.elapsed() < 300)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    Clock::setInstance(nullptr);
  }

  QStringList replies() const {
    QStringList out;
    if (!thread_->page())
      return out;
    for (const MessageEntity &m : thread_->page()->messages)
      out << m.payload().text.value_or(QString());
    return out;
  }
  static QStringList reactionsOf(const MessageListController &list, const char *ts) {
    QStringList out;
    for (const MessageEntity &m : list.page()->messages)
      if (m.payload().ts == QString::fromLatin1(ts))
        for (const MessageReactionEntity &r : m.reactions())
          out << r.payload().name.value_or(QString()) + QLatin1Char('x') + QString::number(r.users().size());
    return out;
  }
  static Json reaction(const char *type, const char *ts, const char *user) {
    return hint(Json{{"type", type},
                     {"user", user},
                     {"reaction", "tada"},
                     {"item", {{"type", "message"}, {"channel", "C1"}, {"ts", ts}}},
                     {"event_ts", "1765000050.000100"},
                     {"team", "T1"}});
  }

  test::VirtualClock clock_;
  std::shared_ptr<MessageListController> thread_;
  QStringList inboxEdits_;
};

TEST_F(RealtimeIntakeTabsTest, OwnMessagesFromAnotherDeviceMoveTheCursorAndStayOutOfTheInbox) {
  struct Case {
    const char *user;
    const char *ts;
    qint64 unread;
    std::optional<qint64> cursor;
    QStringList inbox;
  };
  const Case cases[] = {
      {"U2", "1765000020.000100", 1, std::nullopt, {"+1765000020.000100"}},
      {"U0ME", "1765000030.000100", 0, 1765000030, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.user);
    inboxEdits_.clear();
    const qint64 before = unread();
    ws().history["C1"].push_back(
        fakeSlackMessage(QString::fromLatin1(c.ts), QStringLiteral("from ") + c.user, c.user));
    awaitTask(intake_->apply(
        hint(Json{{"type", "message"}, {"channel", "C1"}, {"ts", c.ts}, {"user", c.user}, {"team", "T1"}})));
    EXPECT_EQ(inboxEdits_, c.inbox);
    EXPECT_TRUE(shown().contains(QStringLiteral("from ") + c.user));
    EXPECT_EQ(unread() - before, c.unread);
    clock_.advance(MessageChannelListController::readCursorQuietMs);
    const std::optional<QDateTime> cursor = channels_->getChannel("C1")->lastReadAt();
    EXPECT_EQ(cursor ? std::optional<qint64>(cursor->toSecsSinceEpoch()) : std::nullopt, c.cursor);
  }
  // The cursor marks everything up to the user's own message read.
  EXPECT_EQ(unread(), 0);
}

TEST_F(RealtimeIntakeTabsTest, AReplyInAnOpenThreadJoinsItAndAClosedThreadOnlyCountsOnTheParent) {
  auto replyHint = [](const char *ts) {
    return hint(Json{{"type", "message"},
                     {"channel", "C1"},
                     {"ts", ts},
                     {"thread_ts", parent},
                     {"user", "U2"},
                     {"team", "T1"}});
  };
  auto replyCount = [this] { return inbox_->page()->messages.front().payload().replyCount.value_or(0); };
  ws().history["C1"].push_back(fakeSlackMessage(QStringLiteral("1765000040.000100"), QStringLiteral("open"),
                                                QStringLiteral("U2"), QString::fromLatin1(parent)));
  awaitTask(intake_->apply(replyHint("1765000040.000100")));
  EXPECT_TRUE(replies().contains(QStringLiteral("open")));
  EXPECT_EQ(replyCount(), 1);
  EXPECT_EQ(inboxEdits_, QStringList{"+1765000040.000100"});

  thread_->showThread(channel(), QStringLiteral("1765000099.000100")); // another thread
  ws().history["C1"].push_back(fakeSlackMessage(QStringLiteral("1765000041.000100"), QStringLiteral("closed"),
                                                QStringLiteral("U2"), QString::fromLatin1(parent)));
  awaitTask(intake_->apply(replyHint("1765000041.000100")));
  EXPECT_EQ(replyCount(), 2);
  EXPECT_FALSE(replies().contains(QStringLiteral("closed")));
}

TEST_F(RealtimeIntakeTabsTest, ADeletedReplyLeavesItsThreadAndItsParentIsReadAgain) {
  ASSERT_TRUE(replies().contains(QStringLiteral("a reply")));
  ws().history["C1"].erase(ws().history["C1"].begin() + 1);
  ws().history["C1"].front()["reply_count"] = 0;
  inbox_->addReplyLocally(QString::fromLatin1(parent), MessageEntity(SlackMessageEntity()));
  ASSERT_EQ(inbox_->page()->messages.front().payload().replyCount.value_or(0), 1);
  awaitTask(
      intake_->apply(hint(Json{{"type", "message"},
                               {"subtype", "message_deleted"},
                               {"channel", "C1"},
                               {"ts", "1765000060.000100"},
                               {"previous_message", {{"ts", reply}, {"thread_ts", parent}, {"user", "U2"}}},
                               {"team", "T1"}})));
  EXPECT_FALSE(replies().contains(QStringLiteral("a reply")));
  EXPECT_EQ(inbox_->page()->messages.front().payload().replyCount.value_or(0), 0);
  EXPECT_EQ(inboxEdits_, QStringList{QStringLiteral("-") + reply});
  EXPECT_EQ(shown(), QStringList{"one"});
}

TEST_F(RealtimeIntakeTabsTest, AReactionEditsEveryListHoldingItsMessageWithoutAskingSlack) {
  slack_.server().clearRequests();
  awaitTask(intake_->apply(reaction("reaction_added", parent, "U2")));
  awaitTask(intake_->apply(reaction("reaction_added", reply, "U3")));
  awaitTask(intake_->apply(reaction("reaction_added", reply, "U4")));
  // The parent shows in the conversation and heads its thread.
  EXPECT_EQ(reactionsOf(*inbox_, parent), QStringList{"tadax1"});
  EXPECT_EQ(reactionsOf(*thread_, reply), QStringList{"tadax2"});
  awaitTask(intake_->apply(reaction("reaction_removed", reply, "U3")));
  EXPECT_EQ(reactionsOf(*thread_, reply), QStringList{"tadax1"});
  // Repeated after a rejoin: the user is among the reaction's users already.
  awaitTask(intake_->apply(reaction("reaction_added", parent, "U2")));
  EXPECT_EQ(reactionsOf(*inbox_, parent), QStringList{"tadax1"});
  EXPECT_EQ(unread(), 0);
  EXPECT_TRUE(inboxEdits_.isEmpty());
  EXPECT_TRUE(slack_.server().requests().empty());
}

TEST_F(RealtimeIntakeTabsTest, ANewMessageWhereNoTabShowsItsConversationIsCountedAndReachesTheInbox) {
  MessageTeamEntity team;
  team.slackTeam = Json{{"id", "T1"}, {"name", "Team"}};
  channels_->updateState({{"T1", {channel(), channel("C2")}}}, {}, {{"T1", team}});
  ws().history["C2"] = {
      fakeSlackMessage(QStringLiteral("1765000070.000100"), QStringLiteral("elsewhere"), "U2")};
  const QStringList conversation = shown();
  const QStringList thread = replies();
  awaitTask(intake_->apply(hint(Json{
      {"type", "message"}, {"channel", "C2"}, {"ts", "1765000070.000100"}, {"user", "U2"}, {"team", "T1"}})));
  EXPECT_EQ(channels_->getChannel("C2")->slackChannel()->unreadCountDisplay.value_or(0), 1);
  EXPECT_EQ(channels_->getChannel("C2")->slackChannel()->lastUpdated.value_or(QDateTime()).toSecsSinceEpoch(),
            1765000070);
  EXPECT_EQ(inboxEdits_, QStringList{"+1765000070.000100"});
  EXPECT_EQ(shown(), conversation);
  EXPECT_EQ(replies(), thread);
}

} // namespace
} // namespace zarizo::test
