#include "features/mail/domain/mail_entity.h"
#include "features/mail/domain/mail_label_entity.h"

#include "support/print_qstring.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace zarizo {
namespace {

// Compact JSON, keys in the writers' order, so a round trip is byte-equal.
struct RoundTrip {
  const char *label;
  const char *json;
};

const RoundTrip kMailRoundTrips[] = {
    {"gmail with thread",
     R"({"_gmailMessage":{"historyId":"9","id":"m2","internalDate":"1700000000000","labelIds":["INBOX","UNREAD"],)"
     R"("payload":{"body":{"size":0},"filename":"","headers":[{"name":"From","value":"Ann <ann@example.com>"},)"
     R"({"name":"Subject","value":"Hi"}],"mimeType":"multipart/alternative","partId":"","parts":[{"body":)"
     R"({"data":"PGI-aGk8L2I-","size":9},"filename":"","headers":[{"name":"Content-Type","value":"text/html"}],)"
     R"("mimeType":"text/html","partId":"0"},{"body":{"attachmentId":"att1","size":120},"filename":"a.pdf",)"
     R"("mimeType":"application/pdf","partId":"1"}]},"sizeEstimate":512,"snippet":"hi &amp; bye","threadId":"t1"},)"
     R"("_gmailThreads":[{"id":"m1","labelIds":["INBOX"],"threadId":"t1"},{"id":"m2","threadId":"t1"}],)"
     R"("_msMessage":null,"_msThreads":null,"_pageToken":"p2","_draftId":null,"type":"google","hostEmail":"me@example.com"})"},
    {"graph with thread",
     R"({"_gmailMessage":null,"_gmailThreads":null,"_msMessage":{"id":"AAMk1","subject":"Plan","bodyPreview":"See",)"
     R"("hasAttachments":true,"conversationId":"c1","importance":"normal","receivedDateTime":"2024-03-15T10:20:30.000Z",)"
     R"("sentDateTime":"2024-03-15T10:20:29.000Z","sender":{"emailAddress":{"name":"Bo","address":"bo@example.com"}},)"
     R"("from":{"emailAddress":{"name":"Bo","address":"bo@example.com"}},"toRecipients":[{"emailAddress":)"
     R"({"address":"me@example.com"}}],"ccRecipients":[],"body":{"contentType":"html","content":"<p>See</p>"},)"
     R"("isRead":false,"parentFolderId":"F1","flag":{"flagStatus":"flagged","dueDateTime":{"dateTime":)"
     R"("2024-03-20T00:00:00.0000000","timeZone":"UTC"}},"labelIds":["INBOX","UNREAD","STARRED"],"attachments":)"
     R"([{"id":"A1","name":"x.png","contentType":"image/png","size":10,"isInline":true,"lastModifiedDateTime":)"
     R"("2024-03-15T10:00:00.000Z","contentId":"img1@x","contentBytes":"AAAA"}]},"_msThreads":[{"id":"AAMk0"}],)"
     R"("_pageToken":null,"_draftId":"d1","type":"microsoft","hostEmail":"me@example.com"})"},
    {"nothing but the account",
     R"({"_gmailMessage":null,"_gmailThreads":[],"_msMessage":null,"_msThreads":null,"_pageToken":null,)"
     R"("_draftId":null,"type":"google","hostEmail":"me@example.com"})"},
};

class MailRoundTripTest : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(MailRoundTripTest, TreeAndTextReadersWriteTheSameBytes) {
  const QByteArray text(GetParam().json);
  const Json tree = json::parse(text);
  EXPECT_EQ(MailEntity::fromJson(JsonView(tree)).toJson().dump(), text.toStdString());
  JsonTextReader reader;
  EXPECT_EQ(MailEntity::fromJson(reader.parse(text)).toJson().dump(), text.toStdString());
}

INSTANTIATE_TEST_SUITE_P(Mails, MailRoundTripTest, ::testing::ValuesIn(kMailRoundTrips));

const RoundTrip kLabelRoundTrips[] = {
    {"gmail label",
     R"({"_googleLabel":{"color":{"backgroundColor":"#000000","textColor":"#ffffff"},"id":"Label_7",)"
     R"("labelListVisibility":"labelShow","messageListVisibility":"show","messagesTotal":12,"messagesUnread":3,)"
     R"("name":"Work","threadsTotal":10,"threadsUnread":2,"type":"user"},"_msLabel":null})"},
    {"graph folder",
     R"({"_googleLabel":null,"_msLabel":{"id":"F1","displayName":"Inbox","childFolderCount":0,"totalItemCount":40,)"
     R"("unreadItemCount":4,"parentFolderId":"R","wellKnownName":"inbox"}})"},
    {"graph folder with two keys", R"({"_googleLabel":null,"_msLabel":{"id":"F9","displayName":"Trips"}})"},
    {"no member", R"({"_googleLabel":null,"_msLabel":null})"},
};

class LabelRoundTripTest : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(LabelRoundTripTest, ReadsBackByteEqual) {
  const QByteArray text(GetParam().json);
  JsonTextReader reader;
  EXPECT_EQ(MailLabelEntity::fromJson(reader.parse(text)).toJson().dump(), text.toStdString());
}

INSTANTIATE_TEST_SUITE_P(Labels, LabelRoundTripTest, ::testing::ValuesIn(kLabelRoundTrips));

TEST(MailEntityJson, TypeDecidesWhichMessagesAreRead) {
  struct Case {
    const char *json;
    MailEntityType type;
    bool ownMessage;
  };
  const Case cases[] = {
      {R"({"hostEmail":"a@x.io","_gmailMessage":{"id":"g"}})", MailEntityType::google, true},
      {R"({"hostEmail":"a@x.io","type":"yahoo","_gmailMessage":{"id":"g"},"_msMessage":{"id":"m"}})",
       MailEntityType::google, true},
      {R"({"hostEmail":"a@x.io","type":"microsoft","_gmailMessage":{"id":"g"}})", MailEntityType::microsoft,
       false},
      {R"({"hostEmail":"a@x.io","type":"microsoft","_msMessage":{"id":"m"},"_msThreads":null})",
       MailEntityType::microsoft, true},
  };
  for (const Case &c : cases) {
    const Json tree = Json::parse(c.json);
    const MailEntity mail = MailEntity::fromJson(JsonView(tree));
    SCOPED_TRACE(c.json);
    EXPECT_EQ(mail.type(), c.type);
    EXPECT_EQ(mail.id().has_value(), c.ownMessage);
    EXPECT_EQ(mail.id().value_or(QString()),
              c.ownMessage ? QString::fromLatin1(c.type == MailEntityType::google ? "g" : "m") : QString());
    // Null or missing thread lists read as empty lists.
    if (c.type == MailEntityType::google)
      EXPECT_EQ(mail.gmailThreads(), QList<GmailMessage>{});
    else
      EXPECT_EQ(mail.msThreads(), QList<OutlookMailMessage>{});
  }
}

TEST(MailEntityJson, BadShapesFailTheRead) {
  const char *bad[] = {
      R"({"type":"google"})",
      R"({"hostEmail":7})",
      R"({"hostEmail":"a@x.io","_gmailThreads":[1]})",
      R"({"hostEmail":"a@x.io","type":"microsoft","_msMessage":{"receivedDateTime":"yesterday"}})",
      R"({"hostEmail":"a@x.io","type":"microsoft","_msMessage":{"isRead":"no"}})",
  };
  for (const char *text : bad) {
    const Json tree = Json::parse(text);
    EXPECT_THROW(MailEntity::fromJson(JsonView(tree)), JsonFormatError) << text;
  }
}

TEST(MailEntityJson, LocalFieldsAreNotWritten) {
  MailEntity mail(MailEntityFields{.gmailMessage = GmailMessage{.id = QStringLiteral("m")},
                                   .hostEmail = QStringLiteral("a@x.io"),
                                   .draftSubject = QStringLiteral("s"),
                                   .draftHtml = QStringLiteral("<p>h</p>"),
                                   .localUpdatedAt = QDateTime::currentDateTimeUtc()});
  const Json out = mail.toJson();
  EXPECT_EQ(out.size(), 8u);
  const MailEntity back = MailEntity::fromJson(JsonView(out));
  EXPECT_FALSE(back.draftSubject() || back.draftHtml() || back.localUpdatedAt());
  EXPECT_FALSE(back == mail) << "records compare by identity";
  EXPECT_TRUE(mail == mail);
}

TEST(MailEntityJson, GraphTimesAreUtcEvenWithoutZone) {
  const Json tree =
      Json::parse(R"({"receivedDateTime":"2024-03-15T10:20:30","sentDateTime":"2024-03-15T12:20:30+02:00"})");
  const OutlookMailMessage m = OutlookMailMessage::fromJson(JsonView(tree));
  EXPECT_EQ(m.receivedDateTime->timeSpec(), Qt::UTC);
  EXPECT_EQ(*m.receivedDateTime, QDateTime(QDate(2024, 3, 15), QTime(10, 20, 30), Qt::UTC));
  EXPECT_EQ(*m.sentDateTime, *m.receivedDateTime);
  EXPECT_EQ(OutlookMailMessage{.id = QStringLiteral("x")}.toJson().dump(), R"({"id":"x"})");
}

TEST(OutlookMailMessage, LikelyNewWithinFiveSeconds) {
  const QDateTime t(QDate(2024, 1, 1), QTime(8, 0), Qt::UTC);
  EXPECT_TRUE(OutlookMailMessage::isLikelyNewMessage(t, t.addMSecs(5000)));
  EXPECT_TRUE(OutlookMailMessage::isLikelyNewMessage(t.addMSecs(5000), t));
  EXPECT_FALSE(OutlookMailMessage::isLikelyNewMessage(t, t.addMSecs(5001)));
  EXPECT_FALSE(OutlookMailMessage{.createdDateTime = t}.isCreated());
  EXPECT_TRUE((OutlookMailMessage{.createdDateTime = t, .lastModifiedDateTime = t.addSecs(2)}.isCreated()));
}

MailEntity gmailThread() {
  GmailMessage own{.id = QStringLiteral("m2"),
                   .labelIds = QStringList{QStringLiteral("INBOX")},
                   .threadId = QStringLiteral("t1")};
  GmailMessage first{.id = QStringLiteral("m1"),
                     .labelIds = QStringList{QStringLiteral("SENT")},
                     .threadId = QStringLiteral("t1")};
  return MailEntity(MailEntityFields{.gmailMessage = own,
                                     .gmailThreads = QList<GmailMessage>{first, own},
                                     .hostEmail = QStringLiteral("a@x.io"),
                                     .draftHtml = QStringLiteral("x"),
                                     .localUpdatedAt = QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC)});
}

