#include "features/common/api/page_walk.h"
#include "mail_source_fixture.h"

#include <QUrlQuery>

namespace zarizo::test {
namespace {

const QString a = QStringLiteral("a@gmail.com");
const QString b = QStringLiteral("b@gmail.com");

class GmailSourceTest : public MailSourceTest {
protected:
  GmailSourceTest() {
    FakeGmailAccount &box = providers_.gmail[a];
    box.messages << FakeMailProviders::gmailMessage("m1", "t1", {"INBOX", "UNREAD"})
                 << FakeMailProviders::gmailMessage("m2", "t1", {"INBOX"})
                 << FakeMailProviders::gmailMessage("m3", "t1", {"SENT"})
                 << FakeMailProviders::gmailMessage("m4", "t2", {"INBOX", "STARRED"});
    Json draft = Json::object();
    draft["id"] = "r-1";
    draft["message"] = FakeMailProviders::gmailMessage("m9", "t9", {"DRAFT"});
    box.drafts << draft;
    providers_.gmail[b].messages << FakeMailProviders::gmailMessage("n1", "u1", {"INBOX"});
  }

  // The labelIds each thread list asked for, by account order of the calls.
  QList<QStringList> listedLabelIds() const {
    QList<QStringList> out;
    for (const QString &call :
         providers_.callsStartingWith(QStringLiteral("GET /gmail/v1/users/me/threads?"))) {
      const QUrlQuery query(call.section(u'?', 1));
      out << query.allQueryItemValues(QStringLiteral("labelIds"));
    }
    return out;
  }
};

TEST_F(GmailSourceTest, EveryAccountAnswersAPageAndAFailedBatchMarksOnlyItsOwnPageRateLimited) {
  providers_.gmail[b].failBatch = true;
  const Result<MailPageMap> pages = awaitTask(gmailSource().fetchMailLists(query(QStringLiteral("INBOX"))));
  ASSERT_TRUE(pages.isRight());
  ASSERT_EQ(pages.value().keys(), (QStringList{a, b}));
  EXPECT_EQ(idsOf(pages.value()[a]), (QStringList{"m2", "m4"}));
  EXPECT_FALSE(pages.value()[a].isRateLimited.value_or(false));
  EXPECT_TRUE(pages.value()[b].messages.isEmpty());
  EXPECT_TRUE(pages.value()[b].isRateLimited.value_or(false));
  const MailEntity first = pages.value().value(a).messages.first();
  EXPECT_EQ(first.hostEmail(), a);
  EXPECT_EQ(first.threadId(), QStringLiteral("t1"));
  EXPECT_EQ(first.gmailThreads()->size(), 3);
}

struct LabelCase {
  const char *name;
  std::optional<QString> labelId;
  bool isInbox;
  std::optional<MailInboxFilterType> filter;
  QStringList specific;
  bool asked; // whether a thread list goes out for the account
  QStringList sentLabelIds;
  QStringList ids; // chosen message per thread
};

class GmailLabelIds : public GmailSourceTest, public ::testing::WithParamInterface<LabelCase> {};

TEST_P(GmailLabelIds, ListsTheLabelsAndStandsEachThreadForItsLastMatchingMessage) {
  const LabelCase &c = GetParam();
  MailListQuery q = query(c.labelId);
  q.isInbox = c.isInbox;
  q.email = a;
  if (c.filter)
    q.user.mailInboxFilterTypes = QMap<QString, MailInboxFilterType>{{a, *c.filter}};
  if (!c.specific.isEmpty())
    q.user.mailInboxFilterLabelIds = QMap<QString, QStringList>{{a, c.specific}};
  const Result<MailPageMap> pages = awaitTask(gmailSource().fetchMailLists(q));
  ASSERT_TRUE(pages.isRight());
  EXPECT_EQ(idsOf(pages.value()[a]), c.ids);
  EXPECT_TRUE(pages.value()[b].messages.isEmpty());
  if (!c.asked) {
    EXPECT_TRUE(providers_.calls.isEmpty());
    return;
  }
  if (c.labelId == QStringLiteral("DRAFT")) {
    EXPECT_EQ(providers_.callsStartingWith(QStringLiteral("GET /gmail/v1/users/me/drafts?")).size(), 1);
    EXPECT_EQ(pages.value()[a].messages.first().draftId(), QStringLiteral("r-1"));
    return;
  }
  EXPECT_EQ(listedLabelIds(), QList<QStringList>{c.sentLabelIds});
}

INSTANTIATE_TEST_SUITE_P(
    Labels, GmailLabelIds,
    ::testing::Values(
        LabelCase{"inbox", "INBOX", false, {}, {}, true, {"INBOX"}, {"m2", "m4"}},
        LabelCase{"unread", "UNREAD", false, {}, {}, true, {"UNREAD", "INBOX"}, {"m1"}},
        LabelCase{"starred", "STARRED", false, {}, {}, true, {"STARRED"}, {"m4"}},
        LabelCase{"all", "ALL", false, {}, {}, true, {}, {"m3", "m4"}},
        LabelCase{"draft", "DRAFT", false, {}, {}, true, {}, {"m9"}},
        LabelCase{"inboxWithoutFilter", std::nullopt, true, {}, {}, true, {"INBOX"}, {"m2", "m4"}},
        LabelCase{"inboxFilterAll",
                  std::nullopt,
                  true,
                  MailInboxFilterType::all,
                  {},
                  true,
                  {"INBOX"},
                  {"m2", "m4"}},
        LabelCase{"inboxFilterNone", std::nullopt, true, MailInboxFilterType::none, {}, false, {}, {}},
        LabelCase{"inboxFilterLabels",
                  std::nullopt,
                  true,
                  MailInboxFilterType::withSpecificLables,
                  {"STARRED"},
                  true,
                  {"STARRED"},
                  {"m4"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(GmailSourceTest, ANextPageAsksOnlyTheAccountsThatHaveATokenAndDatesBecomeTheSearch) {
  MailListQuery q = query(QStringLiteral("INBOX"));
  q.pageToken = MailPageTokens{{a, QStringLiteral("1")}};
  q.endDate = QDateTime::fromSecsSinceEpoch(1700000123, Qt::UTC);
  const Result<MailPageMap> pages = awaitTask(gmailSource().fetchMailLists(q));
  ASSERT_TRUE(pages.isRight());
  EXPECT_EQ(idsOf(pages.value()[a]), QStringList{"m4"});
  EXPECT_TRUE(pages.value()[b].messages.isEmpty());
  const QStringList lists = providers_.callsStartingWith(QStringLiteral("GET /gmail/v1/users/me/threads?"));
  ASSERT_EQ(lists.size(), 1);
  const QUrlQuery sent(lists.first().section(u'?', 1));
  EXPECT_EQ(sent.queryItemValue(QStringLiteral("pageToken")), QStringLiteral("1"));
  EXPECT_EQ(sent.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded),
            QStringLiteral("before:1700000123"));
}

TEST_F(GmailSourceTest, AFailedThreadListIsARateLimitedPageButAFailedDraftListFails) {
  providers_.gmail[a].failThreadList = true;
  providers_.gmail[a].failDraftList = true;
  const Result<MailPageMap> inbox = awaitTask(gmailSource().fetchMailLists(query(QStringLiteral("INBOX"))));
  ASSERT_TRUE(inbox.isRight());
  EXPECT_TRUE(inbox.value()[a].isRateLimited.value_or(false));
  EXPECT_TRUE(inbox.value()[a].messages.isEmpty());
  EXPECT_EQ(idsOf(inbox.value()[b]), QStringList{"n1"});
  EXPECT_TRUE(awaitTask(gmailSource().fetchMailLists(query(QStringLiteral("DRAFT")))).isLeft());
}

TEST_F(GmailSourceTest, LabelsKeepTheBatchAnswersThatReadAndSkipErrors) {
  FakeGmailAccount &box = providers_.gmail[a];
  box.labels << FakeMailProviders::gmailLabel("INBOX", "INBOX", "system")
             << FakeMailProviders::gmailLabel("Label_1", "Work");
  const Result<MailLabelMap> labels = awaitTask(gmailSource().fetchLabelLists(pref_));
  ASSERT_TRUE(labels.isRight());
  ASSERT_EQ(labels.value()[a].size(), 2);
  EXPECT_TRUE(labels.value()[b].isEmpty());
  QStringList ids;
  for (const MailLabelEntity &label : labels.value()[a])
    ids << label.id().value_or(QString());
  EXPECT_TRUE(ids.contains(QStringLiteral("Label_1")));
  EXPECT_TRUE(ids.contains(QStringLiteral("INBOX")));
}

TEST_F(GmailSourceTest, HostileThreadIdsArriveIntact) {
  for (const QString &id : {QStringLiteral("a'b"), QStringLiteral("x/../y"), QStringLiteral("+=")}) {
    SCOPED_TRACE(id.toStdString());
    providers_.gmail[a].messages = {
        FakeMailProviders::gmailMessage(QStringLiteral("m-") + id, id, {"INBOX"})};
    const Result<QList<MailEntity>> thread =
        awaitTask(gmailSource().fetchThreads(a, std::nullopt, pref_, id));
    ASSERT_TRUE(thread.isRight());
    ASSERT_EQ(thread.value().size(), 1);
    EXPECT_EQ(thread.value().first().id(), QStringLiteral("m-") + id);
  }
}

TEST_F(GmailSourceTest, AttachmentBytesAreMatchedToTheirIdsWhateverTheAnswerOrder) {
  const Result<QMap<QString, std::optional<QByteArray>>> bytes = awaitTask(
      gmailSource().getAttachments({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}, a,
                                   QStringLiteral("m1"), pref_));
  ASSERT_TRUE(bytes.isRight());
  ASSERT_EQ(bytes.value().size(), 3);
  for (const char *id : {"one", "two", "three"})
    EXPECT_EQ(bytes.value().value(QString::fromLatin1(id)), QByteArray(id)) << id;
  EXPECT_TRUE(
      awaitTask(gmailSource().getAttachments({QStringLiteral("one")}, QStringLiteral("nobody@gmail.com"),
                                             QStringLiteral("m1"), pref_))
          .value()
          .isEmpty());
}

TEST_F(GmailSourceTest, SignaturesSkipEmptyOnes) {
  providers_.gmail[a].sendAs << Json::parse(R"({"sendAsEmail": "a@gmail.com", "signature": ""})")
                             << Json::parse(R"({"sendAsEmail": "a2@gmail.com", "signature": "<b>A</b>"})");
  providers_.gmail[b].sendAs << Json::parse(R"({"sendAsEmail": "b@gmail.com", "signature": "<i>B</i>"})");
  const Result<QStringList> signatures = awaitTask(gmailSource().fetchSignature(pref_));
  ASSERT_TRUE(signatures.isRight());
  EXPECT_EQ(signatures.value(), (QStringList{"<b>A</b>", "<i>B</i>"}));
}

TEST_F(GmailSourceTest, TheWatchAnswersTheHistoryIdsOfTheAccountsWhoseWatchWorked) {
  providers_.gmail[a].historyId = 4242;
  providers_.gmail[b].failWatch = true;
  const Result<QMap<QString, QString>> watched = awaitTask(gmailSource().attachMailChangeListener(pref_));
  ASSERT_TRUE(watched.isRight());
  EXPECT_EQ(watched.value(), (QMap<QString, QString>{{a, QStringLiteral("4242")}}));
  ASSERT_EQ(providers_.writes.size(), 2u);
  EXPECT_EQ(providers_.writes[0].second,
            Json::parse(R"({"topicName": "projects/zarizo-test/topics/gmail"})"));

  providers_.writes.clear();
  access_.gmailWatchTopic.reset();
  EXPECT_TRUE(awaitTask(gmailSource().attachMailChangeListener(pref_)).value().isEmpty());
  EXPECT_TRUE(providers_.writes.empty());
}

// A history cut short would pass for the whole of it, and one that never
// ends would be read for ever: both fail, after a bounded number of pages.
TEST_F(GmailSourceTest, AHistoryWalkThatDoesNotEndFails) {
  const QString path = QStringLiteral("/gmail/v1/users/me/history");
  const struct {
    const char *name;
    // The next page token a page answers, given the token it was asked with.
    QByteArray (*next)(const QByteArray &asked);
    qsizetype maxRequests;
  } cases[] = {
      {"a token named again", [](const QByteArray &asked) { return QByteArray(asked == "a" ? "b" : "a"); },
       3},
      {"a new token every page",
       [](const QByteArray &asked) { return QByteArray::number(asked.toLongLong() + 1); },
       PageWalk::maxPages},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    qsizetype requests = 0;
    server_.route("GET", path, [&requests, next = c.next](const FakeRequest &r) {
      ++requests;
      const QByteArray record = R"({"history":[{"id":")" + QByteArray::number(1001 + requests) + "\"}]";
      // Ends well past the bound, so a reader without one finishes too.
      if (requests > PageWalk::maxPages + 10)
        return FakeResponse::json(record + "}");
      const QByteArray asked = r.query.queryItemValue(QStringLiteral("pageToken")).toUtf8();
      return FakeResponse::json(record + R"(,"nextPageToken":")" + next(asked) + "\"}");
    });
    const Result<QList<GmailHistoryRecord>> history =
        awaitTask(gmailSource().fetchHistories(mailAccount(a, OAuthType::google), QStringLiteral("1000")));
    ASSERT_TRUE(history.isLeft());
    EXPECT_TRUE(history.failure().messageText().contains(QStringLiteral("does not end")));
    EXPECT_LE(requests, c.maxRequests);
  }
}

} // namespace
} // namespace zarizo::test
