#pragma once

#include "features/mail/application/mail_label_list_controller.h"
#include "features/mail/application/mail_list_controller.h"
#include "features/mail/infrastructure/google_mail_datasource.h"
#include "features/mail/infrastructure/microsoft_mail_datasource.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QHash>

#include <functional>
#include <map>
#include <memory>

namespace zarizo {

class InboxListController;
class MailThreadListController;
class SerialTaskQueue;

// What a change made on a mail provider's side edits: every mail list that
// is loaded, through its local operations. Nothing goes back to the
// provider and no list is loaded anew.
struct MailChangeTargets {
  // The label id the mail list shows; empty without a mail list.
  std::function<QString()> shownLabel;
  std::function<void(const MailEntity &)> addMail;
  std::function<void(const TempMailEntity &)> removeMail;
  // The label counts, the thread tabs and the inbox at once; the label lists
  // are awaited.
  std::function<QCoro::Task<void>(MailEntity, QStringList, LocalUpdateType)> addLabels;
  std::function<QCoro::Task<void>(MailEntity, QStringList, LocalUpdateType)> removeLabels;

  // The lists an edit reaches, each as it is at the time of the edit
  // (nothing: that list is not loaded).
  struct Lists {
    std::function<std::shared_ptr<MailLabelListController>()> labels;
    std::function<std::shared_ptr<MailListController>()> mails;
    std::function<std::shared_ptr<MailThreadListController>(TabType)> thread;
    std::function<std::shared_ptr<InboxListController>()> inbox;
  };
  static MailChangeTargets over(Lists lists);
  // The controllers of container that exist at the time of each edit.
  static MailChangeTargets of(ProviderContainer &container, std::shared_ptr<bool> alive);
};

// Turns "gmail_changed" and "outlook_mail_changed" notices into edits of the
// loaded lists. One account's notices run one after another, and a Gmail
// history record is applied once, however the notices overlap.
class MailChangeHandlers {
public:
  struct Services {
    std::function<std::optional<LocalPrefEntity>()> preferences;
    std::shared_ptr<GoogleMailDatasource> gmail;
    std::shared_ptr<MicrosoftMailDatasource> graph;
    MailChangeTargets targets;
  };
  explicit MailChangeHandlers(Services services);
  ~MailChangeHandlers();

  QCoro::Task<void> onGmailChanged(QString historyId, QString email);
  QCoro::Task<void> onOutlookMailChanged(QString messageId, QString email, QString changeType);

  // How the shown list takes labels added to or removed from a mail.
  static LocalUpdateType addedEffect(const QStringList &labels, const QString &shown);
  static LocalUpdateType removedEffect(const QStringList &labels, const QString &shown);

private:
  QCoro::Task<void> walkGmail(OAuthEntity account, LocalPrefEntity pref, quint64 from);
  QCoro::Task<void> applyOutlook(QString messageId, QString email, QString changeType, LocalPrefEntity pref);
  // The changed mail with its thread (and its draft id for a draft); nothing
  // when the thread lacks the message or the draft is not found.
  QCoro::Task<Result<std::optional<MailEntity>>> gmailMailOf(OAuthEntity account, LocalPrefEntity pref,
                                                             GmailMessage item);
  QCoro::Task<void> addLabels(MailEntity mail, QStringList labels);
  QCoro::Task<void> removeLabels(MailEntity mail, QStringList labels);
  SerialTaskQueue &queueFor(const QString &key);

  Services services_;
  std::map<QString, std::unique_ptr<SerialTaskQueue>> queues_;
  // Per Gmail account: the highest history record applied.
  QHash<QString, quint64> appliedHistory_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace zarizo