TEST(MailEntityCopy, LabelsReachTheOwnMessageInTheThreadOnly) {
  const MailEntity mail = gmailThread();
  const MailEntity copy = mail.copyWith({.labelIds = QStringList{QStringLiteral("TRASH")}});
  EXPECT_EQ(copy.labelIds(), QStringList{QStringLiteral("TRASH")});
  EXPECT_EQ((*copy.gmailThreads())[0].labelIds, QStringList{QStringLiteral("SENT")});
  EXPECT_EQ((*copy.gmailThreads())[1].labelIds, QStringList{QStringLiteral("TRASH")});
  EXPECT_EQ(copy.localUpdatedAt(), mail.localUpdatedAt());
  EXPECT_FALSE(copy.draftHtml());

  const MailEntity bare(MailEntityFields{.gmailMessage = GmailMessage{.id = QStringLiteral("m")},
                                         .hostEmail = QStringLiteral("a@x.io")});
  EXPECT_EQ(bare.copyWith({}).labelIds(), QStringList{}) << "a missing label list becomes an empty one";
  EXPECT_FALSE(bare.copyWith({}).gmailThreads()) << "a missing thread list stays missing";
}

TEST(MailEntityCopy, ThreadsTakeTheOwnMessagesOfTheRecordsOfTheSameKind) {
  const MailEntity graph(MailEntityFields{.msMessage = OutlookMailMessage{.id = QStringLiteral("o")},
                                          .type = MailEntityType::microsoft,
                                          .hostEmail = QStringLiteral("a@x.io")});
  const MailEntity other(MailEntityFields{.msMessage = OutlookMailMessage{.id = QStringLiteral("p")},
                                          .type = MailEntityType::microsoft,
                                          .hostEmail = QStringLiteral("a@x.io")});
  const MailEntity empty(
      MailEntityFields{.type = MailEntityType::microsoft, .hostEmail = QStringLiteral("a@x.io")});
  const MailEntity copy = graph.copyWith({.threads = QList<MailEntity>{other, empty, graph}});
  ASSERT_EQ(copy.msThreads()->size(), 2);
  EXPECT_EQ((*copy.msThreads())[0].id, QStringLiteral("p"));
  EXPECT_EQ(copy.threads()->size(), 2);
}

