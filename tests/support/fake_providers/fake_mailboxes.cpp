#include "support/fake_providers/fake_mailboxes.h"

#include "platform/mime/mime_message.h"

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

#include <algorithm>

namespace zarizo::test {

namespace {

QByteArray bytes(const Json &value) {
  return QByteArray::fromStdString(value.dump());
}

QString text(const Json &object, const char *key) {
  if (!object.is_object() || !object.contains(key) || !object[key].is_string())
    return QString();
  return QString::fromStdString(object[key].get<std::string>());
}

QStringList textList(const Json &object, const char *key) {
  QStringList out;
  if (object.is_object() && object.contains(key) && object[key].is_array())
    for (const Json &item : object[key])
      if (item.is_string())
        out << QString::fromStdString(item.get<std::string>());
  return out;
}

Json arrayOf(const QList<Json> &items) {
  Json out = Json::array();
  for (const Json &item : items)
    out.push_back(item);
  return out;
}

// Gmail reads the message it is given: the stored message's headers, body
// and snippet are those of the raw RFC 822 text (base64url, or the standard
// alphabet, which Gmail takes as well).
void readRaw(Json &message, const QString &raw) {
  QByteArray bytes = raw.toLatin1();
  bytes.replace('-', '+').replace('_', '/');
  const std::optional<MimeMessage> mime = MimeMessage::parse(QByteArray::fromBase64(bytes));
  if (!mime)
    return;
  Json headers = Json::array();
  for (const MimeHeader &h : mime->root().headers)
    headers.push_back(Json{{"name", h.name.toStdString()}, {"value", h.rawValue.toStdString()}});
  std::optional<QString> body = mime->htmlText();
  QString type = QStringLiteral("text/html");
  if (!body)
    for (const MimePart *part : mime->allParts())
      if (part->mediaType == QLatin1String("text/plain") && (body = part->text()))
        break;
  if (!body)
    type = QStringLiteral("text/plain");
  const QByteArray data = body.value_or(QString()).toUtf8();
  Json &payload = message["payload"];
  payload["headers"] = headers;
  payload["mimeType"] = type.toStdString();
  payload["body"] =
      Json{{"size", data.size()},
           {"data", QString::fromLatin1(data.toBase64(QByteArray::Base64UrlEncoding)).toStdString()}};
  QString snippet = body.value_or(QString());
  snippet.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
  message["snippet"] = snippet.simplified().left(120).toStdString();
  message["sizeEstimate"] = mime->bytes().size();
  if (const std::optional<QDateTime> date = mime->date(); date && date->isValid())
    message["internalDate"] = QString::number(date->toMSecsSinceEpoch()).toStdString();
}

Json jsonList(const QStringList &list) {
  Json out = Json::array();
  for (const QString &item : list)
    out.push_back(item.toStdString());
  return out;
}

FakeResponse gmailError(int status, const char *message, const char *reason) {
  Json error = Json::object();
  error["code"] = status;
  error["message"] = message;
  Json detail = Json::object();
  detail["reason"] = reason;
  detail["message"] = message;
  error["errors"] = Json::array({detail});
  error["status"] = status == 401 ? "UNAUTHENTICATED" : status == 404 ? "NOT_FOUND" : "FAILED_PRECONDITION";
  Json body = Json::object();
  body["error"] = error;
  return FakeResponse::json(bytes(body), status);
}

FakeResponse graphError(int status, const char *code, const char *message) {
  Json error = Json::object();
  error["code"] = code;
  error["message"] = message;
  Json body = Json::object();
  body["error"] = error;
  return FakeResponse::json(bytes(body), status);
}

FakeResponse noContent(int status = 204) {
  FakeResponse response;
  response.status = status;
  return response;
}

QString statusLine(int status) {
  switch (status) {
  case 200:
    return QStringLiteral("200 OK");
  case 204:
    return QStringLiteral("204 No Content");
  case 400:
    return QStringLiteral("400 Bad Request");
  case 401:
    return QStringLiteral("401 Unauthorized");
  case 403:
    return QStringLiteral("403 Forbidden");
  case 404:
    return QStringLiteral("404 Not Found");
  default:
    return QString::number(status) + QStringLiteral(" Error");
  }
}

// The messages whose labels hold every one of labelIds.
bool hasAll(const Json &message, const QStringList &labelIds) {
  const QStringList own = textList(message, "labelIds");
  return std::all_of(labelIds.cbegin(), labelIds.cend(), [&](const QString &l) { return own.contains(l); });
}

void editLabels(Json &message, const QStringList &add, const QStringList &remove) {
  QStringList labels = textList(message, "labelIds");
  for (const QString &label : remove)
    labels.removeAll(label);
  for (const QString &label : add)
    if (!labels.contains(label))
      labels << label;
  message["labelIds"] = jsonList(labels);
}

// One "a eq b" clause split into its parts, quotes undone.
struct Clause {
  QString field;
  QString op;
  QString value;
};

std::vector<Clause> clausesOf(const QString &filter) {
  std::vector<Clause> out;
  QStringList parts;
  QString current;
  bool quoted = false;
  for (int i = 0; i < filter.size(); ++i) {
    const QChar c = filter[i];
    if (c == u'\'')
      quoted = !quoted;
    if (!quoted && filter.mid(i, 5) == QLatin1String(" and ")) {
      parts << current;
      current.clear();
      i += 4;
      continue;
    }
    current += c;
  }
  parts << current;
  for (QString part : parts) {
    part = part.trimmed();
    const int first = part.indexOf(u' ');
    const int second = part.indexOf(u' ', first + 1);
    if (first < 0 || second < 0)
      continue;
    Clause clause{part.left(first), part.mid(first + 1, second - first - 1), part.mid(second + 1)};
    if (clause.value.startsWith(u'\'') && clause.value.endsWith(u'\''))
      clause.value =
          clause.value.mid(1, clause.value.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
    out.push_back(clause);
  }
  return out;
}

bool matchesFilter(const Json &message, const std::vector<Clause> &clauses) {
  for (const Clause &clause : clauses) {
    if (clause.field == QLatin1String("conversationId")) {
      if (text(message, "conversationId") != clause.value)
        return false;
    } else if (clause.field.compare(QLatin1String("receivedDateTime"), Qt::CaseInsensitive) == 0) {
      const QDateTime received = QDateTime::fromString(text(message, "receivedDateTime"), Qt::ISODateWithMs);
      const QDateTime bound = QDateTime::fromString(clause.value, Qt::ISODateWithMs);
      if (clause.op == QLatin1String("ge") && !(received >= bound))
        return false;
      if (clause.op == QLatin1String("lt") && !(received < bound))
        return false;
    } else if (clause.field == QLatin1String("internetMessageId")) {
      if (text(message, "internetMessageId") != clause.value)
        return false;
    } else if (clause.field == QLatin1String("isRead")) {
      if (message.value("isRead", true) != (clause.value == QLatin1String("true")))
        return false;
    } else if (clause.field == QLatin1String("flag/flagStatus")) {
      if (text(message.value("flag", Json::object()), "flagStatus") != clause.value)
        return false;
    }
  }
  return true;
}

bool matchesSearch(const Json &message, QString phrase) {
  if (phrase.startsWith(u'"') && phrase.endsWith(u'"'))
    phrase = phrase.mid(1, phrase.size() - 2);
  phrase.replace(QStringLiteral("\\\""), QStringLiteral("\""))
      .replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
  const QDate received = QDateTime::fromString(text(message, "receivedDateTime"), Qt::ISODateWithMs).date();
  for (const QString &part : phrase.split(QStringLiteral(" AND "))) {
    if (part.startsWith(QLatin1String("received>="))) {
      if (received < QDate::fromString(part.mid(10), Qt::ISODate))
        return false;
    } else if (part.startsWith(QLatin1String("received<="))) {
      if (received > QDate::fromString(part.mid(10), Qt::ISODate))
        return false;
    } else if (!part.isEmpty()) {
      const QString haystack = text(message, "subject") + u' ' + text(message, "bodyPreview");
      if (!haystack.contains(part, Qt::CaseInsensitive))
        return false;
    }
  }
  return true;
}

} // namespace

FakeMailProviders::FakeMailProviders(FakeHttpServer &server) : server_(server) {
  server_.setFallback([this](const FakeRequest &request) { return answer(request); });
}

QStringList FakeMailProviders::callsStartingWith(const QString &prefix) const {
  QStringList out;
  for (const QString &call : calls)
    if (call.startsWith(prefix))
      out << call;
  return out;
}

Json FakeMailProviders::gmailMessage(const QString &id, const QString &threadId, const QStringList &labelIds,
                                     const QString &subject, qint64 seconds) {
  const QDateTime date = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
  Json headers = Json::array();
  auto header = [&](const char *name, const QString &value) {
    Json h = Json::object();
    h["name"] = name;
    h["value"] = value.toStdString();
    headers.push_back(h);
  };
  header("From", QStringLiteral("Ann <ann@example.org>"));
  header("To", QStringLiteral("me@example.com"));
  header("Subject", subject);
  header("Date", date.toString(Qt::RFC2822Date));
  Json body = Json::object();
  body["size"] = 5;
  body["data"] = "SGVsbG8";
  Json payload = Json::object();
  payload["partId"] = "";
  payload["mimeType"] = "text/html";
  payload["filename"] = "";
  payload["headers"] = headers;
  payload["body"] = body;
  Json message = Json::object();
  message["id"] = id.toStdString();
  message["threadId"] = threadId.toStdString();
  message["labelIds"] = jsonList(labelIds);
  message["snippet"] = "Hello";
  message["historyId"] = "1";
  message["internalDate"] = QString::number(seconds * 1000).toStdString();
  message["payload"] = payload;
  message["sizeEstimate"] = 100;
  return message;
}

Json FakeMailProviders::gmailLabel(const QString &id, const QString &name, const QString &type) {
  Json label = Json::object();
  label["id"] = id.toStdString();
  label["name"] = name.toStdString();
  label["type"] = type.toStdString();
  label["messagesTotal"] = 3;
  label["messagesUnread"] = 1;
  return label;
}

Json FakeMailProviders::graphMessage(const QString &id, const QString &conversationId,
                                     const QString &folderId, bool isRead, bool flagged,
                                     const QString &subject, const QString &received) {
  Json address = Json::object();
  address["name"] = "Bob";
  address["address"] = "bob@example.org";
  Json from = Json::object();
  from["emailAddress"] = address;
  Json me = Json::object();
  me["emailAddress"] = Json::parse(R"({"name": "Me", "address": "me@outlook.com"})");
  Json flag = Json::object();
  flag["flagStatus"] = flagged ? "flagged" : "notFlagged";
  Json body = Json::object();
  body["contentType"] = "html";
  body["content"] = "<p>Hello</p>";
  Json message = Json::object();
  message["id"] = id.toStdString();
  message["subject"] = subject.toStdString();
  message["bodyPreview"] = "Hello";
  message["conversationId"] = conversationId.toStdString();
  message["receivedDateTime"] = received.toStdString();
  message["sentDateTime"] = received.toStdString();
  message["hasAttachments"] = false;
  message["isRead"] = isRead;
  message["parentFolderId"] = folderId.toStdString();
  message["from"] = from;
  message["sender"] = from;
  message["toRecipients"] = Json::array({me});
  message["body"] = body;
  message["flag"] = flag;
  return message;
}

FakeGraphAccount FakeMailProviders::graphMailbox() {
  FakeGraphAccount account;
  const QStringList names{QStringLiteral("inbox"),         QStringLiteral("archive"),
                          QStringLiteral("deleteditems"),  QStringLiteral("drafts"),
                          QStringLiteral("sentitems"),     QStringLiteral("junkemail"),
                          QStringLiteral("msgfolderroot"), QStringLiteral("outbox")};
  for (const QString &name : names) {
    Json folder = Json::object();
    folder["id"] = ("id-" + name).toStdString();
    folder["displayName"] = name.toStdString();
    folder["parentFolderId"] = "id-msgfolderroot";
    folder["childFolderCount"] = 0;
    folder["unreadItemCount"] = 0;
    folder["totalItemCount"] = 0;
    account.folders.insert(name, folder);
  }
  account.topLevel =
      QStringList{QStringLiteral("inbox"),  QStringLiteral("archive"),   QStringLiteral("deleteditems"),
                  QStringLiteral("drafts"), QStringLiteral("sentitems"), QStringLiteral("junkemail")};
  return account;
}

std::optional<QString> FakeMailProviders::accountOf(const FakeRequest &request) const {
  const QByteArray authorization = request.header("authorization");
  if (!authorization.startsWith("Bearer token-"))
    return std::nullopt;
  return QString::fromUtf8(authorization.mid(13));
}

FakeResponse FakeMailProviders::answer(const FakeRequest &request) {
  const QString target = QString::fromUtf8(request.rawTarget);
  const std::optional<QString> email = accountOf(request);
  const Json body = json::tryParse(request.body).value_or(Json());
  if (request.path == QLatin1String("/batch/gmail/v1") ||
      (extraCall && request.path == QLatin1String("/batch/calendar/v3"))) {
    if (!email || !gmail.contains(*email))
      return gmailError(401, "Request had invalid authentication credentials.", "authError");
    return gmailBatch(*email, request);
  }
  if (request.path.startsWith(QLatin1String("/gmail/v1/users/me/")) ||
      (extraCall && request.path.startsWith(QLatin1String("/calendar/v3/")))) {
    calls << QString::fromLatin1(request.method) + u' ' + target;
    if (!email || !gmail.contains(*email))
      return gmailError(401, "Request had invalid authentication credentials.", "authError");
    return gmailCall(*email, request.method, target, body);
  }
  if (request.path == QLatin1String("/v1.0/$batch")) {
    if (!email || !graph.contains(*email))
      return graphError(401, "InvalidAuthenticationToken", "Access token is empty.");
    return graphBatch(*email, request);
  }
  if (request.path.startsWith(QLatin1String("/v1.0/"))) {
    calls << QString::fromLatin1(request.method) + u' ' + target.mid(5);
    if (!email || !graph.contains(*email))
      return graphError(401, "InvalidAuthenticationToken", "Access token is empty.");
    graphPrefer = request.header("prefer");
    return graphCall(*email, request.method, target.mid(5), body);
  }
  return FakeResponse::json(R"({"error": "not found"})", 404);
}

// Gmail

Json FakeMailProviders::gmailThread(const FakeGmailAccount &account, const QString &threadId) const {
  Json messages = Json::array();
  for (const Json &message : account.messages)
    if (text(message, "threadId") == threadId)
      messages.push_back(message);
  Json thread = Json::object();
  thread["id"] = threadId.toStdString();
  thread["historyId"] = "1";
  thread["messages"] = messages;
  return thread;
}

FakeResponse FakeMailProviders::gmailCall(const QString &email, const QByteArray &method,
                                          const QString &target, const Json &body) {
  if (extraCall)
    if (std::optional<FakeResponse> answered = extraCall(email, method, target, body))
      return *answered;
  FakeGmailAccount &account = gmail[email];
  const QUrl url = QUrl::fromEncoded("http://fake" + target.toUtf8());
  const QString path = url.path(QUrl::FullyEncoded).mid(int(qstrlen("/gmail/v1/users/me/")));
  const QStringList segments = path.split(u'/');
  const QString id = segments.size() > 1 ? QUrl::fromPercentEncoding(segments[1].toUtf8()) : QString();
  const QUrlQuery query(url.query(QUrl::FullyEncoded));
  const auto values = [&](const char *key) {
    QStringList out;
    for (const QString &v : query.allQueryItemValues(QString::fromLatin1(key), QUrl::FullyDecoded))
      out << v;
    return out;
  };
  const bool write = method != "GET";
  if (write) {
    writes.push_back({QString::fromLatin1(method) + u' ' + target, body});
    if (account.refuseWrites)
      return gmailError(*account.refuseWrites, "Insufficient Permission", "insufficientPermissions");
  }
  const auto page = [&](const QList<Json> &items, const char *key) {
    const int offset = query.queryItemValue(QStringLiteral("pageToken")).toInt();
    const int size = query.hasQueryItem(QStringLiteral("maxResults"))
                         ? query.queryItemValue(QStringLiteral("maxResults")).toInt()
                         : 100;
    Json list = Json::array();
    for (int i = offset; i < items.size() && i < offset + size; ++i)
      list.push_back(items[i]);
    Json out = Json::object();
    if (!list.empty())
      out[key] = list;
    if (offset + size < items.size())
      out["nextPageToken"] = QString::number(offset + size).toStdString();
    out["resultSizeEstimate"] = items.size();
    return FakeResponse::json(bytes(out));
  };

  if (method == "GET" && path == QLatin1String("history")) {
    if (account.failHistory)
      return gmailError(404, "Requested entity was not found.", "notFound");
    const qint64 start = query.queryItemValue(QStringLiteral("startHistoryId")).toLongLong();
    QList<Json> after;
    for (const Json &record : account.history)
      if (text(record, "id").toLongLong() > start)
        after << record;
    return page(after, "history");
  }
  if (method == "GET" && path == QLatin1String("labels")) {
    Json list = Json::array();
    for (const Json &label : account.labels) {
      Json brief = Json::object();
      brief["id"] = label["id"];
      brief["name"] = label["name"];
      brief["type"] = label.value("type", "user");
      list.push_back(brief);
    }
    Json out = Json::object();
    out["labels"] = list;
    return FakeResponse::json(bytes(out));
  }
  if (method == "GET" && segments.first() == QLatin1String("labels")) {
    for (const Json &label : account.labels)
      if (text(label, "id") == id) {
        if (!account.countedLabels)
          return FakeResponse::json(bytes(label));
        Json counted = label;
        int total = 0, unread = 0;
        for (const Json &message : account.messages)
          if (hasAll(message, {id})) {
            ++total;
            unread += hasAll(message, {QStringLiteral("UNREAD")}) ? 1 : 0;
          }
        counted["messagesTotal"] = total;
        counted["messagesUnread"] = unread;
        return FakeResponse::json(bytes(counted));
      }
    return gmailError(404, "Requested entity was not found.", "notFound");
  }
  if (method == "GET" && path == QLatin1String("threads")) {
    if (account.failThreadList)
      return gmailError(429, "User-rate limit exceeded.", "rateLimitExceeded");
    const QStringList labels = values("labelIds");
    const bool spamTrash = query.queryItemValue(QStringLiteral("includeSpamTrash")) == QLatin1String("true");
    // Gmail lists the threads newest first, by each thread's latest
    // message: a mail sent or received now heads the list.
    QHash<QString, qint64> latest;
    for (const Json &message : account.messages) {
      qint64 &at = latest[text(message, "threadId")];
      at = std::max(at, text(message, "internalDate").toLongLong());
    }
    QList<const Json *> newestFirst;
    for (const Json &message : account.messages)
      newestFirst << &message;
    std::stable_sort(newestFirst.begin(), newestFirst.end(), [&](const Json *a, const Json *b) {
      return latest.value(text(*a, "threadId")) > latest.value(text(*b, "threadId"));
    });
    QList<Json> threads;
    QStringList seen;
    for (const Json *listed : newestFirst) {
      const Json &message = *listed;
      const QString threadId = text(message, "threadId");
      if (seen.contains(threadId) || !hasAll(message, labels))
        continue;
      const QStringList own = textList(message, "labelIds");
      if (!spamTrash && !labels.contains(QStringLiteral("SPAM")) &&
          !labels.contains(QStringLiteral("TRASH")) &&
          (own.contains(QStringLiteral("SPAM")) || own.contains(QStringLiteral("TRASH"))))
        continue;
      seen << threadId;
      Json brief = Json::object();
      brief["id"] = threadId.toStdString();
      brief["snippet"] = "Hello";
      brief["historyId"] = "1";
      threads << brief;
    }
    return page(threads, "threads");
  }
  if (method == "GET" && segments.first() == QLatin1String("threads"))
    return FakeResponse::json(bytes(gmailThread(account, id)));
  if (method == "GET" && path == QLatin1String("drafts")) {
    if (account.failDraftList)
      return gmailError(500, "Backend Error", "backendError");
    QList<Json> drafts;
    const QString q = query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded);
    const std::optional<QString> wanted =
        q.startsWith(QLatin1String("rfc822msgid:")) ? std::optional<QString>(q.mid(12)) : std::nullopt;
    for (const Json &draft : account.drafts) {
      if (wanted) {
        bool holds = false;
        const Json headers = draft["message"].contains("payload")
                                 ? draft["message"]["payload"].value("headers", Json::array())
                                 : Json::array();
        for (const Json &h : headers)
          holds = holds ||
                  (QString::fromStdString(h.value("name", "")).toLower() == QLatin1String("message-id") &&
                   QString::fromStdString(h.value("value", "")) == *wanted);
        if (!holds)
          continue;
      }
      Json brief = Json::object();
      brief["id"] = draft["id"];
      Json message = Json::object();
      message["id"] = draft["message"]["id"];
      message["threadId"] = draft["message"].value("threadId", "");
      brief["message"] = message;
      drafts << brief;
    }
    return page(drafts, "drafts");
  }
  if (method == "GET" && segments.first() == QLatin1String("drafts")) {
    for (const Json &draft : account.drafts)
      if (text(draft, "id") == id)
        return FakeResponse::json(bytes(draft));
    return gmailError(404, "Requested entity was not found.", "notFound");
  }
  if (method == "GET" && path == QLatin1String("messages")) {
    const QStringList labels = values("labelIds");
    // Only the Message-ID search is understood; any other query matches all.
    const QString q = query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded);
    const std::optional<QString> wanted =
        q.startsWith(QLatin1String("rfc822msgid:")) ? std::optional<QString>(q.mid(12)) : std::nullopt;
    const auto holds = [&](const Json &message) {
      if (!wanted)
        return true;
      const Json headers = message.value("payload", Json::object()).value("headers", Json::array());
      for (const Json &h : headers)
        if (QString::fromStdString(h.value("name", ""))
                    .compare(QLatin1String("Message-ID"), Qt::CaseInsensitive) == 0 &&
            QString::fromStdString(h.value("value", "")) == *wanted)
          return true;
      return false;
    };
    QList<Json> messages;
    for (const Json &message : account.messages)
      if (hasAll(message, labels) && holds(message)) {
        Json brief = Json::object();
        brief["id"] = message["id"];
        brief["threadId"] = message["threadId"];
        messages << brief;
      }
    return page(messages, "messages");
  }
  if (method == "GET" && segments.size() == 4 && segments[2] == QLatin1String("attachments")) {
    const QString attachmentId = QUrl::fromPercentEncoding(segments[3].toUtf8());
    const QByteArray data = account.attachmentData.value(attachmentId, attachmentId.toUtf8());
    Json out = Json::object();
    out["size"] = data.size();
    out["data"] =
        QString::fromLatin1(data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
            .toStdString();
    return FakeResponse::json(bytes(out));
  }
  if (method == "GET" && segments.first() == QLatin1String("messages")) {
    for (const Json &message : account.messages)
      if (text(message, "id") == id)
        return FakeResponse::json(bytes(message));
    return gmailError(404, "Requested entity was not found.", "notFound");
  }
  if (method == "GET" && path == QLatin1String("settings/sendAs")) {
    Json out = Json::object();
    out["sendAs"] = arrayOf(account.sendAs);
    return FakeResponse::json(bytes(out));
  }
  if (method == "POST" && path == QLatin1String("watch")) {
    if (account.failWatch || text(body, "topicName").isEmpty())
      return gmailError(400, "Invalid topicName", "invalidArgument");
    Json out = Json::object();
    out["historyId"] = QString::number(account.historyId).toStdString();
    out["expiration"] = "1700604800000";
    return FakeResponse::json(bytes(out));
  }
  if (method == "POST" &&
      (path == QLatin1String("messages/batchModify") || path == QLatin1String("messages/batchDelete"))) {
    const QStringList ids = textList(body, "ids");
    if (ids.size() > 1000)
      return gmailError(400, "Too many ids: at most 1000 are allowed", "invalidArgument");
    if (ids.isEmpty())
      return gmailError(400, "No ids", "invalidArgument");
    if (path.endsWith(QLatin1String("batchDelete"))) {
      account.messages.removeIf([&](const Json &m) { return ids.contains(text(m, "id")); });
    } else {
      for (Json &message : account.messages)
        if (ids.contains(text(message, "id")))
          editLabels(message, textList(body, "addLabelIds"), textList(body, "removeLabelIds"));
    }
    return noContent();
  }
  if (method == "POST" && segments.size() == 3 && segments.first() == QLatin1String("messages") &&
      segments[2] == QLatin1String("modify")) {
    for (Json &message : account.messages)
      if (text(message, "id") == id) {
        editLabels(message, textList(body, "addLabelIds"), textList(body, "removeLabelIds"));
        return FakeResponse::json(bytes(message));
      }
    return gmailError(404, "Requested entity was not found.", "notFound");
  }
  if (method == "POST" && segments.size() == 3 && segments.first() == QLatin1String("threads")) {
    QStringList add = textList(body, "addLabelIds");
    QStringList remove = textList(body, "removeLabelIds");
    if (segments[2] == QLatin1String("trash"))
      add = {QStringLiteral("TRASH")};
    else if (segments[2] == QLatin1String("untrash"))
      remove = {QStringLiteral("TRASH")};
    for (Json &message : account.messages)
      if (text(message, "threadId") == id)
        editLabels(message, add, remove);
    return FakeResponse::json(bytes(gmailThread(account, id)));
  }
  if (method == "DELETE" && segments.first() == QLatin1String("messages")) {
    account.messages.removeIf([&](const Json &m) { return text(m, "id") == id; });
    return noContent();
  }
  if (method == "DELETE" && segments.first() == QLatin1String("threads")) {
    account.messages.removeIf([&](const Json &m) { return text(m, "threadId") == id; });
    return noContent();
  }
  const auto newMessage = [&](const Json &sent, const QStringList &labels) {
    const QString messageId =
        QStringLiteral("sent-%1").arg(account.messages.size() + account.drafts.size() + 1);
    Json message = gmailMessage(
        messageId, text(sent, "threadId").isEmpty() ? messageId : text(sent, "threadId"), labels);
    if (sent.contains("raw")) {
      message["raw"] = sent["raw"];
      readRaw(message, text(sent, "raw"));
    }
    return message;
  };
  if (method == "POST" && path == QLatin1String("messages/send")) {
    if (text(body, "raw").isEmpty())
      return gmailError(400,
                        "'raw' RFC822 payload message string or uploading message via /upload/* URL required",
                        "invalidArgument");
    Json message = newMessage(body, {QStringLiteral("SENT")});
    account.messages << message;
    Json out = Json::object();
    out["id"] = message["id"];
    out["threadId"] = message["threadId"];
    out["labelIds"] = message["labelIds"];
    return FakeResponse::json(bytes(out));
  }
  if (method == "POST" && path == QLatin1String("drafts/send")) {
    const QString draftId = text(body, "id");
    const auto it = std::find_if(account.drafts.begin(), account.drafts.end(),
                                 [&](const Json &d) { return text(d, "id") == draftId; });
    if (it == account.drafts.end())
      return gmailError(404, "Requested entity was not found.", "notFound");
    Json message = newMessage(body.value("message", Json::object()), {QStringLiteral("SENT")});
    message["id"] = (*it)["message"]["id"];
    account.drafts.erase(it);
    account.messages << message;
    Json out = Json::object();
    out["id"] = message["id"];
    out["threadId"] = message["threadId"];
    out["labelIds"] = message["labelIds"];
    return FakeResponse::json(bytes(out));
  }
  if ((method == "POST" && path == QLatin1String("drafts")) ||
      (method == "PUT" && segments.first() == QLatin1String("drafts"))) {
    Json message = newMessage(body.value("message", Json::object()), {QStringLiteral("DRAFT")});
    QString draftId = id;
    if (method == "PUT") {
      const auto it = std::find_if(account.drafts.begin(), account.drafts.end(),
                                   [&](const Json &d) { return text(d, "id") == id; });
      if (it == account.drafts.end())
        return gmailError(404, "Requested entity was not found.", "notFound");
      message["id"] = (*it)["message"]["id"];
      account.drafts.erase(it);
    } else {
      draftId = QStringLiteral("r-%1").arg(account.drafts.size() + 1);
    }
    Json draft = Json::object();
    draft["id"] = draftId.toStdString();
    draft["message"] = message;
    account.drafts << draft;
    return FakeResponse::json(bytes(draft));
  }
  if (method == "DELETE" && segments.first() == QLatin1String("drafts")) {
    const qsizetype before = account.drafts.size();
    account.drafts.removeIf([&](const Json &d) { return text(d, "id") == id; });
    if (account.drafts.size() == before)
      return gmailError(404, "Requested entity was not found.", "notFound");
    return noContent();
  }
  return gmailError(404, "Not Found", "notFound");
}

FakeResponse FakeMailProviders::gmailBatch(const QString &email, const FakeRequest &request) {
  const QByteArray contentType = request.header("content-type");
  const int at = contentType.indexOf("boundary=");
  if (at < 0)
    return gmailError(400, "Missing boundary", "badRequest");
  const QByteArray boundary = "--" + contentType.mid(at + 9);
  struct Part {
    QByteArray contentId;
    QByteArray method;
    QString target;
    QByteArray body;
  };
  // Each part is an application/http message: the part's own headers, a
  // blank line, then the inner request line, its headers, a blank line and
  // its body (a write's payload, up to the next boundary).
  std::vector<Part> parts;
  const auto blankLine = [](const QByteArray &text, int from, int *after) {
    const int crlf = text.indexOf("\r\n\r\n", from);
    const int lf = text.indexOf("\n\n", from);
    if (crlf >= 0 && (lf < 0 || crlf <= lf)) {
      *after = crlf + 4;
      return crlf;
    }
    if (lf >= 0)
      *after = lf + 2;
    return lf;
  };
  int cursor = request.body.indexOf(boundary);
  while (cursor >= 0) {
    int sectionStart = cursor + int(boundary.size());
    if (request.body.mid(sectionStart, 2) == "--")
      break;
    const int next = request.body.indexOf(boundary, sectionStart);
    QByteArray section = request.body.mid(sectionStart, next < 0 ? -1 : next - sectionStart);
    cursor = next;
    if (section.startsWith("\r\n"))
      section = section.mid(2);
    else if (section.startsWith('\n'))
      section = section.mid(1);
    Part part;
    int afterOuter = 0;
    const int outerEnd = blankLine(section, 0, &afterOuter);
    if (outerEnd < 0)
      continue;
    for (const QByteArray &raw : section.left(outerEnd).split('\n')) {
      const QByteArray line = raw.trimmed();
      if (line.toLower().startsWith("content-id:")) {
        QByteArray value = line.mid(11).trimmed();
        if (value.startsWith('<') && value.endsWith('>'))
          value = value.mid(1, value.size() - 2);
        part.contentId = value;
      }
    }
    int afterInner = 0;
    const int innerEnd = blankLine(section, afterOuter, &afterInner);
    const QByteArray head = section.mid(afterOuter, innerEnd < 0 ? -1 : innerEnd - afterOuter);
    const QList<QByteArray> words = head.split('\n').value(0).trimmed().split(' ');
    static const QList<QByteArray> methods{"GET", "POST", "PUT", "PATCH", "DELETE"};
    if ((words.size() != 2 && words.size() != 3) || !methods.contains(words[0]) || !words[1].startsWith('/'))
      continue;
    part.method = words[0];
    part.target = QString::fromUtf8(words[1]);
    if (innerEnd >= 0) {
      part.body = section.mid(afterInner);
      // The line break before the next boundary belongs to the boundary.
      if (part.body.endsWith("\r\n"))
        part.body.chop(2);
      else if (part.body.endsWith('\n'))
        part.body.chop(1);
    }
    parts.push_back(part);
  }
  gmailBatchSizes.push_back(int(parts.size()));
  if (parts.size() > 100)
    return gmailError(400, "A batch can hold at most 100 requests", "invalidArgument");
  FakeGmailAccount &account = gmail[email];
  if (account.failBatch)
    return gmailError(503, "The service is currently unavailable.", "backendError");
  QByteArray out;
  // Gmail gives no promise about part order; answering backwards makes
  // sure callers match parts by Content-ID.
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    out += "--batch_answer\r\nContent-Type: application/http\r\nContent-ID: <response-" + it->contentId +
           ">\r\n\r\n";
    calls << QString::fromLatin1(it->method) + u' ' + it->target;
    FakeResponse inner;
    const QString threadPrefix = QStringLiteral("/gmail/v1/users/me/threads/");
    const QString threadId =
        it->target.startsWith(threadPrefix)
            ? QUrl::fromPercentEncoding(it->target.mid(threadPrefix.size()).section(u'?', 0, 0).toUtf8())
            : QString();
    if (!threadId.isEmpty() && account.failingThreads.contains(threadId))
      inner = gmailError(500, "Backend Error", "backendError");
    else
      inner = gmailCall(email, it->method, it->target, json::tryParse(it->body).value_or(Json()));
    out += "HTTP/1.1 " + statusLine(inner.status).toUtf8() +
           "\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n" + inner.body + "\r\n";
  }
  out += "--batch_answer--\r\n";
  FakeResponse response;
  response.body = out;
  response.headers.append({QByteArray("Content-Type"), QByteArray("multipart/mixed; boundary=batch_answer")});
  return response;
}

