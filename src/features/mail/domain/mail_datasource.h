#pragma once

// What every mail source (Gmail, Graph, the local cache) answers to.
// Failures come back as values; the repository turns them into the one
// reported failure of its operation.

#include "features/auth/domain/user_entity.h"
#include "features/mail/domain/mail_entity.h"
#include "features/mail/domain/mail_label_entity.h"
#include "features/preference/domain/local_pref_entity.h"
#include "features/preference/domain/o_auth_entity.h"
#include "platform/result/result.h"

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace zarizo {

// Account e-mail -> its labels, and account e-mail -> one page.
using MailLabelMap = QMap<QString, QList<MailLabelEntity>>;
using MailPageMap = QMap<QString, MailFetchResultEntity>;
// Account e-mail -> the next-page token of that account (none: its paging ended).
using MailPageTokens = QMap<QString, std::optional<QString>>;

// The arguments of one list read.
struct MailListQuery {
  std::optional<QString> email; // only this account
  std::optional<QDateTime> endDate;
  bool isInbox = false;
  std::optional<QString> labelId;
  std::optional<MailPageTokens> pageToken;
  LocalPrefEntity pref;
  std::optional<QString> q;
  std::optional<QDateTime> startDate;
  UserEntity user;
};

// The label changes every remote source makes.
enum class MailChange { read, unread, star, unstar, trash, untrash, spam, unspam, archive, unarchive };
QString mailChangeName(MailChange change);

class MailDatasource {
public:
  virtual ~MailDatasource() = default;

  virtual QCoro::Task<Result<MailLabelMap>> fetchLabelLists(LocalPrefEntity pref);
  virtual QCoro::Task<Result<MailPageMap>> fetchMailLists(MailListQuery query);
  virtual QCoro::Task<Result<QList<MailEntity>>> fetchThreads(std::optional<QString> hostEmail,
                                                              std::optional<QString> labelId,
                                                              LocalPrefEntity pref, QString threadId);
  virtual QCoro::Task<Result<QMap<QString, std::optional<QByteArray>>>>
  getAttachments(QStringList attachmentIds, QString hostEmail, QString messageId, LocalPrefEntity pref);
  virtual QCoro::Task<Result<QStringList>> fetchSignature(LocalPrefEntity pref);
  virtual QCoro::Task<Result<std::optional<OAuthEntity>>> integrate();

  // Accounts in turn; the first refusal ends the call with its failure.
  virtual QCoro::Task<Result<Unit>> change(MailChange change, QList<MailEntity> mails, LocalPrefEntity pref);
  // Deleted for ever; true when mails of at least one account went.
  virtual QCoro::Task<Result<bool>> deleteMails(QList<MailEntity> mails, LocalPrefEntity pref);
  virtual QCoro::Task<Result<std::optional<MailEntity>>> send(MailEntity mail, LocalPrefEntity pref);
  // Whether hostEmail's mailbox holds a message with this Message-ID header
  // (so a send interrupted by a quit is not made twice).
  virtual QCoro::Task<Result<bool>> hasMessageWithId(QString hostEmail, QString internetMessageId,
                                                     LocalPrefEntity pref);
  virtual QCoro::Task<Result<std::optional<MailEntity>>> draft(MailEntity mail, LocalPrefEntity pref);
  virtual QCoro::Task<Result<bool>> undraft(MailEntity mail, LocalPrefEntity pref);
  // Every message of the label, in every account of the source or only in
  // `email`'s.
  virtual QCoro::Task<Result<Unit>> deleteLabels(QString labelId, LocalPrefEntity pref,
                                                 std::optional<QString> email = std::nullopt);
  virtual QCoro::Task<Result<QMap<QString, QString>>> attachMailChangeListener(LocalPrefEntity pref);
  virtual QCoro::Task<Result<Unit>> detachMailChangeListener(LocalPrefEntity pref);

  // The local cache only.
  virtual QCoro::Task<Result<Unit>> cacheLabels(MailLabelMap labels);
  virtual QCoro::Task<Result<Unit>> cacheMailLists(std::optional<QString> email, QString labelId,
                                                   MailPageMap pages);
  virtual QCoro::Task<Result<Unit>> cacheMultipleMailListsLocally(QMap<QString, MailPageMap> lists);
  virtual QCoro::Task<Result<QMap<QString, MailPageMap>>> fetchMultipleMailListsLocally(QStringList listKeys);

  QCoro::Task<Result<Unit>> read(QList<MailEntity> mails, LocalPrefEntity pref) {
    return change(MailChange::read, std::move(mails), std::move(pref));
  }
  QCoro::Task<Result<Unit>> unread(QList<MailEntity> mails, LocalPrefEntity pref) {
    return change(MailChange::unread, std::move(mails), std::move(pref));
  }
  QCoro::Task<Result<Unit>> star(QList<MailEntity> mails, LocalPrefEntity pref) {
    return change(MailChange::star, std::move(mails), std::move(pref));
  }
  QCoro::Task<Result<Unit>> unstar(QList<MailEntity> mails, LocalPrefEntity pref) {
    return change(MailChange::unstar, std::move(mails), std::move(pref));
  }
  QCoro::Task<Result<Unit>> trash(QList<MailEntity> mails, LocalPrefEntity pref) {
    return change(MailChange::trash, std::move(mails), std::move(pref));
  }
  QCoro::Task<Result<Unit>> archive(QList<MailEntity> mails, LocalPrefEntity pref) {
    return change(MailChange::archive, std::move(mails), std::move(pref));
  }
  QCoro::Task<Result<Unit>> spam(QList<MailEntity> mails, LocalPrefEntity pref) {
    return change(MailChange::spam, std::move(mails), std::move(pref));
  }
};

// The label lists the label list last published, by account, for the
// whole process (empty until the first load). The Graph source turns label
// ids into folders through it. Main thread only.
MailLabelMap publishedMailLabels();
void publishMailLabels(MailLabelMap labels);

// The accounts of one provider among the mail accounts, in stored order.
QList<OAuthEntity> mailAccountsOf(const LocalPrefEntity &pref, OAuthType type);
// The mails of one account, in their order.
QList<MailEntity> mailsOfAccount(const QList<MailEntity> &mails, const QString &email);
// The label ids a list asks one account for (nullopt: skip the account).
// Gmail lists "UNREAD" inside the inbox; Graph keeps it as it came.
std::optional<QStringList> mailListLabelIds(const MailListQuery &query, const QString &accountEmail);

} // namespace zarizo
