#include "app/url_scheme_registration.h"

#include "features/common/api/oauth_flow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace zarizo::UrlSchemeRegistration {

namespace {
Q_LOGGING_CATEGORY(lcUrlSchemes, "zarizo.app.schemes")
}

QStringList callbackSchemes(const QString &googleDesktopClientId) {
  QStringList schemes{QString::fromLatin1(microsoftCallbackScheme), QString::fromLatin1(slackCallbackScheme)};
  if (googleDesktopClientId.endsWith(QStringLiteral(".apps.googleusercontent.com")))
    schemes << OAuthFlow::reversedClientId(googleDesktopClientId);
  return schemes;
}

QString quoteExecArgument(const QString &path) {
  QString out;
  out.reserve(path.size() + 2);
  for (QChar c : path) {
    if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
      out += QLatin1Char('\\');
    if (c == QLatin1Char('%'))
      out += QLatin1Char('%');
    out += c;
  }
  // The entry's string rules read a backslash as an escape too, so each
  // written backslash is doubled once more.
  out.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
  return QLatin1Char('"') + out + QLatin1Char('"');
}

QString desktopEntry(const QString &executable, const QStringList &schemes) {
  QString mime;
  for (const QString &scheme : schemes)
    mime += QStringLiteral("x-scheme-handler/") + scheme + QLatin1Char(';');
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
      .arg(quoteExecArgument(executable), mime);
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

void install(const QStringList &schemes) {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
  if (folder.isEmpty())
    return;
  if (!writeDesktopEntry(folder, QCoreApplication::applicationFilePath(), schemes))
    return;
  qCInfo(lcUrlSchemes) << "registered the sign-in callback schemes in" << folder;
  const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
  for (const QString &scheme : schemes)
    if (!xdgMime.isEmpty())
      QProcess::startDetached(xdgMime, {QStringLiteral("default"), QString::fromLatin1(desktopFileName),
                                        QStringLiteral("x-scheme-handler/") + scheme});
  const QString updater = QStandardPaths::findExecutable(QStringLiteral("update-desktop-database"));
  if (!updater.isEmpty())
    QProcess::startDetached(updater, {folder});
}

} // namespace zarizo::UrlSchemeRegistration
