#include "features/time_saved/application/time_saved_controllers.h"

#include "config/core/providers.h"
#include "features/time_saved/infrastructure/db_user_action_switch_datasource.h"

#include "config/core/asset_bundle.h"
#include "features/auth/application/auth_controller.h"
#include "features/common/analytics/log_event.h"
#include "features/preference/application/local_pref_controller.h"
#include "features/time_saved/infrastructure/supabase_user_action_datasources.h"
#include "platform/json/json.h"

#include <QTimer>
#include <QUuid>

#include <cmath>

namespace zarizo {

namespace {

using namespace ListUserActionSwitchCountEntityX;

// Runs fn once the event loop turns (after the frame that built the caller).
void afterFrame(std::weak_ptr<bool> alive, std::function<void()> fn) {
  QTimer::singleShot(0, qApp, [alive, fn] {
    if (alive.lock())
      fn();
  });
}

bool signedIn(ProviderContainer *c) {
  const std::optional<UserEntity> user = timeSavedUser(c);
  return user && user->isSignedIn();
}

// The sample year, one list of pairs per day counted back from today (the
// first entry is today, the last the day of the sample sign-up). Every
// period and the since-sign-up figures are cut from these same days, so they
// agree with each other and always end today, whatever the date. Only the
// built-in records are placed this way; signed out nothing the user does is
// recorded. A missing or malformed asset gives no days.
std::vector<SwitchCountList> sampleDays() {
  try {
    const QByteArray bytes =
        AssetBundle::instance().loadBytes(QStringLiteral("assets/mock/time_saved/daily.json"));
    if (bytes.isEmpty())
      return {};
    const Json file = json::parse(bytes);
    std::vector<std::pair<UserActionEntity, UserActionEntity>> pairs;
    for (const Json &pair : file.at("pairs"))
      pairs.emplace_back(UserActionEntity::fromJson(pair.at("prev_action")),
                         UserActionEntity::fromJson(pair.at("next_action")));
    std::vector<SwitchCountList> days;
    for (const Json &day : file.at("days")) {
      SwitchCountList list;
      // Each entry: the pair's index, its count and its low-focus seconds.
      for (const Json &entry : day) {
        const std::size_t at = entry.at(0).get<std::size_t>();
        if (at >= pairs.size() || !entry.at(1).is_number_integer() || !entry.at(2).is_number())
          throw JsonFormatError("a sample day holds an unknown pair or no figures");
        UserActionSwitchCountEntity e;
        e.prevAction = pairs[at].first;
        e.nextAction = pairs[at].second;
        e.count = entry.at(1).get<int>();
        e.totalLowFocusDuration = entry.at(2).get<double>();
        list.push_back(std::move(e));
      }
      days.push_back(std::move(list));
    }
    return days;
  } catch (const std::exception &) {
    return {};
  }
}

// Signed out the sample stands for a year of use, up to today.
QDate sampleSignUpDate(const QDate &today) {
  return today.addDays(-365);
}

// The valid pairs of the days from `from` to `to` (both included), merged.
SwitchCountList sampleBetween(const std::vector<SwitchCountList> &days, const QDate &today, const QDate &from,
                              const QDate &to) {
  SwitchCountList pairs;
  for (QDate d = from; d <= to; d = d.addDays(1)) {
    const qint64 ago = d.daysTo(today);
    if (ago < 0 || ago >= qint64(days.size()))
      continue;
    for (const UserActionSwitchCountEntity &e : days[std::size_t(ago)])
      if (!e.prevAction.isError() && !e.nextAction.isError())
        pairs.push_back(e);
  }
  return mergePairs(pairs);
}

// The since-sign-up and per-period increment: the pair's entry, when listed,
// counts one more switch and its low-focus seconds.
SwitchCountList incremented(SwitchCountList list, const UserActionEntity &prev,
                            const UserActionEntity &next) {
  const qint64 gap = prev.createdAt->msecsTo(*next.createdAt);
  const double seconds = std::trunc(lowFocusSeconds(gap));
  const QString p = prev.typeWithIdentifier(), n = next.typeWithIdentifier();
  for (auto &e : list)
    if (e.prevAction.typeWithIdentifier() == p && e.nextAction.typeWithIdentifier() == n) {
      e.count += 1;
      e.totalLowFocusDuration += seconds;
    }
  return list;
}

} // namespace

ValueNotifier<TimeSavedViewType> &timeSavedViewTypeNotifier() {
  static ValueNotifier<TimeSavedViewType> n(TimeSavedViewType::last7days);
  return n;
}

TimeSavedServices &timeSavedServices() {
  static TimeSavedServices services;
  return services;
}

std::optional<UserEntity> timeSavedUser(ProviderContainer *container) {
  if (timeSavedServices().user)
    return timeSavedServices().user(container);
  if (!container)
    return std::nullopt;
  auto auth = container->readIfExists(authControllerProvider);
  if (!auth)
    return std::nullopt;
  return auth->state();
}

const LocalPrefEntity *timeSavedPrefs(ProviderContainer *container) {
  if (timeSavedServices().prefs)
    return timeSavedServices().prefs(container);
  if (!container)
    return nullptr;
  auto prefs = container->readIfExists(localPrefControllerProvider);
  return prefs ? prefs->current() : nullptr;
}

double timeSavedHourlyWage(ProviderContainer *container) {
  const LocalPrefEntity *prefs = timeSavedPrefs(container);
  if (!prefs)
    return 0;
  return prefs->hourlyWage.value_or(TimeSavedConstants::defaultHourlyWage);
}

// --- per period --------------------------------------------------------------

UserActionSwitchListController::UserActionSwitchListController(
    ProviderContainer *container, TimeSavedViewType viewType,
    std::shared_ptr<UserActionSwitchRepository> repository)
    : container_(container), viewType_(viewType), repository_(std::move(repository)) {
  if (signedIn(container_)) {
    // The figure is process-wide: the previous run's (the samples before a
    // sign-in) must not stand for this user's until their list answers.
    publish({});
    afterFrame(alive_, [this] {
      auto loading = load();
      (void)loading;
    });
  } else {
    publish(sampleList(viewType_));
  }
}

UserActionSwitchListController::~UserActionSwitchListController() {
  *alive_ = false;
}

ValueNotifier<double> &UserActionSwitchListController::savedTimeInHoursNotifier() {
  static ValueNotifier<double> n(0.0);
  return n;
}

int UserActionSwitchListController::appSwitchingCount() const {
  return totalCount(state());
}

void UserActionSwitchListController::publish(SwitchCountList list) {
  sortByCount(list);
  list = validPairs(std::move(list));
  const double hours = totalWastedTime(list);
  setState(std::move(list));
  savedTimeInHoursNotifier().setValue(hours);
}

SwitchCountList UserActionSwitchListController::sampleList(TimeSavedViewType viewType) {
  const QDate today = Clock::instance().now().date();
  const std::vector<QDateTime> starts =
      TimeSavedViewTypeX::getSeparatorInDays(viewType, sampleSignUpDate(today), today);
  if (starts.empty())
    return {};
  SwitchCountList merged = sampleBetween(sampleDays(), today, starts.front().date(), today);
  sortByCount(merged);
  return merged;
}

QCoro::Task<void> UserActionSwitchListController::load() {
  const std::optional<UserEntity> user = timeSavedUser(container_);
  if (!user || !user->isSignedIn() || !timeSavedPrefs(container_))
    co_return;
  const QDateTime now = Clock::instance().now();
  const std::vector<QDateTime> starts = TimeSavedViewTypeX::getSeparatorInDays(
      viewType_, user->createdAt ? user->createdAt->date() : now.date(), now.date());
  if (starts.empty())
    co_return;
  // Only the newest of overlapping loads publishes.
  const int generation = ++loadGeneration_;
  std::weak_ptr<bool> alive = alive_;
  auto repository = repository_;
  loading_.setValue(true);
  auto fetching = repository->fetchUserActionSwitchList(starts.front());
  Result<SwitchCountList> answer = co_await std::move(fetching);
  if (!alive.lock() || generation != loadGeneration_)
    co_return;
  loading_.setValue(false);
  if (answer.isRight())
    publish(answer.value());
}

QCoro::Task<SwitchOutcome>
UserActionSwitchListController::saveUserActionSwtich(UserActionEntity next,
                                                     std::optional<UserActionEntity> prev) {
  SwitchOutcome outcome;
  const std::optional<UserEntity> user = timeSavedUser(container_);
  if (!prev || prev->isError() || !prev->createdAt || !next.createdAt || !user || !user->isSignedIn())
    co_return outcome;
  if (!(*prev->createdAt < *next.createdAt)) {
    // Stamped ahead by another device's clock: this pair is not counted,
    // but the new action takes over, so recording goes on.
    outcome.advancesLastAction = true;
    co_return outcome;
  }
  UserActionSwitchEntity entity;
  entity.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  entity.userId = user->id;
  entity.createdAt = Clock::instance().now();
  entity.prevAction = *prev;
  entity.nextAction = next;
  const SwitchCountList updated = incremented(state(), *prev, next);
  std::weak_ptr<bool> alive = alive_;
  auto repository = repository_;
  auto saving = repository->saveUserActionSwitch(entity);
  const Result<UserActionSwitchEntity> saved = co_await std::move(saving);
  outcome.switchEntity = entity;
  outcome.advancesLastAction = true;
  outcome.stored = saved.isRight();
  if (outcome.stored && alive.lock()) {
    lastSavedAction_ = next;
    publish(updated);
  }
  co_return outcome;
}

// --- since sign-up -------------------------------------------------------------

TotalUserActionSwitchListController::TotalUserActionSwitchListController(
    ProviderContainer *container, std::shared_ptr<UserActionSwitchRepository> repository)
    : container_(container), repository_(std::move(repository)) {
  if (signedIn(container_)) {
    publish({});
    afterFrame(alive_, [this] {
      auto refreshing = refresh();
      (void)refreshing;
    });
  } else {
    publish(sampleList());
  }
}

TotalUserActionSwitchListController::~TotalUserActionSwitchListController() {
  *alive_ = false;
}

ValueNotifier<double> &TotalUserActionSwitchListController::totalSavedTimeInHoursNotifier() {
  static ValueNotifier<double> n(0.0);
  return n;
}

int TotalUserActionSwitchListController::appSwitchingCount() const {
  return totalCount(state());
}

void TotalUserActionSwitchListController::publish(SwitchCountList list) {
  sortByCount(list);
  list = validPairs(std::move(list));
  const double hours = totalWastedTime(list);
  setState(std::move(list));
  totalSavedTimeInHoursNotifier().setValue(hours);
}

SwitchCountList TotalUserActionSwitchListController::sampleList() {
  const QDate today = Clock::instance().now().date();
  return sampleBetween(sampleDays(), today, sampleSignUpDate(today), today);
}

void TotalUserActionSwitchListController::updateUserActionSwitch(const UserActionSwitchEntity &entity) {
  if (entity.prevAction.type == entity.nextAction.type && !entity.isTypeWithIdentifierSwitched())
    return;
  if (!entity.prevAction.createdAt || !entity.nextAction.createdAt)
    return;
  publish(incremented(state(), entity.prevAction, entity.nextAction));
}

QCoro::Task<Result<Unit>> TotalUserActionSwitchListController::refresh() {
  const std::optional<UserEntity> user = timeSavedUser(container_);
  if (!user || !user->isSignedIn())
    co_return Unit{};
  if (!timeSavedPrefs(container_))
    co_return Failure::unauthorized(StackTrace::current());
  const double wage = timeSavedHourlyWage(container_);
  const QDateTime now = Clock::instance().now();
  const QDateTime start = now.date().addDays(-user->userTotalDays()).startOfDay();
  const int generation = ++loadGeneration_;
  std::weak_ptr<bool> alive = alive_;
  auto repository = repository_;
  auto fetching = repository->fetchUserActionSwitchList(start);
  Result<SwitchCountList> answer = co_await std::move(fetching);
  if (!alive.lock() || generation != loadGeneration_ || answer.isLeft())
    co_return Unit{};
  publish(answer.value());
  const double money = totalWastedTime(state()) * wage;
  setAnalyticsUserProfile(user->id, user->email, qint64(std::round(money)));
  co_return Unit{};
}

// --- buckets ----------------------------------------------------------------------

TimeSavedListController::TimeSavedListController(ProviderContainer *container, TimeSavedViewType viewType,
                                                 std::shared_ptr<UserActionSwitchRepository> repository)
    : container_(container), viewType_(viewType), repository_(std::move(repository)) {
  if (signedIn(container_)) {
    afterFrame(alive_, [this] {
      auto refreshing = refresh();
      (void)refreshing;
    });
  } else {
    setState(sampleBuckets(viewType_));
  }
}

TimeSavedListController::~TimeSavedListController() {
  *alive_ = false;
}

TimeSavedBuckets TimeSavedListController::sampleBuckets(TimeSavedViewType viewType) {
  const QDate today = Clock::instance().now().date();
  const std::vector<QDateTime> starts =
      TimeSavedViewTypeX::getSeparatorInDays(viewType, sampleSignUpDate(today), today);
  const std::vector<SwitchCountList> days = sampleDays();
  TimeSavedBuckets out;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    // As a loaded bucket: up to the next start, the last one up to now.
    const QDate last = i + 1 < starts.size() ? starts[i + 1].date().addDays(-1) : today;
    out.push_back({starts[i], sampleBetween(days, today, starts[i].date(), last)});
  }
  return out;
}

