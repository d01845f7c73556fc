#pragma once

#include "features/inbox/domain/inbox_datasource.h"

#include <QFuture>

#include <functional>
#include <optional>

namespace zarizo {

class LocalDb;

// The local side of the inbox: day lists in the key-value cache
// ("inbox_list_" + day) and triage results in "inbox_suggestion_model".
class DbInboxDatasource final : public InboxDatasource {
public:
  explicit DbInboxDatasource(std::function<LocalDb &()> db);

  static QString listKey(const QDate &day) { return QStringLiteral("inbox_list_") + inboxDayKey(day); }

  // Starts reading the day's list at once, decoded on a pool thread as soon
  // as the database has it; the next fetchInbox of that day takes it if
  // the window has not shown its first frame yet. Nothing starts when the
  // read would have to wait for a write first.
  void startReadingInbox(QDate day);

  QCoro::Task<InboxFetchListEntity> fetchInbox(QDate day) override;
  QCoro::Task<void> cacheInboxLists(InboxFetchListEntity list, QDate day) override;
  QCoro::Task<std::vector<InboxConfigEntity>>
  fetchInboxConfig(std::optional<QStringList> configIds, std::optional<QDate> day, QString userId) override;
  QCoro::Task<void> saveInboxConfig(std::vector<InboxConfigEntity> configs) override;
  QCoro::Task<std::vector<InboxSuggestionEntity>>
  fetchInboxSuggestions(std::vector<InboxEntity> items) override;
  QCoro::Task<void> cacheInboxSuggestions(std::vector<InboxSuggestionEntity> suggestions) override;

private:
  struct StartedRead {
    QDate day;
    QFuture<InboxFetchListEntity> list;
  };
  std::optional<QFuture<InboxFetchListEntity>> takeStartedRead(const QDate &day);

  std::function<LocalDb &()> db_;
  std::map<QString, quint64> latestWrite_;
  std::optional<StartedRead> started_;
};

} // namespace zarizo
