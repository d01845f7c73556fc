#include "support/fake_backend/fake_backend.h"
#include "support/fake_backend/fake_rest_query.h"

#include "platform/async/clock.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QUrlQuery>
#include <QUuid>

namespace zarizo::test {

namespace {

FakeResponse jsonAnswer(const BackendJson &json, int status = 200) {
  return FakeResponse::json(backend_json::dump(json), status);
}

// The auth service's error form.
FakeResponse authError(int status, const char *code, const QString &message) {
  BackendJson j = BackendJson::object();
  j["code"] = status;
  j["error_code"] = code;
  j["msg"] = message.toStdString();
  return jsonAnswer(j, status);
}

// The REST service's error form.
FakeResponse restError(int status, const QString &code, const QString &message,
                       const std::optional<QString> &details = std::nullopt) {
  BackendJson j = BackendJson::object();
  j["code"] = code.toStdString();
  j["details"] = details ? BackendJson(details->toStdString()) : BackendJson();
  j["hint"] = nullptr;
  j["message"] = message.toStdString();
  return jsonAnswer(j, status);
}

FakeResponse storageError(int status, const char *error, const QString &message) {
  BackendJson j = BackendJson::object();
  j["statusCode"] = QString::number(status).toStdString();
  j["error"] = error;
  j["message"] = message.toStdString();
  return jsonAnswer(j, status);
}

QByteArray b64url(const QByteArray &bytes) {
  return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QString uuid() {
  return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString randomToken(int length) {
  static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  QString out;
  for (int i = 0; i < length; ++i)
    out += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(62)]);
  return out;
}

QString str(const BackendJson &object, const char *key) {
  return backend_json::string(object, key).value_or(QString());
}

QString issuerOf(const QString &provider) {
  if (provider == QLatin1String("google"))
    return QStringLiteral("https://accounts.google.com");
  if (provider == QLatin1String("apple"))
    return QStringLiteral("https://appleid.apple.com");
  return QStringLiteral("https://") + provider + QStringLiteral(".example");
}

QString s256(const QString &verifier) {
  return QString::fromLatin1(
      b64url(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)));
}

BackendJson cell(const BackendJson &row, const QString &column) {
  auto it = row.find(column.toStdString());
  return it == row.end() ? BackendJson() : *it;
}

bool sameKey(const BackendJson &a, const BackendJson &b, const QStringList &columns) {
  for (const QString &c : columns) {
    const BackendJson x = cell(a, c), y = cell(b, c);
    if (x.is_null() || y.is_null() || x != y)
      return false;
  }
  return true;
}

QStringList sortedColumns(const QString &text) {
  QStringList columns;
  for (const QString &c : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
    columns << c.trimmed();
  columns.sort();
  return columns;
}

// The select list: "*" or columns, each optionally "alias:column" and "column::cast".
std::optional<std::vector<std::pair<QString, QString>>> selectColumns(const std::optional<QString> &select) {
  std::vector<std::pair<QString, QString>> out; // alias, column
  const QString text = select.value_or(QStringLiteral("*"));
  for (QString item : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    if (item.contains(QLatin1Char('(')))
      return std::nullopt; // embedded resources are not served
    const int cast = item.indexOf(QLatin1String("::"));
    if (cast >= 0)
      item = item.left(cast);
    const int colon = item.indexOf(QLatin1Char(':'));
    if (colon >= 0)
      out.emplace_back(item.left(colon), item.mid(colon + 1));
    else
      out.emplace_back(item, item);
  }
  return out;
}

BackendJson project(const BackendJson &row, const std::vector<std::pair<QString, QString>> &columns) {
  BackendJson out = BackendJson::object();
  for (const auto &[alias, column] : columns) {
    if (column == QLatin1String("*")) {
      for (auto it = row.begin(); it != row.end(); ++it)
        out[it.key()] = it.value();
    } else {
      out[alias.toStdString()] = cell(row, column);
    }
  }
  return out;
}

} // namespace

FakeBackend::FakeBackend(QObject *parent) : QObject(parent), secret_(randomToken(40).toLatin1()) {
  BackendJson anon = BackendJson::object();
  anon["iss"] = "supabase";
  anon["role"] = "anon";
  anon["iat"] = Clock::instance().nowMs() / 1000;
  anon["exp"] = Clock::instance().nowMs() / 1000 + 10LL * 365 * 24 * 3600;
  anonKey_ = sign(anon);
  server_.setFallback([this](const FakeRequest &request) { return handle(request); });
  FakeRealtime::Access access;
  access.anonKey = anonKey_;
  access.userIdOfToken = [this](const QString &token) { return userIdOfToken(token); };
  access.visible = [this](const QString &table, const BackendJson &row, const std::optional<QString> &user) {
    auto it = tables_.find(table);
    if (it == tables_.end())
      return false;
    const FakeTableOptions &options = it->second.options;
    if (options.ownerColumn)
      return user && cell(row, *options.ownerColumn) == backend_json::text(*user);
    return user.has_value() || options.anonAccess;
  };
  access.primaryKey = [this](const QString &table) {
    std::vector<QString> key;
    auto it = tables_.find(table);
    if (it != tables_.end())
      for (const QString &column : it->second.options.primaryKey)
        key.push_back(column);
    return key;
  };
  access.nowIso = [this] { return nowIso(); };
  realtime_ = std::make_unique<FakeRealtime>(std::move(access));
}

FakeBackend::~FakeBackend() = default;

QUrl FakeBackend::url() const {
  return server_.url();
}

QString FakeBackend::nowIso() const {
  return Clock::instance().nowUtc().toString(Qt::ISODateWithMs);
}

QString FakeBackend::sign(const BackendJson &claims) const {
  const QByteArray header = b64url(R"({"alg":"HS256","typ":"JWT"})");
  const QByteArray payload = b64url(backend_json::dump(claims));
  const QByteArray input = header + '.' + payload;
  const QByteArray mac = QMessageAuthenticationCode::hash(input, secret_, QCryptographicHash::Sha256);
  return QString::fromLatin1(input + '.' + b64url(mac));
}

std::optional<BackendJson> FakeBackend::verify(const QString &token) const {
  const QList<QByteArray> parts = token.toLatin1().split('.');
  if (parts.size() != 3)
    return std::nullopt;
  const QByteArray input = parts[0] + '.' + parts[1];
  const QByteArray mac = QMessageAuthenticationCode::hash(input, secret_, QCryptographicHash::Sha256);
  if (b64url(mac) != parts[2])
    return std::nullopt;
  auto claims = backend_json::parse(QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding));
  if (!claims || !claims->is_object())
    return std::nullopt;
  return claims;
}

