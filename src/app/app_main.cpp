#include "app/app_main.h"
#include "app/app_reactions.h"

#include "app/background_callback.h"
#include "app/bootstrap.h"
#include "app/callback_url_channel.h"
#include "app/container_switcher.h"
#include "app/root_container_host.h"
#include "app/url_scheme_registration.h"
#include "app/window_setup.h"
#include "components/controls/keyboard/app_focus.h"
#include "components/controls/toast/toast_model.h"
#include "config/core/asset_bundle.h"
#include "config/core/download_bytes.h"
#include "config/core/environment.h"
#include "config/core/first_frame_holds.h"
#include "config/core/global_notifiers.h"
#include "config/database/local_db.h"
#include "config/theme/theme_context.h"
#include "features/auth/presentation/auth_browser_sign_in.h"
#include "features/calendar/application/calendar_push_handler.h"
#include "features/calendar/application/event_reminder_upload.h"
#include "features/common/analytics/log_event.h"
#include "features/common/api/oauth_flow.h"
#include "features/common/api/system_browser_sign_in.h"
#include "features/common/popups/confirm_popups.h"
#include "features/common/popups/popup_hooks.h"
#include "features/common/utils/audio_player.h"
#include "features/common/utils/popup_dialog.h"
#include "features/common/utils/toast_service.h"
#include "features/preference/application/signed_out_device_prefs.h"
#include "features/time_saved/presentation/time_saved_reactions.h"
#include "l10n/app_localizations.h"
#include "platform/backend/backend_client.h"
#include "platform/host/app_paths.h"
#include "platform/host/preferences_store.h"
#include "platform/host/startup_trace.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QLockFile>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace zarizo {

namespace {

// Only a real session claims the desktop's scheme handlers; test and
// benchmark runs leave the user's applications folder alone.
bool mayRegisterSchemes() {
  return !qEnvironmentVariableIsSet("ZARIZO_EXIT_AFTER_FIRST_FRAME") &&
         !qEnvironmentVariableIsSet("ZARIZO_NO_SCHEME_REGISTRATION") &&
         QGuiApplication::platformName() != QLatin1String("offscreen");
}

// Set once the root exists, before the event loop delivers any address.
QPointer<ContainerSwitcher> g_switcher;

// The widget's tick address goes to the task list; an account connection
// waiting for its browser answer takes the address next; anything else is
// the app's own sign-in.
void deliverCallbackUrl(const QUrl &url) {
  if (widgetTaskToggleFromUrl(url)) {
    if (g_switcher)
      runWidgetTick(url, g_switcher);
    return;
  }
  if (!SystemBrowserSignIn::deliverCallback(url))
    AuthCallbackHub::instance().deliver(url);
}

// Cache writes wait up to a second to be batched; a window closed or an
// application quit within that second must not lose them.
class ExitFlushFilter : public QObject {
public:
  using QObject::QObject;
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Close)
      flushCacheBeforeExit();
    return QObject::eventFilter(watched, event);
  }
};

void installCacheSafeguards(QWidget *window) {
  window->installEventFilter(new ExitFlushFilter(window));
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] { flushCacheBeforeExit(); });
  KeyValueCache::setKeyringOutageNotice(
      [](const QString &) { Utils::showToast(ToastModel::text(zarizo::tr().keyring_unavailable_toast())); });
}

// The schemes whose addresses reach us; the Google one is that of the client
// id the account sign-ins use. A configuration that can't be read must not
// end the process: the start-up's configuration step names the file and key
// and keeps the splash up. Until then the Google callback scheme is simply
// not claimed.
QStringList ownCallbackSchemes() {
  QString googleClientId;
  try {
    googleClientId = Environment::load().googleClientIdIOS;
  } catch (const std::exception &) {
  }
  return OAuthFlow::callbackSchemes(googleClientId);
}

// Held from the moment a start knows it is the only one on its data folder
// to the end of the process. The lock names this process: one left by a
// process that ended is taken over.
std::unique_ptr<QLockFile> &dataFolderLock() {
  static std::unique_ptr<QLockFile> lock;
  return lock;
}

