#include "features/common/api/provider_token.h"

#include <QTimeZone>

namespace zarizo {

Json ProviderToken::toJson() const {
  Json out = Json::object();
  out["type"] = type;
  out["data"] = data;
  out["expiry"] = json::dateTimeToIso(expiry.toTimeZone(QTimeZone::utc()));
  return out;
}

std::optional<ProviderToken> ProviderToken::fromJson(const Json &map) {
  if (!map.is_object())
    return std::nullopt;
  try {
    const std::optional<QString> data = json::optString(map, "data");
    const std::optional<QDateTime> expiry = json::optDateTime(map, "expiry");
    if (!data || !expiry)
      return std::nullopt;
    return ProviderToken{json::optString(map, "type").value_or(QStringLiteral("Bearer")), *data,
                         expiry->toTimeZone(QTimeZone::utc())};
  } catch (const JsonFormatError &) {
    return std::nullopt;
  }
}

} // namespace zarizo
