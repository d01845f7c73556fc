/*
 * Hands out access tokens through one refresher per provider and keeps the stored accounts in step
 * with what the providers answer. validToken notes in known_ which account and list a token key
 * belongs to; the refreshers' callbacks get only that key and use the note to find the entry to
 * update. Each token handed out is also registered with BearerRenewals, which can later call back
 * into renew when the token is refused. Coroutines that wait hold their own copy of alive_,
 * because the service may be destroyed before they resume.
 */
#include "features/preference/api/o_auth_account_service.h"

#include "features/common/api/grant_health.h"

namespace zarizo {

// Messenger accounts have no token list of their own and get none.
OAuthTokens::AccountList tokenListOf(ConnectedList list) {
  switch (list) {
  case ConnectedList::mail:
    return OAuthTokens::AccountList::mail;
  case ConnectedList::calendar:
    return OAuthTokens::AccountList::calendar;
  case ConnectedList::messenger:
    break;
  }
  return OAuthTokens::AccountList::none;
}

OAuthAccountService::OAuthAccountService(QNetworkAccessManager *network, OAuthAccountServiceConfig config,
                                         std::shared_ptr<OAuthAccountStore> store)
    : store_(std::move(store)) {
  // Both refreshers share these callbacks. They find the account through known_, so a key that
  // validToken has not noted changes nothing.
  auto write = [this](const QString &key, const TokenGrant &grant) { writeBack(key, grant); };
  auto mark = [this](const QString &key) { markByKey(key); };
  TokenEndpoint google{ApiProvider::google, config.endpoints.googleToken, config.googleClientId, QString(),
                       config.googleHosts};
  TokenEndpoint microsoft{ApiProvider::microsoft, config.endpoints.microsoftToken(), config.microsoftClientId,
                          std::nullopt, config.microsoftHosts};
  google_ = std::make_unique<TokenRefresher>(network, google, write, mark);
  microsoft_ = std::make_unique<TokenRefresher>(network, microsoft, write, mark);
}

OAuthAccountService::~OAuthAccountService() {
  *alive_ = false;
  // Registrations are made with this pointer as their owner, so the same pointer removes them. The
  // flag is lowered first for callbacks that were already copied out.
  BearerRenewals::instance().forget(this);
}

// Any type other than Microsoft gets the Google refresher, so callers must rule out other types
// first, as validToken does.
TokenRefresher &OAuthAccountService::refresherFor(OAuthType type) {
  return type == OAuthType::microsoft ? *microsoft_ : *google_;
}

QCoro::Task<Result<ProviderToken>> OAuthAccountService::validToken(OAuthEntity account, ConnectedList list,
                                                                   QStringList scopes) {
  if (account.type != OAuthType::google && account.type != OAuthType::microsoft)
    co_return Failure::badRequest(
        StackTrace::current(), QStringLiteral("Only Google and Microsoft accounts hold refreshable tokens"));
  // The stored copy may be newer than the caller's (another caller refreshed).
  if (const auto stored = store_->accounts(list)) {
    // The account parameter is a copy and is replaced by the stored entry with the same e-mail and
    // type. Without such an entry, the caller's version is used.
    for (const OAuthEntity &entry : *stored)
      if (entry.email == account.email && entry.type == account.type) {
        account = entry;
        break;
      }
  }
  std::optional<TokenAccount> tokenAccount = OAuthTokens::tokenAccount(account, tokenListOf(list), scopes);
  // Nothing can be refreshed here, so the account is marked for a new sign-in without asking the
  // provider.
  if (!tokenAccount) {
    markNeedReAuth(account, list, true);
    co_return Failure::unauthorized(StackTrace::current(),
                                    QStringLiteral("The account holds no usable token"));
  }
  // Must come before the refresher is asked: a new grant is written back by this key, and without
  // the entry writeBack would drop it.
  known_.insert(tokenAccount->key, Known{account, list});
  TokenRefresher &refresher = refresherFor(account.type);
  // After the wait, this may be gone, so the flag is read through the local copy and not through
  // the member. The token is still returned in that case; only its registration is skipped.
  const std::shared_ptr<bool> alive = alive_;
  auto asking = refresher.validToken(*tokenAccount);
  Result<ProviderToken> token = co_await asking;
  if (token && *alive)
    rememberRenewable(token.value(), *tokenAccount, account.type);
  co_return token;
}

void OAuthAccountService::rememberRenewable(const ProviderToken &token, const TokenAccount &account,
                                            OAuthType type) {
  // A renewal may be asked for after this service is gone (it was copied out
  // before the forget of the destructor): it then renews nothing.
  BearerRenewals::instance().remember(token.data, this,
                                      [this, alive = std::weak_ptr<bool>(alive_), account,
                                       type](QString refused) -> QCoro::Task<std::optional<QString>> {
                                        // The weak pointer fails once the flag is freed. A waiting
                                        // coroutine can keep the flag alive longer than the
                                        // service, so its value is checked too.
                                        const std::shared_ptr<bool> live = alive.lock();
                                        if (!live || !*live)
                                          co_return std::nullopt;
                                        // The captures are read only before the wait and renew
                                        // takes its arguments by value, so the callback object may
                                        // be dropped while the renewal runs.
                                        auto renewing = renew(account, type, std::move(refused));
                                        co_return co_await std::move(renewing);
                                      });
}

QCoro::Task<std::optional<QString>> OAuthAccountService::renew(TokenAccount account, OAuthType type,
                                                               QString refused) {
  // The account may have been connected again since the token was handed
  // out: its stored grant is the one to renew with.
  if (const auto known = known_.constFind(account.key); known != known_.constEnd())
    if (const auto stored = store_->accounts(known->list))
      for (const OAuthEntity &entry : *stored)
        if (entry.email == known->account.email && entry.type == known->account.type) {
          std::optional<TokenAccount> current =
              OAuthTokens::tokenAccount(entry, tokenListOf(known->list), account.scopes);
          // The stored grant is taken only if it still has the same key; otherwise the copy
          // captured at registration is used.
          if (current && current->key == account.key)
            account = *current;
          break;
        }
  const std::shared_ptr<bool> alive = alive_;
  auto renewing = refresherFor(type).renewRefused(account, std::move(refused));
  const Result<ProviderToken> token = co_await std::move(renewing);
  // A sign-out while the provider answered: the service is gone.
  if (!token || !*alive)
    co_return std::nullopt;
  // The account carries the new token into its next registration, so renewals can chain: A is
  // refused and gives B, and a refusal of B can then give C.
  account.accessToken = token.value();
  rememberRenewable(token.value(), account, type);
  const QString data = token.value().data;
  co_return data;
}

void OAuthAccountService::writeBack(const QString &key, const TokenGrant &grant) {
  const auto known = known_.constFind(key);
  if (known == known_.constEnd())
    return;
  // The list is read again at write time, so the grant goes into the accounts as they are now and
  // not into the copy noted before the refresh.
  const std::optional<QList<OAuthEntity>> stored = store_->accounts(known->list);
  if (!stored)
    return;
  store_->storeAccounts(known->list, OAuthTokens::withGrant(*stored, known->account, grant));
}

void OAuthAccountService::markByKey(const QString &key) {
  const auto known = known_.constFind(key);
  if (known != known_.constEnd())
    markNeedReAuth(known->account, known->list, true);
}

void OAuthAccountService::markNeedReAuth(const OAuthEntity &account, ConnectedList list, bool needReAuth) {
  const std::optional<QList<OAuthEntity>> stored = store_->accounts(list);
  if (!stored)
    return;
  QList<OAuthEntity> next = OAuthTokens::withNeedReAuth(*stored, account, needReAuth);
  if (next != *stored)
    store_->storeAccounts(list, std::move(next));
}

bool OAuthAccountService::checkAuthNotWork(const OAuthEntity &account, ConnectedList list, int httpStatus,
                                           const QByteArray &body) {
  const std::optional<bool> verdict =
      GrantHealth::verdictOf(OAuthTokens::apiProviderOf(account.type), httpStatus, body);
  // No verdict leaves the mark alone. A broken grant sets it, and a working one clears it only if
  // the caller's copy carries it, so ordinary answers for unmarked accounts do not touch the
  // store.
  if (!verdict)
    return false;
  const bool broken = *verdict;
  if (broken || account.needReAuth.value_or(false))
    markNeedReAuth(account, list, broken);
  return broken;
}

bool OAuthAccountService::checkSlackAuthNotWork(const OAuthEntity &account, bool ok,
                                                const std::optional<QString> &error) {
  // Slack's answer is put into the form of an HTTP one: ok becomes 200 without an error, anything
  // else becomes 0 with Slack's error text. The result is a plain yes or no, so every answer that
  // is not broken can clear a mark.
  const bool broken = GrantHealth::isBroken(ApiProvider::slack, ok ? 200 : 0, ok ? std::nullopt : error);
  if (broken || account.needReAuth.value_or(false))
    markNeedReAuth(account, ConnectedList::messenger, broken);
  return broken;
}

// The returned function holds a plain pointer to this service and must not be called after the
// service is gone.
std::function<void(const QString &, bool)> OAuthAccountService::slackGrantObserver() {
  return [this](const QString &accountKey, bool broken) {
    const std::optional<QList<OAuthEntity>> stored = store_->accounts(ConnectedList::messenger);
    if (!stored)
      return;
    for (const OAuthEntity &entry : *stored)
      if (entry.uniqueId() == accountKey) {
        // Here the earlier mark is read from the stored entry, since the observer gets only a key.
        // The first matching entry settles it, and an unknown key changes nothing.
        if (broken || entry.needReAuth.value_or(false))
          markNeedReAuth(entry, ConnectedList::messenger, broken);
        return;
      }
  };
}

} // namespace zarizo
