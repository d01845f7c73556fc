/*
 * Checks how the mail repository spreads one request over its data sources and joins their
 * answers. The fixture puts a recording source behind each of the three kinds, so tests can set
 * the answers in advance and then read which calls arrived. The last test uses a real Google
 * source, token refresher and local HTTP server instead, to follow a refused token refresh through
 * to the repository's result.
 */
#include "features/common/api/token_refresher.h"
#include "features/common/errors/error_reporting.h"
#include "features/mail/infrastructure/google_mail_datasource.h"
#include "features/mail/repository/mail_repository.h"
#include "support/await_task.h"
#include "support/fake_http_server.h"
#include "support/fake_providers/fake_mailboxes.h"
#include "support/print_qstring.h"

#include <QNetworkAccessManager>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace zarizo::test {
namespace {

// A source that records what it was asked and answers as told.
class RecordingSource : public MailDatasource {
public:
  // One entry per call, such as "trash:2" for a change to two mails; lists and sends are logged
  // without a count.
  QStringList calls;
  // When set, changes, deletes and lists answer with this failure; send doesn't look at it.
  std::optional<Failure> fails;
  bool deleteAnswer = false;
  MailPageMap pages;
  // Empty by default, so a send succeeds but brings no mail back.
  std::optional<MailEntity> sent;

  QCoro::Task<Result<Unit>> change(MailChange change, QList<MailEntity> mails, LocalPrefEntity) override {
    // Logged before the failure check, so a call that fails still shows up.
    calls << mailChangeName(change) + QStringLiteral(":%1").arg(mails.size());
    if (fails)
      co_return *fails;
    co_return Unit{};
  }
  QCoro::Task<Result<bool>> deleteMails(QList<MailEntity> mails, LocalPrefEntity) override {
    calls << QStringLiteral("delete:%1").arg(mails.size());
    if (fails)
      co_return *fails;
    co_return deleteAnswer;
  }
  QCoro::Task<Result<MailPageMap>> fetchMailLists(MailListQuery) override {
    calls << QStringLiteral("list");
    if (fails)
      co_return *fails;
    co_return MailPageMap(pages); // a copy: the member must stay
  }
  QCoro::Task<Result<std::optional<MailEntity>>> send(MailEntity, LocalPrefEntity) override {
    calls << QStringLiteral("send");
    co_return std::optional<MailEntity>(sent);
  }
};

// Sets just the kind and the account, which is enough for the repository to pick a source.
MailEntity mailOf(MailEntityType type, const QString &email) {
  MailEntityFields fields;
  fields.type = type;
  fields.hostEmail = email;
  return MailEntity(fields);
}

MailFetchResultEntity pageWith(bool hasMore) {
  MailFetchResultEntity page;
  page.hasMore = hasMore;
  return page;
}

class MailRepositoryTest : public ::testing::Test {
protected:
  MailRepositoryTest()
      : google_(std::make_shared<RecordingSource>()), microsoft_(std::make_shared<RecordingSource>()),
        local_(std::make_shared<RecordingSource>()), repository_({{DatasourceType::google, google_},
                                                                  {DatasourceType::microsoft, microsoft_},
                                                                  {DatasourceType::localStore, local_}}) {
    // The sink is global and captures this fixture, so the destructor has to remove it before
    // feedback_ goes away.
    Utils::setAutoFeedbackSink([this](const QString &text) { feedback_ << text; });
    OAuthEntity account;
    account.email = QStringLiteral("c@outlook.com");
    account.type = OAuthType::microsoft;
    // The one account the preferences know, a Microsoft one; the list test looks it up by its
    // address.
    pref_.mailOAuths = QList<OAuthEntity>{account};
  }
  ~MailRepositoryTest() override { Utils::setAutoFeedbackSink(nullptr); }