SwitchCountList TimeSavedListController::mergedUserActionSwitchList() const {
  SwitchCountList all;
  for (const TimeSavedBucket &b : state())
    all.insert(all.end(), b.list.begin(), b.list.end());
  return mergePairs(all);
}

QCoro::Task<Result<Unit>> TimeSavedListController::refresh() {
  const std::optional<UserEntity> user = timeSavedUser(container_);
  if (!user || !user->isSignedIn())
    co_return Unit{};
  if (!timeSavedPrefs(container_))
    co_return Failure::unauthorized(StackTrace::current());
  const QDateTime now = Clock::instance().now();
  const std::vector<QDateTime> starts = TimeSavedViewTypeX::getSeparatorInDays(
      viewType_, user->createdAt ? user->createdAt->date() : now.date(), now.date());
  const int generation = ++loadGeneration_;
  std::weak_ptr<bool> alive = alive_;
  auto repository = repository_;
  loading_.setValue(true);
  std::vector<QCoro::Task<Result<SwitchCountList>>> running;
  running.reserve(starts.size());
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const QDateTime end = i + 1 < starts.size() ? starts[i + 1] : now;
    running.push_back(repository->fetchUserActionSwitchList(starts[i], end));
  }
  TimeSavedBuckets buckets;
  for (std::size_t i = 0; i < running.size(); ++i) {
    Result<SwitchCountList> answer = co_await std::move(running[i]);
    buckets.push_back({starts[i], answer.isRight() ? validPairs(answer.value()) : SwitchCountList{}});
  }
  if (!alive.lock() || generation != loadGeneration_)
    co_return Unit{};
  loading_.setValue(false);
  setState(std::move(buckets));
  co_return Unit{};
}

