#include "features/mail/domain/gmail_message.h"

namespace zarizo {

namespace mail_json {

std::optional<QString> optText(const JsonView &object, const char *key) {
  const JsonView v = object.member(key);
  if (v.isNull())
    return std::nullopt;
  if (!v.isText())
    throw JsonFormatError(std::string("\"") + key + "\" must be a text");
  return v.qtext();
}

std::optional<qint64> optInt(const JsonView &object, const char *key) {
  const JsonView v = object.member(key);
  if (v.isNull())
    return std::nullopt;
  if (!v.isNumber())
    throw JsonFormatError(std::string("\"") + key + "\" must be a number");
  return v.integer();
}

std::optional<bool> optBool(const JsonView &object, const char *key) {
  const JsonView v = object.member(key);
  if (v.isNull())
    return std::nullopt;
  if (!v.isBool())
    throw JsonFormatError(std::string("\"") + key + "\" must be a boolean");
  return v.boolean();
}

std::optional<QStringList> optTextList(const JsonView &object, const char *key) {
  QStringList out;
  const bool present = forEachOf(object, key, [&](const JsonView &e) {
    if (!e.isText())
      throw JsonFormatError(std::string("\"") + key + "\" must hold texts");
    out.append(e.qtext());
  });
  if (!present)
    return std::nullopt;
  return out;
}

void requireObject(const JsonView &value, const char *what) {
  if (!value.isObject())
    throw JsonFormatError(std::string(what) + " must be an object");
}

void putText(Json &out, const char *key, const std::optional<QString> &value) {
  if (value)
    out[key] = value->toStdString();
}
void putInt(Json &out, const char *key, const std::optional<qint64> &value) {
  if (value)
    out[key] = *value;
}
void putBool(Json &out, const char *key, const std::optional<bool> &value) {
  if (value)
    out[key] = *value;
}
void putTextList(Json &out, const char *key, const std::optional<QStringList> &value) {
  if (!value)
    return;
  Json list = Json::array();
  for (const QString &s : *value)
    list.push_back(s.toStdString());
  out[key] = std::move(list);
}

} // namespace mail_json

using namespace mail_json;

Json GmailMessagePart::toMap() const {
  Json out = Json::object();
  if (body) {
    Json b = Json::object();
    putText(b, "attachmentId", body->attachmentId);
    putText(b, "data", body->data);
    putInt(b, "size", body->size);
    out["body"] = std::move(b);
  }
  putText(out, "filename", filename);
  if (headers) {
    Json list = Json::array();
    for (const GmailHeader &h : *headers) {
      Json e = Json::object();
      putText(e, "name", h.name);
      putText(e, "value", h.value);
      list.push_back(std::move(e));
    }
    out["headers"] = std::move(list);
  }
  putText(out, "mimeType", mimeType);
  putText(out, "partId", partId);
  if (parts) {
    Json list = Json::array();
    for (const GmailMessagePart &p : *parts)
      list.push_back(p.toMap());
    out["parts"] = std::move(list);
  }
  return out;
}

GmailMessagePart GmailMessagePart::fromJson(const JsonView &json) {
  requireObject(json, "a message part");
  GmailMessagePart part;
  if (const JsonView b = json.member("body"); !b.isNull()) {
    requireObject(b, "\"body\"");
    part.body = GmailMessagePartBody{optText(b, "attachmentId"), optText(b, "data"), optInt(b, "size")};
  }
  part.filename = optText(json, "filename");
  QList<GmailHeader> headers;
  if (forEachOf(json, "headers", [&](const JsonView &e) {
        requireObject(e, "a header");
        headers.append(GmailHeader{optText(e, "name"), optText(e, "value")});
      }))
    part.headers = std::move(headers);
  part.mimeType = optText(json, "mimeType");
  part.partId = optText(json, "partId");
  QList<GmailMessagePart> parts;
  if (forEachOf(json, "parts", [&](const JsonView &e) { parts.append(fromJson(e)); }))
    part.parts = std::move(parts);
  return part;
}

Json GmailMessage::toMap() const {
  Json out = Json::object();
  putText(out, "historyId", historyId);
  putText(out, "id", id);
  putText(out, "internalDate", internalDate);
  putTextList(out, "labelIds", labelIds);
  if (payload)
    out["payload"] = payload->toMap();
  putText(out, "raw", raw);
  putInt(out, "sizeEstimate", sizeEstimate);
  putText(out, "snippet", snippet);
  putText(out, "threadId", threadId);
  return out;
}

GmailMessage GmailMessage::fromJson(const JsonView &json) {
  requireObject(json, "a Gmail message");
  GmailMessage m;
  m.historyId = optText(json, "historyId");
  m.id = optText(json, "id");
  m.internalDate = optText(json, "internalDate");
  m.labelIds = optTextList(json, "labelIds");
  if (const JsonView p = json.member("payload"); !p.isNull())
    m.payload = GmailMessagePart::fromJson(p);
  m.raw = optText(json, "raw");
  m.sizeEstimate = optInt(json, "sizeEstimate");
  m.snippet = optText(json, "snippet");
  m.threadId = optText(json, "threadId");
  return m;
}

GmailMessage GmailMessage::copyWith(std::optional<QStringList> newLabelIds,
                                    std::optional<GmailMessagePart> newPayload,
                                    std::optional<QString> newSnippet) const {
  GmailMessage copy = *this;
  if (newLabelIds)
    copy.labelIds = std::move(newLabelIds);
  if (newPayload)
    copy.payload = std::move(newPayload);
  if (newSnippet)
    copy.snippet = std::move(newSnippet);
  return copy;
}

Json GmailLabel::toMap() const {
  Json out = Json::object();
  if (color) {
    Json c = Json::object();
    putText(c, "backgroundColor", color->backgroundColor);
    putText(c, "textColor", color->textColor);
    out["color"] = std::move(c);
  }
  putText(out, "id", id);
  putText(out, "labelListVisibility", labelListVisibility);
  putText(out, "messageListVisibility", messageListVisibility);
  putInt(out, "messagesTotal", messagesTotal);
  putInt(out, "messagesUnread", messagesUnread);
  putText(out, "name", name);
  putInt(out, "threadsTotal", threadsTotal);
  putInt(out, "threadsUnread", threadsUnread);
  putText(out, "type", type);
  return out;
}

GmailLabel GmailLabel::fromJson(const JsonView &json) {
  requireObject(json, "a Gmail label");
  GmailLabel l;
  if (const JsonView c = json.member("color"); !c.isNull()) {
    requireObject(c, "\"color\"");
    l.color = GmailLabelColor{optText(c, "backgroundColor"), optText(c, "textColor")};
  }
  l.id = optText(json, "id");
  l.labelListVisibility = optText(json, "labelListVisibility");
  l.messageListVisibility = optText(json, "messageListVisibility");
  l.messagesTotal = optInt(json, "messagesTotal");
  l.messagesUnread = optInt(json, "messagesUnread");
  l.name = optText(json, "name");
  l.threadsTotal = optInt(json, "threadsTotal");
  l.threadsUnread = optInt(json, "threadsUnread");
  l.type = optText(json, "type");
  return l;
}

GmailLabel GmailLabel::copyWith(std::optional<qint64> total, std::optional<qint64> unread) const {
  GmailLabel copy = *this;
  if (total)
    copy.messagesTotal = total;
  if (unread)
    copy.messagesUnread = unread;
  return copy;
}

} // namespace zarizo
