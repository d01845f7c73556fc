#pragma once

// The one provider-neutral record of a mail: a Gmail message or a Graph
// message with the rest of its thread, the account holding it and the page
// it came with. Display values are computed from the wrapped messages on
// every call, except the date: its header is parsed once when the record is
// made, since lists sort thousands of records by it. A record is one
// immutable shared object and equals only itself.

#include "features/common/domain/entity_types.h"
#include "features/mail/domain/gmail_message.h"
#include "features/mail/domain/outlook_mail_message.h"
#include "platform/mime/mime_message.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace zarizo {

struct MailUserEntity {
  QString address;
  std::optional<QString> name;
  std::optional<MailEntityType> type;
  MailUserEntity copyWith() const { return *this; }
  bool operator==(const MailUserEntity &) const = default;
};

// The recipients as the compose window held them: a MIME header keeps only
// what reads as an address, and a draft reopened must show all that was typed.
struct MailDraftRecipients {
  QList<MailUserEntity> to, cc, bcc;
  bool operator==(const MailDraftRecipients &) const = default;
};

// One attachment or inline part; data only once the bytes were fetched.
struct MailFileEntity {
  std::optional<QByteArray> data;
  QString name;
  QString id;
  QString cid;
  QString mimeType;
  Json toJson() const;
  bool operator==(const MailFileEntity &) const = default;
};

// The mail an outgoing one answers, by its provider id.
struct MailAnswer {
  QString messageId;
  MailAnswerKind kind = MailAnswerKind::reply;
  bool operator==(const MailAnswer &) const = default;
};

// The e-mail addresses in a text, in order.
QStringList extractEmailsFromString(const QString &text);

struct MailEntityFields {
  std::optional<GmailMessage> gmailMessage{};
  std::optional<QList<GmailMessage>> gmailThreads{};
  std::optional<OutlookMailMessage> msMessage{};
  std::optional<QList<OutlookMailMessage>> msThreads{};
  std::optional<QString> pageToken{};
  std::optional<QString> draftId{};
  MailEntityType type = MailEntityType::google;
  QString hostEmail{};
  // An outgoing mail's answered mail: kept with it in the outbox.
  std::optional<MailAnswer> answers{};
  // Local only: never written to JSON.
  std::optional<QString> draftSubject{};
  std::optional<QString> draftHtml{};
  std::optional<MailDraftRecipients> draftRecipients{};
  std::optional<QString> draftTitle{};
  std::optional<QDateTime> localUpdatedAt{};
};

class MailEntity;

// While signed out, sample mails move towards the present but never past it;
// a time stamped in this run (a mail sent or saved) stays where it is.
// Sign-in state, offset and now are read once, so a whole list is shifted
// against the same instant.
class MailDateShift {
public:
  static MailDateShift current();
  std::optional<QDateTime> apply(std::optional<QDateTime> time) const;
  std::optional<qint64> applyMSecs(std::optional<qint64> msecsSinceEpoch) const;
  bool active() const { return active_; }
  qint64 offsetMs() const { return active_ ? offsetMs_ : 0; }
  qint64 nowMs() const { return nowMs_; }
  // The same shift with "now" at ms (a list kept between changes caps its
  // dates at one instant until a date passes it).
  MailDateShift cappedAt(qint64 ms) const;

private:
  bool active_ = false;
  qint64 offsetMs_ = 0;
  qint64 stampedSinceMs_ = 0;
  QDateTime now_;
  qint64 nowMs_ = 0;
};

// What the composer hands over when it saves, sends or discards a mail.
struct ComposedMail {
  std::optional<QString> draftId{};
  MailUserEntity account{};
  MailEntityType type = MailEntityType::google;
  std::optional<QString> messageId{};
  std::optional<MimeMessage> mime{};
  QString subject{}; // as typed
  std::optional<QString> threadId{};
  std::optional<MailAnswer> answers{};
  std::optional<QString> draftHtml{};
  std::optional<MailDraftRecipients> draftRecipients{};
  // The window's title ("Reply to Ann"), for a draft opened again.
  std::optional<QString> title{};
};

struct MailEntityChanges {
  std::optional<QStringList> labelIds{};
  std::optional<QList<MailEntity>> threads{};
  std::optional<QString> draftId{};
  std::optional<QDateTime> localUpdatedAt{};
};

class MailEntity {
  // The fields with their parsed dates, before any signed-out shift.
  struct Record : MailEntityFields {
    explicit Record(MailEntityFields fields);
    // One message's times: a Gmail mail's Received time is never shifted,
    // its Date (or a Graph message's receivedDateTime) is. The instants are
    // the same times: a local QDateTime consults the time zone on every
    // comparison, too slow for sorting long lists.
    struct Dates {
      std::optional<QDateTime> received;
      std::optional<QDateTime> own;
      std::optional<qint64> receivedMs;
      std::optional<qint64> ownMs;
      // The message's place in the thread list (-1: the mail itself).
      qsizetype index = -1;
    };
    Dates self;
    // The thread's other messages that may stand for it in a list: see
    // MailEntity::latest().
    std::vector<Dates> others;
    // Hashes of id() and threadId() (0 when there is none), so lists can
    // match thousands of records by id without hashing their texts again.
    std::size_t idHash = 0;
    std::size_t threadHash = 0;
  };

public:
  explicit MailEntity(MailEntityFields fields);
  // A Gmail record carries the MIME text as its raw message; a Graph record
  // a Graph message made from the MIME message.
  static MailEntity fromComposed(const ComposedMail &mail);

