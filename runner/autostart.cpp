#include "autostart.h"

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

bool isEnabled() {
  QFile file(entryPath());
  if (!file.open(QIODevice::ReadOnly))
    return false;
  const QString text = QString::fromUtf8(file.readAll());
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
  const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=Zarizo\n"
                                       "Comment=Tasks, calendars, mail and chat in one window\n"
                                       "Exec=%1\nTerminal=false\nX-GNOME-Autostart-enabled=true\n")
                            .arg(DesktopEntry::execCommand(executable));
  file.write(entry.toUtf8());
  return file.commit();
}

} // namespace zarizo::Autostart
