#pragma once

#include "features/common/domain/linked_mail_entity.h"
#include "features/mail/application/mail_draft_keeper.h"
#include "features/mail/application/mail_label_list_controller.h"
#include "features/mail/application/mail_outbox.h"
#include "features/mail/application/mail_sample.h"
#include "features/mail/application/mail_thread_list_controller.h"
#include "features/mail/repository/mail_repository.h"
#include "platform/state/async_value.h"
#include "platform/state/notifier.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QHash>

#include <functional>
#include <memory>
#include <optional>

namespace zarizo {

// How the list shown takes a label change: the mails stay with new labels,
// leave it, or join it.
enum class LocalUpdateType { updateLabel, removeMail, addMail };

// The reference of a mail that leaves the lists.
TempMailEntity tempMailOf(const MailEntity &mail);

ValueNotifier<std::optional<bool>> &mailListLoadingListener();
ValueNotifier<std::optional<bool>> &mailListSuccessListener();

struct MailListEnv {
  std::function<std::optional<LocalPrefEntity>()> preferences;
  std::function<UserEntity()> user;
  std::function<QDateTime()> now;
  // Completes after ms of the clock above.
  std::function<QCoro::Task<void>(qint64 ms)> sleep;
  std::shared_ptr<MailOutbox> outbox;
  std::shared_ptr<MailDraftKeeper> keeper;
  // Signed out: what the run changed in the sample mailbox.
  std::shared_ptr<SampleMailEdits> sampleEdits;
  static MailListEnv withDefaults(MailListEnv env, ContainerRef container);
};

using MailListState = AsyncValue<MailPageMap>;

// The mail list of the mail tab: one page-wise list per account for one
// label and account filter, the cached lists first, then the accounts.
// Answers for another label, account or query than the one shown are
// dropped; an account whose page failed keeps what it showed.
class MailListController : public Notifier<MailListState> {
public:
  // The list shown, for the whole process ("inbox" until the first build).
  static QString &label();
  static std::optional<QString> &email();

  MailListController(std::shared_ptr<MailRepository> repository,
                     std::shared_ptr<MailSelectedNotifier> selection, MailListEnv env);
  ~MailListController() override;

  MailPageMap lists() const;

  QCoro::Task<void> load(std::optional<QString> email, QString labelId, bool refresh = false);
  QCoro::Task<void> loadMore();
  QCoro::Task<void> refresh();
  QCoro::Task<void> loadRecent();
  QCoro::Task<void> loadLocal(QString labelId);
  QCoro::Task<void> search(std::optional<QString> email, QString labelId, bool nextPage, QString query);

  bool isAbleToLoadMore() const;
  bool isSearch() const { return isSearch_.state(); }
  // Closing the search drops any answer still on its way.
  void setIsSearch(bool value);
  ValueNotifier<bool> &searchFlag() { return isSearch_; }

  // The display list of the current label (see getMails in the header's
  // notes): newest first, equal dates by id, cut where an account still
  // pages.
  static QList<MailEntity> getMails(const MailPageMap &lists);
  // The label the list shown is cut by: the current one, except for a
  // signed-out search, whose answer spans every folder of the sample
  // mailbox and is shown whole.
  QString shownLabel() const;
  std::optional<QList<MailEntity>>
  getThreadsFromTaskMailLocally(const std::optional<LinkedMailEntity> &link) const;
  QCoro::Task<std::optional<QMap<QString, std::optional<QByteArray>>>>
  fetchAttachments(QStringList attachmentIds, QString hostEmail, QString messageId, MailEntityType type);

  // Edits of the lists in memory (and of the cached list shown).
  void addMailLocal(const QList<MailEntity> &mails,
                    const std::optional<QStringList> &labelIds = std::nullopt);
  void removeMailLocal(const QList<TempMailEntity> &mails);
  void addLabelsLocal(const QList<MailEntity> &mails, const QStringList &labelIds);
  void removeLabelsLocal(const QList<MailEntity> &mails, const QStringList &labelIds);
  // The same, and in every cached list that holds the mails.
  QCoro::Task<void> addLabelLocalThenCacheAll(QStringList labels, LocalUpdateType type,
                                              QList<MailEntity> mails);
  QCoro::Task<void> removeLabelLocalThenCacheAll(QStringList labels, LocalUpdateType type,
                                                 QList<MailEntity> mails);
  QCoro::Task<void> addMailLocalThenCacheAll(QList<MailEntity> mails);
  QCoro::Task<void> removeMailLocalThenCacheAll(QList<TempMailEntity> mails);

