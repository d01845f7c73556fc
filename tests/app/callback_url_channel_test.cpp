#include "app/callback_url_channel.h"
#include "app/url_scheme_registration.h"
#include "features/common/api/oauth_flow.h"
#include "platform/host/app_paths.h"
#include "support/print_qstring.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace zarizo;

namespace {

const QStringList kSchemes{QStringLiteral("com.zazevavi.kestrin"),
                           QStringLiteral("com.zazevavi.kestrin.slack")};

// Runs the second process's side (blocking) on a thread while this one
// keeps its event loop going, as the running instance does.
bool forwardFromSecondInstance(const QString &name, const QUrl &url) {
  std::atomic<int> answer{-1};
  std::thread second([&] { answer = CallbackUrlChannel::forward(name, url, 3000) ? 1 : 0; });
  const bool ended = QTest::qWaitFor([&] { return answer.load() >= 0; }, 5000);
  second.join();
  return ended && answer.load() == 1;
}

TEST(CallbackUrlChannel, ASecondInstanceHandsItsCallbackToTheFirst) {
  const QString name =
      test::freshDir(QStringLiteral("callback-channel")) + QStringLiteral("/zarizo-callback");
  EXPECT_FALSE(CallbackUrlChannel::forward(name, QUrl(QStringLiteral("com.zazevavi.kestrin://auth")), 200));

  CallbackUrlChannel first(name, kSchemes);
  ASSERT_TRUE(first.listen());
  QSignalSpy received(&first, &CallbackUrlChannel::urlReceived);
  const struct {
    QString url;
    bool delivered;
  } cases[] = {
      {QStringLiteral("com.zazevavi.kestrin://login-callback/?state=abc&code=123"), true},
      {QStringLiteral("com.zazevavi.kestrin.slack://auth?state=s&email=a%40b.c&token=t"), true},
      {QStringLiteral("https://example.com/?code=1"), false},
      {QStringLiteral("file:///etc/passwd"), false},
  };
  for (const auto &c : cases) {
    received.clear();
    EXPECT_EQ(forwardFromSecondInstance(name, QUrl(c.url)), c.delivered) << c.url.toStdString();
    test::drainEvents();
    ASSERT_EQ(received.size(), c.delivered ? 1 : 0) << c.url.toStdString();
    if (c.delivered) {
      EXPECT_EQ(received.front().front().toUrl(), QUrl(c.url));
    }
  }

  // A plain second start asks for the window and hands over no address.
  QSignalSpy shown(&first, &CallbackUrlChannel::showRequested);
  received.clear();
  std::atomic<int> answer{-1};
  std::thread second([&] { answer = CallbackUrlChannel::askToShow(name, 3000) ? 1 : 0; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return answer.load() >= 0; }, 5000));
  second.join();
  EXPECT_EQ(answer.load(), 1);
  test::drainEvents();
  EXPECT_EQ(shown.size(), 1);
  EXPECT_TRUE(received.isEmpty());
  // An address that reads as nothing is never taken for that request.
  EXPECT_FALSE(forwardFromSecondInstance(name, QUrl()));
  test::drainEvents();
  EXPECT_EQ(shown.size(), 1);

  // A second instance cannot take the name over while the first runs.
  CallbackUrlChannel other(name, kSchemes);
  EXPECT_FALSE(other.listen());
}

TEST(CallbackUrlChannel, ASocketLeftByAnInstanceThatEndedIsTakenOver) {
  const QString name = test::freshDir(QStringLiteral("callback-stale")) + QStringLiteral("/zarizo-callback");
  QFile stale(name);
  ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  stale.close();
  CallbackUrlChannel channel(name, kSchemes);
  EXPECT_TRUE(channel.listen());
}

