/*
 * Wraps a chat payload in a two-key JSON object and takes it out again. The caller names both
 * keys; the tag's value is fixed, so only the payload varies, and reading throws when it is no
 * object.
 */
#include "features/message/domain/entities/message_wrapper.h"

#include "platform/json/record_fields.h"

namespace zarizo::wrapper {

Json write(const char *tagKey, const char *payloadKey, const Json &payload) {
  Json out = Json::object();
  out[tagKey] = "slack";
  out[payloadKey] = payload;
  return out;
}

Json write(const char *tagKey, const char *payloadKey, Json &&payload) {
  Json out = Json::object();
  out[tagKey] = "slack";
  out[payloadKey] = std::move(payload);
  return out;
}

const Json &payloadOf(const Json &json, const char *payloadKey) {
  const Json *payload = json::optField(json, payloadKey);
  // A missing payload and one of another type end in the same error.
  if (!payload || !payload->is_object())
    json::throwWrongType(payloadKey, "an object");
  return *payload;
}

JsonView payloadOf(const JsonView &json, const char *payloadKey) {
  if (!json.isObject())
    throw JsonFormatError(std::string("expected a JSON object around \"") + payloadKey + "\"");
  const JsonView payload = json.member(payloadKey);
  if (!payload.isObject())
    json::throwWrongType(payloadKey, "an object");
  return payload;
}

} // namespace zarizo::wrapper
