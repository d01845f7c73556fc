#include "features/common/domain/linked_message_entity.h"

namespace zarizo {

using namespace record_json;

OrderedJson LinkedMessageEntity::toJson(bool local) const {
  OrderedJson json = OrderedJson::object();
  json["team_id"] = text(teamId);
  json["channel_id"] = text(channelId);
  json["user_id"] = text(userId);
  json["message_id"] = text(messageId);
  json["thread_id"] = text(threadId);
  json["user_name"] = hiddenText(userName, local);
  json["channel_name"] = hiddenText(channelName, local);
  json["type"] = text(messageEntityTypeName(type));
  json["date"] = text(isoUtc(date));
  json["link"] = optText(link);
  json["page_token"] = optText(pageToken);
  json["is_dm"] = record_json::optBool(isDm);
  json["is_group_dm"] = record_json::optBool(isGroupDm);
  json["is_channel"] = record_json::optBool(isChannel);
  json["is_user_tagged"] = record_json::optBool(isUserTagged);
  json["is_me"] = record_json::optBool(isMe);
  return json;
}

LinkedMessageEntity LinkedMessageEntity::fromJson(const OrderedJson &json, bool local) {
  LinkedMessageEntity out;
  out.teamId = requireText(json, "team_id");
  out.channelId = requireText(json, "channel_id");
  out.userId = requireText(json, "user_id");
  out.messageId = requireText(json, "message_id");
  out.threadId = requireText(json, "thread_id");
  out.userName = readHiddenText(json, "user_name", !local);
  out.channelName = readHiddenText(json, "channel_name", !local);
  out.type = messageEntityTypeFromName(record_json::optText(json, "type").value_or(QString()))
                 .value_or(MessageEntityType::slack);
  // Kept as parsed: a date written here reads back in UTC.
  out.date = requireDate(json, "date");
  out.link = record_json::optText(json, "link");
  out.pageToken = record_json::optText(json, "page_token");
  out.isDm = record_json::optBool(json, "is_dm");
  out.isGroupDm = record_json::optBool(json, "is_group_dm");
  out.isChannel = record_json::optBool(json, "is_channel");
  out.isUserTagged = record_json::optBool(json, "is_user_tagged");
  out.isMe = record_json::optBool(json, "is_me");
  return out;
}

} // namespace zarizo
