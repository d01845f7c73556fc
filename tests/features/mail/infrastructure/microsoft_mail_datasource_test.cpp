#include "mail_source_fixture.h"

#include <QUrlQuery>

namespace zarizo::test {
namespace {

const QString c = QStringLiteral("c@outlook.com");
const QString d = QStringLiteral("d@outlook.com");

class GraphSourceTest : public MailSourceTest {
protected:
  GraphSourceTest() {
    FakeGraphAccount &box = providers_.graph[c];
    box.messages << FakeMailProviders::graphMessage("g1", "cv1", "id-inbox", false, true, "Lunch",
                                                    "2024-05-04T10:00:00Z")
                 << FakeMailProviders::graphMessage("g2", "cv1", "id-sentitems", true, false, "Re: Lunch",
                                                    "2024-05-03T10:00:00Z")
                 << FakeMailProviders::graphMessage("g3", "cv2", "id-inbox", true, false, "Report \"Q2\"",
                                                    "2024-05-02T10:00:00Z")
                 << FakeMailProviders::graphMessage("g4", "cv3", "id-inbox", false, false, "Lunch plans",
                                                    "2024-05-01T10:00:00Z");
  }
  // The query of the one list call that went out for the account.
  QUrlQuery listQuery() const {
    const QStringList lists = providers_.callsStartingWith(QStringLiteral("GET /me/mailFolders/"));
    return QUrlQuery(lists.value(0).section(u'?', 1));
  }
};

TEST_F(GraphSourceTest, AFailedConversationEntryDropsOnlyItsMailAndLabelsFollowTheMessagesState) {
  providers_.graph[c].failingConversations.insert(QStringLiteral("cv3"));
  const Result<MailPageMap> pages = awaitTask(graphSource().fetchMailLists(query(QStringLiteral("INBOX"))));
  ASSERT_TRUE(pages.isRight());
  EXPECT_EQ(idsOf(pages.value()[c]), (QStringList{"g1", "g3"}));
  EXPECT_FALSE(pages.value()[c].isRateLimited.value_or(false));
  EXPECT_TRUE(pages.value()[d].messages.isEmpty());
  const MailEntity lunch = pages.value().value(c).messages.first();
  EXPECT_EQ(lunch.labelIds(), (QStringList{"INBOX", "UNREAD", "STARRED"}));
  ASSERT_EQ(lunch.msThreads()->size(), 2);
  EXPECT_EQ(lunch.msThreads()->at(1).labelIds, QStringList{"INBOX"});
  EXPECT_EQ(listQuery().queryItemValue(QStringLiteral("$orderby"), QUrl::FullyDecoded),
            QStringLiteral("receivedDateTime desc"));
  // Conversation reads go in one batch, each a relative url.
  EXPECT_EQ(providers_.graphBatchSizes, std::vector<int>{3});
}

TEST_F(GraphSourceTest, AFailedListIsARateLimitedPageNotAnEmptyFolder) {
  providers_.graph[c].failList = true;
  const Result<MailPageMap> pages = awaitTask(graphSource().fetchMailLists(query(QStringLiteral("INBOX"))));
  ASSERT_TRUE(pages.isRight());
  EXPECT_TRUE(pages.value()[c].isRateLimited.value_or(false));
  EXPECT_FALSE(pages.value()[d].isRateLimited.value_or(false));
}

TEST_F(GraphSourceTest, WellKnownFoldersAreListedOnceAmongTheUnreadAndPinnedEntriesInIdOrder) {
  const Result<MailLabelMap> labels = awaitTask(graphSource().fetchLabelLists(pref_));
  ASSERT_TRUE(labels.isRight());
  QStringList ids;
  for (const MailLabelEntity &label : labels.value()[c])
    ids << label.id().value_or(QStringLiteral("?"));
  // msgfolderroot and outbox are well-known only; the fake has no clutter
  // and the rest, which answer 404 and are left out.
  EXPECT_EQ(ids, (QStringList{"ARCHIVE", "DRAFT", "INBOX", "SENT", "SPAM", "STARRED", "TRASH", "UNREAD",
                              "id-msgfolderroot", "id-outbox"}));
  for (const MailLabelEntity &label : labels.value()[c])
    if (label.id() == QStringLiteral("INBOX")) {
      EXPECT_EQ(label.searchId(), QStringLiteral("inbox"));
    }
}

TEST_F(GraphSourceTest, LabelOrderIsTotalWithEntriesWithoutIdLast) {
  const auto entry = [](std::optional<QString> id) {
    OutlookMailLabel folder;
    folder.id = std::move(id);
    folder.wellKnownName = QStringLiteral("x");
    return MailLabelEntity(std::nullopt, folder);
  };
  QList<MailLabelEntity> labels{entry(std::nullopt), entry(QStringLiteral("b")), entry(std::nullopt),
                                entry(QStringLiteral("a"))};
  for (int i = 0; i < 40; ++i)
    labels << entry(i % 3 ? std::optional(QString::number(i % 7)) : std::nullopt);
  MicrosoftMailDatasource::sortLabels(labels);
  bool missingSeen = false;
  for (int i = 0; i < labels.size(); ++i) {
    if (!labels[i].id()) {
      missingSeen = true;
      continue;
    }
    EXPECT_FALSE(missingSeen) << "an entry with an id after one without";
    if (i > 0 && labels[i - 1].id()) {
      EXPECT_LE(*labels[i - 1].id(), *labels[i].id());
    }
  }
}

struct SearchCase {
  const char *name;
  QString labelId;
  QString q;
  std::optional<QDateTime> start;
  std::optional<QDateTime> end;
  QString phrase;
  QStringList ids;
};

class GraphSearch : public GraphSourceTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(GraphSearch, SearchGoesAloneWithDatesInThePhraseAndTheRestAppliedToTheAnswer) {
  const SearchCase &s = GetParam();
  MailListQuery q = query(s.labelId);
  q.email = c;
  q.q = s.q;
  q.startDate = s.start;
  q.endDate = s.end;
  const Result<MailPageMap> pages = awaitTask(graphSource().fetchMailLists(q));
  ASSERT_TRUE(pages.isRight());
  EXPECT_FALSE(pages.value()[c].isRateLimited.value_or(false));
  EXPECT_EQ(idsOf(pages.value()[c]), s.ids);
  const QUrlQuery sent = listQuery();
  EXPECT_EQ(sent.queryItemValue(QStringLiteral("$search"), QUrl::FullyDecoded), s.phrase);
  EXPECT_FALSE(sent.hasQueryItem(QStringLiteral("$filter")));
  EXPECT_FALSE(sent.hasQueryItem(QStringLiteral("$orderby")));
}

INSTANTIATE_TEST_SUITE_P(
    Search, GraphSearch,
    ::testing::Values(SearchCase{"words", "INBOX", "lunch", {}, {}, "\"lunch\"", {"g1", "g4"}},
                      SearchCase{"quotes", "INBOX", "Report \"Q2\"", {}, {}, "\"Report \\\"Q2\\\"\"", {"g3"}},
                      SearchCase{"dates",
                                 "INBOX",
                                 "lunch",
                                 QDateTime(QDate(2024, 5, 2), QTime(0, 0), Qt::UTC),
                                 QDateTime(QDate(2024, 5, 5), QTime(0, 0), Qt::UTC),
                                 "\"lunch AND received>=2024-05-02 AND received<=2024-05-05\"",
                                 {"g1"}},
                      SearchCase{"unreadNarrowedHere", "UNREAD", "lunch", {}, {}, "\"lunch\"", {"g1", "g4"}},
                      SearchCase{"flaggedNarrowedHere", "STARRED", "lunch", {}, {}, "\"lunch\"", {"g1"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(GraphSourceTest, WithoutSearchUnreadIsAFilterOnTheInbox) {
  MailListQuery q = query(QStringLiteral("UNREAD"));
  q.email = c;
  q.startDate = QDateTime(QDate(2024, 5, 2), QTime(0, 0), Qt::UTC);
  const Result<MailPageMap> pages = awaitTask(graphSource().fetchMailLists(q));
  ASSERT_TRUE(pages.isRight());
  EXPECT_EQ(idsOf(pages.value()[c]), QStringList{"g1"});
  EXPECT_EQ(listQuery().queryItemValue(QStringLiteral("$filter"), QUrl::FullyDecoded),
            QStringLiteral("ReceivedDateTime ge 2024-05-02T00:00:00.000Z and  isRead eq false"));
  EXPECT_TRUE(providers_.callsStartingWith(QStringLiteral("GET /me/mailFolders/inbox/messages?")).size() ==
              1);
}

TEST_F(GraphSourceTest, NextPagesAreFollowedOnGraphOnlyAndAForeignLinkSeesNoToken) {
  providers_.graph[c].pageSize = 2;
  const Result<MailPageMap> first = awaitTask(graphSource().fetchMailLists(query(QStringLiteral("INBOX"))));
  ASSERT_TRUE(first.isRight());
  const std::optional<QString> link = first.value()[c].nextPageToken;
  ASSERT_TRUE(link);
  EXPECT_TRUE(first.value()[c].hasMore);
  MailListQuery next = query(QStringLiteral("INBOX"));
  next.pageToken = MailPageTokens{{c, link}};
  const Result<MailPageMap> second = awaitTask(graphSource().fetchMailLists(next));
  ASSERT_TRUE(second.isRight());
  EXPECT_EQ(idsOf(second.value()[c]), QStringList{"g4"});
  EXPECT_TRUE(second.value()[d].messages.isEmpty());

  FakeHttpServer elsewhere;
  providers_.graphForeignLinkOrigin = elsewhere.url().toString();
  const Result<MailPageMap> again = awaitTask(graphSource().fetchMailLists(query(QStringLiteral("INBOX"))));
  next.pageToken = MailPageTokens{{c, again.value()[c].nextPageToken}};
  const Result<MailPageMap> refused = awaitTask(graphSource().fetchMailLists(next));
  ASSERT_TRUE(refused.isRight());
  EXPECT_TRUE(refused.value()[c].isRateLimited.value_or(false));
  EXPECT_TRUE(elsewhere.requests().empty());
}

TEST_F(GraphSourceTest, HostileConversationIdsArriveIntact) {
  for (const QString &id : {QStringLiteral("a'b"), QStringLiteral("x/../y"), QStringLiteral("+=&$top=1")}) {
    SCOPED_TRACE(id.toStdString());
    providers_.graph[c].messages = {
        FakeMailProviders::graphMessage(QStringLiteral("m-") + id, id, "id-inbox"),
        FakeMailProviders::graphMessage("other", "cv-other", "id-inbox")};
    const Result<QList<MailEntity>> thread =
        awaitTask(graphSource().fetchThreads(c, QStringLiteral("INBOX"), pref_, id));
    ASSERT_TRUE(thread.isRight());
    ASSERT_EQ(thread.value().size(), 1);
    EXPECT_EQ(thread.value().first().id(), QStringLiteral("m-") + id);
  }
}

TEST_F(GraphSourceTest, HostileMessageIdsArriveIntactInChanges) {
  for (const QString &id : {QStringLiteral("a'b"), QStringLiteral("x/../y"), QStringLiteral("+=")}) {
    SCOPED_TRACE(id.toStdString());
    providers_.graph[c].messages = {FakeMailProviders::graphMessage(id, "cv", "id-inbox")};
    ASSERT_TRUE(awaitTask(graphSource().trash({graphMail(c, id)}, pref_)).isRight());
    EXPECT_EQ(
        QString::fromStdString(providers_.graph[c].messages.first()["parentFolderId"].get<std::string>()),
        QStringLiteral("id-deleteditems"));
  }
}

TEST_F(GraphSourceTest, AChangedMailIsLabelledByItsFolder) {
  providers_.graph[c].messages << FakeMailProviders::graphMessage("dr", "cv9", "id-drafts")
                               << FakeMailProviders::graphMessage("odd", "cv8", "folder-7");
  labels_[c] = awaitTask(graphSource().fetchLabelLists(pref_)).value()[c];
  const Result<std::optional<MailEntity>> draft =
      awaitTask(graphSource().getMail(c, QStringLiteral("dr"), pref_));
  ASSERT_TRUE(draft.isRight() && draft.value());
  EXPECT_EQ(draft.value()->labelIds(), QStringList{"DRAFT"});
  EXPECT_EQ(draft.value()->draftId(), QStringLiteral("dr"));
  labels_.clear();
  const Result<std::optional<MailEntity>> odd =
      awaitTask(graphSource().getMail(c, QStringLiteral("odd"), pref_));
  ASSERT_TRUE(odd.isRight() && odd.value());
  EXPECT_EQ(odd.value()->labelIds(), QStringList{"folder-7"});
  // A message that is gone is no failure: the notice was its deletion.
  const Result<std::optional<MailEntity>> gone =
      awaitTask(graphSource().getMail(c, QStringLiteral("gone"), pref_));
  ASSERT_TRUE(gone.isRight());
  EXPECT_FALSE(gone.value().has_value());
}

} // namespace
} // namespace zarizo::test
