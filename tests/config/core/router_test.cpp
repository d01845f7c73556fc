#include "config/core/global_notifiers.h"
#include "config/core/router.h"
#include "config/core/tab_type.h"

#include <QLabel>

#include <gtest/gtest.h>

using namespace zarizo;

TEST(RouterRedirect, FollowsTheSignedInFlag) {
  struct Case {
    bool signedIn;
    const char *location;
    std::optional<QString> expected;
  } cases[] = {
      {false, "/", QStringLiteral("/auth")},
      {false, "/auth", std::nullopt},
      {true, "/auth", QStringLiteral("/")},
      {true, "/", std::nullopt},
      {true, "access_token=abc&x=1", QStringLiteral("/")},
      {false, "/nowhere", QStringLiteral("/auth")},
      {true, "/nowhere", std::nullopt},
  };
  for (const auto &c : cases)
    EXPECT_EQ(routerRedirect(c.signedIn, QString::fromLatin1(c.location)), c.expected) << c.location;
}

TEST(AppRouter, ShowsTheRoutePageAndFollowsSignInAndOut) {
  authStateListenable().setValue(false);
  AppRouter router;
  router.setRoute(QStringLiteral("/"), QStringLiteral("main"),
                  [](QWidget *p) { return new QLabel("main", p); });
  router.setRoute(QStringLiteral("/auth"), QStringLiteral("auth"),
                  [](QWidget *p) { return new QLabel("auth", p); });
  router.go(QStringLiteral("/"));
  EXPECT_EQ(router.location(), QStringLiteral("/auth"));
  EXPECT_EQ(router.currentRouteName(), QStringLiteral("auth"));
  authStateListenable().setValue(true);
  EXPECT_EQ(router.location(), QStringLiteral("/"));
  EXPECT_EQ(router.currentRouteName(), QStringLiteral("main"));
  router.go(QStringLiteral("/unknown"));
  EXPECT_NE(dynamic_cast<ErrorScreen *>(router.currentPage()), nullptr);
  authStateListenable().setValue(false);
}

TEST(TabType, NamesAndTitles) {
  EXPECT_EQ(TabTypeX::getTitle(TabType::global), QStringLiteral("Home"));
  EXPECT_EQ(TabTypeX::getTitle(TabType::messages), QStringLiteral("Chat"));
  for (TabType t : allTabTypes)
    EXPECT_EQ(TabTypeX::fromName(TabTypeX::name(t)), t);
  EXPECT_EQ(TabTypeX::fromName(QStringLiteral("nope")), std::nullopt);
}

TEST(GlobalNotifiers, SettingTheSameValueNotifiesNobody) {
  int calls = 0;
  auto sub = keyboardResetNotifier().listen([&](const int &, const int &) { ++calls; });
  keyboardResetNotifier().setValue(keyboardResetNotifier().value());
  EXPECT_EQ(calls, 0);
  keyboardResetNotifier().setValue(keyboardResetNotifier().value() + 1);
  EXPECT_EQ(calls, 1);
}