TEST(MailEntityIds, UniqueIdAndThreadId) {
  const MailEntity draft(MailEntityFields{
      .gmailMessage = GmailMessage{.id = QStringLiteral("m"), .threadId = QStringLiteral("t")},
      .draftId = QStringLiteral("d"),
      .hostEmail = QStringLiteral("a@x.io")});
  EXPECT_EQ(draft.uniqueId(), QStringLiteral("d"));
  const MailEntity graph(MailEntityFields{
      .msMessage = OutlookMailMessage{.id = QStringLiteral("o"), .conversationId = QStringLiteral("c")},
      .type = MailEntityType::microsoft,
      .hostEmail = QStringLiteral("a@x.io")});
  EXPECT_EQ(graph.uniqueId(), QStringLiteral("c"));
  const MailEntity threadOnly(
      MailEntityFields{.gmailThreads = QList<GmailMessage>{GmailMessage{.threadId = QStringLiteral("t9")}},
                       .hostEmail = QStringLiteral("a@x.io")});
  EXPECT_EQ(threadOnly.threadId(), QStringLiteral("t9"));
  EXPECT_FALSE(threadOnly.uniqueId());
}

// Records are made on worker threads and copied and dropped on the UI
// thread and others at the same time: each copy keeps its own record whole
// and the last one to go frees it, on whichever thread that is.
TEST(MailEntityShare, RecordsMadeAndDroppedOnManyThreadsStayWhole) {
  constexpr int kThreads = 4;
  constexpr int kMails = 3000;
  const auto idOf = [](int thread, int i) { return QStringLiteral("m%1-%2").arg(thread).arg(i); };
  std::vector<QList<MailEntity>> kept(kThreads);
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t)
    workers.emplace_back([&, t] {
      QList<MailEntity> made;
      for (int i = 0; i < kMails; ++i) {
        made << MailEntity(MailEntityFields{.gmailMessage = GmailMessage{.id = idOf(t, i)},
                                            .hostEmail = QStringLiteral("a@x.io")});
        // Drop every third one at once, and a copy of some of the others.
        if (i % 3 == 0)
          made.removeLast();
        else if (i % 3 == 1)
          QList<MailEntity>{made.last()}.clear();
      }
      kept[std::size_t(t)] = made;
    });
  for (std::thread &w : workers)
    w.join();
  // Each thread's list is dropped by another thread while this one reads.
  std::vector<QList<MailEntity>> copies = kept;
  workers.clear();
  for (int t = 0; t < kThreads; ++t)
    workers.emplace_back([&, t] { copies[std::size_t((t + 1) % kThreads)] = QList<MailEntity>(); });
  for (int t = 0; t < kThreads; ++t) {
    const QList<MailEntity> &made = kept[std::size_t(t)];
    EXPECT_EQ(made.size(), kMails - (kMails + 2) / 3);
    qsizetype at = 0;
    for (int i = 0; i < kMails && at < made.size(); ++i) {
      if (i % 3 != 0) {
        EXPECT_EQ(made[at++].id(), idOf(t, i));
      }
    }
  }
  for (std::thread &w : workers)
    w.join();
}

