#pragma once

#include "features/common/utils/mail_compose.h"
#include "features/mail/domain/mail_entity.h"
#include "features/mail/presentation/compose/mail_compose_rules.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QMap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace zarizo {

class ChipInputField;
class ComposeContent;
class MailDraftKeeper;
class MailEditorToolbar;
class PopupMenu;
class ZarizoAppBar;
class RichMailEditor;
class RichMailEditorController;
struct ComposeDraftSaver;

// The compose window: one panel that writes a new mail, a reply or a
// forward, or continues a draft. One instance serves every opening (its
// editor page stays loaded); `open` starts it over from new values. Its
// content is saved as a draft a moment after each change and again when
// it closes, unless it was sent or discarded.
class MailEditScreen : public QWidget {
  Q_OBJECT
public:
  // How long edits rest before the draft is saved (read when the window is made).
  static inline int autosaveMs = 2000;

  explicit MailEditScreen(QWidget *parent = nullptr);
  ~MailEditScreen() override;

  // Starts over from `values`. An open, edited window is saved first.
  void open(const MailEditValues &values);
  // What the window holds, as the values that open it again just so.
  MailEditValues currentValues() const;
  // Closes; `byUser` (the Close button) keeps the draft out of the banner.
  void close(bool byUser = false);
  bool isOpen() const { return open_; }

  void sendMail();
  void deleteDraft();
  // Saves the content as a draft now (the close and the autosave do).
  void saveDraft(bool addToBanner);
  // Puts the open window's unsaved content on disk now and waits for the
  // write (the app quits; the draft save would not get through).
  void keepForExit();

  bool isEdited() const { return otherEdited_ || bodyEdited_; }
  const MailUserEntity &from() const { return from_; }
  const QList<MailUserEntity> &to() const { return to_; }
  const QList<MailUserEntity> &cc() const { return cc_; }
  const QList<MailUserEntity> &bcc() const { return bcc_; }
  QString subject() const;
  const std::vector<MailComposeFile> &attachments() const { return attachments_; }
  const std::vector<MailComposeFile> &inlineImages() const { return inlineImages_; }
  const QString &initialHtml() const { return initialHtml_; }
  const std::optional<QString> &editorHtml() const { return editorHtml_; }
  std::optional<QString> draftId() const;
  const QString &messageId() const { return messageId_; }
  QString title() const;
  // The notice under the header ("Waiting for ...", "Not attached: ...").
  QString notice() const;
  ComposeFocus focusType() const { return focus_; }
  RichMailEditor *editor() const { return editor_; }
  RichMailEditorController *editorController() const { return controller_; }
  ChipInputField *recipientField(ComposeFocus which) const;
  QLineEdit *subjectField() const { return subjectField_; }
  // What the Subject row shows while another field has the focus.
  QLabel *subjectText() const { return subjectText_; }
  ZarizoAppBar *appBar() const { return appBar_; }
  bool ccShown() const { return showCc_; }
  bool bccShown() const { return showBcc_; }

  // Edits as the controls make them (tests drive them too).
  void addRecipient(ComposeFocus field, const MailUserEntity &user);
  void removeRecipient(ComposeFocus field, int index);
  void addFiles(const QStringList &paths);
  void addAttachment(MailComposeFile file);
  void removeAttachment(int index);
  void pickSender(const MailUserEntity &account);
  void pickSignature(int number);
  void showCcRow();
  void showBccRow();
  void focusTo(ComposeFocus type, bool silent = false);
  // A key in the window; true when handled.
  bool handleKey(int key, Qt::KeyboardModifiers modifiers, bool justReturnResult = false);

