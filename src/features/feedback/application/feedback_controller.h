#pragma once

#include "features/feedback/domain/feedback_entity.h"
#include "features/feedback/repository/feedback_repository.h"
#include "features/preference/domain/local_pref_entity.h"
#include "platform/host/package_info.h"
#include "platform/result/result.h"
#include "platform/state/notifier.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace zarizo {

// Files automatic feedback: one "feedbacks" row per reported text, only
// while a real user is signed in. While it lives it is the target of
// Utils::reportAutoFeedback; callers never wait for a report.
class FeedbackController : public Notifier<Unit> {
public:
  // signedInUserId: the signed-in user's id, or nullopt while signed out.
  // accountSecrets: the tokens of the connected accounts, scrubbed from
  // reports and log lines like the session's.
  FeedbackController(std::shared_ptr<FeedbackRepository> repository, PackageInfo package,
                     std::function<std::optional<QString>()> signedInUserId,
                     std::function<QStringList()> accountSecrets = {});
  ~FeedbackController() override;

  // Routes Utils::reportAutoFeedback here, and gives the error log its live
  // credentials to scrub, until this controller goes.
  void installAsSink();

  QCoro::Task<void> upsertAutoFeedback(QString errorMessage);

  // The row that a report of errorMessage by authorId would store now
  // (secrets already scrubbed from the text).
  FeedbackEntity buildAutoFeedback(const QString &errorMessage, const QString &authorId) const;

  // The session's tokens and the connected accounts'.
  QStringList liveSecrets() const;

private:
  std::shared_ptr<FeedbackRepository> repository_;
  PackageInfo package_;
  std::function<std::optional<QString>()> signedInUserId_;
  std::function<QStringList()> accountSecrets_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

extern const Provider<FeedbackController> feedbackControllerProvider;

// The credentials held in connected-account records: access tokens (the
// "data" of a Google or Microsoft token, a Slack token and cookie), refresh
// tokens and notification-server codes.
QStringList connectedAccountSecrets(const LocalPrefEntity &pref);

// The operating system as reported with a feedback row.
QString feedbackOsVersion();

} // namespace zarizo