  // Shown at once, then asked of the accounts; a refusal puts every list
  // back before the answer (false).
  QCoro::Task<bool> spamThreads(QList<MailEntity> mails);
  QCoro::Task<bool> unspamThreads(QList<MailEntity> mails);
  QCoro::Task<bool> trashThreads(QList<MailEntity> mails);
  QCoro::Task<bool> untrashThreads(QList<MailEntity> mails);
  QCoro::Task<bool> archiveThreads(QList<MailEntity> mails);
  QCoro::Task<bool> unarchiveThreads(QList<MailEntity> mails);
  QCoro::Task<bool> pinThreads(QList<MailEntity> mails);
  QCoro::Task<bool> unpinThreads(QList<MailEntity> mails);
  QCoro::Task<bool> unreadThreads(QList<MailEntity> mails);
  QCoro::Task<bool> readThreads(QList<MailEntity> mails);
  QCoro::Task<bool> deleteThreads(QList<MailEntity> mails);

  QCoro::Task<std::optional<MailEntity>> draft(MailEntity mail);
  QCoro::Task<bool> undraft(MailEntity mail);
  // Empties the label of the account shown (every account when none is):
  // the list is empty at once and comes back when the accounts refuse.
  QCoro::Task<bool> deleteAllMailsInLabel(QString labelId);

  // The undo window of a send.
  static constexpr qint64 sendDelayMs = 5000;
  // Kept in the outbox (kept runs with its outbox id once it is on disk),
  // sent when the undo window is over and taken out after the answer. True
  // when sent or cancelled; false leaves it in the outbox. A Gmail message
  // without a Message-ID header is given one.
  QCoro::Task<bool> send(MailEntity mail, QByteArray mime,
                         std::function<void(const QString &outboxId)> kept = {});
  // Undo: the waiting mail is never sent.
  QCoro::Task<void> cancelSend(QString messageId);
  // Retry of a failed send: takes the mail out of the outbox for the compose
  // window. False, and nothing changes, when the outbox already sent it or
  // is sending it: handing it back then would send it twice.
  QCoro::Task<bool> takeBackFailedSend(QString messageId);
  // The outbox entries a quit left behind: each goes out at its due time;
  // one that was being sent goes out only when its account does not hold
  // its Message-ID.
  QCoro::Task<void> sendDue();
  // Saves as drafts the compose content a quit left unconfirmed; what an
  // account refuses stays kept for the next start.
  QCoro::Task<void> saveKeptDrafts();
  // The Message-ID header of the MIME text, else the mail's id.
  static QString outboxIdOf(const MailEntity &mail, const QByteArray &mime);

  // Applies lists as the new state; caches them unless doNotCache.
  void updateState(const MailPageMap &lists, const QString &labelId, const std::optional<QString> &email,
                   const QDateTime &start, bool doNotCache = false);

private:
  // Every listed copy of these mails takes the labels labelsOf gives for its own.
  void relabelLocal(const QList<MailEntity> &mails,
                    const std::function<QStringList(const QStringList &)> &labelsOf);
  struct Step {
    bool add;
    QString label;
    LocalUpdateType type;
  };
  QCoro::Task<bool> deliver(OutboxEntry entry);
  QCoro::Task<bool> threadOperation(QList<MailEntity> mails, Step edit, Step revert, MailChange change);
  // Each mail as its row is listed, or was listed before an earlier edit took
  // it out. A thread view hands in its bare messages, and an Outlook message
  // apart from its row carries no conversation and so no date to be listed
  // by: a row put back from it would never show.
  QList<MailEntity> listedRowsOf(const QList<MailEntity> &mails);
  // Puts the threads into a system label (into) or takes them out of it:
  // while that label is shown they join or leave the list.
  QCoro::Task<bool> systemLabelMove(QList<MailEntity> mails, const QString &systemLabel, bool into,
                                    MailChange change);
  QCoro::Task<void> applyStep(Step step, QList<MailEntity> mails);
  // Signed out: the sample mailbox takes the edit, and the list shows it.
  void applySampleStep(const Step &step, const QList<MailEntity> &mails);
  void writeCachedLists(const QMap<QString, MailPageMap> &lists);
  void build();
  MailListQuery queryFor(const std::optional<QString> &email, const QString &labelId,
                         const LocalPrefEntity &pref) const;

  std::shared_ptr<MailRepository> repository_;
  std::shared_ptr<MailSelectedNotifier> selection_;
  MailListEnv env_;
  Subscription watching_;
  ValueNotifier<bool> isSearch_{false};
  MailPageMap inboxSnapshot_;
  // Rows thread operations took out, by account and id: a revert or an Undo
  // puts these back.
  QHash<QString, MailEntity> takenRows_;
  bool signedIn_ = false;
  quint64 searchTicket_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

extern const Provider<MailListController> mailListControllerProvider;

} // namespace zarizo
