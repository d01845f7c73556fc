#pragma once

#include "features/mail/domain/mail_datasource.h"
#include "platform/state/provider_container.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

namespace zarizo {

// The mailbox shown while nobody is signed in, read from the bundled
// assets under "assets/mock/mail/". Missing or broken files give fewer
// mails, never an error.

// What a signed-out run did to the sample mailbox. Nothing is written
// anywhere, but a thread archived, trashed or deleted stays so for as long as
// nobody signs in, whichever list or thread view shows it next. Edits act on
// whole threads, as the accounts do.
class SampleMailEdits {
public:
  void addLabels(const QList<MailEntity> &mails, const QStringList &labels);
  void removeLabels(const QList<MailEntity> &mails, const QStringList &labels);
  void removeThreads(const QList<MailEntity> &mails);

  // The thread's messages as the run left them: none once deleted.
  QList<MailEntity> applied(const QString &hostEmail, const QString &threadId,
                            const QList<MailEntity> &messages) const;
  // Whether a message of that thread, with these labels, is listed under labelId.
  bool listedUnder(const QString &hostEmail, const QString &threadId, const QStringList &labels,
                   const QString &labelId) const;

private:
  void set(const QList<MailEntity> &mails, const QStringList &labels, bool on);
  // Per thread and label: added to every message (true) or taken from every
  // message (false). A label without an entry is as the assets file it.
  QHash<QString, QHash<QString, bool>> labels_;
  QSet<QString> removed_;
};

// One per signed-out state: a sign-in replaces it with the container.
extern const Provider<SampleMailEdits> sampleMailEditsProvider;

// One page per sample account for the label: per thread (Gmail) or
// conversation (Outlook) the last mail carrying the label, with the whole
// thread attached; both pages without more to load. With edits, as the run
// left the mailbox.
MailPageMap sampleMailPages(const QString &labelId, const SampleMailEdits *edits = nullptr);

// The messages of one sample thread (a Gmail thread id or an Outlook
// conversation id), for hostEmail; none for an unknown id.
QList<MailEntity> sampleThread(MailEntityType type, const QString &threadId, const QString &hostEmail,
                               const SampleMailEdits *edits = nullptr);

// The common label ids a sample Graph message is filed under, from its
// folder, read state and flag.
QStringList sampleOutlookLabels(const OutlookMailMessage &message);

} // namespace zarizo
