#pragma once

#include "features/time_saved/domain/user_action_datasource.h"
#include "platform/result/result.h"

#include <memory>
#include <vector>

namespace zarizo {

// The switches of every remote source; each call runs on all of them at
// once and fails when one fails. Nothing is thrown: a failure is reported
// and answered as a Failure.
class UserActionSwitchRepository {
public:
  // local: this device's source, held but consulted by no call.
  explicit UserActionSwitchRepository(std::vector<std::shared_ptr<UserActionSwitchDatasource>> remotes,
                                      std::shared_ptr<UserActionSwitchDatasource> local = nullptr)
      : remotes_(std::move(remotes)), local_(std::move(local)) {}
  const std::shared_ptr<UserActionSwitchDatasource> &localSource() const { return local_; }
  QCoro::Task<Result<UserActionSwitchEntity>> saveUserActionSwitch(UserActionSwitchEntity entity);
  QCoro::Task<Result<std::vector<UserActionSwitchCountEntity>>>
  fetchUserActionSwitchList(QDateTime start, std::optional<QDateTime> lastItemCreatedAt = std::nullopt);

private:
  std::vector<std::shared_ptr<UserActionSwitchDatasource>> remotes_;
  std::shared_ptr<UserActionSwitchDatasource> local_;
};

class UserLastActionRepository {
public:
  explicit UserLastActionRepository(std::vector<std::shared_ptr<UserLastActionDatasource>> remotes)
      : remotes_(std::move(remotes)) {}
  QCoro::Task<Result<UserActionEntity>> saveLastUserAction(UserActionEntity action, QString userId);
  QCoro::Task<Result<std::optional<UserActionEntity>>> fetchLastUserAction(QString userId);
  QCoro::Task<Result<Unit>> attachListener(std::function<void(const UserActionEntity &)> onChange,
                                           QString userId);

private:
  std::vector<std::shared_ptr<UserLastActionDatasource>> remotes_;
};

} // namespace zarizo