FakeBackend::Caller FakeBackend::callerOf(const FakeRequest &request) const {
  Caller caller;
  const QByteArray auth = request.header("authorization");
  if (!auth.startsWith("Bearer "))
    return caller;
  const auto claims = verify(QString::fromLatin1(auth.mid(7)));
  if (!claims)
    return caller;
  const qint64 exp = backend_json::integer(*claims, "exp").value_or(0);
  caller.expired = exp * 1000 <= Clock::instance().nowMs() ||
                   (str(*claims, "role") == QLatin1String("authenticated") &&
                    backend_json::integer(*claims, "gen").value_or(0) != tokenGeneration_);
  caller.valid = !caller.expired;
  if (str(*claims, "role") == QLatin1String("authenticated")) {
    caller.userId = str(*claims, "sub");
    caller.sessionId = str(*claims, "session_id");
  }
  return caller;
}

std::optional<QString> FakeBackend::userIdOfToken(const QString &token) const {
  FakeRequest request;
  request.headers.insert("authorization", "Bearer " + token.toLatin1());
  const Caller caller = callerOf(request);
  return caller.valid ? caller.userId : std::nullopt;
}

void FakeBackend::scriptOnce(const QByteArray &method, const QString &path, FakeResponse response) {
  scripted_[{method, path}].push_back(std::move(response));
}

FakeResponse FakeBackend::handle(const FakeRequest &request) {
  auto scripted = scripted_.find({request.method, request.path});
  if (scripted != scripted_.end() && !scripted->second.empty()) {
    FakeResponse response = scripted->second.front();
    scripted->second.pop_front();
    return response;
  }
  const QString path = request.path;
  // The browser-facing auth pages are reached without the key, as at the real gateway.
  const bool keyless =
      path == QLatin1String("/auth/v1/authorize") || path == QLatin1String("/auth/v1/verify") ||
      path.startsWith(QLatin1String("/storage/v1/object/public/")) ||
      (path.startsWith(QLatin1String("/functions/v1/")) && publicFunctions_.count(path.mid(14)));
  if (!keyless) {
    const QByteArray key = request.header("apikey");
    if (key.isEmpty()) {
      BackendJson j = BackendJson::object();
      j["message"] = "No API key found in request";
      return jsonAnswer(j, 401);
    }
    if (QString::fromLatin1(key) != anonKey_) {
      BackendJson j = BackendJson::object();
      j["message"] = "Invalid API key";
      return jsonAnswer(j, 401);
    }
  }
  if (path.startsWith(QLatin1String("/auth/v1/")))
    return handleAuth(request, path.mid(9));
  if (path.startsWith(QLatin1String("/rest/v1/rpc/")))
    return handleRpc(request, path.mid(13));
  if (path.startsWith(QLatin1String("/rest/v1/")))
    return handleRest(request, path.mid(9));
  if (path.startsWith(QLatin1String("/functions/v1/")))
    return handleFunction(request, path.mid(14));
  if (path.startsWith(QLatin1String("/storage/v1/object/")))
    return handleStorage(request, path.mid(19));
  return FakeResponse::text("not found", 404);
}

// --- auth ---------------------------------------------------------------------------------

FakeAuthUser *FakeBackend::findByEmail(const QString &email) {
  for (auto &[id, user] : users_)
    if (user.email.compare(email, Qt::CaseInsensitive) == 0)
      return &user;
  return nullptr;
}

std::optional<FakeAuthUser> FakeBackend::userByEmail(const QString &email) const {
  for (const auto &[id, user] : users_)
    if (user.email.compare(email, Qt::CaseInsensitive) == 0)
      return user;
  return std::nullopt;
}

std::optional<FakeAuthUser> FakeBackend::userById(const QString &id) const {
  auto it = users_.find(id);
  if (it == users_.end())
    return std::nullopt;
  return it->second;
}

QString FakeBackend::createUser(const QString &email, const QString &password, bool confirmed,
                                BackendJson userMetadata) {
  FakeAuthUser user;
  user.id = uuid();
  user.email = email.toLower();
  user.password = password;
  user.confirmed = confirmed;
  user.createdAt = user.updatedAt = nowIso();
  if (confirmed)
    user.emailConfirmedAt = user.createdAt;
  user.userMetadata = userMetadata.is_object() ? userMetadata : BackendJson::object();
  users_[user.id] = user;
  return user.id;
}

bool FakeBackend::confirmEmail(const QString &email, QUrl *callback) {
  FakeAuthUser *user = findByEmail(email);
  if (!user)
    return false;
  user->confirmed = true;
  user->emailConfirmedAt = nowIso();
  auto pending = pendingSignups_.find(user->id);
  if (pending != pendingSignups_.end() && callback) {
    const QString code =
        newFlowCode(user->id, pending->second.challenge, pending->second.method, QStringLiteral("signup"));
    QUrl target(signupRedirects_.count(user->id) ? signupRedirects_[user->id] : url().toString());
    QUrlQuery query(target);
    query.addQueryItem(QStringLiteral("code"), code);
    target.setQuery(query);
    *callback = target;
  }
  pendingSignups_.erase(user->id);
  // The mail's link is spent with it.
  for (auto it = signupTokens_.begin(); it != signupTokens_.end();)
    it = it->second == user->id ? signupTokens_.erase(it) : std::next(it);
  return true;
}

void FakeBackend::revokeSessions(const QString &userId) {
  for (auto it = refreshTokens_.begin(); it != refreshTokens_.end();)
    it = it->second.userId == userId ? refreshTokens_.erase(it) : std::next(it);
  for (auto it = sessions_.begin(); it != sessions_.end();)
    it = it->second == userId ? sessions_.erase(it) : std::next(it);
}

QString FakeBackend::issueIdToken(const QString &provider, const QString &email,
                                  std::optional<QString> nonceClaim) const {
  BackendJson claims = BackendJson::object();
  claims["iss"] = issuerOf(provider).toStdString();
  claims["aud"] = "zarizo-desktop";
  claims["sub"] =
      QString::fromLatin1(QCryptographicHash::hash(email.toUtf8(), QCryptographicHash::Md5).toHex())
          .toStdString();
  claims["email"] = email.toStdString();
  claims["email_verified"] = true;
  claims["iat"] = Clock::instance().nowMs() / 1000;
  claims["exp"] = Clock::instance().nowMs() / 1000 + 3600;
  if (nonceClaim)
    claims["nonce"] = nonceClaim->toStdString();
  return sign(claims);
}

