#include "features/common/api/oauth_flow.h"

#include "features/common/api/query_encoding.h"
#include "platform/backend/pkce.h"

#include <QRandomGenerator>
#include <QUrlQuery>

namespace zarizo {

namespace {

AuthorizationRequest withPkce() {
  AuthorizationRequest request;
  request.state = OAuthFlow::generateState();
  request.codeVerifier = pkce::generateVerifier();
  request.codeChallenge = pkce::challengeS256(request.codeVerifier);
  return request;
}

// Compared without an early exit, so timing tells nothing about a near miss.
bool sameState(const QString &a, const QString &b) {
  const QByteArray x = a.toUtf8();
  const QByteArray y = b.toUtf8();
  if (x.isEmpty() || x.size() != y.size())
    return false;
  unsigned diff = 0;
  for (qsizetype i = 0; i < x.size(); ++i)
    diff |= static_cast<unsigned char>(x[i]) ^ static_cast<unsigned char>(y[i]);
  return diff == 0;
}

Result<QUrlQuery> checkedCallbackQuery(const QUrl &callback, const QString &expectedState) {
  const QUrlQuery query(callback);
  if (!query.hasQueryItem(QStringLiteral("state")) ||
      !sameState(query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded), expectedState))
    return Failure::badRequest(StackTrace::current(),
                               QStringLiteral("The sign-in answer does not belong to this sign-in"));
  if (query.hasQueryItem(QStringLiteral("error")))
    return Failure::badRequest(StackTrace::current(),
                               QStringLiteral("Sign-in refused: ") +
                                   query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded));
  return query;
}

} // namespace

QString OAuthFlow::generateState() {
  static const char alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  QString out;
  out.reserve(32);
  for (int i = 0; i < 32; ++i)
    out += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(62)]);
  return out;
}

QString OAuthFlow::reversedClientId(const QString &clientId) {
  QStringList pieces = clientId.split(u'.');
  std::reverse(pieces.begin(), pieces.end());
  return pieces.join(u'.');
}

QString OAuthFlow::googleCallbackScheme(const QString &clientId) {
  const QString scheme = reversedClientId(clientId.trimmed());
  const auto letter = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
  if (scheme.isEmpty() || !letter(scheme.front()))
    return QString();
  for (const QChar c : scheme)
    if (!letter(c) && !(c >= u'0' && c <= u'9') && c != u'+' && c != u'-' && c != u'.')
      return QString();
  return scheme;
}

QStringList OAuthFlow::callbackSchemes(const QString &googleClientId) {
  QStringList schemes{QString::fromLatin1(microsoftCallbackScheme), QString::fromLatin1(slackCallbackScheme)};
  const QString google = googleCallbackScheme(googleClientId);
  if (!google.isEmpty())
    schemes << google;
  return schemes;
}

AuthorizationRequest OAuthFlow::googleAuthorization(const ProviderEndpoints &endpoints,
                                                    const QString &clientId, const QString &audience,
                                                    const QStringList &scopes) {
  AuthorizationRequest request = withPkce();
  request.redirectUri = googleCallbackScheme(clientId) + QStringLiteral(":/");
  request.url = withQuery(endpoints.googleAuthorize,
                          {{QStringLiteral("response_type"), QStringLiteral("code")},
                           {QStringLiteral("client_id"), clientId},
                           {QStringLiteral("audience"), audience},
                           {QStringLiteral("access_type"), QStringLiteral("offline")},
                           {QStringLiteral("prompt"), QStringLiteral("consent")},
                           {QStringLiteral("scope"), scopes.join(u' ')},
                           {QStringLiteral("redirect_uri"), request.redirectUri},
                           {QStringLiteral("state"), request.state},
                           {QStringLiteral("code_challenge"), request.codeChallenge},
                           {QStringLiteral("code_challenge_method"), QStringLiteral("S256")}});
  return request;
}

AuthorizationRequest OAuthFlow::microsoftAuthorization(const ProviderEndpoints &endpoints,
                                                       const QString &clientId, const QStringList &scopes) {
  AuthorizationRequest request = withPkce();
  request.redirectUri = QString::fromLatin1(microsoftRedirectUri);
  request.url = withQuery(endpoints.microsoftAuthorize(),
                          {{QStringLiteral("client_id"), clientId},
                           {QStringLiteral("response_type"), QStringLiteral("code")},
                           {QStringLiteral("redirect_uri"), request.redirectUri},
                           {QStringLiteral("response_mode"), QStringLiteral("query")},
                           {QStringLiteral("scope"), scopes.join(u' ')},
                           {QStringLiteral("state"), request.state},
                           {QStringLiteral("code_challenge"), request.codeChallenge},
                           {QStringLiteral("code_challenge_method"), QStringLiteral("S256")}});
  return request;
}

AuthorizationRequest OAuthFlow::slackAuthorization(const ProviderEndpoints &endpoints,
                                                   const QString &clientId, const QStringList &userScopes,
                                                   const QUrl &redirectUri) {
  AuthorizationRequest request;
  request.state = generateState();
  request.redirectUri = redirectUri.toString(QUrl::FullyEncoded);
  request.url =
      withQuery(endpoints.slackAuthorize, {{QStringLiteral("response_type"), QStringLiteral("code")},
                                           {QStringLiteral("client_id"), clientId},
                                           {QStringLiteral("user_scope"), userScopes.join(u',')},
                                           {QStringLiteral("redirect_uri"), request.redirectUri},
                                           {QStringLiteral("state"), request.state}});
  return request;
}

Result<QString> OAuthFlow::readAuthorizationCode(const QUrl &callback, const QString &expectedState) {
  Result<QUrlQuery> query = checkedCallbackQuery(callback, expectedState);
  if (!query)
    return query.failure();
  const QString code = query.value().queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
  if (code.isEmpty())
    return Failure::badRequest(StackTrace::current(), QStringLiteral("Code is null"));
  return code;
}

Result<OAuthFlow::SlackCallback> OAuthFlow::readSlackCallback(const QUrl &callback,
                                                              const QString &expectedState) {
  Result<QUrlQuery> query = checkedCallbackQuery(callback, expectedState);
  if (!query)
    return query.failure();
  SlackCallback out{query.value().queryItemValue(QStringLiteral("email"), QUrl::FullyDecoded),
                    query.value().queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded)};
  if (out.email.isEmpty() || out.token.isEmpty())
    return Failure::badRequest(StackTrace::current(),
                               QStringLiteral("The Slack sign-in answer has no e-mail or token"));
  return out;
}

} // namespace zarizo
