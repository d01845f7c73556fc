#pragma once

#include "features/inbox/domain/inbox_datasource.h"

#include <functional>

namespace zarizo {

class BackendClient;
struct BackendError;

class InboxBackendError : public std::runtime_error {
public:
  explicit InboxBackendError(const BackendError &error);
};

// The backend table "inbox_config": the per-item state shared by the user's
// devices. The table's policy lets a user read and write only their own rows.
class SupabaseInboxDatasource final : public InboxDatasource {
public:
  static constexpr const char *table = "inbox_config";

  // client: the backend client to use (nullptr or empty: the process-wide one).
  explicit SupabaseInboxDatasource(std::function<BackendClient *()> client = {});

  // [local midnight of day, next local midnight), in UTC. On a day the clocks
  // change this is 23 or 25 hours, so no item slips into a neighbouring day.
  static std::pair<QDateTime, QDateTime> dayWindow(const QDate &day);

  QCoro::Task<InboxFetchListEntity> fetchInbox(QDate day) override;
  QCoro::Task<void> cacheInboxLists(InboxFetchListEntity list, QDate day) override;
  QCoro::Task<std::vector<InboxConfigEntity>>
  fetchInboxConfig(std::optional<QStringList> configIds, std::optional<QDate> day, QString userId) override;
  QCoro::Task<void> saveInboxConfig(std::vector<InboxConfigEntity> configs) override;
  QCoro::Task<std::vector<InboxSuggestionEntity>>
  fetchInboxSuggestions(std::vector<InboxEntity> items) override;
  QCoro::Task<void> cacheInboxSuggestions(std::vector<InboxSuggestionEntity> suggestions) override;

private:
  BackendClient &client() const;
  std::function<BackendClient *()> client_;
};

} // namespace zarizo
