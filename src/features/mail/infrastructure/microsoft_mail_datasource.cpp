#include "features/mail/infrastructure/microsoft_mail_datasource.h"

#include "features/calendar/infrastructure/microsoft_calendar_datasource.h"
#include "features/common/api/grant_health.h"
#include "features/common/api/page_walk.h"
#include "features/common/api/query_encoding.h"
#include "platform/async/clock.h"

#include <QLoggingCategory>
#include <QNetworkRequest>
#include <QSet>
#include <QTimeZone>

#include <algorithm>

namespace zarizo {

using mail_http::textAt;

namespace {

Q_LOGGING_CATEGORY(lcGraphMail, "zarizo.mail.graph")

QString graphSeg(const QString &segment) {
  return encodePathSegment(segment);
}

QString pct(const QString &value) {
  return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString utcIso(const QDateTime &time) {
  return time.toUTC().toString(Qt::ISODateWithMs);
}

MailFetchResultEntity emptyGraphPage() {
  return MailFetchResultEntity{};
}

MailFetchResultEntity rateLimitedPage(const std::optional<QString> &address) {
  MailFetchResultEntity page;
  page.hasMore = address.has_value();
  page.nextPageToken = address;
  page.isRateLimited = true;
  return page;
}

MailEntity graphMail(const QString &email, OutlookMailMessage message,
                     std::optional<QList<OutlookMailMessage>> thread, std::optional<QString> pageToken,
                     std::optional<QString> draftId) {
  MailEntityFields fields;
  fields.msMessage = std::move(message);
  fields.msThreads = std::move(thread);
  fields.pageToken = std::move(pageToken);
  fields.draftId = std::move(draftId);
  fields.type = MailEntityType::microsoft;
  fields.hostEmail = email;
  return MailEntity(std::move(fields));
}

Json addressJson(const MailUserEntity &user) {
  Json address = Json::object();
  address["address"] = user.address.toStdString();
  address["name"] = user.name ? Json(user.name->toStdString()) : Json(nullptr);
  Json out = Json::object();
  out["emailAddress"] = address;
  return out;
}

Json recipientJson(const GraphRecipient &person) {
  Json address = Json::object();
  const std::optional<GraphEmailAddress> &email = person.emailAddress;
  address["address"] = email && email->address ? Json(email->address->toStdString()) : Json(nullptr);
  address["name"] = email && email->name ? Json(email->name->toStdString()) : Json(nullptr);
  Json out = Json::object();
  out["emailAddress"] = address;
  return out;
}

Json recipients(const QList<MailUserEntity> &users) {
  Json out = Json::array();
  for (const MailUserEntity &user : users)
    out.push_back(addressJson(user));
  return out;
}

Json attachmentJson(const GraphFileAttachment &a) {
  Json out = Json::object();
  out["@odata.type"] = "#microsoft.graph.fileAttachment";
  if (a.id)
    out["id"] = a.id->toStdString();
  if (a.name)
    out["name"] = a.name->toStdString();
  if (a.contentType)
    out["contentType"] = a.contentType->toStdString();
  if (a.size)
    out["size"] = *a.size;
  if (a.isInline)
    out["isInline"] = *a.isInline;
  if (a.lastModifiedDateTime)
    out["lastModifiedDateTime"] = utcIso(*a.lastModifiedDateTime).toStdString();
  if (a.contentId)
    out["contentId"] = a.contentId->toStdString();
  if (a.contentBytes)
    out["contentBytes"] = a.contentBytes->toStdString();
  return out;
}

struct GraphChange {
  enum Kind { patch, move } kind = patch;
  Json body;
};

GraphChange graphChangeOf(MailChange change) {
  auto flag = [](const char *status) {
    Json flag = Json::object();
    flag["flagStatus"] = status;
    Json body = Json::object();
    body["flag"] = flag;
    return GraphChange{GraphChange::patch, body};
  };
  auto read = [](bool isRead) {
    Json body = Json::object();
    body["isRead"] = isRead;
    return GraphChange{GraphChange::patch, body};
  };
  auto move = [](const char *destination) {
    Json body = Json::object();
    body["destinationId"] = destination;
    return GraphChange{GraphChange::move, body};
  };
  switch (change) {
  case MailChange::read:
    return read(true);
  case MailChange::unread:
    return read(false);
  case MailChange::star:
    return flag("flagged");
  case MailChange::unstar:
    return flag("notFlagged");
  case MailChange::trash:
    return move("deleteditems");
  case MailChange::spam:
    return move("junkemail");
  case MailChange::archive:
    return move("archive");
  case MailChange::untrash:
  case MailChange::unspam:
  case MailChange::unarchive:
    return move("inbox");
  }
  return {};
}

Json jsonHeaders() {
  Json headers = Json::object();
  headers["Content-Type"] = "application/json";
  return headers;
}

std::optional<OutlookMailMessage> readMessage(const Json &json) {
  try {
    return OutlookMailMessage::fromJson(JsonView(json));
  } catch (const std::exception &) {
    return std::nullopt;
  }
}

Result<QList<OutlookMailMessage>> messagesOf(const Json &body) {
  QList<OutlookMailMessage> out;
  if (!body.is_object() || !body.contains("value") || !body["value"].is_array())
    return mail_http::failure(QStringLiteral("A message list has no value list"));
  try {
    for (const Json &item : body["value"])
      out << OutlookMailMessage::fromJson(JsonView(item));
  } catch (const std::exception &e) {
    return mail_http::failure(QStringLiteral("A listed message does not read: ") +
                              QString::fromUtf8(e.what()));
  }
  return out;
}

QList<OutlookMailMessage> uniqueWithId(const QList<OutlookMailMessage> &messages) {
  QList<OutlookMailMessage> out;
  QSet<QString> seen;
  for (const OutlookMailMessage &message : messages)
    if (message.id && !seen.contains(*message.id)) {
      seen.insert(*message.id);
      out << message;
    }
  return out;
}

QString conversationFilter(const QString &conversationId) {
  return QStringLiteral("conversationId eq '") + MicrosoftMailDatasource::odataQuoted(conversationId) + u'\'';
}

} // namespace

const QStringList &MicrosoftMailDatasource::scopes() {
  static const QStringList list{QStringLiteral("openid"),         QStringLiteral("profile"),
                                QStringLiteral("offline_access"), QStringLiteral("User.Read"),
                                QStringLiteral("Mail.ReadWrite"), QStringLiteral("Mail.Send"),
                                QStringLiteral("Contacts.Read")};
  return list;
}

const QStringList &MicrosoftMailDatasource::wellKnownFolders() {
  static const QStringList list{QStringLiteral("inbox"),
                                QStringLiteral("archive"),
                                QStringLiteral("deleteditems"),
                                QStringLiteral("drafts"),
                                QStringLiteral("sentitems"),
                                QStringLiteral("junkemail"),
                                QStringLiteral("clutter"),
                                QStringLiteral("conflicts"),
                                QStringLiteral("conversationhistory"),
                                QStringLiteral("localfailures"),
                                QStringLiteral("msgfolderroot"),
                                QStringLiteral("outbox"),
                                QStringLiteral("recoverableitemsdeletions"),
                                QStringLiteral("scheduled"),
                                QStringLiteral("searchfolders"),
                                QStringLiteral("serverfailures"),
                                QStringLiteral("syncissues")};
  return list;
}

MicrosoftMailDatasource::MicrosoftMailDatasource(MailApiAccess access)
    : access_(std::move(access)), http_(access_.network, access_.microsoftHosts),
      batch_(access_.network, access_.endpoints, access_.googleHosts, access_.microsoftHosts) {
  if (!access_.pushRegistry)
    access_.pushRegistry = std::make_shared<CalendarPushRegistry>();
}

QUrl MicrosoftMailDatasource::graphUrl(const QString &path) const {
  QByteArray root = access_.endpoints.microsoftGraph.toEncoded();
  if (root.endsWith('/'))
    root.chop(1);
  return QUrl::fromEncoded(root + "/v1.0" + path.toUtf8(), QUrl::StrictMode);
}

std::optional<QString> MicrosoftMailDatasource::relativeLink(const QString &address) const {
  return MicrosoftCalendarDatasource::relativeLinkUnder(graphUrl(QString()), address);
}

void MicrosoftMailDatasource::grantChecked(const OAuthEntity &account, bool broken) const {
  if (access_.grantChecked)
    access_.grantChecked(account, broken);
}

std::optional<OAuthEntity> MicrosoftMailDatasource::accountFor(const LocalPrefEntity &pref,
                                                               const QString &email) const {
  for (const OAuthEntity &account : mailAccountsOf(pref, OAuthType::microsoft))
    if (account.email == email)
      return account;
  return std::nullopt;
}

QCoro::Task<Result<HttpAnswer>> MicrosoftMailDatasource::call(OAuthEntity account, QString accessToken,
                                                              QByteArray method, QString path,
                                                              std::optional<Json> body,
                                                              QList<QPair<QByteArray, QByteArray>> headers) {
  QNetworkRequest request(graphUrl(path));
  QByteArray payload;
  if (body) {
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    payload = json::dump(*body);
  }
  for (const auto &header : headers)
    request.setRawHeader(header.first, header.second);
  auto sending = http_.send(method, request, payload, Credentials::bearer(accessToken));
  Result<HttpAnswer> answer = co_await std::move(sending);
  if (!answer)
    co_return answer.failure();
  if (const std::optional<bool> broken =
          GrantHealth::verdictOf(ApiProvider::microsoft, answer.value().status, answer.value().body))
    grantChecked(account, *broken);
  co_return answer;
}

QCoro::Task<Result<Json>> MicrosoftMailDatasource::expect(OAuthEntity account, QString accessToken,
                                                          QByteArray method, QString path,
                                                          std::optional<Json> body, QList<int> statuses) {
  const QString what = QString::fromLatin1(method) + u' ' + path.section(u'?', 0, 0);
  auto calling = call(account, accessToken, method, path, std::move(body));
  Result<HttpAnswer> answer = co_await std::move(calling);
  if (!answer)
    co_return answer.failure();
  if (!statuses.contains(answer.value().status))
    co_return mail_http::statusFailure(what, answer.value());
  if (answer.value().body.trimmed().isEmpty())
    co_return Json::object();
  co_return mail_http::objectOf(answer.value(), what);
}

QCoro::Task<Result<std::vector<GraphBatchAnswer>>>
MicrosoftMailDatasource::batch(OAuthEntity account, QString accessToken,
                               std::vector<GraphBatchRequest> requests, bool checked) {
  if (requests.empty())
    co_return std::vector<GraphBatchAnswer>();
  auto sending = batch_.graphBatch(std::move(requests), accessToken);
  Result<std::vector<GraphBatchAnswer>> answers = co_await std::move(sending);
  if (!answers)
    co_return answers.failure();
  if (checked)
    for (const GraphBatchAnswer &answer : answers.value())
      if (answer.body.isLeft())
        co_return mail_http::failure(QStringLiteral("Request %1 of a batch failed (HTTP %2): %3")
                                         .arg(answer.id)
                                         .arg(answer.status)
                                         .arg(answer.body.failure().messageText()));
  co_return answers;
}

// Labels

void MicrosoftMailDatasource::sortLabels(QList<MailLabelEntity> &labels) {
  std::stable_sort(labels.begin(), labels.end(), [](const MailLabelEntity &a, const MailLabelEntity &b) {
    const std::optional<QString> x = a.id();
    const std::optional<QString> y = b.id();
    if (!x || !y)
      return x.has_value() && !y.has_value();
    return *x < *y;
  });
}

QCoro::Task<Result<MailLabelMap>> MicrosoftMailDatasource::fetchLabelLists(LocalPrefEntity pref) {
  return readEachAccount<QList<MailLabelEntity>>(
      mailAccountsOf(pref, OAuthType::microsoft), {},
      [this](const OAuthEntity &account) -> std::optional<QCoro::Task<Result<QList<MailLabelEntity>>>> {
        return fetchLabelForOAuth(account);
      });
}

QCoro::Task<Result<QList<MailLabelEntity>>> MicrosoftMailDatasource::fetchLabelForOAuth(OAuthEntity account) {
  auto asking = access_.accessToken(account);
  Result<QString> token = co_await std::move(asking);
  if (!token)
    co_return token.failure();
  auto listing =
      expect(account, token.value(), "GET", QStringLiteral("/me/mailFolders"), std::nullopt, {200});
  Result<Json> list = co_await std::move(listing);
  if (!list)
    co_return list.failure();
  QList<OutlookMailLabel> folders;
  try {
    if (list.value().contains("value") && list.value()["value"].is_array())
      for (const Json &item : list.value()["value"])
        folders << OutlookMailLabel::fromJson(JsonView(item));
  } catch (const std::exception &e) {
    co_return mail_http::failure(QStringLiteral("A mail folder does not read: ") +
                                 QString::fromUtf8(e.what()));
  }
  std::vector<GraphBatchRequest> requests;
  for (const QString &name : wellKnownFolders()) {
    GraphBatchRequest request;
    request.id = name;
    request.url = QStringLiteral("/me/mailFolders/") + name;
    requests.push_back(request);
  }
  auto getting = batch(account, token.value(), std::move(requests), false);
  Result<std::vector<GraphBatchAnswer>> answers = co_await std::move(getting);
  if (!answers)
    co_return answers.failure();
  for (const GraphBatchAnswer &answer : answers.value()) {
    // A mailbox without one of these folders answers 404 for it.
    if (answer.status != 200 || answer.body.isLeft() || !answer.body.value().is_object())
      continue;
    Json body = answer.body.value();
    body["wellKnownName"] = answer.id.toStdString();
    try {
      const OutlookMailLabel folder = OutlookMailLabel::fromJson(JsonView(body));
      folders.removeIf([&](const OutlookMailLabel &f) { return f.id == folder.id; });
      folders << folder;
    } catch (const std::exception &) {
      continue;
    }
  }
  QList<MailLabelEntity> labels;
  for (const OutlookMailLabel &folder : folders)
    labels << MailLabelEntity(std::nullopt, folder);
  OutlookMailLabel unread;
  unread.id = QStringLiteral("UNREAD");
  unread.displayName = commonMailLabelTitle(CommonMailLabels::unread);
  OutlookMailLabel pinned;
  pinned.id = QStringLiteral("STARRED");
  pinned.displayName = commonMailLabelTitle(CommonMailLabels::pinned);
  labels << MailLabelEntity(std::nullopt, unread) << MailLabelEntity(std::nullopt, pinned);
  sortLabels(labels);
  co_return labels;
}

// Lists

OutlookMailMessage MicrosoftMailDatasource::labelled(const OutlookMailMessage &message,
                                                     const QStringList &labelIds) {
  QStringList labels = labelIds;
  if (message.isRead == false)
    labels << QStringLiteral("UNREAD");
  if (message.flag && message.flag->flagStatus == QStringLiteral("flagged"))
    labels << QStringLiteral("STARRED");
  return message.copyWith(labels);
}

QString MicrosoftMailDatasource::odataQuoted(const QString &text) {
  QString out = text;
  return out.replace(u'\'', QStringLiteral("''"));
}

QString MicrosoftMailDatasource::searchPhrase(const QString &text, const std::optional<QDateTime> &start,
                                              const std::optional<QDateTime> &end) {
  QString words = text;
  words.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
  QStringList parts{words};
  const auto day = [](const QDateTime &t) {
    return t.toTimeZone(QTimeZone::utc()).date().toString(Qt::ISODate);
  };
  if (start)
    parts << QStringLiteral("received>=") + day(*start);
  if (end)
    parts << QStringLiteral("received<=") + day(*end);
  return u'"' + parts.join(QStringLiteral(" AND ")) + u'"';
}

QStringList MicrosoftMailDatasource::foldersOf(const QString &email, const QStringList &labelIds) const {
  const MailLabelMap labels = access_.labels ? access_.labels() : MailLabelMap();
  QStringList out;
  for (const QString &labelId : labelIds) {
    if (labels.isEmpty()) {
      QString folder = labelId;
      for (CommonMailLabels common : allCommonMailLabels())
        if (commonMailLabelId(common) == labelId) {
          folder = commonMailLabelMsId(common);
          break;
        }
      out << folder;
      continue;
    }
    for (const MailLabelEntity &label : labels.value(email))
      if (label.id() == labelId) {
        if (const std::optional<QString> search = label.searchId())
          out << *search;
        break;
      }
  }
  return out;
}

QCoro::Task<Result<MailPageMap>> MicrosoftMailDatasource::fetchMailLists(MailListQuery query) {
  MailListQuery forAccounts = query;
  return fetchMailListsOfAccounts(std::move(forAccounts), OAuthType::microsoft, emptyGraphPage(),
                                  [this, query](QStringList labelIds, OAuthEntity account) {
                                    return fetchMailListsForOAuth(query, std::move(labelIds),
                                                                  std::move(account));
                                  });
}

QCoro::Task<Result<MicrosoftMailDatasource::Listing>> MicrosoftMailDatasource::searchMessagesForFolder(
    OAuthEntity account, QString accessToken, std::optional<QString> filter, std::optional<QString> folder,
    std::optional<QString> pageAddress, std::optional<QString> search) {
  QString path;
  if (pageAddress) {
    // A stored or answered next page is followed only on Graph itself: the
    // token must never go to another host.
    const std::optional<QString> relative = relativeLink(*pageAddress);
    if (!relative)
      co_return mail_http::failure(QStringLiteral("A next page points away from Graph"));
    path = *relative;
  } else {
    path = folder ? QStringLiteral("/me/mailFolders/") + graphSeg(*folder) + QStringLiteral("/messages")
                  : QStringLiteral("/me/messages");
    QStringList options;
    // Graph refuses $filter and $orderby beside $search; a search answers
    // newest first by itself.
    if (search) {
      options << QStringLiteral("$search=") + pct(*search);
    } else if (filter) {
      options << QStringLiteral("$filter=") + pct(*filter);
    }
    options << QStringLiteral("$expand=attachments");
    if (!search)
      options << QStringLiteral("$orderby=") + pct(QStringLiteral("receivedDateTime desc"));
    path += u'?' + options.join(u'&');
  }
  auto listing = expect(account, accessToken, "GET", path, std::nullopt, {200});
  Result<Json> body = co_await std::move(listing);
  if (!body)
    co_return body.failure();
  Result<QList<OutlookMailMessage>> messages = messagesOf(body.value());
  if (!messages)
    co_return messages.failure();
  co_return Listing{messages.value(), GraphBatchCodec::nextLink(body.value())};
}

QCoro::Task<Result<MailFetchResultEntity>>
MicrosoftMailDatasource::fetchMailListsForOAuth(MailListQuery query, QStringList labelIds,
                                                OAuthEntity account) {
  const std::optional<QString> q = query.q && !query.q->isEmpty() ? query.q : std::nullopt;
  QStringList dateClauses;
  if (query.startDate)
    dateClauses << QStringLiteral("ReceivedDateTime ge ") + utcIso(*query.startDate);
  if (query.endDate)
    dateClauses << QStringLiteral("ReceivedDateTime lt ") + utcIso(*query.endDate);
  if (query.email && *query.email != account.email)
    co_return emptyGraphPage();
  std::optional<QString> address;
  if (query.pageToken) {
    address = query.pageToken->value(account.email);
    if (!address)
      co_return emptyGraphPage();
  }
  auto asking = access_.accessToken(account);
  Result<QString> token = co_await std::move(asking);
  if (!token)
    co_return token.failure();
  const std::optional<QString> search =
      q ? std::optional(searchPhrase(*q, query.startDate, query.endDate)) : std::nullopt;
  const std::optional<QString> dateFilter =
      dateClauses.isEmpty() ? std::nullopt : std::optional(dateClauses.join(QStringLiteral(" and ")));

  if (labelIds == QStringList{QStringLiteral("DRAFT")}) {
    auto listing = searchMessagesForFolder(account, token.value(), dateFilter, QStringLiteral("drafts"),
                                           address, search);
    Result<Listing> listed = co_await std::move(listing);
    if (!listed)
      co_return listed.failure();
    MailFetchResultEntity page;
    page.nextPageToken = listed.value().next;
    page.hasMore = listed.value().next.has_value();
    for (const OutlookMailMessage &message : uniqueWithId(listed.value().messages)) {
      const OutlookMailMessage draft = message.copyWith(QStringList{QStringLiteral("DRAFT")});
      page.messages << graphMail(account.email, draft, QList<OutlookMailMessage>{draft}, listed.value().next,
                                 draft.id);
    }
    co_return page;
  }

  // Unread and pinned lists are the inbox narrowed; a search cannot carry
  // the narrowing, so its answer is narrowed here instead.
  std::optional<QString> narrowing;
  bool onlyUnread = false;
  bool onlyFlagged = false;
  if (labelIds == QStringList{QStringLiteral("UNREAD")}) {
    labelIds = QStringList{QStringLiteral("INBOX")};
    narrowing = QStringLiteral(" isRead eq false");
    onlyUnread = true;
  } else if (labelIds == QStringList{QStringLiteral("STARRED")}) {
    labelIds = QStringList{QStringLiteral("INBOX")};
    narrowing = QStringLiteral(" flag/flagStatus eq 'flagged'");
    onlyFlagged = true;
  }
  std::optional<QString> filter = dateFilter;
  if (narrowing)
    filter = filter ? *filter + QStringLiteral(" and ") + *narrowing : *narrowing;

  const QStringList folders = foldersOf(account.email, labelIds);
  auto listing = searchMessagesForFolder(account, token.value(), filter,
                                         folders.isEmpty() ? std::nullopt : std::optional(folders.first()),
                                         address, search);
  Result<Listing> listed = co_await std::move(listing);
  if (!listed) {
    // A failed list must not read as an empty folder: the caller keeps
    // what it shows.
    qCWarning(lcGraphMail) << "message list failed:" << listed.failure().messageText();
    co_return rateLimitedPage(address);
  }
  const std::optional<QString> next = listed.value().next;
  QList<OutlookMailMessage> kept;
  for (const OutlookMailMessage &message : uniqueWithId(listed.value().messages)) {
    if (search && onlyUnread && message.isRead != false)
      continue;
    if (search && onlyFlagged && !(message.flag && message.flag->flagStatus == QStringLiteral("flagged")))
      continue;
    kept << labelled(message, labelIds);
  }
  if (kept.isEmpty()) {
    MailFetchResultEntity page;
    // A search narrowed here may leave a page empty while more follow.
    if (search && (onlyUnread || onlyFlagged) && !listed.value().messages.isEmpty()) {
      page.nextPageToken = next;
      page.hasMore = next.has_value();
    }
    co_return page;
  }
  std::vector<GraphBatchRequest> requests;
  for (const OutlookMailMessage &message : kept) {
    if (!message.conversationId) {
      qCWarning(lcGraphMail) << "a listed message has no conversation";
      co_return rateLimitedPage(next);
    }
    GraphBatchRequest request;
    request.id = *message.id;
    request.url = QStringLiteral("/me/messages?$filter=") + pct(conversationFilter(*message.conversationId)) +
                  QStringLiteral("&$top=100");
    requests.push_back(request);
  }
  auto getting = batch(account, token.value(), std::move(requests), false);
  Result<std::vector<GraphBatchAnswer>> answers = co_await std::move(getting);
  if (!answers) {
    qCWarning(lcGraphMail) << "conversation batch failed:" << answers.failure().messageText();
    co_return rateLimitedPage(next);
  }
  MailFetchResultEntity page;
  page.nextPageToken = next;
  page.hasMore = next.has_value();
  for (const GraphBatchAnswer &answer : answers.value()) {
    const auto it = std::find_if(kept.cbegin(), kept.cend(),
                                 [&](const OutlookMailMessage &m) { return m.id == answer.id; });
    if (it == kept.cend() || answer.status != 200 || answer.body.isLeft())
      continue;
    Result<QList<OutlookMailMessage>> thread = messagesOf(answer.body.value());
    if (!thread)
      continue;
    QList<OutlookMailMessage> labelledThread;
    for (const OutlookMailMessage &message : thread.value())
      labelledThread << labelled(message, labelIds);
    page.messages << graphMail(account.email, *it, labelledThread, next, std::nullopt);
  }
  co_return page;
}

QCoro::Task<Result<QList<MailEntity>>> MicrosoftMailDatasource::fetchThreads(std::optional<QString> hostEmail,
                                                                             std::optional<QString> labelId,
                                                                             LocalPrefEntity pref,
                                                                             QString conversationId) {
  const QList<OAuthEntity> accounts = mailAccountsOf(pref, OAuthType::microsoft);
  std::optional<OAuthEntity> account =
      hostEmail ? accountFor(pref, *hostEmail)
                : (accounts.isEmpty() ? std::nullopt : std::optional(accounts.first()));
  if (!account)
    co_return QList<MailEntity>();
  auto asking = access_.accessToken(*account);
  Result<QString> token = co_await std::move(asking);
  if (!token)
    co_return token.failure();
  const QString path = QStringLiteral("/me/messages?$filter=") + pct(conversationFilter(conversationId)) +
                       QStringLiteral("&$top=1000&$expand=attachments");
  auto getting = expect(*account, token.value(), "GET", path, std::nullopt, {200});
  Result<Json> body = co_await std::move(getting);
  if (!body)
    co_return body.failure();
  Result<QList<OutlookMailMessage>> messages = messagesOf(body.value());
  if (!messages)
    co_return messages.failure();
  const QStringList labels = labelId ? QStringList{*labelId} : QStringList();
  QList<MailEntity> out;
  for (const OutlookMailMessage &message : messages.value())
    out << graphMail(account->email, labelled(message, labels), std::nullopt, std::nullopt, std::nullopt);
  co_return out;
}

QString MicrosoftMailDatasource::labelOfFolder(const QString &email,
                                               const std::optional<QString> &parentFolderId) const {
  const MailLabelMap labels = access_.labels ? access_.labels() : MailLabelMap();
  if (parentFolderId) {
    if (labels.isEmpty()) {
      for (CommonMailLabels common : allCommonMailLabels())
        if (commonMailLabelMsId(common) == *parentFolderId)
          return commonMailLabelId(common);
    } else {
      for (const MailLabelEntity &label : labels.value(email))
        if (label.rawId() == *parentFolderId && label.id())
          return *label.id();
    }
    return *parentFolderId;
  }
  return QStringLiteral("INBOX");
}

QCoro::Task<Result<std::optional<MailEntity>>>
MicrosoftMailDatasource::getMail(QString email, QString messageId, LocalPrefEntity pref) {
  const std::optional<OAuthEntity> account = accountFor(pref, email);
  if (!account)
    co_return mail_http::failure(QStringLiteral("No Microsoft mail account has this address"));
  auto asking = access_.accessToken(*account);
  Result<QString> token = co_await std::move(asking);
  if (!token)
    co_return token.failure();
  const QString path =
      QStringLiteral("/me/messages/") + graphSeg(messageId) + QStringLiteral("?$expand=attachments");
  auto calling = call(*account, token.value(), "GET", path, std::nullopt);
  Result<HttpAnswer> answer = co_await std::move(calling);
  if (!answer)
    co_return answer.failure();
  // A deleted message answers 404, or on some paths an empty record.
  if (answer.value().status == 404 || answer.value().body.trimmed().isEmpty())
    co_return std::optional<MailEntity>();
  if (answer.value().status != 200)
    co_return mail_http::statusFailure(QStringLiteral("GET /me/messages"), answer.value());
  Result<Json> body = mail_http::objectOf(answer.value(), QStringLiteral("GET /me/messages"));
  if (!body)
    co_return body.failure();
  if (!body.value().contains("id") || !body.value()["id"].is_string() ||
      body.value()["id"].get<std::string>().empty())
    co_return std::optional<MailEntity>();
  std::optional<OutlookMailMessage> message = readMessage(body.value());
  if (!message)
    co_return mail_http::failure(QStringLiteral("The changed message does not read"));
  const QString labelId = labelOfFolder(email, message->parentFolderId);
  const OutlookMailMessage own = labelled(*message, {labelId});
  QList<OutlookMailMessage> thread;
  if (own.conversationId) {
    auto reading = fetchThreads(email, labelId, pref, *own.conversationId);
    Result<QList<MailEntity>> mails = co_await std::move(reading);
    if (!mails)
      co_return mails.failure();
    for (const MailEntity &mail : mails.value())
      if (mail.msMessage())
        thread << *mail.msMessage();
  }
  if (thread.isEmpty())
    thread << own;
  co_return std::optional<MailEntity>(
      graphMail(email, own, thread, std::nullopt,
                labelId == QLatin1String("DRAFT") ? std::optional(messageId) : std::nullopt));
}

QCoro::Task<Result<QMap<QString, std::optional<QByteArray>>>>
MicrosoftMailDatasource::getAttachments(QStringList, QString hostEmail, QString messageId,
                                        LocalPrefEntity pref) {
  using Map = QMap<QString, std::optional<QByteArray>>;
  const std::optional<OAuthEntity> account = accountFor(pref, hostEmail);
  if (!account)
    co_return Map();
  auto asking = access_.accessToken(*account);
  Result<QString> token = co_await std::move(asking);
  if (!token)
    co_return token.failure();
  auto listing = call(*account, token.value(), "GET",
                      QStringLiteral("/me/messages/") + graphSeg(messageId) + QStringLiteral("/attachments"),
                      std::nullopt);
  Result<HttpAnswer> answer = co_await std::move(listing);
  Map out;
  if (!answer || answer.value().status != 200)
    co_return out;
  const std::optional<Json> body = json::tryParse(answer.value().body);
  if (!body || !body->is_object() || !body->contains("value") || !(*body)["value"].is_array())
    co_return out;
  for (const Json &item : (*body)["value"]) {
    const std::optional<QString> bytes = textAt(item, "contentBytes");
    out.insert(textAt(item, "id").value_or(QString()),
               bytes ? std::optional<QByteArray>(QByteArray::fromBase64(bytes->toLatin1())) : std::nullopt);
  }
  co_return out;
}

QCoro::Task<Result<QStringList>> MicrosoftMailDatasource::fetchSignature(LocalPrefEntity) {
  co_return QStringList();
}

QCoro::Task<Result<std::optional<OAuthEntity>>> MicrosoftMailDatasource::integrate() {
  if (!access_.connect)
    co_return std::optional<OAuthEntity>();
  auto flow = access_.connect(OAuthType::microsoft, scopes());
  Result<OAuthEntity> account = co_await std::move(flow);
  if (!account)
    co_return account.failure();
  co_return std::optional<OAuthEntity>(account.value());
}

// Changes

QCoro::Task<Result<Unit>> MicrosoftMailDatasource::changeAccount(MailChange change, OAuthEntity account,
                                                                 QList<MailEntity> mails) {
  auto asking = access_.accessToken(account);
  Result<QString> token = co_await std::move(asking);
  if (!token)
    co_return token.failure();
  const GraphChange request = graphChangeOf(change);
  QStringList ids;
  for (const MailEntity &mail : mails) {
    const std::optional<QString> id = mail.id();
    if (!id || id->isEmpty())
      co_return mail_http::failure(QStringLiteral("A mail to %1 has no id").arg(mailChangeName(change)));
    ids << *id;
  }
  const auto pathOf = [&](const QString &id) {
    return QStringLiteral("/me/messages/") + graphSeg(id) +
           (request.kind == GraphChange::move ? QStringLiteral("/move") : QString());
  };
  if (ids.size() == 1) {
    auto calling = expect(account, token.value(), request.kind == GraphChange::move ? "POST" : "PATCH",
                          pathOf(ids.first()), std::optional<Json>(request.body), {200, 201});
    Result<Json> done = co_await std::move(calling);
    if (!done)
      co_return done.failure();
    co_return Unit{};
  }
  std::vector<GraphBatchRequest> requests;
  for (const QString &id : ids) {
    GraphBatchRequest entry;
    entry.id = id;
    entry.method = request.kind == GraphChange::move ? QStringLiteral("POST") : QStringLiteral("PATCH");
    entry.url = pathOf(id);
    entry.body = request.body;
    entry.headers = jsonHeaders();
    requests.push_back(entry);
  }
  auto sending = batch(account, token.value(), std::move(requests), true);
  Result<std::vector<GraphBatchAnswer>> answers = co_await std::move(sending);
  if (!answers)
    co_return answers.failure();
  co_return Unit{};
}

QCoro::Task<Result<Unit>> MicrosoftMailDatasource::change(MailChange change, QList<MailEntity> mails,
                                                          LocalPrefEntity pref) {
  for (const OAuthEntity &account : mailAccountsOf(pref, OAuthType::microsoft)) {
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

QCoro::Task<Result<bool>> MicrosoftMailDatasource::deleteMails(QList<MailEntity> mails,
                                                               LocalPrefEntity pref) {
  bool deleted = false;
  for (const OAuthEntity &account : mailAccountsOf(pref, OAuthType::microsoft)) {
    const QList<MailEntity> own = mailsOfAccount(mails, account.email);
    if (own.isEmpty())
      continue;
    auto asking = access_.accessToken(account);
    Result<QString> token = co_await std::move(asking);
    if (!token)
      co_return token.failure();
    QStringList ids;
    for (const MailEntity &mail : own) {
      const std::optional<QString> id = mail.id();
      if (!id || id->isEmpty())
        co_return mail_http::failure(QStringLiteral("A mail to delete has no id"));
      ids << *id;
    }
    if (ids.size() == 1) {
      auto calling =
          expect(account, token.value(), "DELETE", QStringLiteral("/me/messages/") + graphSeg(ids.first()),
                 std::nullopt, {200, 202, 204});
      Result<Json> done = co_await std::move(calling);
      if (!done)
        co_return done.failure();
    } else {
      std::vector<GraphBatchRequest> requests;
      for (const QString &id : ids) {
        GraphBatchRequest entry;
        entry.id = id;
        entry.method = QStringLiteral("POST");
        entry.url = QStringLiteral("/me/messages/") + graphSeg(id) + QStringLiteral("/permanentDelete");
        requests.push_back(entry);
      }
      auto sending = batch(account, token.value(), std::move(requests), true);
      Result<std::vector<GraphBatchAnswer>> answers = co_await std::move(sending);
      if (!answers)
        co_return answers.failure();
    }
    deleted = true;
  }
  co_return deleted;
}

QCoro::Task<Result<QStringList>> MicrosoftMailDatasource::getMessageIds(OAuthEntity account,
                                                                        QString accessToken, QString folder) {
  QStringList ids;
  std::optional<QString> path =
      QStringLiteral("/me/mailFolders/") + graphSeg(folder) + QStringLiteral("/messages?$select=id");
  PageWalk walk;
  while (path) {
    auto listing = call(account, accessToken, "GET", *path, std::nullopt,
                        {{QByteArrayLiteral("ConsistencyLevel"), QByteArrayLiteral("eventual")}});
    Result<HttpAnswer> answer = co_await std::move(listing);
    if (!answer)
      co_return answer.failure();
    if (answer.value().status != 200)
      co_return mail_http::statusFailure(QStringLiteral("GET /me/mailFolders/…/messages"), answer.value());
    Result<Json> body = mail_http::objectOf(answer.value(), QStringLiteral("The folder listing"));
    if (!body)
      co_return body.failure();
    if (body.value().contains("value") && body.value()["value"].is_array())
      for (const Json &item : body.value()["value"])
        if (const std::optional<QString> id = textAt(item, "id"))
          ids << *id;
    path.reset();
    if (const std::optional<QString> next = GraphBatchCodec::nextLink(body.value())) {
      path = relativeLink(*next);
      if (!path)
        co_return mail_http::failure(QStringLiteral("A next page points away from Graph"));
      if (!walk.next(*path))
        co_return mail_http::failure(QStringLiteral("The folder listing does not end"));
    }
  }
  co_return ids;
}

QCoro::Task<Result<Unit>> MicrosoftMailDatasource::deleteLabels(QString labelId, LocalPrefEntity pref,
                                                                std::optional<QString> email) {
  // The label's own well-known folder: "TRASH" is "deleteditems" on Graph.
  QString folder = labelId;
  for (CommonMailLabels common : allCommonMailLabels())
    if (commonMailLabelId(common) == labelId) {
      folder = commonMailLabelMsId(common);
      break;
    }
  for (const OAuthEntity &account : mailAccountsOf(pref, OAuthType::microsoft)) {
    if (email && account.email != *email)
      continue;
    auto asking = access_.accessToken(account);
    Result<QString> token = co_await std::move(asking);
    if (!token)
      co_return token.failure();
    auto listing = getMessageIds(account, token.value(), folder);
    Result<QStringList> ids = co_await std::move(listing);
    if (!ids)
      co_return ids.failure();
    if (ids.value().isEmpty())
      continue;
    std::vector<GraphBatchRequest> requests;
    for (const QString &id : ids.value()) {
      GraphBatchRequest entry;
      entry.id = id;
      entry.method = QStringLiteral("DELETE");
      entry.url = QStringLiteral("/me/messages/") + graphSeg(id);
      requests.push_back(entry);
    }
    auto deleting = batch(account, token.value(), std::move(requests), true);
    Result<std::vector<GraphBatchAnswer>> answers = co_await std::move(deleting);
    if (!answers)
      co_return answers.failure();
  }
  co_return Unit{};
}

// Sending and drafts

Json MicrosoftMailDatasource::outgoingJson(const MailEntity &mail, bool forSend) {
  Json out = Json::object();
  const std::optional<QString> subject = mail.subject();
  const std::optional<QString> html = mail.html();
  if (forSend || subject)
    out["subject"] = subject.value_or(QString()).toStdString();
  if (forSend || html) {
    Json body = Json::object();
    body["contentType"] = "html";
    body["content"] = html ? Json(html->toStdString()) : Json(nullptr);
    out["body"] = body;
  }
  // A Graph message keeps its own address records (a missing name stays
  // null); another mail's addresses come through its getters.
  if (const std::optional<OutlookMailMessage> &graph = mail.msMessage()) {
    if (graph->from && graph->from->emailAddress && graph->from->emailAddress->address &&
        !graph->from->emailAddress->address->isEmpty())
      out["from"] = recipientJson(*graph->from);
    const auto list = [&](const char *key, const std::optional<QList<GraphRecipient>> &people) {
      if (!people || people->isEmpty())
        return;
      Json items = Json::array();
      for (const GraphRecipient &person : *people)
        items.push_back(recipientJson(person));
      out[key] = items;
    };
    list("toRecipients", graph->toRecipients);
    list("ccRecipients", graph->ccRecipients);
    list("bccRecipients", graph->bccRecipients);
    // Writable while the message is a draft: the sent mail keeps the id the
    // outbox knows it by.
    if (forSend && graph->internetMessageId && !graph->internetMessageId->isEmpty())
      out["internetMessageId"] = graph->internetMessageId->toStdString();
  } else {
    if (const std::optional<MailUserEntity> from = mail.from(); from && !from->address.isEmpty())
      out["from"] = addressJson(*from);
    if (const QList<MailUserEntity> to = mail.to(); !to.isEmpty())
      out["toRecipients"] = recipients(to);
    if (const QList<MailUserEntity> cc = mail.cc(); !cc.isEmpty())
      out["ccRecipients"] = recipients(cc);
    if (const QList<MailUserEntity> bcc = mail.bcc(); !bcc.isEmpty())
      out["bccRecipients"] = recipients(bcc);
  }
  if (mail.msMessage() && mail.msMessage()->attachments && !mail.msMessage()->attachments->isEmpty()) {
    Json list = Json::array();
    for (const GraphFileAttachment &a : *mail.msMessage()->attachments)
      list.push_back(attachmentJson(a));
    out["attachments"] = list;
  }
  return out;
}

QCoro::Task<Result<bool>> MicrosoftMailDatasource::hasMessageWithId(QString hostEmail,
                                                                    QString internetMessageId,
                                                                    LocalPrefEntity pref) {
  const std::optional<OAuthEntity> account = accountFor(pref, hostEmail);
  if (!account)
    co_return mail_http::failure(QStringLiteral("The account is not connected"));
  auto asking = access_.accessToken(*account);
  Result<QString> token = co_await std::move(asking);
  if (!token)
    co_return token.failure();
  // An OData text literal doubles its quotes.
  QString literal = internetMessageId;
  literal.replace(QLatin1Char('\''), QStringLiteral("''"));
  const QString path = QStringLiteral("/me/messages?$filter=") +
                       pct(QStringLiteral("internetMessageId eq '") + literal + QLatin1Char('\'')) +
                       QStringLiteral("&$select=id,isDraft");
  auto searching = expect(*account, token.value(), "GET", path, std::nullopt, {200});
  Result<Json> found = co_await std::move(searching);
  if (!found)
    co_return found.failure();
  // A draft of it is not the mail sent: a quit between creating the
  // message and sending it leaves one behind.
  const Json &value = found.value();
  if (!value.contains("value") || !value["value"].is_array())
    co_return false;
  for (const Json &message : value["value"])
    if (message.is_object() && !message.value("isDraft", false))
      co_return true;
  co_return false;
}

QCoro::Task<Result<QString>> MicrosoftMailDatasource::createAnswerDraft(OAuthEntity account,
                                                                        QString accessToken,
                                                                        MailAnswer answers,
                                                                        Json toRecipients) {
  QString action = QStringLiteral("createReply");
  std::optional<Json> body;
  if (answers.kind == MailAnswerKind::replyAll) {
    action = QStringLiteral("createReplyAll");
  } else if (answers.kind == MailAnswerKind::forward) {
    action = QStringLiteral("createForward");
    body = Json::object();
    (*body)["toRecipients"] = toRecipients.is_array() ? std::move(toRecipients) : Json::array();
  }
  auto creating = expect(account, accessToken, "POST",
                         QStringLiteral("/me/messages/") + graphSeg(answers.messageId) + u'/' + action,
                         std::move(body), {201});
  Result<Json> created = co_await std::move(creating);
  if (!created)
    co_return created.failure();
  const QString id = textAt(created.value(), "id").value_or(QString());
  if (id.isEmpty())
    co_return mail_http::failure(QStringLiteral("The answer's draft has no id"));
  co_return id;
}

QCoro::Task<void> MicrosoftMailDatasource::dropMadeDraft(OAuthEntity account, QString accessToken,
                                                         QString id) {
  auto deleting = expect(account, accessToken, "DELETE", QStringLiteral("/me/messages/") + graphSeg(id),
                         std::nullopt, {200, 202, 204});
  if (Result<Json> done = co_await std::move(deleting); !done)
    qCWarning(lcGraphMail) << "the unsent answer's draft stays in Drafts";
}

QCoro::Task<Result<MicrosoftMailDatasource::WrittenDraft>>
MicrosoftMailDatasource::writeDraft(OAuthEntity account, QString accessToken, MailEntity mail, Json message) {
  WrittenDraft written;
  written.id = mail.draftId().value_or(QString());
  if (written.id.isEmpty() && mail.answers()) {
    auto answering = createAnswerDraft(account, accessToken, *mail.answers(),
                                       message.value("toRecipients", Json::array()));
    Result<QString> made = co_await std::move(answering);
    if (!made)
      co_return made.failure();
    written = WrittenDraft{made.value(), true};
  }
  if (written.id.isEmpty())
    co_return written;
  // The draft keeps a list the change leaves out: one the user emptied (a
  // reply all's Cc taken away) is written empty, or it would still go.
  for (const char *list : {"toRecipients", "ccRecipients", "bccRecipients"})
    if (!message.contains(list))
      message[list] = Json::array();
  auto updating =
      expect(account, accessToken, "PATCH", QStringLiteral("/me/messages/") + graphSeg(written.id),
             std::optional<Json>(message), {200});
  Result<Json> updated = co_await std::move(updating);
  if (!updated) {
    if (written.madeHere)
      co_await dropMadeDraft(account, accessToken, written.id);
    co_return updated.failure();
  }
  co_return written;
}

QCoro::Task<Result<std::optional<MailEntity>>> MicrosoftMailDatasource::send(MailEntity mail,
                                                                             LocalPrefEntity pref) {
  using R = Result<std::optional<MailEntity>>;
  const Json message = outgoingJson(mail, true);
  const std::optional<OAuthEntity> account = accountFor(pref, mail.hostEmail());
  if (!account)
    co_return R(std::nullopt);
  auto asking = access_.accessToken(*account);
  Result<QString> token = co_await std::move(asking);
  if (!token)
    co_return token.failure();
  // A saved draft goes out as itself, so it leaves the Drafts folder.
  auto writing = writeDraft(*account, token.value(), mail, message);
  Result<WrittenDraft> written = co_await std::move(writing);
  if (!written)
    co_return written.failure();
  QString id = written.value().id;
  const bool madeHere = written.value().madeHere;
  if (id.isEmpty()) {
    auto creating =
        call(*account, token.value(), "POST", QStringLiteral("/me/messages"), std::optional<Json>(message));
    Result<HttpAnswer> created = co_await std::move(creating);
    if (!created)
      co_return created.failure();
    if (created.value().status != 201)
      co_return mail_http::statusFailure(QStringLiteral("POST /me/messages"), created.value());
    Result<Json> body = mail_http::objectOf(created.value(), QStringLiteral("POST /me/messages"));
    if (!body)
      co_return body.failure();
    id = textAt(body.value(), "id").value_or(QString());
    if (id.isEmpty())
      co_return mail_http::failure(QStringLiteral("The new message has no id"));
  }
  auto sending = call(*account, token.value(), "POST",
                      QStringLiteral("/me/messages/") + graphSeg(id) + QStringLiteral("/send"), std::nullopt);
  Result<HttpAnswer> sent = co_await std::move(sending);
  if (!sent)
    co_return sent.failure(); // it may have gone: the draft stays for the outbox to ask after
  if (const int status = sent.value().status; status != 200 && status != 202 && status != 204) {
    if (madeHere)
      co_await dropMadeDraft(*account, token.value(), id);
    co_return mail_http::statusFailure(
        QStringLiteral("POST /me/messages/") + graphSeg(id) + QStringLiteral("/send"), sent.value());
  }
  auto getting = expect(*account, token.value(), "GET", QStringLiteral("/me/messages/") + graphSeg(id),
                        std::nullopt, {200});
  Result<Json> fetched = co_await std::move(getting);
  std::optional<OutlookMailMessage> read = fetched ? readMessage(fetched.value()) : std::nullopt;
  if (!read) {
    // The mail is gone out: a failed read-back must not look like a failed
    // send (a retry would send it twice). What was sent stands in for it.
    qCWarning(lcGraphMail) << "the sent message could not be read back";
    read = readMessage(message);
    if (!read)
      read = OutlookMailMessage{};
    read->id = id;
  }
  co_return R(graphMail(account->email, read->copyWith(QStringList{QStringLiteral("SENT")}), std::nullopt,
                        std::nullopt, std::nullopt));
}

QCoro::Task<Result<std::optional<MailEntity>>> MicrosoftMailDatasource::draft(MailEntity mail,
                                                                              LocalPrefEntity pref) {
  using R = Result<std::optional<MailEntity>>;
  const Json message = outgoingJson(mail, false);
  const std::optional<OAuthEntity> account = accountFor(pref, mail.hostEmail());
  if (!account)
    co_return R(std::nullopt);
  auto asking = access_.accessToken(*account);
  Result<QString> token = co_await std::move(asking);
  if (!token)
    co_return token.failure();
  Result<Json> saved = mail_http::failure(QString());
  auto writing = writeDraft(*account, token.value(), mail, message);
  Result<WrittenDraft> written = co_await std::move(writing);
  if (!written)
    co_return written.failure();
  if (const QString &id = written.value().id; !id.isEmpty()) {
    auto getting = expect(*account, token.value(), "GET", QStringLiteral("/me/messages/") + graphSeg(id),
                          std::nullopt, {200});
    saved = co_await std::move(getting);
  } else {
    auto creating = expect(*account, token.value(), "POST", QStringLiteral("/me/messages"),
                           std::optional<Json>(message), {201});
    saved = co_await std::move(creating);
  }
  if (!saved)
    co_return saved.failure();
  std::optional<OutlookMailMessage> read = readMessage(saved.value());
  if (!read || !read->id)
    co_return mail_http::failure(QStringLiteral("The saved draft does not read"));
  co_return R(graphMail(account->email, read->copyWith(QStringList{QStringLiteral("DRAFT")}), std::nullopt,
                        std::nullopt, read->id));
}

QCoro::Task<Result<bool>> MicrosoftMailDatasource::undraft(MailEntity mail, LocalPrefEntity pref) {
  const std::optional<OAuthEntity> account = accountFor(pref, mail.hostEmail());
  if (!account)
    co_return false;
  if (!mail.draftId() || mail.draftId()->isEmpty())
    co_return mail_http::failure(QStringLiteral("The draft to discard has no draft id"));
  auto asking = access_.accessToken(*account);
  Result<QString> token = co_await std::move(asking);
  if (!token)
    co_return token.failure();
  auto deleting =
      expect(*account, token.value(), "DELETE", QStringLiteral("/me/messages/") + graphSeg(*mail.draftId()),
             std::nullopt, {200, 202, 204});
  Result<Json> done = co_await std::move(deleting);
  if (!done)
    co_return done.failure();
  co_return true;
}

// Change subscriptions

bool MicrosoftMailDatasource::verifyNotice(const QString &clientState, const QString &subscriptionId) const {
  const std::optional<CalendarPushChannel> channel =
      access_.pushRegistry->verify(CalendarPushProvider::microsoft, clientState, subscriptionId);
  return channel && channel->resource == QLatin1String(mailResource);
}

QCoro::Task<Result<bool>> MicrosoftMailDatasource::createSubscription(OAuthEntity account,
                                                                      QString accessToken,
                                                                      QString notificationUrl) {
  const QString secret = CalendarPushRegistry::newSecret();
  const QDateTime expiration = Clock::instance().now().addSecs(subscriptionSeconds);
  Json body = Json::object();
  body["changeType"] = "created,updated,deleted";
  body["notificationUrl"] = notificationUrl.toStdString();
  body["resource"] = mailResource;
  body["expirationDateTime"] = utcIso(expiration).toStdString();
  body["notificationQueryOptions"] = account.email.toStdString();
  body["clientState"] = secret.toStdString();
  auto creating = expect(account, accessToken, "POST", QStringLiteral("/subscriptions"),
                         std::optional<Json>(body), {201});
  Result<Json> created = co_await std::move(creating);
  if (!created)
    co_return created.failure();
  const std::optional<QString> id = textAt(created.value(), "id");
  if (!id)
    co_return mail_http::failure(QStringLiteral("The new subscription has no id"));
  CalendarPushChannel channel;
  channel.provider = CalendarPushProvider::microsoft;
  channel.id = *id;
  channel.secret = secret;
  channel.accountEmail = account.email;
  channel.expiration = expiration;
  channel.resource = QString::fromLatin1(mailResource);
  access_.pushRegistry->put(channel);
  co_return true;
}

QCoro::Task<Result<Unit>> MicrosoftMailDatasource::watchMail(OAuthEntity account, QString notificationUrl) {
  // A subscription an earlier run made is known before it is judged ours.
  auto loading = access_.pushRegistry->load();
  co_await std::move(loading);
  auto asking = access_.accessToken(account);
  Result<QString> token = co_await std::move(asking);
  if (!token)
    co_return token.failure();
  auto listing = expect(account, token.value(), "GET", QStringLiteral("/subscriptions"), std::nullopt, {200});
  Result<Json> list = co_await std::move(listing);
  if (!list)
    co_return list.failure();
  std::optional<QString> own;
  QStringList others;
  if (list.value().contains("value") && list.value()["value"].is_array())
    for (const Json &item : list.value()["value"]) {
      if (textAt(item, "resource") != QLatin1String(mailResource))
        continue;
      const std::optional<QString> id = textAt(item, "id");
      if (!id)
        continue;
      // Only a subscription whose secret we hold can be believed later;
      // one whose secret was not kept is replaced.
      const std::optional<CalendarPushChannel> known =
          access_.pushRegistry->find(CalendarPushProvider::microsoft, *id);
      if (!own && textAt(item, "notificationQueryOptions") == account.email && known &&
          known->resource == QLatin1String(mailResource))
        own = *id;
      else
        others << *id;
    }
  for (const QString &id : others) {
    auto deleting = call(account, token.value(), "DELETE", QStringLiteral("/subscriptions/") + graphSeg(id),
                         std::nullopt);
    Result<HttpAnswer> deleted = co_await std::move(deleting);
    if (!deleted || !mail_http::isSuccess(deleted.value()))
      qCWarning(lcGraphMail) << "could not delete a surplus mail subscription";
    access_.pushRegistry->remove(CalendarPushProvider::microsoft, id);
  }
  if (own) {
    const QDateTime expiration = Clock::instance().now().addSecs(subscriptionSeconds);
    Json body = Json::object();
    body["expirationDateTime"] = utcIso(expiration).toStdString();
    auto renewing =
        expect(account, token.value(), "PATCH", QStringLiteral("/subscriptions/") + graphSeg(*own),
               std::optional<Json>(body), {200});
    Result<Json> renewed = co_await std::move(renewing);
    if (renewed) {
      std::optional<CalendarPushChannel> channel =
          access_.pushRegistry->find(CalendarPushProvider::microsoft, *own);
      channel->expiration = expiration;
      access_.pushRegistry->put(*channel);
      co_return Unit{};
    }
    // Expired meanwhile: a new one takes its place.
    access_.pushRegistry->remove(CalendarPushProvider::microsoft, *own);
  }
  auto creating = createSubscription(account, token.value(), notificationUrl);
  Result<bool> created = co_await std::move(creating);
  if (!created)
    co_return created.failure();
  co_return Unit{};
}

QCoro::Task<Result<QMap<QString, QString>>>
MicrosoftMailDatasource::attachMailChangeListener(LocalPrefEntity pref) {
  QMap<QString, QString> none;
  if (!access_.graphMailNotificationUrl || access_.graphMailNotificationUrl->isEmpty()) {
    qCWarning(lcGraphMail) << "no Graph mail notification address is configured; no subscription is made";
    co_return none;
  }
  QList<OAuthEntity> accounts;
  QSet<QString> seen;
  for (const OAuthEntity &account : mailAccountsOf(pref, OAuthType::microsoft))
    if (!seen.contains(account.email)) {
      seen.insert(account.email);
      accounts << account;
    }
  std::vector<QCoro::Task<Result<Unit>>> watches;
  for (const OAuthEntity &account : accounts)
    watches.push_back(watchMail(account, *access_.graphMailNotificationUrl));
  for (auto &watch : watches) {
    Result<Unit> done = co_await std::move(watch);
    if (!done)
      qCWarning(lcGraphMail) << "a mail subscription failed:" << done.failure().messageText();
  }
  co_return none;
}

QCoro::Task<Result<Unit>> MicrosoftMailDatasource::detachMailChangeListener(LocalPrefEntity) {
  co_return Unit{};
}

} // namespace zarizo
