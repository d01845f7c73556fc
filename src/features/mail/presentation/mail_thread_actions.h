#pragma once

#include "components/controls/keyboard/keyboard_shortcut.h"
#include "config/core/tab_type.h"
#include "features/common/domain/linked_mail_entity.h"
#include "features/mail/domain/mail_entity.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

namespace zarizo {

// What the thread view knows about the mails it shows; the bar, the menus
// and the toggles all read it.
struct MailThreadShown {
  // Absent while no source has the thread yet; drafts already dropped.
  std::optional<QList<MailEntity>> threads;
  // The opened mail, carrying the whole thread so its unread and pinned
  // flags speak for the thread.
  std::optional<MailEntity> anchorMail;

  static MailThreadShown of(std::optional<QList<MailEntity>> mails, const QString &anchorMailId);

  QList<MailEntity> shown() const { return threads.value_or(QList<MailEntity>()); }
  // Every shown mail is archived / in the trash / spam; an empty thread
  // counts as all of them, an absent one as none.
  bool isArchive() const;
  bool isTrash() const;
  bool isSpam() const;
  bool isSent() const { return anchorMail && anchorMail->isSent(); }
  bool isUnread() const { return anchorMail && anchorMail->isUnread(); }
  bool isPinned() const { return anchorMail && anchorMail->isPinned(); }
};

// One change of mail a command asks for, with the mails it passes.
struct MailThreadCommand {
  enum class Op { read, unread, pin, unpin, archive, unarchive, trash, untrash, spam, unspam, deleteForever };
  Op op;
  QList<MailEntity> mails;
};

namespace MailThreadCommands {
std::optional<MailThreadCommand> toggleRead(const MailThreadShown &state);
std::optional<MailThreadCommand> togglePin(const MailThreadShown &state);
MailThreadCommand toggleArchive(const MailThreadShown &state);
MailThreadCommand toggleTrash(const MailThreadShown &state);
MailThreadCommand toggleSpam(const MailThreadShown &state);
// Only the thread's mails in the trash or spam: a reply still in the inbox
// must not be destroyed along with them.
MailThreadCommand deleteForever(const MailThreadShown &state);
// Hands the command to the mail actions.
QCoro::Task<void> run(MailThreadCommand command);
} // namespace MailThreadCommands

// What the create-task popup of the bar starts with: an all-day task from
// the next quarter hour for the user's default duration, titled and
// described from the thread, pointing at its first mail.
struct MailCreateTaskSeed {
  QDateTime start;
  QDateTime end;
  QString title;
  std::optional<QString> description;
  LinkedMailEntity linkedMail;

  // None for a thread without mails.
  static std::optional<MailCreateTaskSeed> of(const MailThreadShown &state, const QString &title,
                                              const QDateTime &now,
                                              std::optional<int> defaultDurationInMinutes);
};

enum class MailSendPopupType { reply, replyAll, forward };
QString mailSendPopupTitle(MailSendPopupType type);

// The usage events of the thread view: a mail-tab view logs "mail_" + what,
// a linked view "inbox_" + its provider ("Gmail", "Outlook") + "_" + what.
QString mailSendEventName(MailSendPopupType type, std::optional<MailEntityType> linkedType);
QString linkedMailEventName(MailEntityType type, const QString &suffix = QString());

enum class MailActionPopupType { read, pin, archive, trash, spam };
// The command a choice of the thread's "Mail actions" menu runs.
std::optional<MailThreadCommand> mailActionPopupCommand(MailActionPopupType type,
                                                        const MailThreadShown &state);
inline constexpr std::array<MailActionPopupType, 5> allMailActionPopupTypes{
    MailActionPopupType::read, MailActionPopupType::pin, MailActionPopupType::archive,
    MailActionPopupType::trash, MailActionPopupType::spam};
QString mailActionPopupTitle(MailActionPopupType type, const std::optional<MailEntity> &anchorMail);

// One entry of the thread bar.
struct MailThreadBarEntry {
  enum class Action {
    none,
    close,
    read,
    pin,
    createTask,
    archive,
    trash,
    deleteForever,
    spam,
    moveToInbox,
    removeFromInbox,
    openInMailTab,
    openInWebMail
  };
  Action action = Action::none;
  bool divider = false;
  // Carries the state, so a button is built anew when it flips.
  QString key;
  int icon = 0;
  // A text button instead of an icon.
  QString text;
  // A brand logo's asset path, drawn before the text.
  QString logo;
  bool primaryColour = false;
  QString tooltip;
  std::vector<ZarizoButtonKeyboardShortcut> shortcuts;
};

struct MailThreadBarContext {
  TabType tabType = TabType::mail;
  // Details beside the list.
  bool wideLayout = true;
  // The host list's handlers in report-only mode.
  std::function<bool(const KeyEvent &)> onKeyDown;
  std::function<bool(const KeyEvent &)> onKeyRepeat;
  // Esc belongs to the compose window while it is open.
  std::function<bool()> composeOpen;
  std::function<void()> onClose;
};

// The leading bar of a thread opened from the mail list.
std::vector<MailThreadBarEntry> mailThreadBar(const MailThreadShown &state,
                                              const MailThreadBarContext &context);

// The short bar of a thread opened for a mail an inbox item or a task
// points at: a mail mark on the leading side (not from the command bar),
// and on the trailing side "Remove from inbox" (when the host offers it),
// "Open in mail tab" and the provider's web mail.
struct MailLinkedBar {
  std::vector<MailThreadBarEntry> leading;
  std::vector<MailThreadBarEntry> trailing;
};
MailLinkedBar mailLinkedBar(const LinkedMailEntity &linked, TabType tabType, bool canRemoveFromInbox,
                            bool removedFromInbox);
// "Gmail" or "Outlook".
QString mailProviderName(MailEntityType type);
// What "Open in mail tab" leaves for the mail tab: the mail to open, with
// no "isHome" key.
QMap<QString, QString> openInMailTabPayload(const LinkedMailEntity &linked);

} // namespace zarizo
