#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace zarizo {

// The desktop entry through which the browser hands our callback addresses
// back: "zarizo-url-handler.desktop" in the user's applications folder,
// naming this program and claiming x-scheme-handler/<scheme> for each scheme.
// An installed launcher ("zarizo.desktop") that names this program and
// claims every scheme takes its place.
namespace UrlSchemeRegistration {

inline constexpr const char *desktopFileName = "zarizo-url-handler.desktop";
inline constexpr const char *launcherFileName = "zarizo.desktop";

// The entry's text for a program path.
QString desktopEntry(const QString &executable, const QStringList &schemes);

// Writes the entry into folder when its text differs from what is there;
// true when it was written.
bool writeDesktopEntry(const QString &folder, const QString &executable, const QStringList &schemes);

// Whether the desktop entry file at path starts executable and claims every
// scheme.
bool entryHandles(const QString &path, const QString &executable, const QStringList &schemes);

// The entry a mimeapps.list names first as the default of a type; empty when
// it names none.
QString defaultHandler(const QString &mimeappsPath, const QString &type);

// Runs a program to its end (arguments, then whether it ended with 0).
using Runner = std::function<bool(const QString &program, const QStringList &arguments)>;

// Makes entry the default handler of each scheme that the user's
// mimeapps.list does not already give to it, one `xdg-mime default` after
// the other (each rewrites the whole file), and reads the file again after
// each. Answers the schemes that are still not ours.
QStringList claimSchemes(const QString &xdgMime, const QString &mimeappsPath, const QString &entry,
                         const QStringList &schemes, const Runner &run);

// Writes the entry into the user's applications folder (unless an
// installed launcher serves), claims the schemes and, when the entry
// changed, refreshes the desktop database. Off the UI thread; programs are
// started without a shell; missing ones are skipped.
void install(const QStringList &schemes);

} // namespace UrlSchemeRegistration

} // namespace zarizo
