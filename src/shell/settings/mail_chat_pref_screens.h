#pragma once

#include "shell/settings/user_pref_screens.h"

#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

namespace zarizo {

class RichMailEditorController;

// The twelve account colours as swatches; the stored one is ringed.
class MailColorPickerWidget : public QWidget {
  Q_OBJECT
public:
  MailColorPickerWidget(QString email, std::function<void(const QString &hex)> onChosen = {},
                        QWidget *parent = nullptr);
  void choose(int index);
  int markedIndex() const { return marked_; }

private:
  QString email_;
  std::function<void(const QString &)> onChosen_;
  int marked_ = -1;
};

// The mail preferences that travel with the user: the content theme, each
// account's colour, the signatures and each account's default signature.
class MailPrefScreen : public UserPrefPage {
  Q_OBJECT
public:
  explicit MailPrefScreen(SettingsPageContext context, QWidget *parent = nullptr);

  std::optional<int> editedSignature() const { return edited_; }
  void createSignature();
  void editSignature(int number);
  void deleteEditedSignature();
  // Stores html as the text of signature number, after a quiet 250 ms.
  void updateSignature(int number, const QString &html);
  void setDefaultSignature(const QString &email, std::optional<int> number);
  // The edited signature's box (its editor, a line and the formatting
  // toolbar); null while no signature is edited.
  QWidget *signatureBox() const { return signatureBox_; }
  RichMailEditorController *editorController() const { return controller_; }

protected:
  void build(QVBoxLayout *column, QWidget *body) override;
  void aboutToRebuild() override;

private:
  QWidget *makeSignatureBox(int number, const QString &html);

  std::optional<int> edited_;
  RichMailEditorController *controller_ = nullptr;
  // Kept through the page's redraws while the same signature is edited:
  // saving what is typed redraws the page, which must not start the editor
  // afresh under the caret.
  QPointer<QWidget> signatureBox_;
  int boxNumber_ = -1;
};

// How the chat tab lists conversations, and which channels it hides.
class ChatPrefScreen : public UserPrefPage {
  Q_OBJECT
public:
  explicit ChatPrefScreen(SettingsPageContext context, QWidget *parent = nullptr);

  void setSearch(const QString &text);
  void toggleGroup(const QString &teamId, bool hidden);
  // Hide or show channels by their Slack ids, then rewrite the device's
  // Slack notification settings.
  void hideChannels(const QStringList &ids);
  void showChannels(const QStringList &ids);

protected:
  void build(QVBoxLayout *column, QWidget *body) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  QString search_;
  QStringList openShown_;
  QStringList openHidden_;
};

} // namespace zarizo
