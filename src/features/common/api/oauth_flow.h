#pragma once

#include "features/common/api/provider_endpoints.h"
#include "platform/result/result.h"

#include <QString>
#include <QStringList>
#include <QUrl>

namespace zarizo {

// The registered callback of the Microsoft application; Microsoft compares it
// with the registration, so it stays exactly this.
inline constexpr const char *microsoftRedirectUri = "com.zazevavi.kestrin://auth";
inline constexpr const char *microsoftCallbackScheme = "com.zazevavi.kestrin";
inline constexpr const char *slackCallbackScheme = "com.zazevavi.kestrin.slack";

// One browser sign-in in progress: the address to open and what must come
// back (state) or go with the code exchange (verifier).
struct AuthorizationRequest {
  QUrl url;
  QString redirectUri;
  QString state;
  QString codeVerifier;
  QString codeChallenge;
};

namespace OAuthFlow {

// 32 characters of [0-9a-zA-Z] from the system's secure random source.
QString generateState();

// Google desktop sign-in: PKCE S256 and state; the redirect is the reversed
// client id followed by ":/".
AuthorizationRequest googleAuthorization(const ProviderEndpoints &endpoints, const QString &clientId,
                                         const QString &audience, const QStringList &scopes);
// "com.googleusercontent.apps.x" from "x.apps.googleusercontent.com".
QString reversedClientId(const QString &clientId);
// The scheme the browser hands a Google sign-in's answer back on: the
// reversed client id, or empty text when that is no URL scheme (no client id
// configured). The redirect of the sign-in and the schemes the program claims
// both come from here, so an answer always reaches the sign-in waiting for it.
QString googleCallbackScheme(const QString &clientId);
// Every scheme whose addresses answer a browser sign-in of this program: the
// app's own, the Slack app's, and the Google one when there is one.
QStringList callbackSchemes(const QString &googleClientId);

// Microsoft identity platform, public client: PKCE S256, state, the registered
// callback address.
AuthorizationRequest microsoftAuthorization(const ProviderEndpoints &endpoints, const QString &clientId,
                                            const QStringList &scopes);

// Slack app OAuth through the backend's "slack_auth" function, which must
// send the state back with the account's e-mail and token.
AuthorizationRequest slackAuthorization(const ProviderEndpoints &endpoints, const QString &clientId,
                                        const QStringList &userScopes, const QUrl &redirectUri);

// The "code" of a callback address. Refused when the state differs from the
// one sent (or is missing), when the provider reported an "error", or when
// there is no code ("Code is null").
Result<QString> readAuthorizationCode(const QUrl &callback, const QString &expectedState);

struct SlackCallback {
  QString email;
  QString token;
};
// The Slack app callback: state checked like above, then "email" and "token".
Result<SlackCallback> readSlackCallback(const QUrl &callback, const QString &expectedState);

} // namespace OAuthFlow

} // namespace zarizo
