#pragma once

#include "features/common/utils/mail_compose.h"
#include "features/mail/application/mail_draft_list_controller.h"
#include "features/mail/application/mail_label_list_controller.h"
#include "features/mail/application/mail_list_controller.h"
#include "features/mail/application/mail_thread_list_controller.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace zarizo {

// The inbox rows a mail action moves with it. Until the inbox exists these
// do nothing; the inbox installs its controller's operations here.
struct MailInboxRows {
  std::function<void(const QStringList &threadIds)> removeMailLocally;
  std::function<void(const QList<MailEntity> &mails)> upsertMailInboxLocally;
  std::function<void(const QStringList &threadIds)> pinMailLocally;
  std::function<void(const QStringList &threadIds)> unpinMailLocally;
  std::function<void(const QStringList &threadIds)> readMailLocally;
  std::function<void(const QStringList &threadIds)> unreadMailLocally;
};

// Where the actions find the controllers (each only when it exists) and
// show their toasts.
struct MailActionServices {
  std::function<MailListController *()> mailList;
  std::function<MailLabelListController *()> labelList;
  std::function<MailThreadListController *(TabType)> thread;
  std::function<MailDraftListController *()> drafts;
  // saveDarft alone creates what it needs.
  std::function<MailListController *()> createMailList;
  std::function<MailLabelListController *()> createLabelList;
  std::function<MailDraftListController *()> createDrafts;
  MailInboxRows inbox;
  // A toast with one button; error shows it in the error colours.
  std::function<void(const QString &message, const QString &button, std::function<void()> action, bool error)>
      showToast;
  // Opens the compose window (Undo and Retry of a send).
  std::function<void(const MailEditValues &values)> showCompose;
  // Runs after the frame being drawn (a zero timer).
  std::function<void(std::function<void()>)> afterFrame;
};
MailActionServices &mailActionServices();
void resetMailActionServices();

// The one way the screens change mail: every controller that exists shows
// the change at once, the mail list asks the accounts, and what the
// accounts refuse is taken back everywhere.
namespace MailAction {
QCoro::Task<void> spam(QList<MailEntity> mails);
QCoro::Task<void> unspam(QList<MailEntity> mails);
QCoro::Task<void> trash(QList<MailEntity> mails);
QCoro::Task<void> untrash(QList<MailEntity> mails);
QCoro::Task<void> deleteMails(QList<MailEntity> mails);
QCoro::Task<void> archive(QList<MailEntity> mails);
QCoro::Task<void> unarchive(QList<MailEntity> mails);
QCoro::Task<void> pin(QList<MailEntity> mails);
QCoro::Task<void> unpin(QList<MailEntity> mails);
QCoro::Task<void> unread(QList<MailEntity> mails);
QCoro::Task<void> read(QList<MailEntity> mails, std::optional<int> unreadCount = std::nullopt);
// Shows "Mail sent" at once; the mail waits in the outbox for the undo
// window. Undo keeps it from going and reopens it in the compose window
// (with `reopen`, the window's own content, when given); a failure keeps it
// in the outbox and offers to reopen it. A draft that goes leaves the
// Drafts count at once and comes back to it with an Undo or a failure.
// Creates the mail list controller when it does not exist yet.
QCoro::Task<void> sendMail(MailEntity mail, QByteArray mime,
                           std::optional<MailEditValues> reopen = std::nullopt);
// The compose window's values for a mail being sent, attachments included.
MailEditValues composeValuesOf(const MailEntity &mail, const QByteArray &mime);
// `done` receives the saved draft (with the provider's draft id), or
// nothing when the account refused it.
void saveDarft(MailEntity draft, bool addToBanner,
               std::function<void(const std::optional<MailEntity> &saved)> done = {});
QCoro::Task<void> removeDarft(MailEntity draft);
void removeDraftFromPreview(const MailEntity &draft);
// Continues a saved draft in the compose window and takes it off the
// banner; a mail without a draft id does nothing.
void openDraft(const MailEntity &mail, bool fromDraftBanner = false);
// The compose window's values for continuing a saved draft.
MailEditValues draftValuesOf(const MailEntity &mail, bool fromDraftBanner);
// Empties the label of the account shown; a refusal shows a failure toast
// and leaves the open drafts and counters as they were.
QCoro::Task<void> deleteAll(QString labelId);

inline constexpr const char *spamToast = "Mail marked as spam";
inline constexpr const char *trashToast = "Mail moved to trash";
inline constexpr const char *archiveToast = "Mail archived";
inline constexpr const char *deleteAllFailedToast = "Failed to delete mails";
// Shown when an account refused a change the list had already shown: the
// list is back as it was.
inline constexpr const char *spamFailedToast = "Failed to mark mail as spam. Your change was undone.";
inline constexpr const char *unspamFailedToast = "Failed to move mail out of spam. Your change was undone.";
inline constexpr const char *trashFailedToast = "Failed to move mail to trash. Your change was undone.";
inline constexpr const char *untrashFailedToast = "Failed to move mail out of trash. Your change was undone.";
inline constexpr const char *deleteFailedToast = "Failed to delete mail. Your change was undone.";
inline constexpr const char *archiveFailedToast = "Failed to archive mail. Your change was undone.";
inline constexpr const char *unarchiveFailedToast =
    "Failed to move mail to the inbox. Your change was undone.";
inline constexpr const char *pinFailedToast = "Failed to pin mail. Your change was undone.";
inline constexpr const char *unpinFailedToast = "Failed to unpin mail. Your change was undone.";
inline constexpr const char *unreadFailedToast = "Failed to mark mail as unread. Your change was undone.";
inline constexpr const char *readFailedToast = "Failed to mark mail as read. Your change was undone.";
inline constexpr const char *sentToast = "Mail sent";
inline constexpr const char *sendFailedToast = "Failed to send mail";
inline constexpr const char *retrySendButton = "Retry sending mail";
// A failure with something to do about it comes on its own, seconds after
// the user moved on: it stays long enough to be noticed and reached.
inline constexpr int failureActionStayMs = 10000;
QString trashToastOf(int count);
} // namespace MailAction

} // namespace zarizo