QString FakeBackend::newFlowCode(const QString &userId, const QString &challenge, const QString &method,
                                 const QString &kind) {
  const QString code = uuid();
  flows_[code] = FlowState{userId, challenge, method.toLower(), kind, Clock::instance().nowMs()};
  return code;
}

BackendJson FakeBackend::userJson(const FakeAuthUser &user) const {
  BackendJson identity = BackendJson::object();
  identity["identity_id"] = uuid().toStdString();
  identity["id"] = user.id.toStdString();
  identity["user_id"] = user.id.toStdString();
  BackendJson identityData = BackendJson::object();
  identityData["email"] = user.email.toStdString();
  identityData["email_verified"] = user.confirmed;
  identityData["sub"] = user.id.toStdString();
  identity["identity_data"] = identityData;
  identity["provider"] = user.provider.toStdString();
  identity["last_sign_in_at"] = user.lastSignInAt.value_or(user.createdAt).toStdString();
  identity["created_at"] = user.createdAt.toStdString();
  identity["updated_at"] = user.updatedAt.toStdString();
  identity["email"] = user.email.toStdString();

  BackendJson j = BackendJson::object();
  j["id"] = user.id.toStdString();
  j["aud"] = "authenticated";
  j["role"] = "authenticated";
  j["email"] = user.email.toStdString();
  if (user.emailConfirmedAt)
    j["email_confirmed_at"] = user.emailConfirmedAt->toStdString();
  j["phone"] = "";
  if (!user.confirmed)
    j["confirmation_sent_at"] = user.createdAt.toStdString();
  if (user.emailConfirmedAt)
    j["confirmed_at"] = user.emailConfirmedAt->toStdString();
  if (user.lastSignInAt)
    j["last_sign_in_at"] = user.lastSignInAt->toStdString();
  BackendJson app = BackendJson::object();
  app["provider"] = user.provider.toStdString();
  app["providers"] = BackendJson::array({user.provider.toStdString()});
  j["app_metadata"] = app;
  j["user_metadata"] = user.userMetadata;
  j["identities"] = BackendJson::array({identity});
  j["created_at"] = user.createdAt.toStdString();
  j["updated_at"] = user.updatedAt.toStdString();
  j["is_anonymous"] = false;
  return j;
}

FakeResponse FakeBackend::sessionFor(FakeAuthUser &user) {
  const QString sessionId = uuid();
  sessions_[sessionId] = user.id;
  user.lastSignInAt = nowIso();
  const QString refresh = randomToken(16);
  refreshTokens_[refresh] = RefreshToken{user.id, sessionId, false};

  const qint64 now = Clock::instance().nowMs() / 1000;
  BackendJson claims = BackendJson::object();
  claims["iss"] = (url().toString() + QStringLiteral("/auth/v1")).toStdString();
  claims["sub"] = user.id.toStdString();
  claims["aud"] = "authenticated";
  claims["exp"] = now + accessLifetimeS_;
  claims["iat"] = now;
  claims["email"] = user.email.toStdString();
  claims["role"] = "authenticated";
  claims["gen"] = tokenGeneration_;
  claims["aal"] = "aal1";
  claims["session_id"] = sessionId.toStdString();
  claims["is_anonymous"] = false;

  BackendJson j = BackendJson::object();
  j["access_token"] = sign(claims).toStdString();
  j["token_type"] = "bearer";
  j["expires_in"] = accessLifetimeS_;
  j["expires_at"] = now + accessLifetimeS_;
  j["refresh_token"] = refresh.toStdString();
  j["user"] = userJson(user);
  return jsonAnswer(j);
}

FakeResponse FakeBackend::handleAuth(const FakeRequest &request, const QString &endpoint) {
  const BackendJson body = backend_json::parse(request.body).value_or(BackendJson::object());
  if (!request.body.isEmpty() && !backend_json::parse(request.body))
    return authError(400, "bad_json", QStringLiteral("Could not parse request body as JSON"));
  if (endpoint == QLatin1String("signup") && request.method == "POST")
    return signUp(request, body);
  if (endpoint == QLatin1String("token") && request.method == "POST") {
    const QString grant = request.query.queryItemValue(QStringLiteral("grant_type"));
    if (grant == QLatin1String("password"))
      return passwordGrant(body);
    if (grant == QLatin1String("refresh_token"))
      return refreshGrant(body);
    if (grant == QLatin1String("pkce"))
      return pkceGrant(body);
    if (grant == QLatin1String("id_token"))
      return idTokenGrant(body);
    return authError(400, "validation_failed", QStringLiteral("unsupported_grant_type"));
  }
  if (endpoint == QLatin1String("authorize") && request.method == "GET")
    return authorize(request);
  if (endpoint == QLatin1String("logout") && request.method == "POST")
    return logout(request);
  if (endpoint == QLatin1String("recover") && request.method == "POST")
    return recover(request, body);
  if (endpoint == QLatin1String("user") && (request.method == "GET" || request.method == "PUT"))
    return userEndpoint(request, body);
  if (endpoint == QLatin1String("verify") && request.method == "GET")
    return verifyLink(request);
  if (endpoint == QLatin1String("reauthenticate") && request.method == "GET") {
    const Caller caller = callerOf(request);
    if (!caller.valid || !caller.userId)
      return authError(401, "no_authorization", QStringLiteral("This endpoint requires a Bearer token"));
    mails_.push_back(
        FakeMail{QStringLiteral("reauthentication"), users_[*caller.userId].email, std::nullopt, QUrl()});
    return jsonAnswer(BackendJson::object());
  }
  return authError(404, "not_found", QStringLiteral("Not found"));
}

