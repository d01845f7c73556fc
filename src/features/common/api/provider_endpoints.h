#pragma once

#include <QString>
#include <QUrl>

namespace zarizo {

// Where the providers live. These are settings: tests point them at fakes.
struct ProviderEndpoints {
  QUrl googleAuthorize{QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth")};
  QUrl googleToken{QStringLiteral("https://oauth2.googleapis.com/token")};
  QUrl googleApi{QStringLiteral("https://www.googleapis.com")};
  QUrl microsoftLogin{QStringLiteral("https://login.microsoftonline.com")};
  QUrl microsoftGraph{QStringLiteral("https://graph.microsoft.com")};
  QUrl slackAuthorize{QStringLiteral("https://slack.com/oauth/v2/authorize")};
  QUrl slackApi{QStringLiteral("https://slack.com/api")};

  QUrl microsoftAuthorize() const { return joined(microsoftLogin, "/common/oauth2/v2.0/authorize"); }
  QUrl microsoftToken() const { return joined(microsoftLogin, "/common/oauth2/v2.0/token"); }
  QUrl googleBatch(const QString &apiPath) const { return joined(googleApi, "/batch/" + apiPath); }
  QUrl graphBatch() const { return joined(microsoftGraph, "/v1.0/$batch"); }

  static QUrl joined(const QUrl &base, const QString &path) {
    QUrl url = base;
    QString basePath = url.path();
    if (basePath.endsWith(u'/'))
      basePath.chop(1);
    url.setPath(basePath + path);
    return url;
  }
};

} // namespace zarizo
