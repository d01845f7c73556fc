#include "features/common/api/gmail_history.h"
#include "features/common/api/page_walk.h"
#include "support/await_task.h"
#include "support/fake_http_server.h"

#include <QNetworkAccessManager>

#include <gtest/gtest.h>

namespace zarizo {
namespace {

using test::FakeHttpServer;
using test::FakeRequest;
using test::FakeResponse;

const QString kPath = QStringLiteral("/gmail/v1/users/me/history");

class GmailHistoryTest : public ::testing::Test {
protected:
  // pages: page token ("" for the first) → the page's answer.
  void serve(QMap<QString, QByteArray> pages) {
    fake_.route("GET", kPath, [pages](const FakeRequest &r) {
      const QString token = r.query.queryItemValue(QStringLiteral("pageToken"));
      if (!pages.contains(token))
        return FakeResponse::json(R"({"error":{"code":404,"message":"no such page"}})", 404);
      return FakeResponse::json(pages.value(token));
    });
  }
  Result<std::vector<Json>> fetch(std::optional<QString> pageToken = std::nullopt) {
    return awaitTask(fetchHistories(CredentialedHttp(&network_, CredentialHosts({fake_.url()})), fake_.url(),
                                    QStringLiteral("token-1"), QStringLiteral("4711"), pageToken));
  }
  static QStringList ids(const std::vector<Json> &records) {
    QStringList out;
    for (const Json &r : records)
      out << QString::fromStdString(r.value("id", std::string()));
    return out;
  }

  QNetworkAccessManager network_;
  FakeHttpServer fake_;
};

TEST_F(GmailHistoryTest, ThreePagesComeBackAsOneListInPageOrder) {
  serve({{"", R"({"history":[{"id":"1"},{"id":"2"}],"nextPageToken":"p2","historyId":"9"})"},
         {"p2", R"({"history":[{"id":"3"}],"nextPageToken":"p3"})"},
         {"p3", R"({"history":[{"id":"4"}]})"}});
  const auto result = fetch();
  ASSERT_TRUE(result.isRight()) << result.failure().messageText().toStdString();
  EXPECT_EQ(ids(result.value()), (QStringList{"1", "2", "3", "4"}));

  const auto requests = fake_.requestsTo(kPath);
  ASSERT_EQ(requests.size(), 3u);
  for (const FakeRequest &r : requests) {
    EXPECT_EQ(r.query.queryItemValue(QStringLiteral("maxResults")), QStringLiteral("1000"));
    EXPECT_EQ(r.query.queryItemValue(QStringLiteral("startHistoryId")), QStringLiteral("4711"));
    EXPECT_EQ(r.header("Authorization"), QByteArray("Bearer token-1"));
  }
  EXPECT_FALSE(requests[0].query.hasQueryItem(QStringLiteral("pageToken")));
  EXPECT_EQ(requests[2].query.queryItemValue(QStringLiteral("pageToken")), QStringLiteral("p3"));
}

TEST_F(GmailHistoryTest, AGivenPageTokenStartsThereAndAPageWithoutRecordsIsEmpty) {
  serve({{"p2", R"({"historyId":"9"})"}});
  const auto result = fetch(QStringLiteral("p2"));
  ASSERT_TRUE(result.isRight());
  EXPECT_TRUE(result.value().empty());
}

TEST_F(GmailHistoryTest, AFailedPageFailsTheCall) {
  serve({{"", R"({"history":[{"id":"1"}],"nextPageToken":"gone"})"}});
  const auto result = fetch();
  ASSERT_TRUE(result.isLeft());
  EXPECT_TRUE(result.failure().messageText().contains(QStringLiteral("404")));
}

// A history cut short would pass for a whole one: a walk that repeats a
// token or never ends fails instead, after a bounded number of pages.
TEST_F(GmailHistoryTest, AWalkThatDoesNotEndFailsAfterBoundedPages) {
  serve({{"", R"({"history":[{"id":"1"}],"nextPageToken":"a"})"},
         {"a", R"({"history":[{"id":"2"}],"nextPageToken":"b"})"},
         {"b", R"({"history":[{"id":"3"}],"nextPageToken":"a"})"}});
  const auto repeated = fetch();
  ASSERT_TRUE(repeated.isLeft());
  EXPECT_TRUE(repeated.failure().messageText().contains(QStringLiteral("does not end")));
  EXPECT_EQ(fake_.requestsTo(kPath).size(), 3u);

  fake_.route("GET", kPath, [](const FakeRequest &r) {
    const int page = r.query.queryItemValue(QStringLiteral("pageToken")).toInt();
    return FakeResponse::json(QByteArray(R"({"history":[],"nextPageToken":")") +
                              QByteArray::number(page + 1) + "\"}");
  });
  const auto endless = fetch(QStringLiteral("0"));
  ASSERT_TRUE(endless.isLeft());
  EXPECT_LE(fake_.requestsTo(kPath).size(), 3u + PageWalk::maxPages);
}

} // namespace
} // namespace zarizo
