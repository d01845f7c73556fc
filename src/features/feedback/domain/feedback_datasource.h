#pragma once

#include "features/feedback/domain/feedback_entity.h"

#include <QCoro/QCoroTask>

namespace zarizo {

// Where feedback rows are stored. uploadFeedback may throw.
class FeedbackDatasource {
public:
  virtual ~FeedbackDatasource() = default;
  virtual QCoro::Task<void> uploadFeedback(FeedbackEntity feedback) = 0;
};

} // namespace zarizo
