/*
 * Writes a feedback row to the configured table through the shared client, and turns a missing
 * client or a failed answer into FeedbackUploadError.
 */
#include "features/feedback/infrastructure/supabse_feedback_datasource.h"

#include "platform/backend/backend_client.h"

namespace zarizo {

QCoro::Task<void> SupabseFeedbackDatasource::uploadFeedback(FeedbackEntity feedback) {
  BackendClient *client = BackendClient::instance();
  if (!client)
    throw FeedbackUploadError("the backend client is not ready");
  const BackendJson row = feedback.toJson();
  // Held in the coroutine's frame, so the data source is not read again once the upload is
  // suspended.
  const QString table = table_;
  auto query = client->from(table);
  query.upsert(row);
  auto task = query.execute();
  const BackendResult<BackendJson> result = co_await task;
  if (!result)
    throw FeedbackUploadError(result.error().toString().toStdString());
}

} // namespace zarizo