TEST(MailFetchResult, PageRoundTripAndEquality) {
  const QByteArray text(
      R"({"messages":[{"_gmailMessage":null,"_gmailThreads":[],"_msMessage":null,"_msThreads":null,)"
      R"("_pageToken":null,"_draftId":null,"type":"google","hostEmail":"a@x.io"}],"has_more":true})");
  JsonTextReader reader;
  const MailFetchResultEntity page = MailFetchResultEntity::fromJson(reader.parse(text));
  EXPECT_EQ(page.toJson().dump(), text.toStdString());
  EXPECT_FALSE(page.nextPageToken || page.hasRecent || page.isRateLimited);
  const MailFetchResultEntity again = MailFetchResultEntity::fromJson(reader.parse(text));
  EXPECT_FALSE(page == again) << "read twice, the mails are new objects";
  const MailFetchResultEntity copy = page;
  EXPECT_TRUE(page == copy);
  EXPECT_EQ(qHash(page), qHash(copy));

  for (const char *bad :
       {R"({"messages":{},"has_more":true})", R"({"messages":[]})", R"({"messages":[],"has_more":1})"})
    EXPECT_THROW(MailFetchResultEntity::fromJson(reader.parse(bad)), JsonFormatError) << bad;
}

TEST(MailSelected, ThreadsCompareByIdentity) {
  const MailEntity mail = gmailThread();
  auto list = std::make_shared<const QList<MailEntity>>(QList<MailEntity>{mail});
  const MailSelectedEntity a{.threadId = QStringLiteral("t1"), .threads = list};
  MailSelectedEntity b = a;
  EXPECT_EQ(a, b);
  b.threads = std::make_shared<const QList<MailEntity>>(QList<MailEntity>{mail});
  EXPECT_NE(a, b);
  EXPECT_EQ(MailSelectedEntity{}.labelId, QStringLiteral("INBOX"));
}

TEST(MailFile, JsonWritesBytesAsNumbers) {
  const MailFileEntity file{QByteArray("\x01\xff", 2), QStringLiteral("a.txt"), QStringLiteral("i"),
                            QString(), QStringLiteral("text/plain")};
  EXPECT_EQ(file.toJson().dump(),
            R"({"data":[1,255],"name":"a.txt","id":"i","cid":"","mimeType":"text/plain"})");
}

} // namespace
} // namespace zarizo