// --- last action ------------------------------------------------------------------

UserLastActionController::UserLastActionController(ProviderContainer *container,
                                                   std::shared_ptr<UserLastActionRepository> repository)
    : container_(container), repository_(std::move(repository)) {
  auto fetching = fetchLastUserAction();
  (void)fetching;
  auto attaching = attachListener();
  (void)attaching;
}

UserLastActionController::~UserLastActionController() {
  *alive_ = false;
}

QCoro::Task<void> UserLastActionController::fetchLastUserAction() {
  const std::optional<UserEntity> user = timeSavedUser(container_);
  if (!user || !user->isSignedIn() || !timeSavedPrefs(container_))
    co_return;
  std::weak_ptr<bool> alive = alive_;
  auto repository = repository_;
  // An action recorded while the read was on its way is newer than what the
  // read brings back.
  const std::optional<UserActionEntity> before = state();
  auto fetching = repository->fetchLastUserAction(user->id);
  Result<std::optional<UserActionEntity>> answer = co_await std::move(fetching);
  if (alive.lock() && answer.isRight() && state() == before)
    setState(answer.value());
}

QCoro::Task<void> UserLastActionController::attachListener() {
  const std::optional<UserEntity> user = timeSavedUser(container_);
  if (!user || !user->isSignedIn() || !timeSavedPrefs(container_))
    co_return;
  std::weak_ptr<bool> alive = alive_;
  auto repository = repository_;
  auto attaching = repository->attachListener(
      [this, alive](const UserActionEntity &action) {
        if (alive.lock())
          setState(action);
      },
      user->id);
  co_await std::move(attaching);
}

