#pragma once

#include <QString>

namespace zarizo::Autostart {

// Launch at login through an XDG autostart entry
// ($XDG_CONFIG_HOME/autostart/zarizo.desktop).
QString entryPath();
bool isEnabled();
// Writes or removes the entry; returns whether the change took.
bool setEnabled(bool enabled, const QString &executable);
// An entry left switched on by another copy of the program (an earlier
// build, a copy since removed) is pointed at this one, so the login start
// the user asked for keeps working. Nothing happens when it is off.
void followProgram(const QString &executable);

} // namespace zarizo::Autostart
