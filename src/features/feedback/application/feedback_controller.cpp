/*
 * Turns error texts into automatic feedback rows and inserts them without making the reporter
 * wait. A container initializer listens to the provider, which builds the controller and installs
 * it as the process-wide sink. A text that reaches the sink passes the sign-in check, is scrubbed
 * of session and account tokens and goes to the repository. One global pointer records which
 * controller owns the sink, so a later controller can take over before the earlier one is
 * destroyed.
 */
#include "features/feedback/application/feedback_controller.h"

#include "config/core/providers.h"
#include "features/auth/application/auth_controller.h"
#include "features/common/errors/error_reporting.h"
#include "features/common/errors/secret_scrubber.h"
#include "features/preference/application/local_pref_controller.h"
#include "platform/backend/backend_client.h"

#include <QSysInfo>
#include <QUuid>

namespace zarizo {

namespace {

// Set by the latest installAsSink and compared in the destructor.
FeedbackController *g_sinkOwner = nullptr;

// The live session's tokens, so that a report quoting one never stores it.
QStringList liveSessionSecrets() {
  QStringList secrets;
  if (BackendClient *client = BackendClient::instance())
    if (auto session = client->auth().currentSession()) {
      secrets << session->accessToken << session->refreshToken;
    }
  return secrets;
}

} // namespace

QString feedbackOsVersion() {
  return QSysInfo::prettyProductName();
}

// Reads the three account lists and skips the absent ones. Within an access token only string
// values under the listed keys count, so a token of another shape adds nothing instead of
// throwing.
QStringList connectedAccountSecrets(const LocalPrefEntity &pref) {
  QStringList secrets;
  for (const auto *list : {&pref.calendarOAuths, &pref.mailOAuths, &pref.messengerOAuths}) {
    if (!*list)
      continue;
    for (const OAuthEntity &account : **list) {
      if (account.accessToken.is_object())
        for (const char *key : {"data", "access_token", "cookie"})
          if (auto it = account.accessToken.find(key); it != account.accessToken.end() && it->is_string())
            secrets << QString::fromStdString(it->get<std::string>());
      if (!account.refreshToken.isEmpty())
        secrets << account.refreshToken;
      if (account.serverCode && !account.serverCode->isEmpty())
        secrets << *account.serverCode;
    }
  }
  return secrets;
}

FeedbackController::FeedbackController(std::shared_ptr<FeedbackRepository> repository, PackageInfo package,
                                       std::function<std::optional<QString>()> signedInUserId,
                                       std::function<QStringList()> accountSecrets)
    : repository_(std::move(repository)), package_(std::move(package)),
      signedInUserId_(std::move(signedInUserId)), accountSecrets_(std::move(accountSecrets)) {}

// Clears the process-wide hooks only while this controller still owns them. With A installed and
// then B, destroying A finds B as owner and leaves B's hooks in place.
FeedbackController::~FeedbackController() {
  *alive_ = false;
  if (g_sinkOwner == this) {
    g_sinkOwner = nullptr;
    Utils::setAutoFeedbackSink(nullptr);
    Utils::setKnownSecretsSource(nullptr);
  }
}

// Collected anew at each call, so a token renewed since the controller was built is scrubbed too.
QStringList FeedbackController::liveSecrets() const {
  QStringList secrets = liveSessionSecrets();
  if (accountSecrets_)
    secrets << accountSecrets_();
  return secrets;
}

// Both hooks capture this beside a weak reference to alive_. The reference expires with the
// controller's members, so a hook called after that returns before it touches this.
void FeedbackController::installAsSink() {
  g_sinkOwner = this;
  std::weak_ptr<bool> alive = alive_;
  Utils::setKnownSecretsSource([this, alive]() -> QStringList {
    if (!alive.lock())
      return {};
    return liveSecrets();
  });
  Utils::setAutoFeedbackSink([this, alive](const QString &text) {
    if (!alive.lock())
      return;
    // Started, never awaited: the caller goes on at once.
    upsertAutoFeedback(text);
  });
}

// Fills a row for the moment of the call. The id is a fresh UUID, so the same text reported twice
// gives two rows. Version 1.4.0 with build number 27 becomes v1.4.0+27.
FeedbackEntity FeedbackController::buildAutoFeedback(const QString &errorMessage,
                                                     const QString &authorId) const {
  FeedbackEntity entity;
  entity.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  entity.authorId = authorId;
  entity.description = QString();
  entity.createdAt = QDateTime::currentDateTime();
  entity.fileUrls = {};
  entity.version = QStringLiteral("v") + package_.version + QStringLiteral("+") + package_.buildNumber;
  entity.isAutoReport = true;
  entity.platform = QStringLiteral("linux");
  entity.osVersion = feedbackOsVersion();
  entity.errorMessage = scrubSecrets(errorMessage, liveSecrets());
  return entity;
}

// Takes the text by value, since the coroutine can outlive the sink call that started it. Signed
// out, or without a sign-in callback, it ends without a row.
QCoro::Task<void> FeedbackController::upsertAutoFeedback(QString errorMessage) {
  const std::optional<QString> author = signedInUserId_ ? signedInUserId_() : std::nullopt;
  if (!author)
    co_return;
  FeedbackEntity entity = buildAutoFeedback(errorMessage, *author);
  // The local copy keeps the repository alive during the insert. No member is read after this, so
  // the controller may go before the answer comes.
  std::shared_ptr<FeedbackRepository> repository = repository_;
  auto insert = repository->insertFeedback(std::move(entity));
  // The answer is not looked at: a lost report is only a lost report.
  co_await insert;
}

const Provider<FeedbackController> feedbackControllerProvider(
    "feedbackControllerProvider",
    [](Ref &ref) {
      auto repository = ref.read(feedbackRepositoryProvider);
      PackageInfo package = *ref.read(packageInfoProvider);
      // Asked while an error is reported, which may come after the
      // container went.
      const ContainerRef container = &ref.container();
      auto controller = std::make_shared<FeedbackController>(
          std::move(repository), std::move(package),
          [container]() -> std::optional<QString> {
            // A missing auth controller counts as signed out, and below a missing preference
            // controller as no account secrets.
            auto auth = container.readIfExists(authControllerProvider);
            if (!auth || !auth->state().isSignedIn())
              return std::nullopt;
            return auth->state().id;
          },
          [container]() -> QStringList {
            auto pref = container.readIfExists(localPrefControllerProvider);
            const LocalPrefEntity *current = pref ? pref->current() : nullptr;
            return current ? connectedAccountSecrets(*current) : QStringList();
          });
      controller->installAsSink();
      return controller;
    },
    true);

namespace {
// Initialising this constant registers the hook as the program loads. The subscription is shared
// with the dispose callback, which keeps it alive until the container cancels it.
const bool g_feedbackRegistered = [] {
  registerContainerInitializer([](ProviderContainer &container) {
    // Listening keeps the controller (and so the feedback sink) for the
    // container's whole life.
    auto subscription = std::make_shared<Subscription>(
        container.listen(feedbackControllerProvider, [](const Unit &, const Unit &) {}));
    container.onDispose([subscription] { subscription->cancel(); });
  });
  return true;
}();
} // namespace

} // namespace zarizo
