/*
 * Converts one page of messages to and from JSON, renders it as text for display, and compares two
 * pages. The message datasource stores toJson's text in its cache and rebuilds the page with
 * fromJson, so the keys and the required fields of the two must stay in step. The message list and
 * has_more are written every time and demanded on reading, while the other fields are left out
 * when unset.
 */
#include "features/message/domain/entities/state/message_fetch_result_entity.h"

#include "platform/json/record_fields.h"

namespace zarizo {

MessageFetchResultEntity MessageFetchResultEntity::fromJson(const Json &json) {
  MessageFetchResultEntity out;
  const Json *messages = json::optField(json, "messages");
  // throwWrongType has to leave the function here, because the loop below dereferences messages.
  if (!messages || !messages->is_array())
    json::throwWrongType("messages", "a list");
  for (const Json &m : *messages) {
    if (!m.is_object())
      json::throwWrongType("messages", "a list of objects");
    out.messages.push_back(MessageEntity::fromJson(m));
  }
  const Json *hasMore = json::optField(json, "has_more");
  // A page without has_more is refused rather than read as the last one.
  if (!hasMore)
    json::throwWrongType("has_more", "a boolean");
  out.hasMore = json::boolValue(*hasMore, "has_more");
  if (const Json *channel = json::optField(json, "channel")) {
    if (!channel->is_object())
      json::throwWrongType("channel", "an object");
    out.channel = MessageChannelEntity::fromJson(*channel);
  }
  out.nextCursor = json::optString(json, "next_cursor");
  out.hasRecent = json::optBool(json, "has_recent");
  out.isRateLimited = json::optBool(json, "is_rate_limited");
  out.nextPageTokens =
      json::optMap<std::optional<QString>>(json, "next_page_tokens", json::nullableTextValue);
  return out;
}

Json MessageFetchResultEntity::toJson() const {
  Json out = Json::object();
  // Starting from an explicit array makes an empty page write [], which fromJson accepts; a
  // default Json would be null and be refused.
  Json list = Json::array();
  for (const auto &m : messages)
    list.push_back(m.toJson());
  out["messages"] = list;
  out["has_more"] = hasMore;
  if (channel)
    out["channel"] = channel->toJson();
  if (nextCursor)
    out["next_cursor"] = nextCursor->toStdString();
  if (hasRecent)
    out["has_recent"] = *hasRecent;
  if (isRateLimited)
    out["is_rate_limited"] = *isRateLimited;
  if (nextPageTokens)
    out["next_page_tokens"] = json::mapJson(*nextPageTokens, json::nullableTextJson);
  return out;
}

QString MessageFetchResultEntity::toString() const {
  const auto opt = [](const auto &v, auto show) { return v ? show(*v) : QStringLiteral("null"); };
  const auto flag = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
  // The multi-argument arg() fills all places in one pass, so a "%2" inside a cursor or the
  // channel's JSON stays as it is.
  return QStringLiteral(
             "MessageFetchResultEntity(messages: %1 messages, hasMore: %2, channel: %3, nextCursor: %4, "
             "hasRecent: %5, isRateLimited: %6, nextPageTokens: %7)")
      .arg(QString::number(messages.size()), flag(hasMore),
           opt(channel,
               [](const MessageChannelEntity &c) { return QString::fromStdString(c.toJson().dump()); }),
           opt(nextCursor, [](const QString &s) { return s; }), opt(hasRecent, flag),
           opt(isRateLimited, flag), opt(nextPageTokens, [](const auto &m) {
             return QString::fromStdString(json::mapJson(m, json::nullableTextJson).dump());
           }));
}

bool MessageFetchResultEntity::operator==(const MessageFetchResultEntity &o) const {
  // Two absent channels match, and one present against one absent does not. The has_value test
  // comes first, so o.channel is dereferenced only when both are set.
  const bool sameChannel = channel.has_value() == o.channel.has_value() &&
                           (!channel || channel->identity() == o.channel->identity());
  return messages == o.messages && hasMore == o.hasMore && sameChannel && nextCursor == o.nextCursor &&
         hasRecent == o.hasRecent && isRateLimited == o.isRateLimited && nextPageTokens == o.nextPageTokens;
}

} // namespace zarizo
