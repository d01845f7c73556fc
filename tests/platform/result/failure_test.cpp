#include "features/common/errors/error_reporting.h"
#include "platform/result/result.h"

#include <gtest/gtest.h>

using namespace zarizo;

TEST(Failure, TextFormsNameTheKindAndWriteAnAbsentMessageAsNull) {
  const StackTrace trace = StackTrace::current();
  const QString t = trace.toString();
  EXPECT_EQ(Failure::badRequest(trace, QStringLiteral("boom")).toString(),
            QStringLiteral("Failure.badRequest(stackTrace: ") + t + QStringLiteral(", message: boom)"));
  EXPECT_EQ(Failure::empty(trace, QStringLiteral("Notification not found")).toString(),
            QStringLiteral("Failure.empty(stackTrace: ") + t +
                QStringLiteral(", message: Notification not found)"));
  EXPECT_TRUE(Failure::unauthorized(trace).toString().endsWith(QStringLiteral(", message: null)")));
}

TEST(Failure, EqualOnlyToItselfAndItsCopies) {
  const Failure a = Failure::badRequest(StackTrace::current(), QStringLiteral("x"));
  const Failure b = Failure::badRequest(StackTrace::current(), QStringLiteral("x"));
  EXPECT_NE(a, b);
  EXPECT_EQ(a, a.copyWith(std::nullopt));
  const Failure renamed = a.copyWith(QStringLiteral("y"));
  EXPECT_EQ(renamed.messageText(), QStringLiteral("y"));
  EXPECT_EQ(renamed.stackTrace(), a.stackTrace());
  EXPECT_EQ(a.hash(), a.copyWith(std::nullopt).hash());
}

TEST(DebugLeft, TurnsAnyThrownValueIntoABadRequestAndFilesFeedback) {
  std::vector<QString> filed;
  Utils::setAutoFeedbackSink([&](const QString &text) { filed.push_back(text); });
  struct Case {
    std::function<void()> raise;
    QString message;
  } cases[] = {
      {[] { throw std::runtime_error("disk full"); }, QStringLiteral("disk full")},
      {[] { throw QStringLiteral("plain text"); }, QStringLiteral("plain text")},
      {[] { throw std::runtime_error(""); }, QString()},
      {[] { throw 42; }, QStringLiteral("unknown error")},
  };
  for (const auto &c : cases) {
    const Result<int> r = Utils::guard<int>([&]() -> int {
      c.raise();
      return 1;
    });
    ASSERT_TRUE(r.isLeft());
    EXPECT_TRUE(r.failure().isBadRequest());
    EXPECT_EQ(r.failure().messageText(), c.message);
  }
  ASSERT_EQ(filed.size(), 4u);
  EXPECT_TRUE(filed[0].startsWith(QStringLiteral("debugLeft: disk full: ")));
  EXPECT_TRUE(filed[2].startsWith(QStringLiteral("debugLeft: : ")));
  Utils::setAutoFeedbackSink(nullptr);
}

TEST(DebugLeft, FeedbackThatFailsOrHasNoSinkNeverReachesTheCaller) {
  Utils::setAutoFeedbackSink([](const QString &) { throw std::runtime_error("offline"); });
  EXPECT_TRUE(Utils::guard<int>([]() -> int { throw std::runtime_error("x"); }).isLeft());
  Utils::setAutoFeedbackSink(nullptr);
  EXPECT_NO_THROW(Utils::reportAutoFeedback(QStringLiteral("nobody listens")));
  EXPECT_EQ(Utils::guard<int>([] { return 7; }).value(), 7);
}
