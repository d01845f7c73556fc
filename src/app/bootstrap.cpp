#include "app/bootstrap.h"

#include "config/core/environment.h"
#include "config/core/first_frame_holds.h"
#include "config/core/global_notifiers.h"
#include "config/core/http_client_policy.h"
#include "config/core/providers.h"
#include "config/core/update_check.h"
#include "features/auth/application/auth_controller.h"
#include "features/calendar/repository/calendar_repository.h"
#include "features/common/errors/error_reporting.h"
#include "features/common/sample/sample_state.h"
#include "features/inbox/application/inbox_list_controller_provider.h"
#include "features/inbox/repository/inbox_repository.h"
#include "platform/async/clock.h"
#include "platform/backend/realtime_client.h"
#include "platform/host/app_paths.h"
#include "platform/host/package_info.h"
#include "platform/host/preferences_store.h"
#include "platform/host/startup_trace.h"
#include "platform/media/media.h"
#include "platform/result/stack_trace.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>

namespace zarizo {

Q_LOGGING_CATEGORY(lcStartup, "zarizo.startup")

namespace {
// Logging stays out of coroutine frames (their locals may not use internal types).
void logStartupStopped(const QString &step, const char *what) {
  qCCritical(lcStartup).noquote() << "start-up stopped at" << step << "-" << what;
}
} // namespace

QCoro::Task<std::shared_ptr<ProviderContainer>>
runBootstrap(std::vector<BootstrapStep> steps,
             std::function<QCoro::Task<std::shared_ptr<ProviderContainer>>()> createContainer) {
  for (auto &step : steps) {
    try {
      co_await step.run();
      StartupTrace::mark(QStringLiteral("bootstrap: ") + step.name);
    } catch (const std::exception &e) {
      logStartupStopped(step.name, e.what());
      throw StartupAborted(e.what());
    }
  }
  co_return co_await createContainer();
}

QCoro::Task<std::shared_ptr<ProviderContainer>> createProviderContainer() {
  auto container = std::make_shared<ProviderContainer>();
  co_await initializeProviders(*container);
  StartupTrace::mark(QStringLiteral("providers"));
  // Signed in, the first screen opens the realtime channel as it is built;
  // its socket's TLS set-up runs on a worker meanwhile.
  if (container->read(authControllerProvider)->state().isSignedIn()) {
    RealtimeClient::prepareTransport();
    // At start the home tab's cached day and events are read and decoded
    // meanwhile too, off the UI thread; its pages take them as they are
    // built. (A sign-in later builds no first frame: its pages read.)
    if (!FirstFrameHolds::closed()) {
      startReadingCachedInbox(*container, Clock::instance().now().date());
      startReadingCachedEvents(*container);
    }
  }
  // The inbox mirrors what the mail, task, calendar and chat sides change.
  installInboxHooks(container.get());
  setRealtimeIntakeServicesHook(&installInboxChatHooks);
  StartupTrace::mark(QStringLiteral("inbox hooks"));
  co_return container;
}

bool moveOldDatabaseFile(const QString &documentsDir, const QString &supportDir, bool debug) {
  const QString name =
      QStringLiteral("%1.sqlite").arg(debug ? QStringLiteral("zarizo_debug") : QStringLiteral("zarizo"));
  const QString oldPath = documentsDir + QLatin1Char('/') + name;
  if (documentsDir.isEmpty() || !QFile::exists(oldPath))
    return false;
  const QString newPath = supportDir + QLatin1Char('/') + name;
  QDir().mkpath(supportDir);
  // The write-ahead log may hold commits the main file does not have yet:
  // it travels with the file, and a log left beside the replaced file must
  // not be applied to the moved one.
  const QStringList suffixes{QString(), QStringLiteral("-wal"), QStringLiteral("-shm")};
  // Copy to side names first so a failed copy never destroys the current file.
  for (const QString &suffix : suffixes) {
    const QString staging = newPath + suffix + QStringLiteral(".moving");
    QFile::remove(staging);
    if (QFile::exists(oldPath + suffix) && !QFile::copy(oldPath + suffix, staging))
      throw std::runtime_error(("could not copy " + oldPath + suffix + " to " + supportDir).toStdString());
  }
  for (const QString &suffix : suffixes) {
    QFile::remove(newPath + suffix);
    const QString staging = newPath + suffix + QStringLiteral(".moving");
    if (QFile::exists(staging) && !QFile::rename(staging, newPath + suffix))
      throw std::runtime_error(("could not move the database into " + supportDir).toStdString());
  }
  for (const QString &suffix : suffixes)
    if (QFile::exists(oldPath + suffix) && !QFile::remove(oldPath + suffix))
      throw std::runtime_error(("could not delete " + oldPath + suffix).toStdString());
  return true;
}

namespace {
QtMessageHandler g_previousHandler = nullptr;

void toolkitMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message) {
  if (type == QtCriticalMsg || type == QtFatalMsg) {
    static thread_local bool inside = false;
    if (!inside) {
      inside = true;
      Utils::reportAutoFeedback(message + QStringLiteral(": ") + StackTrace::current(2).toString());
      inside = false;
    }
  }
  if (g_previousHandler)
    g_previousHandler(type, context, message);
}
} // namespace

