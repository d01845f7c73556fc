#include "components/controls/toast/toast_model.h"

#include "config/theme/theme_context.h"
#include "l10n/app_localizations.h"

#include <QDesktopServices>
#include <QTextDocumentFragment>
#include <QUrl>

namespace zarizo {
namespace {
std::function<void(const QString &)> &toastOpener() {
  static std::function<void(const QString &)> opener = [](const QString &path) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
  };
  return opener;
}
DownloadFileToastModel::OpenConfirmer &openConfirmer() {
  static DownloadFileToastModel::OpenConfirmer confirmer;
  return confirmer;
}
} // namespace

ToastButton ToastButton::undo(std::function<void(const ToastModel &)> onUndo) {
  return {zarizo::tr().toast_undo(), std::move(onUndo), ThemeContext::primary(), ThemeContext::onPrimary()};
}

ToastModel ToastModel::text(const QString &message, std::vector<ToastButton> buttons) {
  return {message.toHtmlEscaped(), std::move(buttons)};
}

QString ToastModel::plainMessage() const {
  return QTextDocumentFragment::fromHtml(message).toPlainText();
}

DownloadFileToastModel::DownloadFileToastModel(std::optional<QString> folderPath, std::optional<QString>,
                                               QString filePath) {
  const QString shown = folderPath ? *folderPath : filePath.section(QLatin1Char('/'), -1);
  message =
      QStringLiteral("<b>%1</b> %2").arg(QStringLiteral("Downloaded").toHtmlEscaped(), shown.toHtmlEscaped());
  QString folder;
  if (folderPath) {
    folder = *folderPath;
  } else {
    QStringList parts = filePath.split(QLatin1Char('/'));
    parts.removeLast();
    folder = parts.join(QLatin1Char('/'));
  }
  buttons.push_back({QStringLiteral("Show in folder"), [folder](const ToastModel &) { open(folder); },
                     ThemeContext::surfaceVariant(), ThemeContext::onSurface()});
  buttons.push_back({QStringLiteral("Open"), [filePath](const ToastModel &) { confirmThenOpen(filePath); },
                     ThemeContext::primary(), ThemeContext::onPrimary()});
}

void DownloadFileToastModel::setOpener(std::function<void(const QString &)> opener) {
  toastOpener() = opener ? std::move(opener)
                         : [](const QString &path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
}

void DownloadFileToastModel::open(const QString &path) {
  toastOpener()(path);
}

void DownloadFileToastModel::setOpenConfirmer(OpenConfirmer confirmer) {
  openConfirmer() = std::move(confirmer);
}

void DownloadFileToastModel::confirmThenOpen(const QString &path) {
  if (const OpenConfirmer &confirm = openConfirmer())
    confirm(path, [path] { open(path); });
}

} // namespace zarizo