FakeResponse FakeBackend::signUp(const FakeRequest &request, const BackendJson &body) {
  const QString email = str(body, "email").trimmed().toLower();
  const QString password = str(body, "password");
  const int at = email.indexOf(QLatin1Char('@'));
  if (at <= 0 || at == email.size() - 1 || email.contains(QLatin1Char(' ')))
    return authError(400, "validation_failed",
                     QStringLiteral("Unable to validate email address: invalid format"));
  if (password.isEmpty())
    return authError(422, "validation_failed", QStringLiteral("Signup requires a valid password"));
  if (password.size() < 6)
    return authError(422, "weak_password", QStringLiteral("Password should be at least 6 characters."));
  if (FakeAuthUser *existing = findByEmail(email)) {
    if (!confirmationRequired_)
      return authError(422, "user_already_exists", QStringLiteral("User already registered"));
    // With confirmation on, the service does not say the address is taken:
    // it answers a made-up user without identities.
    FakeAuthUser ghost = *existing;
    ghost.id = uuid();
    ghost.createdAt = ghost.updatedAt = nowIso();
    BackendJson j = userJson(ghost);
    j["identities"] = BackendJson::array();
    j["user_metadata"] = BackendJson::object();
    return jsonAnswer(j);
  }
  const BackendJson data =
      body.contains("data") && body["data"].is_object() ? body["data"] : BackendJson::object();
  const QString id = createUser(email, password, !confirmationRequired_, data);
  FakeAuthUser &user = users_[id];
  if (!confirmationRequired_)
    return sessionFor(user);
  const QString challenge = str(body, "code_challenge");
  if (!challenge.isEmpty())
    pendingSignups_[id] =
        FlowState{id, challenge, str(body, "code_challenge_method"), QStringLiteral("signup"), 0};
  const QString redirect = request.query.queryItemValue(QStringLiteral("redirect_to"), QUrl::FullyDecoded);
  if (!redirect.isEmpty())
    signupRedirects_[id] = redirect;
  // The link carries a hashed token; one of a PKCE sign-up says so in its prefix.
  const QString token =
      (challenge.isEmpty() ? QString() : QStringLiteral("pkce_")) +
      QString::fromLatin1(
          QCryptographicHash::hash(randomToken(32).toUtf8(), QCryptographicHash::Sha224).toHex());
  signupTokens_[token] = id;
  QUrl link = url();
  link.setPath(QStringLiteral("/auth/v1/verify"));
  const QByteArray redirectTo = QUrl::toPercentEncoding(redirect.isEmpty() ? url().toString() : redirect);
  link.setQuery(QStringLiteral("token=") + token + QStringLiteral("&type=signup&redirect_to=") +
                    QString::fromLatin1(redirectTo),
                QUrl::TolerantMode);
  FakeMail mail{QStringLiteral("signup"), email, std::nullopt, QUrl()};
  mail.link = link;
  mails_.push_back(mail);
  return jsonAnswer(userJson(user));
}

// The confirmation link opened in a browser. As the service does, it answers
// with a redirect to the sign-up's address: with ?code= for a PKCE sign-up,
// with the session in the fragment otherwise, and with the error in the
// fragment (and, for a PKCE link, the query) when the link is no good.
// Without an address to go to, the error is a JSON body.
FakeResponse FakeBackend::verifyLink(const FakeRequest &request) {
  const QString token = request.query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
  const QString type = request.query.queryItemValue(QStringLiteral("type"), QUrl::FullyDecoded);
  const QString redirect = request.query.queryItemValue(QStringLiteral("redirect_to"), QUrl::FullyDecoded);
  const auto redirectTo = [](QUrl target) {
    FakeResponse response = FakeResponse::text("", 303);
    response.headers.append({"Location", target.toEncoded()});
    return response;
  };
  auto found = signupTokens_.find(token);
  auto user = found == signupTokens_.end() ? users_.end() : users_.find(found->second);
  if (type != QLatin1String("signup") || user == users_.end()) {
    if (redirect.isEmpty())
      return authError(403, "otp_expired", QStringLiteral("Email link is invalid or has expired"));
    QUrl target(redirect);
    QUrlQuery error;
    error.addQueryItem(QStringLiteral("error"), QStringLiteral("access_denied"));
    error.addQueryItem(QStringLiteral("error_code"), QStringLiteral("otp_expired"));
    error.addQueryItem(QStringLiteral("error_description"),
                       QStringLiteral("Email link is invalid or has expired"));
    target.setFragment(error.toString(QUrl::FullyEncoded), QUrl::StrictMode);
    if (token.startsWith(QLatin1String("pkce_"))) {
      QUrlQuery query(target);
      for (const auto &item : error.queryItems(QUrl::FullyEncoded))
        query.addQueryItem(item.first, item.second);
      target.setQuery(query);
    }
    return redirectTo(target);
  }
  signupTokens_.erase(found);
  FakeAuthUser &account = user->second;
  account.confirmed = true;
  account.emailConfirmedAt = nowIso();
  QUrl target(redirect.isEmpty() ? url().toString() : redirect);
  auto pending = pendingSignups_.find(account.id);
  if (pending != pendingSignups_.end()) {
    const QString code =
        newFlowCode(account.id, pending->second.challenge, pending->second.method, QStringLiteral("signup"));
    pendingSignups_.erase(pending);
    QUrlQuery query(target);
    query.addQueryItem(QStringLiteral("code"), code);
    target.setQuery(query);
    return redirectTo(target);
  }
  const BackendJson session = backend_json::parse(sessionFor(account).body).value_or(BackendJson::object());
  QUrlQuery fragment;
  for (const char *key : {"access_token", "expires_at", "expires_in", "refresh_token", "token_type"})
    fragment.addQueryItem(QString::fromLatin1(key),
                          QString::fromStdString(session[key].is_string() ? session[key].get<std::string>()
                                                                          : session[key].dump()));
  fragment.addQueryItem(QStringLiteral("type"), QStringLiteral("signup"));
  target.setFragment(fragment.toString(QUrl::FullyEncoded), QUrl::StrictMode);
  return redirectTo(target);
}

FakeResponse FakeBackend::passwordGrant(const BackendJson &body) {
  FakeAuthUser *user = findByEmail(str(body, "email").trimmed());
  if (!user || user->password.isEmpty() || user->password != str(body, "password"))
    return authError(400, "invalid_credentials", QStringLiteral("Invalid login credentials"));
  if (!user->confirmed)
    return authError(400, "email_not_confirmed", QStringLiteral("Email not confirmed"));
  return sessionFor(*user);
}

