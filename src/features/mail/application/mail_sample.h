#pragma once

#include "features/mail/domain/mail_datasource.h"

#include <QList>
#include <QString>

namespace zarizo {

// The mailbox shown while nobody is signed in, read from the bundled
// assets under "assets/mock/mail/". Missing or broken files give fewer
// mails, never an error.

// One page per sample account for the label: per thread (Gmail) or
// conversation (Outlook) the last mail carrying the label, with the whole
// thread attached; both pages without more to load.
MailPageMap sampleMailPages(const QString &labelId);

// The messages of one sample thread (a Gmail thread id or an Outlook
// conversation id), for hostEmail; none for an unknown id.
QList<MailEntity> sampleThread(MailEntityType type, const QString &threadId, const QString &hostEmail);

// The common label ids a sample Graph message is filed under, from its
// folder, read state and flag.
QStringList sampleOutlookLabels(const OutlookMailMessage &message);

} // namespace zarizo
