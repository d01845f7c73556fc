#include "features/mail/infrastructure/google_mail_datasource.h"

#include "features/common/api/grant_health.h"
#include "features/common/api/page_walk.h"
#include "features/common/api/query_encoding.h"

#include <QLoggingCategory>
#include <QNetworkRequest>
#include <QSet>

#include <algorithm>

namespace zarizo {

using mail_http::textAt;

namespace {

Q_LOGGING_CATEGORY(lcGmail, "zarizo.mail.gmail")

QString seg(const QString &segment) {
  return encodePathSegment(segment);
}

Json textList(const QStringList &list) {
  Json out = Json::array();
  for (const QString &text : list)
    out.push_back(text.toStdString());
  return out;
}

// Label edits as Gmail's modify bodies take them (keys in Gmail's order).
Json labelFields(const QStringList &add, const QStringList &remove) {
  Json body = Json::object();
  if (!add.isEmpty())
    body["addLabelIds"] = textList(add);
  if (!remove.isEmpty())
    body["removeLabelIds"] = textList(remove);
  return body;
}

struct ChangeRequest {
  // One mail: the path below users/me, on the message or its thread.
  bool onThread = false;
  QString suffix; // "/modify", "/trash", "/untrash"
  QStringList add;
  QStringList remove;
  // Several mails: the labels batchModify adds and removes.
  QStringList batchAdd;
  QStringList batchRemove;
};

ChangeRequest requestOf(MailChange change) {
  const QString inbox = QStringLiteral("INBOX");
  const QString unread = QStringLiteral("UNREAD");
  const QString starred = QStringLiteral("STARRED");
  const QString spam = QStringLiteral("SPAM");
  const QString trash = QStringLiteral("TRASH");
  const QString modify = QStringLiteral("/modify");
  switch (change) {
  case MailChange::read:
    return {false, modify, {}, {unread}, {}, {unread}};
  case MailChange::unread:
    return {false, modify, {unread}, {}, {unread}, {}};
  case MailChange::star:
    return {false, modify, {starred}, {}, {starred}, {}};
  case MailChange::unstar:
    return {false, modify, {}, {starred}, {}, {starred}};
  case MailChange::trash:
    return {true, QStringLiteral("/trash"), {}, {}, {trash}, {}};
  case MailChange::untrash:
    return {true, QStringLiteral("/untrash"), {}, {}, {}, {trash}};
  case MailChange::spam:
    return {true, modify, {spam}, {inbox}, {spam}, {inbox}};
  case MailChange::unspam:
    return {true, modify, {inbox}, {spam}, {inbox}, {spam}};
  case MailChange::archive:
    return {false, modify, {}, {inbox}, {}, {inbox}};
  case MailChange::unarchive:
    return {false, modify, {inbox}, {}, {inbox}, {}};
  }
  return {};
}

// What Gmail takes as a message to send or keep as a draft.
Json outgoingMessage(const MailEntity &mail) {
  Json message = Json::object();
  if (const std::optional<GmailMessage> &gmail = mail.gmailMessage()) {
    if (gmail->raw)
      message["raw"] = gmail->raw->toStdString();
    if (gmail->threadId)
      message["threadId"] = gmail->threadId->toStdString();
  }
  return message;
}

MailEntity gmailMail(const QString &email, GmailMessage message, std::optional<QList<GmailMessage>> threads,
                     std::optional<QString> pageToken, std::optional<QString> draftId) {
  MailEntityFields fields;
  fields.gmailMessage = std::move(message);
  fields.gmailThreads = std::move(threads);
  fields.pageToken = std::move(pageToken);
  fields.draftId = std::move(draftId);
  fields.type = MailEntityType::google;
  fields.hostEmail = email;
  return MailEntity(std::move(fields));
}

MailFetchResultEntity emptyPage() {
  return MailFetchResultEntity{};
}

template <class T> std::optional<T> readOrNothing(const Json &json) {
  try {
    return T::fromJson(JsonView(json));
  } catch (const std::exception &) {
    return std::nullopt;
  }
}

} // namespace

QByteArray decodeGmailBase64(const QString &data) {
  QByteArray bytes = data.toLatin1();
  bytes.replace('-', '+').replace('_', '/');
  return QByteArray::fromBase64(bytes);
}

const QStringList &GoogleMailDatasource::scopes() {
  static const QStringList list{QStringLiteral("https://mail.google.com/"),
                                QStringLiteral("https://www.googleapis.com/auth/contacts.other.readonly"),
                                QStringLiteral("https://www.googleapis.com/auth/userinfo.profile"),
                                QStringLiteral("https://www.googleapis.com/auth/userinfo.email")};
  return list;
}

GoogleMailDatasource::GoogleMailDatasource(MailApiAccess access)
    : access_(std::move(access)), http_(access_.network, access_.googleHosts),
      batch_(access_.network, access_.endpoints, access_.googleHosts, access_.microsoftHosts) {}

QUrl GoogleMailDatasource::apiUrl(const QString &path, const QueryItems &query) const {
  QByteArray encoded = access_.endpoints.googleApi.toEncoded();
  if (encoded.endsWith('/'))
    encoded.chop(1);
  encoded += "/gmail/v1/users/me/" + path.toUtf8();
  if (!query.isEmpty())
    encoded += '?' + encodeQueryItems(query);
  return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

void GoogleMailDatasource::grantChecked(const OAuthEntity &account, bool broken) const {
  if (access_.grantChecked)
    access_.grantChecked(account, broken);
}

std::optional<OAuthEntity> GoogleMailDatasource::accountFor(const LocalPrefEntity &pref,
                                                            const QString &email) const {
  for (const OAuthEntity &account : mailAccountsOf(pref, OAuthType::google))
    if (account.email == email)
      return account;
  return std::nullopt;
}

QCoro::Task<Result<HttpAnswer>> GoogleMailDatasource::call(OAuthEntity account, QString accessToken,
                                                           QByteArray method, QString path, QueryItems query,
                                                           std::optional<Json> body) {
  QNetworkRequest request(apiUrl(path, query));
  QByteArray payload;
  if (body) {
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    payload = json::dump(*body);
  }
  auto sending = http_.send(method, request, payload, Credentials::bearer(accessToken));
  Result<HttpAnswer> answer = co_await std::move(sending);
  if (!answer)
    co_return answer.failure();
  if (const std::optional<bool> broken =
          GrantHealth::verdictOf(ApiProvider::google, answer.value().status, answer.value().body))
    grantChecked(account, *broken);
  if (!mail_http::isSuccess(answer.value()))
    co_return mail_http::statusFailure(QString::fromLatin1(method) + u' ' + path, answer.value());
  co_return answer;
}

QCoro::Task<Result<Json>> GoogleMailDatasource::callJson(OAuthEntity account, QString accessToken,
                                                         QByteArray method, QString path, QueryItems query,
                                                         std::optional<Json> body) {
  auto calling = call(account, accessToken, method, path, std::move(query), std::move(body));
  Result<HttpAnswer> answer = co_await std::move(calling);
  if (!answer)
    co_return answer.failure();
  if (answer.value().body.trimmed().isEmpty())
    co_return Json::object();
  co_return mail_http::objectOf(answer.value(), QString::fromLatin1(method) + u' ' + path);
}

QCoro::Task<std::vector<GoogleBatchPart>>
GoogleMailDatasource::batch(OAuthEntity account, QString accessToken, std::vector<BatchRequest> requests) {
  if (requests.empty())
    co_return std::vector<GoogleBatchPart>();
  auto sending = batch_.googleBatch(QStringLiteral("gmail/v1"), std::move(requests), accessToken);
  // A refused token was renewed by the batch client; only a refused renewal
  // marks the account, and the refresher does that.
  std::vector<GoogleBatchPart> parts = co_await std::move(sending);
  co_return parts;
}

// Labels

QCoro::Task<Result<MailLabelMap>> GoogleMailDatasource::fetchLabelLists(LocalPrefEntity pref) {
  return readEachAccount<QList<MailLabelEntity>>(
      mailAccountsOf(pref, OAuthType::google), {},
      [this](const OAuthEntity &account) -> std::optional<QCoro::Task<Result<QList<MailLabelEntity>>>> {
        return fetchLabelForOAuth(account);
      });
}

QCoro::Task<Result<QList<MailLabelEntity>>> GoogleMailDatasource::fetchLabelForOAuth(OAuthEntity account) {
  auto asking = access_.accessToken(account);
  Result<QString> token = co_await std::move(asking);
  if (!token)
    co_return token.failure();
  auto listing = callJson(account, token.value(), "GET", QStringLiteral("labels"), {}, std::nullopt);
  Result<Json> list = co_await std::move(listing);
  if (!list)
    co_return list.failure();
  std::vector<BatchRequest> requests;
  QSet<QString> asked;
  if (list.value().contains("labels") && list.value()["labels"].is_array())
    for (const Json &label : list.value()["labels"])
      if (const std::optional<QString> id = textAt(label, "id");
          id && !id->isEmpty() && !asked.contains(*id)) {
        asked.insert(*id);
        BatchRequest request;
        request.url = QStringLiteral("/gmail/v1/users/me/labels/") + seg(*id);
        request.id = *id;
        requests.push_back(request);
      }
  auto getting = batch(account, token.value(), std::move(requests));
  const std::vector<GoogleBatchPart> parts = co_await std::move(getting);
  QList<MailLabelEntity> labels;
  for (const GoogleBatchPart &part : parts) {
    if (part.body.isLeft() || !textAt(part.body.value(), "id"))
      continue;
    if (std::optional<GmailLabel> label = readOrNothing<GmailLabel>(part.body.value()))
      labels << MailLabelEntity(*label, std::nullopt);
  }
  co_return labels;
}

// Lists

std::optional<QString> GoogleMailDatasource::searchText(const MailListQuery &query) {
  QString text = query.q.value_or(QString());
  if (query.startDate)
    text += QStringLiteral(" after:") + QString::number(query.startDate->toMSecsSinceEpoch() / 1000);
  if (query.endDate)
    text += QStringLiteral(" before:") + QString::number(query.endDate->toMSecsSinceEpoch() / 1000);
  text = text.trimmed();
  if (text.isEmpty())
    return std::nullopt;
  return text;
}

std::optional<GmailMessage> GoogleMailDatasource::chosenMessage(const QList<GmailMessage> &messages,
                                                                const QStringList &labelIds) {
  for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
    const QStringList own = it->labelIds.value_or(QStringList());
    bool all = true;
    for (const QString &label : labelIds)
      all = all && own.contains(label);
    if (all)
      return *it;
  }
  return std::nullopt;
}

QCoro::Task<Result<MailPageMap>> GoogleMailDatasource::fetchMailLists(MailListQuery query) {
  MailListQuery forAccounts = query;
  return fetchMailListsOfAccounts(std::move(forAccounts), OAuthType::google, emptyPage(),
                                  [this, query](QStringList labelIds, OAuthEntity account) {
                                    return fetchMailListsForOAuth(query, std::move(labelIds),
                                                                  std::move(account));
                                  });
}

QCoro::Task<Result<MailFetchResultEntity>>
GoogleMailDatasource::fetchMailListsForOAuth(MailListQuery query, QStringList labelIds, OAuthEntity account) {
  const std::optional<QString> q = searchText(query);
  if (query.email && *query.email != account.email)
    co_return emptyPage();
  std::optional<QString> pageToken;
  if (query.pageToken) {
    pageToken = query.pageToken->value(account.email);
    if (!pageToken)
      co_return emptyPage();
  }
  auto asking = access_.accessToken(account);
  Result<QString> token = co_await std::move(asking);
  if (!token)
    co_return token.failure();

  if (labelIds == QStringList{QStringLiteral("DRAFT")}) {
    auto drafting = draftsPage(account, token.value(), q, pageToken);
    co_return co_await std::move(drafting);
  }
  if (labelIds == QStringList{QStringLiteral("UNREAD")})
    labelIds = QStringList{QStringLiteral("UNREAD"), QStringLiteral("INBOX")};

  QueryItems items{{QStringLiteral("includeSpamTrash"), QStringLiteral("false")}};
  for (const QString &label : labelIds)
    items.append({QStringLiteral("labelIds"), label});
  items.append({QStringLiteral("maxResults"), QString::number(pageSize)});
  if (pageToken)
    items.append({QStringLiteral("pageToken"), *pageToken});
  if (q)
    items.append({QStringLiteral("q"), *q});
  auto listing = callJson(account, token.value(), "GET", QStringLiteral("threads"), items, std::nullopt);
  Result<Json> list = co_await std::move(listing);
  if (!list) {
    qCWarning(lcGmail) << "thread list failed:" << list.failure().messageText();
    MailFetchResultEntity limited;
    limited.isRateLimited = true;
    co_return limited;
  }
  const std::optional<QString> next = textAt(list.value(), "nextPageToken");
  std::vector<BatchRequest> requests;
  QSet<QString> asked;
  if (list.value().contains("threads") && list.value()["threads"].is_array())
    for (const Json &thread : list.value()["threads"])
      if (const std::optional<QString> id = textAt(thread, "id");
          id && !id->isEmpty() && !asked.contains(*id)) {
        asked.insert(*id);
        BatchRequest request;
        request.url =
            QStringLiteral("/gmail/v1/users/me/threads/") + seg(*id) + QStringLiteral("?format=full");
        request.id = *id;
        requests.push_back(request);
      }
  auto getting = batch(account, token.value(), std::move(requests));
  const std::vector<GoogleBatchPart> parts = co_await std::move(getting);
  co_return threadPage(parts, labelIds, account.email, next);
}

MailFetchResultEntity GoogleMailDatasource::threadPage(const std::vector<GoogleBatchPart> &parts,
                                                       const QStringList &labelIds, const QString &email,
                                                       const std::optional<QString> &next) {
  MailFetchResultEntity page;
  page.nextPageToken = next;
  page.hasMore = next.has_value();
  // Nothing came back at all: the page failed, it is not an empty label.
  if (!parts.empty() &&
      std::all_of(parts.cbegin(), parts.cend(), [](const GoogleBatchPart &p) { return p.body.isLeft(); })) {
    page.isRateLimited = true;
    return page;
  }
  for (const GoogleBatchPart &part : parts) {
    if (part.body.isLeft())
      continue;
    QList<GmailMessage> messages;
    try {
      mail_json::forEachOf(JsonView(part.body.value()), "messages",
                           [&](const JsonView &m) { messages << GmailMessage::fromJson(m); });
    } catch (const std::exception &) {
      continue;
    }
    if (messages.isEmpty())
      continue;
    std::optional<GmailMessage> chosen = chosenMessage(messages, labelIds);
    if (!chosen)
      continue;
    page.messages << gmailMail(email, *chosen, messages, next, std::nullopt);
  }
  return page;
}

QCoro::Task<Result<MailFetchResultEntity>>
GoogleMailDatasource::draftsPage(OAuthEntity account, QString accessToken, std::optional<QString> q,
                                 std::optional<QString> pageToken) {
  QueryItems items{{QStringLiteral("includeSpamTrash"), QStringLiteral("false")},
                   {QStringLiteral("maxResults"), QString::number(pageSize)}};
  if (pageToken)
    items.append({QStringLiteral("pageToken"), *pageToken});
  if (q)
    items.append({QStringLiteral("q"), *q});
  auto listing = callJson(account, accessToken, "GET", QStringLiteral("drafts"), items, std::nullopt);
  Result<Json> list = co_await std::move(listing);
  if (!list)
    co_return list.failure();
  const std::optional<QString> next = textAt(list.value(), "nextPageToken");
  std::vector<BatchRequest> requests;
  QSet<QString> asked;
  if (list.value().contains("drafts") && list.value()["drafts"].is_array())
    for (const Json &draft : list.value()["drafts"])
      if (const std::optional<QString> id = textAt(draft, "id");
          id && !id->isEmpty() && !asked.contains(*id)) {
        asked.insert(*id);
        BatchRequest request;
        request.url =
            QStringLiteral("/gmail/v1/users/me/drafts/") + seg(*id) + QStringLiteral("?format=full");
        request.id = *id;
        requests.push_back(request);
      }
  auto getting = batch(account, accessToken, std::move(requests));
  const std::vector<GoogleBatchPart> parts = co_await std::move(getting);
  MailFetchResultEntity page;
  page.nextPageToken = next;
  page.hasMore = next.has_value();
  for (const GoogleBatchPart &part : parts) {
    if (part.body.isLeft() || !part.body.value().contains("message"))
      continue;
    std::optional<GmailMessage> message = readOrNothing<GmailMessage>(part.body.value()["message"]);
    if (!message)
      continue;
    page.messages << gmailMail(account.email, *message, QList<GmailMessage>{*message}, next,
                               textAt(part.body.value(), "id"));
  }
  co_return page;
}

QCoro::Task<Result<QList<MailEntity>>> GoogleMailDatasource::fetchThreads(std::optional<QString> hostEmail,
                                                                          std::optional<QString>,
                                                                          LocalPrefEntity pref,
                                                                          QString threadId) {
  const QList<OAuthEntity> accounts = mailAccountsOf(pref, OAuthType::google);
  std::optional<OAuthEntity> account =
      hostEmail ? accountFor(pref, *hostEmail)
                : (accounts.isEmpty() ? std::nullopt : std::optional(accounts.first()));
  if (!account)
    co_return QList<MailEntity>();
  auto asking = access_.accessToken(*account);
  Result<QString> token = co_await std::move(asking);
  if (!token)
    co_return token.failure();
  auto getting = callJson(*account, token.value(), "GET", QStringLiteral("threads/") + seg(threadId),
                          {{QStringLiteral("format"), QStringLiteral("full")}}, std::nullopt);
  Result<Json> thread = co_await std::move(getting);
  if (!thread)
    co_return thread.failure();
  QList<MailEntity> out;
  try {
    mail_json::forEachOf(JsonView(thread.value()), "messages", [&](const JsonView &m) {
      out << gmailMail(account->email, GmailMessage::fromJson(m), std::nullopt, std::nullopt, std::nullopt);
    });
  } catch (const std::exception &e) {
    co_return mail_http::failure(QStringLiteral("The thread does not read: ") + QString::fromUtf8(e.what()));
  }
  co_return out;
}

QCoro::Task<Result<QList<GmailHistoryRecord>>> GoogleMailDatasource::fetchHistories(OAuthEntity account,
                                                                                    QString startHistoryId) {
  auto asking = access_.accessToken(account);
  Result<QString> token = co_await std::move(asking);
  if (!token)
    co_return token.failure();
  QList<GmailHistoryRecord> out;
  std::optional<QString> pageToken;
  PageWalk walk;
  do {
    QueryItems items{{QStringLiteral("startHistoryId"), startHistoryId},
                     {QStringLiteral("maxResults"), QString::number(historyPageSize)}};
    if (pageToken)
      items.append({QStringLiteral("pageToken"), *pageToken});
    auto listing = callJson(account, token.value(), "GET", QStringLiteral("history"), items, std::nullopt);
    Result<Json> page = co_await std::move(listing);
    if (!page)
      co_return page.failure();
    try {
      mail_json::forEachOf(JsonView(page.value()), "history",
                           [&out](const JsonView &record) { out << GmailHistoryRecord::fromJson(record); });
    } catch (const std::exception &e) {
      co_return mail_http::failure(QStringLiteral("The mailbox history does not read: ") +
                                   QString::fromUtf8(e.what()));
    }
    pageToken = textAt(page.value(), "nextPageToken");
    if (pageToken && pageToken->isEmpty())
      pageToken.reset();
    // A walk that does not end fails: stopping early would pass part of the
    // history off as all of it.
    if (pageToken && !walk.next(*pageToken))
      co_return mail_http::failure(QStringLiteral("The mailbox history does not end"));
  } while (pageToken);
  co_return out;
}

QCoro::Task<Result<std::optional<QString>>> GoogleMailDatasource::findDraftId(OAuthEntity account,
                                                                              QString rfc822MessageId) {
  auto asking = access_.accessToken(account);
  Result<QString> token = co_await std::move(asking);
  if (!token)
    co_return token.failure();
  auto listing =
      callJson(account, token.value(), "GET", QStringLiteral("drafts"),
               {{QStringLiteral("q"), QStringLiteral("rfc822msgid:") + rfc822MessageId}}, std::nullopt);
  Result<Json> list = co_await std::move(listing);
  if (!list)
    co_return list.failure();
  if (list.value().contains("drafts") && list.value()["drafts"].is_array())
    for (const Json &draft : list.value()["drafts"])
      if (const std::optional<QString> id = textAt(draft, "id"); id && !id->isEmpty())
        co_return std::optional<QString>(*id);
  co_return std::optional<QString>();
}

QCoro::Task<Result<QMap<QString, std::optional<QByteArray>>>>
GoogleMailDatasource::getAttachments(QStringList attachmentIds, QString hostEmail, QString messageId,
                                     LocalPrefEntity pref) {
  using Map = QMap<QString, std::optional<QByteArray>>;
  const std::optional<OAuthEntity> account = accountFor(pref, hostEmail);
  if (!account)
    co_return Map();
  auto asking = access_.accessToken(*account);
  Result<QString> token = co_await std::move(asking);
  if (!token)
    co_return token.failure();
  std::vector<BatchRequest> requests;
  QSet<QString> asked;
  for (const QString &id : attachmentIds) {
    if (id.isEmpty() || asked.contains(id))
      continue;
    asked.insert(id);
    BatchRequest request;
    request.url = QStringLiteral("/gmail/v1/users/me/messages/") + seg(messageId) +
                  QStringLiteral("/attachments/") + seg(id);
    request.id = id;
    requests.push_back(request);
  }
  auto getting = batch(*account, token.value(), std::move(requests));
  const std::vector<GoogleBatchPart> parts = co_await std::move(getting);
  // Parts are matched to their ids by Content-ID, so a lost part can never
  // hand one attachment's bytes to another.
  Map out;
  for (const GoogleBatchPart &part : parts) {
    if (part.body.isLeft())
      continue;
    const std::optional<QString> data = textAt(part.body.value(), "data");
    out.insert(part.requestId, data ? std::optional<QByteArray>(decodeGmailBase64(*data)) : std::nullopt);
  }
  co_return out;
}

QCoro::Task<Result<QStringList>> GoogleMailDatasource::fetchSignature(LocalPrefEntity pref) {
  QStringList out;
  for (const OAuthEntity &account : mailAccountsOf(pref, OAuthType::google)) {
    auto asking = access_.accessToken(account);
    Result<QString> token = co_await std::move(asking);
    if (!token)
      co_return token.failure();
    auto listing =
        callJson(account, token.value(), "GET", QStringLiteral("settings/sendAs"), {}, std::nullopt);
    Result<Json> list = co_await std::move(listing);
    if (!list)
      co_return list.failure();
    if (list.value().contains("sendAs") && list.value()["sendAs"].is_array())
      for (const Json &entry : list.value()["sendAs"])
        if (const std::optional<QString> signature = textAt(entry, "signature");
            signature && !signature->isEmpty())
          out << *signature;
  }
  co_return out;
}

QCoro::Task<Result<std::optional<OAuthEntity>>> GoogleMailDatasource::integrate() {
  if (!access_.connect)
    co_return std::optional<OAuthEntity>();
  auto flow = access_.connect(OAuthType::google, scopes());
  Result<OAuthEntity> account = co_await std::move(flow);
  if (!account)
    co_return account.failure();
  co_return std::optional<OAuthEntity>(account.value());
}

// Changes

QCoro::Task<Result<Unit>> GoogleMailDatasource::idsCall(OAuthEntity account, QString accessToken,
                                                        QString path, QStringList ids, Json fields) {
  for (int from = 0; from < ids.size(); from += maxIdsPerCall) {
    Json body = Json::object();
    if (fields.contains("addLabelIds"))
      body["addLabelIds"] = fields["addLabelIds"];
    body["ids"] = textList(ids.mid(from, maxIdsPerCall));
    if (fields.contains("removeLabelIds"))
      body["removeLabelIds"] = fields["removeLabelIds"];
    auto calling = call(account, accessToken, "POST", path, {}, body);
    Result<HttpAnswer> answer = co_await std::move(calling);
    if (!answer)
      co_return answer.failure();
  }
  co_return Unit{};
}

QCoro::Task<Result<Unit>> GoogleMailDatasource::changeAccount(MailChange change, OAuthEntity account,
                                                              QList<MailEntity> mails) {
  auto asking = access_.accessToken(account);
  Result<QString> token = co_await std::move(asking);
  if (!token)
    co_return token.failure();
  const ChangeRequest request = requestOf(change);
  if (mails.size() == 1) {
    const MailEntity &mail = mails.first();
    const std::optional<QString> id = request.onThread ? mail.threadId() : mail.id();
    if (!id || id->isEmpty())
      co_return mail_http::failure(QStringLiteral("A mail to %1 has no id").arg(mailChangeName(change)));
    const QString path = (request.onThread ? QStringLiteral("threads/") : QStringLiteral("messages/")) +
                         seg(*id) + request.suffix;
    std::optional<Json> body;
    if (request.suffix == QLatin1String("/modify"))
      body = labelFields(request.add, request.remove);
    auto calling = call(account, token.value(), "POST", path, {}, body);
    Result<HttpAnswer> answer = co_await std::move(calling);
    if (!answer)
      co_return answer.failure();
    co_return Unit{};
  }
  QStringList ids;
  for (const MailEntity &mail : mails)
    if (const std::optional<QString> id = mail.id(); id && !id->isEmpty())
      ids << *id;
  if (ids.isEmpty())
    co_return Unit{};
  auto calling = idsCall(account, token.value(), QStringLiteral("messages/batchModify"), ids,
                         labelFields(request.batchAdd, request.batchRemove));
  co_return co_await std::move(calling);
}

QCoro::Task<Result<Unit>> GoogleMailDatasource::change(MailChange change, QList<MailEntity> mails,
                                                       LocalPrefEntity pref) {
  for (const OAuthEntity &account : mailAccountsOf(pref, OAuthType::google)) {
    const QList<MailEntity> own = mailsOfAccount(mails, account.email);
    if (own.isEmpty())
      continue;
    auto changing = changeAccount(change, account, own);
    Result<Unit> done = co_await std::move(changing);
    if (!done)
      co_return done.failure();
  }
  co_return Unit{};
}

QCoro::Task<Result<bool>> GoogleMailDatasource::deleteMails(QList<MailEntity> mails, LocalPrefEntity pref) {
  bool deleted = false;
  for (const OAuthEntity &account : mailAccountsOf(pref, OAuthType::google)) {
    const QList<MailEntity> own = mailsOfAccount(mails, account.email);
    if (own.isEmpty())
      continue;
    auto asking = access_.accessToken(account);
    Result<QString> token = co_await std::move(asking);
    if (!token)
      co_return token.failure();
    if (own.size() == 1) {
      // The message the row stands for, not its whole thread: the rest of
      // the conversation stays.
      const std::optional<QString> id = own.first().id();
      if (!id || id->isEmpty())
        co_return mail_http::failure(QStringLiteral("A mail to delete has no id"));
      auto calling =
          call(account, token.value(), "DELETE", QStringLiteral("messages/") + seg(*id), {}, std::nullopt);
      Result<HttpAnswer> answer = co_await std::move(calling);
      if (!answer)
        co_return answer.failure();
    } else {
      QStringList ids;
      for (const MailEntity &mail : own)
        if (const std::optional<QString> id = mail.id(); id && !id->isEmpty())
          ids << *id;
      auto calling =
          idsCall(account, token.value(), QStringLiteral("messages/batchDelete"), ids, Json::object());
      Result<Unit> done = co_await std::move(calling);
      if (!done)
        co_return done.failure();
    }
    deleted = true;
  }
  co_return deleted;
}

QCoro::Task<Result<QStringList>> GoogleMailDatasource::getMessageIds(OAuthEntity account, QString accessToken,
                                                                     QString labelId) {
  QStringList ids;
  std::optional<QString> pageToken;
  PageWalk walk;
  do {
    QueryItems items{{QStringLiteral("includeSpamTrash"), QStringLiteral("true")},
                     {QStringLiteral("labelIds"), labelId},
                     {QStringLiteral("maxResults"), QString::number(idPageSize)}};
    if (pageToken)
      items.append({QStringLiteral("pageToken"), *pageToken});
    auto listing = callJson(account, accessToken, "GET", QStringLiteral("messages"), items, std::nullopt);
    Result<Json> page = co_await std::move(listing);
    if (!page)
      co_return page.failure();
    if (page.value().contains("messages") && page.value()["messages"].is_array())
      for (const Json &message : page.value()["messages"])
        if (const std::optional<QString> id = textAt(message, "id"))
          ids << *id;
    pageToken = textAt(page.value(), "nextPageToken");
    if (pageToken && !walk.next(*pageToken))
      co_return mail_http::failure(QStringLiteral("The message list of %1 does not end").arg(labelId));
  } while (pageToken);
  co_return ids;
}

QCoro::Task<Result<Unit>> GoogleMailDatasource::deleteLabels(QString labelId, LocalPrefEntity pref,
                                                             std::optional<QString> email) {
  for (const OAuthEntity &account : mailAccountsOf(pref, OAuthType::google)) {
    if (email && account.email != *email)
      continue;
    auto asking = access_.accessToken(account);
    Result<QString> token = co_await std::move(asking);
    if (!token)
      co_return token.failure();
    auto listing = getMessageIds(account, token.value(), labelId);
    Result<QStringList> ids = co_await std::move(listing);
    if (!ids)
      co_return ids.failure();
    if (ids.value().isEmpty())
      continue;
    auto deleting =
        idsCall(account, token.value(), QStringLiteral("messages/batchDelete"), ids.value(), Json::object());
    Result<Unit> done = co_await std::move(deleting);
    if (!done)
      co_return done.failure();
  }
  co_return Unit{};
}

// Sending and drafts

QCoro::Task<Result<std::optional<MailEntity>>> GoogleMailDatasource::send(MailEntity mail,
                                                                          LocalPrefEntity pref) {
  using R = Result<std::optional<MailEntity>>;
  const std::optional<OAuthEntity> account = accountFor(pref, mail.hostEmail());
  if (!account)
    co_return R(std::nullopt);
  auto asking = access_.accessToken(*account);
  Result<QString> token = co_await std::move(asking);
  if (!token)
    co_return token.failure();
  // A mail saved as a draft goes out as that draft, so the draft does not
  // stay behind in the Drafts list.
  Result<Json> sent = mail_http::failure(QString());
  if (mail.draftId() && !mail.draftId()->isEmpty()) {
    Json body = Json::object();
    body["id"] = mail.draftId()->toStdString();
    body["message"] = outgoingMessage(mail);
    auto sending = callJson(*account, token.value(), "POST", QStringLiteral("drafts/send"), {}, body);
    sent = co_await std::move(sending);
  } else {
    auto sending =
        callJson(*account, token.value(), "POST", QStringLiteral("messages/send"), {}, outgoingMessage(mail));
    sent = co_await std::move(sending);
  }
  if (!sent)
    co_return sent.failure();
  const std::optional<QString> id = textAt(sent.value(), "id");
  if (!id)
    co_return R(std::nullopt);
  auto getting = callJson(*account, token.value(), "GET", QStringLiteral("messages/") + seg(*id),
                          {{QStringLiteral("format"), QStringLiteral("full")}}, std::nullopt);
  Result<Json> message = co_await std::move(getting);
  if (!message)
    co_return message.failure();
  std::optional<GmailMessage> read = readOrNothing<GmailMessage>(message.value());
  if (!read)
    co_return mail_http::failure(QStringLiteral("The sent message does not read"));
  co_return R(gmailMail(account->email, *read, std::nullopt, std::nullopt, std::nullopt));
}

QCoro::Task<Result<bool>> GoogleMailDatasource::hasMessageWithId(QString hostEmail, QString internetMessageId,
                                                                 LocalPrefEntity pref) {
  const std::optional<OAuthEntity> account = accountFor(pref, hostEmail);
  if (!account)
    co_return mail_http::failure(QStringLiteral("The account is not connected"));
  auto asking = access_.accessToken(*account);
  Result<QString> token = co_await std::move(asking);
  if (!token)
    co_return token.failure();
  // Sent mail may already sit in the trash or spam: search everywhere.
  auto searching = callJson(*account, token.value(), "GET", QStringLiteral("messages"),
                            {{QStringLiteral("q"), QStringLiteral("rfc822msgid:") + internetMessageId},
                             {QStringLiteral("includeSpamTrash"), QStringLiteral("true")},
                             {QStringLiteral("maxResults"), QStringLiteral("1")}},
                            std::nullopt);
  Result<Json> found = co_await std::move(searching);
  if (!found)
    co_return found.failure();
  const Json &value = found.value();
  co_return value.contains("messages") && value["messages"].is_array() && !value["messages"].empty();
}

QCoro::Task<Result<std::optional<MailEntity>>> GoogleMailDatasource::draft(MailEntity mail,
                                                                           LocalPrefEntity pref) {
  using R = Result<std::optional<MailEntity>>;
  const std::optional<OAuthEntity> account = accountFor(pref, mail.hostEmail());
  if (!account)
    co_return R(std::nullopt);
  auto asking = access_.accessToken(*account);
  Result<QString> token = co_await std::move(asking);
  if (!token)
    co_return token.failure();
  Json body = Json::object();
  Result<Json> saved = mail_http::failure(QString());
  if (mail.draftId() && !mail.draftId()->isEmpty()) {
    body["id"] = mail.draftId()->toStdString();
    body["message"] = outgoingMessage(mail);
    auto saving =
        callJson(*account, token.value(), "PUT", QStringLiteral("drafts/") + seg(*mail.draftId()), {}, body);
    saved = co_await std::move(saving);
  } else {
    body["message"] = outgoingMessage(mail);
    auto saving = callJson(*account, token.value(), "POST", QStringLiteral("drafts"), {}, body);
    saved = co_await std::move(saving);
  }
  if (!saved)
    co_return saved.failure();
  const std::optional<QString> id = textAt(saved.value(), "id");
  if (!id)
    co_return R(std::nullopt);
  auto getting = callJson(*account, token.value(), "GET", QStringLiteral("drafts/") + seg(*id),
                          {{QStringLiteral("format"), QStringLiteral("full")}}, std::nullopt);
  Result<Json> draft = co_await std::move(getting);
  if (!draft)
    co_return draft.failure();
  std::optional<GmailMessage> message = draft.value().contains("message")
                                            ? readOrNothing<GmailMessage>(draft.value()["message"])
                                            : std::nullopt;
  if (!message)
    co_return mail_http::failure(QStringLiteral("The saved draft does not read"));
  co_return R(gmailMail(account->email, *message, std::nullopt, std::nullopt, *id));
}

QCoro::Task<Result<bool>> GoogleMailDatasource::undraft(MailEntity mail, LocalPrefEntity pref) {
  const std::optional<OAuthEntity> account = accountFor(pref, mail.hostEmail());
  // Nothing was discarded when the account is gone.
  if (!account)
    co_return false;
  if (!mail.draftId() || mail.draftId()->isEmpty())
    co_return mail_http::failure(QStringLiteral("The draft to discard has no draft id"));
  auto asking = access_.accessToken(*account);
  Result<QString> token = co_await std::move(asking);
  if (!token)
    co_return token.failure();
  auto deleting = call(*account, token.value(), "DELETE", QStringLiteral("drafts/") + seg(*mail.draftId()),
                       {}, std::nullopt);
  Result<HttpAnswer> answer = co_await std::move(deleting);
  if (!answer)
    co_return answer.failure();
  co_return true;
}

// Change watch

QCoro::Task<Result<std::optional<QString>>> GoogleMailDatasource::watchMail(OAuthEntity account) {
  using R = Result<std::optional<QString>>;
  auto asking = access_.accessToken(account);
  Result<QString> token = co_await std::move(asking);
  if (!token)
    co_return token.failure();
  Json body = Json::object();
  body["topicName"] = access_.gmailWatchTopic->toStdString();
  auto watching = callJson(account, token.value(), "POST", QStringLiteral("watch"), {}, body);
  Result<Json> answer = co_await std::move(watching);
  if (!answer) {
    qCWarning(lcGmail) << "watch failed for an account:" << answer.failure().messageText();
    co_return R(std::nullopt);
  }
  const Json history = answer.value().value("historyId", Json());
  if (history.is_string())
    co_return R(QString::fromStdString(history.get<std::string>()));
  if (history.is_number_unsigned() || history.is_number_integer())
    co_return R(QString::number(history.get<qulonglong>()));
  co_return R(std::nullopt);
}

QCoro::Task<Result<QMap<QString, QString>>>
GoogleMailDatasource::attachMailChangeListener(LocalPrefEntity pref) {
  auto stopping = detachMailChangeListener(pref);
  co_await std::move(stopping);
  QMap<QString, QString> out;
  if (!access_.gmailWatchTopic || access_.gmailWatchTopic->isEmpty()) {
    qCWarning(lcGmail) << "no Gmail watch topic is configured; Gmail changes arrive only on refresh";
    co_return out;
  }
  const QList<OAuthEntity> accounts = mailAccountsOf(pref, OAuthType::google);
  std::vector<QCoro::Task<Result<std::optional<QString>>>> watches;
  for (const OAuthEntity &account : accounts)
    watches.push_back(watchMail(account));
  std::optional<Failure> failed;
  for (int i = 0; i < accounts.size(); ++i) {
    Result<std::optional<QString>> history = co_await std::move(watches[i]);
    if (!history) {
      if (!failed)
        failed = history.failure();
      continue;
    }
    if (history.value())
      out.insert(accounts[i].email, *history.value());
  }
  if (failed)
    co_return *failed;
  co_return out;
}

QCoro::Task<Result<Unit>> GoogleMailDatasource::detachMailChangeListener(LocalPrefEntity) {
  // Gmail's watch ends by itself; stopping it would also stop the watch of
  // this account on the user's other devices.
  co_return Unit{};
}

} // namespace zarizo
