#pragma once

#include "features/mail/application/serial_task_queue.h"
#include "features/mail/repository/mail_repository.h"
#include "platform/state/async_value.h"
#include "platform/state/notifier.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace zarizo {

// A mail leaving the lists: its message id (the draft id without one), its
// account and its label ids.
struct TempMailEntity {
  QString messageId;
  QString hostEmail;
  QStringList labelIds;
};

ValueNotifier<std::optional<bool>> &mailLabelLoadingListener();
ValueNotifier<std::optional<bool>> &mailLabelSuccessListener();

struct MailLabelListEnv {
  std::function<std::optional<LocalPrefEntity>()> preferences;
  std::function<bool()> signedIn;
  static MailLabelListEnv withDefaults(MailLabelListEnv env, ContainerRef container);
};

using MailLabelState = AsyncValue<MailLabelMap>;

// Every connected account's labels with their counters. Loads show the
// cache first (counters zeroed), then the accounts; afterwards the mail
// actions move the counters locally. Loads and counter edits run one at a
// time, in the order asked, so an edit lands on the labels the load before
// it published. Every publish also replaces the process-wide snapshot the
// Graph source reads (publishedMailLabels).
class MailLabelListController : public Notifier<MailLabelState> {
public:
  MailLabelListController(std::shared_ptr<MailRepository> repository, MailLabelListEnv env);

  MailLabelMap labels() const;

  QCoro::Task<Result<Unit>> load(bool mergeNegativeBadge = false);

  QCoro::Task<void> readInbox(QList<MailEntity> mails, std::optional<int> unreadCount = std::nullopt);
  QCoro::Task<void> unreadInbox(QList<MailEntity> mails);
  // Mails being marked unread, as they were before: "INBOX" unread goes up
  // by those of them that were read, or, taken back, down by as many.
  QCoro::Task<void> markedUnreadInbox(QList<MailEntity> mails, bool takenBack = false);
  QCoro::Task<void> spamLabel(QList<MailEntity> mails);
  QCoro::Task<void> unspamLabel(QList<MailEntity> mails);
  QCoro::Task<void> pinLabel(QList<MailEntity> mails);
  QCoro::Task<void> unpinLabel(QList<MailEntity> mails);
  QCoro::Task<void> addLabelsLocal(QList<MailEntity> mails, QStringList labelIds);
  QCoro::Task<void> removeLabelsLocal(QList<MailEntity> mails, QStringList labelIds);
  QCoro::Task<void> addMailLocal(QList<MailEntity> mails);
  QCoro::Task<void> removeMailLocal(QList<TempMailEntity> mails);
  QCoro::Task<void> addDraft(QString email);
  QCoro::Task<void> removeDraft(QString email);
  QCoro::Task<void> clearLabel(std::optional<QString> email, QString labelId);

  // Nothing when signed out or when the repository fails.
  QCoro::Task<Result<std::optional<QMap<QString, QString>>>> attachMailChangeListener();

  // Starts over as when made: signed in, an empty map and a new load;
  // signed out, the standard labels of every connected account. The
  // provider runs it when the sign-in changes, and, signed out, when the
  // connected mail accounts do.
  void rebuild(bool signedIn);

  // The eight standard labels of an account, counters at zero.
  static QList<MailLabelEntity> commonLabels(OAuthType type);

private:
  // (account e-mail, label) -> the label after the edit.
  using Rule = std::function<MailLabelEntity(const QString &email, const MailLabelEntity &label)>;
  QCoro::Task<void> editCounters(Rule rule);
  void start(bool signedIn, bool initial);
  void updateState(const MailLabelMap &labels);

  std::shared_ptr<MailRepository> repository_;
  MailLabelListEnv env_;
  bool signedIn_ = false;
  SerialTaskQueue queue_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

public:
  ~MailLabelListController() override { *alive_ = false; }
};

extern const Provider<MailLabelListController> mailLabelListControllerProvider;

} // namespace zarizo
