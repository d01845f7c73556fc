#pragma once

#include "features/auth/domain/user_entity.h"
#include "features/auth/infrastructure/supabase_auth_datasource.h"
#include "platform/result/result.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <memory>
#include <optional>

namespace zarizo {

// The outcome of one run of the user save, shared by every call whose
// record that run carries.
class UserSaveOutcome : public QObject {
  Q_OBJECT
public:
  bool done() const { return result_.has_value(); }
  const Result<UserEntity> &result() const { return *result_; }
  void finish(Result<UserEntity> result);

Q_SIGNALS:
  void finished();

private:
  std::optional<Result<UserEntity>> result_;
};

// Queues a save of record (already with badge 0) under the "update_user"
// throttle: the first save runs at once; calls while the window is open
// collect into one trailing save of the latest record, which writes the
// metadata too when any of them asked for it. Answers the outcome that the
// record's save will finish.
std::shared_ptr<UserSaveOutcome> queueUserSave(std::shared_ptr<SupabaseAuthDatasource> datasource,
                                               UserEntity record, bool onlyRemote);

// Waits for an outcome and answers its result.
QCoro::Task<Result<UserEntity>> awaitUserSave(std::shared_ptr<UserSaveOutcome> outcome);

namespace auth_testing {
void resetSaveQueue();
}

} // namespace zarizo
