/*
 * Checks how connecting and disconnecting accounts changes the calendar, mail and chat lists, and
 * how a refreshed token gets back into them. The list controllers share one preferences controller
 * over an in-memory store: a change made through a list is written there, and a list also shows
 * what others write. Sign-ins are replaced by a script of prepared answers. The last test puts the
 * account service on the same preferences, with a fake provider server, and asks for one token
 * three times at once.
 */
#include "features/preference/application/integration_list_controller.h"
#include "features/preference/application/provider_accounts.h"

#include "features/preference/domain/print_pref.h"
#include "pref_test_support.h"
#include "support/await_task.h"
#include "support/fake_providers/fake_provider_server.h"
#include "support/virtual_clock.h"

#include <QNetworkAccessManager>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace zarizo {
namespace {

OAuthEntity linked(OAuthType type, const QString &email, std::optional<QString> team = std::nullopt,
                   const QString &token = QStringLiteral("t")) {
  OAuthEntity a;
  a.email = email;
  a.type = type;
  a.accessToken = Json{{"access_token", token.toStdString()}};
  if (team)
    a.team = MessageTeamEntity{Json{{"id", team->toStdString()}}};
  return a;
}

// Each connection answers the next scripted account, or a failure when none is left.
struct ScriptedIntegration {
  std::shared_ptr<QList<Result<OAuthEntity>>> answers = std::make_shared<QList<Result<OAuthEntity>>>();

  // Takes the list by value because a coroutine copies its parameters into its own frame. The
  // answers then stay alive even if the callback that started it is gone.
  static QCoro::Task<Result<OAuthEntity>> next(std::shared_ptr<QList<Result<OAuthEntity>>> answers) {
    if (answers->isEmpty())
      co_return Failure::empty(StackTrace::current(), QStringLiteral("cancelled"));
    co_return answers->takeFirst();
  }
  AccountIntegration integration() const {
    AccountIntegration out;
    // The requested type is ignored, so a test must script an account of the type it asks for. The
    // list is shared, which lets a test append answers after a controller has taken its copy of
    // the integration.
    out.integrate = [answers = answers](OAuthType) { return next(answers); };
    return out;
  }
};

struct ListFixture {
  std::shared_ptr<test::MemoryPrefDatasource> source = std::make_shared<test::MemoryPrefDatasource>();
  std::shared_ptr<LocalPrefController> prefs;
  ScriptedIntegration script;

