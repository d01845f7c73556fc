#include "features/mail/presentation/mail_action_confirm_popup.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QTest>

#include <gtest/gtest.h>

namespace zarizo::test {
namespace {

// An action that ends when the test says so.
struct Gate {
  int runs = 0;
  std::function<void()> open;
  QCoro::Task<void> run() {
    ++runs;
    bool ended = false;
    open = [&] { ended = true; };
    while (!ended)
      co_await QCoro::sleepFor(std::chrono::milliseconds(1));
  }
};

TEST(MailActionConfirmPopup, OkRunsOnceAndClosesWhenTheActionEnds) {
  Gate gate;
  int closed = 0;
  MailActionConfirmPopup popup(
      QStringLiteral("Empty Trash"), QStringLiteral("Delete all mails?"), [&] { return gate.run(); },
      [&] { ++closed; });
  popup.confirm();
  EXPECT_TRUE(popup.busy());
  popup.confirm(); // a second OK while it runs does nothing
  QTest::qWait(20);
  EXPECT_EQ(gate.runs, 1);
  EXPECT_EQ(closed, 0);
  gate.open();
  ASSERT_TRUE(QTest::qWaitFor([&] { return closed > 0; }, 2000));
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(popup.busy());
}

TEST(MailActionConfirmPopup, CancelClosesAtOnceWithoutTheAction) {
  Gate gate;
  int closed = 0;
  MailActionConfirmPopup popup(
      QStringLiteral("Empty Spam"), QStringLiteral("Delete all mails?"), [&] { return gate.run(); },
      [&] { ++closed; });
  popup.cancel();
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(gate.runs, 0);
}

} // namespace
} // namespace zarizo::test
