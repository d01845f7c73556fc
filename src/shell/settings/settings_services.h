#pragma once

#include "platform/state/notifier.h"

#include <QString>
#include <QUrl>

class QWidget;

#include <functional>
#include <optional>

namespace zarizo {

// What the settings pages need from the application around them: the
// launch-at-login registration, the update check, the version and the
// hours saved. The application installs them at start; a service left
// unset is shown as unavailable.
struct SettingsServices {
  // Whether the application is registered to start at login; throws when
  // the registration cannot be read.
  std::function<bool()> launchAtLoginIsEnabled;
  std::function<void(bool enable)> setLaunchAtLogin;
  // Runs the foreground update check; unset hides "Check for Updates".
  std::function<void()> checkForUpdates;
  // "1.2.3+45".
  std::function<QString()> versionText;
  // The time-saved page for the window's "saved" entry; close closes the
  // details. Unset shows an empty page.
  std::function<QWidget *(QWidget *parent, std::function<void()> close)> savedPage;
  // The hours saved so far (the time-saved figures); unset counts as 0.
  ValueNotifier<double> *savedHours = nullptr;
  // Ends the application normally after the data-store switch (exit code 0).
  std::function<void()> quitApplication;
};

SettingsServices &settingsServices();

// The product website's legal pages; none while no website is configured
// or its address is neither https nor on this machine.
std::optional<QUrl> websitePage(const QString &path);
// https, or http to this machine's loopback address.
bool isWebsiteAddress(const QUrl &url);

} // namespace zarizo
