#include "app/url_scheme_registration.h"

#include "platform/host/app_paths.h"
#include "platform/host/desktop_entry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace zarizo::UrlSchemeRegistration {

namespace {
Q_LOGGING_CATEGORY(lcUrlSchemes, "zarizo.app.schemes")

QString schemeType(const QString &scheme) {
  return QStringLiteral("x-scheme-handler/") + scheme;
}

// The value of key in the [Desktop Entry] group of an entry's text.
QString entryValue(const QString &text, const QString &key) {
  bool inGroup = false;
  for (const QString &raw : text.split(QLatin1Char('\n'))) {
    const QString line = raw.trimmed();
    if (line.startsWith(QLatin1Char('['))) {
      inGroup = line == QLatin1String("[Desktop Entry]");
      continue;
    }
    if (!inGroup)
      continue;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq > 0 && line.left(eq).trimmed() == key)
      return line.mid(eq + 1).trimmed();
  }
  return QString();
}

bool runToEnd(const QString &program, const QStringList &arguments) {
  QProcess process;
  process.setProgram(program);
  process.setArguments(arguments);
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.setStandardOutputFile(QProcess::nullDevice());
  process.start();
  return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
         process.exitCode() == 0;
}

} // namespace

QString desktopEntry(const QString &executable, const QStringList &schemes) {
  QString mime;
  for (const QString &scheme : schemes)
    mime += schemeType(scheme) + QLatin1Char(';');
  return QStringLiteral("[Desktop Entry]\n"
                        "Type=Application\n"
                        "Name=Zarizo\n"
                        "Comment=Finishes signing in to Zarizo\n"
                        "Exec=%1 %u\n"
                        "Icon=zarizo\n"
                        "Terminal=false\n"
                        "NoDisplay=true\n"
                        "StartupNotify=false\n"
                        "MimeType=%2\n")
      .arg(DesktopEntry::execCommand(executable), mime);
}

bool writeDesktopEntry(const QString &folder, const QString &executable, const QStringList &schemes) {
  const QString text = desktopEntry(executable, schemes);
  const QString path = folder + QLatin1Char('/') + QString::fromLatin1(desktopFileName);
  QFile existing(path);
  if (existing.open(QIODevice::ReadOnly) && existing.readAll() == text.toUtf8())
    return false;
  existing.close();
  if (!QDir().mkpath(folder))
    return false;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    return false;
  file.write(text.toUtf8());
  return file.commit();
}

bool entryHandles(const QString &path, const QString &executable, const QStringList &schemes) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return false;
  const QString text = QString::fromUtf8(file.readAll());
  if (DesktopEntry::execProgram(entryValue(text, QStringLiteral("Exec"))) != executable)
    return false;
  const QStringList types =
      entryValue(text, QStringLiteral("MimeType")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
  return std::all_of(schemes.begin(), schemes.end(),
                     [&](const QString &scheme) { return types.contains(schemeType(scheme)); });
}

QString defaultHandler(const QString &mimeappsPath, const QString &type) {
  QFile file(mimeappsPath);
  if (!file.open(QIODevice::ReadOnly))
    return QString();
  bool inDefaults = false;
  for (const QString &raw : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
    const QString line = raw.trimmed();
    if (line.startsWith(QLatin1Char('['))) {
      inDefaults = line == QLatin1String("[Default Applications]");
      continue;
    }
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (inDefaults && eq > 0 && line.left(eq).trimmed() == type)
      return line.mid(eq + 1).section(QLatin1Char(';'), 0, 0).trimmed();
  }
  return QString();
}

QStringList claimSchemes(const QString &xdgMime, const QString &mimeappsPath, const QString &entry,
                         const QStringList &schemes, const Runner &run) {
  QStringList unclaimed;
  for (const QString &scheme : schemes) {
    const QString type = schemeType(scheme);
    if (defaultHandler(mimeappsPath, type) == entry)
      continue;
    // One at a time: each run rewrites the whole file through a temporary
    // one of its own, and two at once lose one of the claims.
    if (!xdgMime.isEmpty())
      run(xdgMime, {QStringLiteral("default"), entry, type});
    if (defaultHandler(mimeappsPath, type) != entry)
      unclaimed << scheme;
  }
  return unclaimed;
}

void install(const QStringList &schemes) {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
  const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  if (folder.isEmpty() || config.isEmpty())
    return;
  const QString executable = QCoreApplication::applicationFilePath();
  const QString launcher =
      QStandardPaths::locate(QStandardPaths::ApplicationsLocation, QString::fromLatin1(launcherFileName));
  // Off the UI thread: the claims wait for the programs they start.
  (void)QtConcurrent::run([=] {
    QString entry = QString::fromLatin1(desktopFileName);
    bool changed = false;
    // An installed launcher whose program path needs quoting is of no use to
    // xdg-open outside the big desktops: the entry written here reaches the
    // program through a plain link instead.
    if (!launcher.isEmpty() && DesktopEntry::isPlainPath(executable) &&
        entryHandles(launcher, executable, schemes)) {
      // Installed: the launcher claims the schemes, and the entry an earlier
      // start wrote from the build folder goes.
      entry = QString::fromLatin1(launcherFileName);
      changed = QFile::remove(folder + QLatin1Char('/') + QString::fromLatin1(desktopFileName));
    } else {
      const QString launch =
          DesktopEntry::launchPath(executable, AppPaths::applicationSupport() + QStringLiteral("/bin"));
      changed = writeDesktopEntry(folder, launch, schemes);
      if (changed)
        qCInfo(lcUrlSchemes) << "wrote the sign-in callback handler" << entry << "in" << folder;
    }
    const QString mimeapps = config + QStringLiteral("/mimeapps.list");
    const QStringList unclaimed = claimSchemes(QStandardPaths::findExecutable(QStringLiteral("xdg-mime")),
                                               mimeapps, entry, schemes, runToEnd);
    if (!unclaimed.isEmpty())
      qCWarning(lcUrlSchemes).noquote()
          << "the browser cannot hand back sign-ins of" << unclaimed.join(QStringLiteral(", ")) << "to"
          << entry << "(not the default in" << mimeapps + QStringLiteral(")");
    const QString updater = QStandardPaths::findExecutable(QStringLiteral("update-desktop-database"));
    if (changed && !updater.isEmpty())
      runToEnd(updater, {folder});
  });
}

} // namespace zarizo::UrlSchemeRegistration
