#include "autostart.h"

#include "platform/host/app_paths.h"
#include "platform/host/desktop_entry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

namespace zarizo::Autostart {

QString entryPath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/autostart/zarizo.desktop");
}

namespace {

QString entryText() {
  QFile file(entryPath());
  if (!file.open(QIODevice::ReadOnly))
    return QString();
  const QString text = QString::fromUtf8(file.readAll());
  return text.isNull() ? QStringLiteral("") : text;
}

// Some login runners take the Exec line's first word as it stands, so the
// program is named by a path that needs no quoting where one can be had.
QString launchPathOf(const QString &executable) {
  return DesktopEntry::launchPath(executable, AppPaths::applicationSupport() + QStringLiteral("/bin"));
}

} // namespace

bool isEnabled() {
  const QString text = entryText();
  if (text.isNull())
    return false;
  // An entry switched off by the desktop's own settings counts as off.
  for (const QString &line : text.split(QLatin1Char('\n'))) {
    const QString l = line.trimmed();
    if (l.compare(QStringLiteral("Hidden=true"), Qt::CaseInsensitive) == 0 ||
        l.compare(QStringLiteral("X-GNOME-Autostart-enabled=false"), Qt::CaseInsensitive) == 0)
      return false;
  }
  return true;
}

bool setEnabled(bool enabled, const QString &executable) {
  const QString path = entryPath();
  if (!enabled)
    return !QFile::exists(path) || QFile::remove(path);
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    return false;
  const QString entry =
      QStringLiteral("[Desktop Entry]\nType=Application\nName=Zarizo\n"
                     "Comment=Tasks, calendars, mail and chat in one window\n"
                     "Exec=%1\nIcon=zarizo\nTerminal=false\nX-GNOME-Autostart-enabled=true\n")
          .arg(DesktopEntry::execCommand(launchPathOf(executable)));
  file.write(entry.toUtf8());
  return file.commit();
}

void followProgram(const QString &executable) {
  if (!isEnabled())
    return;
  QString exec;
  for (const QString &line : entryText().split(QLatin1Char('\n'))) {
    if (line.startsWith(QStringLiteral("Exec=")))
      exec = line.mid(5).trimmed();
  }
  if (DesktopEntry::execProgram(exec) != launchPathOf(executable))
    setEnabled(true, executable);
}

} // namespace zarizo::Autostart
