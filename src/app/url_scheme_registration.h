#pragma once

#include <QString>
#include <QStringList>

namespace zarizo {

// The desktop entry through which the browser hands our callback addresses
// back: "zarizo-url-handler.desktop" in the user's applications folder,
// naming this program and claiming x-scheme-handler/<scheme> for each scheme.
namespace UrlSchemeRegistration {

inline constexpr const char *desktopFileName = "zarizo-url-handler.desktop";

// The schemes of the sign-in callbacks: the app's own, the Slack app's, and
// the reversed Google desktop client id when one is configured.
QStringList callbackSchemes(const QString &googleDesktopClientId);

// The entry's text for a program path.
QString desktopEntry(const QString &executable, const QStringList &schemes);
// A path as one argument of an Exec line (quoted, with the reserved
// characters escaped).
QString quoteExecArgument(const QString &path);

// Writes the entry into folder when its text differs from what is there;
// true when it was written.
bool writeDesktopEntry(const QString &folder, const QString &executable, const QStringList &schemes);

// Writes the entry into the user's applications folder and, when it
// changed, makes it the default handler of the schemes (xdg-mime) and
// refreshes the desktop database. Programs are started detached, without a
// shell; missing ones are skipped.
void install(const QStringList &schemes);

} // namespace UrlSchemeRegistration

} // namespace zarizo
