#include "app/mail_change_handlers.h"

#include "app/controller_calls.h"

#include "features/inbox/application/inbox_list_controller_provider.h"
#include "features/mail/application/mail_thread_list_controller.h"
#include "features/mail/application/serial_task_queue.h"

#include <QLoggingCategory>

#include <algorithm>

namespace zarizo {

namespace {

Q_LOGGING_CATEGORY(lcMailChanges, "zarizo.app.mailchanges")

const TabType threadTabs[] = {TabType::mail, TabType::home, TabType::inbox};

std::optional<OAuthEntity> mailAccount(const LocalPrefEntity &pref, OAuthType type, const QString &email) {
  for (const OAuthEntity &a : mailAccountsOf(pref, type))
    if (a.email == email)
      return a;
  return std::nullopt;
}

std::optional<QString> headerValue(const MailEntity &mail, const QString &name) {
  const std::optional<GmailMessage> &m = mail.fields().gmailMessage;
  if (!m || !m->payload || !m->payload->headers)
    return std::nullopt;
  for (const GmailHeader &h : *m->payload->headers)
    if (h.name && h.name->compare(name, Qt::CaseInsensitive) == 0)
      return h.value;
  return std::nullopt;
}

} // namespace

MailChangeTargets MailChangeTargets::over(Lists lists) {
  auto l = std::make_shared<const Lists>(std::move(lists));
  MailChangeTargets t;
  t.shownLabel = [l]() -> QString { return l->mails() ? MailListController::label() : QString(); };
  t.addMail = [l](const MailEntity &mail) {
    startOn(l->labels(), [&mail](MailLabelListController &c) { return c.addMailLocal({mail}); });
    startOn(l->mails(), [&mail](MailListController &c) { return c.addMailLocalThenCacheAll({mail}); });
    for (TabType tab : threadTabs)
      if (auto thread = l->thread(tab))
        thread->addMailLocal(mail);
    if (auto inbox = l->inbox())
      inbox->upsertMailInboxLocally({mail});
  };
  t.removeMail = [l](const TempMailEntity &gone) {
    startOn(l->labels(), [&gone](MailLabelListController &c) { return c.removeMailLocal({gone}); });
    startOn(l->mails(), [&gone](MailListController &c) { return c.removeMailLocalThenCacheAll({gone}); });
    for (TabType tab : threadTabs)
      if (auto thread = l->thread(tab))
        thread->removeMailLocal(gone.messageId);
    if (auto inbox = l->inbox())
      inbox->removeMailInboxLocally(gone.messageId);
  };
  const auto labelStep = [l](bool add) {
    return [l, add](MailEntity mail, QStringList labels, LocalUpdateType effect) -> QCoro::Task<void> {
      startOn(l->labels(), [&](MailLabelListController &c) {
        return add ? c.addLabelsLocal({mail}, labels) : c.removeLabelsLocal({mail}, labels);
      });
      const QStringList threadIds{mail.threadId().value_or(QString())};
      for (TabType tab : threadTabs)
        if (auto thread = l->thread(tab))
          add ? thread->addLabelsLocal(threadIds, labels) : thread->removeLabelsLocal(threadIds, labels);
      if (auto inbox = l->inbox())
        inbox->upsertMailInboxLocally({mail});
      if (auto list = l->mails()) {
        auto editing = add ? list->addLabelLocalThenCacheAll(labels, effect, {mail})
                           : list->removeLabelLocalThenCacheAll(labels, effect, {mail});
        co_await std::move(editing);
      }
    };
  };
  t.addLabels = labelStep(true);
  t.removeLabels = labelStep(false);
  return t;
}

MailChangeTargets MailChangeTargets::of(ProviderContainer &container, std::shared_ptr<bool> alive) {
  ProviderContainer *c = &container;
  Lists lists;
  lists.labels = [c, alive] { return *alive ? c->readIfExists(mailLabelListControllerProvider) : nullptr; };
  lists.mails = [c, alive] { return *alive ? c->readIfExists(mailListControllerProvider) : nullptr; };
  lists.thread = [c, alive](TabType tab) {
    return *alive ? c->readIfExists(mailThreadListControllerProvider(tab)) : nullptr;
  };
  lists.inbox = [c, alive] { return *alive ? c->readIfExists(inboxListControllerProvider) : nullptr; };
  return over(std::move(lists));
}

MailChangeHandlers::MailChangeHandlers(Services services) : services_(std::move(services)) {}

MailChangeHandlers::~MailChangeHandlers() {
  *alive_ = false;
}

SerialTaskQueue &MailChangeHandlers::queueFor(const QString &key) {
  std::unique_ptr<SerialTaskQueue> &q = queues_[key];
  if (!q)
    q = std::make_unique<SerialTaskQueue>();
  return *q;
}

LocalUpdateType MailChangeHandlers::addedEffect(const QStringList &labels, const QString &shown) {
  LocalUpdateType effect = LocalUpdateType::updateLabel;
  // Later rules win: spam decides over trash.
  if (labels.contains(QLatin1String("TRASH")))
    effect = shown == QLatin1String("TRASH") ? LocalUpdateType::addMail : LocalUpdateType::removeMail;
  if (labels.contains(QLatin1String("SPAM")))
    effect = shown == QLatin1String("SPAM") ? LocalUpdateType::addMail : LocalUpdateType::removeMail;
  return effect;
}

LocalUpdateType MailChangeHandlers::removedEffect(const QStringList &labels, const QString &shown) {
  LocalUpdateType effect = LocalUpdateType::updateLabel;
  if (labels.contains(QLatin1String("TRASH")))
    effect = shown == QLatin1String("TRASH") ? LocalUpdateType::removeMail : LocalUpdateType::addMail;
  if (labels.contains(QLatin1String("SPAM")))
    effect = shown == QLatin1String("SPAM") ? LocalUpdateType::removeMail : LocalUpdateType::addMail;
  // A mail leaving the inbox leaves the inbox list; elsewhere it does not
  // undo what leaving trash or spam did to the list shown.
  if (labels.contains(QLatin1String("INBOX")) && shown == QLatin1String("INBOX"))
    effect = LocalUpdateType::removeMail;
  return effect;
}

QCoro::Task<void> MailChangeHandlers::addLabels(MailEntity mail, QStringList labels) {
  const LocalUpdateType effect = addedEffect(labels, services_.targets.shownLabel());
  co_await services_.targets.addLabels(std::move(mail), std::move(labels), effect);
}

QCoro::Task<void> MailChangeHandlers::removeLabels(MailEntity mail, QStringList labels) {
  const LocalUpdateType effect = removedEffect(labels, services_.targets.shownLabel());
  co_await services_.targets.removeLabels(std::move(mail), std::move(labels), effect);
}

QCoro::Task<void> MailChangeHandlers::onGmailChanged(QString historyId, QString email) {
  const std::optional<LocalPrefEntity> pref = services_.preferences ? services_.preferences() : std::nullopt;
  if (!pref || !services_.gmail)
    co_return;
  const std::optional<OAuthEntity> account = mailAccount(*pref, OAuthType::google, email);
  if (!account)
    co_return;
  const quint64 from = historyId.toULongLong();
  const std::weak_ptr<bool> alive = alive_;
  // Notices of one account overlap when the mailbox changes quickly; each
  // walks on from what the one before applied.
  auto running = queueFor(QStringLiteral("google:") + email)
                     .run<Unit>([this, alive, account = *account, pref = *pref, from]() -> QCoro::Task<Unit> {
                       if (alive.expired())
                         co_return Unit{};
                       co_await walkGmail(account, pref, from);
                       co_return Unit{};
                     });
  co_await std::move(running);
}

QCoro::Task<Result<std::optional<MailEntity>>>
MailChangeHandlers::gmailMailOf(OAuthEntity account, LocalPrefEntity pref, GmailMessage item) {
  const QString messageId = item.id.value_or(QString());
  const QString threadId = item.threadId.value_or(QString());
  if (messageId.isEmpty() || threadId.isEmpty())
    co_return std::optional<MailEntity>();
  auto fetching = services_.gmail->fetchThreads(account.email, QStringLiteral("INBOX"), pref, threadId);
  Result<QList<MailEntity>> thread = co_await std::move(fetching);
  if (!thread)
    co_return thread.failure();
  std::optional<MailEntity> mail;
  for (const MailEntity &m : thread.value())
    if (m.id() == messageId)
      mail = m;
  if (!mail) {
    qCInfo(lcMailChanges) << "a changed Gmail message is not in its thread; skipped";
    co_return std::optional<MailEntity>();
  }
  MailEntityChanges changes;
  changes.threads = thread.value();
  if (item.labelIds.value_or(QStringList()).contains(QLatin1String("DRAFT"))) {
    const std::optional<QString> header = headerValue(*mail, QStringLiteral("message-id"));
    std::optional<QString> draftId;
    if (header) {
      auto finding = services_.gmail->findDraftId(account, *header);
      Result<std::optional<QString>> found = co_await std::move(finding);
      if (!found)
        co_return found.failure();
      draftId = found.value();
    }
    if (!draftId) {
      qCInfo(lcMailChanges) << "a changed Gmail draft is not among the drafts; skipped";
      co_return std::optional<MailEntity>();
    }
    changes.draftId = draftId;
  }
  co_return std::optional<MailEntity>(mail->copyWith(changes));
}

QCoro::Task<void> MailChangeHandlers::walkGmail(OAuthEntity account, LocalPrefEntity pref, quint64 from) {
  const std::weak_ptr<bool> alive = alive_;
  const QString email = account.email;
  const quint64 start = std::max(from, appliedHistory_.value(email, 0));
  auto listing = services_.gmail->fetchHistories(account, QString::number(start));
  Result<QList<GmailHistoryRecord>> records = co_await std::move(listing);
  if (alive.expired())
    co_return;
  if (!records) {
    qCWarning(lcMailChanges) << "the Gmail history could not be read:" << records.failure().messageText();
    co_return;
  }
  for (const GmailHistoryRecord &record : records.value()) {
    const quint64 number = record.number();
    if (number != 0 && number <= appliedHistory_.value(email, 0))
      continue;
    // A failed request ends the walk; what is applied stays, and the next
    // notice walks on from the last whole record.
    const auto failed = [](const Failure &f) {
      qCWarning(lcMailChanges) << "a Gmail change could not be fetched:" << f.messageText();
    };
    for (const GmailMessage &item : record.messagesAdded) {
      auto reading = gmailMailOf(account, pref, item);
      Result<std::optional<MailEntity>> mail = co_await std::move(reading);
      if (alive.expired())
        co_return;
      if (!mail) {
        failed(mail.failure());
        co_return;
      }
      if (mail.value())
        services_.targets.addMail(*mail.value());
    }
    for (const GmailMessage &item : record.messagesDeleted) {
      // A deletion without an id names nothing; the rest still applies.
      if (!item.id || item.id->isEmpty())
        continue;
      services_.targets.removeMail(TempMailEntity{*item.id, email, item.labelIds.value_or(QStringList())});
    }
    for (int pass = 0; pass < 2; ++pass) {
      const bool add = pass == 0;
      for (const GmailLabelChange &change : add ? record.labelsAdded : record.labelsRemoved) {
        auto reading = gmailMailOf(account, pref, change.message);
        Result<std::optional<MailEntity>> mail = co_await std::move(reading);
        if (alive.expired())
          co_return;
        if (!mail) {
          failed(mail.failure());
          co_return;
        }
        if (!mail.value())
          continue;
        auto applying =
            add ? addLabels(*mail.value(), change.labelIds) : removeLabels(*mail.value(), change.labelIds);
        co_await std::move(applying);
        if (alive.expired())
          co_return;
      }
    }
    if (number != 0)
      appliedHistory_[email] = std::max(appliedHistory_.value(email, 0), number);
  }
}

QCoro::Task<void> MailChangeHandlers::onOutlookMailChanged(QString messageId, QString email,
                                                           QString changeType) {
  const std::optional<LocalPrefEntity> pref = services_.preferences ? services_.preferences() : std::nullopt;
  if (!pref || !services_.graph)
    co_return;
  if (!mailAccount(*pref, OAuthType::microsoft, email))
    co_return;
  const std::weak_ptr<bool> alive = alive_;
  auto running =
      queueFor(QStringLiteral("microsoft:") + email)
          .run<Unit>([this, alive, messageId, email, changeType, pref = *pref]() -> QCoro::Task<Unit> {
            if (alive.expired())
              co_return Unit{};
            co_await applyOutlook(messageId, email, changeType, pref);
            co_return Unit{};
          });
  co_await std::move(running);
}

QCoro::Task<void> MailChangeHandlers::applyOutlook(QString messageId, QString email, QString changeType,
                                                   LocalPrefEntity pref) {
  const std::weak_ptr<bool> alive = alive_;
  auto getting = services_.graph->getMail(email, messageId, pref);
  Result<std::optional<MailEntity>> fetched = co_await std::move(getting);
  if (alive.expired())
    co_return;
  if (!fetched) {
    qCWarning(lcMailChanges) << "an Outlook change could not be fetched:" << fetched.failure().messageText();
    co_return;
  }
  const std::optional<MailEntity> &mail = fetched.value();
  if (!mail) {
    if (changeType == QLatin1String("deleted"))
      services_.targets.removeMail(TempMailEntity{messageId, email, {}});
    co_return;
  }
  const std::optional<OutlookMailMessage> &message = mail->fields().msMessage;
  if (message && message->isCreated()) {
    services_.targets.addMail(*mail);
    co_return;
  }
  QString folder;
  for (const QString &label : mail->labelIds().value_or(QStringList()))
    if (label != QLatin1String("STARRED") && label != QLatin1String("UNREAD")) {
      folder = label;
      break;
    }
  const QString shown = services_.targets.shownLabel();
  QStringList added, removed;
  if (changeType == QLatin1String("deleted")) {
    if (folder.isEmpty())
      co_return;
    if (folder == shown)
      added << folder;
    else if (shown.isEmpty())
      co_return;
    else
      removed << shown;
  } else if (changeType == QLatin1String("created")) {
    if (folder.isEmpty())
      co_return;
    added << folder;
  } else if (changeType == QLatin1String("updated")) {
    for (const char *flag : {"STARRED", "UNREAD"})
      (mail->labelIds().value_or(QStringList()).contains(QLatin1String(flag)) ? added : removed)
          << QString::fromLatin1(flag);
  }
  auto adding = addLabels(*mail, added);
  co_await std::move(adding);
  if (alive.expired())
    co_return;
  auto removing = removeLabels(*mail, removed);
  co_await std::move(removing);
}

} // namespace zarizo
