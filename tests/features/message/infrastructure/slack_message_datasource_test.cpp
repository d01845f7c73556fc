/*
 * Runs the Slack datasource against the fakes of the shared fixture and checks both sides of each
 * call: what is sent and what the caller gets back. A test usually prepares the fake workspace or
 * scripts one answer, awaits a source_ method, then inspects the requests recorded by the fake
 * Slack, relay or backend. The tests cover request forms, paging, rate limits, refusals, inbox
 * search, uploads, the read cursor, the relay and channel lists. Much of the value lies in the
 * negative checks: requests that must not be made, and credentials or texts that must not travel.
 */
#include "chat_source_fixture.h"

#include <functional>

namespace zarizo::test {
namespace {

class SlackSourceTest : public ChatSourceTest {
public:
  SlackSourceTest() {
    // The history runs from oldest to newest, and the third message is a reply to the first. Tests
    // rely on this to see that a conversation page leaves the reply out while the thread read
    // includes it.
    ws().history[QStringLiteral("C1")] = {
        fakeSlackMessage(QStringLiteral("1765000001.000100"), QStringLiteral("first")),
        fakeSlackMessage(QStringLiteral("1765000002.000100"), QStringLiteral("second"), QStringLiteral("U2")),
        fakeSlackMessage(QStringLiteral("1765000003.000100"), QStringLiteral("reply"), QStringLiteral("U2"),
                         QStringLiteral("1765000001.000100")),
        fakeSlackMessage(QStringLiteral("1765000004.000100"), QStringLiteral("third")),
    };
    // U2 is the one member put into this list. Tests use U404 for an id that the workspace does
    // not know.
    ws().members = {Json{{"id", "U2"}, {"name", "bea"}, {"profile", {{"display_name", "Bea"}}}}};
    ws().groups = {
        Json{{"id", "S1"}, {"handle", "devs"}, {"name", "Developers"}, {"users", Json::array({"U2"})}}};
    ws().emoji = Json{{"party", "https://emoji.example/party.png"}, {"yay", "alias:party"}};
    ws().conversationMembers[QStringLiteral("G1")] = {QStringLiteral("U0ME"), QStringLiteral("U2")};
  }