// Graph

QString FakeMailProviders::folderIdOf(const FakeGraphAccount &account, const QString &nameOrId) const {
  if (account.folders.contains(nameOrId.toLower()))
    return text(account.folders.value(nameOrId.toLower()), "id");
  return nameOrId;
}

FakeResponse FakeMailProviders::graphList(FakeGraphAccount &account, const QString &folderPath,
                                          const QString &target, const std::optional<QString> &folderId) {
  const QUrl url = QUrl::fromEncoded("http://fake" + target.toUtf8());
  const QUrlQuery query(url.query(QUrl::FullyEncoded));
  const QString search = query.queryItemValue(QStringLiteral("$search"), QUrl::FullyDecoded);
  const QString filter = query.queryItemValue(QStringLiteral("$filter"), QUrl::FullyDecoded);
  if (!search.isEmpty() &&
      (query.hasQueryItem(QStringLiteral("$filter")) || query.hasQueryItem(QStringLiteral("$orderby"))))
    return graphError(400, "ErrorInvalidUrlQuery",
                      "The query parameter '$filter' or '$orderBy' is not supported with '$search'.");
  if (account.failList && filter.indexOf(QLatin1String("conversationId")) < 0)
    return graphError(503, "ServiceUnavailable", "The service is temporarily unavailable.");
  const std::vector<Clause> clauses = clausesOf(filter);
  for (const Clause &clause : clauses)
    if (clause.field == QLatin1String("conversationId") &&
        account.failingConversations.contains(clause.value))
      return graphError(500, "InternalServerError", "Something went wrong.");
  QList<Json> matched;
  for (const Json &message : account.messages) {
    if (folderId && text(message, "parentFolderId") != *folderId)
      continue;
    if (!matchesFilter(message, clauses))
      continue;
    if (!search.isEmpty() && !matchesSearch(message, search))
      continue;
    matched << message;
  }
  if (query.hasQueryItem(QStringLiteral("$orderby")) || !search.isEmpty())
    std::stable_sort(matched.begin(), matched.end(), [](const Json &a, const Json &b) {
      return text(a, "receivedDateTime") > text(b, "receivedDateTime");
    });
  const int skip = query.queryItemValue(QStringLiteral("$skip")).toInt();
  const int top = query.hasQueryItem(QStringLiteral("$top"))
                      ? query.queryItemValue(QStringLiteral("$top")).toInt()
                      : account.pageSize;
  const bool onlyIds = query.queryItemValue(QStringLiteral("$select")) == QLatin1String("id");
  Json value = Json::array();
  for (int i = skip; i < matched.size() && i < skip + top; ++i) {
    if (onlyIds) {
      Json brief = Json::object();
      brief["id"] = matched[i]["id"];
      value.push_back(brief);
    } else {
      value.push_back(matched[i]);
    }
  }
  Json out = Json::object();
  out["@odata.context"] = "https://graph.microsoft.com/v1.0/$metadata#users('me')/messages";
  out["value"] = value;
  if (skip + top < matched.size()) {
    QUrlQuery next(url.query(QUrl::FullyEncoded));
    next.removeAllQueryItems(QStringLiteral("$skip"));
    next.addQueryItem(QStringLiteral("$skip"), QString::number(skip + top));
    const QString origin =
        graphForeignLinkOrigin.isEmpty() ? server_.url().toString() : graphForeignLinkOrigin;
    QString base = origin;
    if (base.endsWith(u'/'))
      base.chop(1);
    out["@odata.nextLink"] =
        (base + QStringLiteral("/v1.0") + folderPath + u'?' + next.toString(QUrl::FullyEncoded))
            .toStdString();
  }
  return FakeResponse::json(bytes(out));
}

