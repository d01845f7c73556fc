/*
 * Converts a connected account between its JSON record and the typed struct, and derives titles,
 * an identity and request headers from it. Reading is strict about required fields and throws on
 * the first one missing, while writing leaves unset optional fields out, so an absent key and
 * nullopt stand for each other in both directions. The Slack behaviour hangs on the token object:
 * whether it holds "cookie" decides both isAppAuth and the extra header.
 */
#include "features/preference/domain/o_auth_entity.h"

#include "features/preference/domain/local_pref_wire_names.h"

namespace zarizo {

QString OAuthTypeX::getOAuthProviderName(OAuthType type, bool isMail) {
  switch (type) {
  case OAuthType::slack:
  case OAuthType::discord:
    return OAuthTypeMessengerX::getMessengerOAuthTitle(type);
  case OAuthType::apple:
    return QString();
  case OAuthType::google:
  case OAuthType::microsoft:
    return isMail ? OAuthTypeMailX::getMailOAuthTitle(type) : OAuthTypeCalendarX::getCalendarOAuthTitle(type);
  }
  // Reached only for a value outside the enumerators. With no default label in the switch, a
  // compiler can warn when a new provider is not handled above.
  return {};
}

QString OAuthTypeCalendarX::getCalendarOAuthTitle(OAuthType type) {
  switch (type) {
  case OAuthType::google:
    return QStringLiteral("Google Calendar");
  case OAuthType::microsoft:
    return QStringLiteral("Outlook Calendar");
  default:
    return QString();
  }
}

QString OAuthTypeMailX::getMailOAuthTitle(OAuthType type) {
  switch (type) {
  case OAuthType::google:
    return QStringLiteral("Gmail");
  case OAuthType::microsoft:
    return QStringLiteral("Outlook");
  default:
    return QString();
  }
}

QString OAuthTypeMessengerX::getMessengerOAuthTitle(OAuthType type) {
  switch (type) {
  case OAuthType::slack:
    return QStringLiteral("Slack");
  case OAuthType::discord:
    return QStringLiteral("Discord");
  default:
    return QString();
  }
}

namespace {
std::optional<QString> oauthOptText(const Json &object, const char *key) {
  const Json *v = json::optField(object, key);
  if (!v)
    return std::nullopt;
  return json::textValue(*v, key);
}

// The result refers into the given object, so it must not outlive it. The error text names the key
// alone, which keeps token values out of exception messages.
const Json &oauthRequired(const Json &object, const char *key) {
  const Json *v = json::optField(object, key);
  if (!v)
    throw JsonFormatError(std::string("a connected account needs \"") + key + "\"");
  return *v;
}
} // namespace

OAuthEntity OAuthEntity::fromJson(const Json &object) {
  OAuthEntity a;
  a.email = json::textValue(oauthRequired(object, "email"), "email");
  a.name = oauthOptText(object, "name");
  a.imageUrl = oauthOptText(object, "image_url");
  a.notificationUrl = oauthOptText(object, "notification_url");
  a.serverCode = oauthOptText(object, "server_code");
  // Checked here because the token is stored as raw JSON, with no typed conversion that would
  // reject a string or an array. What the object contains is not examined.
  const Json &token = oauthRequired(object, "access_token");
  if (!token.is_object())
    json::throwWrongType("access_token", "an object");
  a.accessToken = token;
  a.refreshToken = json::textValue(oauthRequired(object, "refresh_token"), "refresh_token");
  a.type = json::enumValue(pref_wire::oAuthTypes, oauthRequired(object, "type"), "type");
  if (const Json *team = json::optField(object, "team")) {
    if (!team->is_object())
      json::throwWrongType("team", "an object");
    // A team that fails its own checks, for example one whose "type" is not "slack", throws from
    // here and rejects the whole account, not just its team.
    a.team = MessageTeamEntity::fromJson(*team);
  }
  if (const Json *flag = json::optField(object, "need_re_auth"))
    a.needReAuth = json::boolValue(*flag, "need_re_auth");
  return a;
}

Json OAuthEntity::toJson() const {
  Json out = Json::object();
  out["email"] = email.toStdString();
  if (name)
    out["name"] = name->toStdString();
  if (imageUrl)
    out["image_url"] = imageUrl->toStdString();
  if (notificationUrl)
    out["notification_url"] = notificationUrl->toStdString();
  if (serverCode)
    out["server_code"] = serverCode->toStdString();
  // fromJson accepts nothing but an object under this key, so a token of another kind is written
  // as {} to keep the record readable. Its content is lost in that case.
  out["access_token"] = accessToken.is_object() ? accessToken : Json::object();
  out["refresh_token"] = refreshToken.toStdString();
  out["type"] = OAuthTypeX::name(type).toStdString();
  if (team)
    out["team"] = team->toJson();
  // An explicit false is written too; only an unset flag is left out, so the two stay distinct
  // after a reload.
  if (needReAuth)
    out["need_re_auth"] = *needReAuth;
  return out;
}

QString OAuthEntity::toString() const {
  // Only whether a credential is there, never its text: this form may reach
  // logs and feedback rows.
  auto masked = [](bool present) { return present ? QStringLiteral("***") : QStringLiteral("null"); };
  auto text = [](const std::optional<QString> &v) { return v ? *v : QStringLiteral("null"); };
  QStringList parts;
  // An empty token object and an empty refresh token print as null rather than as the mask, so the
  // text shows whether there was anything to hide.
  parts << QStringLiteral("email: ") + email << QStringLiteral("name: ") + text(name)
        << QStringLiteral("imageUrl: ") + text(imageUrl)
        << QStringLiteral("notificationUrl: ") + text(notificationUrl)
        << QStringLiteral("serverCode: ") + masked(serverCode.has_value())
        << QStringLiteral("accessToken: ") + masked(accessToken.is_object() && !accessToken.empty())
        << QStringLiteral("refreshToken: ") + masked(!refreshToken.isEmpty())
        << QStringLiteral("type: ") + OAuthTypeX::name(type)
        << QStringLiteral("team: ") +
               (team ? QString::fromStdString(team->toJson().dump()) : QStringLiteral("null"))
        << QStringLiteral("needReAuth: ") +
               (needReAuth ? (*needReAuth ? QStringLiteral("true") : QStringLiteral("false"))
                           : QStringLiteral("null"));
  return QStringLiteral("OAuthEntity(") + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

OAuthEntity OAuthEntity::copyWith(const Changes &changes) const {
  OAuthEntity copy = *this;
  if (changes.email)
    copy.email = *changes.email;
  copy.name = changes.name.apply(name);
  copy.imageUrl = changes.imageUrl.apply(imageUrl);
  copy.notificationUrl = changes.notificationUrl.apply(notificationUrl);
  copy.serverCode = changes.serverCode.apply(serverCode);
  // The token object is replaced whole, not merged. A change for a Slack web sign-in has to carry
  // "cookie" again, or the copy turns into an app sign-in for isAppAuth and loses its cookie
  // header.
  if (changes.accessToken)
    copy.accessToken = *changes.accessToken;
  if (changes.refreshToken)
    copy.refreshToken = *changes.refreshToken;
  if (changes.type)
    copy.type = *changes.type;
  copy.team = changes.team.apply(team);
  copy.needReAuth = changes.needReAuth.apply(needReAuth);
  return copy;
}

std::optional<QString> OAuthEntity::teamId() const {
  return team ? team->id() : std::nullopt;
}
std::optional<QString> OAuthEntity::teamName() const {
  return team ? team->name() : std::nullopt;
}

QString OAuthEntity::uniqueId() const {
  return OAuthTypeX::name(type) + QLatin1Char('_') + email + QLatin1Char('_') +
         teamId().value_or(QStringLiteral("null"));
}

bool OAuthEntity::isAppAuth() const {
  // Only the presence of the key counts, so a "cookie" with an empty or non-string value still
  // marks a web sign-in.
  return !(type == OAuthType::slack && accessToken.is_object() && accessToken.contains("cookie"));
}

std::optional<QMap<QString, QString>> OAuthEntity::authorizationHeaders() const {
  if (type != OAuthType::slack)
    return std::nullopt;
  // Gives an empty text for a key that is missing or not a string, so the caller still gets an
  // "Authorization" entry, then holding just the scheme.
  auto tokenText = [this](const char *key) {
    auto it = accessToken.find(key);
    return it != accessToken.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                      : QString();
  };
  QMap<QString, QString> headers{
      {QStringLiteral("Authorization"), QStringLiteral("Bearer ") + tokenText("access_token")}};
  // Same test as in isAppAuth, so the two agree. A stored cookie of "xyz" is sent as "d=xyz"; the
  // stored value must not already carry the "d=" prefix.
  if (accessToken.is_object() && accessToken.contains("cookie"))
    headers.insert(QStringLiteral("cookie"), QStringLiteral("d=") + tokenText("cookie"));
  return headers;
}

} // namespace zarizo
