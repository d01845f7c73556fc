#pragma once

#include "config/core/tab_type.h"
#include "features/mail/application/mail_sample.h"
#include "features/mail/repository/mail_repository.h"
#include "platform/state/async_value.h"
#include "platform/state/notifier.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace zarizo {

// What each tab has selected in mail; replaced as a whole map by its writers.
using MailSelectedMap = std::map<TabType, MailSelectedEntity>;
using MailSelectedNotifier = ValueNotifier<MailSelectedMap>;
// Starts with the mail tab on "INBOX".
extern const Provider<MailSelectedNotifier> mailSelectedProvider;

// Whether a thread load runs, and how the last one ended (unset, true, false).
ValueNotifier<std::optional<bool>> &mailThreadLoadingListener();
ValueNotifier<std::optional<bool>> &mailThreadSuccessListener();

struct MailThreadListEnv {
  // The device preferences; nothing until they are loaded.
  std::function<std::optional<LocalPrefEntity>()> preferences;
  std::function<bool()> signedIn;
  // Signed out: what the run changed in the sample mailbox.
  std::shared_ptr<SampleMailEdits> sampleEdits;
  static MailThreadListEnv withDefaults(MailThreadListEnv env, ContainerRef container);
};

using MailThreadState = AsyncValue<QList<MailEntity>>;

// The messages of the thread one tab has selected, oldest first, one entry
// per message id. A new thread selected in the tab starts over; an answer
// that arrives for a thread no longer selected is dropped.
class MailThreadListController : public Notifier<MailThreadState> {
public:
  MailThreadListController(std::shared_ptr<MailRepository> repository, TabType tab,
                           std::shared_ptr<MailSelectedNotifier> selection, MailThreadListEnv env);
  ~MailThreadListController() override;

  TabType tab() const { return tab_; }
  const std::optional<QString> &threadId() const { return threadId_; }
  QList<MailEntity> mails() const;

  QCoro::Task<Result<Unit>> loadThread();

  // Label edits on the shown thread when its id is among threadIds.
  Result<Unit> spam(const QStringList &threadIds) { return edit(threadIds, QStringLiteral("SPAM"), true); }
  Result<Unit> unspam(const QStringList &threadIds) { return edit(threadIds, QStringLiteral("SPAM"), false); }
  Result<Unit> trash(const QStringList &threadIds) { return edit(threadIds, QStringLiteral("TRASH"), true); }
  Result<Unit> untrash(const QStringList &threadIds) {
    return edit(threadIds, QStringLiteral("TRASH"), false);
  }
  Result<Unit> archive(const QStringList &threadIds) {
    return edit(threadIds, QStringLiteral("INBOX"), false);
  }
  Result<Unit> unarchive(const QStringList &threadIds) {
    return edit(threadIds, QStringLiteral("INBOX"), true);
  }
  Result<Unit> pin(const QStringList &threadIds) { return edit(threadIds, QStringLiteral("STARRED"), true); }
  Result<Unit> unpin(const QStringList &threadIds) {
    return edit(threadIds, QStringLiteral("STARRED"), false);
  }
  Result<Unit> unread(const QStringList &threadIds) {
    return edit(threadIds, QStringLiteral("UNREAD"), true);
  }
  Result<Unit> read(const QStringList &threadIds) { return edit(threadIds, QStringLiteral("UNREAD"), false); }
  // Empties the shown thread, whatever it is.
  Result<Unit> deleteThread();

  void addLabelsLocal(const QStringList &threadIds, const QStringList &labelIds);
  void removeLabelsLocal(const QStringList &threadIds, const QStringList &labelIds);
  void addMailLocal(const MailEntity &mail);
  void removeMailLocal(const QString &messageId);

  // Empty when signed out or when the account refuses.
  QCoro::Task<Result<QMap<QString, std::optional<QByteArray>>>> fetchAttachments(QStringList attachmentIds,
                                                                                 MailEntity mail);

  // Unique by message id, oldest first (a mail without a date counts as now).
  static QList<MailEntity> arranged(const QList<MailEntity> &mails, const QDateTime &now);

private:
  void build();
  Result<Unit> edit(const QStringList &threadIds, const QString &label, bool add);
  // Labels taken off a thread's messages, or put on them.
  struct LabelEdit {
    QStringList labelIds;
    bool add = false;
    QList<MailEntity> appliedTo(const QList<MailEntity> &mails) const;
  };
  void relabel(const QStringList &threadIds, LabelEdit edit);
  void updateState(const QList<MailEntity> &mails);

  std::shared_ptr<MailRepository> repository_;
  TabType tab_;
  std::shared_ptr<MailSelectedNotifier> selection_;
  MailThreadListEnv env_;
  Subscription watching_;
  std::optional<QString> threadId_;
  std::optional<QString> hostEmail_;
  std::optional<QString> labelId_;
  std::optional<MailEntityType> type_;
  bool signedIn_ = false;
  // The edits made while the shown thread is asked for.
  bool asking_ = false;
  int asks_ = 0;
  QList<LabelEdit> editsWhileAsking_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

extern const Family<MailThreadListController, TabType> mailThreadListControllerProvider;

} // namespace zarizo