  // The signed-in user's signatures and default numbers, the connected
  // accounts and the contacts search, as the app provides them (tests set
  // their own).
  struct Sources {
    using FetchTask = QCoro::Task<std::optional<QMap<QString, std::optional<QByteArray>>>>;
    std::function<QList<MailSignatureEntity>()> signatures;
    std::function<QMap<QString, int>()> defaultSignatures;
    std::function<QList<OAuthEntity>()> accounts;
    std::function<QCoro::Task<QList<ConnectionEntity>>(QString)> searchContacts;
    std::function<MailComposeUser()> placeholder;
    std::function<FetchTask(QStringList ids, QString hostEmail, QString messageId, MailEntityType type)>
        fetchAttachments;
    // Where content not yet confirmed by an account is kept on disk.
    std::function<std::shared_ptr<MailDraftKeeper>()> keeper;
  };
  static Sources &sources();

Q_SIGNALS:
  void opened();
  void closed();
  void changed();

protected:
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dragLeaveEvent(QDragLeaveEvent *event) override;
  void dropEvent(QDropEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;
  bool focusNextPrevChild(bool next) override;

private:
  void build();
  void rebuildHeader();
  void rebuildAppBar(bool force);
  void applyColours();
  // The Subject row is an input only while the subject has the focus.
  void refreshSubjectRow();
  // The From menu's accounts: the sender first.
  QList<MailUserEntity> senderChoices() const;
  void rebuildAttachments();
  void refreshNotice();
  void markEdited();
  // The recipients that are no e-mail address, as typed.
  QStringList notAddresses() const;
  void onChangeContent(const QString &html);
  void onEditorKeyDown(std::optional<int> code);
  void forgetHeldKeys();
  void onEditorFocus();
  void onEditorInit();
  // Where an opening window puts the focus: the first of To and Subject
  // that is empty, else the body.
  ComposeFocus startField() const;
  // The page holds this opening's text and takes the body's keys.
  void onBodyReady();
  // Gives the body's page the keys, the letters held for it first: the
  // window goes on holding what is typed until the page answers that it
  // has them, so that no key reaches the page ahead of them.
  void handKeysToBody();
  void sendHeldToBody();
  // The window has put the focus where it starts: letters typed before
  // that go to that field, as if typed there.
  void endOpening(ComposeFocus type);
  // Keeps a letter typed while the window is still opening.
  bool keepTypedWhileOpening(const QKeyEvent *event);
  // Puts the letters kept so far where they were headed, for a window that
  // closes before its fields took them.
  void keepHeldLetters();
  void applyDownloads(const QMap<QString, std::optional<QByteArray>> &bytes, int session);
  void startDownloads(const MailEditValues &values);
  void setSignature(int number);
  ComposedMail composed(bool draft);
  void sendNow();
  // Keeps the caret inside the scrolling area as the body grows.
  void followCaret();
  void paste();
  void copy();
  void selectAll();
  QList<MailUserEntity> &listOf(ComposeFocus field);
  ChipInputField *makeRecipientField(ComposeFocus field);

  MailEditValues values_;
  int session_ = 0;
  bool open_ = false;
  MailUserEntity from_;
  QList<MailUserEntity> to_, cc_, bcc_;
  QList<MailUserEntity> suggestions_;
  bool showCc_ = false, showBcc_ = false;
  std::vector<MailComposeFile> attachments_, inlineImages_;
  std::optional<QString> signatureBlock_;
  QString initialHtml_;
  std::optional<QString> editorHtml_;
  QString messageId_;
  bool otherEdited_ = false, bodyEdited_ = false;
  bool busy_ = false;
  bool tearingDown_ = false;
  bool closedByUser_ = false;
  bool editorFocused_ = false;
  bool sendWhenReady_ = false;
  // Send reads the page's own content first (readingBody_ while it is
  // asked; bodyRead_ for the send that follows the answer).
  bool readingBody_ = false;
  bool bodyRead_ = false;
  // From the opening until the field it starts in takes the focus.
  bool opening_ = false;
  // From the opening until the page holds the text it opened with.
  bool bodyReady_ = false;
  // A reply's subject holds the focus for a moment before the body.
  bool subjectOnTheWay_ = false;
  QString typedWhileOpening_;
  // Letters for the body that wait for its page to take the focus.
  QString typedForBody_;
  // The held letters are on their way into the page.
  bool handingOver_ = false;
  bool dragOver_ = false;
  int downloadsRunning_ = 0;
  QStringList failedFiles_;
  // Set by a Send held back for recipients that are no address.
  bool addressesBlocked_ = false;
  QList<int> pressedCodes_;
  QJsonArray lastCaretRects_;
  ComposeFocus focus_ = ComposeFocus::none;
  std::shared_ptr<ComposeDraftSaver> saver_;
  QTimer autosave_;

  ZarizoAppBar *appBar_ = nullptr;
  bool discardShown_ = false;
  QScrollArea *scroll_ = nullptr;
  ComposeContent *content_ = nullptr;
  QWidget *header_ = nullptr;
  QVBoxLayout *headerLayout_ = nullptr;
  QPointer<ChipInputField> toField_, ccField_, bccField_;
  QWidget *ccRow_ = nullptr, *bccRow_ = nullptr;
  QPushButton *ccToggle_ = nullptr, *bccToggle_ = nullptr;
  PopupMenu *fromButton_ = nullptr;
  QLabel *fromLabel_ = nullptr;
  QLineEdit *subjectField_ = nullptr;
  QLabel *subjectText_ = nullptr;
  QLabel *notice_ = nullptr;
  RichMailEditorController *controller_ = nullptr;
  RichMailEditor *editor_ = nullptr;
  QWidget *attachmentStrip_ = nullptr;
  QLayout *attachmentGrid_ = nullptr;
  MailEditorToolbar *toolbar_ = nullptr;
  QLabel *dropOverlay_ = nullptr;
};

} // namespace zarizo