FakeResponse FakeBackend::refreshGrant(const BackendJson &body) {
  const QString token = str(body, "refresh_token");
  auto it = refreshTokens_.find(token);
  if (token.isEmpty() || it == refreshTokens_.end())
    return authError(400, "refresh_token_not_found",
                     QStringLiteral("Invalid Refresh Token: Refresh Token Not Found"));
  if (it->second.used) {
    // A reused token means it leaked: the whole session ends.
    const QString sessionId = it->second.sessionId;
    sessions_.erase(sessionId);
    for (auto t = refreshTokens_.begin(); t != refreshTokens_.end();)
      t = t->second.sessionId == sessionId ? refreshTokens_.erase(t) : std::next(t);
    return authError(400, "refresh_token_already_used",
                     QStringLiteral("Invalid Refresh Token: Already Used"));
  }
  it->second.used = true;
  auto user = users_.find(it->second.userId);
  if (user == users_.end())
    return authError(403, "user_not_found", QStringLiteral("User from sub claim in JWT does not exist"));
  const QString sessionId = it->second.sessionId;
  const QString refresh = randomToken(16);
  refreshTokens_[refresh] = RefreshToken{user->second.id, sessionId, false};

  const qint64 now = Clock::instance().nowMs() / 1000;
  BackendJson claims = BackendJson::object();
  claims["iss"] = (url().toString() + QStringLiteral("/auth/v1")).toStdString();
  claims["sub"] = user->second.id.toStdString();
  claims["aud"] = "authenticated";
  claims["exp"] = now + accessLifetimeS_;
  claims["iat"] = now;
  claims["email"] = user->second.email.toStdString();
  claims["role"] = "authenticated";
  claims["gen"] = tokenGeneration_;
  claims["session_id"] = sessionId.toStdString();
  BackendJson j = BackendJson::object();
  j["access_token"] = sign(claims).toStdString();
  j["token_type"] = "bearer";
  j["expires_in"] = accessLifetimeS_;
  j["expires_at"] = now + accessLifetimeS_;
  j["refresh_token"] = refresh.toStdString();
  j["user"] = userJson(user->second);
  return jsonAnswer(j);
}

FakeResponse FakeBackend::pkceGrant(const BackendJson &body) {
  const QString code = str(body, "auth_code");
  const QString verifier = str(body, "code_verifier");
  if (code.isEmpty() || verifier.isEmpty())
    return authError(400, "validation_failed",
                     QStringLiteral("invalid request: both auth code and code verifier should be non-empty"));
  auto it = flows_.find(code);
  if (it == flows_.end())
    return authError(404, "flow_state_not_found",
                     QStringLiteral("invalid flow state, no valid flow state found"));
  const FlowState flow = it->second;
  flows_.erase(it); // single use, whatever follows
  if (Clock::instance().nowMs() - flow.createdMs > 5 * 60 * 1000)
    return authError(403, "flow_state_expired", QStringLiteral("Flow state has expired"));
  const QString expected = flow.method == QLatin1String("plain") ? verifier : s256(verifier);
  if (expected != flow.challenge)
    return authError(403, "bad_code_verifier",
                     QStringLiteral("code challenge does not match previously saved code verifier"));
  auto user = users_.find(flow.userId);
  if (user == users_.end())
    return authError(404, "user_not_found", QStringLiteral("User not found"));
  return sessionFor(user->second);
}

FakeResponse FakeBackend::idTokenGrant(const BackendJson &body) {
  const QString provider = str(body, "provider");
  const auto claims = verify(str(body, "id_token"));
  if (!claims || str(*claims, "iss") != issuerOf(provider))
    return authError(400, "validation_failed", QStringLiteral("Bad ID token"));
  if (backend_json::integer(*claims, "exp").value_or(0) * 1000 <= Clock::instance().nowMs())
    return authError(400, "validation_failed", QStringLiteral("Bad ID token: token is expired"));
  const auto claimed = backend_json::string(*claims, "nonce");
  const auto given = backend_json::string(body, "nonce");
  if (claimed.has_value() != given.has_value())
    return authError(400, "validation_failed",
                     QStringLiteral("Passed nonce and nonce in id_token should either both exist or not."));
  if (claimed) {
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(given->toUtf8(), QCryptographicHash::Sha256).toHex());
    if (digest != *claimed)
      return authError(400, "validation_failed", QStringLiteral("Nonces mismatch"));
  }
  const QString email = str(*claims, "email");
  FakeAuthUser *user = findByEmail(email);
  if (!user) {
    const QString id = createUser(email, QString(), true);
    user = &users_[id];
    user->provider = provider;
  }
  return sessionFor(*user);
}

FakeResponse FakeBackend::authorize(const FakeRequest &request) {
  const QString provider = request.query.queryItemValue(QStringLiteral("provider"));
  auto configured = oauthUsers_.find(provider);
  if (configured == oauthUsers_.end())
    return authError(400, "validation_failed",
                     QStringLiteral("Unsupported provider: provider is not enabled"));
  const QString challenge =
      request.query.queryItemValue(QStringLiteral("code_challenge"), QUrl::FullyDecoded);
  const QString method = request.query.queryItemValue(QStringLiteral("code_challenge_method"));
  if (challenge.isEmpty())
    return authError(400, "validation_failed", QStringLiteral("PKCE flow requires code_challenge"));
  FakeAuthUser *user = findByEmail(configured->second);
  if (!user) {
    const QString id = createUser(configured->second, QString(), true);
    user = &users_[id];
    user->provider = provider;
  }
  const QString code = newFlowCode(user->id, challenge, method, QStringLiteral("oauth"));
  const QString redirect = request.query.queryItemValue(QStringLiteral("redirect_to"), QUrl::FullyDecoded);
  QUrl target(redirect.isEmpty() ? url().toString() : redirect);
  QUrlQuery query(target);
  query.addQueryItem(QStringLiteral("code"), code);
  target.setQuery(query);
  FakeResponse response = FakeResponse::text("", 302);
  response.headers.append({"Location", target.toEncoded()});
  return response;
}

FakeResponse FakeBackend::logout(const FakeRequest &request) {
  const Caller caller = callerOf(request);
  if (caller.expired)
    return authError(
        403, "bad_jwt",
        QStringLiteral(
            "invalid JWT: unable to parse or verify signature, token has invalid claims: token is expired"));
  if (!caller.valid || !caller.userId)
    return authError(401, "no_authorization", QStringLiteral("This endpoint requires a Bearer token"));
  const QString scope = request.query.queryItemValue(QStringLiteral("scope"));
  auto ends = [&](const QString &sessionId) {
    if (scope == QLatin1String("others"))
      return sessionId != caller.sessionId;
    if (scope == QLatin1String("local"))
      return sessionId == caller.sessionId;
    return true;
  };
  for (auto it = refreshTokens_.begin(); it != refreshTokens_.end();)
    it = it->second.userId == *caller.userId && ends(it->second.sessionId) ? refreshTokens_.erase(it)
                                                                           : std::next(it);
  for (auto it = sessions_.begin(); it != sessions_.end();)
    it = it->second == *caller.userId && ends(it->first) ? sessions_.erase(it) : std::next(it);
  return FakeResponse::text("", 204);
}

