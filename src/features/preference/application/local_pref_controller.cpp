/*
 * Holds the preference record in memory, publishes each change at once and writes it to the
 * repository. When signed in, the first load fills the state, and set waits for it so that a
 * change is merged into the real record. If a read fails, writing is suspended: changes are shown
 * and held, and a growing retry timer replays them over the record once it can be read. When
 * signed out, a sample record is used and only a few device settings are kept, through installed
 * callbacks. A switch between the two goes through rebuild, which raises generation_ so that older
 * loads and timers lose their effect.
 */
#include "features/preference/application/local_pref_controller.h"

#include "config/core/providers.h"
#include "features/auth/application/auth_controller.h"
#include "features/common/sample/sample_state.h"
#include "features/preference/application/signed_out_device_prefs.h"
#include "features/preference/domain/fake_local_pref.h"

#include <QFuture>
#include <QPromise>
#include <QTimeZone>
#include <QtDebug>

#include <algorithm>

#include <qcoro/qcorofuture.h>

namespace zarizo {

namespace {

void warnStoringSuspended(const Failure &failure) {
  // The failure's own text was logged by the repository; this line says what
  // it means for the stored record.
  qWarning().noquote() << QStringLiteral(
      "preferences: the stored record could not be read, so nothing is stored until it can be read "
      "again; the record on disk is left as it is");
  Q_UNUSED(failure);
}

// Bounds for retryDelayMs: the first wait is 10 s, and the waits grow to at most 10 minutes.
constexpr int kFirstRetryMs = 10'000;
constexpr int kLastRetryMs = 600'000;

// The three fields that `set` never changes keep the previous values.
LocalPrefEntity settable(LocalPrefEntity given) {
  given.mobileTabValuesV2.reset();
  given.defaultTimezone.reset();
  given.homeDefaultTimezone.reset();
  return given;
}

} // namespace

// A one-shot signal that the first load has ended, whether it succeeded or not. Waiters share
// ownership of it, so rebuild can drop its own pointer while they still wait.
struct LocalPrefController::FirstLoad {
  QPromise<void> promise;
  QFuture<void> future;
  bool done = false;

