/*
 * Signs one user in against a fake backend and gives tests controllers, action builders and a row
 * count to work with. SetUp installs the fake before the client connects to it, then answers the
 * user and preference hooks from fields of the fixture, so a test steers later reads by changing
 * signedIn_, prefsLoaded_ or prefs_. Controllers come through keep(), which holds a subscription
 * to each until TearDown. TearDown goes in order: subscriptions, then the container, then the
 * hooks and the client.
 */
#pragma once

// A signed-in world for the time-saved layer: the process-wide backend
// client over a fake backend with realtime, one provider container made
// current, and a virtual clock.

#include "config/core/providers.h"
#include "features/auth/domain/user_entity.h"
#include "features/preference/domain/local_pref_entity.h"
#include "features/time_saved/application/time_saved_controllers.h"
#include "features/time_saved/application/user_action_switch_action.h"
#include "features/time_saved/infrastructure/supabase_user_action_datasources.h"
#include "platform/backend/backend_client.h"
#include "support/await_task.h"
#include "support/fake_backend/fake_time_saved.h"
#include "support/print_qstring.h"
#include "support/virtual_clock.h"

#include <QTest>

#include <gtest/gtest.h>

namespace zarizo::test {

class TimeSavedWorld : public ::testing::Test {
protected:
  void SetUp() override {
    installTimeSavedBackend(fake_);
    BackendOptions options;
    options.url = fake_.url();
    options.anonKey = fake_.anonKey();
    options.realtimeUrl = fake_.realtimeUrl();
    BackendClient &client = BackendClient::initialize(options);
    awaitTask(client.waitUntilReady());
    fake_.createUser(QStringLiteral("ada@example.com"), QStringLiteral("Corr3ct-Horse-Battery"));
    auto session = awaitTask(client.auth().signInWithPassword(QStringLiteral("ada@example.com"),
                                                              QStringLiteral("Corr3ct-Horse-Battery")));
    // A failed sign-in stops here, because the next line dereferences the current user.
    ASSERT_TRUE(session.ok());
    user_.id = client.auth().currentUser()->id();
    user_.email = QStringLiteral("ada@example.com");
    user_.createdAt = Clock::instance().now().addDays(-30);
    OAuthEntity cal;
    cal.email = QStringLiteral("ada@gmail.com");
    cal.type = OAuthType::google;
    prefs_.calendarOAuths = QList<OAuthEntity>{cal};
    prefs_.mailOAuths = QList<OAuthEntity>{cal};
    // The hook reads signedIn_ at each call, so a test can sign the user out after SetUp; signed
    // out is a user with the fake id, not an empty optional.
    timeSavedServices().user = [this](ProviderContainer *) -> std::optional<UserEntity> {
      if (!signedIn_) {
        UserEntity out;
        out.id = QString::fromLatin1(UserEntity::fakeUserId);
        return out;
      }
      return user_;
    };
    // Null stands for preferences not loaded yet. The pointer leads into this fixture, so the hook
    // must be cleared before the fixture goes.
    timeSavedServices().prefs = [this](ProviderContainer *) -> const LocalPrefEntity * {
      return prefsLoaded_ ? &prefs_ : nullptr;
    };
    container_ = std::make_unique<ProviderContainer>();
    setCurrentContainer(container_.get());
    timeSavedViewTypeNotifier().setValue(TimeSavedViewType::last7days);
  }
  void TearDown() override {
    // The listeners end while their container still exists, and settle() lets whatever that queues
    // run before the container is destroyed.
    subscriptions_.clear();
    settle();
    setCurrentContainer(nullptr);
    container_.reset();
    timeSavedServices() = {};
    BackendClient::disposeInstance();
    drainEvents();
  }
  // Waits in real time, about 150 ms by default; clock_ is not advanced.
  void settle(int rounds = 30) {
    for (int i = 0; i < rounds; ++i) {
      drainEvents();
      QTest::qWait(5);
    }
  }
  // The listener does nothing; its stored subscription is the point. list(), total() and last()
  // return references out of a temporary shared_ptr, so the controller must stay owned elsewhere.
  template <class T> std::shared_ptr<T> keep(const Provider<T> &provider) {
    subscriptions_.push_back(container_->listen(provider, [](const auto &, const auto &) {}));
    return container_->read(provider);
  }
  UserActionSwitchListController &list() {
    return *keep(userActionSwitchListControllerProvider(TimeSavedViewType::last7days));
  }
  TotalUserActionSwitchListController &total() { return *keep(totalUserActionSwitchListControllerProvider); }
  UserLastActionController &last() { return *keep(userLastActionControllerProvider); }

  UserActionEntity action(UserActionType type, std::optional<OAuthType> kind,
                          std::optional<QString> identifier, qint64 msFromNow = 0) const {
    UserActionEntity a;
    a.id = QStringLiteral("action-%1").arg(++const_cast<TimeSavedWorld *>(this)->ids_);
    // Negative offsets lie in the past: task(-5'000) is five seconds before the virtual now.
    a.createdAt = Clock::instance().now().addMSecs(msFromNow);
    a.type = type;
    a.oAuthType = kind;
    a.identifier = std::move(identifier);
    return a;
  }
  UserActionEntity task(qint64 msFromNow = 0) const {
    return action(UserActionType::task, std::nullopt, QStringLiteral("ada@example.com"), msFromNow);
  }
  UserActionEntity calendar(qint64 msFromNow = 0) const {
    return action(UserActionType::calendar, OAuthType::google, std::nullopt, msFromNow);
  }
  static UserActionSwitchCountEntity pair(const UserActionEntity &prev, const UserActionEntity &next,
                                          int count = 0, double seconds = 0) {
    UserActionSwitchCountEntity e;
    e.count = count;
    e.prevAction = prev;
    e.nextAction = next;
    e.totalLowFocusDuration = seconds;
    return e;
  }
  std::size_t storedSwitches() const { return fake_.rows(QStringLiteral("user_action_switches")).size(); }

  // Declared first, so the virtual clock is built before the backend and the container and
  // outlives both.
  ScopedVirtualClock clock_;
  FakeBackend fake_;
  std::unique_ptr<ProviderContainer> container_;
  std::vector<Subscription> subscriptions_;
  UserEntity user_;
  LocalPrefEntity prefs_;
  bool signedIn_ = true;
  bool prefsLoaded_ = true;
  int ids_ = 0;
};

} // namespace zarizo::test
