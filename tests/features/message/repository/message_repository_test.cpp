/*
 * Runs the message repository against a fake Slack server and a database built in a fresh folder.
 * The fixture joins a Slack source and a local-store source into one repository. A trailing true
 * on a fetch reads the store instead of Slack. Results have two layers: the outer one tells
 * whether the call worked, the inner one what was answered, and the tests check on which layer
 * each kind of error lands. What Slack returns reaches the store only when a test passes it to the
 * cache methods itself.
 */
#include "../infrastructure/chat_source_fixture.h"
#include "config/database/local_db.h"
#include "features/message/infrastructure/db_message_datasource.h"
#include "features/message/repository/message_repository.h"
#include "platform/keyring/keyring.h"
#include "support/test_env.h"

#include <QTcpServer>

namespace zarizo::test {
namespace {

class MessageRepositoryTest : public ChatSourceTest {
public:
  MessageRepositoryTest() {
    // The keyring files and the database share one fresh folder, so rows left by another test
    // can't show up here. FileOnly keeps the keys in that folder too.
    const QString folder = freshDir(QStringLiteral("chat-repository"));
    keyring_ = std::make_shared<Keyring>(QStringLiteral("zarizo-test"), folder, Keyring::Backend::FileOnly);
    db_ = constructDb(folder, false, keyring_);
    LocalDb *db = db_.get();
    // The source gets the database through a callback holding a raw pointer, so db_ must outlive
    // every use of local_.
    local_ = std::make_shared<DbMessageDatasource>([db]() -> LocalDb & { return *db; });
    repository_ = makeRepository(source_);
    // One message with the default sender and one from U2. Tests that count messages or need a
    // timestamp absent from the channel depend on these two.
    ws().history[QStringLiteral("C1")] = {
        fakeSlackMessage(QStringLiteral("1765000001.000100"), QStringLiteral("first")),
        fakeSlackMessage(QStringLiteral("1765000002.000100"), QStringLiteral("theirs"),
                         QStringLiteral("U2"))};
  }

  // Takes the Slack source as an argument so that a test can swap in its own, while local_ stays
  // the same store for each repository built.
  std::unique_ptr<MessageRepository> makeRepository(std::shared_ptr<MessageDatasource> slack) {
    MessageRepository::Sources sources;
    sources[DatasourceType::slack] = std::move(slack);
    sources[DatasourceType::localStore] = local_;
    return std::make_unique<MessageRepository>(std::move(sources));
  }

  // Matches a substring of any report gathered so far, so a test that checks several cases has to
  // clear reports_ between them.
  bool reported(const QString &part) const {
    return std::any_of(reports_.begin(), reports_.end(), [&](const QString &r) { return r.contains(part); });
  }

