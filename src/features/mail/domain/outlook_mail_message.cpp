#include "features/mail/domain/outlook_mail_message.h"

#include "features/mail/domain/gmail_message.h"

namespace zarizo {

using namespace mail_json;

namespace {

std::optional<QDateTime> optGraphTime(const JsonView &object, const char *key) {
  const std::optional<QString> text = optText(object, key);
  if (!text)
    return std::nullopt;
  QDateTime time = json::dateTimeFromIso(*text);
  // Graph answers in UTC; a text without a zone must not turn into local time.
  if (time.timeSpec() == Qt::LocalTime)
    return QDateTime(time.date(), time.time(), Qt::UTC);
  return time.toUTC();
}

void putTime(Json &out, const char *key, const std::optional<QDateTime> &value) {
  if (value)
    out[key] = json::dateTimeToIso(*value).toStdString();
}

std::optional<Json> optObjectTree(const JsonView &object, const char *key) {
  const JsonView v = object.member(key);
  if (v.isNull())
    return std::nullopt;
  requireObject(v, key);
  return v.toJson();
}

std::optional<QList<GraphRecipient>> optRecipients(const JsonView &object, const char *key) {
  QList<GraphRecipient> out;
  if (!forEachOf(object, key, [&](const JsonView &e) { out.append(GraphRecipient::fromJson(e)); }))
    return std::nullopt;
  return out;
}

void putRecipients(Json &out, const char *key, const std::optional<QList<GraphRecipient>> &value) {
  if (!value)
    return;
  Json list = Json::array();
  for (const GraphRecipient &r : *value)
    list.push_back(r.toJson());
  out[key] = std::move(list);
}

std::optional<GraphRecipient> optRecipient(const JsonView &object, const char *key) {
  const JsonView v = object.member(key);
  if (v.isNull())
    return std::nullopt;
  return GraphRecipient::fromJson(v);
}

GraphFileAttachment readAttachment(const JsonView &json) {
  requireObject(json, "an attachment");
  GraphFileAttachment a;
  a.id = optText(json, "id");
  a.name = optText(json, "name");
  a.contentType = optText(json, "contentType");
  a.size = optInt(json, "size");
  a.isInline = optBool(json, "isInline");
  a.lastModifiedDateTime = optGraphTime(json, "lastModifiedDateTime");
  a.contentId = optText(json, "contentId");
  a.contentBytes = optText(json, "contentBytes");
  return a;
}

Json writeAttachment(const GraphFileAttachment &a) {
  Json out = Json::object();
  putText(out, "id", a.id);
  putText(out, "name", a.name);
  putText(out, "contentType", a.contentType);
  putInt(out, "size", a.size);
  putBool(out, "isInline", a.isInline);
  putTime(out, "lastModifiedDateTime", a.lastModifiedDateTime);
  putText(out, "contentId", a.contentId);
  putText(out, "contentBytes", a.contentBytes);
  return out;
}

} // namespace

Json GraphRecipient::toJson() const {
  Json out = Json::object();
  if (emailAddress) {
    Json e = Json::object();
    putText(e, "name", emailAddress->name);
    putText(e, "address", emailAddress->address);
    out["emailAddress"] = std::move(e);
  }
  return out;
}

GraphRecipient GraphRecipient::fromJson(const JsonView &json) {
  requireObject(json, "a recipient");
  GraphRecipient r;
  if (const JsonView e = json.member("emailAddress"); !e.isNull()) {
    requireObject(e, "\"emailAddress\"");
    r.emailAddress = GraphEmailAddress{optText(e, "name"), optText(e, "address")};
  }
  return r;
}

Json OutlookMailMessage::toJson() const {
  Json out = Json::object();
  putText(out, "id", id);
  putText(out, "subject", subject);
  putText(out, "bodyPreview", bodyPreview);
  putBool(out, "hasAttachments", hasAttachments);
  putText(out, "conversationId", conversationId);
  putText(out, "importance", importance);
  putTime(out, "receivedDateTime", receivedDateTime);
  putTime(out, "sentDateTime", sentDateTime);
  putTime(out, "createdDateTime", createdDateTime);
  putTime(out, "lastModifiedDateTime", lastModifiedDateTime);
  if (sender)
    out["sender"] = sender->toJson();
  if (from)
    out["from"] = from->toJson();
  putRecipients(out, "toRecipients", toRecipients);
  putRecipients(out, "ccRecipients", ccRecipients);
  putRecipients(out, "bccRecipients", bccRecipients);
  if (body) {
    Json b = Json::object();
    putText(b, "contentType", body->contentType);
    putText(b, "content", body->content);
    out["body"] = std::move(b);
  }
  putBool(out, "isRead", isRead);
  putText(out, "parentFolderId", parentFolderId);
  if (flag) {
    Json f = Json::object();
    putText(f, "flagStatus", flag->flagStatus);
    for (auto [key, value] :
         {std::pair{"completedDateTime", &flag->completedDateTime},
          std::pair{"dueDateTime", &flag->dueDateTime}, std::pair{"startDateTime", &flag->startDateTime}})
      if (*value)
        f[key] = **value;
    out["flag"] = std::move(f);
  }
  putText(out, "internetMessageId", internetMessageId);
  putTextList(out, "labelIds", labelIds);
  if (attachments) {
    Json list = Json::array();
    for (const GraphFileAttachment &a : *attachments)
      list.push_back(writeAttachment(a));
    out["attachments"] = std::move(list);
  }
  return out;
}

OutlookMailMessage OutlookMailMessage::fromJson(const JsonView &json) {
  requireObject(json, "a Graph message");
  OutlookMailMessage m;
  m.id = optText(json, "id");
  m.subject = optText(json, "subject");
  m.bodyPreview = optText(json, "bodyPreview");
  m.hasAttachments = optBool(json, "hasAttachments");
  m.conversationId = optText(json, "conversationId");
  m.importance = optText(json, "importance");
  m.receivedDateTime = optGraphTime(json, "receivedDateTime");
  m.sentDateTime = optGraphTime(json, "sentDateTime");
  m.createdDateTime = optGraphTime(json, "createdDateTime");
  m.lastModifiedDateTime = optGraphTime(json, "lastModifiedDateTime");
  m.sender = optRecipient(json, "sender");
  m.from = optRecipient(json, "from");
  m.toRecipients = optRecipients(json, "toRecipients");
  m.ccRecipients = optRecipients(json, "ccRecipients");
  m.bccRecipients = optRecipients(json, "bccRecipients");
  if (const JsonView b = json.member("body"); !b.isNull()) {
    requireObject(b, "\"body\"");
    m.body = GraphItemBody{optText(b, "contentType"), optText(b, "content")};
  }
  m.isRead = optBool(json, "isRead");
  m.parentFolderId = optText(json, "parentFolderId");
  if (const JsonView f = json.member("flag"); !f.isNull()) {
    requireObject(f, "\"flag\"");
    m.flag = GraphFollowupFlag{optText(f, "flagStatus"), optObjectTree(f, "completedDateTime"),
                               optObjectTree(f, "dueDateTime"), optObjectTree(f, "startDateTime")};
  }
  m.internetMessageId = optText(json, "internetMessageId");
  m.labelIds = optTextList(json, "labelIds");
  QList<GraphFileAttachment> attachments;
  if (forEachOf(json, "attachments", [&](const JsonView &e) { attachments.append(readAttachment(e)); }))
    m.attachments = std::move(attachments);
  return m;
}

OutlookMailMessage OutlookMailMessage::copyWith(std::optional<QStringList> newLabelIds) const {
  OutlookMailMessage copy = *this;
  if (newLabelIds)
    copy.labelIds = std::move(newLabelIds);
  return copy;
}

bool OutlookMailMessage::isCreated() const {
  return createdDateTime && lastModifiedDateTime &&
         isLikelyNewMessage(*createdDateTime, *lastModifiedDateTime);
}

bool OutlookMailMessage::isLikelyNewMessage(const QDateTime &a, const QDateTime &b) {
  // Qt keeps milliseconds only, so "five seconds and one microsecond" cannot
  // be told from five seconds; the bound is included either way.
  return std::abs(a.msecsTo(b)) <= 5000;
}

} // namespace zarizo
