#pragma once

#include "features/mail/domain/mail_datasource.h"
#include "platform/state/notifier.h"
#include "platform/state/provider_container.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

namespace zarizo {

// The mailbox shown while nobody is signed in, read from the bundled
// assets under "assets/mock/mail/". Missing or broken files give fewer
// mails, never an error.

// What a signed-out run did to the sample mailbox. Nothing is written
// anywhere, but a mail archived, trashed or deleted stays so for as long as
// nobody signs in, whichever list or thread view shows it next. Label edits
// act on the messages given, as the accounts' own lists do; deleting acts on
// whole threads.
class SampleMailEdits {
public:
  void addLabels(const QList<MailEntity> &mails, const QStringList &labels);
  void removeLabels(const QList<MailEntity> &mails, const QStringList &labels);
  void removeThreads(const QList<MailEntity> &mails);
  // A sample draft, or one saved this run, that the compose window discarded.
  void discardDraft(const MailEntity &draft);
  // A draft the compose window saved (closed, put aside or saved as it went):
  // listed under Drafts of its account for the run, as saved last, dated at.
  void saveDraft(const MailEntity &draft, const QDateTime &at);
  // The drafts saved this run for the account, newest first, each as a row
  // of its own that opens in the compose window.
  QList<MailEntity> savedDrafts(const QString &hostEmail) const;

  // A mail sent this run: listed under Sent of its account, in the thread
  // it answers (its own thread when new), dated at. Gives the listed record.
  MailEntity recordSent(const MailEntity &mail, const QDateTime &at);
  // The mails sent this run that start threads of their own, newest first.
  QList<MailEntity> sentThreads(const QString &hostEmail) const;

  // The thread's messages as the run left them: none once deleted.
  QList<MailEntity> applied(const QString &hostEmail, const QString &threadId,
                            const QList<MailEntity> &messages) const;
  // Whether the message, with these labels, is listed under labelId.
  bool listedUnder(const MailEntity &message, const QStringList &labels, const QString &labelId) const;

  // Counts the changes that move mail between folders (not the drafts):
  // the views built from the sample mailbox elsewhere listen to it.
  Notifier<int> &moves() { return moves_; }

private:
  void set(const QList<MailEntity> &mails, const QStringList &labels, bool on);
  // Per message and label: added (true) or taken away (false). A label
  // without an entry is as the assets file it.
  QHash<QString, QHash<QString, bool>> labels_;
  QSet<QString> removed_;
  QSet<QString> discarded_;
  // By draft id, the last save first.
  QList<MailEntity> saved_;
  // In the order sent.
  QList<MailEntity> sent_;
  Notifier<int> moves_{0};
};

// One per signed-out state: a sign-in replaces it with the container.
extern const Provider<SampleMailEdits> sampleMailEditsProvider;

// One page per sample account for the label: per thread (Gmail) or
// conversation (Outlook) the last mail carrying the label, with the whole
// thread attached; both pages without more to load. With edits, as the run
// left the mailbox.
MailPageMap sampleMailPages(const QString &labelId, const SampleMailEdits *edits = nullptr);

// Per sample account, how many of its messages carry the label and how
// many of those are unread, as the assets file them.
struct SampleMailCount {
  int total = 0;
  int unread = 0;
};
QMap<QString, SampleMailCount> sampleMailCounts(const QString &labelId);

// The threads of sampleMailPages whose mails hold every word of the query
// (subject, text, names and addresses; any letter case).
MailPageMap sampleMailSearch(const QString &labelId, const QString &query,
                             const SampleMailEdits *edits = nullptr);

// The messages of one sample thread (a Gmail thread id or an Outlook
// conversation id), for hostEmail; none for an unknown id.
QList<MailEntity> sampleThread(MailEntityType type, const QString &threadId, const QString &hostEmail,
                               const SampleMailEdits *edits = nullptr);

// The bytes of sample attachments by attachment id, from the bundled
// "assets/mock/mail/attachments/" + id; an id without a file is left out.
QMap<QString, std::optional<QByteArray>> sampleAttachments(const QStringList &attachmentIds);

// The common label ids a sample Graph message is filed under, from its
// folder, read state and flag.
QStringList sampleOutlookLabels(const OutlookMailMessage &message);

} // namespace zarizo
