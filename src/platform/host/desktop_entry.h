#pragma once

#include <QString>

namespace zarizo::DesktopEntry {

// One argument of an Exec value, ready to be written into a desktop entry
// file: quoted only when it holds a character the entry format reserves
// (xdg-open outside the big desktops takes the first word of the line as
// the program, quotes and all), "%" written "%%" so that it is no field
// code, and the file's own string escapes applied over that.
QString execArgument(const QString &argument);

// The program part of an Exec value for a program path: its argument, run
// through env when the path holds a "%" (GLib's launcher looks the program
// up before it turns "%%" into "%", and finds none).
QString execCommand(const QString &program);

// The program an Exec value as written in the file names: its first
// argument (after an env in front) with the escapes undone. Empty when the
// value has none or an unclosed quote.
QString execProgram(const QString &writtenValue);

// Whether a path can stand as the first word of an Exec line as it is: no
// quoting and no "%%". xdg-open outside the big desktops, and the autostart
// runners of some window managers, run that first word as it stands.
bool isPlainPath(const QString &path);

// The path entries should start the program by: the program itself when its
// path is plain, else a link named "zarizo" in linkFolder pointing at it (made
// or moved there), when that link's own path is plain. Falls back to the
// program when no plain path can be had.
QString launchPath(const QString &program, const QString &linkFolder);

} // namespace zarizo::DesktopEntry
