#pragma once

#include <QString>

namespace zarizo::Autostart {

// Launch at login through an XDG autostart entry
// ($XDG_CONFIG_HOME/autostart/zarizo.desktop).
QString entryPath();
bool isEnabled();
// Writes or removes the entry; returns whether the change took.
bool setEnabled(bool enabled, const QString &executable);

} // namespace zarizo::Autostart