Json FakeMailProviders::answerDraft(const QString &email, FakeGraphAccount &account, const Json &answered,
                                    const QString &action) const {
  // As Graph starts one: in the answered message's conversation, its
  // subject prefixed, its sender (and for a reply all its other
  // recipients but the mailbox) addressed, and the threading headers that
  // point at it.
  const bool forward = action == QLatin1String("createForward");
  const bool all = action == QLatin1String("createReplyAll");
  Json draft = Json::object();
  draft["id"] = QStringLiteral("new-%1").arg(account.nextId++).toStdString();
  draft["conversationId"] = answered.value("conversationId", Json(nullptr));
  draft["parentFolderId"] = folderIdOf(account, QStringLiteral("drafts")).toStdString();
  draft["isDraft"] = true;
  draft["isRead"] = true;
  draft["subject"] =
      ((forward ? QStringLiteral("FW: ") : QStringLiteral("RE: ")) + text(answered, "subject")).toStdString();
  draft["internetMessageId"] = ("<" + text(draft, "id") + "@fake.outlook.test>").toStdString();
  draft["receivedDateTime"] = "2024-05-02T10:00:00Z";
  Json body = Json::object();
  body["contentType"] = "html";
  body["content"] = "<hr>" + answered.value("body", Json::object()).value("content", std::string());
  draft["body"] = body;
  const auto isMine = [&](const Json &person) {
    return QString::fromStdString(
               person.value("emailAddress", Json::object()).value("address", std::string()))
               .compare(email, Qt::CaseInsensitive) == 0;
  };
  Json to = Json::array();
  Json cc = Json::array();
  if (!forward) {
    const Json replyTo = answered.value("replyTo", Json::array());
    if (replyTo.is_array() && !replyTo.empty())
      to = replyTo;
    else if (answered.contains("from"))
      to.push_back(answered["from"]);
    if (all) {
      for (const Json &person : answered.value("toRecipients", Json::array()))
        if (!isMine(person))
          to.push_back(person);
      for (const Json &person : answered.value("ccRecipients", Json::array()))
        if (!isMine(person))
          cc.push_back(person);
    }
  } else if (answered.contains("attachments")) {
    draft["attachments"] = answered["attachments"];
    draft["hasAttachments"] = answered.value("hasAttachments", false);
  }
  draft["toRecipients"] = to;
  draft["ccRecipients"] = cc;
  const QString answeredId = text(answered, "internetMessageId");
  if (!answeredId.isEmpty()) {
    QString references = answeredId;
    for (const Json &header : answered.value("internetMessageHeaders", Json::array()))
      if (QString::fromStdString(header.value("name", std::string()))
              .compare(QLatin1String("References"), Qt::CaseInsensitive) == 0)
        references = QString::fromStdString(header.value("value", std::string())) + u' ' + answeredId;
    Json headers = Json::array();
    headers.push_back(Json{{"name", "In-Reply-To"}, {"value", answeredId.toStdString()}});
    headers.push_back(Json{{"name", "References"}, {"value", references.toStdString()}});
    draft["internetMessageHeaders"] = headers;
  }
  return draft;
}

