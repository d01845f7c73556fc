// The switch rule, the recorder and the lists against the fake backend.
#include "time_saved_world.h"

#include <map>

namespace zarizo::test {
namespace {

class SwitchRuleTest : public TimeSavedWorld {};

TEST_F(SwitchRuleTest, LowFocusOfTheGapIsAddedToTheListedPair) {
  struct Case {
    qint64 gapMs;
    double seconds;
  } cases[] = {{570'000, 570}, {570'001, 300}, {1'999, 1}};
  UserActionSwitchListController &l = list();
  settle();
  for (const Case &c : cases) {
    const UserActionEntity prev = task(-c.gapMs);
    const UserActionEntity next = calendar();
    l.setState({pair(prev, next, 2, 10)});
    const std::size_t before = storedSwitches();
    const SwitchOutcome out = awaitTask(l.saveUserActionSwtich(next, prev));
    ASSERT_TRUE(out.stored) << c.gapMs;
    ASSERT_EQ(l.state().size(), 1u);
    EXPECT_EQ(l.state()[0].count, 3) << c.gapMs;
    EXPECT_DOUBLE_EQ(l.state()[0].totalLowFocusDuration, 10 + c.seconds) << c.gapMs;
    EXPECT_EQ(storedSwitches(), before + 1) << c.gapMs;
    EXPECT_EQ(l.lastSavedAction(), next);
  }
}

// What one recording does to the last action, the stored switches and the
// two lists, for each way a pair can end.
TEST_F(SwitchRuleTest, RecordingTable) {
  enum class Setup {
    none,
    noLastAction,
    sameContext,
    invalidPrevious,
    signedOut,
    missingController,
    failedSave,
    clockAhead
  };
  struct Case {
    const char *name;
    Setup setup;
    bool stores;
    bool countsSinceSignUp;
    bool lastAdvances;
  } cases[] = {
      {"task to calendar", Setup::none, true, true, true},
      {"no last action", Setup::noLastAction, false, false, true},
      {"same context", Setup::sameContext, true, false, true},
      {"invalid previous action", Setup::invalidPrevious, false, false, false},
      {"signed out", Setup::signedOut, false, false, false},
      {"missing controller", Setup::missingController, false, false, false},
      {"failed save", Setup::failedSave, false, false, true},
      {"last action ahead of this clock", Setup::clockAhead, false, false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    subscriptions_.clear();
    settle();
    container_ = std::make_unique<ProviderContainer>();
    setCurrentContainer(container_.get());
    signedIn_ = true;
    UserLastActionController &lastAction = last();
    UserActionSwitchListController *perView = nullptr;
    if (c.setup != Setup::missingController)
      perView = &list();
    TotalUserActionSwitchListController &since = total();
    settle();
    // Each list reads its rows once on its own; a read still on its way
    // would replace what the case sets below. A read made here is the
    // newest, so the earlier one is dropped when it lands.
    if (perView)
      awaitTask(perView->load());
    awaitTask(since.refresh());

    UserActionEntity prev = c.setup == Setup::invalidPrevious
                                ? action(UserActionType::calendar, OAuthType::slack, std::nullopt, -60'000)
                                : task(-60'000);
    if (c.setup == Setup::clockAhead)
      prev.createdAt = clock_->now().addSecs(120);
    const UserActionEntity next = c.setup == Setup::sameContext ? task() : calendar();
    if (c.setup != Setup::noLastAction)
      lastAction.setState(prev);
    if (perView)
      perView->setState({pair(prev, next)});
    since.setState({pair(prev, next)});
    if (c.setup == Setup::signedOut)
      signedIn_ = false;
    if (c.setup == Setup::failedSave)
      fake_.scriptOnce("POST", QStringLiteral("/rest/v1/user_action_switches"),
                       FakeResponse::json(R"({"message":"down"})", 503));
    const std::size_t before = storedSwitches();
    awaitTask(UserActionSwtichAction::record(container_.get(), next));
    settle();
    EXPECT_EQ(storedSwitches(), before + (c.stores ? 1 : 0));
    if (perView) {
      ASSERT_EQ(perView->state().size(), 1u);
      EXPECT_EQ(perView->state()[0].count, c.stores ? 1 : 0);
    }
    ASSERT_EQ(since.state().size(), 1u);
    EXPECT_EQ(since.state()[0].count, c.countsSinceSignUp ? 1 : 0);
    ASSERT_TRUE(lastAction.state().has_value() || !c.lastAdvances);
    if (c.lastAdvances) {
      EXPECT_EQ(lastAction.state()->id, next.id);
    } else if (c.setup != Setup::noLastAction) {
      EXPECT_EQ(lastAction.state()->id, prev.id);
    }
    signedIn_ = true;
  }
}

TEST_F(SwitchRuleTest, EntryPointsRecordOnlyContextsThatExist) {
  prefs_.calendarOAuths = QList<OAuthEntity>{};
  EXPECT_FALSE(UserActionSwtichAction::calendarAction(container_.get()).has_value());
  EXPECT_FALSE(
      UserActionSwtichAction::mailAction(container_.get(), QStringLiteral("nobody@x.com")).has_value());
  EXPECT_FALSE(
      UserActionSwtichAction::externalMessageLinkAction(container_.get(), QStringLiteral("T-unknown")));
  const auto mail = UserActionSwtichAction::mailAction(container_.get(), QStringLiteral("ada@gmail.com"));
  ASSERT_TRUE(mail.has_value());
  EXPECT_EQ(mail->typeWithIdentifier(), QStringLiteral("UserActionType.mail_google_ada@gmail.com"));
  const auto t = UserActionSwtichAction::taskAction(container_.get());
  EXPECT_EQ(t->typeWithIdentifier(), QStringLiteral("UserActionType.task_null_ada@example.com"));
  // The inbox tab records nothing; the others start from no last action.
  UserLastActionController &lastAction = last();
  settle();
  UserActionSwtichAction recorder;
  recorder.onSwtichTab(TabType::inbox);
  settle();
  EXPECT_FALSE(lastAction.state().has_value());
  recorder.onSwtichTab(TabType::task);
  settle();
  ASSERT_TRUE(lastAction.state().has_value());
  EXPECT_EQ(lastAction.state()->type, UserActionType::task);
}

TEST_F(SwitchRuleTest, StoredSwitchesComeBackPerPeriodAndPerBucket) {
  UserActionSwitchListController &perView = list();
  settle();
  perView.setState({});
  UserActionEntity prev = task(-30'000);
  for (int i = 0; i < 3; ++i) {
    const UserActionEntity next = calendar();
    const SwitchOutcome out = awaitTask(perView.saveUserActionSwtich(next, prev));
    ASSERT_TRUE(out.stored);
    clock_->advance(10'000);
    prev = task();
    clock_->advance(10'000);
  }
  awaitTask(perView.load());
  ASSERT_EQ(perView.state().size(), 1u);
  EXPECT_EQ(perView.state()[0].count, 3);
  EXPECT_DOUBLE_EQ(perView.state()[0].totalLowFocusDuration, 30 + 10 + 10);

  auto buckets = keep(timeSavedListControllerProvider(TimeSavedViewType::last7days));
  awaitTask(buckets->refresh());
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return buckets->state().size() == 7u && !buckets->loadingNotifier().value(); }, 3000));
  ASSERT_EQ(buckets->state().size(), 7u);
  // The last bucket is yesterday's and runs on to now: today's switches
  // sit in it.
  EXPECT_EQ(buckets->state().back().start.date(), clock_->now().date().addDays(-1));
  ASSERT_EQ(buckets->state().back().list.size(), 1u);
  EXPECT_EQ(buckets->mergedUserActionSwitchList()[0].count, 3);
}

TEST_F(SwitchRuleTest, TheNewestOfOverlappingLoadsWins) {
  UserActionSwitchListController &perView = list();
  settle();
  const SwitchOutcome out = awaitTask(perView.saveUserActionSwtich(calendar(), task(-5'000)));
  ASSERT_TRUE(out.stored);
  clock_->advance(1'000);
  // The first load's answer is slow and empty; the second one answers first.
  fake_.scriptOnce("POST", QStringLiteral("/rest/v1/rpc/getactioncountfordaterange"), [] {
    FakeResponse r = FakeResponse::json("[]");
    r.delayMs = 300;
    return r;
  }());
  auto first = perView.load();
  auto second = perView.load();
  awaitTask(std::move(second));
  awaitTask(std::move(first));
  settle();
  ASSERT_EQ(perView.state().size(), 1u);
  EXPECT_FALSE(perView.loadingNotifier().value());
}

TEST_F(SwitchRuleTest, ALastActionOfAnotherDeviceArrivesOverRealtime) {
  UserLastActionController &here = last();
  settle(60);
  // The other device: its own client, signed in as the same user.
  BackendOptions options;
  options.url = fake_.url();
  options.anonKey = fake_.anonKey();
  options.realtimeUrl = fake_.realtimeUrl();
  BackendClient other(options);
  awaitTask(other.waitUntilReady());
  auto session = awaitTask(other.auth().signInWithPassword(QStringLiteral("ada@example.com"),
                                                           QStringLiteral("Corr3ct-Horse-Battery")));
  ASSERT_TRUE(session.ok());
  UserLastActionRepository repository(
      {std::make_shared<SupabaseUserLastActionDatasource>([&] { return &other; })});
  const UserActionEntity elsewhere = calendar();
  auto saved = awaitTask(repository.saveLastUserAction(elsewhere, user_.id));
  ASSERT_TRUE(saved.isRight());
  ASSERT_TRUE(QTest::qWaitFor([&] { return here.state() && here.state()->id == elsewhere.id; }, 3000));
  ASSERT_TRUE(here.state().has_value());
  EXPECT_EQ(here.state()->id, elsewhere.id);
  // Saving twice keeps one row for the user.
  awaitTask(repository.saveLastUserAction(task(), user_.id));
  EXPECT_EQ(fake_.rows(QStringLiteral("user_last_actions")).size(), 1u);
}

TEST_F(SwitchRuleTest, SignedOutListsAreTheSamples) {
  signedIn_ = false;
  auto perView = keep(userActionSwitchListControllerProvider(TimeSavedViewType::last7days));
  auto since = keep(totalUserActionSwitchListControllerProvider);
  auto buckets = keep(timeSavedListControllerProvider(TimeSavedViewType::last7days));
  EXPECT_FALSE(perView->state().empty());
  EXPECT_FALSE(since->state().empty());
  EXPECT_EQ(buckets->state().size(), 7u);
  for (std::size_t i = 1; i < perView->state().size(); ++i)
    EXPECT_GE(perView->state()[i - 1].count, perView->state()[i].count);
  EXPECT_GT(UserActionSwitchListController::savedTimeInHoursNotifier().value(), 0.0);
}

// The title bar reads the process-wide figures: after a sign-in they are the
// user's, never the samples of the signed-out run, even before (or without)
// the user's first answer.
TEST_F(SwitchRuleTest, ASignInDropsTheSampleFigures) {
  signedIn_ = false;
  keep(userActionSwitchListControllerProvider(TimeSavedViewType::last7days));
  keep(totalUserActionSwitchListControllerProvider);
  ASSERT_GT(UserActionSwitchListController::savedTimeInHoursNotifier().value(), 0.0);
  ASSERT_GT(TotalUserActionSwitchListController::totalSavedTimeInHoursNotifier().value(), 0.0);

  subscriptions_.clear();
  setCurrentContainer(nullptr);
  container_ = std::make_unique<ProviderContainer>();
  setCurrentContainer(container_.get());
  signedIn_ = true;
  prefsLoaded_ = false; // the user's lists cannot load yet
  keep(userActionSwitchListControllerProvider(TimeSavedViewType::last7days));
  keep(totalUserActionSwitchListControllerProvider);
  settle();
  EXPECT_EQ(UserActionSwitchListController::savedTimeInHoursNotifier().value(), 0.0);
  EXPECT_EQ(TotalUserActionSwitchListController::totalSavedTimeInHoursNotifier().value(), 0.0);
}

// Signed out every period is cut from the same sample days: the card's
// figures, the trend's buckets and the since-sign-up summary agree, the
// periods nest, and they end today on any date.
TEST_F(SwitchRuleTest, SignedOutSamplesAgreeWithEachOtherAndEndToday) {
  using namespace ListUserActionSwitchCountEntityX;
  signedIn_ = false;
  std::map<TimeSavedViewType, int> firstCounts;
  for (const QDate today : {QDate(2026, 12, 16), QDate(2028, 3, 1)}) {
    SCOPED_TRACE(today.toString(Qt::ISODate).toStdString());
    clock_->setNow(QDateTime(today, QTime(15, 30)).toMSecsSinceEpoch());
    subscriptions_.clear();
    container_ = std::make_unique<ProviderContainer>();
    setCurrentContainer(container_.get());
    auto since = keep(totalUserActionSwitchListControllerProvider);
    ASSERT_GT(totalCount(since->state()), 0);
    std::map<TimeSavedViewType, int> counts;
    for (TimeSavedViewType type : allTimeSavedViewTypes) {
      SCOPED_TRACE(TimeSavedViewTypeX::name(type).toStdString());
      auto perView = keep(userActionSwitchListControllerProvider(type));
      auto buckets = keep(timeSavedListControllerProvider(type));
      int inBuckets = 0;
      double hoursInBuckets = 0;
      for (const TimeSavedBucket &b : buckets->state()) {
        inBuckets += totalCount(b.list);
        hoursInBuckets += totalWastedTime(b.list);
      }
      counts[type] = totalCount(perView->state());
      EXPECT_EQ(counts[type], inBuckets);
      EXPECT_NEAR(totalWastedTime(perView->state()), hoursInBuckets, 1e-6);
      const std::vector<QDateTime> starts =
          TimeSavedViewTypeX::getSeparatorInDays(type, today.addDays(-365), today);
      ASSERT_EQ(buckets->state().size(), starts.size());
      EXPECT_EQ(buckets->state().front().start, starts.front());
    }
    // The whole time is the since-sign-up list.
    EXPECT_EQ(counts[TimeSavedViewType::total], totalCount(since->state()));
    EXPECT_NEAR(
        totalWastedTime(
            container_->read(userActionSwitchListControllerProvider(TimeSavedViewType::total))->state()),
        totalWastedTime(since->state()), 1e-6);
    EXPECT_LT(counts[TimeSavedViewType::last7days], counts[TimeSavedViewType::last14days]);
    EXPECT_LT(counts[TimeSavedViewType::last14days], counts[TimeSavedViewType::last28days]);
    EXPECT_LT(counts[TimeSavedViewType::last28days], counts[TimeSavedViewType::last12weeks]);
    EXPECT_LT(counts[TimeSavedViewType::last12weeks], counts[TimeSavedViewType::total]);
    // The rolling periods hold the same sample on any day: they move with today.
    if (firstCounts.empty()) {
      firstCounts = counts;
      continue;
    }
    for (TimeSavedViewType type :
         {TimeSavedViewType::last7days, TimeSavedViewType::last14days, TimeSavedViewType::last28days,
          TimeSavedViewType::last12weeks, TimeSavedViewType::total}) {
      EXPECT_EQ(counts[type], firstCounts[type]) << TimeSavedViewTypeX::name(type).toStdString();
    }
  }
}

TEST(AppTransition, ASwitchDuringTheLockIsDropped) {
  ScopedVirtualClock clock;
  AppTransitionAnimationController c;
  UserActionEntity mail;
  mail.type = UserActionType::mail;
  mail.oAuthType = OAuthType::microsoft;
  UserActionEntity cal;
  cal.type = UserActionType::calendar;
  cal.oAuthType = OAuthType::microsoft;
  UserActionEntity task;
  c.triggerAnimation(cal, mail);
  EXPECT_TRUE(c.state().isAnimating);
  EXPECT_EQ(c.state().prevImagePath, QStringLiteral("assets/logos/icon_outlook_transition.png"));
  EXPECT_EQ(c.state().nextImagePath, QStringLiteral("assets/logos/icon_gcal_transition.png"));
  clock->advance(500);
  c.triggerAnimation(task, cal);
  EXPECT_EQ(c.state().nextImagePath, QStringLiteral("assets/logos/icon_gcal_transition.png"));
  clock->advance(700);
  EXPECT_FALSE(c.state().isAnimating);
  EXPECT_EQ(c.state().nextImagePath, QStringLiteral("assets/logos/icon_gcal_transition.png"));
  clock->advance(100); // 1300 ms after the first
  c.triggerAnimation(task, cal);
  EXPECT_TRUE(c.state().isAnimating);
  EXPECT_EQ(c.state().nextImagePath, QStringLiteral("assets/logos/icon_todo_transition.png"));
}

} // namespace
} // namespace zarizo::test
