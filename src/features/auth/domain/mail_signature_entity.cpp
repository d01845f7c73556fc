/*
 * Converts one saved mail signature from and to JSON; toJson writes both keys unconditionally,
 * even for number 0 or an empty text, because fromJson refuses an object that lacks either.
 */
#include "features/auth/domain/mail_signature_entity.h"

#include "platform/json/record_fields.h"

namespace zarizo {

MailSignatureEntity MailSignatureEntity::fromJson(const Json &json) {
  const Json *number = json::optField(json, "number");
  const Json *signature = json::optField(json, "signature");
  if (!number || !signature)
    throw JsonFormatError("a mail signature needs \"number\" and \"signature\"");
  return {json::intValue(*number, "number"), json::textValue(*signature, "signature")};
}

Json MailSignatureEntity::toJson() const {
  Json out = Json::object();
  out["number"] = number;
  out["signature"] = signature.toStdString();
  return out;
}

} // namespace zarizo
