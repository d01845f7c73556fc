#include "features/common/api/credential_hosts.h"

#include <QStringList>

namespace zarizo {

namespace {

int effectivePort(const QUrl &url) {
  const QString scheme = url.scheme().toLower();
  return url.port(scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1);
}

QList<QUrl> httpsOrigins(const QStringList &hosts) {
  QList<QUrl> out;
  for (const QString &host : hosts)
    out << QUrl(QStringLiteral("https://") + host);
  return out;
}

bool headerValueSafe(const QByteArray &value) {
  return !value.contains('\r') && !value.contains('\n') && !value.contains('\0');
}

} // namespace

bool CredentialHosts::allows(const QUrl &url) const {
  if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
    return false;
  for (const QUrl &origin : origins_) {
    if (origin.scheme().compare(url.scheme(), Qt::CaseInsensitive) == 0 &&
        origin.host().compare(url.host(), Qt::CaseInsensitive) == 0 &&
        effectivePort(origin) == effectivePort(url))
      return true;
  }
  return false;
}

CredentialHosts CredentialHosts::forProvider(ApiProvider provider) {
  switch (provider) {
  case ApiProvider::google:
    return CredentialHosts(
        httpsOrigins({QStringLiteral("www.googleapis.com"), QStringLiteral("gmail.googleapis.com"),
                      QStringLiteral("people.googleapis.com"), QStringLiteral("oauth2.googleapis.com")}));
  case ApiProvider::microsoft:
    return CredentialHosts(
        httpsOrigins({QStringLiteral("graph.microsoft.com"), QStringLiteral("login.microsoftonline.com")}));
  case ApiProvider::slack:
    return CredentialHosts(
        httpsOrigins({QStringLiteral("slack.com"), QStringLiteral("files.slack.com"),
                      QStringLiteral("app.slack.com"), QStringLiteral("edgeapi.slack.com")}));
  }
  return CredentialHosts();
}

Credentials Credentials::bearer(const QString &accessToken) {
  const QByteArray value = "Bearer " + accessToken.toUtf8();
  if (!headerValueSafe(value))
    return Credentials();
  return Credentials{{{QByteArray("Authorization"), value}}};
}

Credentials Credentials::slack(const QString &token, const std::optional<QString> &cookie) {
  Credentials out = bearer(token);
  if (cookie) {
    const QByteArray value = "d=" + cookie->toUtf8();
    if (headerValueSafe(value))
      out.headers.append({QByteArray("Cookie"), value});
  }
  return out;
}

} // namespace zarizo