QCoro::Task<void> UserLastActionController::saveUserLastAction(UserActionEntity action) {
  const std::optional<UserEntity> user = timeSavedUser(container_);
  if (!user || !user->isSignedIn() || !timeSavedPrefs(container_))
    co_return;
  const std::optional<UserActionEntity> before = state();
  setState(action);
  std::weak_ptr<bool> alive = alive_;
  auto repository = repository_;
  auto saving = repository->saveLastUserAction(action, user->id);
  const Result<UserActionEntity> saved = co_await std::move(saving);
  if (saved.isLeft() && alive.lock())
    setState(before);
}

// --- transition animation ---------------------------------------------------------

void AppTransitionAnimationController::triggerAnimation(const UserActionEntity &next,
                                                        const UserActionEntity &prev) {
  if (state().isAnimating)
    return;
  setState(state().copyWith(true, prev.transitionAssetPath(), next.transitionAssetPath()));
  Clock::instance().startTimer(lockMs, this, [this] { setState(state().copyWith(false)); });
}

// --- providers ----------------------------------------------------------------------

const Provider<UserActionSwitchDatasource> supabaseUserActionSwitchDatasourceProvider(
    "supabaseUserActionSwitchDatasourceProvider",
    [](Ref &) -> std::shared_ptr<UserActionSwitchDatasource> {
      return std::make_shared<SupabaseUserActionSwitchDatasource>();
    },
    true);

