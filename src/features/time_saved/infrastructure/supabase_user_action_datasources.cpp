/*
 * Stores and reads switches and last actions through the backend client, which is looked up anew
 * for each request. A failed answer becomes a TimeSavedBackendError, so callers handle exceptions
 * and not result objects. Switch counts come from a stored procedure, while the last action lives
 * in a table with the user id as conflict key. attachListener follows that table over a realtime
 * channel kept in channel_, which is left on replacement or destruction.
 */
#include "features/time_saved/infrastructure/supabase_user_action_datasources.h"

#include "platform/async/clock.h"
#include "platform/backend/backend_client.h"

namespace zarizo {

namespace {

template <class T> T valueOrThrow(BackendResult<T> result) {
  if (!result)
    throw TimeSavedBackendError(result.error().toString().toStdString());
  return std::move(result).value();
}

BackendClient &clientOf(const std::function<BackendClient *()> &get) {
  // A getter that was passed in decides alone: if it returns null the call throws and does not
  // fall back to the shared instance.
  BackendClient *c = get ? get() : BackendClient::instance();
  if (!c)
    throw TimeSavedBackendError("the backend client is not started");
  return *c;
}

} // namespace

SupabaseUserActionSwitchDatasource::SupabaseUserActionSwitchDatasource(
    std::function<BackendClient *()> client)
    : client_(std::move(client)) {}

BackendClient &SupabaseUserActionSwitchDatasource::client() const {
  return clientOf(client_);
}

QCoro::Task<void> SupabaseUserActionSwitchDatasource::saveUserActionSwitch(UserActionSwitchEntity entity) {
  auto query = client().from(tableName);
  query.upsert(entity.toJson());
  auto pending = query.execute();
  valueOrThrow(co_await std::move(pending));
}

QCoro::Task<std::vector<UserActionSwitchCountEntity>>
SupabaseUserActionSwitchDatasource::fetchUserActionSwitchList(QDateTime start, std::optional<QDateTime> end) {
  BackendJson params = BackendJson::object();
  params["start_date"] = isoWithOffset(start).toStdString();
  // Without an end the period closes at the clock's time when the fetch runs.
  params["end_date"] = isoWithOffset(end.value_or(Clock::instance().now())).toStdString();
  auto pending = client().rpc(procedureName, std::move(params));
  const BackendJson rows = valueOrThrow(co_await std::move(pending));
  std::vector<UserActionSwitchCountEntity> out;
  // A null answer counts as no switches; other answers that are not a list are an error.
  if (rows.is_null())
    co_return out;
  if (!rows.is_array())
    throw JsonFormatError("the switch counts are not a list");
  // One row that does not read makes the whole fetch throw, so no partial list is returned.
  for (const BackendJson &row : rows)
    out.push_back(UserActionSwitchCountEntity::fromProcedureRow(row));
  co_return out;
}

SupabaseUserLastActionDatasource::SupabaseUserLastActionDatasource(std::function<BackendClient *()> client)
    : client_(std::move(client)) {}

SupabaseUserLastActionDatasource::~SupabaseUserLastActionDatasource() {
  if (channel_) {
    // Leaving needs no answer here; the channel forgets itself once left.
    auto leaving = channel_->unsubscribe();
    (void)leaving;
  }
}

BackendClient &SupabaseUserLastActionDatasource::client() const {
  return clientOf(client_);
}

QCoro::Task<void> SupabaseUserLastActionDatasource::saveLastUserAction(UserActionEntity action,
                                                                       QString userId) {
  BackendJson row = BackendJson::object();
  row["user_id"] = userId.toStdString();
  row["last_action"] = action.toJson();
  auto query = client().from(tableName);
  // The conflict column makes a second save for the same user replace the row instead of adding
  // another.
  query.upsert(std::move(row), QStringLiteral("user_id"));
  auto pending = query.execute();
  valueOrThrow(co_await std::move(pending));
}

QCoro::Task<std::optional<UserActionEntity>>
SupabaseUserLastActionDatasource::fetchLastUserAction(QString userId) {
  auto query = client().from(tableName);
  query.select().eq(QStringLiteral("user_id"), userId).limit(1);
  auto pending = query.execute();
  const BackendJson rows = valueOrThrow(co_await std::move(pending));
  // No row, or a row without an action object, means there is no last action yet. An object that
  // is there but malformed still throws from fromJson.
  if (!rows.is_array() || rows.empty())
    co_return std::nullopt;
  const auto last = rows[0].find("last_action");
  if (last == rows[0].end() || !last->is_object())
    co_return std::nullopt;
  co_return UserActionEntity::fromJson(*last);
}

QCoro::Task<void>
SupabaseUserLastActionDatasource::attachListener(std::function<void(const UserActionEntity &)> onChange,
                                                 QString userId) {
  if (channel_) {
    // channel_ is cleared before the wait, so a call or destructor running meanwhile does not
    // leave the same channel twice. The new channel is requested only afterwards because it uses
    // the same name.
    QPointer<RealtimeChannel> old = channel_;
    channel_.clear();
    auto leaving = old->unsubscribe();
    co_await std::move(leaving);
  }
  RealtimeChannel *channel = client().channel(tableName);
  // The handler is registered before subscribing, so it is in place when changes start to arrive.
  // It holds its own copy of onChange and does not touch this object.
  channel->onPostgresChanges(PostgresChangeEvent::all, QStringLiteral("public"), tableName,
                             Filter::eq(QStringLiteral("user_id"), userId),
                             [onChange](const PostgresChangePayload &change) {
                               const auto last = change.newRecord.find("last_action");
                               // Changes whose new record carries no action object are passed over
                               // without calling onChange.
                               if (last == change.newRecord.end() || !last->is_object())
                                 return;
                               try {
                                 const UserActionEntity action = UserActionEntity::fromJson(*last);
                                 if (onChange)
                                   onChange(action);
                               } catch (const std::exception &) {
                                 // A row another client wrote badly changes nothing here.
                               }
                             });
  channel->subscribe();
  channel_ = channel;
}

} // namespace zarizo
