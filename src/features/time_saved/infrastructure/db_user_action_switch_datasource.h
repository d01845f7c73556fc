#pragma once

#include "features/time_saved/domain/user_action_datasource.h"

#include <functional>
#include <stdexcept>

namespace zarizo {

class LocalDb;

// The switch counts kept in this device's key-value cache under
// "user_action_switch_count". Nothing writes that entry: the repository
// holds this source beside the backend but reads and stores through the
// backend only.
class DbUserActionSwitchDatasource : public UserActionSwitchDatasource {
public:
  static inline const QString cacheKey = QStringLiteral("user_action_switch_count");

  explicit DbUserActionSwitchDatasource(std::function<LocalDb &()> db);

  // Switches are stored on the backend only.
  QCoro::Task<void> saveUserActionSwitch(UserActionSwitchEntity entity) override;
  // The cached list as it stands (the dates play no part); empty without
  // an entry. Throws JsonFormatError for an entry that does not read.
  QCoro::Task<std::vector<UserActionSwitchCountEntity>>
  fetchUserActionSwitchList(QDateTime start, std::optional<QDateTime> end) override;

private:
  std::function<LocalDb &()> db_;
};

class LocalSwitchStoreUnsupported : public std::logic_error {
public:
  LocalSwitchStoreUnsupported() : std::logic_error("switches are not stored on this device") {}
};

} // namespace zarizo
