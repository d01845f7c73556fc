/*
 * Reads and upserts the per-item inbox state rows in the backend, while the other datasource
 * operations throw or answer with nothing. The read and the save both ask client() for the
 * backend, build a query on the table and await its answer. A backend error becomes
 * InboxBackendError, and a read answer that is not a list becomes RecordFormatError. The
 * operations are coroutines, so callers meet these exceptions when they await the task.
 */
#include "features/inbox/infrastructure/supabase_inbox_datasource.h"

#include "platform/backend/backend_client.h"

namespace zarizo {

InboxBackendError::InboxBackendError(const BackendError &error)
    : std::runtime_error(error.toString().toStdString()) {}

SupabaseInboxDatasource::SupabaseInboxDatasource(std::function<BackendClient *()> client)
    : client_(std::move(client)) {}

// Looked up again for each query and not stored, so a client that starts later is picked up;
// throws while there is none.
BackendClient &SupabaseInboxDatasource::client() const {
  BackendClient *c = client_ ? client_() : BackendClient::instance();
  if (!c)
    throw std::runtime_error("the backend client is not started");
  return *c;
}

// In a zone at UTC+9, March 5 becomes 15:00 UTC on March 4 up to 15:00 UTC on March 5.
std::pair<QDateTime, QDateTime> SupabaseInboxDatasource::dayWindow(const QDate &day) {
  const QDateTime start(day, QTime(0, 0), Qt::LocalTime);
  const QDateTime end(day.addDays(1), QTime(0, 0), Qt::LocalTime);
  return {start.toUTC(), end.toUTC()};
}

QCoro::Task<InboxFetchListEntity> SupabaseInboxDatasource::fetchInbox(QDate) {
  throw InboxDatasourceUnimplemented();
  // The co_return below is never reached but makes this a coroutine, so the exception is kept in
  // the task and surfaces at co_await, not at the call.
  co_return {};
}

QCoro::Task<void> SupabaseInboxDatasource::cacheInboxLists(InboxFetchListEntity, QDate) {
  throw InboxDatasourceUnimplemented();
  co_return;
}

QCoro::Task<std::vector<InboxConfigEntity>>
SupabaseInboxDatasource::fetchInboxConfig(std::optional<QStringList> configIds, std::optional<QDate> day,
                                          QString userId) {
  std::vector<InboxConfigEntity> out;
  auto query = client().from(QString::fromLatin1(table));
  query.select().eq(QStringLiteral("user_id"), userId);
  // A day wins over configIds, which are then ignored. Without a day, missing or empty ids give an
  // empty list and no request is sent.
  if (day) {
    const auto [start, end] = dayWindow(*day);
    query.gte(QStringLiteral("date_time"), record_json::isoUtc(start))
        .lt(QStringLiteral("date_time"), record_json::isoUtc(end));
  } else {
    if (!configIds || configIds->isEmpty())
      co_return out;
    std::vector<FilterValue> ids;
    for (const QString &id : *configIds)
      ids.emplace_back(id);
    query.in(QStringLiteral("id"), std::move(ids));
  }
  auto pending = query.execute();
  BackendResult<BackendJson> answer = co_await std::move(pending);
  if (!answer)
    throw InboxBackendError(answer.error());
  const BackendJson &rows = *answer;
  if (!rows.is_array())
    throw RecordFormatError("the inbox state rows are not a list");
  out.reserve(rows.size());
  for (const BackendJson &row : rows)
    out.push_back(InboxConfigEntity::fromJson(row));
  co_return out;
}

QCoro::Task<void> SupabaseInboxDatasource::saveInboxConfig(std::vector<InboxConfigEntity> configs) {
  // Returns before client() is asked for, so saving nothing works even when no client is started.
  if (configs.empty())
    co_return;
  BackendJson rows = BackendJson::array();
  for (const InboxConfigEntity &c : configs)
    rows.push_back(c.toJson());
  auto query = client().from(QString::fromLatin1(table));
  query.upsert(std::move(rows));
  auto pending = query.execute();
  BackendResult<BackendJson> answer = co_await std::move(pending);
  if (!answer)
    throw InboxBackendError(answer.error());
}

QCoro::Task<std::vector<InboxSuggestionEntity>>
SupabaseInboxDatasource::fetchInboxSuggestions(std::vector<InboxEntity>) {
  co_return std::vector<InboxSuggestionEntity>{};
}

QCoro::Task<void> SupabaseInboxDatasource::cacheInboxSuggestions(std::vector<InboxSuggestionEntity>) {
  throw InboxDatasourceUnimplemented();
  co_return;
}

} // namespace zarizo
