/*
 * Sets the interfaces for storing and reading a user's context switches and last action, so that
 * callers do not depend on a particular store. The operations are coroutines and take their
 * arguments by value, because a reference could dangle while the coroutine is suspended.
 */
#pragma once

#include "features/time_saved/domain/user_action_entity.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

namespace zarizo {

class UserActionSwitchDatasource {
public:
  virtual ~UserActionSwitchDatasource() = default;
  virtual QCoro::Task<void> saveUserActionSwitch(UserActionSwitchEntity entity) = 0;
  // The pairs of the signed-in user stored from `start` up to `end` (now
  // when absent).
  virtual QCoro::Task<std::vector<UserActionSwitchCountEntity>>
  fetchUserActionSwitchList(QDateTime start, std::optional<QDateTime> end) = 0;
};

class UserLastActionDatasource {
public:
  virtual ~UserLastActionDatasource() = default;
  virtual QCoro::Task<void> saveLastUserAction(UserActionEntity action, QString userId) = 0;
  virtual QCoro::Task<std::optional<UserActionEntity>> fetchLastUserAction(QString userId) = 0;
  // The Supabase implementation keeps one listener, so a second call there replaces the first.
  virtual QCoro::Task<void> attachListener(std::function<void(const UserActionEntity &)> onChange,
                                           QString userId) = 0;
};

} // namespace zarizo
