// The guard every test runs under: signed out, a request to any host but
// this machine is caught with its address and never leaves.
#include "support/event_wait.h"
#include "support/network_guard.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>

namespace zarizo::test {
namespace {

TEST(NetworkGuard, OnlyThisMachineByItsAddressStaysIn) {
  const struct {
    const char *scheme;
    const char *host;
    bool leaves;
  } cases[] = {
      {"http", "127.0.0.1", false},
      {"https", "slack.com", true},
      {"wss", "wss-primary.slack.com", true},
      {"http", "zarizo.invalid", true},
      {"http", "localhost", true},
      {"file", "", false},
      {"data", "", false},
      {"", "www.googleapis.com", true}, // a socket names only its host
  };
  for (const auto &c : cases)
    EXPECT_EQ(NetworkGuard::leaves(QString::fromLatin1(c.scheme), QString::fromLatin1(c.host)), c.leaves)
        << c.scheme << "://" << c.host;
}

TEST(NetworkGuard, ARequestOutIsCaughtWithItsAddressAndFailsAtOnce) {
  ASSERT_TRUE(NetworkGuard::takeCaught().isEmpty());
  QNetworkAccessManager network;
  std::unique_ptr<QNetworkReply> out(network.get(QNetworkRequest(QUrl("http://zarizo.invalid/probe?x=1"))));
  std::unique_ptr<QNetworkReply> in(network.get(QNetworkRequest(QUrl("http://127.0.0.1:1/local"))));
  ASSERT_TRUE(waitUntil([&] { return out->isFinished() && in->isFinished(); }, 10000));
  EXPECT_NE(out->error(), QNetworkReply::NoError);
  QTcpSocket socket;
  socket.connectToHost(QStringLiteral("zarizo.invalid"), 443);
  waitUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 10000);
  // Taken here, so this test itself does not fail for them.
  const QStringList caught = NetworkGuard::takeCaught();
  EXPECT_TRUE(caught.contains(QStringLiteral("http://zarizo.invalid/probe?x=1")))
      << caught.join(' ').toStdString();
  EXPECT_TRUE(caught.contains(QStringLiteral("zarizo.invalid:443"))) << caught.join(' ').toStdString();
  for (const QString &c : caught)
    EXPECT_FALSE(c.contains(QStringLiteral("127.0.0.1"))) << c.toStdString();
}

} // namespace
} // namespace zarizo::test
