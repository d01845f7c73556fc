#include "app/callback_url_channel.h"
#include "app/url_scheme_registration.h"
#include "support/print_qstring.h"
#include "support/test_env.h"

#include <QFile>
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

TEST(UrlSchemeRegistration, TheDesktopEntryClaimsTheSchemesForThisProgram) {
  const QStringList schemes =
      UrlSchemeRegistration::callbackSchemes(QStringLiteral("123-abc.apps.googleusercontent.com"));
  EXPECT_EQ(schemes,
            (QStringList{QStringLiteral("com.zazevavi.kestrin"), QStringLiteral("com.zazevavi.kestrin.slack"),
                         QStringLiteral("com.googleusercontent.apps.123-abc")}));
  EXPECT_EQ(UrlSchemeRegistration::callbackSchemes(QStringLiteral("placeholder")).size(), 2);

  const struct {
    QString path;
    QString quoted;
  } cases[] = {
      {QStringLiteral("/opt/zarizo/bin/zarizo"), QStringLiteral("\"/opt/zarizo/bin/zarizo\"")},
      {QStringLiteral("/home/a b/zarizo"), QStringLiteral("\"/home/a b/zarizo\"")},
      {QStringLiteral("/x/$HOME`q`\"/z"), QStringLiteral("\"/x/\\\\$HOME\\\\`q\\\\`\\\\\"/z\"")},
      {QStringLiteral("/x\\y/100%"), QStringLiteral("\"/x\\\\\\\\y/100%%\"")},
  };
  for (const auto &c : cases)
    EXPECT_EQ(UrlSchemeRegistration::quoteExecArgument(c.path), c.quoted) << c.path.toStdString();

  const QString folder = test::freshDir(QStringLiteral("applications"));
  EXPECT_TRUE(UrlSchemeRegistration::writeDesktopEntry(folder, QStringLiteral("/opt/zarizo"), kSchemes));
  EXPECT_FALSE(UrlSchemeRegistration::writeDesktopEntry(folder, QStringLiteral("/opt/zarizo"), kSchemes));
  QFile entry(folder + QStringLiteral("/zarizo-url-handler.desktop"));
  ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(entry.readAll());
  EXPECT_TRUE(text.contains(QStringLiteral("\nExec=\"/opt/zarizo\" %u\n")));
  EXPECT_TRUE(text.contains(QStringLiteral(
      "\nMimeType=x-scheme-handler/com.zazevavi.kestrin;x-scheme-handler/com.zazevavi.kestrin.slack;\n")));
}

} // namespace
