#include "features/mail/application/mail_action.h"

#include <QSet>

#include "config/core/providers.h"
#include "features/common/utils/toast_service.h"
#include "features/mail/domain/gmail_helper.h"
#include "l10n/app_localizations.h"
#include "platform/mime/mime_message.h"
#include "platform/web/mail_html.h"

#include <QRegularExpression>
#include <QSet>
#include <QTimer>

namespace zarizo {

namespace {

const TabType threadTabs[] = {TabType::mail, TabType::home, TabType::inbox, TabType::global};

MailActionServices defaultServices() {
  MailActionServices s;
  s.mailList = []() -> MailListController * {
    ProviderContainer *c = currentContainer();
    return c ? c->readIfExists(mailListControllerProvider).get() : nullptr;
  };
  s.labelList = []() -> MailLabelListController * {
    ProviderContainer *c = currentContainer();
    return c ? c->readIfExists(mailLabelListControllerProvider).get() : nullptr;
  };
  s.thread = [](TabType tab) -> MailThreadListController * {
    ProviderContainer *c = currentContainer();
    return c ? c->readIfExists(mailThreadListControllerProvider(tab)).get() : nullptr;
  };
  s.drafts = []() -> MailDraftListController * {
    ProviderContainer *c = currentContainer();
    return c ? c->readIfExists(mailDraftListControllerProvider).get() : nullptr;
  };
  s.createMailList = []() -> MailListController * {
    ProviderContainer *c = currentContainer();
    return c ? c->read(mailListControllerProvider).get() : nullptr;
  };
  s.createLabelList = []() -> MailLabelListController * {
    ProviderContainer *c = currentContainer();
    return c ? c->read(mailLabelListControllerProvider).get() : nullptr;
  };
  s.createDrafts = []() -> MailDraftListController * {
    ProviderContainer *c = currentContainer();
    return c ? c->read(mailDraftListControllerProvider).get() : nullptr;
  };
  s.showToast = [](const QString &message, const QString &button, std::function<void()> action, bool error) {
    std::vector<ToastButton> buttons;
    if (action) {
      ToastButton b = ToastButton::undo([action](const ToastModel &) { action(); });
      b.text = button;
      if (error) {
        b.backgroundColor = QColor(QStringLiteral("#d32f2f"));
        b.textColor = QColor(Qt::white);
      }
      buttons.push_back(b);
    }
    ToastModel model = ToastModel::text(message, std::move(buttons));
    // An Undo is on offer for the whole undo window of a send, and the
    // trash, archive and spam toasts give theirs as long.
    if (action)
      model.stayMs = error ? MailAction::failureActionStayMs : int(MailListController::sendDelayMs);
    Utils::showToast(model);
  };
  s.showCompose = [](const MailEditValues &values) { Utils::showMailEditScreen(values); };
  s.afterFrame = [](std::function<void()> fn) { QTimer::singleShot(0, std::move(fn)); };
  return s;
}

QStringList threadIdsOf(const QList<MailEntity> &mails) {
  QStringList out;
  for (const MailEntity &mail : mails)
    if (const std::optional<QString> id = mail.threadId())
      out << *id;
  return out;
}

// The counter edits are queued on the label list and not waited for.
void counters(const std::function<QCoro::Task<void>(MailLabelListController &)> &edit) {
  if (MailLabelListController *labels = mailActionServices().labelList())
    [](QCoro::Task<void> task) -> QCoro::Task<void> { co_await std::move(task); }(edit(*labels));
}

void threads(const std::function<void(MailThreadListController &)> &edit) {
  for (TabType tab : threadTabs)
    if (MailThreadListController *thread = mailActionServices().thread(tab))
      edit(*thread);
}

void inbox(const std::function<void(const QStringList &)> &rows, const QStringList &threadIds) {
  if (rows)
    rows(threadIds);
}

// The list already took the change back; without a word it would look as
// if the change had held. Without a mail list nothing was asked of an
// account, and the views only put back what they showed.
void refused(const char *toast) {
  if (mailActionServices().mailList())
    mailActionServices().showToast(QString::fromLatin1(toast), QString(), {}, true);
}

// The list's own operation; not true without a mail list.
QCoro::Task<bool> remote(std::function<QCoro::Task<bool>(MailListController &)> operation) {
  MailListController *list = mailActionServices().mailList();
  if (!list)
    co_return false;
  co_return co_await operation(*list);
}

} // namespace

MailActionServices &mailActionServices() {
  static MailActionServices services = defaultServices();
  return services;
}

void resetMailActionServices() {
  mailActionServices() = defaultServices();
}

namespace MailAction {

QString trashToastOf(int count) {
  return count == 1 ? QString::fromLatin1(trashToast)
                    : QString::number(count) + QStringLiteral(" mails moved to trash");
}

QCoro::Task<void> spam(QList<MailEntity> mails) {
  const QStringList ids = threadIdsOf(mails);
  counters([&](auto &l) { return l.readInbox(mails); });
  counters([&](auto &l) { return l.spamLabel(mails); });
  threads([&](auto &t) { t.spam(ids); });
  const bool done = co_await remote([&](MailListController &c) { return c.spamThreads(mails); });
  if (!done) {
    counters([&](auto &l) { return l.unreadInbox(mails); });
    counters([&](auto &l) { return l.unspamLabel(mails); });
    threads([&](auto &t) { t.unspam(ids); });
    refused(spamFailedToast);
    co_return;
  }
  mailActionServices().showToast(
      QString::fromLatin1(spamToast), QStringLiteral("Undo"), [mails] { unspam(mails); }, false);
}

QCoro::Task<void> unspam(QList<MailEntity> mails) {
  const QStringList ids = threadIdsOf(mails);
  counters([&](auto &l) { return l.unreadInbox(mails); });
  counters([&](auto &l) { return l.unspamLabel(mails); });
  threads([&](auto &t) { t.unspam(ids); });
  const bool done = co_await remote([&](MailListController &c) { return c.unspamThreads(mails); });
  if (done)
    co_return;
  if (MailListController *list = mailActionServices().mailList())
    [](QCoro::Task<bool> t) -> QCoro::Task<void> { co_await std::move(t); }(list->spamThreads(mails));
  counters([&](auto &l) { return l.readInbox(mails); });
  counters([&](auto &l) { return l.spamLabel(mails); });
  threads([&](auto &t) { t.spam(ids); });
  refused(unspamFailedToast);
}

QCoro::Task<void> trash(QList<MailEntity> mails) {
  const QStringList ids = threadIdsOf(mails);
  counters([&](auto &l) { return l.readInbox(mails); });
  threads([&](auto &t) { t.trash(ids); });
  inbox(mailActionServices().inbox.removeMailLocally, ids);
  const bool done = co_await remote([&](MailListController &c) { return c.trashThreads(mails); });
  if (!done) {
    if (mailActionServices().inbox.upsertMailInboxLocally)
      mailActionServices().inbox.upsertMailInboxLocally(mails);
    counters([&](auto &l) { return l.unreadInbox(mails); });
    threads([&](auto &t) { t.untrash(ids); });
    refused(trashFailedToast);
    co_return;
  }
  // The count is of what the user picked: a conversation given with each of
  // its messages (an Outlook conversation row) is one.
  QSet<QString> conversations(ids.begin(), ids.end());
  const int picked = int(conversations.size() + (mails.size() - ids.size()));
  mailActionServices().showToast(
      trashToastOf(picked), QStringLiteral("Undo"), [mails] { untrash(mails); }, false);
}

QCoro::Task<void> untrash(QList<MailEntity> mails) {
  const QStringList ids = threadIdsOf(mails);
  counters([&](auto &l) { return l.unreadInbox(mails); });
  threads([&](auto &t) { t.untrash(ids); });
  const bool done = co_await remote([&](MailListController &c) { return c.untrashThreads(mails); });
  if (done)
    co_return;
  counters([&](auto &l) { return l.readInbox(mails); });
  threads([&](auto &t) { t.trash(ids); });
  refused(untrashFailedToast);
}

QCoro::Task<void> deleteMails(QList<MailEntity> mails) {
  QList<TempMailEntity> refs;
  for (const MailEntity &mail : mails)
    refs << tempMailOf(mail);
  counters([&](auto &l) { return l.readInbox(mails); });
  counters([&](auto &l) { return l.removeMailLocal(refs); });
  threads([](auto &t) { t.deleteThread(); });
  const bool done = co_await remote([&](MailListController &c) { return c.deleteThreads(mails); });
  if (!done)
    refused(deleteFailedToast);
}

QCoro::Task<void> archive(QList<MailEntity> mails) {
  const QStringList ids = threadIdsOf(mails);
  counters([&](auto &l) { return l.readInbox(mails); });
  threads([&](auto &t) { t.archive(ids); });
  const bool done = co_await remote([&](MailListController &c) { return c.archiveThreads(mails); });
  if (!done) {
    counters([&](auto &l) { return l.unreadInbox(mails); });
    threads([&](auto &t) { t.unarchive(ids); });
    refused(archiveFailedToast);
    co_return;
  }
  mailActionServices().showToast(
      QString::fromLatin1(archiveToast), QStringLiteral("Undo"), [mails] { unarchive(mails); }, false);
}

QCoro::Task<void> unarchive(QList<MailEntity> mails) {
  const QStringList ids = threadIdsOf(mails);
  counters([&](auto &l) { return l.unreadInbox(mails); });
  threads([&](auto &t) { t.unarchive(ids); });
  const bool done = co_await remote([&](MailListController &c) { return c.unarchiveThreads(mails); });
  if (done)
    co_return;
  if (MailListController *list = mailActionServices().mailList())
    [](QCoro::Task<bool> t) -> QCoro::Task<void> { co_await std::move(t); }(list->archiveThreads(mails));
  counters([&](auto &l) { return l.readInbox(mails); });
  threads([&](auto &t) { t.archive(ids); });
  refused(unarchiveFailedToast);
}

QCoro::Task<void> pin(QList<MailEntity> mails) {
  const QStringList ids = threadIdsOf(mails);
  counters([&](auto &l) { return l.pinLabel(mails); });
  inbox(mailActionServices().inbox.pinMailLocally, ids);
  threads([&](auto &t) { t.pin(ids); });
  const bool done = co_await remote([&](MailListController &c) { return c.pinThreads(mails); });
  if (done)
    co_return;
  counters([&](auto &l) { return l.unpinLabel(mails); });
  inbox(mailActionServices().inbox.unpinMailLocally, ids);
  threads([&](auto &t) { t.unpin(ids); });
  refused(pinFailedToast);
}

QCoro::Task<void> unpin(QList<MailEntity> mails) {
  const QStringList ids = threadIdsOf(mails);
  counters([&](auto &l) { return l.unpinLabel(mails); });
  inbox(mailActionServices().inbox.unpinMailLocally, ids);
  threads([&](auto &t) { t.unpin(ids); });
  const bool done = co_await remote([&](MailListController &c) { return c.unpinThreads(mails); });
  if (done)
    co_return;
  inbox(mailActionServices().inbox.pinMailLocally, ids);
  counters([&](auto &l) { return l.pinLabel(mails); });
  threads([&](auto &t) { t.pin(ids); });
  refused(unpinFailedToast);
}

QCoro::Task<void> unread(QList<MailEntity> mails) {
  const QStringList ids = threadIdsOf(mails);
  // The mails are given as they were, so the counter rises by the read ones.
  counters([&](auto &l) { return l.markedUnreadInbox(mails); });
  inbox(mailActionServices().inbox.unreadMailLocally, ids);
  threads([&](auto &t) { t.unread(ids); });
  const bool done = co_await remote([&](MailListController &c) { return c.unreadThreads(mails); });
  if (done)
    co_return;
  counters([&](auto &l) { return l.markedUnreadInbox(mails, true); });
  inbox(mailActionServices().inbox.readMailLocally, ids);
  threads([&](auto &t) { t.read(ids); });
  refused(unreadFailedToast);
}

QCoro::Task<void> read(QList<MailEntity> mails, std::optional<int> unreadCount) {
  const QStringList ids = threadIdsOf(mails);
  counters([&](auto &l) { return l.readInbox(mails, unreadCount); });
  inbox(mailActionServices().inbox.readMailLocally, ids);
  threads([&](auto &t) { t.read(ids); });
  const bool done = co_await remote([&](MailListController &c) { return c.readThreads(mails); });
  if (done)
    co_return;
  counters([&](auto &l) { return l.unreadInbox(mails); });
  inbox(mailActionServices().inbox.unreadMailLocally, ids);
  threads([&](auto &t) { t.unread(ids); });
  refused(readFailedToast);
}

MailEditValues composeValuesOf(const MailEntity &mail, const QByteArray &mime) {
  MailEditValues values;
  values.threadId = mail.threadId();
  values.draftId = mail.draftId();
  // Taken back, it still answers the mail it answered.
  if (const std::optional<MailAnswer> &answers = mail.answers()) {
    values.prevMessageId = answers->messageId;
    values.answerKind = answers->kind;
  }
  const std::optional<MimeMessage> parsed = MimeMessage::parse(mime);
  if (!parsed)
    return values;
  const auto user = [](const MimeAddress &a) {
    return MailComposeUser{a.address, a.name.value_or(QString())};
  };
  if (!parsed->from().isEmpty())
    values.from = user(parsed->from().first());
  for (const MimeAddress &a : parsed->to())
    values.to.push_back(user(a));
  for (const MimeAddress &a : parsed->cc())
    values.cc.push_back(user(a));
  for (const MimeAddress &a : parsed->bcc())
    values.bcc.push_back(user(a));
  values.subject = parsed->subject();
  values.bodyHtml = parsed->htmlText();
  int n = 0;
  for (const MimePart *part : parsed->attachments()) {
    values.attachments.push_back(MailComposeFile{QStringLiteral("sent-%1").arg(n++), part->fileName,
                                                 part->contentId, part->mediaType, *part->bytes});
  }
  return values;
}

namespace {
// What the open thread views show of a sent Gmail mail: its payload and
// preview from the MIME text it went out as.
MailEntity shownAfterSend(const MailEntity &mail, const QByteArray &mime) {
  if (mail.type() != MailEntityType::google || !mail.gmailMessage())
    return mail;
  const std::optional<MimeMessage> parsed = MimeMessage::parse(mime);
  if (!parsed)
    return mail;
  MailEntityFields fields = mail.fields();
  fields.gmailMessage =
      mail.gmailMessage()->copyWith(std::nullopt, GmailHelper::gmailPayloadFromMimeMessage(*parsed),
                                    HtmlSnippet::extract(parsed->htmlText().value_or(QString())));
  return MailEntity(std::move(fields));
}
} // namespace

namespace {
// The list that sends and cancels: made for the call when no screen holds
// one (a reply from Home, the first mail of a new user), and gone again
// after it.
MailListController *sendingList() {
  MailActionServices &s = mailActionServices();
  MailListController *list = s.mailList ? s.mailList() : nullptr;
  if (!list && s.createMailList)
    list = s.createMailList();
  return list;
}

void cancelSend(const QString &outboxId) {
  if (MailListController *l = sendingList())
    [](QCoro::Task<void> t) -> QCoro::Task<void> { co_await std::move(t); }(l->cancelSend(outboxId));
}
} // namespace

QCoro::Task<void> sendMail(MailEntity mail, QByteArray mime, std::optional<MailEditValues> reopen) {
  MailActionServices &s = mailActionServices();
  MailListController *list = sendingList();
  if (!list) {
    s.showToast(QString::fromLatin1(sendFailedToast), QString(), {}, true);
    co_return;
  }
  // The draft this mail goes out as leaves Drafts with it; while it can
  // still be undone it is only off the count.
  const bool wasDraft = mail.draftId() && !mail.draftId()->isEmpty();
  const QString host = mail.hostEmail();
  if (wasDraft)
    counters([&](auto &l) { return l.removeDraft(host); });
  auto undone = std::make_shared<bool>(false);
  // "Mail sent" only once the mail is on disk: a quit after it loses nothing.
  auto id = std::make_shared<QString>();
  auto sending =
      list->send(mail, mime, [id, mail, mime, reopen, wasDraft, host, undone](const QString &outboxId) {
        *id = outboxId;
        mailActionServices().showToast(
            QString::fromLatin1(sentToast), QStringLiteral("Undo"),
            [outboxId, mail, mime, reopen, wasDraft, host, undone] {
              if (*undone)
                return;
              *undone = true;
              // Whether or not a screen still holds the list that took the
              // mail: the Undo keeps it from going.
              cancelSend(outboxId);
              if (wasDraft)
                counters([&](auto &l) { return l.addDraft(host); });
              mailActionServices().showCompose(reopen ? *reopen : composeValuesOf(mail, mime));
            },
            false);
      });
  const bool sent = co_await std::move(sending);
  if (!sent && wasDraft && !*undone)
    counters([&](auto &l) { return l.addDraft(host); });
  // A mail taken back with Undo went nowhere: it joins no open thread.
  if (sent && *undone)
    co_return;
  if (sent) {
    const MailEntity shown = shownAfterSend(mail, mime);
    for (TabType tab : threadTabs)
      if (MailThreadListController *thread = mailActionServices().thread(tab))
        thread->addMailLocal(shown);
    co_return;
  }
  mailActionServices().showToast(
      QString::fromLatin1(sendFailedToast), QString::fromLatin1(retrySendButton),
      [id, mail, mime] {
        // The outbox tries the mail again on its own; the compose window
        // takes it back only while the outbox has not sent it and is not
        // sending it, so that it goes once.
        MailListController *list = sendingList();
        if (!list)
          return;
        [](QCoro::Task<bool> takingBack, MailEntity mail, QByteArray mime) -> QCoro::Task<void> {
          if (co_await std::move(takingBack))
            mailActionServices().showCompose(composeValuesOf(mail, mime));
        }(list->takeBackFailedSend(*id), mail, mime);
      },
      true);
}

void saveDarft(MailEntity draft, bool addToBanner,
               std::function<void(const std::optional<MailEntity> &saved)> done) {
  mailActionServices().afterFrame([draft, addToBanner, done] {
    // Read after the frame, not before it: a controller nobody listens to
    // may be gone by then (a window closing takes its listeners with it).
    MailListController *list = mailActionServices().createMailList();
    MailDraftListController *drafts = mailActionServices().createDrafts();
    MailLabelListController *labels = mailActionServices().createLabelList();
    [](MailListController *list, MailDraftListController *drafts, MailLabelListController *labels,
       MailEntity draft, bool addToBanner,
       std::function<void(const std::optional<MailEntity> &)> done) -> QCoro::Task<void> {
      const bool isNew = !draft.draftId();
      if (addToBanner && drafts)
        drafts->add(draft);
      if (isNew && labels)
        [](QCoro::Task<void> t) -> QCoro::Task<void> {
          co_await std::move(t);
        }(labels->addDraft(draft.hostEmail()));
      std::optional<MailEntity> saved;
      if (list) {
        auto saving = list->draft(draft);
        saved = co_await std::move(saving);
      }
      // The controllers may have gone meanwhile; read them again.
      drafts = mailActionServices().drafts();
      labels = mailActionServices().labelList();
      if (!saved) {
        if (addToBanner && drafts)
          drafts->remove(draft);
        if (isNew && labels)
          [](QCoro::Task<void> t) -> QCoro::Task<void> {
            co_await std::move(t);
          }(labels->removeDraft(draft.hostEmail()));
        if (done)
          done(std::nullopt);
        co_return;
      }
      // The banner keeps what the window gave the mail: the provider's
      // copy may not carry it (a draft saved without a subject yet).
      MailEntityFields fields = saved->fields();
      if (!fields.draftSubject)
        fields.draftSubject = draft.draftSubject();
      if (!fields.draftHtml)
        fields.draftHtml = draft.draftHtml();
      if (!fields.draftRecipients)
        fields.draftRecipients = draft.draftRecipients();
      if (!fields.draftTitle)
        fields.draftTitle = draft.draftTitle();
      saved = MailEntity(std::move(fields));
      if (addToBanner && drafts)
        drafts->replace(draft, *saved);
      if (done)
        done(saved);
    }(list, drafts, labels, draft, addToBanner, done);
  });
}

QCoro::Task<void> removeDarft(MailEntity draft) {
  counters([&](auto &l) { return l.removeDraft(draft.hostEmail()); });
  const bool done = co_await remote([&](MailListController &c) { return c.undraft(draft); });
  if (!done)
    counters([&](auto &l) { return l.addDraft(draft.hostEmail()); });
}

void removeDraftFromPreview(const MailEntity &draft) {
  if (MailDraftListController *drafts = mailActionServices().drafts())
    drafts->remove(draft);
}

namespace {
// A draft opens under the title it was written under; one the account
// gives back without it is named from its subject's prefix, as a reply or
// a forward, to whom it goes.
std::optional<QString> draftTitleOf(const MailEntity &mail, const MailEditValues &values) {
  if (mail.draftTitle() && !mail.draftTitle()->isEmpty())
    return mail.draftTitle();
  const QString subject = values.subject.value_or(QString()).trimmed();
  if (subject.startsWith(QLatin1String("Fwd:"), Qt::CaseInsensitive) ||
      subject.startsWith(QLatin1String("Fw:"), Qt::CaseInsensitive))
    return zarizo::tr().mail_forward();
  if (subject.startsWith(QLatin1String("Re:"), Qt::CaseInsensitive) && !values.to.empty()) {
    const MailComposeUser &to = values.to.front();
    return zarizo::tr().mail_reply_to(to.name.isEmpty() ? to.address : to.name);
  }
  return std::nullopt;
}
} // namespace

MailEditValues draftValuesOf(const MailEntity &mail, bool fromDraftBanner) {
  const auto user = [](const MailUserEntity &u) {
    return MailComposeUser{u.address, u.name.value_or(QString())};
  };
  MailEditValues values;
  if (const std::optional<MailUserEntity> from = mail.from())
    values.from = user(*from);
  // What the window saved, when the record still carries it: the MIME
  // headers drop a recipient that is no address.
  const std::optional<MailDraftRecipients> &typed = mail.draftRecipients();
  for (const MailUserEntity &u : typed ? typed->to : mail.to())
    values.to.push_back(user(u));
  for (const MailUserEntity &u : typed ? typed->cc : mail.cc())
    values.cc.push_back(user(u));
  for (const MailUserEntity &u : typed ? typed->bcc : mail.bcc())
    values.bcc.push_back(user(u));
  values.subject = mail.draftSubject() ? mail.draftSubject() : mail.subject();
  values.viewTitle = draftTitleOf(mail, values);
  values.bodyHtml = mail.draftHtml() ? mail.draftHtml() : mail.html();
  // The bytes the record carries (a Graph draft holds them); a file whose
  // bytes were never fetched goes in empty.
  const auto bytesOf = [&mail](const MailFileEntity &file) -> QByteArray {
    if (file.data)
      return *file.data;
    if (mail.msMessage() && mail.msMessage()->attachments)
      for (const GraphFileAttachment &a : *mail.msMessage()->attachments)
        if (a.id.value_or(QString()) == file.id && a.contentBytes)
          return QByteArray::fromBase64(a.contentBytes->toLatin1());
    return {};
  };
  for (const MailFileEntity &file : mail.getAttachments())
    values.attachments.push_back(MailComposeFile{file.id, file.name, file.cid, file.mimeType, bytesOf(file)});
  values.prevMessageId = mail.id();
  values.threadId = mail.threadId();
  // A reply's draft carries the mail it answers in its headers: without
  // them the reply, once sent, would start a thread of its own at the
  // recipient's.
  if (mail.gmailMessage() && mail.gmailMessage()->payload && mail.gmailMessage()->payload->headers)
    for (const GmailHeader &h : *mail.gmailMessage()->payload->headers) {
      const QString name = h.name.value_or(QString()).toLower();
      const QString value = h.value.value_or(QString()).trimmed();
      if (name == QLatin1String("in-reply-to") && !value.isEmpty())
        values.inReplyTo = value;
      else if (name == QLatin1String("references"))
        values.references = value.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    }
  values.draftId = mail.draftId();
  values.fromDraftBanner = fromDraftBanner;
  return values;
}

void openDraft(const MailEntity &mail, bool fromDraftBanner) {
  if (!mail.draftId() || mail.draftId()->isEmpty())
    return;
  if (const auto &show = mailActionServices().showCompose)
    show(draftValuesOf(mail, fromDraftBanner));
  removeDraftFromPreview(mail);
}

QCoro::Task<void> deleteAll(QString labelId) {
  MailListController *list = mailActionServices().mailList();
  const std::optional<QString> account = list ? MailListController::email() : std::nullopt;
  const bool done = co_await remote([&](MailListController &c) { return c.deleteAllMailsInLabel(labelId); });
  if (!done) {
    // The lists came back; the open drafts and counters never left.
    mailActionServices().showToast(QString::fromLatin1(deleteAllFailedToast), QString(), {}, true);
    co_return;
  }
  if (labelId == QLatin1String("DRAFT"))
    if (MailDraftListController *drafts = mailActionServices().drafts())
      drafts->clear();
  counters([&](auto &l) { return l.clearLabel(account, labelId); });
}

} // namespace MailAction

} // namespace zarizo