FakeResponse FakeMailProviders::graphCall(const QString &email, const QByteArray &method,
                                          const QString &target, const Json &body) {
  if (extraCall)
    if (std::optional<FakeResponse> answered = extraCall(email, method, target, body))
      return *answered;
  FakeGraphAccount &account = graph[email];
  const QUrl url = QUrl::fromEncoded("http://fake" + target.toUtf8());
  const QString path = url.path(QUrl::FullyEncoded);
  const QStringList segments = path.mid(1).split(u'/');
  const auto decoded = [&](int i) { return QUrl::fromPercentEncoding(segments.value(i).toUtf8()); };
  if (method != "GET")
    writes.push_back({QString::fromLatin1(method) + u' ' + target, body});

  if (path == QLatin1String("/me/mailFolders") && method == "GET") {
    Json value = Json::array();
    for (const QString &name : account.topLevel)
      value.push_back(account.folders.value(name));
    Json out = Json::object();
    out["value"] = value;
    return FakeResponse::json(bytes(out));
  }
  if (segments.size() == 3 && segments[1] == QLatin1String("mailFolders") && method == "GET") {
    const QString name = decoded(2);
    if (account.folders.contains(name))
      return FakeResponse::json(bytes(account.folders.value(name)));
    for (const Json &folder : account.folders)
      if (text(folder, "id") == name)
        return FakeResponse::json(bytes(folder));
    return graphError(404, "ErrorFolderNotFound", "The specified folder could not be found in the store.");
  }
  if (segments.size() == 4 && segments[1] == QLatin1String("mailFolders") &&
      segments[3] == QLatin1String("messages") && method == "GET") {
    const QString folderId = folderIdOf(account, decoded(2));
    return graphList(account, path, target, folderId);
  }
  if (path == QLatin1String("/me/messages") && method == "GET")
    return graphList(account, path, target, std::nullopt);
  if (path == QLatin1String("/me/messages") && method == "POST") {
    Json message = body;
    message["id"] = QStringLiteral("new-%1").arg(account.nextId++).toStdString();
    message["conversationId"] = ("conv-" + text(message, "id")).toStdString();
    message["parentFolderId"] = folderIdOf(account, QStringLiteral("drafts")).toStdString();
    message["isDraft"] = true;
    message["isRead"] = true;
    // Graph takes the client's Message-ID on a new draft and makes one
    // otherwise.
    if (text(message, "internetMessageId").isEmpty())
      message["internetMessageId"] = ("<" + text(message, "id") + "@fake.outlook.test>").toStdString();
    message["receivedDateTime"] = "2024-05-02T10:00:00Z";
    if (message.contains("attachments"))
      message.erase("attachments");
    account.messages << message;
    return FakeResponse::json(bytes(message), 201);
  }
  if (segments.size() >= 3 && segments[1] == QLatin1String("messages")) {
    const QString id = decoded(2);
    auto it = std::find_if(account.messages.begin(), account.messages.end(),
                           [&](const Json &m) { return text(m, "id") == id; });
    if (it == account.messages.end())
      return graphError(404, "ErrorItemNotFound", "The specified object was not found in the store.");
    if (method != "GET" && account.refusedMessages.contains(id))
      return graphError(403, "ErrorAccessDenied", "Access is denied. Check credentials and try again.");
    const QString action = segments.value(3);
    if (method == "GET" && action.isEmpty())
      return FakeResponse::json(bytes(*it));
    if (method == "GET" && action == QLatin1String("attachments")) {
      Json out = Json::object();
      out["value"] = it->value("attachments", Json::array());
      return FakeResponse::json(bytes(out));
    }
    if (method == "PATCH" && action.isEmpty()) {
      for (auto field = body.begin(); field != body.end(); ++field)
        (*it)[field.key()] = field.value();
      return FakeResponse::json(bytes(*it));
    }
    if (method == "DELETE" && action.isEmpty()) {
      account.messages.erase(it);
      return noContent();
    }
    if (method == "POST" && action == QLatin1String("permanentDelete")) {
      account.messages.erase(it);
      return noContent();
    }
    if (method == "POST" && action == QLatin1String("move")) {
      const QString destination = text(body, "destinationId");
      if (destination.isEmpty())
        return graphError(400, "ErrorInvalidRequest", "destinationId is required.");
      (*it)["parentFolderId"] = folderIdOf(account, destination).toStdString();
      return FakeResponse::json(bytes(*it), 201);
    }
    if (method == "POST" &&
        (action == QLatin1String("createReply") || action == QLatin1String("createReplyAll") ||
         action == QLatin1String("createForward"))) {
      // A forward names its recipients once, as its own parameter or in
      // the message.
      const bool named = body.is_object() && body.contains("toRecipients");
      const bool namedInMessage = body.is_object() && body.contains("message") &&
                                  body["message"].is_object() && body["message"].contains("toRecipients");
      if (action == QLatin1String("createForward") && named == namedInMessage)
        return graphError(400, "ErrorInvalidRecipients",
                          "Specify either the toRecipients parameter or the message's toRecipients.");
      const Json answered = *it;
      account.messages << answerDraft(email, account, answered, action);
      if (named)
        account.messages.back()["toRecipients"] = body["toRecipients"];
      else if (namedInMessage)
        account.messages.back()["toRecipients"] = body["message"]["toRecipients"];
      return FakeResponse::json(bytes(account.messages.back()), 201);
    }
    if (method == "POST" && action == QLatin1String("send")) {
      (*it)["parentFolderId"] = folderIdOf(account, QStringLiteral("sentitems")).toStdString();
      (*it)["isDraft"] = false;
      return noContent(202);
    }
  }
  if (path == QLatin1String("/subscriptions") && method == "GET") {
    Json out = Json::object();
    out["value"] = arrayOf(account.subscriptions);
    return FakeResponse::json(bytes(out));
  }
  if (path == QLatin1String("/subscriptions") && method == "POST") {
    if (text(body, "notificationUrl").isEmpty() || text(body, "clientState").isEmpty())
      return graphError(400, "InvalidRequest", "notificationUrl and clientState are required.");
    Json subscription = body;
    // Graph's subscription ids are unique across every mailbox, as a GUID.
    subscription["id"] = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    account.subscriptions << subscription;
    return FakeResponse::json(bytes(subscription), 201);
  }
  if (segments.size() == 2 && segments[0] == QLatin1String("subscriptions")) {
    const QString id = decoded(1);
    auto it = std::find_if(account.subscriptions.begin(), account.subscriptions.end(),
                           [&](const Json &s) { return text(s, "id") == id; });
    if (it == account.subscriptions.end())
      return graphError(404, "ResourceNotFound", "The object was not found.");
    if (method == "DELETE") {
      account.subscriptions.erase(it);
      return noContent();
    }
    if (method == "PATCH") {
      if (text(body, "expirationDateTime").isEmpty())
        return graphError(400, "InvalidRequest", "expirationDateTime is required.");
      (*it)["expirationDateTime"] = body["expirationDateTime"];
      return FakeResponse::json(bytes(*it));
    }
  }
  return graphError(404, "UnknownError", "Not found.");
}