  // The author is U0ME, the same id that the fixture's channels carry as their own user.
  MessageEntity ownMessage(const QString &ts, const QString &text) {
    SlackMessageEntity m;
    m.ts = ts;
    m.text = text;
    m.user = QStringLiteral("U0ME");
    return MessageEntity(m);
  }
};

// One source call and the single request it must cause. The params are the complete set: the test
// compares their number too, so a parameter added to the source has to be added here.
struct FormCase {
  const char *name;
  std::function<void(SlackSourceTest &)> run;
  const char *method;
  QByteArray httpMethod;
  QByteArray contentType;
  std::map<QString, QString> params;
};

class SlackFormTest : public SlackSourceTest {};

const QString C1 = QStringLiteral("C1");
const QString T1 = QStringLiteral("T1");

// The table records which methods go out as a POST with JSON and which as a GET with query
// parameters. The lambdas take the fixture as an argument, so the list can be built without one.
std::vector<FormCase> formCases() {
  return {
      {"history",
       [](SlackSourceTest &t) {
         // A page without a cursor sends no cursor parameter at all, rather than an empty one.
         awaitTask(t.source_->fetchMessages(t.channel(), std::nullopt, t.pref_, std::nullopt));
       },
       "conversations.history",
       "POST",
       "application/json",
       {{"channel", "C1"}, {"limit", "40"}, {"include_all_metadata", "true"}}},
      {"historyWithCursor",
       [](SlackSourceTest &t) {
         awaitTask(t.source_->fetchMessages(t.channel(), QStringLiteral("abc"), t.pref_, std::nullopt));
       },
       "conversations.history",
       "POST",
       "application/json",
       {{"channel", "C1"}, {"limit", "40"}, {"include_all_metadata", "true"}, {"cursor", "abc"}}},
      {"replies",
       [](SlackSourceTest &t) {
         // The thread's parent goes out under the name "ts", while posting into a thread uses
         // "thread_ts" for the same value.
         awaitTask(t.source_->fetchReplies(t.channel(), std::nullopt, QStringLiteral("1765000001.000100"),
                                           t.pref_));
       },
       "conversations.replies",
       "GET",
       "application/x-www-form-urlencoded",
       {{"channel", "C1"}, {"ts", "1765000001.000100"}, {"limit", "40"}}},
      {"post",
       [](SlackSourceTest &t) {
         // The message's own ts, "1.0", is not among the expected parameters: Slack assigns the ts
         // of a new message. The last argument names the thread to post into.
         awaitTask(t.source_->postMessage(t.channel(), false,
                                          t.ownMessage(QStringLiteral("1.0"), QStringLiteral("hi")), t.pref_,
                                          QStringLiteral("1765000001.000100")));
       },
       "chat.postMessage",
       "POST",
       "application/json",
       {{"channel", "C1"}, {"text", "hi"}, {"thread_ts", "1765000001.000100"}}},
      {"edit",
       [](SlackSourceTest &t) {
         // With the edit flag set, the message's ts does travel, since it selects the message to
         // change, and the method becomes chat.update.
         awaitTask(t.source_->postMessage(
             t.channel(), true, t.ownMessage(QStringLiteral("1765000001.000100"), QStringLiteral("fixed")),
             t.pref_, std::nullopt));
       },
       "chat.update",
       "POST",
       "application/json",
       {{"channel", "C1"}, {"text", "fixed"}, {"ts", "1765000001.000100"}}},
      {"addReaction",
       [](SlackSourceTest &t) {
         // Here the message's ts is sent as "timestamp", unlike the "ts" that deleting uses.
         awaitTask(t.source_->addReaction(C1, QStringLiteral("tada"), QStringLiteral("1765000002.000100"),
                                          t.pref_, T1));
       },
       "reactions.add",
       "POST",
       "application/json",
       {{"channel", "C1"}, {"name", "tada"}, {"timestamp", "1765000002.000100"}}},
      {"removeReaction",
       [](SlackSourceTest &t) {
         awaitTask(t.source_->removeReaction(C1, QStringLiteral("tada"), QStringLiteral("1765000002.000100"),
                                             t.pref_, T1));
       },
       "reactions.remove",
       "POST",
       "application/json",
       {{"channel", "C1"}, {"name", "tada"}, {"timestamp", "1765000002.000100"}}},
      {"delete",
       [](SlackSourceTest &t) {
         awaitTask(t.source_->deleteMessage(C1, QStringLiteral("1765000004.000100"), t.pref_, T1));
       },
       "chat.delete",
       "POST",
       "application/json",
       {{"channel", "C1"}, {"ts", "1765000004.000100"}}},
      {"member",
       [](SlackSourceTest &t) { awaitTask(t.source_->fetchMembers(t.pref_, T1, {QStringLiteral("U2")})); },
       "users.info",
       "GET",
       "application/x-www-form-urlencoded",
       {{"user", "U2"}}},
      {"groups",
       [](SlackSourceTest &t) { awaitTask(t.source_->fetchGroups({}, t.pref_, T1)); },
       "usergroups.list",
       "GET",
       "application/x-www-form-urlencoded",
       {{"include_users", "true"}}},
      {"emojis",
       [](SlackSourceTest &t) { awaitTask(t.source_->fetchEmojis({}, t.pref_, T1)); },
       "emoji.list",
       "GET",
       "application/x-www-form-urlencoded",
       {}},
      {"groupDmMembers",
       [](SlackSourceTest &t) {
         // Group conversations are asked for one at a time: one id gives one request, which has a
         // limit of 15 members.
         awaitTask(t.source_->fetchMemberIdsFromMpimIds({QStringLiteral("G1")}, t.pref_, T1));
       },
       "conversations.members",
       "GET",
       "application/x-www-form-urlencoded",
       {{"channel", "G1"}, {"limit", "15"}}},
  };
}

TEST_F(SlackFormTest, EveryMethodIsSentInItsForm) {
  for (const FormCase &c : formCases()) {
    SCOPED_TRACE(c.name);
    // All cases run in one test against one fake, so the earlier requests are dropped before each.
    // The workspace itself is not reset, so changes made by one case are still there for the next.
    slack_.server().clearRequests();
    c.run(*this);
    const auto calls = slack_.calls(QString::fromLatin1(c.method));
    // Exactly one call is required, which would also catch a silent retry or a second page being
    // fetched. It is an ASSERT because front() below needs an element.
    ASSERT_EQ(calls.size(), 1u);
    const FakeRequest &r = calls.front();
    EXPECT_EQ(r.method, c.httpMethod);
    EXPECT_TRUE(r.header("content-type").startsWith(c.contentType)) << r.header("content-type").constData();
    EXPECT_EQ(r.header("authorization"), "Bearer xoxp-1");
    for (const auto &[key, value] : c.params)
      EXPECT_EQ(FakeSlack::param(r, key), value) << key.toStdString();
    // Nothing else is sent: optional parameters stay out.
    if (r.method == "GET") {
      // Each expected parameter was found above, so an equal count means that there are no others.
      // For a POST the same is done with the fields of the body.
      EXPECT_EQ(r.query.queryItems().size(), int(c.params.size()));
    } else {
      EXPECT_EQ(json::parse(r.body).size(), c.params.size());
    }
  }
}

TEST_F(SlackFormTest, ABrowserAccountAlsoSendsItsCookieToSlackOnly) {
  pref_.messengerOAuths =
      QList<OAuthEntity>{slackAccount(T1, QStringLiteral("xoxp-1"), QStringLiteral("cookie-secret"))};
  awaitTask(source_->fetchEmojis({}, pref_, T1));
  ASSERT_EQ(slack_.calls(QStringLiteral("emoji.list")).size(), 1u);
  // The stored value is the bare cookie content; the source puts "d=" in front, the name Slack's
  // browser session cookie has.
  EXPECT_EQ(slack_.calls(QStringLiteral("emoji.list")).front().header("cookie"), "d=cookie-secret");
}

// The account is looked up before anything is sent. Both a workspace that is not in the list and
// preferences without accounts end in the same error, and the server has seen no request.
TEST_F(SlackSourceTest, AnUnknownWorkspaceSendsNothing) {
  EXPECT_EQ(errorOf(source_->deleteMessage(C1, QStringLiteral("1"), pref_, QStringLiteral("T9"))),
            QStringLiteral("oAuth not exists"));
  LocalPrefEntity none;
  EXPECT_EQ(errorOf(source_->fetchMessages(channel(), std::nullopt, none, std::nullopt)),
            QStringLiteral("oAuth not exists"));
  EXPECT_TRUE(slack_.server().requests().empty());
}

TEST_F(SlackSourceTest, AHistoryPageComesNewestFirstWithItsCursor) {
  // The oldest message is appended last, so the fake's list is no longer in time order. The
  // expected first entry therefore depends on the ts values and not on the position in the list.
  ws().history[C1].push_back(fakeSlackMessage(QStringLiteral("1765000000.000100"), QStringLiteral("zeroth")));
  // 4 top-level messages and a reply; 40 per page means one page.
  const MessageFetchResultEntity page =
      awaitTask(source_->fetchMessages(channel(), std::nullopt, pref_, std::nullopt));
  ASSERT_EQ(page.messages.size(), 4);
  EXPECT_EQ(page.messages.front().payload().ts, QStringLiteral("1765000004.000100"));
  EXPECT_FALSE(page.hasMore);
  // With nothing further to read, the cursor is absent and not an empty string that a caller might
  // send back.
  EXPECT_FALSE(page.nextCursor);
  EXPECT_EQ(page.isRateLimited, false);
}

// A page around a message is put together from two requests: one from the target onwards to newer
// messages, one backwards from it. The cursor passed in has no meaning in this mode and must not
// be sent.
TEST_F(SlackSourceTest, APageAroundATargetJoinsBothHalvesOnce) {
  const MessageFetchResultEntity page = awaitTask(source_->fetchMessages(
      channel(), QStringLiteral("ignored"), pref_, QStringLiteral("1765000002.000100")));
  const auto calls = slack_.calls(QStringLiteral("conversations.history"));
  ASSERT_EQ(calls.size(), 2u);
  // The first request starts at the target and includes it, so the target is found even when
  // nothing newer exists.
  EXPECT_EQ(FakeSlack::param(calls[0], QStringLiteral("oldest")), QStringLiteral("1765000002.000100"));
  EXPECT_EQ(FakeSlack::param(calls[0], QStringLiteral("inclusive")), QStringLiteral("true"));
  EXPECT_EQ(FakeSlack::param(calls[1], QStringLiteral("latest")), QStringLiteral("1765000002.000100"));
  EXPECT_FALSE(FakeSlack::param(calls[0], QStringLiteral("cursor")));
  QStringList ts;
  for (const MessageEntity &m : page.messages)
    ts << *m.payload().ts;
  // The target stands in the middle once, with newer messages before it and older ones after, the
  // same newest-first order as an ordinary page. The reply between them in time is left out.
  EXPECT_EQ(ts, QStringList({"1765000004.000100", "1765000002.000100", "1765000001.000100"}));
  EXPECT_EQ(page.hasRecent, false);
  EXPECT_FALSE(page.hasMore);
}

// Thread pages run from oldest to newest, the reverse of a conversation page. Code that shares
// handling between the two must not turn this one round.
TEST_F(SlackSourceTest, RepliesComeParentFirst) {
  const MessageFetchResultEntity page =
      awaitTask(source_->fetchReplies(channel(), std::nullopt, QStringLiteral("1765000001.000100"), pref_));
  ASSERT_EQ(page.messages.size(), 2);
  EXPECT_EQ(page.messages[0].payload().text, QStringLiteral("first"));
  EXPECT_EQ(page.messages[1].payload().text, QStringLiteral("reply"));
}

// A 429 (or the "ratelimited" error) brings no page: the read fails, so
// that no caller takes an empty last page for the conversation.
TEST_F(SlackSourceTest, ARateLimitedReadFails) {
  const struct {
    const char *name;
    const char *method;
    std::function<QCoro::Task<MessageFetchResultEntity>()> read;
  } cases[] = {
      {"newest page", "conversations.history",
       [this] { return source_->fetchMessages(channel(), std::nullopt, pref_, std::nullopt); }},
      {"older page", "conversations.history",
       [this] { return source_->fetchMessages(channel(), QStringLiteral("older"), pref_, std::nullopt); }},
      {"page around a message", "conversations.history",
       [this] {
         return source_->fetchMessages(channel(), std::nullopt, pref_, QStringLiteral("1765000002.000100"));
       }},
      {"thread", "conversations.replies",
       [this] {
         return source_->fetchReplies(channel(), std::nullopt, QStringLiteral("1765000001.000100"), pref_);
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // A single limited answer is enough to end the read with SlackRateLimited. Page reads thus do
    // not wait and retry as member lookups do. The limit is set anew for each case, as the
    // previous one has been used up.
    slack_.rateLimit(QString::fromLatin1(c.method), 1, 30);
    EXPECT_THROW(awaitTask(c.read()), SlackRateLimited);
  }
}

TEST_F(SlackSourceTest, AMemberLookupWaitsOutA429ThenReadsTheMember) {
  // The three calls are the refused one for U2, its repetition and one for U404. The refusal is
  // shown to the user once, and the unknown member is left out without failing the lookup.
  slack_.rateLimit(QStringLiteral("users.info"), 1, 0);
  const QList<MessageMemberEntity> members =
      awaitTask(source_->fetchMembers(pref_, T1, {QStringLiteral("U2"), QStringLiteral("U404")}));
  ASSERT_EQ(members.size(), 1);
  EXPECT_EQ(members.front().id(), QStringLiteral("U2"));
  EXPECT_EQ(slack_.calls(QStringLiteral("users.info")).size(), 3u);
  EXPECT_EQ(toasts_, 1);
}

// Each answer is wrong in a different way, and the error text must point at the cause: a body that
// is not JSON, a page without "has_more", and an answer without "ok". Scripted answers serve one
// call each.
TEST_F(SlackSourceTest, BrokenAnswersAreErrors) {
  slack_.scriptOnce(QStringLiteral("conversations.history"),
                    FakeResponse::text("<html>bad gateway</html>", 502));
  EXPECT_TRUE(
      errorOf(source_->fetchMessages(channel(), std::nullopt, pref_, std::nullopt)).contains("not JSON"));
  // A history refusal is well-formed JSON but holds no page. It must raise an error here, since an
  // empty page would look like a conversation without messages.
  slack_.scriptOnce(QStringLiteral("conversations.history"),
                    FakeResponse::json(R"({"ok":false,"error":"channel_not_found"})"));
  EXPECT_TRUE(
      errorOf(source_->fetchMessages(channel(), std::nullopt, pref_, std::nullopt)).contains("has_more"));
  slack_.scriptOnce(QStringLiteral("reactions.add"), FakeResponse::json(R"({"error":"weird"})"));
  EXPECT_TRUE(
      errorOf(source_->addReaction(C1, QStringLiteral("x"), QStringLiteral("1"), pref_, T1)).contains("ok"));
}

TEST_F(SlackSourceTest, ASlackRefusalIsFalseNotAnError) {
  // Three kinds of refusal follow: removing a reaction that is not there, adding one that is
  // already there, and deleting another user's message. The successful add in between is needed to
  // make the second add a duplicate.
  EXPECT_FALSE(awaitTask(
      source_->removeReaction(C1, QStringLiteral("nope"), QStringLiteral("1765000002.000100"), pref_, T1)));
  EXPECT_TRUE(awaitTask(
      source_->addReaction(C1, QStringLiteral("tada"), QStringLiteral("1765000002.000100"), pref_, T1)));
  EXPECT_FALSE(awaitTask(
      source_->addReaction(C1, QStringLiteral("tada"), QStringLiteral("1765000002.000100"), pref_, T1)));
  // Someone else's message: Slack refuses, and the grant stays healthy.
  EXPECT_FALSE(awaitTask(source_->deleteMessage(C1, QStringLiteral("1765000002.000100"), pref_, T1)));
  ASSERT_FALSE(grants_.empty());
  // A refused action says nothing about the token. The last entry reported for the grant must
  // therefore not mark it as broken, or the user would be asked to sign in again without need.
  EXPECT_FALSE(grants_.back().second);
}

TEST_F(SlackSourceTest, ARefusedEditFails) {
  // Unlike reactions and deletions, which answer false, posting returns a message and has no value
  // for a refusal, so it throws. The message being edited belongs to U2.
  EXPECT_FALSE(errorOf(source_->postMessage(
                           channel(), true,
                           ownMessage(QStringLiteral("1765000002.000100"), QStringLiteral("mine now")), pref_,
                           std::nullopt))
                   .isEmpty());
}

TEST_F(SlackSourceTest, TypedMarkupIsSentEscaped) {
  // The HTML stands for the typed text "<!channel> & co". Slack reads an unescaped <!channel> as a
  // call to everyone in the channel, so the characters must reach it in escaped form.
  SlackMessageFromHtmlArgs args{channel(), QStringLiteral("<p>&lt;!channel&gt; &amp; co</p>"),
                                QStringLiteral("U0ME")};
  const MessageEntity typed = MessageEntity::fromHtml(args);
  const MessageEntity posted = awaitTask(source_->postMessage(channel(), false, typed, pref_, std::nullopt));
  const FakeRequest r = slack_.calls(QStringLiteral("chat.postMessage")).front();
  EXPECT_EQ(FakeSlack::param(r, QStringLiteral("text")), QStringLiteral("&lt;!channel&gt; &amp; co"));
  // Blocks travel as JSON text without nulls.
  const std::optional<QString> blocks = FakeSlack::param(r, QStringLiteral("blocks"));
  // The blocks parameter is a string that itself holds JSON, hence the second parse. It must be an
  // array.
  ASSERT_TRUE(blocks);
  EXPECT_FALSE(blocks->contains(QStringLiteral("null")));
  EXPECT_TRUE(json::parse(blocks->toUtf8()).is_array());
  EXPECT_EQ(posted.payload().text, QStringLiteral("&lt;!channel&gt; &amp; co"));
}

TEST_F(SlackSourceTest, ReportsCarryIdsAndCodesButNoNamesTextsOrSecrets) {
  // The forbidden words are planted on purpose: "secret" in this message, "general" in the
  // channel's name and "xoxp" in the token. The loop below looks for these three.
  ws().history[C1].push_back(
      fakeSlackMessage(QStringLiteral("1765000009.000100"), QStringLiteral("secret plans")));
  awaitTask(source_->fetchMessages(channel(), std::nullopt, pref_, std::nullopt));
  slack_.scriptOnce(QStringLiteral("conversations.history"),
                    FakeResponse::json(R"({"ok":false,"error":"ratelimited"})", 429));
  // A rate-limited read fails (the page shown stays); what was reported on
  // the way holds no names, texts or secrets either.
  EXPECT_ANY_THROW(awaitTask(source_->fetchMessages(channel(), std::nullopt, pref_, std::nullopt)));
  // Without this check the loop would pass on an empty list and prove nothing.
  ASSERT_FALSE(reports_.empty());
  for (const QString &r : reports_) {
    EXPECT_TRUE(r.contains(C1)) << r.toStdString();
    EXPECT_FALSE(r.contains(QStringLiteral("secret"))) << r.toStdString();
    EXPECT_FALSE(r.contains(QStringLiteral("general"))) << r.toStdString();
    EXPECT_FALSE(r.contains(QStringLiteral("xoxp"))) << r.toStdString();
  }
}

// ---- inbox search -------------------------------------------------------------

struct InboxCase {
  const char *name;
  QString query;
  std::optional<MessageInboxFilterType> dmFilter;
  std::optional<MessageInboxFilterType> channelFilter;
  // Without a map, the searches that the filters allow start at their first page. With one, just
  // the searches named in it run: "dmT1" is the direct-message search of workspace T1.
  std::optional<QMap<QString, QString>> pageTokens;
  // Expected searches (query, page) in order.
  std::vector<std::pair<QString, std::optional<QString>>> searches;
};

TEST_F(SlackSourceTest, InboxQueriesFollowTheFilters) {
  // The second workspace has its own token and its own channel C9, so the test can tell whose
  // search a request belongs to and see that channel ids do not cross over.
  slack_.addWorkspace(QStringLiteral("T2"), QStringLiteral("xoxp-2"));
  pref_.messengerOAuths->append(slackAccount(QStringLiteral("T2"), QStringLiteral("xoxp-2")));
  const QList<MessageChannelEntity> channels{channel(), slackChannel(QStringLiteral("D1"), T1, false),
                                             slackChannel(QStringLiteral("C9"), QStringLiteral("T2"))};
  // The queries below name the 9th for a time on the 10th. As "after:" leaves out the day it
  // names, the day before is needed to keep the 10th itself in the results.
  const QDateTime after(QDate(2026, 3, 10), QTime(12, 0));
  // The queries are compared character by character, including the double spaces that empty parts
  // leave behind. A typed text runs both searches even when both filters are "none". Without a
  // text, "none" skips its search, and a missing filter means mentions for channels but all
  // messages for direct messages.
  const std::vector<InboxCase> cases = {
      {"textSearchIgnoresFilters",
       QStringLiteral("q"),
       MessageInboxFilterType::none,
       MessageInboxFilterType::none,
       std::nullopt,
       {{QStringLiteral("q after:2026-03-09 in:<#C1> -is:dm"), std::nullopt},
        {QStringLiteral("q after:2026-03-09  is:dm"), std::nullopt}}},
      {"mentionsInDmsOnly",
       QString(),
       MessageInboxFilterType::mentions,
       MessageInboxFilterType::none,
       std::nullopt,
       {{QStringLiteral("<@U0ME>  after:2026-03-09  -from:me is:dm"), std::nullopt}}},
      {"noFiltersStored",
       QString(),
       std::nullopt,
       std::nullopt,
       std::nullopt,
       {{QStringLiteral("<@U0ME>  after:2026-03-09 in:<#C1> -from:me -is:dm"), std::nullopt},
        {QStringLiteral(" after:2026-03-09   -from:me is:dm"), std::nullopt}}},
      {"onlyTheSearchWithAPageToken",
       QString(),
       std::nullopt,
       std::nullopt,
       QMap<QString, QString>{{QStringLiteral("dmT1"), QStringLiteral("3")}},
       {{QStringLiteral(" after:2026-03-09   -from:me is:dm"), QStringLiteral("3")}}},
  };
  for (const InboxCase &c : cases) {
    SCOPED_TRACE(c.name);
    slack_.server().clearRequests();
    UserEntity user;
    user.id = userId_;
    // Filters are stored per account under the team id followed directly by the account's email.
    const QString key = T1 + QStringLiteral("me@example.com");
    // A filter that the case leaves out is not stored at all, which is a different input from
    // "none": the defaults apply.
    if (c.dmFilter)
      user.messageDmInboxFilterTypes = QMap<QString, MessageInboxFilterType>{{key, *c.dmFilter}};
    if (c.channelFilter)
      user.messageChannelInboxFilterTypes = QMap<QString, MessageInboxFilterType>{{key, *c.channelFilter}};
    // Only T1 is checked here: T2 runs its own searches after.
    awaitTask(
        source_->fetchMessageForInbox(channels, std::nullopt, c.pageTokens, pref_, c.query, after, user));
    // The recorded calls may include those of T2, so they are sorted out by token. The order is
    // kept, because the channel search must come before the one for direct messages.
    std::vector<std::pair<QString, std::optional<QString>>> seen;
    for (const FakeRequest &r : slack_.calls(QStringLiteral("search.messages")))
      if (r.header("authorization") == "Bearer xoxp-1")
        seen.push_back(
            {*FakeSlack::param(r, QStringLiteral("query")), FakeSlack::param(r, QStringLiteral("page"))});
    EXPECT_EQ(seen, c.searches);
    for (const FakeRequest &r : slack_.calls(QStringLiteral("search.messages"))) {
      EXPECT_EQ(FakeSlack::param(r, QStringLiteral("count")), QStringLiteral("40"));
      EXPECT_EQ(FakeSlack::param(r, QStringLiteral("sort")), QStringLiteral("timestamp"));
      // Each workspace's query names its own channels only.
      const QString q = *FakeSlack::param(r, QStringLiteral("query"));
      // The channel ids C1 and C9 each exist in one workspace, so finding either in the other's
      // query would mean that the list was not split by team.
      if (r.header("authorization") == "Bearer xoxp-1")
        EXPECT_FALSE(q.contains(QStringLiteral("C9")));
      else
        EXPECT_FALSE(q.contains(QStringLiteral("C1")));
    }
  }
}

TEST_F(SlackSourceTest, InboxMatchesBecomeMessagesWithTheirNextPage) {
  // Forty results make a page, so 41 matches give one full page and a second with a single
  // message.
  for (int i = 0; i < 41; ++i) {
    // The running number fills two digits, from 1765000100 for the first match to 1765000140 for
    // the last, so all have the same length.
    Json match = fakeSlackMessage(QStringLiteral("17650001%1.000100").arg(i, 2, 10, QLatin1Char('0')),
                                  QStringLiteral("hit %1").arg(i), QStringLiteral("U2"));
    match["channel"] = Json{{"id", "C1"}, {"name", "general"}};
    // Only the first match has a thread in its permalink. The expected threadTs has to come from
    // there, as the match is built without one.
    match["permalink"] = i == 0 ? "https://t.slack.com/archives/C1/p1?thread_ts=1765000001.000100&cid=C1"
                                : "https://t.slack.com/archives/C1/p1";
    ws().searchMatches.push_back(match);
  }
  UserEntity user;
  user.id = userId_;
  // The direct-message filter is "none", which leaves the channel search alone. The token map and
  // the counts below therefore depend on one search.
  user.messageDmInboxFilterTypes = QMap<QString, MessageInboxFilterType>{
      {T1 + QStringLiteral("me@example.com"), MessageInboxFilterType::none}};
  const MessageFetchResultEntity page = awaitTask(source_->fetchMessageForInbox(
      {channel()}, std::nullopt, std::nullopt, pref_, QString(), std::nullopt, user));
  ASSERT_EQ(page.messages.size(), 40);
  EXPECT_EQ(page.messages[0].payload().threadTs, QStringLiteral("1765000001.000100"));
  EXPECT_EQ(page.messages[0].payload().channel, C1);
  EXPECT_EQ(page.messages[0].payload().team, T1);
  EXPECT_FALSE(page.messages[1].payload().threadTs);
  // A message carries the token of the page that follows its own, so a caller holding a message
  // can tell whether there is more to load.
  EXPECT_EQ(page.messages[0].pageToken(), QStringLiteral("2"));
  EXPECT_EQ(page.nextCursor, QStringLiteral("2"));
  ASSERT_TRUE(page.nextPageTokens);
  EXPECT_EQ(page.nextPageTokens->value(QStringLiteral("cmT1")), QStringLiteral("2"));

  const MessageFetchResultEntity last = awaitTask(source_->fetchMessageForInbox(
      {channel()}, std::nullopt, QMap<QString, QString>{{QStringLiteral("cmT1"), QStringLiteral("2")}}, pref_,
      QString(), std::nullopt, user));
  ASSERT_EQ(last.messages.size(), 1);
  EXPECT_FALSE(last.messages[0].pageToken());
  EXPECT_FALSE(last.nextCursor);
  // A finished search keeps its key in the map with no value. That sets it apart from a search
  // that did not run, whose key would be missing.
  EXPECT_TRUE(last.nextPageTokens->contains(QStringLiteral("cmT1")));
  EXPECT_FALSE(last.nextPageTokens->value(QStringLiteral("cmT1")));
}

// ---- uploads ------------------------------------------------------------------

TEST_F(SlackSourceTest, AnUploadGoesToTheFileHostWithoutCredentials) {
  // The quotes in the name check that it is escaped where the multipart header needs it and yet
  // arrives unchanged as a title. The file has no path; its five bytes are held in memory.
  PickedFile file{QString(), QStringLiteral("notes \"v2\".txt"), 5, QByteArray("hello"), std::nullopt};
  const std::optional<MessageUploadingTempFileEntity> uploaded =
      awaitTask(source_->uploadFileToServer(file, pref_, T1));
  ASSERT_TRUE(uploaded);
  EXPECT_TRUE(uploaded->isSuccess.value_or(false));
  EXPECT_FALSE(uploaded->isUploading);
  // An upload takes three steps: ask Slack for an address, send the bytes there, and then complete
  // the upload for a channel. The first two belong to uploadFileToServer, the last to
  // postFilesToChannel.
  const auto ask = slack_.calls(QStringLiteral("files.getUploadURLExternal"));
  ASSERT_EQ(ask.size(), 1u);
  EXPECT_EQ(FakeSlack::param(ask[0], QStringLiteral("filename")), file.name);
  EXPECT_EQ(FakeSlack::param(ask[0], QStringLiteral("length")), QStringLiteral("5"));
  const auto uploads = slack_.uploads();
  ASSERT_EQ(uploads.size(), 1u);
  // The bytes go to a separate address that Slack hands out, so neither the token nor the cookie
  // may be sent along.
  EXPECT_TRUE(uploads[0].header("authorization").isEmpty());
  EXPECT_TRUE(uploads[0].header("cookie").isEmpty());
  EXPECT_TRUE(uploads[0].header("content-type").startsWith("multipart/form-data"));
  EXPECT_TRUE(uploads[0].body.contains("name=\"file\""));
  // No type was given with the file, so it is derived from the ending ".txt".
  EXPECT_TRUE(uploads[0].body.contains("Content-Type: text/plain"));
  EXPECT_TRUE(uploads[0].body.contains("hello"));

  // The second entry has no successful upload behind it. It must be dropped, so a list of two
  // files leads to one in the request and one in the answer.
  const QList<MessageFileEntity> shared = awaitTask(source_->postFilesToChannel(
      C1, {*uploaded, MessageUploadingTempFileEntity{file, false, std::nullopt, false}},
      ownMessage(QStringLiteral("1"), QStringLiteral("see attached")), pref_, T1, std::nullopt));
  ASSERT_EQ(shared.size(), 1);
  const FakeRequest done = slack_.calls(QStringLiteral("files.completeUploadExternal")).front();
  const Json files = json::parse(FakeSlack::param(done, QStringLiteral("files"))->toUtf8());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0]["title"], "notes \"v2\".txt");
  // The message's text goes along as the comment on the files, and no blocks are sent beside it.
  EXPECT_EQ(FakeSlack::param(done, QStringLiteral("initial_comment")), QStringLiteral("see attached"));
  EXPECT_FALSE(FakeSlack::param(done, QStringLiteral("blocks")));
}

TEST_F(SlackSourceTest, AnUnknownFileTypeTravelsAsPng) {
  // The name has no ending and the three bytes match no known format, so the fallback type is
  // used. The length is given because the bytes are raw data and not text.
  PickedFile file{QString(), QStringLiteral("blob"), 3, QByteArray("\x01\x02\x03", 3), std::nullopt};
  ASSERT_TRUE(awaitTask(source_->uploadFileToServer(file, pref_, T1)));
  EXPECT_TRUE(slack_.uploads().front().body.contains("Content-Type: image/png"));
}

TEST_F(SlackSourceTest, AForeignUploadAddressIsRefused) {
  // The first address has a foreign host, the second a Slack host over plain http. Neither is the
  // single upload origin that the fixture's settings allow.
  for (const QString &url : {QStringLiteral("https://files.example.net/upload"),
                             QStringLiteral("http://files.slack.com/upload")}) {
    slack_.setUploadUrl(url);
    PickedFile file{QString(), QStringLiteral("a.txt"), 1, QByteArray("a"), std::nullopt};
    EXPECT_TRUE(errorOf(source_->uploadFileToServer(file, pref_, T1)).contains(QStringLiteral("file host")));
  }
  // The refusal must come before the bytes are sent. An error raised after sending would pass the
  // check above and fail here.
  EXPECT_TRUE(slack_.uploads().empty());
}

TEST_F(SlackSourceTest, ARefusedUploadAnswersNothing) {
  // A failure at the file host gives an empty result, while a refused address throws. Callers have
  // to handle both.
  slack_.setUploadStatus(500);
  PickedFile file{QString(), QStringLiteral("a.txt"), 1, QByteArray("a"), std::nullopt};
  EXPECT_FALSE(awaitTask(source_->uploadFileToServer(file, pref_, T1)));
}

// ---- read cursor --------------------------------------------------------------

TEST_F(SlackSourceTest, ReadCursorWritesTheRowThenMarks) {
  struct Case {
    const char *name;
    std::optional<qint64> lastMessageMs;
    qint64 expectedRowMs;
  };
  const qint64 readMs = 1'765'000'000'500;
  // The row takes the later of the two times. With a last message 2000 ms after the read time it
  // holds the last message's time; with one 2000 ms earlier, or none, it holds the read time.
  const Case cases[] = {{"lastMessageLater", readMs + 2000, readMs + 2000},
                        {"lastMessageEarlier", readMs - 2000, readMs},
                        {"noLastMessage", std::nullopt, readMs}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    slack_.server().clearRequests();
    std::optional<QDateTime> last;
    if (c.lastMessageMs)
      last = QDateTime::fromMSecsSinceEpoch(*c.lastMessageMs);
    awaitTask(source_->setReadCursor(C1, QDateTime::fromMSecsSinceEpoch(readMs), last, pref_, T1, userId_));
    const auto rows = backend_.rows(QStringLiteral("message_unread"));
    // The cases share one row, because its id is made of user, team and conversation. The second
    // case moves the stored time back from the first, so the write replaces the value and does not
    // keep the larger one.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["id"], (userId_ + T1 + C1).toStdString());
    // The stored time is text, so it is read back into milliseconds. This also checks that no
    // fraction of a second is lost.
    EXPECT_EQ(json::utcIsoMsecs(rows[0]["last_message_user_read_at"].get<std::string>()), c.expectedRowMs);
    const auto marks = slack_.calls(QStringLiteral("conversations.mark"));
    ASSERT_EQ(marks.size(), 1u);
    // A time without its message's ts covers its whole millisecond: a
    // message at 500 ms has a ts of up to .500999.
    EXPECT_EQ(FakeSlack::param(marks[0], QStringLiteral("ts")), QStringLiteral("1765000000.500999"));
  }
}

TEST_F(SlackSourceTest, ReadCursorDoesNotMarkWhenTheRowFails) {
  // The backend's row is written first, and this one answer makes that write fail. If Slack were
  // marked all the same, its cursor would move ahead of the read state that the app's own lists
  // are built from.
  backend_.scriptOnce("POST", QStringLiteral("/rest/v1/message_unread"),
                      FakeResponse::json(R"({"message":"down"})", 503));
  EXPECT_FALSE(
      errorOf(source_->setReadCursor(C1, QDateTime::currentDateTime(), std::nullopt, pref_, T1, userId_))
          .isEmpty());
  EXPECT_TRUE(slack_.calls(QStringLiteral("conversations.mark")).empty());
}

// ---- relay --------------------------------------------------------------------

TEST_F(SlackSourceTest, TheRelayIsAskedPerBrowserWorkspace) {
  struct Case {
    const char *name;
    std::vector<int> statuses;
    std::size_t expectedConnects;
    bool fails;
  };
  // A 409 counts as success, as the relay already follows the workspace, so the second one is
  // still asked for. A 500 ends the run at once, which is why that case sees one request and not
  // two.
  const Case cases[] = {{"accepted", {200, 200}, 2, false},
                        {"alreadyFollowed", {409, 200}, 2, false},
                        {"refused", {500, 200}, 1, true}};
  UserEntity user;
  user.id = userId_;
  // Of the three accounts, the middle one has no cookie and is passed over. This leaves two
  // requests in a run without a failure.
  pref_.messengerOAuths =
      QList<OAuthEntity>{slackAccount(T1, QStringLiteral("xoxp-1"), QStringLiteral("c1")),
                         slackAccount(QStringLiteral("T5"), QStringLiteral("xoxb-app")),
                         slackAccount(QStringLiteral("T2"), QStringLiteral("xoxp-2"), QStringLiteral("c2"))};
  // The relay keeps its requests from case to case, so each case looks at those added since the
  // last: the total grows from 0 to 2, 4 and 5.
  std::size_t before = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    relay_.answer(c.statuses);
    const QString error = errorOf(source_->attachMessageChangeListener(pref_, user));
    EXPECT_EQ(!error.isEmpty(), c.fails) << error.toStdString();
    const auto connects = relay_.connects();
    ASSERT_EQ(connects.size() - before, c.expectedConnects);
    const FakeRequest &first = connects[before];
    // The signed-in user's own token, so the relay can check userId.
    EXPECT_EQ(first.header("authorization"), "Bearer " + BackendClient::instance()->accessToken().toUtf8());
    const Json body = json::parse(first.body);
    EXPECT_EQ(body["userId"], userId_.toStdString());
    EXPECT_EQ(body["workspaceId"], "T1");
    EXPECT_EQ(body["authorizationHeaders"]["Authorization"], "Bearer xoxp-1");
    // The workspace's own token and cookie travel in the body, because the relay needs them to
    // connect to Slack. The request's header belongs to the backend user instead.
    EXPECT_EQ(body["authorizationHeaders"]["cookie"], "d=c1");
    before = connects.size();
  }
}

TEST_F(SlackSourceTest, TheRelayIsOnlyReachedOverHttps) {
  SlackMessageDatasourceSettings s = settings();
  // The fake relay runs over plain http on this machine. With the exception turned off, its
  // address has to be refused as any other http address would be.
  s.relayAllowsLoopbackHttp = false;
  SlackMessageDatasource strict(proxy_, s);
  pref_.messengerOAuths =
      QList<OAuthEntity>{slackAccount(T1, QStringLiteral("xoxp-1"), QStringLiteral("c1"))};
  UserEntity user;
  user.id = userId_;
  // The account has a cookie and would be handed over, so the error comes from the address. That
  // no connection was made shows that the check precedes the sending of credentials.
  EXPECT_FALSE(errorOf(strict.attachMessageChangeListener(pref_, user)).isEmpty());
  EXPECT_TRUE(relay_.connects().empty());
  // App-authorized workspaces are not handed to the relay at all.
  pref_.messengerOAuths = QList<OAuthEntity>{slackAccount(T1, QStringLiteral("xoxp-1"))};
  awaitTask(strict.attachMessageChangeListener(pref_, user));
  EXPECT_TRUE(relay_.connects().empty());
}

// ---- channel lists ------------------------------------------------------------

TEST_F(SlackSourceTest, ChannelListsCarryTheSharedReadState) {
  // Six conversations go in and three come out. C2 is archived, G2 is not open, and D2 belongs to
  // a user whom Slack does not know, so there is no name to show for it.
  ws().conversations = {
      Json{{"id", "C1"}, {"name", "general"}, {"is_channel", true}, {"is_member", true}},
      Json{{"id", "C2"}, {"name", "old"}, {"is_channel", true}, {"is_archived", true}},
      Json{{"id", "D1"}, {"is_im", true}, {"user", "U2"}},
      Json{{"id", "D2"}, {"is_im", true}, {"user", "U404"}},
      Json{{"id", "G1"}, {"name", "mpdm-ann--bea--cy-1"}, {"is_mpim", true}, {"is_open", true}},
      Json{{"id", "G2"}, {"name", "mpdm-ann--bea-1"}, {"is_mpim", true}, {"is_open", false}},
  };
  // This replaces the members set in the constructor. One of the two ids is unknown, and the group
  // must still get its name.
  ws().conversationMembers[QStringLiteral("G1")] = {QStringLiteral("U2"), QStringLiteral("U404")};
  // Both conversations have their last message at 10:00:00.000, so the difference in the result
  // can come only from the read times seeded next.
  backend_.seedRows(QStringLiteral("message_channel_last"),
                    Json::array({Json{{"id", "l1"},
                                      {"channel_id", "C1"},
                                      {"team_id", "T1"},
                                      {"last_message_created_at", "2026-01-02T10:00:00.000Z"}},
                                 Json{{"id", "l2"},
                                      {"channel_id", "D1"},
                                      {"team_id", "T1"},
                                      {"last_message_created_at", "2026-01-02T10:00:00.000Z"}}}));
  // C1 was read one millisecond before its last message and D1 at exactly the same time. This pins
  // the limit: a message is unread when it is later than the read time, and equal times count as
  // read.
  backend_.seedRows(QStringLiteral("message_unread"),
                    Json::array({Json{{"id", "u1"},
                                      {"user_id", userId_.toStdString()},
                                      {"channel_id", "C1"},
                                      {"team_id", "T1"},
                                      {"last_message_user_read_at", "2026-01-02T09:59:59.999Z"}},
                                 Json{{"id", "u2"},
                                      {"user_id", userId_.toStdString()},
                                      {"channel_id", "D1"},
                                      {"team_id", "T1"},
                                      {"last_message_user_read_at", "2026-01-02T10:00:00.000Z"}}}));
  // A second workspace whose token Slack no longer takes: it is left out,
  // T1 still comes back.
  pref_.messengerOAuths->append(slackAccount(QStringLiteral("T2"), QStringLiteral("revoked")));
  const MessageChannelFetchMap lists = awaitTask(source_->fetchChannels(pref_, userId_, std::nullopt));
  ASSERT_EQ(lists.keys(), QStringList{T1});
  const MessageChannelFetchResultEntity &t1 = entryOf(lists, T1);
  QStringList ids;
  for (const MessageChannelEntity &c : t1.channels)
    ids << c.id();
  // The remaining conversations keep the order in which Slack listed them, and the checks by
  // position below depend on it.
  EXPECT_EQ(ids, QStringList({"C1", "D1", "G1"}));
  EXPECT_TRUE(t1.channels[0].hasUnreadMessage());
  EXPECT_FALSE(t1.channels[1].hasUnreadMessage());
  // A direct message has no name of its own, so it takes the display name of the other person,
  // here U2.
  EXPECT_EQ(t1.channels[1].customName(), QStringLiteral("Bea"));
  // The group's raw name is "mpdm-ann--bea--cy-1", from which the parts ann, bea and cy are taken.
  // "bea" is the name of the known member U2 and becomes "Bea"; the other two match nobody and are
  // shown with an "@".
  EXPECT_EQ(t1.channels[2].customName(), QStringLiteral("@ann, Bea, @cy"));
  EXPECT_EQ(t1.channels[0].meId(), QStringLiteral("U0ME"));
  EXPECT_EQ(t1.me.id(), QStringLiteral("U0ME"));
  EXPECT_EQ(t1.team.id(), T1);
  ASSERT_TRUE(t1.emojis);
  EXPECT_EQ(t1.emojis->size(), 2);
  // The group DM's members were looked up; the one Slack does not know is skipped.
  EXPECT_EQ(slack_.calls(QStringLiteral("conversations.members")).size(), 1u);
}

TEST_F(SlackSourceTest, EveryWorkspaceFailingFailsTheLoad) {
  // One failing workspace among several is left out, but when no workspace answers the load must
  // fail. An empty result would look like an account without conversations.
  pref_.messengerOAuths = QList<OAuthEntity>{slackAccount(T1, QStringLiteral("revoked"))};
  EXPECT_FALSE(errorOf(source_->fetchChannels(pref_, userId_, std::nullopt)).isEmpty());
  LocalPrefEntity none;
  // Having no accounts at all is not a failure: nothing was asked and so nothing failed. The two
  // situations must not be merged into one.
  EXPECT_TRUE(awaitTask(source_->fetchChannels(none, userId_, std::nullopt)).isEmpty());
}

} // namespace
} // namespace zarizo::test
