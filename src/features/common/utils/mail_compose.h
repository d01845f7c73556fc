#pragma once

#include "features/common/domain/entity_types.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace zarizo {

// An address owner as the composer shows it.
struct MailComposeUser {
  QString address;
  QString name;
  bool operator==(const MailComposeUser &) const = default;
};

// One attachment; cid is the content id by which the HTML refers to it.
struct MailComposeFile {
  QString id;
  QString name;
  QString cid;
  QString mimeType;
  QByteArray data;
  bool operator==(const MailComposeFile &) const = default;
};

// What the compose shortcuts read of a mail.
struct MailComposeSource {
  QString hostEmail; // the address of the account the mail belongs to
  std::optional<MailComposeUser> from;
  std::vector<MailComposeUser> to, cc, bcc;
  std::optional<QString> subject;
  std::optional<QString> html;
  std::optional<QDateTime> date; // local time
  std::vector<MailComposeFile> attachments;
  QString messageId; // the provider's message id
  std::optional<QString> threadId;
  std::optional<QString> draftId;
  // Its Message-ID header and the References it carried, for the answer's
  // threading headers.
  std::optional<QString> headerMessageId;
  QStringList references;
};

// The values the composer opens with.
struct MailEditValues {
  std::optional<QString> viewTitle;
  std::optional<MailComposeUser> from;
  std::vector<MailComposeUser> to, cc, bcc;
  std::optional<QString> subject;
  std::optional<QString> bodyHtml;
  std::vector<MailComposeFile> attachments;
  std::optional<QString> prevMessageId;
  std::optional<QString> threadId;
  std::optional<QString> draftId;
  // The threading headers of an answer (In-Reply-To and References).
  std::optional<QString> inReplyTo;
  QStringList references;
  // Set on a reply, reply all or forward: prevMessageId is the mail it
  // answers.
  std::optional<MailAnswerKind> answerKind;
  bool fromDraftBanner = false;
  // Content given back to the window (an Undo): kept as a draft when the
  // window closes, changed or not.
  bool restored = false;
  bool operator==(const MailEditValues &) const = default;
};

namespace Utils {

// "Re: " before the subject, unless it already starts with a reply prefix.
QString replySubject(const std::optional<QString> &subject);
QString forwardSubject(const std::optional<QString> &subject);

// The quoted part of a reply and of a forward. Every value written into the
// markup is escaped, and the quoted body is sanitized.
QString replyQuoteHtml(const MailComposeSource &mail);
QString forwardQuoteHtml(const MailComposeSource &mail);

MailEditValues replyMailValues(const MailComposeSource &mail, const MailComposeUser &me);
MailEditValues replyAllMailValues(const MailComposeSource &mail, const MailComposeUser &me);
MailEditValues forwardMailValues(const MailComposeSource &mail, const MailComposeUser &me);

// Open the composer with those values.
void replyMail(const MailComposeSource &mail, const MailComposeUser &me);
void replyAllMail(const MailComposeSource &mail, const MailComposeUser &me);
void forwardMail(const MailComposeSource &mail, const MailComposeUser &me);

// The mail screens show and close the one compose window; until they
// register, showing only logs.
void showMailEditScreen(const MailEditValues &values);
void closeMailEditScreen();
void setMailEditScreenHost(std::function<void(const MailEditValues &)> show, std::function<void()> close);

} // namespace Utils
} // namespace zarizo
