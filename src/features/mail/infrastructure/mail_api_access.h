#pragma once

// What the Gmail and Graph mail sources need from the rest of the
// application: the network, where the providers live, which hosts may see
// an account's token, a valid token per account, where to report whether an
// answer showed a broken grant, the deployment's change-notice settings and
// the label lists last shown.

#include "features/calendar/infrastructure/calendar_push_registry.h"
#include "features/common/api/credential_hosts.h"
#include "features/common/api/credentialed_http.h"
#include "features/common/api/provider_endpoints.h"
#include "features/mail/domain/mail_datasource.h"
#include "features/preference/domain/o_auth_entity.h"
#include "platform/result/result.h"

#include <QCoro/QCoroTask>

#include <QDateTime>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace zarizo {

struct MailApiAccess {
  QNetworkAccessManager *network = nullptr;
  ProviderEndpoints endpoints;
  CredentialHosts googleHosts = CredentialHosts::forProvider(ApiProvider::google);
  CredentialHosts microsoftHosts = CredentialHosts::forProvider(ApiProvider::microsoft);
  // The account's access token, refreshed when due; a refused refresh is a
  // failure (and the account is marked by whoever refreshes).
  std::function<QCoro::Task<Result<QString>>(OAuthEntity)> accessToken;
  // After each provider answer: whether it showed a broken grant. Not
  // called for a refused access token: the sender renewed it, and only a
  // refused renewal marks the account.
  std::function<void(const OAuthEntity &, bool broken)> grantChecked;
  std::function<QCoro::Task<Result<OAuthEntity>>(OAuthType type, QStringList scopes)> connect;
  // The Cloud Pub/Sub topic Gmail's watch publishes to; no watch without it.
  std::optional<QString> gmailWatchTopic;
  // Where Graph posts mail change notices; no subscription without it.
  std::optional<QString> graphMailNotificationUrl;
  // The label lists the label list shows, by account (empty until loaded).
  std::function<MailLabelMap()> labels;
  // The subscriptions made, with their secrets.
  std::shared_ptr<CalendarPushRegistry> pushRegistry;
  std::function<QDateTime()> now;
};

namespace mail_http {
Failure failure(const QString &message);
// The failure of an error status, naming the provider's message.
Failure statusFailure(const QString &what, const HttpAnswer &answer);
bool isSuccess(const HttpAnswer &answer);
// The body as a JSON object; a failure when it is none.
Result<Json> objectOf(const HttpAnswer &answer, const QString &what);
// The text of a member, or nothing when absent or not a text.
std::optional<QString> textAt(const Json &object, const char *key);
} // namespace mail_http

// One read per account, run side by side and keyed by account e-mail. An
// account `read` skips (nullopt) gets `skipped`; the first failure fails
// the whole read.
template <class T>
QCoro::Task<Result<QMap<QString, T>>>
readEachAccount(QList<OAuthEntity> accounts, T skipped,
                std::function<std::optional<QCoro::Task<Result<T>>>(const OAuthEntity &)> read) {
  std::vector<std::optional<QCoro::Task<Result<T>>>> reads;
  reads.reserve(std::size_t(accounts.size()));
  for (const OAuthEntity &account : accounts)
    reads.push_back(read(account));
  QMap<QString, T> out;
  std::optional<Failure> failed;
  for (int i = 0; i < accounts.size(); ++i) {
    if (!reads[std::size_t(i)]) {
      out.insert(accounts[i].email, skipped);
      continue;
    }
    Result<T> one = co_await std::move(*reads[std::size_t(i)]);
    if (!one) {
      if (!failed)
        failed = one.failure();
      continue;
    }
    out.insert(accounts[i].email, one.value());
  }
  if (failed)
    co_return *failed;
  co_return out;
}

// The list pages of one provider's accounts; an account the query skips
// gets `skipped`.
using MailAccountPageRead =
    std::function<QCoro::Task<Result<MailFetchResultEntity>>(QStringList labelIds, OAuthEntity account)>;
QCoro::Task<Result<MailPageMap>> fetchMailListsOfAccounts(MailListQuery query, OAuthType type,
                                                          MailFetchResultEntity skipped,
                                                          MailAccountPageRead read);

} // namespace zarizo
