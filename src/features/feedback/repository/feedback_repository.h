#pragma once

#include "features/feedback/domain/feedback_datasource.h"
#include "platform/result/result.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace zarizo {

class FeedbackRepository {
public:
  explicit FeedbackRepository(std::shared_ptr<FeedbackDatasource> datasource)
      : datasource_(std::move(datasource)) {}

  // A failed upload answers a badRequest failure made here. It deliberately
  // bypasses the common error path, which would file a report about the
  // failed report.
  QCoro::Task<Result<Unit>> insertFeedback(FeedbackEntity feedback);

private:
  std::shared_ptr<FeedbackDatasource> datasource_;
};

extern const Provider<FeedbackDatasource> supabaseFeedbackDatasourceProvider;
extern const Provider<FeedbackRepository> feedbackRepositoryProvider;

} // namespace zarizo
