#pragma once

#include "features/inbox/domain/inbox_entity.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <vector>

namespace zarizo {

// Raised by a data source asked for something it does not serve.
class InboxDatasourceUnimplemented : public std::logic_error {
public:
  InboxDatasourceUnimplemented() : std::logic_error("unimplemented") {}
};

// One place inbox data lives (the local cache and table, the backend table,
// the triage service). Operations throw; only the repository calls them.
class InboxDatasource {
public:
  virtual ~InboxDatasource() = default;

  virtual QCoro::Task<InboxFetchListEntity> fetchInbox(QDate day) = 0;
  virtual QCoro::Task<void> cacheInboxLists(InboxFetchListEntity list, QDate day) = 0;
  virtual QCoro::Task<std::vector<InboxConfigEntity>>
  fetchInboxConfig(std::optional<QStringList> configIds, std::optional<QDate> day, QString userId) = 0;
  virtual QCoro::Task<void> saveInboxConfig(std::vector<InboxConfigEntity> configs) = 0;
  virtual QCoro::Task<std::vector<InboxSuggestionEntity>>
  fetchInboxSuggestions(std::vector<InboxEntity> items) = 0;
  virtual QCoro::Task<void> cacheInboxSuggestions(std::vector<InboxSuggestionEntity> suggestions) = 0;
};

// The day of a cache key: numeric month/day/year without leading zeros.
inline QString inboxDayKey(const QDate &day) {
  return QStringLiteral("%1/%2/%3").arg(day.month()).arg(day.day()).arg(day.year());
}

} // namespace zarizo
