#include "auth_screen_fixture.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

using namespace zarizo;
using namespace zarizo::test;

namespace {

class AuthBrowserSignInTest : public SignInWindow {
protected:
  // What the browser does with the address we opened: follows it to the
  // backend, which sends it on to our callback address.
  QUrl browse(const QUrl &url) {
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = network.get(request);
    EXPECT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 5000));
    const QUrl location = QUrl::fromEncoded(reply->rawHeader("Location"));
    reply->deleteLater();
    return location;
  }
  static QUrl withQueryItem(QUrl url, const QString &key, const QString &value) {
    QUrlQuery query(url);
    query.removeAllQueryItems(key);
    query.addQueryItem(key, value);
    url.setQuery(query);
    return url;
  }
};

TEST_F(AuthBrowserSignInTest, TheCallbackWithOurStateSignsInAndAnyOtherIsRefused) {
  const struct {
    LoginType type;
    const char *provider;
  } cases[] = {{LoginType::apple, "apple"}, {LoginType::google, "google"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.provider);
    const QString email = QString::fromLatin1(c.provider) + QStringLiteral("-user@example.com");
    fake_->setOAuthUser(QString::fromLatin1(c.provider), email);
    opened_.clear();
    AuthScreen *screen = openAuthScreen();
    click(screen, QStringLiteral("login_") + QString::fromLatin1(c.provider));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened_.empty(); }, 5000));
    EXPECT_TRUE(screen->isLoading());
    EXPECT_TRUE(screen->browserSignIn()->isWaiting());

    // The page asks the backend for PKCE and sends it back with our state.
    const QUrlQuery sent(opened_.front());
    EXPECT_EQ(sent.queryItemValue(QStringLiteral("provider")), QString::fromLatin1(c.provider));
    EXPECT_FALSE(sent.queryItemValue(QStringLiteral("code_challenge")).isEmpty());
    const QUrl callback = browse(opened_.front());
    ASSERT_TRUE(isLoginCallbackUrl(callback)) << callback.toString().toStdString();
    EXPECT_EQ(QUrlQuery(callback).queryItemValue(QStringLiteral("state")),
              screen->browserSignIn()->expectedState());

    // A callback that does not carry our state is refused and the wait goes on.
    const QUrl forged[] = {withQueryItem(callback, QStringLiteral("state"), QStringLiteral("someone-elses")),
                           QUrl(QStringLiteral("com.zazevavi.kestrin://login-callback/?code=abc")),
                           withQueryItem(callback, QStringLiteral("state"), QString())};
    for (const QUrl &url : forged)
      EXPECT_FALSE(AuthCallbackHub::instance().deliver(url)) << url.toString().toStdString();
    drainEvents();
    EXPECT_TRUE(screen->browserSignIn()->isWaiting());
    EXPECT_FALSE(authStateListenable().value());
    EXPECT_EQ(requestCount("POST", QStringLiteral("/auth/v1/token")), 0u);

    EXPECT_TRUE(AuthCallbackHub::instance().deliver(callback));
    ASSERT_TRUE(QTest::qWaitFor([&] { return authStateListenable().value(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return router_->location() == QLatin1String("/"); }, 5000));
    EXPECT_EQ(client().auth().currentUser()->email(), email);

    // Signed out again for the next provider.
    awaitTask(client().auth().signOut());
    authStateListenable().setValue(false);
    router_->go(QStringLiteral("/auth"));
    drainEvents();
    fake_->server().clearRequests();
  }
}

TEST_F(AuthBrowserSignInTest, CancelAndRefusalEndTheWait) {
  fake_->setOAuthUser(QStringLiteral("apple"), QStringLiteral("a@example.com"));
  AuthScreen *screen = openAuthScreen();

  click(screen, QStringLiteral("login_apple"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !opened_.empty(); }, 5000));
  EXPECT_FALSE(screen->findChild<QWidget *>(QStringLiteral("browserCancel"))->isHidden());
  click(screen, QStringLiteral("browserCancel"));
  EXPECT_TRUE(waitIdle(screen));
  EXPECT_TRUE(screen->findChild<QWidget *>(QStringLiteral("browserLine"))->isHidden());

  // The provider refused (the user said no): our state, an error, no code.
  opened_.clear();
  click(screen, QStringLiteral("login_apple"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !opened_.empty(); }, 5000));
  QUrl refusal(QStringLiteral("com.zazevavi.kestrin://login-callback/"));
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("state"), screen->browserSignIn()->expectedState());
  query.addQueryItem(QStringLiteral("error"), QStringLiteral("access_denied"));
  refusal.setQuery(query);
  EXPECT_TRUE(AuthCallbackHub::instance().deliver(refusal));
  EXPECT_TRUE(waitIdle(screen));
  EXPECT_FALSE(authStateListenable().value());
  auto *line = screen->findChild<QLabel *>(QStringLiteral("browserLine"));
  EXPECT_FALSE(line->isHidden());
  EXPECT_EQ(line->text(),
            QStringLiteral("Signing in through the browser did not complete. Please try again."));
}

TEST_F(AuthBrowserSignInTest, TheWaitEndsOnItsOwnAfterTenMinutes) {
  fake_->setOAuthUser(QStringLiteral("google"), QStringLiteral("g@example.com"));
  AuthScreen *screen = openAuthScreen();
  click(screen, QStringLiteral("login_google"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !opened_.empty(); }, 5000));
  clock_->advance(10 * 60 * 1000 - 1);
  drainEvents();
  EXPECT_TRUE(screen->isLoading());
  clock_->advance(1);
  EXPECT_TRUE(waitIdle(screen));
  EXPECT_FALSE(screen->browserSignIn()->isWaiting());
}

} // namespace
