/*
 * Runs an upload through the data source and folds its outcome, a thrown exception included, into
 * a Result. Its two providers build the repository on top of the data source.
 */
#include "features/feedback/repository/feedback_repository.h"

#include "features/common/errors/error_reporting.h"
#include "features/feedback/infrastructure/supabse_feedback_datasource.h"

namespace zarizo {

QCoro::Task<Result<Unit>> FeedbackRepository::insertFeedback(FeedbackEntity feedback) {
  // The data source stays alive for the upload even if the repository goes.
  std::shared_ptr<FeedbackDatasource> datasource = datasource_;
  // Keeps what the upload threw, so that the failure is built after the handler has ended and the
  // caller gets a Result instead of an exception.
  std::exception_ptr error;
  try {
    auto upload = datasource->uploadFeedback(std::move(feedback));
    co_await upload;
  } catch (...) {
    error = std::current_exception();
  }
  if (error)
    co_return Result<Unit>::left(Failure::badRequest(StackTrace::current(), Utils::errorText(error)));
  co_return Result<Unit>::right(Unit{});
}

const Provider<FeedbackDatasource> supabaseFeedbackDatasourceProvider(
    "supabaseFeedbackDatasourceProvider",
    [](Ref &) -> std::shared_ptr<FeedbackDatasource> {
      return std::make_shared<SupabseFeedbackDatasource>(QStringLiteral("feedbacks"));
    },
    true);

const Provider<FeedbackRepository> feedbackRepositoryProvider(
    "feedbackRepositoryProvider",
    [](Ref &ref) {
      return std::make_shared<FeedbackRepository>(ref.read(supabaseFeedbackDatasourceProvider));
    },
    true);

} // namespace zarizo
