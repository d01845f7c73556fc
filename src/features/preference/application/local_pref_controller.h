#pragma once

#include "features/common/domain/connection_entity.h"
#include "features/preference/domain/local_pref_entity.h"
#include "features/preference/repository/local_pref_repository.h"
#include "platform/async/clock.h"
#include "platform/state/async_value.h"
#include "platform/state/notifier.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace zarizo {

// The four fields that `set` can clear; a flag wins over a value given for
// the same field in the same call.
struct LocalPrefRemoveFlags {
  bool removeDevicePixelRatio = false;
  bool removeNotificationPayload = false;
  bool removeSecondaryTimezone = false;
  bool removeHomeSecondaryTimezone = false;
};

// Owns this device's preferences inside a provider container.
//
// Signed in: the state starts loading and the stored record is read; every
// change is published first and stored afterwards, and a change whose store
// failed is taken back. Signed out: the state is the sample record at once
// and nothing is ever stored.
//
// Usage from other features:
//   auto prefs = container.read(localPrefControllerProvider);
//   if (const LocalPrefEntity *p = prefs->current()) ...;
//   auto setting = prefs->set({.mailListWidth = 300});
//   co_await setting;
// The task is named before it is awaited: GCC 12 destroys a braced record
// built inside an awaited expression twice.
class LocalPrefController : public Notifier<AsyncValue<LocalPrefEntity>> {
public:
  // signedIn: whether a real user is signed in (not the placeholder user).
  LocalPrefController(std::shared_ptr<LocalPrefRepository> repository, bool signedIn);
  ~LocalPrefController() override;

  bool signedIn() const { return signedIn_; }
  // The published record, or null while a signed-in user's record loads.
  const LocalPrefEntity *current() const { return state().valueOrNull(); }

  // Builds again for a changed signed-in answer (the auth state changed
  // without the container being replaced): loading and a fresh read when
  // signed in, the sample record otherwise.
  void rebuild(bool signedIn);

  // The stored record (signed out: the sample record). Publishes it when it
  // was read; answers the empty record when the read failed. Never fails.
  QCoro::Task<LocalPrefEntity> get();
  // Done once the signed-in user's stored record has been read the first
  // time (at once signed out, or when it has been read already).
  QCoro::Task<void> waitForFirstLoad();

  // Merges every field that `given` sets into the current record (an unset
  // field keeps its value; collections are replaced whole), publishes the
  // result when it differs, then stores it while signed in. mobileTabValuesV2,
  // defaultTimezone and homeDefaultTimezone are not changed through here.
  // A call made while the first load is still running waits for it and
  // merges into the loaded record, so stored fields survive.
  // Answers false when the store failed (the previous record was published
  // again) and while storing is suspended (the change is shown and kept, and
  // stored once the record can be read again); true otherwise, also when
  // nothing had to be stored.
  QCoro::Task<bool> set(LocalPrefEntity given, LocalPrefRemoveFlags flags = {});

  // Publishes record when it differs from the current one.
  void updateState(const LocalPrefEntity &record);

  // Publishes the empty record and stores it (also signed out: used before
  // sign-out and account deletion). The store's result is not examined.
  QCoro::Task<void> reset();

  // Publishes the sample record, without comparing and without storing.
  void setFakeState();

  // Hands one account's contacts to the store without waiting.
  // provider: OAuthEntity::uniqueId() of the account.
  void setConnectionList(QString provider, QList<ConnectionEntity> connections);
  // Contacts whose name or address contains query; one per address. Empty on
  // a failure.
  QCoro::Task<QList<ConnectionEntity>> searchConnectionList(QString query);

  // True after the stored record could neither be read nor kept aside (a
  // keyring that does not answer, a failing database): nothing is stored
  // then, so the record on disk (and the connected accounts in it) survives.
  // The read is tried again after retryDelayMs(), doubling up to ten
  // minutes; once it succeeds the stored record is published with the
  // changes made meanwhile applied on top, and storing resumes.
  bool storingSuspended() const { return storingSuspended_; }
  static int retryDelayMs(int attempt);

private:
  QCoro::Task<LocalPrefEntity> load();
  QCoro::Task<bool> store(LocalPrefEntity record);
  void finishFirstLoad();
  void scheduleRetry();
  QCoro::Task<void> retryLoad();
  LocalPrefEntity applied(LocalPrefEntity record, const LocalPrefEntity &given,
                          const LocalPrefRemoveFlags &flags) const;

  struct HeldChange {
    LocalPrefEntity given;
    LocalPrefRemoveFlags flags;
  };

  std::shared_ptr<LocalPrefRepository> repository_;
  bool signedIn_ = false;
  bool storingSuspended_ = false;
  // Changes made while storing is suspended, in order.
  std::vector<HeldChange> heldChanges_;
  int retryAttempt_ = 0;
  Clock::TimerId retryTimer_ = 0;
  QObject timerContext_;
  // Counts builds: a load started by an earlier build does not publish.
  quint64 generation_ = 0;
  struct FirstLoad;
  std::shared_ptr<FirstLoad> firstLoad_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Auto-disposed; the container set-up keeps it alive by listening to it.
extern const Provider<LocalPrefController> localPrefControllerProvider;

// Done once the container's preference record has been read the first time
// (at once without a container): what waits for the connected accounts
// before reading their cache.
QCoro::Task<void> preferencesFirstLoaded(ProviderContainer *container);

// The device's time-zone name, loaded once per container. Holds an error
// when the platform's zone is not in the time-zone database.
class DeviceTimezone : public Notifier<AsyncValue<QString>> {
public:
  // zoneId: the platform's zone name (QTimeZone::systemTimeZoneId() by default).
  explicit DeviceTimezone(std::optional<QByteArray> zoneId = std::nullopt);
  // The zone name, or nothing while it holds an error.
  std::optional<QString> name() const;
};
extern const Provider<DeviceTimezone> timezoneProvider;

} // namespace zarizo
