#include "api_test_support.h"
#include "fake_sign_in_providers.h"
#include "features/common/api/system_browser_sign_in.h"
#include "features/preference/api/account_connector.h"
#include "support/fake_providers/fake_provider_server.h"

#include <QDesktopServices>
#include <QNetworkAccessManager>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace zarizo {
namespace {

// Stands in for the system browser: keeps the addresses it was asked to open.
class OpenedPages : public QObject {
  Q_OBJECT
public:
  OpenedPages() {
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
  }
  ~OpenedPages() override {
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
  }
  QList<QUrl> pages;

public Q_SLOTS:
  void open(const QUrl &url) { pages << url; }
};

// What the provider's "Allow" sends back for the sign-in page at page.
QUrl allowed(const QUrl &page) {
  const QUrlQuery sent(page);
  QUrl callback(sent.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
  QUrlQuery answer;
  answer.addQueryItem(QStringLiteral("code"), QStringLiteral("code-1"));
  answer.addQueryItem(QStringLiteral("state"), sent.queryItemValue(QStringLiteral("state")));
  callback.setQuery(answer);
  return callback;
}

class SystemBrowserSignInTest : public test::FakeSignInProviders {
protected:
  SystemBrowserSignInTest() { config_.googleClientId = QStringLiteral("placeholder-google-app-client-id"); }
  ~SystemBrowserSignInTest() override { SystemBrowserSignIn::setClaimedSchemes({}); }

  OpenedPages opened_;
};

// One sign-in object serves every Connect. A Gmail Connect left waiting must
// neither take nor spoil the Outlook answer that arrives meanwhile, and can
// still be finished after it.
TEST_F(SystemBrowserSignInTest, AnAnswerEndsOnlyTheSignInWaitingForItsScheme) {
  auto browser = std::make_shared<SystemBrowserSignIn>();
  AccountConnector connector(&network_, config_, browser);
  std::optional<Result<OAuthEntity>> gmail;
  std::optional<Result<OAuthEntity>> outlook;
  QCoro::Task<void> gmailFlow = test::storeApiResult(
      connector.connectGoogle({QStringLiteral("scope.a")}, QStringLiteral("mail")), gmail);
  QCoro::Task<void> outlookFlow =
      test::storeApiResult(connector.connectMicrosoft({QStringLiteral("Mail.Read")}), outlook);
  ASSERT_EQ(opened_.pages.size(), 2);

  EXPECT_FALSE(SystemBrowserSignIn::deliverCallback(QUrl(QStringLiteral("other.scheme:/?code=x"))));
  EXPECT_TRUE(SystemBrowserSignIn::deliverCallback(allowed(opened_.pages[1])));
  ASSERT_TRUE(QTest::qWaitFor([&] { return outlook.has_value(); }, 10000));
  ASSERT_TRUE(outlook->isRight()) << outlook->failure().messageText().toStdString();
  EXPECT_EQ(outlook->value().email, QStringLiteral("bob@outlook.test"));
  // Whatever was queued for the sign-ins runs before the Gmail answer comes.
  QTest::qWait(50);
  EXPECT_FALSE(gmail.has_value());
  EXPECT_FALSE(SystemBrowserSignIn::deliverCallback(allowed(opened_.pages[1])));

  const QUrl gmailAnswer = allowed(opened_.pages[0]);
  EXPECT_EQ(gmailAnswer.scheme(), QStringLiteral("placeholder-google-app-client-id"));
  EXPECT_TRUE(SystemBrowserSignIn::deliverCallback(gmailAnswer));
  ASSERT_TRUE(QTest::qWaitFor([&] { return gmail.has_value(); }, 10000));
  ASSERT_TRUE(gmail->isRight()) << gmail->failure().messageText().toStdString();
  EXPECT_EQ(gmail->value().email, QStringLiteral("ann@gmail.test"));
}

// Sign-ins that can't end otherwise end with an error: the sign-in object
// went away, the time ran out, or the answer could never come back.
TEST_F(SystemBrowserSignInTest, ASignInThatCannotBeAnsweredEndsWithAnError) {
  auto abandoned = std::make_unique<SystemBrowserSignIn>();
  std::optional<Result<QUrl>> first;
  QCoro::Task<void> firstFlow = test::storeApiResult(
      abandoned->authenticate(fake_.url(QStringLiteral("/a")), QStringLiteral("com.zazevavi.kestrin")),
      first);
  abandoned.reset();
  ASSERT_TRUE(QTest::qWaitFor([&] { return first.has_value(); }, 5000));
  EXPECT_TRUE(first->isLeft());
  EXPECT_FALSE(
      SystemBrowserSignIn::deliverCallback(QUrl(QStringLiteral("com.zazevavi.kestrin://auth?code=1"))));

  SystemBrowserSignIn quick(50);
  const Result<QUrl> late = test::runTask(
      quick.authenticate(fake_.url(QStringLiteral("/b")), QStringLiteral("com.zazevavi.kestrin")));
  ASSERT_TRUE(late.isLeft());
  EXPECT_EQ(late.failure().messageText(), QStringLiteral("The sign-in timed out"));

  SystemBrowserSignIn::setClaimedSchemes({QStringLiteral("com.zazevavi.kestrin")});
  const qsizetype pagesBefore = opened_.pages.size();
  const Result<QUrl> unclaimed = test::runTask(
      quick.authenticate(fake_.url(QStringLiteral("/c")), QStringLiteral("com.googleusercontent.apps.1")));
  ASSERT_TRUE(unclaimed.isLeft());
  EXPECT_TRUE(unclaimed.failure().messageText().contains(QStringLiteral("com.googleusercontent.apps.1")));
  EXPECT_EQ(opened_.pages.size(), pagesBefore);
}

} // namespace
} // namespace zarizo

#include "system_browser_sign_in_test.moc"
