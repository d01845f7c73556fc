/*
 * Checks the values of a signed-out run: the shifts that move stored sample times to the present,
 * the sample accounts and user, and a few process-wide notifiers and constants. The shifts are
 * computed on first read and then kept, so what a test sees depends on when it first calls them.
 * The fixture therefore resets this state around every test that uses it, and tests set their
 * virtual clock before the first read. The constants tests at the end run without the fixture.
 */
#include "config/core/environment.h"
#include "features/auth/domain/fake_user.h"
#include "features/common/sample/sample_state.h"
#include "features/preference/domain/fake_local_pref.h"
#include "support/virtual_clock.h"

#include <QWidget>

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

qint64 localMsAt(int y, int m, int d, int h, int min) {
  return QDateTime(QDate(y, m, d), QTime(h, min)).toMSecsSinceEpoch();
}

QDateTime localAt(int y, int m, int d, int h, int min) {
  return QDateTime(QDate(y, m, d), QTime(h, min));
}

} // namespace

// Each test starts its own signed-out run: the lazily made values are made
// again from the test's clock.
class SampleStateTest : public ::testing::Test {
protected:
  void SetUp() override { sample_testing::resetSampleState(); }
  void TearDown() override { sample_testing::resetSampleState(); }
};

TEST_F(SampleStateTest, DateOffsetMovesTheSampleMorningOntoTodaysMidnight) {
  struct Case {
    const char *what;
    QDateTime start;
  };
  const Case cases[] = {
      {"afternoon", localAt(2026, 3, 20, 15, 0)},
      {"just after midnight", localAt(2026, 1, 5, 0, 1)},
      {"late evening", localAt(2026, 7, 1, 23, 59)},
  };
  for (const Case &c : cases) {
    // Without this reset the second case would still see the offset made at the first case's start
    // time.
    sample_testing::resetSampleState();
    test::ScopedVirtualClock clock(c.start.toMSecsSinceEpoch());
    // A sample task stored for 13 September 2025, 09:00 shows today at 03:00.
    const QDateTime shown = localAt(2025, 9, 13, 9, 0) + dateOffset();
    // The sample's 09:00 lands on 03:00, which means that 06:00 of the sample day falls on
    // midnight of today. The hour at which the run starts plays no part, so 00:01 and 23:59 give
    // the same result.
    EXPECT_EQ(shown, QDateTime(c.start.date(), QTime(3, 0))) << c.what;
  }
}

TEST_F(SampleStateTest, ShiftsKeepTheirFirstValueAcrossMidnight) {
  test::ScopedVirtualClock clock(localMsAt(2026, 2, 10, 23, 59));
  // These first reads fix both shifts while the date is still 10 February.
  const auto offset = dateOffset();
  const auto mail = mailDateOffset();
  // Two minutes take 23:59 to 00:01 on the next day. An offset computed afresh would now show the
  // task on 11 February.
  clock->advance(2 * 60 * 1000);
  ASSERT_EQ(clock->now().date(), QDate(2026, 2, 11));
  EXPECT_EQ(dateOffset(), offset);
  EXPECT_EQ(mailDateOffset(), mail);
  EXPECT_EQ(localAt(2025, 9, 13, 9, 0) + dateOffset(), localAt(2026, 2, 10, 3, 0));
}

TEST_F(SampleStateTest, MailAndChatShiftsLandTheirSampleMomentOnTheFirstRead) {
  test::ScopedVirtualClock clock(localMsAt(2026, 4, 2, 10, 30));
  const QDateTime firstRead = clock->now();
  EXPECT_EQ(localAt(2025, 9, 9, 13, 55) + mailDateOffset(), firstRead);
  // The mail shift has been read by now and the chat shift has not. The chat moment therefore
  // lands five seconds later than the mail moment, which shows that each shift is fixed at its own
  // first read.
  clock->advance(5000);
  EXPECT_EQ(localAt(2025, 9, 11, 3, 0) + chatDateOffset(), firstRead.addMSecs(5000));
  EXPECT_EQ(localAt(2025, 9, 9, 13, 55) + mailDateOffset(), firstRead);
}

// Only the sample conversations are moved; a chat time stamped in this run
// (a message the user sends) is read as it is.
TEST_F(SampleStateTest, ChatShiftMovesOnlyTheSampleConversationsTimes) {
  test::ScopedVirtualClock clock(localMsAt(2026, 4, 2, 10, 30));
  // Taken at the same virtual instant as the first chat read below, so it is the exact border
  // between sample times and times of this run. A stored time equal to it already counts as this
  // run's and gets no shift.
  const qint64 fixedAt = clock->now().toMSecsSinceEpoch();
  const auto shift = chatDateOffset();
  clock->advance(60 * 1000);
  const struct {
    const char *what;
    qint64 stored;
    std::chrono::milliseconds expected;
  } cases[] = {
      {"a sample message", localMsAt(2025, 9, 10, 16, 0), shift},
      {"the sample anchor", localMsAt(2025, 9, 11, 3, 0), shift},
      {"stamped as the shift was fixed", fixedAt, std::chrono::milliseconds(0)},
      {"stamped a minute later", clock->now().toMSecsSinceEpoch(), std::chrono::milliseconds(0)},
  };
  for (const auto &c : cases)
    EXPECT_EQ(chatDateOffsetFor(c.stored).count(), c.expected.count()) << c.what;
}