  // Must stay above repository_: members are initialised in the order of declaration, and the
  // repository is built from these pointers.
  std::shared_ptr<RecordingSource> google_, microsoft_, local_;
  MailRepository repository_;
  LocalPrefEntity pref_;
  QStringList feedback_;
};

// Two Google mails and one Microsoft mail lead to one call per kind, "trash:2" and "trash:1", and
// none to the local store.
TEST_F(MailRepositoryTest, GroupedChangesCallEachKindOnceWithOnlyItsMails) {
  const QList<MailEntity> mixed{mailOf(MailEntityType::google, "a@gmail.com"),
                                mailOf(MailEntityType::microsoft, "c@outlook.com"),
                                mailOf(MailEntityType::google, "b@gmail.com")};
  ASSERT_TRUE(awaitTask(repository_.trash(mixed, pref_)).isRight());
  EXPECT_EQ(google_->calls, QStringList{"trash:2"});
  EXPECT_EQ(microsoft_->calls, QStringList{"trash:1"});
  EXPECT_TRUE(local_->calls.isEmpty());

  // Cleared so that the last check sees just the calls with empty lists.
  google_->calls.clear();
  microsoft_->calls.clear();
  ASSERT_TRUE(awaitTask(repository_.read({}, pref_)).isRight());
  // An empty list is a success that reaches no source, and for a delete the answer is false, since
  // nothing was deleted.
  const Result<bool> none = awaitTask(repository_.deleteMails({}, pref_));
  ASSERT_TRUE(none.isRight());
  EXPECT_FALSE(none.value());
  EXPECT_TRUE(google_->calls.isEmpty() && microsoft_->calls.isEmpty());
}

// The Google source still gets its call although the Microsoft one refuses. The joined failure is
// no longer of the unauthorized type but keeps the original message text.
TEST_F(MailRepositoryTest, OneFailingKindFailsTheWholeChangeAsABadRequestAfterBothRan) {
  microsoft_->fails = Failure::unauthorized(StackTrace::current(), QStringLiteral("refused"));
  const QList<MailEntity> mixed{mailOf(MailEntityType::google, "a@gmail.com"),
                                mailOf(MailEntityType::microsoft, "c@outlook.com")};
  const Result<Unit> done = awaitTask(repository_.archive(mixed, pref_));
  ASSERT_TRUE(done.isLeft());
  EXPECT_FALSE(done.failure().isUnauthorized());
  EXPECT_TRUE(done.failure().messageText().contains(QLatin1String("refused")));
  EXPECT_EQ(google_->calls, QStringList{"archive:1"});
  ASSERT_FALSE(feedback_.isEmpty());
  EXPECT_TRUE(feedback_.last().startsWith(QLatin1String("debugLeft: ")));
}

// The Google source answers false by default, so the result is true because of the Microsoft
// source alone.
TEST_F(MailRepositoryTest, DeleteIsTrueWhenAnyKindDeleted) {
  microsoft_->deleteAnswer = true;
  const QList<MailEntity> mixed{mailOf(MailEntityType::google, "a@gmail.com"),
                                mailOf(MailEntityType::microsoft, "c@outlook.com")};
  EXPECT_TRUE(awaitTask(repository_.deleteMails(mixed, pref_)).value());
}

// Without an address the lists of both providers are merged. They share a key here, and the
// Microsoft page with hasMore set replaces the Google one.
TEST_F(MailRepositoryTest, ListsMergeWithTheLaterSourceWinningAndAnUnknownAccountFilesTwice) {
  google_->pages.insert(QStringLiteral("same@x.com"), pageWith(false));
  microsoft_->pages.insert(QStringLiteral("same@x.com"), pageWith(true));
  MailListQuery query;
  query.pref = pref_;
  const Result<MailPageMap> merged = awaitTask(repository_.fetchMailsForLabel(query));
  ASSERT_TRUE(merged.isRight());
  EXPECT_TRUE(merged.value().value(QStringLiteral("same@x.com")).hasMore);

  // A known address narrows the request to the provider of that account, so Google isn't asked.
  query.email = QStringLiteral("c@outlook.com");
  google_->calls.clear();
  ASSERT_TRUE(awaitTask(repository_.fetchMailsForLabel(query)).isRight());
  EXPECT_TRUE(google_->calls.isEmpty());

  // Emptied so the count covers the unknown address alone, which fails and leaves two feedback
  // entries.
  feedback_.clear();
  query.email = QStringLiteral("nobody@x.com");
  EXPECT_TRUE(awaitTask(repository_.fetchMailsForLabel(query)).isLeft());
  EXPECT_EQ(feedback_.size(), 2);

  // With the second argument true the local store answers, even for the address that just failed.
  // Its log holds one entry, so the earlier requests didn't touch it.
  ASSERT_TRUE(awaitTask(repository_.fetchMailsForLabel(query, true)).isRight());
  EXPECT_EQ(local_->calls, QStringList{"list"});
}

// A source that succeeds without returning a mail counts as a failed send; the same call passes
// once a mail comes back.
TEST_F(MailRepositoryTest, ASendThatAnswersNothingIsAFailure) {
  EXPECT_TRUE(awaitTask(repository_.send(mailOf(MailEntityType::google, "a@gmail.com"), pref_)).isLeft());
  google_->sent = mailOf(MailEntityType::google, "a@gmail.com");
  EXPECT_TRUE(awaitTask(repository_.send(mailOf(MailEntityType::google, "a@gmail.com"), pref_)).isRight());
}

// A refused refresh must end the call: no request with the old token, and
// the account keeps its re-authorisation mark.
TEST(MailTokenRefusalTest, ARefusedRefreshFailsTheCallMarksTheAccountAndSendsNothing) {
  QNetworkAccessManager network;
  FakeHttpServer server;
  FakeMailProviders providers(server);
  providers.gmail.insert(QStringLiteral("a@gmail.com"), FakeGmailAccount());
  // The token endpoint answers as OAuth does for a refresh token that is no longer valid: status
  // 400 with invalid_grant.
  server.route("POST", QStringLiteral("/token"),
               FakeResponse::json(
                   R"({"error": "invalid_grant", "error_description": "Token has been expired"})", 400));
  TokenEndpoint endpoint;
  endpoint.provider = ApiProvider::google;
  endpoint.url = server.url(QStringLiteral("/token"));
  endpoint.clientId = QStringLiteral("client");
  endpoint.clientSecret = QString();
  endpoint.hosts = CredentialHosts({server.url()});
  QStringList marked;
  int written = 0;
  // The first callback counts newly granted tokens, the second collects the keys of accounts whose
  // refresh was refused.
  TokenRefresher refresher(
      &network, endpoint, [&](const QString &, const TokenGrant &) { ++written; },
      [&](const QString &key) { marked << key; });

  std::vector<bool> grantChecks;
  MailApiAccess access;
  access.network = &network;
  access.endpoints.googleApi = server.url();
  access.googleHosts = CredentialHosts({server.url()});
  // The account is taken by value, so it lives in the coroutine's frame across the await. The
  // refresher is held by reference and must outlive the calls.
  access.accessToken = [&refresher](OAuthEntity account) -> QCoro::Task<Result<QString>> {
    TokenAccount tokenAccount;
    tokenAccount.key = QStringLiteral("mail_") + account.email + QStringLiteral("_google");
    tokenAccount.accessToken = {QStringLiteral("Bearer"), QStringLiteral("token-") + account.email,
                                QDateTime::currentDateTimeUtc().addSecs(-60)};
    tokenAccount.refreshToken = QStringLiteral("refresh");
    tokenAccount.scopes = GoogleMailDatasource::scopes();
    auto asking = refresher.validToken(tokenAccount);
    const Result<ProviderToken> token = co_await std::move(asking);
    // Hands the refusal on as the result, so the source gets no token to send.
    if (!token)
      co_return token.failure();
    co_return token.value().data;
  };
  access.grantChecked = [&](const OAuthEntity &, bool broken) { grantChecks.push_back(broken); };
  auto source = std::make_shared<GoogleMailDatasource>(access);
  MailRepository repository({{DatasourceType::google, source}});
  LocalPrefEntity pref;
  OAuthEntity account;
  account.email = QStringLiteral("a@gmail.com");
  account.type = OAuthType::google;
  pref.mailOAuths = QList<OAuthEntity>{account};
  MailEntityFields fields;
  fields.gmailMessage =
      GmailMessage::fromJson(JsonView(FakeMailProviders::gmailMessage("m1", "t1", {"UNREAD"})));
  fields.hostEmail = account.email;

  EXPECT_TRUE(awaitTask(repository.read({MailEntity(fields)}, pref)).isLeft());
  // The key is the one built in accessToken: the mail_ prefix, the account's address and the
  // _google suffix.
  EXPECT_EQ(marked, QStringList{"mail_a@gmail.com_google"});
  EXPECT_EQ(written, 0);
  // No mail request went out with the expired token.
  EXPECT_TRUE(providers.calls.isEmpty());
  // Nothing cleared the mark afterwards.
  EXPECT_TRUE(std::find(grantChecks.begin(), grantChecks.end(), false) == grantChecks.end());
}

} // namespace
} // namespace zarizo::test