const Provider<UserActionSwitchDatasource> dbUserActionSwitchDatasourceProvider(
    "dbUserActionSwitchDatasourceProvider",
    [](Ref &) -> std::shared_ptr<UserActionSwitchDatasource> {
      return std::make_shared<DbUserActionSwitchDatasource>([]() -> LocalDb & { return appLocalDb(); });
    },
    true);

const Provider<UserActionSwitchRepository> userActionSwitchRepositoryProvider(
    "userActionSwitchRepositoryProvider",
    [](Ref &ref) {
      return std::make_shared<UserActionSwitchRepository>(
          std::vector<std::shared_ptr<UserActionSwitchDatasource>>{
              ref.read(supabaseUserActionSwitchDatasourceProvider)},
          ref.read(dbUserActionSwitchDatasourceProvider));
    },
    true);

const Provider<UserLastActionRepository> userLastActionRepositoryProvider(
    "userLastActionRepositoryProvider",
    [](Ref &) {
      return std::make_shared<UserLastActionRepository>(
          std::vector<std::shared_ptr<UserLastActionDatasource>>{
              std::make_shared<SupabaseUserLastActionDatasource>()});
    },
    true);

const Family<UserActionSwitchListController, TimeSavedViewType> userActionSwitchListControllerProvider(
    "userActionSwitchListControllerProvider",
    [](Ref &ref, const TimeSavedViewType &type) {
      return std::make_shared<UserActionSwitchListController>(&ref.container(), type,
                                                              ref.read(userActionSwitchRepositoryProvider));
    },
    true);

const Provider<TotalUserActionSwitchListController> totalUserActionSwitchListControllerProvider(
    "totalUserActionSwitchListControllerProvider",
    [](Ref &ref) {
      return std::make_shared<TotalUserActionSwitchListController>(
          &ref.container(), ref.read(userActionSwitchRepositoryProvider));
    },
    true);

const Family<TimeSavedListController, TimeSavedViewType> timeSavedListControllerProvider(
    "timeSavedListControllerProvider",
    [](Ref &ref, const TimeSavedViewType &type) {
      return std::make_shared<TimeSavedListController>(&ref.container(), type,
                                                       ref.read(userActionSwitchRepositoryProvider));
    },
    true);

const Provider<UserLastActionController> userLastActionControllerProvider(
    "userLastActionControllerProvider",
    [](Ref &ref) {
      return std::make_shared<UserLastActionController>(&ref.container(),
                                                        ref.read(userLastActionRepositoryProvider));
    },
    true);

const Provider<AppTransitionAnimationController>
    appTransitionAnimationControllerProvider("appTransitionAnimationControllerProvider", [](Ref &) {
      return std::make_shared<AppTransitionAnimationController>();
    });

} // namespace zarizo