FakeResponse FakeMailProviders::graphBatch(const QString &email, const FakeRequest &request) {
  const std::optional<Json> body = json::tryParse(request.body);
  if (!body || !body->is_object() || !body->contains("requests") || !(*body)["requests"].is_array())
    return graphError(400, "BadRequest", "Invalid batch payload format.");
  const Json &requests = (*body)["requests"];
  graphBatchSizes.push_back(int(requests.size()));
  if (requests.size() > 20)
    return graphError(400, "BadRequest", "Number of batch request steps exceeds the maximum value of 20.");
  Json responses = Json::array();
  for (auto it = requests.begin(); it != requests.end(); ++it) {
    const Json &entry = *it;
    const QString url = text(entry, "url");
    const QByteArray method = text(entry, "method").toUtf8();
    Json response = Json::object();
    response["id"] = entry.value("id", "");
    calls << QString::fromLatin1(method) + u' ' + url;
    FakeResponse inner;
    if (!url.startsWith(u'/'))
      inner =
          graphError(400, "BadRequest", "Invalid request URI: batch urls are relative to the version root.");
    else {
      graphPrefer.clear();
      const Json sent = entry.value("headers", Json::object());
      for (auto h = sent.begin(); sent.is_object() && h != sent.end(); ++h)
        if (QString::fromStdString(h.key()).compare(QLatin1String("prefer"), Qt::CaseInsensitive) == 0 &&
            h.value().is_string())
          graphPrefer = QByteArray::fromStdString(h.value().get<std::string>());
      inner = graphCall(email, method, url, entry.value("body", Json()));
    }
    response["status"] = inner.status;
    Json headers = Json::object();
    headers["Content-Type"] = "application/json";
    response["headers"] = headers;
    if (!inner.body.isEmpty())
      response["body"] = json::tryParse(inner.body).value_or(Json());
    responses.push_back(response);
  }
  // Graph answers in any order; backwards makes callers match by id.
  Json reversed = Json::array();
  for (auto it = responses.rbegin(); it != responses.rend(); ++it)
    reversed.push_back(*it);
  Json out = Json::object();
  out["responses"] = reversed;
  return FakeResponse::json(bytes(out));
}

} // namespace zarizo::test