TEST(CallbackUrlChannel, TheSocketLivesOnlyInAFolderPrivateToThisUser) {
  const QString root = test::freshDir(QStringLiteral("callback-folders"));
  const QString fallback = root + QStringLiteral("/data/run");
  const auto folder = [&](const QString &name, QFile::Permissions mode) {
    const QString path = root + QLatin1Char('/') + name;
    QDir().mkpath(path);
    QFile::setPermissions(path, mode);
    return path;
  };
  const QFile::Permissions privateMode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
  const QString runtime = folder(QStringLiteral("runtime"), privateMode);
  const QString open = folder(QStringLiteral("open"), privateMode | QFile::ReadOther | QFile::ExeOther);
  const QString group = folder(QStringLiteral("group"), privateMode | QFile::ReadGroup | QFile::ExeGroup);
  ASSERT_TRUE(QFile::link(runtime, root + QStringLiteral("/link")));
  struct Case {
    const char *name;
    QString runtime;
    QString chosen;
  } cases[] = {
      {"a private runtime folder", runtime, runtime},
      {"no runtime folder", QString(), fallback},
      {"a runtime folder others may read", open, fallback},
      {"a runtime folder the group may read", group, fallback},
      {"a link to a private folder", root + QStringLiteral("/link"), fallback},
      {"a missing runtime folder", root + QStringLiteral("/missing"), fallback},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CallbackUrlChannel::serverNameIn(c.runtime, fallback),
              c.chosen + QStringLiteral("/zarizo-callback"));
  }
  // The fallback is made private, even when it was there already.
  const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                    QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
  EXPECT_FALSE(QFile::permissions(fallback) & others);
  QFile::setPermissions(fallback, privateMode | QFile::ReadOther | QFile::ExeOther);
  EXPECT_EQ(CallbackUrlChannel::serverNameIn(QString(), fallback),
            fallback + QStringLiteral("/zarizo-callback"));
  EXPECT_FALSE(QFile::permissions(fallback) & others);
  // A fallback that is a link is not used; nothing is chosen then.
  ASSERT_TRUE(QFile::link(open, root + QStringLiteral("/fallback-link")));
  EXPECT_EQ(CallbackUrlChannel::serverNameIn(QString(), root + QStringLiteral("/fallback-link")), QString());
  EXPECT_FALSE(
      CallbackUrlChannel::forward(QString(), QUrl(QStringLiteral("com.zazevavi.kestrin://auth")), 100));

  // Without a runtime folder the default never falls back to the temp folder.
  const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
  qunsetenv("XDG_RUNTIME_DIR");
  const QString chosen = CallbackUrlChannel::defaultServerName();
  qputenv("XDG_RUNTIME_DIR", saved);
  EXPECT_FALSE(chosen.isEmpty());
  EXPECT_FALSE(chosen.startsWith(QDir::tempPath() + QStringLiteral("/runtime-"))) << chosen.toStdString();
  EXPECT_NE(QFileInfo(chosen).absolutePath(), QDir::tempPath());
}

// Each data folder has a socket of its own, whatever way the folder is named.
TEST(CallbackUrlChannel, EachDataFolderHasItsOwnSocket) {
  const QString root = test::freshDir(QStringLiteral("callback-data"));
  for (const char *folder : {"one", "two"})
    QDir(root).mkpath(QString::fromLatin1(folder));
  ASSERT_TRUE(QFile::link(root + QStringLiteral("/one"), root + QStringLiteral("/link")));
  const QString one = CallbackUrlChannel::dataFolderMark(root + QStringLiteral("/one"));
  EXPECT_NE(one, CallbackUrlChannel::dataFolderMark(root + QStringLiteral("/two")));
  EXPECT_EQ(one, CallbackUrlChannel::dataFolderMark(root + QStringLiteral("/link")));
  EXPECT_EQ(one, CallbackUrlChannel::dataFolderMark(root + QStringLiteral("/one/")));
  EXPECT_EQ(one, CallbackUrlChannel::dataFolderMark(root + QStringLiteral("/two/../one")));
  EXPECT_TRUE(CallbackUrlChannel::defaultServerName().endsWith(
      QLatin1Char('-') + CallbackUrlChannel::dataFolderMark(AppPaths::applicationSupport())));
}