TEST_F(SampleStateTest, FakeLocalPrefHoldsTheSampleAccountsWithoutCredentials) {
  const LocalPrefEntity &pref = fakeLocalPref();
  EXPECT_EQ(pref.isMessageIntegrationTutorialCompleted, true);
  EXPECT_EQ(pref.createTaskFromMailTutorialDone, true);
  // The lists are optional and are dereferenced below, so the test has to stop here if one is
  // missing.
  ASSERT_TRUE(pref.calendarOAuths && pref.mailOAuths && pref.messengerOAuths);

  const QString userEmail = QString::fromLatin1(SampleIdentity::userEmail);
  for (const auto &list : {*pref.calendarOAuths, *pref.mailOAuths}) {
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].type, OAuthType::google);
    EXPECT_EQ(list[0].email, userEmail);
    EXPECT_EQ(list[1].type, OAuthType::microsoft);
    EXPECT_EQ(list[1].email, QString::fromLatin1(SampleIdentity::microsoftEmail));
  }
  const QList<OAuthEntity> &chats = *pref.messengerOAuths;
  ASSERT_EQ(chats.size(), 2);
  // The id joins the provider, the email and the team, which keeps two Slack teams under one email
  // apart.
  EXPECT_EQ(chats[0].uniqueId(), QStringLiteral("slack_") + userEmail + QStringLiteral("_zarizo"));
  EXPECT_EQ(chats[1].uniqueId(), QStringLiteral("slack_") + userEmail + QStringLiteral("_zazevavi"));
  EXPECT_EQ(chats[1].teamName(), QStringLiteral("Zazevavi"));
  EXPECT_TRUE(chats[0].team->slackTeam["is_verified"].get<bool>());
  EXPECT_EQ(chats[0].team->slackTeam["enterprise_id"], "zarizo");

  const QString backend = Environment::load().supabaseUrl;
  EXPECT_EQ(QString::fromStdString(chats[0].team->slackTeam["icon"]["image_44"].get<std::string>()),
            backend + QStringLiteral("/storage/v1/object/public/logo/zarizo.png"));
  EXPECT_EQ(chats[1].team->slackTeam["icon"]["image_132"], chats[1].team->slackTeam["icon"]["image_44"]);

  for (const auto &list : {*pref.calendarOAuths, *pref.mailOAuths, chats}) {
    for (const OAuthEntity &a : list) {
      EXPECT_TRUE(a.accessToken.is_object() && a.accessToken.empty());
      EXPECT_TRUE(a.refreshToken.isEmpty());
      EXPECT_EQ(a.serverCode, std::nullopt);
      EXPECT_EQ(a.needReAuth, std::nullopt);
      // Slack accounts carry a team and the Google and Microsoft ones must not, so the check runs
      // both ways.
      EXPECT_EQ(a.team.has_value(), a.type == OAuthType::slack);
    }
  }
  // Writing to JSON and reading back must lose nothing, the unset optionals included.
  EXPECT_EQ(LocalPrefEntity::fromJson(pref.toJson()), pref);
}

TEST_F(SampleStateTest, FakeUserIsTheSignedOutPlaceholder) {
  test::ScopedVirtualClock clock(localMsAt(2026, 4, 2, 10, 30));
  EXPECT_EQ(fakeUser().id, QStringLiteral("fake"));
  // The user is made on first use after the reset and takes its creation time from the clock,
  // which is why the clock is set up first.
  EXPECT_EQ(fakeUser().createdAt, clock->now());
  EXPECT_EQ(fakeUser().email, QString::fromLatin1(SampleIdentity::userEmail));
}

TEST_F(SampleStateTest, ProcessWideNotifiers) {
  EXPECT_EQ(isGuideOn().value(), std::nullopt);
  std::vector<std::optional<QString>> seen;
  Subscription sub = isGuideOn().listen([&](const auto &, const auto &next) { seen.push_back(next); });
  isGuideOn().setValue(QStringLiteral("inboxItemGuideKey"));
  isGuideOn().setValue(std::nullopt);
  // Two entries for two changes: subscribing does not itself report the current value.
  EXPECT_EQ(seen, (std::vector<std::optional<QString>>{QStringLiteral("inboxItemGuideKey"), std::nullopt}));

  EXPECT_FALSE(Constants::isBetaBuild());
  int changes = 0;
  Subscription beta = Constants::isBetaBuildNotifier().listen([&](bool, bool) { ++changes; });
  Constants::isBetaBuild(true);
  Constants::isBetaBuild(true);
  EXPECT_TRUE(Constants::isBetaBuildNotifier().value());
  // The second call sets the value already held and notifies nobody, so two calls count as one
  // change.
  EXPECT_EQ(changes, 1);
  // The flag is process-wide, so later tests must find it false again.
  Constants::isBetaBuild(false);
}

namespace zarizo {
namespace {

TEST(SampleConstants, MoneyMilestonesInOrder) {
  const std::array<double, 15> expected{10,    50,    100,   500,   1000,  5000,  10000, 15000,
                                        20000, 25000, 30000, 35000, 40000, 45000, 50000};
  EXPECT_EQ(Constants::moneySavedMilestones(), expected);
}

// The shell finds the time-saved button through its key while the button
// exists, and nothing once it is gone or another widget took the key.
TEST(SampleConstants, TheTimeSavedButtonKeyFindsTheButtonWhileItLives) {
  GlobalWidgetKey &key = Constants::timeSavedButtonKey();
  EXPECT_EQ(key.label(), QStringLiteral("timeSavedButtonKey"));
  auto button = std::make_unique<QWidget>();
  key.bind(button.get());
  EXPECT_EQ(key.currentWidget(), button.get());
  QWidget other;
  // Unbinding with a widget that does not hold the key changes nothing, so an old holder cannot
  // take the key from its successor.
  key.unbind(&other);
  EXPECT_EQ(key.currentWidget(), button.get());
  // There is no unbind call for the button: destroying it is enough to make the key return null.
  button.reset();
  EXPECT_EQ(key.currentWidget(), nullptr);
}

} // namespace
} // namespace zarizo
