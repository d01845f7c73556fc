// The Zarizo host program: the process, the frameless main window and the
// native channels; everything else is the App library's.
#include "app/app_main.h"
#include "autostart.h"
#include "config/core/providers.h"
#include "main_window.h"
#include "native_channels.h"
#include "platform/host/freed_memory.h"
#include "platform/host/preferences_store.h"
#include "platform/host/startup_trace.h"

#include <QApplication>
#include <QFontDatabase>
#include <QThreadPool>

int main(int argc, char **argv) {
  zarizo::StartupTrace::mark(QStringLiteral("main (libraries loaded)"));
  zarizo::mapLargeBlocksApart();
  // With TZ unset glibc reads the zone file again on every local-time
  // conversion; naming the same file once keeps calendar maths fast.
  if (qEnvironmentVariableIsEmpty("TZ"))
    qputenv("TZ", ":/etc/localtime");
  QApplication app(argc, argv);
  zarizo::StartupTrace::mark(QStringLiteral("application object"));
  // The system's fonts are listed once per process, a dozen milliseconds
  // of fontconfig that the first text would otherwise wait for: listed on a
  // worker while the window and the services are made (the database is
  // shared by all threads and locked while it fills).
  QThreadPool::globalInstance()->start([] { (void)QFontDatabase::families(); });
  QApplication::setOrganizationName(QStringLiteral("Zarizo"));
  QApplication::setApplicationName(QStringLiteral("Zarizo"));
  QApplication::setApplicationDisplayName(QStringLiteral("Zarizo"));
  QApplication::setDesktopFileName(QStringLiteral("zarizo"));
  QApplication::setQuitOnLastWindowClosed(true);
  // A second start on the same data hands over to the one that runs, before
  // it writes anything.
  if (const std::optional<int> handedOver = zarizo::handOverToRunningInstance())
    return *handedOver;
  // The stored session is read from the keyring while the window is made.
  zarizo::readStoredSessionAhead();

  int code = 0;
  {
    zarizo::MainWindow window;
    zarizo::installNativeChannels(&window);
    zarizo::StartupTrace::mark(QStringLiteral("main window and native channels"));
    QThreadPool::globalInstance()->start([executable = QCoreApplication::applicationFilePath()] {
      zarizo::Autostart::followProgram(executable);
    });
    zarizo::PreferencesStore::instance().setString(QStringLiteral("firstOpen"), QStringLiteral("true"));
    code = zarizo::runApp(&window, [] { zarizo::giveWindowsTheApplicationIcon(); });
  }
  zarizo::releaseBeforeExit();
  return code;
}