FakeResponse FakeBackend::recover(const FakeRequest &request, const BackendJson &body) {
  const QString email = str(body, "email").trimmed();
  if (!email.contains(QLatin1Char('@')))
    return authError(400, "validation_failed",
                     QStringLiteral("Unable to validate email address: invalid format"));
  if (FakeAuthUser *user = findByEmail(email)) {
    FakeMail mail{QStringLiteral("recovery"), user->email, std::nullopt, QUrl()};
    const QString challenge = str(body, "code_challenge");
    if (!challenge.isEmpty()) {
      const QString code =
          newFlowCode(user->id, challenge, str(body, "code_challenge_method"), QStringLiteral("recovery"));
      const QString redirect =
          request.query.queryItemValue(QStringLiteral("redirect_to"), QUrl::FullyDecoded);
      QUrl target(redirect.isEmpty() ? url().toString() : redirect);
      QUrlQuery query(target);
      query.addQueryItem(QStringLiteral("code"), code);
      target.setQuery(query);
      mail.callback = target;
    }
    mails_.push_back(mail);
  }
  // Alike for unknown addresses, so the answer tells nobody who has an account.
  return jsonAnswer(BackendJson::object());
}

FakeResponse FakeBackend::userEndpoint(const FakeRequest &request, const BackendJson &body) {
  const Caller caller = callerOf(request);
  if (caller.expired)
    return authError(
        403, "bad_jwt",
        QStringLiteral(
            "invalid JWT: unable to parse or verify signature, token has invalid claims: token is expired"));
  if (!caller.valid || !caller.userId)
    return authError(401, "no_authorization", QStringLiteral("This endpoint requires a Bearer token"));
  if (!caller.sessionId || !sessions_.count(*caller.sessionId))
    return authError(403, "session_not_found",
                     QStringLiteral("AuthSession from session_id claim in JWT does not exist"));
  auto it = users_.find(*caller.userId);
  if (it == users_.end())
    return authError(403, "user_not_found", QStringLiteral("User from sub claim in JWT does not exist"));
  FakeAuthUser &user = it->second;
  if (request.method == "PUT") {
    if (body.contains("password")) {
      const QString password = str(body, "password");
      if (password.size() < 6)
        return authError(422, "weak_password", QStringLiteral("Password should be at least 6 characters."));
      if (password == user.password)
        return authError(422, "same_password",
                         QStringLiteral("New password should be different from the old password."));
      user.password = password;
    }
    if (body.contains("email"))
      user.email = str(body, "email").toLower();
    if (body.contains("data") && body["data"].is_object()) {
      for (auto entry = body["data"].begin(); entry != body["data"].end(); ++entry) {
        if (entry.value().is_null())
          user.userMetadata.erase(entry.key());
        else
          user.userMetadata[entry.key()] = entry.value();
      }
    }
    user.updatedAt = nowIso();
  }
  return jsonAnswer(userJson(user));
}

// --- REST ---------------------------------------------------------------------------------

void FakeBackend::defineTable(const QString &name, FakeTableOptions options) {
  tables_[name].options = std::move(options);
}

std::vector<BackendJson> FakeBackend::rows(const QString &table) const {
  auto it = tables_.find(table);
  return it == tables_.end() ? std::vector<BackendJson>() : it->second.rows;
}

void FakeBackend::seedRows(const QString &table, const BackendJson &rows) {
  Table &t = tables_[table];
  for (const BackendJson &row : rows.is_array() ? rows : BackendJson::array({rows}))
    t.rows.push_back(row);
}

bool FakeBackend::updateRowAsService(const QString &table, const BackendJson &row) {
  Table &t = tables_[table];
  for (BackendJson &existing : t.rows) {
    bool same = true;
    for (const QString &key : t.options.primaryKey)
      same = same &&
             existing.value(key.toStdString(), BackendJson()) == row.value(key.toStdString(), BackendJson());
    if (same) {
      existing = row;
      return true;
    }
  }
  return false;
}

