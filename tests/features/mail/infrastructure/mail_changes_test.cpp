#include "mail_source_fixture.h"

#include "platform/async/clock.h"

namespace zarizo::test {
namespace {

const QString ga = QStringLiteral("a@gmail.com");
const QString gb = QStringLiteral("b@gmail.com");
const QString mc = QStringLiteral("c@outlook.com");
const QString md = QStringLiteral("d@outlook.com");

enum class Op { read, star, trash, archive, spam, remove };

struct ShapeCase {
  Op op;
  int count;
};

std::string nameOf(Op op) {
  switch (op) {
  case Op::read:
    return "read";
  case Op::star:
    return "star";
  case Op::trash:
    return "trash";
  case Op::archive:
    return "archive";
  case Op::spam:
    return "spam";
  case Op::remove:
    return "delete";
  }
  return "";
}

class MailChangesTest : public MailSourceTest {
protected:
  QList<MailEntity> seed(bool google, int count) {
    QList<MailEntity> mails;
    for (int i = 0; i < count; ++i) {
      const QString id = QStringLiteral("m%1").arg(i);
      const QString thread = QStringLiteral("t%1").arg(i);
      if (google) {
        providers_.gmail[ga].messages << FakeMailProviders::gmailMessage(id, thread, {"INBOX", "UNREAD"});
        mails << gmailMail(ga, id, thread);
      } else {
        providers_.graph[mc].messages << FakeMailProviders::graphMessage(id, "conv-" + id, "id-inbox", false);
        mails << graphMail(mc, id);
      }
    }
    return mails;
  }

