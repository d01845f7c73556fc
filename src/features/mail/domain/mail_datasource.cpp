#include "features/mail/domain/mail_datasource.h"

namespace zarizo {

namespace {
Failure notImplemented(const char *operation) {
  return Failure::badRequest(StackTrace::current(), QStringLiteral("This mail source does not implement ") +
                                                        QLatin1String(operation));
}
} // namespace

QString mailChangeName(MailChange change) {
  switch (change) {
  case MailChange::read:
    return QStringLiteral("read");
  case MailChange::unread:
    return QStringLiteral("unread");
  case MailChange::star:
    return QStringLiteral("star");
  case MailChange::unstar:
    return QStringLiteral("unstar");
  case MailChange::trash:
    return QStringLiteral("trash");
  case MailChange::untrash:
    return QStringLiteral("untrash");
  case MailChange::spam:
    return QStringLiteral("spam");
  case MailChange::unspam:
    return QStringLiteral("unspam");
  case MailChange::archive:
    return QStringLiteral("archive");
  case MailChange::unarchive:
    return QStringLiteral("unarchive");
  }
  return {};
}

QCoro::Task<Result<MailLabelMap>> MailDatasource::fetchLabelLists(LocalPrefEntity) {
  co_return notImplemented("fetchLabelLists");
}
QCoro::Task<Result<MailPageMap>> MailDatasource::fetchMailLists(MailListQuery) {
  co_return notImplemented("fetchMailLists");
}
QCoro::Task<Result<QList<MailEntity>>>
MailDatasource::fetchThreads(std::optional<QString>, std::optional<QString>, LocalPrefEntity, QString) {
  co_return notImplemented("fetchThreads");
}
QCoro::Task<Result<QMap<QString, std::optional<QByteArray>>>>
MailDatasource::getAttachments(QStringList, QString, QString, LocalPrefEntity) {
  co_return notImplemented("getAttachments");
}
QCoro::Task<Result<QStringList>> MailDatasource::fetchSignature(LocalPrefEntity) {
  co_return notImplemented("fetchSignature");
}
QCoro::Task<Result<std::optional<OAuthEntity>>> MailDatasource::integrate() {
  co_return notImplemented("integrate");
}
QCoro::Task<Result<Unit>> MailDatasource::change(MailChange, QList<MailEntity>, LocalPrefEntity) {
  co_return notImplemented("label changes");
}
QCoro::Task<Result<bool>> MailDatasource::deleteMails(QList<MailEntity>, LocalPrefEntity) {
  co_return notImplemented("delete");
}
QCoro::Task<Result<std::optional<MailEntity>>> MailDatasource::send(MailEntity, LocalPrefEntity) {
  co_return notImplemented("send");
}
QCoro::Task<Result<bool>> MailDatasource::hasMessageWithId(QString, QString, LocalPrefEntity) {
  co_return notImplemented("hasMessageWithId");
}
QCoro::Task<Result<std::optional<MailEntity>>> MailDatasource::draft(MailEntity, LocalPrefEntity) {
  co_return notImplemented("draft");
}
QCoro::Task<Result<bool>> MailDatasource::undraft(MailEntity, LocalPrefEntity) {
  co_return notImplemented("undraft");
}
QCoro::Task<Result<Unit>> MailDatasource::deleteLabels(QString, LocalPrefEntity, std::optional<QString>) {
  co_return notImplemented("deleteLabels");
}
QCoro::Task<Result<QMap<QString, QString>>> MailDatasource::attachMailChangeListener(LocalPrefEntity) {
  co_return notImplemented("attachMailChangeListener");
}
QCoro::Task<Result<Unit>> MailDatasource::detachMailChangeListener(LocalPrefEntity) {
  co_return notImplemented("detachMailChangeListener");
}
QCoro::Task<Result<Unit>> MailDatasource::cacheLabels(MailLabelMap) {
  co_return notImplemented("cacheLabels");
}
QCoro::Task<Result<Unit>> MailDatasource::cacheMailLists(std::optional<QString>, QString, MailPageMap) {
  co_return notImplemented("cacheMailLists");
}
QCoro::Task<Result<Unit>> MailDatasource::cacheMultipleMailListsLocally(QMap<QString, MailPageMap>) {
  co_return notImplemented("cacheMultipleMailListsLocally");
}
QCoro::Task<Result<QMap<QString, MailPageMap>>> MailDatasource::fetchMultipleMailListsLocally(QStringList) {
  co_return notImplemented("fetchMultipleMailListsLocally");
}

namespace {
MailLabelMap &labelSnapshot() {
  static MailLabelMap labels;
  return labels;
}
} // namespace

MailLabelMap publishedMailLabels() {
  return labelSnapshot();
}

void publishMailLabels(MailLabelMap labels) {
  labelSnapshot() = std::move(labels);
}

QList<OAuthEntity> mailAccountsOf(const LocalPrefEntity &pref, OAuthType type) {
  QList<OAuthEntity> out;
  for (const OAuthEntity &account : pref.mailOAuths.value_or(QList<OAuthEntity>()))
    if (account.type == type)
      out << account;
  return out;
}

QList<MailEntity> mailsOfAccount(const QList<MailEntity> &mails, const QString &email) {
  QList<MailEntity> out;
  for (const MailEntity &mail : mails)
    if (mail.hostEmail() == email)
      out << mail;
  return out;
}

std::optional<QStringList> mailListLabelIds(const MailListQuery &query, const QString &accountEmail) {
  const QMap<QString, MailInboxFilterType> filters = query.user.userMailInboxFilterTypes();
  const std::optional<MailInboxFilterType> filter =
      filters.contains(accountEmail) ? std::optional<MailInboxFilterType>(filters.value(accountEmail))
                                     : std::nullopt;
  if (query.isInbox && filter == MailInboxFilterType::none)
    return std::nullopt;
  if (!query.labelId) {
    if (!query.isInbox)
      return QStringList();
    if (!filter || *filter == MailInboxFilterType::all)
      return QStringList{QStringLiteral("INBOX")};
    return query.user.mailInboxFilterLabelIds.value_or(QMap<QString, QStringList>()).value(accountEmail);
  }
  if (*query.labelId == QLatin1String("ALL"))
    return QStringList();
  return QStringList{*query.labelId};
}

} // namespace zarizo
