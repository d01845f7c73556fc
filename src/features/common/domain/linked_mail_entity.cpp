#include "features/common/domain/linked_mail_entity.h"

namespace zarizo {

using namespace record_json;

LinkedMailEntity LinkedMailEntity::copyWith(const Changes &c) const {
  LinkedMailEntity out = *this;
  if (c.title)
    out.title = *c.title;
  if (c.hostMail)
    out.hostMail = *c.hostMail;
  if (c.fromName)
    out.fromName = *c.fromName;
  if (c.messageId)
    out.messageId = *c.messageId;
  if (c.threadId)
    out.threadId = *c.threadId;
  if (c.type)
    out.type = *c.type;
  if (c.date)
    out.date = *c.date;
  if (c.link)
    out.link = c.link;
  if (c.pageToken)
    out.pageToken = c.pageToken;
  if (c.labelIds)
    out.labelIds = c.labelIds;
  if (c.encrypted)
    out.encrypted = c.encrypted;
  if (c.timezone)
    out.timezone = c.timezone;
  return out;
}

OrderedJson LinkedMailEntity::toJson(bool local) const {
  OrderedJson json = OrderedJson::object();
  json["title"] = hiddenText(title, local);
  json["host_mail"] = text(hostMail);
  json["from_name"] = hiddenText(fromName, local);
  json["message_id"] = text(messageId);
  json["thread_id"] = text(threadId);
  json["type"] = text(mailEntityTypeName(type));
  json["date"] = text(isoUtc(date));
  json["link"] = optText(link);
  json["page_token"] = optText(pageToken);
  if (labelIds) {
    OrderedJson list = OrderedJson::array();
    for (const QString &id : *labelIds)
      list.push_back(id.toStdString());
    json["label_ids"] = std::move(list);
  } else {
    json["label_ids"] = nullptr;
  }
  // The title is always written encrypted in the backend form now.
  json["encrypted"] = true;
  json["timezone"] = optText(timezone);
  return json;
}

LinkedMailEntity LinkedMailEntity::fromJson(const OrderedJson &json, bool local) {
  LinkedMailEntity out;
  out.encrypted = record_json::optBool(json, "encrypted");
  // Older backend rows kept the title plain; they say so by leaving out
  // "encrypted". The sender's name has always been encrypted.
  out.title = readHiddenText(json, "title", !local && out.encrypted.value_or(false));
  out.hostMail = requireText(json, "host_mail");
  out.fromName = readHiddenText(json, "from_name", !local);
  out.messageId = requireText(json, "message_id");
  out.threadId = requireText(json, "thread_id");
  out.type = mailEntityTypeFromName(record_json::optText(json, "type").value_or(QString()))
                 .value_or(MailEntityType::google);
  out.date = requireDate(json, "date").toLocalTime();
  out.link = record_json::optText(json, "link");
  out.pageToken = record_json::optText(json, "page_token");
  out.labelIds = optTextList(json, "label_ids");
  out.timezone = record_json::optText(json, "timezone");
  return out;
}

bool LinkedMailEntity::operator==(const LinkedMailEntity &o) const {
  return hostMail == o.hostMail && fromName == o.fromName && messageId == o.messageId &&
         threadId == o.threadId && type == o.type && date == o.date && link == o.link &&
         pageToken == o.pageToken && labelIds == o.labelIds && encrypted == o.encrypted &&
         timezone == o.timezone;
}

} // namespace zarizo