  template <class Source> Result<Unit> run(Source source, Op op, const QList<MailEntity> &mails) {
    switch (op) {
    case Op::read:
      return awaitTask(source.read(mails, pref_));
    case Op::star:
      return awaitTask(source.star(mails, pref_));
    case Op::trash:
      return awaitTask(source.trash(mails, pref_));
    case Op::archive:
      return awaitTask(source.archive(mails, pref_));
    case Op::spam:
      return awaitTask(source.spam(mails, pref_));
    case Op::remove: {
      const Result<bool> deleted = awaitTask(source.deleteMails(mails, pref_));
      if (!deleted)
        return deleted.failure();
      EXPECT_TRUE(deleted.value());
      return Unit{};
    }
    }
    return Unit{};
  }
};

class GmailShapes : public MailChangesTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(GmailShapes, OneMailIsOneRequestAndSeveralGoInCallsOfAtMostAThousandIds) {
  const ShapeCase &s = GetParam();
  const QList<MailEntity> mails = seed(true, s.count);
  ASSERT_TRUE(run(gmailSource(), s.op, mails).isRight());
  ASSERT_FALSE(providers_.writes.empty());
  if (s.count == 1) {
    ASSERT_EQ(providers_.writes.size(), 1u);
    const auto &[call, body] = providers_.writes.front();
    const QString base = QStringLiteral("/gmail/v1/users/me/");
    const std::map<Op, std::pair<QString, Json>> expected{
        {Op::read, {"POST " + base + "messages/m0/modify", Json::parse(R"({"removeLabelIds": ["UNREAD"]})")}},
        {Op::star, {"POST " + base + "messages/m0/modify", Json::parse(R"({"addLabelIds": ["STARRED"]})")}},
        {Op::trash, {"POST " + base + "threads/t0/trash", Json()}},
        {Op::archive,
         {"POST " + base + "messages/m0/modify", Json::parse(R"({"removeLabelIds": ["INBOX"]})")}},
        {Op::spam,
         {"POST " + base + "threads/t0/modify",
          Json::parse(R"({"addLabelIds": ["SPAM"], "removeLabelIds": ["INBOX"]})")}},
        // One message, not its thread.
        {Op::remove, {"DELETE " + base + "messages/m0", Json()}}};
    EXPECT_EQ(call, expected.at(s.op).first);
    EXPECT_EQ(body, expected.at(s.op).second);
    return;
  }
  const QString path = s.op == Op::remove ? QStringLiteral("POST /gmail/v1/users/me/messages/batchDelete")
                                          : QStringLiteral("POST /gmail/v1/users/me/messages/batchModify");
  ASSERT_EQ(int(providers_.writes.size()), (s.count + 999) / 1000);
  int ids = 0;
  for (const auto &[call, body] : providers_.writes) {
    EXPECT_EQ(call, path);
    ids += int(body["ids"].size());
  }
  EXPECT_EQ(ids, s.count);
  const Json &first = providers_.writes.front().second;
  EXPECT_EQ(first["ids"][0], "m0");
  if (s.op == Op::trash) {
    EXPECT_EQ(first["addLabelIds"], Json::parse(R"(["TRASH"])"));
  }
}

class GraphShapes : public MailChangesTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(GraphShapes, OneMailIsOneRequestAndSeveralGoInBatchesOfTwentyRelativeUrls) {
  const ShapeCase &s = GetParam();
  const QList<MailEntity> mails = seed(false, s.count);
  ASSERT_TRUE(run(graphSource(), s.op, mails).isRight());
  const std::map<Op, std::pair<QString, Json>> single{
      {Op::read, {"PATCH /me/messages/m0", Json::parse(R"({"isRead": true})")}},
      {Op::star, {"PATCH /me/messages/m0", Json::parse(R"({"flag": {"flagStatus": "flagged"}})")}},
      {Op::trash, {"POST /me/messages/m0/move", Json::parse(R"({"destinationId": "deleteditems"})")}},
      {Op::archive, {"POST /me/messages/m0/move", Json::parse(R"({"destinationId": "archive"})")}},
      {Op::spam, {"POST /me/messages/m0/move", Json::parse(R"({"destinationId": "junkemail"})")}},
      {Op::remove, {"DELETE /me/messages/m0", Json()}}};
  if (s.count == 1) {
    ASSERT_EQ(providers_.writes.size(), 1u);
    EXPECT_EQ(providers_.writes.front().first, single.at(s.op).first);
    EXPECT_EQ(providers_.writes.front().second, single.at(s.op).second);
    EXPECT_TRUE(providers_.graphBatchSizes.empty());
    return;
  }
  std::vector<int> sizes;
  for (int left = s.count; left > 0; left -= 20)
    sizes.push_back(std::min(left, 20));
  EXPECT_EQ(providers_.graphBatchSizes, sizes);
  ASSERT_EQ(int(providers_.writes.size()), s.count);
  const QString expected =
      s.op == Op::remove ? QStringLiteral("POST /me/messages/m0/permanentDelete") : single.at(s.op).first;
  EXPECT_EQ(providers_.writes.front().first, expected);
  if (s.op != Op::remove) {
    EXPECT_EQ(providers_.writes.front().second, single.at(s.op).second);
  }
}

const auto shapeCases = ::testing::Values(
    ShapeCase{Op::read, 1}, ShapeCase{Op::read, 3}, ShapeCase{Op::read, 25}, ShapeCase{Op::read, 1200},
    ShapeCase{Op::star, 1}, ShapeCase{Op::star, 3}, ShapeCase{Op::star, 25}, ShapeCase{Op::star, 1200},
    ShapeCase{Op::trash, 1}, ShapeCase{Op::trash, 3}, ShapeCase{Op::trash, 25}, ShapeCase{Op::trash, 1200},
    ShapeCase{Op::archive, 1}, ShapeCase{Op::archive, 3}, ShapeCase{Op::archive, 25},
    ShapeCase{Op::archive, 1200}, ShapeCase{Op::spam, 1}, ShapeCase{Op::spam, 3}, ShapeCase{Op::spam, 25},
    ShapeCase{Op::spam, 1200}, ShapeCase{Op::remove, 1}, ShapeCase{Op::remove, 3}, ShapeCase{Op::remove, 25},
    ShapeCase{Op::remove, 1200});
const auto shapeName = [](const auto &info) {
  return nameOf(info.param.op) + std::to_string(info.param.count);
};
INSTANTIATE_TEST_SUITE_P(Shapes, GmailShapes, shapeCases, shapeName);
INSTANTIATE_TEST_SUITE_P(Shapes, GraphShapes, shapeCases, shapeName);

TEST_F(MailChangesTest, ARefusedChangeFailsItsAccountAndLeavesTheAccountsAfterItAlone) {
  struct Case {
    const char *name;
    std::function<void()> refuse;
    bool google;
    int mails;
  };
  const std::vector<Case> cases{
      {"gmailStatus", [this] { providers_.gmail[ga].refuseWrites = 403; }, true, 1},
      {"graphSingle", [this] { providers_.graph[mc].refusedMessages = {QStringLiteral("m0")}; }, false, 1},
      {"graphBatchEntry", [this] { providers_.graph[mc].refusedMessages = {QStringLiteral("m2")}; }, false,
       3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    providers_.gmail[ga] = FakeGmailAccount();
    providers_.graph[mc] = FakeMailProviders::graphMailbox();
    providers_.writes.clear();
    QList<MailEntity> mails = seed(c.google, c.mails);
    c.refuse();
    const QString later = c.google ? gb : md;
    if (c.google) {
      providers_.gmail[gb].messages = {FakeMailProviders::gmailMessage("x", "tx", {"INBOX"})};
      mails << gmailMail(gb, QStringLiteral("x"), QStringLiteral("tx"));
    } else {
      providers_.graph[md].messages = {FakeMailProviders::graphMessage("x", "cx", "id-inbox")};
      mails << graphMail(md, QStringLiteral("x"));
    }
    const Result<Unit> done = c.google ? awaitTask(gmailSource().archive(mails, pref_))
                                       : awaitTask(graphSource().archive(mails, pref_));
    EXPECT_TRUE(done.isLeft());
    for (const auto &[call, body] : providers_.writes)
      EXPECT_FALSE(call.contains(QLatin1String("/x"))) << call.toStdString();
    if (!c.google) {
      EXPECT_EQ(
          QString::fromStdString(providers_.graph[md].messages.first()["parentFolderId"].get<std::string>()),
          QStringLiteral("id-inbox"));
    }
  }
}

TEST_F(MailChangesTest, EmptyingALabelListsItsOwnFolderInEveryAccountOrOnlyInTheOneAsked) {
  providers_.gmail[gb].messages = {FakeMailProviders::gmailMessage("x1", "t1", {"TRASH"}),
                                   FakeMailProviders::gmailMessage("x2", "t2", {"TRASH"})};
  ASSERT_TRUE(awaitTask(gmailSource().deleteLabels(QStringLiteral("TRASH"), pref_)).isRight());
  ASSERT_EQ(providers_.writes.size(), 1u);
  EXPECT_EQ(providers_.writes.front().first, QStringLiteral("POST /gmail/v1/users/me/messages/batchDelete"));
  EXPECT_EQ(providers_.writes.front().second["ids"], Json::parse(R"(["x1", "x2"])"));
  EXPECT_EQ(providers_.callsStartingWith(QStringLiteral("GET /gmail/v1/users/me/messages?")).size(), 2);

  providers_.graph[mc].messages = {FakeMailProviders::graphMessage("y1", "c1", "id-deleteditems")};
  providers_.graph[md].messages = {FakeMailProviders::graphMessage("y2", "c2", "id-deleteditems"),
                                   FakeMailProviders::graphMessage("keep", "c3", "id-inbox")};
  ASSERT_TRUE(awaitTask(graphSource().deleteLabels(QStringLiteral("TRASH"), pref_, md)).isRight());
  EXPECT_EQ(providers_.callsStartingWith(QStringLiteral("GET /me/mailFolders/")),
            QStringList{"GET /me/mailFolders/deleteditems/messages?$select=id"});
  EXPECT_EQ(providers_.graph[mc].messages.size(), 1);
  ASSERT_EQ(providers_.graph[md].messages.size(), 1);
  EXPECT_EQ(providers_.graph[md].messages.first()["id"], "keep");
  bool consistency = false;
  for (const FakeRequest &request : server_.requests())
    if (request.path.startsWith(QLatin1String("/v1.0/me/mailFolders/")))
      consistency = request.header("consistencylevel") == "eventual";
  EXPECT_TRUE(consistency);
}

MailEntity composedGmail(const QString &email, std::optional<QString> draftId) {
  MailEntityFields fields;
  GmailMessage message;
  message.raw = QStringLiteral("U3ViamVjdDogSGk");
  message.threadId = QStringLiteral("t7");
  fields.gmailMessage = message;
  fields.draftId = std::move(draftId);
  fields.hostEmail = email;
  return MailEntity(fields);
}

TEST_F(MailChangesTest, GmailSavesADraftUpdatesItAndSendsItAsThatDraft) {
  const Result<std::optional<MailEntity>> saved =
      awaitTask(gmailSource().draft(composedGmail(ga, {}), pref_));
  ASSERT_TRUE(saved.isRight() && saved.value());
  const std::optional<QString> draftId = saved.value()->draftId();
  ASSERT_TRUE(draftId);
  EXPECT_EQ(providers_.writes.back().second,
            Json::parse(R"({"message": {"raw": "U3ViamVjdDogSGk", "threadId": "t7"}})"));
  ASSERT_TRUE(awaitTask(gmailSource().draft(composedGmail(ga, draftId), pref_)).value());
  EXPECT_EQ(providers_.writes.back().first, "PUT /gmail/v1/users/me/drafts/" + *draftId);

  const Result<std::optional<MailEntity>> sent =
      awaitTask(gmailSource().send(composedGmail(ga, draftId), pref_));
  ASSERT_TRUE(sent.isRight() && sent.value());
  EXPECT_EQ(providers_.writes.back().first, QStringLiteral("POST /gmail/v1/users/me/drafts/send"));
  EXPECT_EQ(providers_.writes.back().second["id"], draftId->toStdString());
  EXPECT_TRUE(providers_.gmail[ga].drafts.isEmpty());
  EXPECT_EQ(sent.value()->labelIds(), QStringList{"SENT"});

  ASSERT_TRUE(awaitTask(gmailSource().send(composedGmail(ga, {}), pref_)).value());
  EXPECT_EQ(providers_.writes.back().first, QStringLiteral("POST /gmail/v1/users/me/messages/send"));

  providers_.writes.clear();
  EXPECT_FALSE(
      awaitTask(gmailSource().send(composedGmail(QStringLiteral("gone@gmail.com"), {}), pref_)).value());
  EXPECT_FALSE(awaitTask(gmailSource().undraft(
                             composedGmail(QStringLiteral("gone@gmail.com"), QStringLiteral("r-9")), pref_))
                   .value());
  EXPECT_TRUE(providers_.writes.empty());
}

MailEntity composedGraph(const QString &email, std::optional<QString> draftId, bool withText = true) {
  MailEntityFields fields;
  OutlookMailMessage message;
  if (withText) {
    message.subject = QStringLiteral("Plans");
    message.body = GraphItemBody{QStringLiteral("html"), QStringLiteral("<p>Hi</p>")};
  }
  GraphRecipient to;
  to.emailAddress = GraphEmailAddress{std::nullopt, QStringLiteral("zoe@example.org")};
  message.toRecipients = QList<GraphRecipient>{to};
  fields.msMessage = message;
  fields.draftId = std::move(draftId);
  fields.type = MailEntityType::microsoft;
  fields.hostEmail = email;
  return MailEntity(fields);
}

TEST_F(MailChangesTest, GraphSendsNewMailsAndDraftsAsThemselvesAndReadsEveryStatus) {
  const Result<std::optional<MailEntity>> saved =
      awaitTask(graphSource().draft(composedGraph(mc, {}), pref_));
  ASSERT_TRUE(saved.isRight() && saved.value());
  EXPECT_EQ(saved.value()->labelIds(), QStringList{"DRAFT"});
  const QString draftId = saved.value()->draftId().value_or(QString());
  ASSERT_FALSE(draftId.isEmpty());

  providers_.calls.clear();
  const Result<std::optional<MailEntity>> sent =
      awaitTask(graphSource().send(composedGraph(mc, draftId), pref_));
  ASSERT_TRUE(sent.isRight() && sent.value());
  EXPECT_EQ(providers_.calls,
            (QStringList{"PATCH /me/messages/" + draftId, "POST /me/messages/" + draftId + "/send",
                         "GET /me/messages/" + draftId}));
  EXPECT_EQ(sent.value()->labelIds(), QStringList{"SENT"});

  providers_.calls.clear();
  ASSERT_TRUE(awaitTask(graphSource().send(composedGraph(mc, {}), pref_)).value());
  ASSERT_EQ(providers_.calls.size(), 3);
  EXPECT_EQ(providers_.calls[0], QStringLiteral("POST /me/messages"));

  // A refused draft discard is a failure, not a silent success.
  providers_.graph[mc].refusedMessages.insert(draftId);
  EXPECT_TRUE(awaitTask(graphSource().undraft(composedGraph(mc, draftId), pref_)).isLeft());
  EXPECT_FALSE(
      awaitTask(graphSource().undraft(composedGraph(QStringLiteral("gone@outlook.com"), draftId), pref_))
          .value());
}

MailEntity answering(const QString &email, std::optional<MailAnswerKind> kind, const QString &answered) {
  MailEntityFields fields = composedGraph(email, {}).fields();
  if (kind)
    fields.answers = MailAnswer{answered, *kind};
  return MailEntity(fields);
}

QString headerOf(const Json &message, const char *name) {
  for (const Json &header : message.value("internetMessageHeaders", Json::array()))
    if (header.value("name", std::string()) == name)
      return QString::fromStdString(header.value("value", std::string()));
  return {};
}

// Graph writes no threading header a client sets on a new message: an
// answer starts as the draft Graph makes from the answered one, so it stays
// in that conversation for every client, and goes out as the user wrote it.
TEST_F(MailChangesTest, GraphStartsAnAnswerFromTheAnsweredMessageAndSendsItAsWritten) {
  seed(false, 1);
  providers_.graph[mc].messages[0]["internetMessageId"] = "<m0@example.org>";
  providers_.graph[mc].messages[0]["ccRecipients"] =
      Json::parse(R"([{"emailAddress": {"name": "Cy", "address": "cy@example.org"}}])");
  const struct {
    std::optional<MailAnswerKind> kind;
    QString first; // the request that makes the message
  } cases[] = {{MailAnswerKind::reply, "POST /me/messages/m0/createReply"},
               {MailAnswerKind::replyAll, "POST /me/messages/m0/createReplyAll"},
               {MailAnswerKind::forward, "POST /me/messages/m0/createForward"},
               {std::nullopt, "POST /me/messages"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.first.toStdString());
    providers_.calls.clear();
    const Result<std::optional<MailEntity>> sent =
        awaitTask(graphSource().send(answering(mc, c.kind, QStringLiteral("m0")), pref_));
    ASSERT_TRUE(sent.isRight() && sent.value());
    const Json &made = providers_.graph[mc].messages.back();
    const QString id = QString::fromStdString(made.value("id", std::string()));
    QStringList expected{c.first};
    if (c.kind)
      expected << "PATCH /me/messages/" + id;
    expected << "POST /me/messages/" + id + "/send"
             << "GET /me/messages/" + id;
    EXPECT_EQ(providers_.calls, expected);
    EXPECT_EQ(made.value("parentFolderId", std::string()), "id-sentitems");
    // What the user wrote, not what Graph put in its draft.
    EXPECT_EQ(made.value("subject", std::string()), "Plans");
    EXPECT_EQ(made["body"].value("content", std::string()), "<p>Hi</p>");
    EXPECT_EQ(made["toRecipients"],
              Json::parse(R"([{"emailAddress": {"address": "zoe@example.org", "name": null}}])"));
    if (c.kind == MailAnswerKind::forward) {
      // Graph makes no forward that names no recipient: it names the user's.
      const auto start = std::find_if(providers_.writes.begin(), providers_.writes.end(),
                                      [&](const auto &w) { return w.first == c.first; });
      ASSERT_NE(start, providers_.writes.end());
      EXPECT_EQ(start->second["toRecipients"],
                Json::parse(R"([{"emailAddress": {"address": "zoe@example.org", "name": null}}])"));
    }
    // The answered mail's Cc the user took away stays away.
    EXPECT_TRUE(made.value("ccRecipients", Json::array()).empty()) << made["ccRecipients"].dump();
    if (c.kind) {
      EXPECT_EQ(made.value("conversationId", std::string()), "conv-m0");
      EXPECT_EQ(headerOf(made, "In-Reply-To"), QStringLiteral("<m0@example.org>"));
    } else {
      EXPECT_NE(made.value("conversationId", std::string()), "conv-m0");
    }
  }
}

TEST_F(MailChangesTest, GraphAnswerThatCannotStartOrBeWrittenFailsAndLeavesNoDraft) {
  seed(false, 1);
  // The answered message is gone: nothing is made, nothing goes.
  providers_.calls.clear();
  EXPECT_TRUE(
      awaitTask(graphSource().send(answering(mc, MailAnswerKind::reply, QStringLiteral("gone")), pref_))
          .isLeft());
  EXPECT_EQ(providers_.calls, QStringList{"POST /me/messages/gone/createReply"});
  EXPECT_TRUE(
      awaitTask(graphSource().draft(answering(mc, MailAnswerKind::forward, QStringLiteral("gone")), pref_))
          .isLeft());
  EXPECT_EQ(providers_.graph[mc].messages.size(), 1);

  // The draft Graph made takes no change: it is dropped again, unsent.
  providers_.extraCall = [](const QString &, const QByteArray &method, const QString &,
                            const Json &) -> std::optional<FakeResponse> {
    if (method == "PATCH")
      return FakeResponse::json(R"({"error": {"code": "ErrorInternalServerError", "message": "busy"}})", 500);
    return std::nullopt;
  };
  providers_.calls.clear();
  EXPECT_TRUE(awaitTask(graphSource().send(answering(mc, MailAnswerKind::reply, QStringLiteral("m0")), pref_))
                  .isLeft());
  EXPECT_EQ(providers_.calls, (QStringList{"POST /me/messages/m0/createReply", "PATCH /me/messages/new-1",
                                           "DELETE /me/messages/new-1"}));
  EXPECT_EQ(providers_.graph[mc].messages.size(), 1);
}

TEST_F(MailChangesTest, GraphSavesAnAnswersDraftAsTheDraftStartedFromTheAnsweredMessage) {
  seed(false, 1);
  const Result<std::optional<MailEntity>> saved =
      awaitTask(graphSource().draft(answering(mc, MailAnswerKind::replyAll, QStringLiteral("m0")), pref_));
  ASSERT_TRUE(saved.isRight() && saved.value());
  const QString draftId = saved.value()->draftId().value_or(QString());
  EXPECT_EQ(providers_.calls, (QStringList{"POST /me/messages/m0/createReplyAll",
                                           "PATCH /me/messages/" + draftId, "GET /me/messages/" + draftId}));
  EXPECT_EQ(saved.value()->threadId(), QStringLiteral("conv-m0"));
  EXPECT_EQ(saved.value()->subject(), QStringLiteral("Plans"));

  // A later save writes the same draft.
  providers_.calls.clear();
  MailEntityFields again = answering(mc, MailAnswerKind::replyAll, QStringLiteral("m0")).fields();
  again.draftId = draftId;
  ASSERT_TRUE(awaitTask(graphSource().draft(MailEntity(again), pref_)).isRight());
  EXPECT_EQ(providers_.calls, (QStringList{"PATCH /me/messages/" + draftId, "GET /me/messages/" + draftId}));
  EXPECT_EQ(providers_.graph[mc].messages.size(), 2);
}

TEST_F(MailChangesTest, OutgoingGraphJsonWritesSubjectAndBodyAlwaysOnlyWhenSending) {
  const MailEntity bare = composedGraph(mc, {}, false);
  const Json recipients = Json::parse(R"([{"emailAddress": {"address": "zoe@example.org", "name": null}}])");
  Json draft = Json::object();
  draft["toRecipients"] = recipients;
  EXPECT_EQ(MicrosoftMailDatasource::outgoingJson(bare, false), draft);
  Json send = Json::object();
  send["subject"] = "";
  send["body"] = Json::parse(R"({"contentType": "html", "content": null})");
  send["toRecipients"] = recipients;
  EXPECT_EQ(MicrosoftMailDatasource::outgoingJson(bare, true), send);
}

TEST_F(MailChangesTest, GraphSubscriptionsCarryASecretCheckedOnEveryNoticeAndRenewWithANewExpiry) {
  Json stranger = Json::object();
  stranger["id"] = "old-1";
  stranger["resource"] = "me/messages";
  stranger["notificationQueryOptions"] = mc.toStdString();
  providers_.graph[mc].subscriptions << stranger;
  const Result<QMap<QString, QString>> first = awaitTask(graphSource().attachMailChangeListener(pref_));
  ASSERT_TRUE(first.isRight());
  EXPECT_TRUE(first.value().isEmpty());
  // The one we hold no secret for is replaced.
  ASSERT_EQ(providers_.graph[mc].subscriptions.size(), 1);
  const Json made = providers_.graph[mc].subscriptions.first();
  const QString id = QString::fromStdString(made["id"].get<std::string>());
  const QString secret = QString::fromStdString(made["clientState"].get<std::string>());
  EXPECT_NE(id, QStringLiteral("old-1"));
  EXPECT_EQ(secret.size(), 43);
  EXPECT_NE(secret, mc);
  EXPECT_EQ(made["notificationQueryOptions"], mc.toStdString());
  EXPECT_EQ(made["notificationUrl"], "https://hooks.example.test/graph-mail");
  EXPECT_EQ(made["resource"], "me/messages");
  const QDateTime expiry =
      QDateTime::fromString(QString::fromStdString(made["expirationDateTime"]), Qt::ISODateWithMs);
  EXPECT_NEAR(double(Clock::instance().now().secsTo(expiry)), 604200.0, 5.0);
  EXPECT_EQ(providers_.graph[md].subscriptions.size(), 1);

  const MicrosoftMailDatasource source = graphSource();
  EXPECT_TRUE(source.verifyNotice(secret, id));
  EXPECT_FALSE(source.verifyNotice(secret, QStringLiteral("old-1")));
  EXPECT_FALSE(source.verifyNotice(mc, id));
  EXPECT_FALSE(source.verifyNotice(QString(), id));

  providers_.writes.clear();
  ASSERT_TRUE(awaitTask(graphSource().attachMailChangeListener(pref_)).isRight());
  EXPECT_EQ(providers_.graph[mc].subscriptions.size(), 1);
  bool renewed = false;
  for (const auto &[call, body] : providers_.writes)
    if (call == "PATCH /subscriptions/" + id) {
      renewed = true;
      EXPECT_TRUE(body.contains("expirationDateTime"));
    }
  EXPECT_TRUE(renewed);
  EXPECT_TRUE(source.verifyNotice(secret, id));
}

} // namespace
} // namespace zarizo::test
