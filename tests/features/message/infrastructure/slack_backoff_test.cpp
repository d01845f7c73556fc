/*
 * Tests the retry rule for rate-limited Slack calls, and two small helpers for JSON and
 * permalinks. The parameterized test plays a list of prepared answers to _callWithSlackBackoff
 * under a virtual clock, notes when each call is made and derives the waits from those times. No
 * real time passes and no network is used.
 */
#include "features/message/infrastructure/slack_message_datasource.h"
#include "support/virtual_clock.h"

#include <gtest/gtest.h>

namespace zarizo::test {
namespace {

// The body is parsed with tryParse, so an answer that is empty or not an object can be built too.
SlackAnswer answerOf(int status, const char *body, std::optional<int> retryAfter = std::nullopt) {
  SlackAnswer a;
  a.status = status;
  a.body = body;
  a.json = json::tryParse(a.body);
  a.retryAfterSeconds = retryAfter;
  return a;
}

const SlackAnswer limited = answerOf(200, R"({"ok":false,"error":"ratelimited"})");
const SlackAnswer limited429 = answerOf(429, R"({"ok":false,"error":"ratelimited"})");
const SlackAnswer fine = answerOf(200, R"({"ok":true,"user":{"id":"U1"}})");

struct BackoffCase {
  const char *name;
  std::vector<SlackAnswer> answers; // one per call, in order
  std::vector<qint64> expectedWaits;
  int expectedToasts;
  QByteArray expectedBody; // of the answer handed back
};

class SlackBackoffTest : public ::testing::TestWithParam<BackoffCase> {};

TEST_P(SlackBackoffTest, WaitsAndRetriesAsSlackAsks) {
  const BackoffCase &c = GetParam();
  ScopedVirtualClock clock(1'000'000);
  std::vector<qint64> callTimes;
  std::size_t next = 0;
  int toasts = 0;
  std::optional<SlackAnswer> result;
  // The lambda is a coroutine with captures, which live in the lambda object. It is kept in a
  // named variable so that they still exist when the task resumes after a wait.
  auto run = [&]() -> QCoro::Task<void> {
    result = co_await SlackMessageDatasource::_callWithSlackBackoff(
        [&]() -> QCoro::Task<SlackAnswer> {
          callTimes.push_back(clock->nowMs());
          // Once the list is used up its last answer is repeated, so extra calls show up as extra
          // waits instead of running past the end.
          co_return c.answers.at(std::min(next++, c.answers.size() - 1));
        },
        [&] { ++toasts; });
  };
  auto task = run();
  // One minute is more than the longest case needs: 400 + 800 + 1600 + 3200 + 6400 is 12,400 ms.
  clock->advance(60'000);
  drainEvents();
  ASSERT_TRUE(result.has_value());
  std::vector<qint64> waits;
  // The first call is made without a wait, so n calls give n - 1 waits.
  for (std::size_t i = 1; i < callTimes.size(); ++i)
    waits.push_back(callTimes[i] - callTimes[i - 1]);
  EXPECT_EQ(waits, c.expectedWaits);
  EXPECT_EQ(toasts, c.expectedToasts);
  EXPECT_EQ(result->body, c.expectedBody);
}

// In the first case six calls are made with five doubling waits between them, then the sixth
// refusal is handed back and the seventh answer is never fetched. The toast is shown once per run,
// not once per refusal. A given retry time replaces the first wait of 400 ms: 2 seconds becomes
// 2000.
INSTANTIATE_TEST_SUITE_P(
    Answers, SlackBackoffTest,
    ::testing::Values(
        BackoffCase{"SixRateLimitedAnswersGiveTheLastOneBack",
                    {limited, limited, limited, limited, limited, limited, fine},
                    {400, 800, 1600, 3200, 6400},
                    1,
                    limited.body},
        BackoffCase{"Http429WaitsWhatRetryAfterSays",
                    {answerOf(429, R"({"ok":false,"error":"ratelimited"})", 2), fine},
                    {2000},
                    1,
                    fine.body},
        BackoffCase{"Http429WithoutABodyStillCounts", {answerOf(429, ""), fine}, {400}, 1, fine.body},
        BackoffCase{"OneRefusalThenSuccess", {limited429, fine}, {400}, 1, fine.body},
        BackoffCase{"AnotherErrorIsHandedBackAtOnce",
                    {answerOf(200, R"({"ok":false,"error":"user_not_found"})"), fine},
                    {},
                    0,
                    R"({"ok":false,"error":"user_not_found"})"},
        BackoffCase{"TheErrorCodeIsComparedExactly",
                    {answerOf(200, R"({"ok":false,"error":"rateLimited"})"), fine},
                    {},
                    0,
                    R"({"ok":false,"error":"rateLimited"})"},
        BackoffCase{"AListIsNotAnAnswerToRetry", {answerOf(200, "[1,2]"), fine}, {}, 0, "[1,2]"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(RecursiveRemoveNull, DropsNullsAtEveryDepth) {
  // Nulls leave arrays as well as objects, so "b" shrinks from two items to one. An object emptied
  // this way stays, as "e" shows.
  const Json in = json::parse(R"({"a":null,"b":[null,{"c":null,"d":1}],"e":{"f":null}})");
  EXPECT_EQ(SlackMessageDatasource::recursiveRemoveNull(in), json::parse(R"({"b":[{"d":1}],"e":{}})"));
}

// The value must end at the next "&" and be found in either position; a permalink without it gives
// no value.
TEST(ThreadTsOfPermalink, TakesOnlyTheQueryValue) {
  struct Case {
    const char *permalink;
    std::optional<QString> expected;
  };
  const Case cases[] = {
      {"https://t.slack.com/archives/C1/p1765000001000100?thread_ts=1765000000.000100&cid=C1",
       QStringLiteral("1765000000.000100")},
      {"https://t.slack.com/archives/C1/p1765000001000100?cid=C1&thread_ts=1765000000.000100",
       QStringLiteral("1765000000.000100")},
      {"https://t.slack.com/archives/C1/p1765000001000100", std::nullopt},
  };
  for (const Case &c : cases)
    EXPECT_EQ(SlackMessageDatasource::threadTsOfPermalink(QString::fromLatin1(c.permalink)), c.expected)
        << c.permalink;
}

} // namespace
} // namespace zarizo::test