void installToolkitErrorHandler() {
  static bool installed = false;
  if (installed)
    return;
  installed = true;
  g_previousHandler = qInstallMessageHandler(toolkitMessageHandler);
}

void initializeMediaPlayback() {
  // The engine itself loads with the first sound; start-up only makes sure
  // it is there to load.
  Media::prepare();
}

std::vector<BootstrapStep> defaultBootstrapSteps() {
  auto step = [](const char *name, std::function<void()> body) {
    return BootstrapStep{QString::fromLatin1(name), [body]() -> QCoro::Task<void> {
                           body();
                           co_return;
                         }};
  };
  return {
      step("debug switch",
           [] {
             if (auto value = PreferencesStore::instance().getBool(QStringLiteral("useDebugDb")))
               setUseDebugDb(*value);
           }),
      // Runs in the background for the whole start; nothing waits for it.
      step("version check",
           [] {
             // A configuration that can't be read is the configuration step's
             // to report; this step only learns there is no feed to check.
             std::optional<QString> feed;
             try {
               feed = Environment::load().releaseFeedUrl;
             } catch (const std::exception &) {
               return;
             }
             if (!feed || feed->isEmpty())
               return;
             static std::optional<QCoro::Task<void>> check;
             check.emplace(runVersionCheck(QUrl(*feed), PackageInfo::current().buildNumber,
                                           [](bool beta) { Constants::isBetaBuild(beta); }));
           }),
      step("error handler", [] { installToolkitErrorHandler(); }),
      step("folders",
           [] {
             if (AppPaths::applicationSupport().isEmpty())
               throw std::runtime_error("no application-support folder");
             (void)AppPaths::documents();
           }),
      step("old database",
           [] { moveOldDatabaseFile(AppPaths::documents(), AppPaths::applicationSupport(), useDebugDb()); }),
      step("package information", [] { (void)PackageInfo::current(); }),
      // The host answers "launch_at_login"; nothing to prepare on this side.
      step("launch at login", [] {}),
      // The splash stays until the root has a container.
      step("keep splash", [] {}),
      // No push-messaging service and no repaint nudge are needed on this platform.
      step("messaging services", [] {}),
      step("repaint nudge", [] {}),
      step("media playback", [] { initializeMediaPlayback(); }),
      step("configuration", [] { (void)Environment::load(); }),
      // Google sign-in runs through the system browser; nothing to initialise.
      step("google sign-in", [] {}),
      step("http clients", [] { HttpClientPolicy::install(); }),
  };
}

QCoro::Task<std::shared_ptr<ProviderContainer>> bootstrap() {
  auto starting = runBootstrap(defaultBootstrapSteps(), &createProviderContainer);
  std::shared_ptr<ProviderContainer> container = co_await std::move(starting);
  // The kept session was read as the container was made: the flag says so
  // before the first screen is built on it. Raised only once the screens
  // were built, it made a signed-in start build every screen twice, the
  // second time on a container of its own.
  authStateListenable().setValue(container->read(authControllerProvider)->state().isSignedIn());
  co_return container;
}

} // namespace zarizo
