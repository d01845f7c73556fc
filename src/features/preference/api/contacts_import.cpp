/*
 * Walks the paged contact lists of Google People and Microsoft Graph and hands each account's
 * contacts to the sinks. importAll takes the accounts from the store and runs one provider method
 * per account, waiting for each before starting the next. Each provider method asks the account
 * service for a valid token, requests page after page with it, and collects entries in memory. The
 * sinks are called only after the last page, so an account that fails midway stores nothing. A
 * non-200 answer is also reported to the account service, which keeps the re-authorisation mark.
 */
#include "features/preference/api/contacts_import.h"

#include "features/common/api/credentialed_http.h"
#include "features/common/api/graph_batch_codec.h"
#include "features/common/api/page_walk.h"
#include "features/common/api/query_encoding.h"
#include "platform/json/json.h"

#include <QNetworkRequest>

namespace zarizo {

namespace {

std::optional<QString> firstMember(const Json &item, const char *list, const char *member) {
  if (!item.is_object() || !item.contains(list) || !item[list].is_array() || item[list].empty())
    return std::nullopt;
  return json::optString(item[list][0], member);
}

// Only 401 becomes an unauthorized failure; other statuses, such as 403 or 429, become a bad
// request that names the status.
Failure pageFailure(const HttpAnswer &answer) {
  if (answer.status == 401)
    return Failure::unauthorized(StackTrace::current(), QStringLiteral("The contacts request was refused"));
  return Failure::badRequest(StackTrace::current(),
                             QStringLiteral("The contacts request failed with HTTP %1").arg(answer.status));
}

} // namespace

ContactsImport::ContactsImport(QNetworkAccessManager *network, Config config,
                               std::shared_ptr<OAuthAccountService> accounts,
                               std::shared_ptr<OAuthAccountStore> store, Sinks sinks)
    : network_(network), config_(std::move(config)), accounts_(std::move(accounts)), store_(std::move(store)),
      sinks_(std::move(sinks)) {}

QCoro::Task<Result<Unit>> ContactsImport::importGoogle() {
  auto running = importAll(OAuthType::google);
  co_return co_await running;
}

QCoro::Task<Result<Unit>> ContactsImport::importMicrosoft() {
  auto running = importAll(OAuthType::microsoft);
  co_return co_await running;
}

namespace {
// Mail accounts of the type, then its calendar accounts that are not also
// mail accounts: an account in both lists is imported once, as mail.
QList<QPair<OAuthEntity, ConnectedList>> importOrder(const OAuthAccountStore &store, OAuthType type) {
  // With a and b as mail accounts and b and c as calendar accounts, the order is a (mail), b
  // (mail), c (calendar). The first loop must finish before the second, which skips the addresses
  // it gathered. An unloaded record counts as an empty list, so the import then succeeds without
  // doing anything.
  QList<QPair<OAuthEntity, ConnectedList>> order;
  QStringList mailEmails;
  for (const OAuthEntity &a : store.accounts(ConnectedList::mail).value_or(QList<OAuthEntity>()))
    if (a.type == type) {
      order.append({a, ConnectedList::mail});
      mailEmails << a.email;
    }
  for (const OAuthEntity &a : store.accounts(ConnectedList::calendar).value_or(QList<OAuthEntity>()))
    if (a.type == type && !mailEmails.contains(a.email))
      order.append({a, ConnectedList::calendar});
  return order;
}
} // namespace

QCoro::Task<Result<Unit>> ContactsImport::importAll(OAuthType type) {
  // The order is a copy taken before the first wait, so refreshed grants written to the store
  // during the run do not disturb the loop.
  const QList<QPair<OAuthEntity, ConnectedList>> order = importOrder(*store_, type);
  for (const auto &[account, list] : order) {
    auto importing =
        type == OAuthType::google ? googleContacts(account, list) : microsoftContacts(account, list);
    const Result<QList<ConnectionEntity>> done = co_await importing;
    // Contacts of accounts handled before the failure stay stored; the accounts after it are not
    // tried.
    if (!done)
      co_return done.failure();
  }
  co_return Unit{};
}

QCoro::Task<Result<QList<ConnectionEntity>>> ContactsImport::googleContacts(OAuthEntity account,
                                                                            ConnectedList list) {
  auto asking = accounts_->validToken(account, list, {googleContactsScope()});
  const Result<ProviderToken> token = co_await asking;
  if (!token)
    co_return token.failure();
  // The whole map is read because storeSyncTokens takes a whole map back; only this account's
  // entry is replaced in it. An account without an entry gets no token here, and its request then
  // goes out without the syncToken parameter.
  QMap<QString, std::optional<QString>> syncTokens =
      sinks_.syncTokens ? sinks_.syncTokens() : QMap<QString, std::optional<QString>>();
  const std::optional<QString> syncToken = syncTokens.value(account.email);

  CredentialedHttp http(network_, config_.googleHosts);
  QList<ConnectionEntity> found;
  std::optional<QString> pageToken;
  std::optional<QString> firstSyncToken;
  bool firstPage = true;
  PageWalk walk;
  do {
    // The query is built anew for each page with the same size, mask and sync token, because
    // Google expects a page token to come with the parameters of the first request.
    QueryItems query{{QStringLiteral("pageSize"), QString::number(googlePageSize)},
                     {QStringLiteral("readMask"), QStringLiteral("emailAddresses,names")}};
    if (pageToken)
      query.append({QStringLiteral("pageToken"), *pageToken});
    if (syncToken)
      query.append({QStringLiteral("syncToken"), *syncToken});
    const QUrl url = withQuery(
        ProviderEndpoints::joined(config_.googlePeople, QStringLiteral("/v1/otherContacts")), query);
    auto sending = http.send(QByteArrayLiteral("GET"), QNetworkRequest(url), QByteArray(),
                             Credentials::bearer(token.value().data));
    const Result<HttpAnswer> answer = co_await sending;
    if (!answer)
      co_return answer.failure();
    if (answer.value().status != 200) {
      // The service sees the answer before the failure is returned, so that a broken grant marks
      // the stored account. Its verdict is not needed here, as the page fails either way.
      accounts_->checkAuthNotWork(account, list, answer.value().status, answer.value().body);
      co_return pageFailure(answer.value());
    }
    const std::optional<Json> page = json::tryParse(answer.value().body);
    if (!page || !page->is_object())
      co_return Failure::badRequest(StackTrace::current(), QStringLiteral("The contacts answer is not JSON"));
    // A page without the list is not an error: it adds nothing, and its page token is still
    // followed.
    if (page->contains("otherContacts") && (*page)["otherContacts"].is_array())
      for (const Json &person : (*page)["otherContacts"]) {
        ConnectionEntity contact;
        contact.email = firstMember(person, "emailAddresses", "value");
        // A person without an address is of no use for address completion and is skipped. The name
        // comes from the address entry first and from the person's names only when that entry has
        // none.
        if (!contact.email)
          continue;
        contact.name = firstMember(person, "emailAddresses", "displayName");
        if (!contact.name)
          contact.name = firstMember(person, "names", "displayName");
        found << contact;
      }
    if (firstPage)
      firstSyncToken = json::optString(*page, "nextSyncToken");
    firstPage = false;
    pageToken = json::optString(*page, "nextPageToken");
    // An absent and an empty page token both end the loop: pages answering "p2", "p3" and then
    // none make three requests. A token that the walk turns down fails the import instead of
    // requesting again, so a list that never ends cannot hold the loop.
    if (pageToken && !pageToken->isEmpty() && !walk.next(*pageToken))
      co_return Failure::badRequest(StackTrace::current(), QStringLiteral("The contacts list does not end"));
  } while (pageToken && !pageToken->isEmpty());

  // When no page gave a usable contact, the stored sync tokens and contacts stay as they were.
  if (found.isEmpty())
    co_return found;
  syncTokens.insert(account.email, firstSyncToken);
  if (sinks_.storeSyncTokens)
    sinks_.storeSyncTokens(syncTokens);
  if (sinks_.storeContacts)
    sinks_.storeContacts(account.uniqueId(), found);
  co_return found;
}

QCoro::Task<Result<QList<ConnectionEntity>>> ContactsImport::microsoftContacts(OAuthEntity account,
                                                                               ConnectedList list) {
  auto asking = accounts_->validToken(account, list, {});
  const Result<ProviderToken> token = co_await asking;
  if (!token)
    co_return token.failure();
  CredentialedHttp http(network_, config_.microsoftHosts);
  QList<ConnectionEntity> found;
  PageWalk walk;
  // Only the first address is built here. Later pages use the next link as Graph gave it, with its
  // own query, so the fields and page size are not added again.
  std::optional<QUrl> next = withQuery(
      ProviderEndpoints::joined(config_.endpoints.microsoftGraph, QStringLiteral("/v1.0/me/contacts")),
      {{QStringLiteral("$select"), QStringLiteral("displayName,emailAddresses")},
       {QStringLiteral("$top"), QStringLiteral("999")}});
  while (next) {
    // A next link outside Graph's hosts is refused by the sender, token and all.
    auto sending = http.send(QByteArrayLiteral("GET"), QNetworkRequest(*next), QByteArray(),
                             Credentials::bearer(token.value().data));
    const Result<HttpAnswer> answer = co_await sending;
    if (!answer)
      co_return answer.failure();
    if (answer.value().status != 200) {
      // As for Google, the account's mark is brought up to date before the failure ends this
      // account.
      accounts_->checkAuthNotWork(account, list, answer.value().status, answer.value().body);
      co_return pageFailure(answer.value());
    }
    const std::optional<Json> page = json::tryParse(answer.value().body);
    if (!page || !page->is_object())
      co_return Failure::badRequest(StackTrace::current(), QStringLiteral("The contacts answer is not JSON"));
    if (page->contains("value") && (*page)["value"].is_array())
      for (const Json &contact : (*page)["value"]) {
        ConnectionEntity entry;
        entry.email = firstMember(contact, "emailAddresses", "address");
        if (!entry.email)
          continue;
        entry.name = json::optString(contact, "displayName");
        found << entry;
      }
    const std::optional<QString> link = GraphBatchCodec::nextLink(*page);
    // Checked before the link is followed, so a link the walk turns down is never requested.
    // Without a link, next becomes empty and the loop ends.
    if (link && !walk.next(*link))
      co_return Failure::badRequest(StackTrace::current(), QStringLiteral("The contacts list does not end"));
    next = link ? std::optional<QUrl>(QUrl(*link)) : std::nullopt;
  }
  // No sync token is kept for Microsoft, so each import reads the full list again.
  if (!found.isEmpty() && sinks_.storeContacts)
    sinks_.storeContacts(account.uniqueId(), found);
  co_return found;
}

} // namespace zarizo