FakeResponse FakeBackend::handleRest(const FakeRequest &request, const QString &tableName) {
  const Caller caller = callerOf(request);
  if (caller.expired)
    return restError(401, QStringLiteral("PGRST301"), QStringLiteral("JWT expired"));
  if (!caller.valid)
    return restError(401, QStringLiteral("PGRST301"), QStringLiteral("JWT could not be decoded"));
  auto tableIt = tables_.find(tableName);
  if (tableIt == tables_.end())
    return restError(
        404, QStringLiteral("PGRST205"),
        QStringLiteral("Could not find the table 'public.%1' in the schema cache").arg(tableName));
  Table &table = tableIt->second;
  const FakeTableOptions &options = table.options;

  const int q = request.rawTarget.indexOf('?');
  const auto parsed = parseRestQuery(decodeQuery(q < 0 ? QByteArray() : request.rawTarget.mid(q + 1)));
  if (std::holds_alternative<RestParseError>(parsed)) {
    const auto &error = std::get<RestParseError>(parsed);
    return restError(400, QStringLiteral("PGRST100"), error.message, error.details);
  }
  const RestQuery &query = std::get<RestQuery>(parsed);
  const auto columns = selectColumns(query.select);
  if (!columns)
    return restError(400, QStringLiteral("PGRST200"),
                     QStringLiteral("Could not find a relationship in the schema cache"));

  const bool single = request.header("accept").contains("application/vnd.pgrst.object+json");
  const QByteArray prefer = request.header("prefer");
  const bool representation = prefer.contains("return=representation");
  const bool merge = prefer.contains("resolution=merge-duplicates");
  const bool ignore = prefer.contains("resolution=ignore-duplicates");
  const QString user = caller.userId.value_or(QString());

  auto visible = [&](const BackendJson &row) {
    if (options.ownerColumn)
      return caller.userId && cell(row, *options.ownerColumn) == backend_json::text(user);
    return caller.userId.has_value() || options.anonAccess;
  };
  auto mayWrite = [&](const BackendJson &row) { return visible(row); };
  auto rlsError = [&]() {
    return restError(
        caller.userId ? 403 : 401, QStringLiteral("42501"),
        QStringLiteral("new row violates row-level security policy for table \"%1\"").arg(tableName));
  };
  QString typeError;
  auto matches = [&](const BackendJson &row) {
    for (const RestCondition &c : query.conditions)
      if (evaluateCondition(c, row, &typeError) != std::optional<bool>(true))
        return false;
    return true;
  };

  std::vector<BackendJson> working = table.rows;
  std::vector<BackendJson> result;
  int status = 200;
  // Told to the realtime subscribers once the statement commits.
  struct RowChange {
    FakeRealtime::Change change;
    BackendJson oldRow;
    BackendJson newRow;
  };
  std::vector<RowChange> changes;

  if (request.method == "GET") {
    for (const BackendJson &row : working)
      if (visible(row) && matches(row))
        result.push_back(row);
    if (!typeError.isEmpty())
      return restError(400, QStringLiteral("22P02"), typeError);
    sortRows(result, query.orders);
    const std::size_t offset = std::size_t(query.offset.value_or(0));
    result.erase(result.begin(), result.begin() + std::min(offset, result.size()));
    if (query.limit && result.size() > std::size_t(*query.limit))
      result.resize(std::size_t(*query.limit));
  } else if (request.method == "POST") {
    const auto body = backend_json::parse(request.body);
    if (!body || !(body->is_object() || body->is_array()))
      return restError(400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"));
    const BackendJson incoming = body->is_array() ? *body : BackendJson::array({*body});
    const bool upsert = merge || ignore;
    QStringList conflict = options.primaryKey;
    if (query.onConflict) {
      conflict = sortedColumns(*query.onConflict);
      bool known = false;
      std::vector<QStringList> keys = options.uniqueKeys;
      keys.push_back(options.primaryKey);
      for (QStringList key : keys) {
        key.sort();
        known = known || key == conflict;
      }
      if (!known)
        return restError(
            400, QStringLiteral("42P10"),
            QStringLiteral("there is no unique or exclusion constraint matching the ON CONFLICT columns"));
    }
    for (BackendJson row : incoming) {
      if (!row.is_object())
        return restError(400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"));
      if (!mayWrite(row))
        return rlsError();
      auto existing = std::find_if(working.begin(), working.end(),
                                   [&](const BackendJson &r) { return sameKey(r, row, conflict); });
      if (upsert && existing != working.end()) {
        if (!visible(*existing))
          return rlsError();
        if (ignore)
          continue;
        const BackendJson before = *existing;
        for (auto entry = row.begin(); entry != row.end(); ++entry)
          (*existing)[entry.key()] = entry.value();
        result.push_back(*existing);
        changes.push_back({FakeRealtime::Change::update, before, *existing});
        continue;
      }
      // The column default, as the database fills it for a new row only.
      if (options.generateIds && options.primaryKey == QStringList{QStringLiteral("id")} &&
          !row.contains("id"))
        row["id"] = uuid().toStdString();
      std::vector<QStringList> keys = options.uniqueKeys;
      keys.push_back(options.primaryKey);
      for (const QStringList &key : keys) {
        if (std::any_of(working.begin(), working.end(),
                        [&](const BackendJson &r) { return sameKey(r, row, key); }))
          return restError(
              409, QStringLiteral("23505"),
              QStringLiteral("duplicate key value violates unique constraint \"%1_pkey\"").arg(tableName),
              QStringLiteral("Key (%1) already exists.").arg(key.join(QStringLiteral(", "))));
      }
      working.push_back(row);
      result.push_back(row);
      changes.push_back({FakeRealtime::Change::insert, BackendJson::object(), row});
    }
    std::vector<BackendJson> shown;
    for (const BackendJson &row : result)
      if (matches(row))
        shown.push_back(row);
    result = shown;
    status = 201;
  } else if (request.method == "PATCH" || request.method == "DELETE") {
    if (query.conditions.empty())
      return restError(
          400, QStringLiteral("21000"),
          QStringLiteral("%1 requires a WHERE clause").arg(request.method == "PATCH" ? "UPDATE" : "DELETE"));
    const auto body = backend_json::parse(request.body);
    if (request.method == "PATCH" && (!body || !body->is_object()))
      return restError(400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"));
    std::vector<BackendJson> kept;
    for (BackendJson &row : working) {
      if (!(visible(row) && matches(row))) {
        kept.push_back(row);
        continue;
      }
      if (request.method == "DELETE") {
        result.push_back(row);
        changes.push_back({FakeRealtime::Change::remove, row, BackendJson::object()});
        continue;
      }
      const BackendJson before = row;
      for (auto entry = body->begin(); entry != body->end(); ++entry)
        row[entry.key()] = entry.value();
      if (!mayWrite(row))
        return rlsError();
      kept.push_back(row);
      result.push_back(row);
      changes.push_back({FakeRealtime::Change::update, before, row});
    }
    if (!typeError.isEmpty())
      return restError(400, QStringLiteral("22P02"), typeError);
    working = kept;
  } else {
    return restError(405, QStringLiteral("PGRST117"),
                     QStringLiteral("Unsupported HTTP method: %1").arg(QString::fromLatin1(request.method)));
  }
  if (!typeError.isEmpty())
    return restError(400, QStringLiteral("22P02"), typeError);

  const bool returnsRows = request.method == "GET" || representation;
  if (single && returnsRows && result.size() != 1)
    // Nothing is written: the service rolls the statement back.
    return restError(406, QStringLiteral("PGRST116"),
                     QStringLiteral("Cannot coerce the result to a single JSON object"),
                     QStringLiteral("The result contains %1 rows").arg(result.size()));
  table.rows = working;
  for (const RowChange &c : changes)
    realtime_->publish(tableName, c.change, c.oldRow, c.newRow);
  if (!returnsRows)
    return FakeResponse::text("", request.method == "POST" ? 201 : 204);
  BackendJson out = BackendJson::array();
  for (const BackendJson &row : result)
    out.push_back(project(row, *columns));
  FakeResponse response = jsonAnswer(single ? out[0] : out, status);
  response.headers.append(
      {"Content-Range",
       result.empty() ? QByteArray("*/*") : "0-" + QByteArray::number(qsizetype(result.size()) - 1) + "/*"});
  return response;
}

void FakeBackend::serveTasksForInboxes() {
  onRpc(QStringLiteral("get_tasks_for_inboxes"), [this](const FakeCall &call) {
    if (!call.userId)
      return restError(401, QStringLiteral("42501"), QStringLiteral("permission denied"));
    if (!call.body.is_object() || call.body.contains("uid"))
      return restError(404, QStringLiteral("PGRST202"),
                       QStringLiteral("Could not find the function public.get_tasks_for_inboxes with those "
                                      "parameters in the schema cache"));
    const auto keysOf = [&](const char *name) {
      QStringList out;
      if (call.body.contains(name) && call.body[name].is_array())
        for (const BackendJson &k : call.body[name])
          if (k.is_string())
            out << QString::fromStdString(k.get<std::string>());
      return out;
    };
    const QStringList mailKeys = keysOf("mail_keys"), messageKeys = keysOf("message_keys");
    const auto str = [](const BackendJson &o, const char *key) {
      return o.is_object() && o.contains(key) && o[key].is_string()
                 ? QString::fromStdString(o[key].get<std::string>())
                 : QString();
    };
    BackendJson answer = BackendJson::array();
    for (const BackendJson &task : rows(QStringLiteral("tasks"))) {
      if (str(task, "owner_id") != *call.userId && str(task, "user_id") != *call.userId)
        continue;
      if (task.contains("linked_mails") && task["linked_mails"].is_array())
        for (const BackendJson &m : task["linked_mails"])
          if (mailKeys.contains(str(m, "host_mail") + QLatin1Char(':') + str(m, "message_id"))) {
            BackendJson row = BackendJson::object();
            row["inbox_id"] = (QStringLiteral("mail_") + str(m, "type") + QLatin1Char('_') +
                               str(m, "host_mail") + QLatin1Char('_') + str(m, "message_id"))
                                  .toStdString();
            row["task"] = task;
            answer.push_back(std::move(row));
          }
      if (task.contains("linked_messages") && task["linked_messages"].is_array())
        for (const BackendJson &m : task["linked_messages"]) {
          const QString key = str(m, "team_id") + QLatin1Char(':') + str(m, "channel_id") + QLatin1Char(':') +
                              str(m, "message_id");
          if (messageKeys.contains(key)) {
            BackendJson row = BackendJson::object();
            row["inbox_id"] = (QStringLiteral("message_slack_") + str(m, "team_id") + QLatin1Char('_') +
                               str(m, "channel_id") + QLatin1Char('_') + str(m, "message_id"))
                                  .toStdString();
            row["task"] = task;
            answer.push_back(std::move(row));
          }
        }
    }
    return jsonAnswer(answer, 200);
  });
}

FakeResponse FakeBackend::handleRpc(const FakeRequest &request, const QString &name) {
  const Caller caller = callerOf(request);
  if (caller.expired)
    return restError(401, QStringLiteral("PGRST301"), QStringLiteral("JWT expired"));
  if (!caller.valid)
    return restError(401, QStringLiteral("PGRST301"), QStringLiteral("JWT could not be decoded"));
  auto it = rpcs_.find(name);
  if (it == rpcs_.end())
    return restError(404, QStringLiteral("PGRST202"),
                     QStringLiteral("Could not find the function public.%1 in the schema cache").arg(name));
  return it->second(
      FakeCall{request, caller.userId, backend_json::parse(request.body).value_or(BackendJson())});
}

FakeResponse FakeBackend::handleFunction(const FakeRequest &request, const QString &name) {
  const Caller caller = callerOf(request);
  if (!caller.valid && !publicFunctions_.count(name)) {
    BackendJson j = BackendJson::object();
    j["code"] = 401;
    j["message"] = "Invalid JWT";
    return jsonAnswer(j, 401);
  }
  auto it = functions_.find(name);
  if (it == functions_.end()) {
    BackendJson j = BackendJson::object();
    j["code"] = "NOT_FOUND";
    j["message"] = "Requested function was not found";
    return jsonAnswer(j, 404);
  }
  return it->second(
      FakeCall{request, caller.userId, backend_json::parse(request.body).value_or(BackendJson())});
}

// --- storage ------------------------------------------------------------------------------

std::optional<FakeObject> FakeBackend::object(const QString &bucket, const QString &path) const {
  auto b = buckets_.find(bucket);
  if (b == buckets_.end())
    return std::nullopt;
  auto o = b->second.find(path);
  if (o == b->second.end())
    return std::nullopt;
  return o->second;
}

FakeResponse FakeBackend::handleStorage(const FakeRequest &request, const QString &rest) {
  if (rest.startsWith(QLatin1String("public/")) && request.method == "GET") {
    const QString tail = rest.mid(7);
    const int slash = tail.indexOf(QLatin1Char('/'));
    const auto found = slash > 0 ? object(tail.left(slash), tail.mid(slash + 1)) : std::nullopt;
    if (!found)
      return storageError(404, "not_found", QStringLiteral("Object not found"));
    FakeResponse response;
    response.body = found->bytes;
    response.headers.append({"Content-Type", found->contentType});
    return response;
  }
  const Caller caller = callerOf(request);
  if (!caller.valid)
    return storageError(400, "Unauthorized", QStringLiteral("jwt expired"));
  if (!caller.userId)
    return storageError(403, "Unauthorized", QStringLiteral("new row violates row-level security policy"));
  const int slash = rest.indexOf(QLatin1Char('/'));
  if (slash <= 0 || slash == rest.size() - 1)
    return storageError(400, "invalid_key", QStringLiteral("Invalid key"));
  const QString bucket = rest.left(slash);
  const QString path = rest.mid(slash + 1);
  auto b = buckets_.find(bucket);
  if (b == buckets_.end())
    return storageError(404, "Bucket not found", QStringLiteral("Bucket not found"));
  const bool exists = b->second.count(path) != 0;
  if (request.method == "POST") {
    if (exists && request.header("x-upsert") != "true")
      return storageError(409, "Duplicate", QStringLiteral("The resource already exists"));
  } else if (request.method == "PUT") {
    if (!exists)
      return storageError(404, "not_found", QStringLiteral("Object not found"));
  } else {
    return storageError(405, "method_not_allowed", QStringLiteral("Method not allowed"));
  }
  b->second[path] = FakeObject{request.body, request.header("content-type"), *caller.userId};
  BackendJson j = BackendJson::object();
  j["Key"] = (bucket + QLatin1Char('/') + path).toStdString();
  j["Id"] = uuid().toStdString();
  return jsonAnswer(j);
}

} // namespace zarizo::test

#include "moc_fake_backend.cpp"
