#pragma once

#include "features/time_saved/domain/user_action_datasource.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <stdexcept>

namespace zarizo {

class BackendClient;
class RealtimeChannel;

class TimeSavedBackendError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Switches in the backend table "user_action_switches"; the counts come from
// the procedure "getactioncountfordaterange", which answers for the user of
// the session (no user id is sent, so no client can ask for another's).
class SupabaseUserActionSwitchDatasource : public UserActionSwitchDatasource {
public:
  explicit SupabaseUserActionSwitchDatasource(std::function<BackendClient *()> client = {});
  static inline const QString tableName = QStringLiteral("user_action_switches");
  static inline const QString procedureName = QStringLiteral("getactioncountfordaterange");

  QCoro::Task<void> saveUserActionSwitch(UserActionSwitchEntity entity) override;
  QCoro::Task<std::vector<UserActionSwitchCountEntity>>
  fetchUserActionSwitchList(QDateTime start, std::optional<QDateTime> end) override;

private:
  BackendClient &client() const;
  std::function<BackendClient *()> client_;
};

// The user's last action, one row per user in "user_last_actions", followed
// on every device through the realtime channel of the same name.
class SupabaseUserLastActionDatasource : public UserLastActionDatasource {
public:
  explicit SupabaseUserLastActionDatasource(std::function<BackendClient *()> client = {});
  ~SupabaseUserLastActionDatasource() override;
  static inline const QString tableName = QStringLiteral("user_last_actions");

  QCoro::Task<void> saveLastUserAction(UserActionEntity action, QString userId) override;
  QCoro::Task<std::optional<UserActionEntity>> fetchLastUserAction(QString userId) override;
  QCoro::Task<void> attachListener(std::function<void(const UserActionEntity &)> onChange,
                                   QString userId) override;
  bool hasChannel() const { return !channel_.isNull(); }

private:
  BackendClient &client() const;
  std::function<BackendClient *()> client_;
  QPointer<RealtimeChannel> channel_;
};

} // namespace zarizo