  FirstLoad() {
    promise.start();
    future = promise.future();
  }
  void finish() {
    // The load, rebuild and the destructor may each call this, so only the first call finishes the
    // promise.
    if (done)
      return;
    done = true;
    promise.finish();
  }
};

LocalPrefController::LocalPrefController(std::shared_ptr<LocalPrefRepository> repository, bool signedIn)
    : repository_(std::move(repository)) {
  rebuild(signedIn);
}

LocalPrefController::~LocalPrefController() {
  *alive_ = false;
  // alive_ is already false here, so a set call released by finishFirstLoad sees that the
  // controller is gone and returns false.
  Clock::instance().cancelTimer(retryTimer_);
  finishFirstLoad();
}

// Doubles from the first delay: attempts 0, 1 and 2 wait 10, 20 and 40 s, attempt 5 waits 320 s,
// and attempt 6 would reach 640 s and is cut to 600 s. The loop stops once the limit is passed, so
// a large attempt number cannot overflow.
int LocalPrefController::retryDelayMs(int attempt) {
  qint64 delay = kFirstRetryMs;
  for (int i = 0; i < attempt && delay < kLastRetryMs; ++i)
    delay *= 2;
  return int(std::min<qint64>(delay, kLastRetryMs));
}

void LocalPrefController::scheduleRetry() {
  Clock &clock = Clock::instance();
  clock.cancelTimer(retryTimer_);
  // A timer started before a rebuild carries the old generation and then does nothing, so it
  // cannot load into the new session.
  const quint64 generation = generation_;
  retryTimer_ = clock.startTimer(retryDelayMs(retryAttempt_++), &timerContext_, [this, generation] {
    retryTimer_ = 0;
    if (generation == generation_)
      retryLoad();
  });
}

QCoro::Task<void> LocalPrefController::retryLoad() {
  auto alive = alive_;
  const quint64 generation = generation_;
  auto repository = repository_;
  auto reading = repository->getPref();
  const Result<LocalPrefEntity> stored = co_await reading;
  // The answer is dropped when the controller is gone, a rebuild has begun a new session, or
  // storing has already resumed.
  if (!*alive || generation != generation_ || !storingSuspended_)
    co_return;
  if (!stored) {
    scheduleRetry();
    co_return;
  }
  // What the user changed while the record was out of reach goes on top of
  // the record, in the order it was made.
  LocalPrefEntity record = stored.value();
  // For example, a held theme change followed by a held wage change are both merged into the
  // record just read, while its other fields keep their stored values. When two held changes touch
  // one field, the later one wins.
  for (const HeldChange &change : heldChanges_)
    record = applied(std::move(record), change.given, change.flags);
  heldChanges_.clear();
  storingSuspended_ = false;
  retryAttempt_ = 0;
  updateState(record);
  auto storing = store(std::move(record));
  co_await storing;
}

LocalPrefEntity LocalPrefController::applied(LocalPrefEntity record, const LocalPrefEntity &given,
                                             const LocalPrefRemoveFlags &flags) const {
  // The removal flags come after the merge, so a flag wins over a value given for the same field
  // in the same call.
  LocalPrefEntity next = record.mergedWith(settable(given));
  if (flags.removeDevicePixelRatio)
    next.devicePixelRatio.reset();
  if (flags.removeNotificationPayload)
    next.notificationPayload.reset();
  if (flags.removeSecondaryTimezone)
    next.secondaryTimezone.reset();
  if (flags.removeHomeSecondaryTimezone)
    next.homeSecondaryTimezone.reset();
  return next;
}

void LocalPrefController::finishFirstLoad() {
  if (firstLoad_)
    firstLoad_->finish();
}

namespace {
// Shared by the whole process and built on first use, so it exists whenever a signed-out record is
// needed. Both callbacks may be empty, and callers test them before use.
SignedOutDevicePrefs &signedOutDevicePrefs() {
  static SignedOutDevicePrefs prefs;
  return prefs;
}

// The sample record with this device's own look over it.
LocalPrefEntity signedOutRecord() {
  LocalPrefEntity record = fakeLocalPref();
  // Only these four fields are taken from the device, and each only if it was saved; everything
  // else stays as in the sample.
  if (const SignedOutDevicePrefs &kept = signedOutDevicePrefs(); kept.load) {
    const LocalPrefEntity own = kept.load();
    if (own.themeMode)
      record.themeMode = own.themeMode;
    if (own.textScaler)
      record.textScaler = own.textScaler;
    if (own.devicePixelRatio)
      record.devicePixelRatio = own.devicePixelRatio;
    if (own.hourlyWage)
      record.hourlyWage = own.hourlyWage;
  }
  return record;
}
} // namespace

// Takes effect at the next signed-out record. A controller that is already signed out keeps its
// present state, so install this before creating it.
void installSignedOutDevicePrefs(SignedOutDevicePrefs prefs) {
  signedOutDevicePrefs() = std::move(prefs);
}

void LocalPrefController::rebuild(bool signedIn) {
  // Raised first, so that a read still under way for the previous session finds a different number
  // and does not publish its record.
  ++generation_;
  // Releases anyone waiting on the old load, because its result will no longer be published by
  // this controller.
  finishFirstLoad();
  firstLoad_.reset();
  signedIn_ = signedIn;
  storingSuspended_ = false;
  heldChanges_.clear();
  retryAttempt_ = 0;
  Clock::instance().cancelTimer(retryTimer_);
  retryTimer_ = 0;
  if (!signedIn) {
    setState(AsyncValue<LocalPrefEntity>::data(signedOutRecord()));
    return;
  }
  // Must exist before load runs, since load takes its own pointer to it and signals the waiters
  // through that.
  firstLoad_ = std::make_shared<FirstLoad>();
  setState(AsyncValue<LocalPrefEntity>::loading());
  // Started, not awaited: the record is published when it arrives.
  load();
}

QCoro::Task<LocalPrefEntity> LocalPrefController::get() {
  co_return co_await load();
}

QCoro::Task<LocalPrefEntity> LocalPrefController::load() {
  if (!signedIn_)
    co_return signedOutRecord();
  auto alive = alive_;
  auto repository = repository_;
  const quint64 generation = generation_;
  std::shared_ptr<FirstLoad> firstLoad = firstLoad_;
  auto reading = repository->getPref();
  const Result<LocalPrefEntity> stored = co_await reading;
  // After a rebuild the caller still receives what was read, but the state and the storing flags
  // of the new session stay as they are.
  if (!*alive || generation != generation_) {
    if (stored)
      co_return LocalPrefEntity(stored.value());
    co_return LocalPrefEntity{};
  }
  if (stored) {
    updateState(stored.value());
    if (firstLoad)
      firstLoad->finish();
    co_return LocalPrefEntity(stored.value());
  }
  // A record that could not be read must not be replaced by one built on an
  // empty start: stores are held back for the rest of this session.
  if (!storingSuspended_) {
    warnStoringSuspended(stored.failure());
    storingSuspended_ = true;
    scheduleRetry();
  }
  // Ends the loading state, as a damaged entry does.
  if (!current())
    updateState(LocalPrefEntity{});
  if (firstLoad)
    firstLoad->finish();
  co_return LocalPrefEntity{};
}

QCoro::Task<void> LocalPrefController::waitForFirstLoad() {
  std::shared_ptr<FirstLoad> firstLoad = firstLoad_;
  // Signed out there is no load to wait for, and a finished one returns at once.
  if (!firstLoad || firstLoad->done)
    co_return;
  QFuture<void> loaded = firstLoad->future;
  co_await loaded;
}

void LocalPrefController::updateState(const LocalPrefEntity &record) {
  // An equal record is not published again, so listeners are spared a change that is none.
  if (const LocalPrefEntity *now = current(); now && *now == record)
    return;
  setState(AsyncValue<LocalPrefEntity>::data(record));
}

// Returns whether the change was written. While storing is suspended the result is false although
// the state already shows the change, because it is only held for the retry. Signed out it is true
// without any repository write.
QCoro::Task<bool> LocalPrefController::set(LocalPrefEntity given, LocalPrefRemoveFlags flags) {
  auto alive = alive_;
  // Merging before the first load has ended would build on an empty record and then write that
  // over the stored one.
  if (signedIn_ && !current()) {
    auto loaded = waitForFirstLoad();
    co_await loaded;
    if (!*alive)
      co_return false;
  }
  const std::optional<LocalPrefEntity> previous =
      current() ? std::optional<LocalPrefEntity>(*current()) : std::nullopt;
  LocalPrefEntity next = applied(previous.value_or(LocalPrefEntity{}), given, flags);
  updateState(next);
  if (!signedIn_) {
    if (const SignedOutDevicePrefs &kept = signedOutDevicePrefs();
        kept.save && (given.themeMode || given.textScaler || given.devicePixelRatio || given.hourlyWage ||
                      flags.removeDevicePixelRatio)) {
      // The values come from the merged record, not from the given change, so a save that alters
      // one field still passes on the other three. A removed pixel ratio arrives as an absent
      // value.
      LocalPrefEntity own;
      own.themeMode = next.themeMode;
      own.textScaler = next.textScaler;
      own.devicePixelRatio = next.devicePixelRatio;
      own.hourlyWage = next.hourlyWage;
      kept.save(own);
    }
    co_return true;
  }
  if (storingSuspended_) {
    heldChanges_.push_back({std::move(given), flags});
    co_return false;
  }
  auto storing = store(std::move(next));
  const bool stored = co_await storing;
  if (!*alive)
    co_return stored;
  // A refused write puts the state back to the record from before this change; without a previous
  // record there is nothing to return to.
  if (!stored && previous)
    updateState(*previous);
  co_return stored;
}

QCoro::Task<bool> LocalPrefController::store(LocalPrefEntity record) {
  auto repository = repository_;
  auto writing = repository->setPref(std::move(record));
  const Result<bool> result = co_await writing;
  co_return result.isRight();
}

QCoro::Task<void> LocalPrefController::reset() {
  auto alive = alive_;
  updateState(LocalPrefEntity{});
  auto storing = store(LocalPrefEntity{});
  co_await storing;
}

void LocalPrefController::setFakeState() {
  setState(AsyncValue<LocalPrefEntity>::data(signedOutRecord()));
}

namespace {
// Takes everything by value, because the caller does not await it: the coroutine frame itself must
// own the repository and the data until the write ends.
QCoro::Task<void> storeConnections(std::shared_ptr<LocalPrefRepository> repository, QString provider,
                                   QList<ConnectionEntity> connections) {
  auto writing = repository->setConnectionList(std::move(provider), std::move(connections));
  co_await writing;
}
} // namespace

void LocalPrefController::setConnectionList(QString provider, QList<ConnectionEntity> connections) {
  storeConnections(repository_, std::move(provider), std::move(connections));
}

QCoro::Task<QList<ConnectionEntity>> LocalPrefController::searchConnectionList(QString query) {
  auto repository = repository_;
  auto searching = repository->searchConnectionList(std::move(query));
  const Result<QList<ConnectionEntity>> found = co_await searching;
  // A failed search gives an empty list, so callers cannot tell it from a search without matches.
  if (!found)
    co_return QList<ConnectionEntity>();
  co_return QList<ConnectionEntity>(found.value());
}

QCoro::Task<void> preferencesFirstLoaded(ProviderContainer *container) {
  // The shared pointer keeps the controller alive during the wait. A null or disposed container
  // ends the wait immediately.
  std::shared_ptr<LocalPrefController> prefs =
      container && !container->isDisposed() ? container->read(localPrefControllerProvider) : nullptr;
  if (!prefs)
    co_return;
  auto loading = prefs->waitForFirstLoad();
  co_await std::move(loading);
}

const Provider<LocalPrefController> localPrefControllerProvider(
    "localPrefControllerProvider",
    [](Ref &ref) {
      auto auth = ref.read(authControllerProvider);
      auto controller = std::make_shared<LocalPrefController>(ref.read(localPrefRepositoryProvider),
                                                              auth->state().isSignedIn());
      // The listener holds a weak pointer so that it does not keep the controller alive. Changes
      // of the user that leave the sign-in state the same do not reload the preferences.
      std::weak_ptr<LocalPrefController> weak = controller;
      ref.listen(authControllerProvider, [weak](const UserEntity &previous, const UserEntity &next) {
        if (previous.isSignedIn() == next.isSignedIn())
          return;
        if (auto alive = weak.lock())
          alive->rebuild(next.isSignedIn());
      });
      return controller;
    },
    true);

// An explicit zone id takes the place of the system's. An empty or unknown id becomes an error
// state, and name then gives nothing.
DeviceTimezone::DeviceTimezone(std::optional<QByteArray> zoneId) {
  const QByteArray id = zoneId.value_or(QTimeZone::systemTimeZoneId());
  // Qt reads the system's zone database itself, and its local zone already
  // is the platform's; what is left is to tell a name it does not know.
  if (id.isEmpty() || !QTimeZone(id).isValid())
    setState(AsyncValue<QString>::error(
        QStringLiteral("The time zone \"%1\" is not in the time-zone database").arg(QString::fromUtf8(id))));
  else
    setState(AsyncValue<QString>::data(QString::fromUtf8(id)));
}

std::optional<QString> DeviceTimezone::name() const {
  if (state().hasError() || !state().hasValue())
    return std::nullopt;
  return state().value();
}

const Provider<DeviceTimezone> timezoneProvider("timezoneProvider", [](Ref &ref) {
  ref.keepAlive();
  return std::make_shared<DeviceTimezone>();
});

namespace {
// Every container starts with the preferences and the zone, and keeps the
// preference controller for its whole life.
const bool g_preferenceRegistered = [] {
  // Runs during static initialisation, before any code in main, so that containers created later
  // find it registered.
  registerContainerInitializer([](ProviderContainer &container) {
    container.read(timezoneProvider);
    // The listener does nothing; the subscription is what holds the controller. The dispose
    // callback shares ownership of it and cancels it when the container ends.
    auto subscription = std::make_shared<Subscription>(
        container.listen(localPrefControllerProvider,
                         [](const AsyncValue<LocalPrefEntity> &, const AsyncValue<LocalPrefEntity> &) {}));
    container.onDispose([subscription] { subscription->cancel(); });
  });
  return true;
}();
} // namespace

} // namespace zarizo