  // The record has to be in the source before the controller is made, because a signed-in
  // controller starts loading at once. The tests read the lists right away, so they count on this
  // source answering without delay.
  explicit ListFixture(LocalPrefEntity stored) {
    source->stored = std::move(stored);
    prefs = std::make_shared<LocalPrefController>(std::make_shared<LocalPrefRepository>(source), true);
  }
  QStringList emails(const QList<OAuthEntity> &accounts) const {
    QStringList out;
    for (const OAuthEntity &a : accounts)
      out << a.email + (a.teamId() ? QStringLiteral("/") + *a.teamId() : QString());
    return out;
  }
};

TEST(IntegrationListControllerTest, ReconnectingReplacesTheAccountAtTheEnd) {
  ListFixture f({.calendarOAuths = QList<OAuthEntity>{linked(OAuthType::google, "a@x.test"),
                                                      linked(OAuthType::microsoft, "a@x.test"),
                                                      linked(OAuthType::google, "b@x.test")}});
  CalendarIntegrationListController calendar(f.prefs, f.script.integration());
  EXPECT_EQ(f.emails(calendar.accounts()), (QStringList{"a@x.test", "a@x.test", "b@x.test"}));
  // Matches the first entry in both type and email, so that one is removed and this one goes to
  // the end. The Microsoft account with the same address stays and moves up to index 0.
  f.script.answers->append(linked(OAuthType::google, "a@x.test", std::nullopt, QStringLiteral("fresh")));
  EXPECT_TRUE(awaitTask(calendar.integrate(OAuthType::google)));
  ASSERT_EQ(calendar.accounts().size(), 3);
  EXPECT_EQ(calendar.accounts()[0].type, OAuthType::microsoft);
  EXPECT_EQ(calendar.accounts()[2].accessToken["access_token"], "fresh");
  EXPECT_EQ(*f.source->stored->calendarOAuths, calendar.accounts());

  // A cancelled sign-in changes nothing.
  EXPECT_FALSE(awaitTask(calendar.integrate(OAuthType::microsoft)));
  EXPECT_EQ(calendar.accounts().size(), 3);
  // The script is used up by now, so this attempt fails as well; the result is an empty optional,
  // not a list.
  MailIntegrationListController mail(f.prefs, f.script.integration());
  EXPECT_FALSE(awaitTask(mail.integrate(OAuthType::microsoft)).has_value());
}

TEST(IntegrationListControllerTest, ChatAccountsAreOnePerWorkspace) {
  ListFixture f({.messengerOAuths = QList<OAuthEntity>{linked(OAuthType::slack, "c@x.test", "T1"),
                                                       linked(OAuthType::slack, "old@x.test")}});
  MessengerIntegrationListController chat(f.prefs, f.script.integration());
  // The same email in another workspace is a second account, so T2 is added beside T1. The next
  // answer repeats T1 and replaces it, which turns the order from T1, T2 into T2, T1.
  f.script.answers->append(linked(OAuthType::slack, "c@x.test", QStringLiteral("T2")));
  f.script.answers->append(
      linked(OAuthType::slack, "c@x.test", QStringLiteral("T1"), QStringLiteral("again")));
  EXPECT_TRUE(awaitTask(chat.integrate(OAuthType::slack)));
  // The account without a workspace is gone, the second workspace is added.
  EXPECT_EQ(f.emails(chat.accounts()), (QStringList{"c@x.test/T1", "c@x.test/T2"}));
  EXPECT_TRUE(awaitTask(chat.integrate(OAuthType::slack)));
  EXPECT_EQ(f.emails(chat.accounts()), (QStringList{"c@x.test/T2", "c@x.test/T1"}));
  // The workspace takes part in the match here too: T1 stays although it has the same email.
  awaitTask(chat.unintegrate(linked(OAuthType::slack, "c@x.test", QStringLiteral("T2"))));
  EXPECT_EQ(f.emails(chat.accounts()), (QStringList{"c@x.test/T1"}));
  EXPECT_EQ(f.emails(*f.source->stored->messengerOAuths), (QStringList{"c@x.test/T1"}));
}

TEST(IntegrationListControllerTest, ListsFollowWritesByOthersAndSignaturesNeedPreferences) {
  ListFixture f({.mailOAuths = QList<OAuthEntity>{linked(OAuthType::google, "a@x.test")}});
  MailIntegrationListController mail(f.prefs, f.script.integration());
  awaitTask(f.prefs->set({.mailOAuths = QList<OAuthEntity>{linked(OAuthType::google, "z@x.test")}}));
  EXPECT_EQ(f.emails(mail.accounts()), QStringList{"z@x.test"});
  const QList<OAuthEntity> after = awaitTask(mail.unintegrate(linked(OAuthType::google, "z@x.test")));
  EXPECT_TRUE(after.isEmpty());
  // With the preferences loaded but no account left, the answer is an empty list and not a
  // failure.
  const Result<QStringList> none = awaitTask(mail.fetchSignature());
  ASSERT_TRUE(none.isRight());
  EXPECT_TRUE(none.value().isEmpty());

  auto source = std::make_shared<test::MemoryPrefDatasource>();
  // Held, the source leaves the preferences loading. Signatures then fail as unauthorized, which
  // keeps "not known yet" apart from "no accounts".
  source->hold();
  auto loading = std::make_shared<LocalPrefController>(std::make_shared<LocalPrefRepository>(source), true);
  MailIntegrationListController early(loading, f.script.integration());
  const Result<QStringList> unauthorized = awaitTask(early.fetchSignature());
  ASSERT_TRUE(unauthorized.isLeft());
  EXPECT_TRUE(unauthorized.failure().isUnauthorized());
  source->release();
}

// ---- token refresh shared by callers and written back -----------------------

TEST(ProviderAccountsTest, ThreeCallersShareOneRefreshWrittenBackToThePreferences) {
  test::ScopedVirtualClock clock;
  test::FakeProviderServer fake;
  fake.answerTokens(QString::fromLatin1(test::FakeProviderServer::googleTokenPath),
                    QStringLiteral("refresh-2"), 3600, 50);
  OAuthEntity account;
  account.email = QStringLiteral("a@gmail.test");
  account.type = OAuthType::google;
  account.refreshToken = QStringLiteral("refresh-1");
  account.needReAuth = true;
  // The token still has 30 seconds to run on the virtual clock, and needReAuth is set as well. A
  // refresh is expected all the same, and it must clear that flag.
  account.accessToken =
      ProviderToken{QStringLiteral("Bearer"), QStringLiteral("stale"), clock->nowUtc().addSecs(30)}.toJson();
  // Same stale token under another email. Together with the calendar copy of the first account it
  // shows whether the refresh is written to more entries than the one asked for.
  OAuthEntity other = account;
  other.email = QStringLiteral("b@gmail.test");

  ListFixture f(
      {.calendarOAuths = QList<OAuthEntity>{account}, .mailOAuths = QList<OAuthEntity>{account, other}});
  QNetworkAccessManager network;
  OAuthAccountServiceConfig config{fake.endpoints(), QStringLiteral("client"), QStringLiteral("ms"),
                                   CredentialHosts({fake.url()}), CredentialHosts({fake.url()})};
  std::shared_ptr<LocalPrefController> prefs = f.prefs;
  OAuthAccountService service(&network, config,
                              std::make_shared<PrefAccountStore>([prefs] { return prefs; }));

  std::vector<Result<ProviderToken>> tokens;
  // The lambda is a coroutine that uses its captures after it has been suspended, so it is kept in
  // a named variable that outlives the three tasks.
  auto ask = [&]() -> QCoro::Task<void> {
    auto asking =
        service.validToken(account, ConnectedList::mail, {QStringLiteral("https://mail.google.com/")});
    tokens.push_back(co_await asking);
  };
  // The three calls are started before one of them is awaited. Awaiting them one by one would let
  // the first refresh finish and leave nothing to share.
  auto first = ask();
  auto second = ask();
  auto third = ask();
  awaitTask(std::move(first));
  awaitTask(std::move(second));
  awaitTask(std::move(third));

  EXPECT_EQ(fake.tokenAnswers(), 1);
  ASSERT_EQ(tokens.size(), 3u);
  for (const auto &token : tokens) {
    ASSERT_TRUE(token.isRight());
    EXPECT_EQ(token.value().data, QStringLiteral("access-1"));
  }
  // Published at once, then stored; only the mail entry of that account changed.
  const LocalPrefEntity &now = *f.prefs->current();
  EXPECT_EQ(ProviderToken::fromJson(now.mailOAuths->at(0).accessToken)->data, QStringLiteral("access-1"));
  EXPECT_EQ(now.mailOAuths->at(0).refreshToken, QStringLiteral("refresh-2"));
  EXPECT_EQ(now.mailOAuths->at(0).needReAuth, false);
  EXPECT_EQ(ProviderToken::fromJson(now.mailOAuths->at(1).accessToken)->data, QStringLiteral("stale"));
  EXPECT_EQ(ProviderToken::fromJson(now.calendarOAuths->at(0).accessToken)->data, QStringLiteral("stale"));
  // Gives the write to the store time to finish; the checks above read the published record, which
  // comes first.
  QTest::qWait(5);
  EXPECT_EQ(*f.source->stored, now);

  // A later caller with the stale copy gets the stored token without a refresh.
  auto later = service.validToken(account, ConnectedList::mail, {});
  // The account passed in still holds the old token, so the answer must come from the preferences,
  // and the request count stays at 1.
  EXPECT_EQ(awaitTask(std::move(later)).value().data, QStringLiteral("access-1"));
  EXPECT_EQ(fake.tokenAnswers(), 1);
}

} // namespace
} // namespace zarizo
