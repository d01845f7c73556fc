#pragma once

#include "features/common/domain/datasource_type.h"
#include "features/mail/domain/mail_datasource.h"
#include "platform/result/result.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>

#include <map>
#include <memory>
#include <vector>

namespace zarizo {

// The one door between the mail controllers and the mail sources: picks the
// source by the mails' kind or the account's provider, or asks every remote
// source and joins their answers (a later source's entry for an address
// replaces an earlier one). Every operation but the four cache ones answers
// a Failure or the value; its failures pass through one catch that logs and
// files them.
class MailRepository {
public:
  using Sources = std::map<DatasourceType, std::shared_ptr<MailDatasource>>;
  explicit MailRepository(Sources sources);

  std::vector<DatasourceType> remoteDatasourceTypes() const;
  std::shared_ptr<MailDatasource> datasource(DatasourceType type) const;

  // fetchLocal: the cache alone; an account address: that account's source;
  // else every remote source.
  QCoro::Task<Result<MailPageMap>> fetchMailsForLabel(MailListQuery query, bool fetchLocal = false);
  QCoro::Task<Result<MailLabelMap>> fetchLabels(LocalPrefEntity pref, bool fetchLocal = false);
  QCoro::Task<Result<QList<MailEntity>>> fetchThreads(std::optional<QString> email,
                                                      std::optional<QString> labelId, LocalPrefEntity pref,
                                                      QString threadId, MailEntityType type);
  QCoro::Task<Result<QMap<QString, std::optional<QByteArray>>>>
  fetchAttachments(QStringList attachmentIds, QString email, QString messageId, LocalPrefEntity pref,
                   MailEntityType type);
  QCoro::Task<Result<MailEntity>> send(MailEntity mail, LocalPrefEntity pref);
  QCoro::Task<Result<bool>> hasMessageWithId(MailEntityType type, QString hostEmail,
                                             QString internetMessageId, LocalPrefEntity pref);
  QCoro::Task<Result<MailEntity>> draft(MailEntity mail, LocalPrefEntity pref);
  QCoro::Task<Result<bool>> undraft(MailEntity mail, LocalPrefEntity pref);

  // Grouped by kind, one call per kind, all started before any is awaited.
  QCoro::Task<Result<Unit>> change(MailChange change, QList<MailEntity> mails, LocalPrefEntity pref);
  QCoro::Task<Result<bool>> deleteMails(QList<MailEntity> mails, LocalPrefEntity pref);
  // Every message of the label, in every account, or only in `email`'s.
  QCoro::Task<Result<bool>> deleteAllMailsInLabel(QString labelId, LocalPrefEntity pref,
                                                  std::optional<QString> email = std::nullopt);
  QCoro::Task<Result<QStringList>> fetchSignature(LocalPrefEntity pref);
  QCoro::Task<Result<OAuthEntity>> integrate(OAuthType type);
  QCoro::Task<Result<QMap<QString, QString>>> attachMailChangeListener(LocalPrefEntity pref);

  // The local cache: its errors reach the caller as they are.
  QCoro::Task<Result<Unit>> cacheMailsForLabel(std::optional<QString> email, QString labelId,
                                               MailPageMap pages);
  QCoro::Task<Result<Unit>> cacheLabels(MailLabelMap labels);
  QCoro::Task<Result<Unit>> cacheMultipleMailListsLocally(QMap<QString, MailPageMap> lists);
  QCoro::Task<Result<QMap<QString, MailPageMap>>> fetchMultipleMailListsLocally(QStringList listKeys);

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
  QCoro::Task<Result<Unit>> untrash(QList<MailEntity> mails, LocalPrefEntity pref) {
    return change(MailChange::untrash, std::move(mails), std::move(pref));
  }
  QCoro::Task<Result<Unit>> spam(QList<MailEntity> mails, LocalPrefEntity pref) {
    return change(MailChange::spam, std::move(mails), std::move(pref));
  }
  QCoro::Task<Result<Unit>> unspam(QList<MailEntity> mails, LocalPrefEntity pref) {
    return change(MailChange::unspam, std::move(mails), std::move(pref));
  }
  QCoro::Task<Result<Unit>> archive(QList<MailEntity> mails, LocalPrefEntity pref) {
    return change(MailChange::archive, std::move(mails), std::move(pref));
  }
  QCoro::Task<Result<Unit>> unarchive(QList<MailEntity> mails, LocalPrefEntity pref) {
    return change(MailChange::unarchive, std::move(mails), std::move(pref));
  }

private:
  std::shared_ptr<MailDatasource> remoteOf(MailEntityType type) const;
  std::shared_ptr<MailDatasource> local() const;
  Sources sources_;
};

struct MailApiAccess;
extern const Provider<MailApiAccess> mailApiAccessProvider;
extern const Provider<MailDatasource> googleMailDatasourceProvider;
extern const Provider<MailDatasource> microsoftMailDatasourceProvider;
extern const Provider<MailDatasource> dbMailDatasourceProvider;
extern const Provider<MailRepository> mailRepositoryProvider;

} // namespace zarizo