  const MailEntityFields &fields() const { return *d_; }
  MailEntityType type() const { return d_->type; }
  const QString &hostEmail() const { return d_->hostEmail; }
  const std::optional<GmailMessage> &gmailMessage() const { return d_->gmailMessage; }
  const std::optional<QList<GmailMessage>> &gmailThreads() const { return d_->gmailThreads; }
  const std::optional<OutlookMailMessage> &msMessage() const { return d_->msMessage; }
  const std::optional<QList<OutlookMailMessage>> &msThreads() const { return d_->msThreads; }
  const std::optional<QString> &pageToken() const { return d_->pageToken; }
  const std::optional<QString> &draftId() const { return d_->draftId; }
  const std::optional<QString> &draftSubject() const { return d_->draftSubject; }
  const std::optional<QString> &draftTitle() const { return d_->draftTitle; }
  const std::optional<MailAnswer> &answers() const { return d_->answers; }
  const std::optional<QString> &draftHtml() const { return d_->draftHtml; }
  const std::optional<MailDraftRecipients> &draftRecipients() const { return d_->draftRecipients; }
  const std::optional<QDateTime> &localUpdatedAt() const { return d_->localUpdatedAt; }

  // Always all eight keys, unset ones as null.
  Json toJson() const;
  // Throws JsonFormatError when "hostEmail" is no text or a nested object
  // has the wrong shape.
  static MailEntity fromJson(const JsonView &json);
  MailEntity copyWith(const MailEntityChanges &changes) const;

  std::optional<QStringList> labelIds() const;
  std::optional<QList<MailEntity>> threads() const;
  std::optional<QString> id() const;
  std::optional<QString> threadId() const;
  std::optional<QString> uniqueId() const;
  std::size_t idHash() const { return d_->idHash; }
  std::size_t threadIdHash() const { return d_->threadHash; }
  // Whether the message itself has the label (labelIds() without a copy).
  bool hasLabel(const QString &label) const;

  // Headers, addresses and dates.
  std::optional<MailUserEntity> from() const;
  QList<MailUserEntity> to() const;
  QList<MailUserEntity> cc() const;
  QList<MailUserEntity> bcc() const;
  QList<MailUserEntity> threadFrom() const;
  std::optional<QString> subject() const;
  std::optional<QDateTime> date() const { return date(MailDateShift::current()); }
  std::optional<QDateTime> date(const MailDateShift &shift) const;
  std::optional<QDateTime> threadLastDate() const { return threadLastDate(MailDateShift::current()); }
  std::optional<QDateTime> threadLastDate(const MailDateShift &shift) const;
  // threadLastDate as an instant, for sorting.
  std::optional<qint64> threadLastMSecs(const MailDateShift &shift) const;
  // The message of the thread a list row shows, by time and preview: the
  // newest one, so a reply (the user's own too) puts its time and text on
  // the conversation's row as it moves the row up. A draft waiting in the
  // thread is not mail that came or went, and a message in Trash or Spam
  // speaks for the thread only when this mail is there too; a draft row
  // stands for itself. Without a thread, the mail itself.
  MailEntity latest() const;
  std::optional<QDateTime> threadLastDateIncludeSelf() const { return threadLastDate(); }
  std::optional<QDateTime> threadLastDateIncludeSelf(const MailDateShift &shift) const {
    return threadLastDate(shift);
  }
  std::optional<QString> timezone() const;
  // The list-row and thread-view texts, in local time (Graph's UTC times
  // are turned into local time before they are compared with today). The
  // row shows threadLastDate, the time the list is ordered by: the time of
  // latest().
  std::optional<QString> getDateString(const QDateTime &now = QDateTime::currentDateTime()) const;
  QString threadDateString(const QDateTime &now = QDateTime::currentDateTime()) const;

  // Body, flags and attachments.
  std::optional<QString> html() const;
  std::optional<QString> snippet() const;
  bool isSent() const;
  bool isTrash() const;
  bool isSpam() const;
  bool isDraft() const;
  bool isPinned() const;
  bool isUnread() const;
  bool isArchive() const;
  QString link() const;
  QList<MailFileEntity> getAttachments() const;

  // Identity: the same object.
  bool operator==(const MailEntity &other) const { return d_ == other.d_; }

private:
  bool ownHasLabel(const QString &label) const;
  bool threadHasLabel(const QString &label) const;
  std::shared_ptr<const Record> d_;
};

// The text collected from sibling parts and the attachments found in them.
QString addParts(const QList<GmailMessagePart> &parts);
void addAttachments(const QList<GmailMessagePart> &parts, QList<MailFileEntity> &out);

// One page of one account's list for one label.
struct MailFetchResultEntity {
  QList<MailEntity> messages;
  bool hasMore = false;
  std::optional<QString> nextPageToken;
  std::optional<bool> hasRecent;
  std::optional<bool> isRateLimited;

  Json toJson() const;
  static MailFetchResultEntity fromJson(const JsonView &json);
  bool operator==(const MailFetchResultEntity &) const = default;
};
std::size_t qHash(const MailFetchResultEntity &page, std::size_t seed = 0);

// What one tab has selected in mail. The thread list compares by identity.
struct MailSelectedEntity {
  QString labelId = QStringLiteral("INBOX");
  std::optional<QString> email{};
  std::optional<QString> threadId{};
  std::optional<QString> hostEmail{};
  std::optional<MailEntityType> type{};
  std::shared_ptr<const QList<MailEntity>> threads{};
  bool operator==(const MailSelectedEntity &) const = default;
};

} // namespace zarizo