TEST(CallbackUrlChannel, TheForwardingSideHandsNothingToAListenerOfAnotherUser) {
  const QString name = test::freshDir(QStringLiteral("callback-peer")) + QStringLiteral("/zarizo-callback");
  // A listener that takes anything and says "ok", as one planted by another
  // user would.
  QLocalServer planted;
  ASSERT_TRUE(planted.listen(name));
  QByteArray heard;
  QObject::connect(&planted, &QLocalServer::newConnection, [&] {
    QLocalSocket *socket = planted.nextPendingConnection();
    QObject::connect(socket, &QLocalSocket::readyRead, [&heard, socket] {
      heard += socket->readAll();
      socket->write("ok\n");
      socket->flush();
    });
  });
  const QUrl url(QStringLiteral("com.zazevavi.kestrin://login-callback/?code=secret-code"));
  struct Case {
    const char *name;
    bool (*check)(qintptr);
    bool delivered;
  } cases[] = {
      {"the listener runs as this user", [](qintptr) { return true; }, true},
      {"the listener runs as another user", [](qintptr) { return false; }, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    heard.clear();
    setPeerCheckForTesting(c.check);
    EXPECT_EQ(forwardFromSecondInstance(name, url), c.delivered);
    test::drainEvents();
    EXPECT_EQ(heard.contains("secret-code"), c.delivered);
  }
  setPeerCheckForTesting(nullptr);
}

TEST(CallbackUrlChannel, FindsTheCallbackAmongTheArguments) {
  const QString program = QStringLiteral("/usr/bin/zarizo");
  EXPECT_EQ(CallbackUrlChannel::callbackUrlFromArguments(
                {program, QStringLiteral("--flag"),
                 QStringLiteral("com.zazevavi.kestrin://login-callback/?code=1")},
                kSchemes),
            QUrl(QStringLiteral("com.zazevavi.kestrin://login-callback/?code=1")));
  EXPECT_EQ(CallbackUrlChannel::callbackUrlFromArguments({program, QStringLiteral("https://evil.example/")},
                                                         kSchemes),
            std::nullopt);
  // The program's own name never counts.
  EXPECT_EQ(
      CallbackUrlChannel::callbackUrlFromArguments({QStringLiteral("com.zazevavi.kestrin://x")}, kSchemes),
      std::nullopt);
}

// The same list serves the second start's hand-over and the handler entry,
// so a Google answer on the configured client's scheme reaches the running
// program.
TEST(UrlSchemeRegistration, TheGoogleAnswerIsHandedOverAndClaimed) {
  const QStringList schemes = OAuthFlow::callbackSchemes(QStringLiteral("placeholder-google-app-client-id"));
  const QUrl answer(QStringLiteral("placeholder-google-app-client-id:/?code=c-1&state=s-1"));
  EXPECT_EQ(CallbackUrlChannel::callbackUrlFromArguments(
                {QStringLiteral("/usr/bin/zarizo"), answer.toString(QUrl::FullyEncoded)}, schemes),
            answer);
  const QString folder = test::freshDir(QStringLiteral("applications-google"));
  ASSERT_TRUE(UrlSchemeRegistration::writeDesktopEntry(folder, QStringLiteral("/opt/zarizo"), schemes));
  QFile entry(folder + QStringLiteral("/zarizo-url-handler.desktop"));
  ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
  EXPECT_TRUE(QString::fromUtf8(entry.readAll())
                  .contains(QStringLiteral("x-scheme-handler/placeholder-google-app-client-id;\n")));
}

TEST(UrlSchemeRegistration, TheDesktopEntryClaimsTheSchemesForThisProgram) {
  const QString folder = test::freshDir(QStringLiteral("applications"));
  EXPECT_TRUE(UrlSchemeRegistration::writeDesktopEntry(folder, QStringLiteral("/opt/zarizo"), kSchemes));
  EXPECT_FALSE(UrlSchemeRegistration::writeDesktopEntry(folder, QStringLiteral("/opt/zarizo"), kSchemes));
  QFile entry(folder + QStringLiteral("/zarizo-url-handler.desktop"));
  ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(entry.readAll());
  // Unquoted where nothing needs quoting: xdg-open outside the big desktops
  // takes the first word, quotes and all, for the program.
  EXPECT_TRUE(text.contains(QStringLiteral("\nExec=/opt/zarizo %u\n"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral(
      "\nMimeType=x-scheme-handler/com.zazevavi.kestrin;x-scheme-handler/com.zazevavi.kestrin.slack;\n")));
}

} // namespace
