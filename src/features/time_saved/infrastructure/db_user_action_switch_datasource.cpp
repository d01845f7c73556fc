/*
 * Reads the switch counts from the device's key-value cache and refuses to save any. The database
 * is asked for through db_ at each fetch, not at construction.
 */
#include "features/time_saved/infrastructure/db_user_action_switch_datasource.h"

#include "config/database/local_db.h"
#include "platform/json/json.h"

namespace zarizo {

DbUserActionSwitchDatasource::DbUserActionSwitchDatasource(std::function<LocalDb &()> db)
    : db_(std::move(db)) {}

QCoro::Task<void> DbUserActionSwitchDatasource::saveUserActionSwitch(UserActionSwitchEntity) {
  throw LocalSwitchStoreUnsupported();
  // Never reached, but it makes the function a coroutine, so the exception arrives when the task
  // is awaited.
  co_return;
}

QCoro::Task<std::vector<UserActionSwitchCountEntity>>
DbUserActionSwitchDatasource::fetchUserActionSwitchList(QDateTime, std::optional<QDateTime>) {
  auto reading = db_().computeFetchWithDatabaseWithArg(QStringList{cacheKey});
  const std::vector<CacheReadResult> results = co_await std::move(reading);
  std::vector<UserActionSwitchCountEntity> out;
  if (results.empty())
    co_return out;
  const std::optional<Json> json = json::tryParse(results.front().value.toUtf8());
  // Text that is not JSON and JSON that is not a list are refused alike.
  if (!json || !json->is_array())
    throw JsonFormatError("the cached switch counts are not a list");
  out.reserve(json->size());
  for (const Json &row : *json)
    out.push_back(UserActionSwitchCountEntity::fromJson(row));
  co_return out;
}

} // namespace zarizo