// The window comes to the front, also from the task bar.
void bringToFront(QWidget *window) {
  if (window->isMinimized())
    window->showNormal();
  window->raise();
  window->activateWindow();
}

} // namespace

std::optional<int> handOverToRunningInstance() {
  if (dataFolderLock())
    return std::nullopt;
  const QStringList schemes = ownCallbackSchemes();
  const QString channelName = CallbackUrlChannel::defaultServerName();
  const std::optional<QUrl> launchUrl =
      CallbackUrlChannel::callbackUrlFromArguments(QCoreApplication::arguments(), schemes);
  // Started by the browser with a callback while we already run: hand it
  // over and leave.
  if (launchUrl && CallbackUrlChannel::forward(channelName, *launchUrl))
    return 0;
  const QString folder = AppPaths::applicationSupport();
  auto lock = std::make_unique<QLockFile>(folder + QStringLiteral("/zarizo.lock"));
  // Held as long as the program runs, however long that is.
  lock->setStaleLockTime(0);
  // The one that runs may still be starting: its socket follows its lock.
  QDeadlineTimer deadline(10000);
  bool told = false;
  while (!lock->tryLock(0)) {
    if (lock->error() != QLockFile::LockFailedError) {
      qWarning("zarizo: cannot lock the data folder %s; starting without knowing of other starts",
               qPrintable(folder));
      return std::nullopt;
    }
    if (launchUrl ? CallbackUrlChannel::forward(channelName, *launchUrl, 2000)
                  : CallbackUrlChannel::askToShow(channelName, 2000))
      return 0;
    if (deadline.hasExpired()) {
      qint64 pid = 0;
      QString host, program;
      lock->getLockInfo(&pid, &host, &program);
      qWarning("zarizo: another start (process %lld) runs on %s and does not answer; not starting a second "
               "one on the same data",
               pid, qPrintable(folder));
      return 1;
    }
    if (!told) {
      qInfo("zarizo: another start runs on %s; handing over to it", qPrintable(folder));
      told = true;
    }
    QThread::msleep(200);
  }
  dataFolderLock() = std::move(lock);
  return std::nullopt;
}

RootContainerHost *installApplication(QWidget *window, ContainerSwitcher::Factory firstContainer) {
  // The preferences store is ready once it is made.
  PreferencesStore *store = &PreferencesStore::instance();
  // Signed out, this device's look and wage are kept beside the window geometry.
  installSignedOutDevicePrefs(
      {[store] {
         LocalPrefEntity own;
         if (const auto theme = store->getString(QStringLiteral("signedOutThemeMode")))
           own.themeMode = ThemeModeX::fromName(*theme);
         own.textScaler = store->getDouble(QStringLiteral("signedOutTextScaler"));
         own.devicePixelRatio = store->getDouble(QStringLiteral("signedOutDevicePixelRatio"));
         own.hourlyWage = store->getDouble(QStringLiteral("signedOutHourlyWage"));
         return own;
       },
       [store](const LocalPrefEntity &own) {
         const auto keep = [store](const QString &key, std::optional<double> value) {
           if (value)
             store->setDouble(key, *value);
           else
             store->remove(key);
         };
         if (own.themeMode)
           store->setString(QStringLiteral("signedOutThemeMode"), ThemeModeX::name(*own.themeMode));
         else
           store->remove(QStringLiteral("signedOutThemeMode"));
         keep(QStringLiteral("signedOutTextScaler"), own.textScaler);
         keep(QStringLiteral("signedOutDevicePixelRatio"), own.devicePixelRatio);
         keep(QStringLiteral("signedOutHourlyWage"), own.hourlyWage);
       }});
  Analytics::install();
  ThemeContext::install();
  Popups::install();
  EventReminderUpload::install();
  installCalendarPushChannels();
  AppReactions::install(window);
  installCacheSafeguards(window);
  DownloadDialogs::current().toast = [](const std::optional<QString> &folderPath,
                                        const std::optional<QString> &url, const QString &path) {
    Utils::showToast(DownloadFileToastModel(folderPath, url, path));
  };
  // A downloaded file opens with the desktop's own handler, and only once
  // the user has said so: it came from someone else.
  DownloadFileToastModel::setOpenConfirmer([](const QString &path, std::function<void()> proceed) {
    MobileConfirmPopup::Action action = [proceed]() -> QCoro::Task<void> {
      proceed();
      co_return;
    };
    PopupOptions options;
    options.size = QSizeF(320, 0);
    options.isFlexibleHeightPopup = true;
    const QString name = path.section(QLatin1Char('/'), -1);
    Utils::showPopupDialog(
        [action, name](PopupDialog *popup) -> QWidget * {
          return new MobileConfirmPopup(popup, QStringLiteral("Open file?"),
                                        QStringLiteral("Open \"%1\" with its default application?").arg(name),
                                        zarizo::tr().cancel(), QStringLiteral("Open"), action, true, false);
        },
        options);
  });
  Utils::setKeyboardResetHandler([](int value) { keyboardResetNotifier().setValue(value); });
  Utils::setAssetPathResolver([](const QString &path) { return AssetBundle::instance().filePath(path); });

  StartupTrace::mark(QStringLiteral("services installed"));
  // This start's first frame waits for the pages it builds.
  FirstFrameHolds::reset();
  auto *layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto *switcher = new ContainerSwitcher(authStateListenable().value(), std::move(firstContainer),
                                         &createProviderContainer);
  auto *root = new RootContainerHost(switcher, window);
  layout->addWidget(root);
  // Popups and toasts lie over the window's content; metrics are read from it.
  Utils::setMainContext(root);
  root->lower();
  StartupTrace::mark(QStringLiteral("root host, bootstrap started"));
  return root;
}

