#pragma once

#include "features/auth/domain/user_entity.h"
#include "features/calendar/repository/calendar_repository.h"
#include "platform/state/async_value.h"
#include "platform/state/notifier.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace zarizo {

using CalendarListState = AsyncValue<CalendarListMap>;

struct CalendarListEnv {
  std::function<UserEntity()> user;
  std::function<std::optional<LocalPrefEntity>()> preferences;
  // A uniform pick below n (the palette draw).
  std::function<int(int n)> random;
  static CalendarListEnv withDefaults(CalendarListEnv env, ContainerRef container = nullptr);
};

// The calendars of every connected calendar account, by account key. Shows
// the cached list first, then the providers' answer (which is cached), and
// gives every calendar without colours a palette colour no other calendar
// uses while one is free.
class CalendarListController : public Notifier<CalendarListState> {
public:
  CalendarListController(std::shared_ptr<CalendarRepository> repository, CalendarListEnv env);
  ~CalendarListController() override;

  // The account keys of the providers' answer; nothing when that failed.
  // Signed out: the sample accounts. Signed in before the preferences are
  // loaded: the unauthorized failure, with flags and state untouched.
  QCoro::Task<Result<std::optional<QStringList>>> load();
  void updateState(const CalendarListMap &calendars, bool isLocal = false);
  // Registers provider change notifications for every calendar shown.
  void attachCalendarChangeListener();

  // Every shown calendar, account by account.
  QList<CalendarEntity> allCalendars() const;
  static const std::array<const char *, 12> &accountColors();

private:
  std::shared_ptr<CalendarRepository> repository_;
  CalendarListEnv env_;
  bool signedIn_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

extern const Provider<CalendarListController> calendarListControllerProvider;

// What a refresh button reloads first: the container's list of calendars,
// loaded again, then every calendar of every account in it (none when the
// container has no list).
QCoro::Task<QList<CalendarEntity>> reloadAllCalendars(ProviderContainer &container);

// The calendar list's load indicators (unset, true or false).
ValueNotifier<std::optional<bool>> &calendarListLoadingListener();
ValueNotifier<std::optional<bool>> &calendarListSuccessListener();

} // namespace zarizo
