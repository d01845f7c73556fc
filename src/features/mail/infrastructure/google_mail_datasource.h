#pragma once

#include "features/common/api/provider_batch_client.h"
#include "features/common/api/query_encoding.h"
#include "features/mail/domain/gmail_history.h"
#include "features/mail/domain/mail_datasource.h"
#include "features/mail/infrastructure/mail_api_access.h"

#include <QStringList>

#include <vector>

namespace zarizo {

// The Gmail API v1 side of the mail sources.
class GoogleMailDatasource : public MailDatasource {
public:
  explicit GoogleMailDatasource(MailApiAccess access);

  static const QStringList &scopes();
  static constexpr int pageSize = 40;
  static constexpr int idPageSize = 500;
  // Gmail refuses batchModify and batchDelete with more ids than this.
  static constexpr int maxIdsPerCall = 1000;

  QCoro::Task<Result<MailLabelMap>> fetchLabelLists(LocalPrefEntity pref) override;
  QCoro::Task<Result<QList<MailLabelEntity>>> fetchLabelForOAuth(OAuthEntity account);
  QCoro::Task<Result<MailPageMap>> fetchMailLists(MailListQuery query) override;
  // One account's page. A failed thread list or batch is the rate-limited
  // page, never an error; the drafts page and the token fail the call.
  QCoro::Task<Result<MailFetchResultEntity>> fetchMailListsForOAuth(MailListQuery query, QStringList labelIds,
                                                                    OAuthEntity account);
  QCoro::Task<Result<QList<MailEntity>>> fetchThreads(std::optional<QString> hostEmail,
                                                      std::optional<QString> labelId, LocalPrefEntity pref,
                                                      QString threadId) override;
  QCoro::Task<Result<QMap<QString, std::optional<QByteArray>>>> getAttachments(QStringList attachmentIds,
                                                                               QString hostEmail,
                                                                               QString messageId,
                                                                               LocalPrefEntity pref) override;
  QCoro::Task<Result<QStringList>> fetchSignature(LocalPrefEntity pref) override;
  QCoro::Task<Result<std::optional<OAuthEntity>>> integrate() override;

  QCoro::Task<Result<Unit>> change(MailChange change, QList<MailEntity> mails, LocalPrefEntity pref) override;
  QCoro::Task<Result<bool>> deleteMails(QList<MailEntity> mails, LocalPrefEntity pref) override;
  QCoro::Task<Result<std::optional<MailEntity>>> send(MailEntity mail, LocalPrefEntity pref) override;
  QCoro::Task<Result<bool>> hasMessageWithId(QString hostEmail, QString internetMessageId,
                                             LocalPrefEntity pref) override;
  QCoro::Task<Result<std::optional<MailEntity>>> draft(MailEntity mail, LocalPrefEntity pref) override;
  QCoro::Task<Result<bool>> undraft(MailEntity mail, LocalPrefEntity pref) override;
  QCoro::Task<Result<Unit>> deleteLabels(QString labelId, LocalPrefEntity pref,
                                         std::optional<QString> email = std::nullopt) override;
  QCoro::Task<Result<QMap<QString, QString>>> attachMailChangeListener(LocalPrefEntity pref) override;
  QCoro::Task<Result<Unit>> detachMailChangeListener(LocalPrefEntity pref) override;

  // The mailbox's history after startHistoryId, every page joined, in the
  // provider's order.
  QCoro::Task<Result<QList<GmailHistoryRecord>>> fetchHistories(OAuthEntity account, QString startHistoryId);
  static constexpr int historyPageSize = 1000;
  // The id of the draft whose message has this Message-ID header, if any.
  QCoro::Task<Result<std::optional<QString>>> findDraftId(OAuthEntity account, QString rfc822MessageId);

  // Every message id carrying the label, spam and trash included.
  QCoro::Task<Result<QStringList>> getMessageIds(OAuthEntity account, QString accessToken, QString labelId);

  // The search text of a page: q, then " after:" / " before:" in seconds.
  static std::optional<QString> searchText(const MailListQuery &query);
  // The message a listed thread stands for: the last one carrying every
  // label id (the last one without label ids).
  static std::optional<GmailMessage> chosenMessage(const QList<GmailMessage> &messages,
                                                   const QStringList &labelIds);

  // One page from the batch parts of its threads, in part order.
  static MailFetchResultEntity threadPage(const std::vector<GoogleBatchPart> &parts,
                                          const QStringList &labelIds, const QString &email,
                                          const std::optional<QString> &next);

private:
  QCoro::Task<Result<HttpAnswer>> call(OAuthEntity account, QString accessToken, QByteArray method,
                                       QString path, QueryItems query, std::optional<Json> body);
  QCoro::Task<Result<Json>> callJson(OAuthEntity account, QString accessToken, QByteArray method,
                                     QString path, QueryItems query, std::optional<Json> body);
  QCoro::Task<std::vector<GoogleBatchPart>> batch(OAuthEntity account, QString accessToken,
                                                  std::vector<BatchRequest> requests);
  QCoro::Task<Result<Unit>> changeAccount(MailChange change, OAuthEntity account, QList<MailEntity> mails);
  QCoro::Task<Result<Unit>> idsCall(OAuthEntity account, QString accessToken, QString path, QStringList ids,
                                    Json fields);
  QCoro::Task<Result<MailFetchResultEntity>> draftsPage(OAuthEntity account, QString accessToken,
                                                        std::optional<QString> q,
                                                        std::optional<QString> pageToken);
  QCoro::Task<Result<std::optional<QString>>> watchMail(OAuthEntity account);
  std::optional<OAuthEntity> accountFor(const LocalPrefEntity &pref, const QString &email) const;
  QUrl apiUrl(const QString &path, const QueryItems &query) const;
  void grantChecked(const OAuthEntity &account, bool broken) const;

  MailApiAccess access_;
  CredentialedHttp http_;
  ProviderBatchClient batch_;
};

// Gmail's Base64 (URL-safe, padding optional) or the standard alphabet.
QByteArray decodeGmailBase64(const QString &data);

} // namespace zarizo