int runApp(QWidget *window, std::function<void()> afterFirstFrame) {
  if (const std::optional<int> handedOver = handOverToRunningInstance())
    return *handedOver;
  const QStringList schemes = ownCallbackSchemes();
  SystemBrowserSignIn::setClaimedSchemes(schemes);
  const QString channelName = CallbackUrlChannel::defaultServerName();
  const std::optional<QUrl> launchUrl =
      CallbackUrlChannel::callbackUrlFromArguments(QCoreApplication::arguments(), schemes);
  auto *channel = new CallbackUrlChannel(channelName, schemes, qApp);
  channel->listen();
  QObject::connect(channel, &CallbackUrlChannel::urlReceived, window, [window](const QUrl &url) {
    bringToFront(window);
    deliverCallbackUrl(url);
  });
  QObject::connect(channel, &CallbackUrlChannel::showRequested, window, [window] { bringToFront(window); });
  if (launchUrl)
    QTimer::singleShot(0, qApp, [url = *launchUrl] { deliverCallbackUrl(url); });
  if (mayRegisterSchemes())
    QTimer::singleShot(0, qApp, [schemes] { UrlSchemeRegistration::install(schemes); });

  StartupTrace::mark(QStringLiteral("callback channel"));
  PreferencesStore &store = PreferencesStore::instance();
  RootContainerHost *root = installApplication(window, &bootstrap);
  g_switcher = root->switcher();
  if (qEnvironmentVariableIsSet("ZARIZO_EXIT_AFTER_FIRST_FRAME")) {
    // Used by the start-up benchmark: the process ends once the window has
    // painted its first real frame.
    root->setFirstFrameHook([] {
      StartupTrace::mark(QStringLiteral("first frame"));
      QCoreApplication::exit(0);
    });
  } else if (afterFirstFrame || StartupTrace::enabled()) {
    root->setFirstFrameHook([afterFirstFrame = std::move(afterFirstFrame)] {
      StartupTrace::mark(QStringLiteral("first frame"));
      if (afterFirstFrame) {
        afterFirstFrame();
        StartupTrace::mark(QStringLiteral("after first frame: host"));
      }
    });
  }

  // The window is set up once the event loop runs, alongside the bootstrap.
  QTimer::singleShot(0, window, [window, &store] {
    setUpWindow(window, store);
    StartupTrace::mark(QStringLiteral("window shown"));
  });
  return QApplication::exec();
}

void releaseBeforeExit() {
  BackendClient::disposeInstance();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace zarizo
