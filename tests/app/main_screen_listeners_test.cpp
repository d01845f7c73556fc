#include "app/main_screen_listeners.h"
#include "features/preference/application/local_pref_controller.h"
#include "support/print_qstring.h"
#include "support/virtual_clock.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace zarizo;

namespace {

OAuthEntity outlook(const char *email, const char *token, const char *refresh) {
  OAuthEntity a;
  a.email = QString::fromLatin1(email);
  a.type = OAuthType::microsoft;
  a.accessToken = Json::object({{"type", "Bearer"}, {"data", token}, {"expiry", "2026-12-16T10:00:00Z"}});
  a.refreshToken = QString::fromLatin1(refresh);
  return a;
}

Json code(const char *token, const char *refresh) {
  return Json::object({{"accessToken", Json::object({{"type", "Bearer"}, {"data", token}, {"expiry", "x"}})},
                       {"refreshToken", refresh}});
}

TEST(MainScreenRules, TheBetaChannelReadsTheBetaFeedBesideTheStableOne) {
  const QUrl stable(QStringLiteral("https://updates.example.com/desktop/appcast.xml"));
  EXPECT_EQ(main_screen_rules::feedFor(stable, UpdateChannel::beta).toString(),
            QStringLiteral("https://updates.example.com/desktop/appcast-beta.xml"));
  EXPECT_EQ(main_screen_rules::feedFor(stable, UpdateChannel::stable), stable);
  EXPECT_EQ(main_screen_rules::feedFor(stable, std::nullopt), stable);
}

TEST(MainScreenRules, ServerCodesReplaceOnlyTheAccountsTheyChange) {
  const QList<OAuthEntity> accounts{outlook("a@outlook.com", "ta", "ra"),
                                    outlook("b@outlook.com", "tb", "rb"),
                                    outlook("c@outlook.com", "tc", "rc")};
  struct Case {
    const char *name;
    NotificationMap previous, next;
    QStringList expectedOrder; // empty: nothing stored
    const char *bToken;
  };
  const Case cases[] = {
      {"A unchanged, B new",
       {},
       {{"a@outlook.com", code("ta", "ra")}, {"b@outlook.com", code("tb2", "rb2")}},
       {"a@outlook.com", "c@outlook.com", "b@outlook.com"},
       "tb2"},
      // The backend refreshes access tokens under the same refresh token.
      {"a new access token, the same refresh token",
       {},
       {{"b@outlook.com", Json(code("tb3", "rb").dump())}},
       {"a@outlook.com", "c@outlook.com", "b@outlook.com"},
       "tb3"},
      {"the same text as before",
       {{"b@outlook.com", code("tb9", "rb9")}},
       {{"b@outlook.com", code("tb9", "rb9")}},
       {},
       nullptr},
      {"an address that is no Outlook account", {}, {{"x@outlook.com", code("tx", "rx")}}, {}, nullptr},
      {"a code that does not read", {}, {{"b@outlook.com", Json("not json")}}, {}, nullptr},
  };
  for (const Case &c : cases) {
    const std::optional<QList<OAuthEntity>> got =
        main_screen_rules::accountsWithServerCodes(accounts, c.previous, c.next);
    if (c.expectedOrder.isEmpty()) {
      EXPECT_FALSE(got.has_value()) << c.name;
      continue;
    }
    ASSERT_TRUE(got.has_value()) << c.name;
    QStringList order;
    for (const OAuthEntity &a : *got)
      order << a.email;
    EXPECT_EQ(order, c.expectedOrder) << c.name;
    const OAuthEntity &b = got->last();
    EXPECT_EQ(QString::fromStdString(b.accessToken["data"].get<std::string>()), QString::fromLatin1(c.bToken))
        << c.name;
    ASSERT_TRUE(b.serverCode.has_value()) << c.name;
    EXPECT_TRUE(json::tryParse(b.serverCode->toUtf8())->contains("refreshToken")) << c.name;
  }
}

class MainScreenListenersTest : public ::testing::Test {
protected:
  void SetUp() override {
    Clock::setInstance(&clock_);
    container_ = std::make_unique<ProviderContainer>();
    MainScreenListeners::Services s;
    s.container = [this] { return container_.get(); };
    s.reattachMail = [this] { ++mail_; };
    s.reattachChat = [this] { ++chat_; };
    listeners_ = std::make_unique<MainScreenListeners>(std::move(s));
    listeners_->attach(*container_);
  }
  void TearDown() override {
    listeners_.reset();
    container_.reset();
    Clock::setInstance(nullptr);
  }
  void setAccounts(int mail, int chat) {
    LocalPrefEntity p;
    QList<OAuthEntity> m, c;
    for (int i = 0; i < mail; ++i)
      m << outlook("m@outlook.com", "t", "r");
    for (int i = 0; i < chat; ++i)
      c << OAuthEntity();
    p.mailOAuths = m;
    p.messengerOAuths = c;
    container_->read(localPrefControllerProvider)->updateState(p);
  }

  test::VirtualClock clock_;
  std::unique_ptr<ProviderContainer> container_;
  std::unique_ptr<MainScreenListeners> listeners_;
  int mail_ = 0, chat_ = 0;
};

TEST_F(MainScreenListenersTest, AccountsAddedInQuickSuccessionReattachOnceTwoSecondsAfterTheLast) {
  setAccounts(1, 0);
  clock_.advance(500);
  setAccounts(2, 0);
  clock_.advance(500);
  setAccounts(3, 1);
  clock_.advance(1999);
  EXPECT_EQ(mail_, 0);
  EXPECT_EQ(chat_, 0);
  clock_.advance(1);
  EXPECT_EQ(mail_, 1);
  EXPECT_EQ(chat_, 1);
  // A change that keeps the counts re-attaches nothing.
  setAccounts(3, 1);
  clock_.advance(5000);
  EXPECT_EQ(mail_, 1);
  EXPECT_EQ(chat_, 1);
  // Gone with the main screen: a pending re-attach never fires.
  setAccounts(4, 1);
  listeners_->detach();
  clock_.advance(5000);
  EXPECT_EQ(mail_, 1);
}

} // namespace
