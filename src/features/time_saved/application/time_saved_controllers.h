#pragma once

#include "features/time_saved/domain/time_saved_view_type.h"
#include "features/time_saved/repository/user_action_repositories.h"
#include "platform/async/clock.h"
#include "platform/state/notifier.h"
#include "platform/state/provider_container.h"

#include <QObject>

#include <memory>
#include <optional>
#include <vector>

namespace zarizo {

struct UserEntity;
struct LocalPrefEntity;

using SwitchCountList = std::vector<UserActionSwitchCountEntity>;

// The one period every time-saved view shows (last 7 days at start).
ValueNotifier<TimeSavedViewType> &timeSavedViewTypeNotifier();

// What the switch rule did with a pair.
struct SwitchOutcome {
  // The switch that was built and sent (none when the pair was refused).
  std::optional<UserActionSwitchEntity> switchEntity;
  // The backend stored it.
  bool stored = false;
  // The new action becomes the last action (stored, failed to store, or
  // refused because the last one lies ahead of this device's clock).
  bool advancesLastAction = false;
};

// The pairs of one period, kept current by the switch rule.
class UserActionSwitchListController : public Notifier<SwitchCountList> {
public:
  UserActionSwitchListController(ProviderContainer *container, TimeSavedViewType viewType,
                                 std::shared_ptr<UserActionSwitchRepository> repository);
  ~UserActionSwitchListController() override;

  TimeSavedViewType viewType() const { return viewType_; }
  ValueNotifier<bool> &loadingNotifier() { return loading_; }
  const std::optional<UserActionEntity> &lastSavedAction() const { return lastSavedAction_; }
  int appSwitchingCount() const;
  // Hours saved in the period of whichever per-period list published last.
  static ValueNotifier<double> &savedTimeInHoursNotifier();

  QCoro::Task<void> load();
  QCoro::Task<SwitchOutcome> saveUserActionSwtich(UserActionEntity next,
                                                  std::optional<UserActionEntity> prev);

  // The sample of a period shown while nobody is signed in.
  static SwitchCountList sampleList(TimeSavedViewType viewType);

private:
  void publish(SwitchCountList list);

  ProviderContainer *container_;
  TimeSavedViewType viewType_;
  std::shared_ptr<UserActionSwitchRepository> repository_;
  ValueNotifier<bool> loading_{false};
  std::optional<UserActionEntity> lastSavedAction_;
  int loadGeneration_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The pairs since sign-up.
class TotalUserActionSwitchListController : public Notifier<SwitchCountList> {
public:
  TotalUserActionSwitchListController(ProviderContainer *container,
                                      std::shared_ptr<UserActionSwitchRepository> repository);
  ~TotalUserActionSwitchListController() override;

  SwitchCountList userActionSwitchList() const { return state(); }
  int appSwitchingCount() const;
  static ValueNotifier<double> &totalSavedTimeInHoursNotifier();

  // Counts a stored switch between two contexts; nothing is stored.
  void updateUserActionSwitch(const UserActionSwitchEntity &entity);
  QCoro::Task<Result<Unit>> refresh();

  static SwitchCountList sampleList();

private:
  void publish(SwitchCountList list);

  ProviderContainer *container_;
  std::shared_ptr<UserActionSwitchRepository> repository_;
  int loadGeneration_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

struct TimeSavedBucket {
  QDateTime start;
  SwitchCountList list;
  bool operator==(const TimeSavedBucket &) const = default;
};
using TimeSavedBuckets = std::vector<TimeSavedBucket>;

// The pairs of each bucket of one period, for the trend.
class TimeSavedListController : public Notifier<TimeSavedBuckets> {
public:
  TimeSavedListController(ProviderContainer *container, TimeSavedViewType viewType,
                          std::shared_ptr<UserActionSwitchRepository> repository);
  ~TimeSavedListController() override;

  TimeSavedViewType viewType() const { return viewType_; }
  ValueNotifier<bool> &loadingNotifier() { return loading_; }
  TimeSavedBuckets userActionSwitch() const { return state(); }
  // All buckets merged by pair (seconds again).
  SwitchCountList mergedUserActionSwitchList() const;
  QCoro::Task<Result<Unit>> refresh();

  static TimeSavedBuckets sampleBuckets(TimeSavedViewType viewType);

private:
  ProviderContainer *container_;
  TimeSavedViewType viewType_;
  std::shared_ptr<UserActionSwitchRepository> repository_;
  ValueNotifier<bool> loading_{false};
  int loadGeneration_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The user's last action, in step across devices.
class UserLastActionController : public Notifier<std::optional<UserActionEntity>> {
public:
  UserLastActionController(ProviderContainer *container,
                           std::shared_ptr<UserLastActionRepository> repository);
  ~UserLastActionController() override;

  QCoro::Task<void> saveUserLastAction(UserActionEntity action);
  QCoro::Task<void> fetchLastUserAction();
  QCoro::Task<void> attachListener();

private:
  ProviderContainer *container_;
  std::shared_ptr<UserLastActionRepository> repository_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

struct AppTransitionState {
  bool isAnimating = false;
  std::optional<QString> prevImagePath;
  std::optional<QString> nextImagePath;
  bool operator==(const AppTransitionState &) const = default;
  AppTransitionState copyWith(bool animating, std::optional<QString> prev = std::nullopt,
                              std::optional<QString> next = std::nullopt) const {
    return {animating, prev ? prev : prevImagePath, next ? next : nextImagePath};
  }
};

// Tells the title bar's button which two logos to animate; a switch during
// the 1200 ms of an animation is dropped.
class AppTransitionAnimationController : public QObject, public Notifier<AppTransitionState> {
public:
  static constexpr int lockMs = 1200;
  void triggerAnimation(const UserActionEntity &next, const UserActionEntity &prev);
};

// Where the time-saved controllers read the user and the preference record;
// unset members read the container's auth and preference controllers (only
// when they exist). Tests set their own.
struct TimeSavedServices {
  std::function<std::optional<UserEntity>(ProviderContainer *)> user;
  std::function<const LocalPrefEntity *(ProviderContainer *)> prefs;
};
TimeSavedServices &timeSavedServices();

// Signed-in user and preference record of the container; none when absent.
std::optional<UserEntity> timeSavedUser(ProviderContainer *container);
const LocalPrefEntity *timeSavedPrefs(ProviderContainer *container);
// The per-device wage; 50 when none is stored, 0 without a preference record.
double timeSavedHourlyWage(ProviderContainer *container);

// The backend's and this device's switch sources.
extern const Provider<UserActionSwitchDatasource> supabaseUserActionSwitchDatasourceProvider;
extern const Provider<UserActionSwitchDatasource> dbUserActionSwitchDatasourceProvider;
extern const Provider<UserActionSwitchRepository> userActionSwitchRepositoryProvider;
extern const Provider<UserLastActionRepository> userLastActionRepositoryProvider;
extern const Family<UserActionSwitchListController, TimeSavedViewType> userActionSwitchListControllerProvider;
extern const Provider<TotalUserActionSwitchListController> totalUserActionSwitchListControllerProvider;
extern const Family<TimeSavedListController, TimeSavedViewType> timeSavedListControllerProvider;
extern const Provider<UserLastActionController> userLastActionControllerProvider;
extern const Provider<AppTransitionAnimationController> appTransitionAnimationControllerProvider;

} // namespace zarizo
