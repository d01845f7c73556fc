#pragma once

#include "features/auth/domain/mail_signature_entity.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QWidget>

#include <functional>

class QMenu;
class QToolButton;

namespace zarizo {

class RichMailEditorController;

// The formatting strip under the compose body: text styles, lists,
// alignment, colours, clear formatting, attach and the signature menu. Its
// buttons show the format at the caret as the editor reports it. The
// settings' signature editor can use it on its own controller (without the
// attach and signature entries).
class MailEditorToolbar : public QWidget {
  Q_OBJECT
public:
  struct Options {
    bool attach = true;
    bool signatures = true;
  };
  MailEditorToolbar(RichMailEditorController *controller, Options options, QWidget *parent = nullptr);

  void setSignatures(QList<MailSignatureEntity> signatures) { signatures_ = std::move(signatures); }
  // -1 stands for "None".
  std::function<void(int number)> onSignaturePicked;
  std::function<void(const QStringList &paths)> onFilesPicked;

  // The editor's format report at the caret.
  void updateFormat(const QJsonObject &report);
  bool isChecked(const QString &command) const;
  bool isMenuShown() const;
  void hideMenu();

  // The colour palette's rows (text and highlight share it).
  static const QList<QList<QString>> &palette();

private:
  QToolButton *commandButton(const QString &command, const QString &text, const QString &tip);
  void showColourMenu(QToolButton *anchor, const QString &command);
  void showSignatureMenu(QToolButton *anchor);

  QPointer<RichMailEditorController> controller_;
  QList<MailSignatureEntity> signatures_;
  QMap<QString, QToolButton *> buttons_;
  QPointer<QMenu> menu_;
};

} // namespace zarizo
