#pragma once

#include "features/feedback/domain/feedback_datasource.h"

#include <QString>

#include <stdexcept>

namespace zarizo {

// A feedback upload the backend refused or never answered.
class FeedbackUploadError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Stores feedback rows in the backend table through the process-wide client.
class SupabseFeedbackDatasource final : public FeedbackDatasource {
public:
  explicit SupabseFeedbackDatasource(QString table = QStringLiteral("feedbacks"))
      : table_(std::move(table)) {}

  // Throws FeedbackUploadError.
  QCoro::Task<void> uploadFeedback(FeedbackEntity feedback) override;

  const QString &table() const { return table_; }

private:
  QString table_;
};

} // namespace zarizo
