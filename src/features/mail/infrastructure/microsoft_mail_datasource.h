#pragma once

#include "features/common/api/provider_batch_client.h"
#include "features/mail/domain/mail_datasource.h"
#include "features/mail/infrastructure/mail_api_access.h"

#include <QStringList>

#include <utility>
#include <vector>

namespace zarizo {

// The Microsoft Graph v1.0 side of the mail sources. Every answer's status
// is read: a refused change fails its account, never passes for done.
class MicrosoftMailDatasource : public MailDatasource {
public:
  explicit MicrosoftMailDatasource(MailApiAccess access);

  static const QStringList &scopes();
  static const QStringList &wellKnownFolders();
  static constexpr const char *mailResource = "me/messages";
  // Seven days less ten minutes: just inside Graph's longest mail subscription.
  static constexpr qint64 subscriptionSeconds = 604200;

  QCoro::Task<Result<MailLabelMap>> fetchLabelLists(LocalPrefEntity pref) override;
  QCoro::Task<Result<QList<MailLabelEntity>>> fetchLabelForOAuth(OAuthEntity account);
  QCoro::Task<Result<MailPageMap>> fetchMailLists(MailListQuery query) override;
  QCoro::Task<Result<MailFetchResultEntity>> fetchMailListsForOAuth(MailListQuery query, QStringList labelIds,
                                                                    OAuthEntity account);
  QCoro::Task<Result<QList<MailEntity>>> fetchThreads(std::optional<QString> hostEmail,
                                                      std::optional<QString> labelId, LocalPrefEntity pref,
                                                      QString conversationId) override;
  QCoro::Task<Result<QMap<QString, std::optional<QByteArray>>>> getAttachments(QStringList attachmentIds,
                                                                               QString hostEmail,
                                                                               QString messageId,
                                                                               LocalPrefEntity pref) override;
  QCoro::Task<Result<QStringList>> fetchSignature(LocalPrefEntity pref) override;
  QCoro::Task<Result<std::optional<OAuthEntity>>> integrate() override;
  // One mail with its conversation, after a change notice; nothing when
  // the message is gone (a 404 or an empty answer).
  QCoro::Task<Result<std::optional<MailEntity>>> getMail(QString email, QString messageId,
                                                         LocalPrefEntity pref);

  QCoro::Task<Result<Unit>> change(MailChange change, QList<MailEntity> mails, LocalPrefEntity pref) override;
  QCoro::Task<Result<bool>> deleteMails(QList<MailEntity> mails, LocalPrefEntity pref) override;
  QCoro::Task<Result<std::optional<MailEntity>>> send(MailEntity mail, LocalPrefEntity pref) override;
  QCoro::Task<Result<bool>> hasMessageWithId(QString hostEmail, QString internetMessageId,
                                             LocalPrefEntity pref) override;
  QCoro::Task<Result<std::optional<MailEntity>>> draft(MailEntity mail, LocalPrefEntity pref) override;
  QCoro::Task<Result<bool>> undraft(MailEntity mail, LocalPrefEntity pref) override;
  QCoro::Task<Result<Unit>> deleteLabels(QString labelId, LocalPrefEntity pref,
                                         std::optional<QString> email = std::nullopt) override;
  // Always an empty map: subscription ids stay here, in the push registry.
  QCoro::Task<Result<QMap<QString, QString>>> attachMailChangeListener(LocalPrefEntity pref) override;
  QCoro::Task<Result<Unit>> detachMailChangeListener(LocalPrefEntity pref) override;

  // Whether a relayed change notice came from one of our live mail
  // subscriptions: its client state is that subscription's secret.
  bool verifyNotice(const QString &clientState, const QString &subscriptionId) const;

  // Outgoing message bodies: the send form writes subject and body always.
  static Json outgoingJson(const MailEntity &mail, bool forSend);
  // Graph's labels of a listed message: the list's labels, then UNREAD and
  // STARRED by its own state.
  static OutlookMailMessage labelled(const OutlookMailMessage &message, const QStringList &labelIds);
  // A text inside an OData string literal.
  static QString odataQuoted(const QString &text);
  // The $search phrase: the words, then the dates as KQL received clauses.
  static QString searchPhrase(const QString &text, const std::optional<QDateTime> &start,
                              const std::optional<QDateTime> &end);
  // Label entries in a total order by id; entries without one last.
  static void sortLabels(QList<MailLabelEntity> &labels);

private:
  struct Listing {
    QList<OutlookMailMessage> messages;
    std::optional<QString> next;
  };
  QCoro::Task<Result<HttpAnswer>> call(OAuthEntity account, QString accessToken, QByteArray method,
                                       QString path, std::optional<Json> body,
                                       QList<QPair<QByteArray, QByteArray>> headers = {});
  QCoro::Task<Result<Json>> expect(OAuthEntity account, QString accessToken, QByteArray method, QString path,
                                   std::optional<Json> body, QList<int> statuses);
  QCoro::Task<Result<std::vector<GraphBatchAnswer>>>
  batch(OAuthEntity account, QString accessToken, std::vector<GraphBatchRequest> requests, bool checked);
  QCoro::Task<Result<Listing>> searchMessagesForFolder(OAuthEntity account, QString accessToken,
                                                       std::optional<QString> filter,
                                                       std::optional<QString> folder,
                                                       std::optional<QString> pageAddress,
                                                       std::optional<QString> search);
  QCoro::Task<Result<Unit>> changeAccount(MailChange change, OAuthEntity account, QList<MailEntity> mails);
  // The draft Graph starts an answer as, from the answered message: it
  // carries that message's conversation and threading headers, which a
  // client cannot write on a new message. Its id. A forward names its
  // recipients as it is made: Graph refuses one that names none.
  QCoro::Task<Result<QString>> createAnswerDraft(OAuthEntity account, QString accessToken, MailAnswer answers,
                                                 Json toRecipients);
  // A draft made for a mail that then failed to go or to save is removed
  // again.
  QCoro::Task<void> dropMadeDraft(OAuthEntity account, QString accessToken, QString id);
  struct WrittenDraft {
    QString id; // empty: the mail has no draft to write (a new mail is made whole)
    bool madeHere = false;
  };
  // The mail's own draft, or for an answer not saved yet the draft Graph
  // starts from the answered mail, written with what the user wrote; a
  // draft made here that takes no change is dropped again.
  QCoro::Task<Result<WrittenDraft>> writeDraft(OAuthEntity account, QString accessToken, MailEntity mail,
                                               Json message);
  QCoro::Task<Result<QStringList>> getMessageIds(OAuthEntity account, QString accessToken, QString folder);
  QCoro::Task<Result<Unit>> watchMail(OAuthEntity account, QString notificationUrl);
  QCoro::Task<Result<bool>> createSubscription(OAuthEntity account, QString accessToken,
                                               QString notificationUrl);
  std::optional<OAuthEntity> accountFor(const LocalPrefEntity &pref, const QString &email) const;
  std::optional<QString> relativeLink(const QString &address) const;
  QString labelOfFolder(const QString &email, const std::optional<QString> &parentFolderId) const;
  QStringList foldersOf(const QString &email, const QStringList &labelIds) const;
  QUrl graphUrl(const QString &path) const;
  void grantChecked(const OAuthEntity &account, bool broken) const;

  MailApiAccess access_;
  CredentialedHttp http_;
  ProviderBatchClient batch_;
};

} // namespace zarizo
