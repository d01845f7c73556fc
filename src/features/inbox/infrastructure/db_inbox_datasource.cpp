/*
 * Keeps day lists and suggestions in the local database and offers them as coroutines. A day list
 * is stored as one JSON text under listKey, encoded and decoded on pool threads, while suggestions
 * are copied to and from table rows. startReadingInbox can begin a day's read early; started_
 * holds it until the next fetchInbox consumes it or a write for the same day drops it.
 * latestWrite_ counts the writes of each day key, so that a list overtaken by a newer one never
 * reaches the cache.
 */
#include "features/inbox/infrastructure/db_inbox_datasource.h"

#include "config/core/first_frame_holds.h"
#include "config/database/local_db.h"
#include "platform/backend/backend_json.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

namespace zarizo {

namespace {
// Runs on a pool thread, so it works on its argument alone and must not touch the datasource. A
// throw ends up in the future and reaches whoever awaits it.
InboxFetchListEntity decodeDay(const QString &text) {
  const std::optional<OrderedJson> json = backend_json::parse(text.toUtf8());
  if (!json || !json->is_object())
    throw RecordFormatError("the cached day list is not an object");
  return InboxFetchListEntity::fromJson(*json);
}
} // namespace

// Keeps the lookup function rather than the database, and calls it again for each operation.
DbInboxDatasource::DbInboxDatasource(std::function<LocalDb &()> db) : db_(std::move(db)) {}

void DbInboxDatasource::startReadingInbox(QDate day) {
  std::optional<QFuture<std::vector<CacheReadResult>>> reading =
      db_().cache().readAtOnce(QStringList{listKey(day)});
  if (!reading)
    return;
  // Straight from the database thread to a pool thread: the UI thread,
  // busy building the screens meanwhile, is not needed in between.
  started_ = StartedRead{
      day, reading->then(QThreadPool::globalInstance(), [](const std::vector<CacheReadResult> &results) {
        // An empty result means the day has no cache entry and gives an empty list, just as in
        // fetchInbox. The lambda captures nothing, so it does not depend on this datasource
        // staying alive.
        return results.empty() ? InboxFetchListEntity{} : decodeDay(results.front().value);
      })};
}

std::optional<QFuture<InboxFetchListEntity>> DbInboxDatasource::takeStartedRead(const QDate &day) {
  // The exchange empties started_ before the checks, so a started read is offered only once; a
  // fetch of a different day discards it too.
  std::optional<StartedRead> started = std::exchange(started_, std::nullopt);
  // Only the start's own pages take it; later reads read afresh.
  if (!started || started->day != day || FirstFrameHolds::closed())
    return std::nullopt;
  return std::move(started->list);
}

QCoro::Task<InboxFetchListEntity> DbInboxDatasource::fetchInbox(QDate day) {
  if (std::optional<QFuture<InboxFetchListEntity>> started = takeStartedRead(day)) {
    InboxFetchListEntity list = co_await *std::move(started);
    co_return list;
  }
  auto reading = db_().computeFetchWithDatabaseWithArg(QStringList{listKey(day)});
  std::vector<CacheReadResult> results = co_await std::move(reading);
  if (results.empty())
    co_return InboxFetchListEntity{};
  // The text is copied into the lambda, so the pool thread does not depend on the coroutine's own
  // results.
  auto decoding = QtConcurrent::run([text = results.front().value] { return decodeDay(text); });
  InboxFetchListEntity list = co_await std::move(decoding);
  co_return list;
}

QCoro::Task<void> DbInboxDatasource::cacheInboxLists(InboxFetchListEntity list, QDate day) {
  // Encodings may finish out of order; only the newest list of a day is
  // handed to the cache, whose writer replaces the whole entry at once.
  const QString key = listKey(day);
  // A read started before this write would miss it.
  if (started_ && started_->day == day)
    started_.reset();
  // The number has to be taken before the first co_await. Two writes of one day get 1 and 2;
  // whichever encoding ends first, write 1 then finds 2 in the map and stops, and only write 2
  // goes on.
  const quint64 mine = ++latestWrite_[key];
  auto encoding =
      QtConcurrent::run([list = std::move(list)] { return QString::fromStdString(list.toJson().dump()); });
  QString text = co_await std::move(encoding);
  // An overtaken write ends without an error, so its caller cannot tell that the list was dropped.
  if (latestWrite_[key] != mine)
    co_return;
  auto writing = db_().computeCacheWithDatabaseWithArg(cache::Entries{{key, std::move(text)}});
  co_await std::move(writing);
}

QCoro::Task<std::vector<InboxConfigEntity>>
DbInboxDatasource::fetchInboxConfig(std::optional<QStringList>, std::optional<QDate>, QString) {
  // Item state lives on the backend only.
  co_return std::vector<InboxConfigEntity>{};
}

QCoro::Task<void> DbInboxDatasource::saveInboxConfig(std::vector<InboxConfigEntity>) {
  throw InboxDatasourceUnimplemented();
  // Never reached, but its presence makes this function a coroutine: the exception is stored in
  // the task and surfaces at co_await, not at the call.
  co_return;
}

QCoro::Task<std::vector<InboxSuggestionEntity>>
DbInboxDatasource::fetchInboxSuggestions(std::vector<InboxEntity> items) {
  QStringList ids;
  ids.reserve(static_cast<qsizetype>(items.size()));
  for (const InboxEntity &item : items)
    ids << item.id;
  std::vector<InboxSuggestionEntity> out;
  if (ids.isEmpty())
    co_return out;
  auto reading = db_().getAllInboxSuggestions(ids);
  std::vector<InboxSuggestionModelData> rows = co_await std::move(reading);
  out.reserve(rows.size());
  for (const InboxSuggestionModelData &row : rows) {
    InboxSuggestionEntity s;
    s.id = row.id;
    s.summary = row.summary;
    // An unknown stored name becomes none here, where fromJson would throw, so one odd row does
    // not cost the whole result. An unknown date type likewise leaves the field empty.
    s.reason = inboxSuggestionReasonFromName(row.reason).value_or(InboxSuggestionReason::none);
    s.reasoned_body = row.reasonedBody;
    if (row.targetDate)
      s.target_date = row.targetDate->toLocalTime();
    if (row.dateType)
      s.date_type = inboxSuggestionDateTypeFromName(*row.dateType);
    if (row.duration)
      s.duration = static_cast<int>(*row.duration);
    s.is_asap = row.isAsap;
    s.is_date_only = row.isDateOnly;
    out.push_back(std::move(s));
  }
  co_return out;
}

// Mirrors the field copying in fetchInboxSuggestions; a new field has to be added to both, or it
// is lost on the way through the database.
QCoro::Task<void> DbInboxDatasource::cacheInboxSuggestions(std::vector<InboxSuggestionEntity> suggestions) {
  std::vector<InboxSuggestionModelChanges> rows;
  rows.reserve(suggestions.size());
  for (const InboxSuggestionEntity &s : suggestions) {
    InboxSuggestionModelChanges row;
    row.id = s.id;
    row.summary = s.summary;
    // Stored by name rather than by number, so reordering the enum does not change the meaning of
    // existing rows.
    row.reason = inboxSuggestionReasonName(s.reason);
    row.reasonedBody = s.reasoned_body;
    row.targetDate = s.target_date;
    row.duration = s.duration ? std::optional<qint64>(*s.duration) : std::nullopt;
    row.isAsap = s.is_asap;
    row.isDateOnly = s.is_date_only;
    row.dateType =
        s.date_type ? std::optional<QString>(inboxSuggestionDateTypeName(*s.date_type)) : std::nullopt;
    rows.push_back(std::move(row));
  }
  // An empty batch ends here without a database write.
  if (rows.empty())
    co_return;
  auto writing = db_().upsertAllInboxSuggestions(std::move(rows));
  co_await std::move(writing);
}

} // namespace zarizo