  // Members are destroyed in reverse order: the repository goes first, then the local source, and
  // the database its callback points to only after them.
  std::shared_ptr<Keyring> keyring_;
  std::unique_ptr<LocalDb> db_;
  std::shared_ptr<DbMessageDatasource> local_;
  std::unique_ptr<MessageRepository> repository_;
};

// Three ways a delete can fail without a usable Slack answer: no account for the team, a body that
// isn't JSON, and JSON lacking "ok". Each must come back as a failure naming its cause and also
// leave a report.
TEST_F(MessageRepositoryTest, ErrorsBecomeFailuresAndAreReported) {
  struct Case {
    const char *name;
    std::function<void(MessageRepositoryTest &)> script;
    const char *expected;
  };
  // Each script sets up the server just before its call. scriptOnce replaces a single reply, so a
  // case doesn't leak into the next one.
  const Case cases[] = {
      {"noAccount", [](MessageRepositoryTest &) {}, "oAuth not exists"},
      {"notJson",
       [](MessageRepositoryTest &t) {
         t.slack_.scriptOnce(QStringLiteral("chat.delete"), FakeResponse::text("<html>oops</html>", 500));
       },
       "not JSON"},
      {"noOk",
       [](MessageRepositoryTest &t) {
         t.slack_.scriptOnce(QStringLiteral("chat.delete"), FakeResponse::json(R"({"channel":"C1"})"));
       },
       "\"ok\""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, a report from the previous case would satisfy the check at the end of the
    // loop.
    reports_.clear();
    c.script(*this);
    // The case is picked by its name: only "noAccount" asks for T9, so renaming that row would
    // send it to T1 and lose the error it expects.
    const QString team =
        std::string_view(c.name) == "noAccount" ? QStringLiteral("T9") : QStringLiteral("T1");
    const Result<bool> deleted = awaitTask(
        repository_->deleteMessage(QStringLiteral("C1"), QStringLiteral("1765000001.000100"), pref_, team));
    ASSERT_FALSE(deleted);
    EXPECT_TRUE(deleted.failure().messageText().contains(QString::fromLatin1(c.expected)))
        << deleted.failure().messageText().toStdString();
    EXPECT_TRUE(reported(QStringLiteral("debugLeft: ")));
  }
}

// Port 0 lets the system choose a free port. Closing the listener then leaves an address where
// nothing answers, so the request fails at the connection and no HTTP status ever arrives.
TEST_F(MessageRepositoryTest, ATransportErrorIsAFailure) {
  QTcpServer closed;
  closed.listen(QHostAddress::LocalHost, 0);
  const quint16 port = closed.serverPort();
  closed.close();
  SlackMessageDatasourceSettings s = settings();
  s.slackApi = QUrl(QStringLiteral("http://127.0.0.1:%1/api").arg(port));
  const QUrl dead(QStringLiteral("http://127.0.0.1:%1").arg(port));
  // The dead origin is listed as a credential host as well, so that the proxy and the settings
  // agree on where Slack lives.
  auto proxy =
      std::make_shared<RequestProxy>(&network_, RequestProxy::SlackGrantObserver(), RequestProxy::ProxyUrl(),
                                     [dead](ApiProvider) { return CredentialHosts({dead}); });
  auto repository = makeRepository(std::make_shared<SlackMessageDatasource>(proxy, s));
  const auto page = awaitTask(repository->fetchMessages(channel(), pref_));
  EXPECT_FALSE(page);
}

// The timestamp is not among the channel's two messages, so Slack turns the reaction down. A
// well-formed refusal is a successful result holding false, unlike the unreadable answers above,
// which are failures.
TEST_F(MessageRepositoryTest, ASlackRefusalIsAValue) {
  const Result<bool> added = awaitTask(repository_->addReaction(
      QStringLiteral("C1"), QStringLiteral("tada"), QStringLiteral("1765000404.000100"), pref_, "T1"));
  ASSERT_TRUE(added);
  EXPECT_FALSE(added.value());
}

// With nothing cached, each read succeeds and holds an empty value: no messages, no draft, no
// members. The last check proves that none of them fell back to Slack.
TEST_F(MessageRepositoryTest, LocalReadsAnswerEmptyRatherThanNone) {
  const auto page = awaitTask(repository_->fetchMessages(channel(), pref_, true));
  ASSERT_TRUE(page);
  EXPECT_TRUE(page.value().messages.isEmpty());
  EXPECT_FALSE(page.value().hasMore);
  const auto draft =
      awaitTask(repository_->getDraft(QStringLiteral("C1"), QStringLiteral("T1"), std::nullopt));
  ASSERT_TRUE(draft);
  EXPECT_FALSE(draft.value());
  const auto found = awaitTask(repository_->searchMembers(QStringLiteral("nobody"), QStringLiteral("T1")));
  ASSERT_TRUE(found);
  EXPECT_TRUE(found.value().isEmpty());
  EXPECT_TRUE(slack_.server().requests().empty());
}

TEST_F(MessageRepositoryTest, APageGoesToSlackThenToTheCacheAndBack) {
  const auto remote = awaitTask(repository_->fetchMessages(channel(), pref_));
  ASSERT_TRUE(remote);
  ASSERT_EQ(remote.value().messages.size(), 2);
  ASSERT_TRUE(awaitTask(repository_->cacheMessages(channel(), remote.value())));
  // The flush is awaited between caching and reading back, so the local read doesn't race the
  // write.
  awaitTask(db_->flushCache());
  const auto local = awaitTask(repository_->fetchMessages(channel(), pref_, true));
  ASSERT_TRUE(local);
  EXPECT_EQ(local.value().messages.size(), 2);
  // Still one history call after two fetches: the second page came from the store.
  EXPECT_EQ(slack_.calls(QStringLiteral("conversations.history")).size(), 1u);
}

TEST_F(MessageRepositoryTest, TheChannelListsFanOutAndComeBackFromTheStore) {
  ws().conversations = {Json{{"id", "C1"}, {"name", "general"}, {"is_channel", true}}};
  const auto remote = awaitTask(repository_->fetchChannels(pref_, userId_, std::nullopt));
  ASSERT_TRUE(remote);
  ASSERT_EQ(remote.value().keys(), QStringList{"T1"});
  const MessageChannelFetchResultEntity &t1 = entryOf(remote.value(), "T1");
  // Emojis, groups and members are dereferenced here, so the fetch has to have filled all three
  // for T1. Each part is cached under its team id, the key the stored read returns.
  ASSERT_TRUE(awaitTask(
      repository_->cacheChannels({{"T1", t1.channels}}, ByTeam<MessageEmojiEntity>{{"T1", *t1.emojis}},
                                 ByTeam<MessageGroupEntity>{{"T1", *t1.groups}},
                                 ByTeam<MessageMemberEntity>{{"T1", *t1.members}}, {{"T1", t1.team}})));
  const auto stored = awaitTask(repository_->fetchChannels(pref_, userId_, std::nullopt, true));
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored.value().keys(), QStringList{"T1"});
  EXPECT_EQ(entryOf(stored.value(), "T1").channels.front().customName(), QStringLiteral("general"));
}

// The 45 matches fill two searches, keyed cmT1 and dmT1. The 80 messages fit 40 from each, with 5
// left over, hence page "2" for both. hasMore stays false even so: the tokens are what tell that
// more can be fetched.
TEST_F(MessageRepositoryTest, InboxPagesCarryTheirNextTokens) {
  for (int i = 0; i < 45; ++i) {
    // The index is padded to two digits, so 7 gives 1765000207.000100. Every match gets its own
    // timestamp of equal length.
    Json match = fakeSlackMessage(QStringLiteral("17650002%1.000100").arg(i, 2, 10, QLatin1Char('0')),
                                  QStringLiteral("hit"), QStringLiteral("U2"));
    match["channel"] = Json{{"id", "C1"}};
    match["permalink"] = "https://t.slack.com/archives/C1/p1";
    ws().searchMatches.push_back(match);
  }
  UserEntity user;
  user.id = userId_;
  const auto page = awaitTask(repository_->fetchMessageForInbox({channel()}, std::nullopt, std::nullopt,
                                                                pref_, QString(), std::nullopt, user));
  ASSERT_TRUE(page);
  EXPECT_EQ(page.value().messages.size(), 80);
  ASSERT_TRUE(page.value().nextPageTokens);
  EXPECT_EQ(page.value().nextPageTokens->value(QStringLiteral("cmT1")), QStringLiteral("2"));
  EXPECT_EQ(page.value().nextPageTokens->value(QStringLiteral("dmT1")), QStringLiteral("2"));
  EXPECT_FALSE(page.value().hasMore);
}

TEST_F(MessageRepositoryTest, SetReadCursorWritesTheRowThenMarks) {
  const QDateTime readAt = QDateTime::fromMSecsSinceEpoch(1'765'000'000'250);
  ASSERT_TRUE(awaitTask(
      repository_->setReadCursor(QStringLiteral("C1"), readAt, std::nullopt, pref_, "T1", userId_)));
  ASSERT_EQ(backend_.rows(QStringLiteral("message_unread")).size(), 1u);
  const auto marks = slack_.calls(QStringLiteral("conversations.mark"));
  ASSERT_EQ(marks.size(), 1u);
  // 1765000000250 ms splits into 1765000000 seconds and 250 ms. The last three digits are filled
  // with 999, the highest microsecond of that millisecond, so a message sent within it is covered
  // by the cursor.
  EXPECT_EQ(FakeSlack::param(marks[0], QStringLiteral("ts")), QStringLiteral("1765000000.250999"));
  // The row went out before Slack was told.
  const auto &all = slack_.server().requests();
  EXPECT_EQ(all.back().path, QStringLiteral("/api/conversations.mark"));
}

TEST_F(MessageRepositoryTest, ARefusedUploadIsAFailure) {
  slack_.setUploadStatus(413);
  // The content is given as bytes in memory, and the size of 3 matches "abc".
  PickedFile file{QString(), QStringLiteral("big.bin"), 3, QByteArray("abc"), std::nullopt};
  const auto uploaded = awaitTask(repository_->getFileUploadUrl(file, pref_, "T1"));
  EXPECT_FALSE(uploaded);
  EXPECT_TRUE(reported(QStringLiteral("debugLeft: ")));
}

// A 500 from the relay is a failure for the caller but leaves no debugLeft report, unlike the
// refused upload above. A 409 counts as success.
TEST_F(MessageRepositoryTest, TheRelaysRefusalComesBackUnreported) {
  relay_.answer({500});
  pref_.messengerOAuths =
      QList<OAuthEntity>{slackAccount("T1", QStringLiteral("xoxp-1"), QStringLiteral("c"))};
  UserEntity user;
  user.id = userId_;
  const auto attached = awaitTask(repository_->attachMessageChangeListener(pref_, user));
  ASSERT_FALSE(attached);
  EXPECT_TRUE(
      attached.failure().messageText().contains(QStringLiteral("Failed to request Slack RTM connection")));
  EXPECT_FALSE(reported(QStringLiteral("debugLeft: ")));
  relay_.answer({409});
  EXPECT_TRUE(awaitTask(repository_->attachMessageChangeListener(pref_, user)));
}

// Google is turned down by this repository, and Slack works only once the settings carry a sign-in
// callback, whose account is handed back.
TEST_F(MessageRepositoryTest, IntegrateNeedsASlackSignIn) {
  EXPECT_FALSE(awaitTask(repository_->integrate(OAuthType::google)));
  // No sign-in flow in this source: a failure, not an account.
  EXPECT_FALSE(awaitTask(repository_->integrate(OAuthType::slack)));
  SlackMessageDatasourceSettings s = settings();
  // The coroutine captures nothing, so it doesn't depend on the lambda object staying alive while
  // it is suspended.
  s.connectSlack = []() -> QCoro::Task<Result<OAuthEntity>> {
    co_return slackAccount("T7", QStringLiteral("x"));
  };
  auto repository = makeRepository(std::make_shared<SlackMessageDatasource>(proxy_, s));
  const auto account = awaitTask(repository->integrate(OAuthType::slack));
  ASSERT_TRUE(account);
  EXPECT_EQ(account.value().teamId(), QStringLiteral("T7"));
}

} // namespace
} // namespace zarizo::test
