#pragma once

#include "features/common/api/provider_endpoints.h"
#include "support/fake_http_server.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace zarizo::test {

// One fake on 127.0.0.1 that plays Google, Microsoft and Slack at once: the
// providers' paths are distinct, so a test points every endpoint here and
// scripts only the routes it needs. Every request is recorded with its
// headers (see FakeHttpServer).
class FakeProviderServer : public FakeHttpServer {
public:
  static constexpr const char *googleTokenPath = "/token";
  static constexpr const char *microsoftTokenPath = "/common/oauth2/v2.0/token";
  static constexpr const char *googlePeoplePath = "/v1/people/me";
  static constexpr const char *graphMePath = "/v1.0/me";

  // Every endpoint of the providers, here.
  ProviderEndpoints endpoints() const;
  static QString slackPath(const QString &method) { return QStringLiteral("/api/") + method; }

  // A token endpoint that hands out "access-<n>" (n counts its answers) valid
  // for expiresIn seconds, with refreshToken (none when empty).
  void answerTokens(const QString &path, const QString &refreshToken = QStringLiteral("refresh-next"),
                    int expiresIn = 3600, int delayMs = 0);
  // A token endpoint that refuses the grant the way OAuth servers do.
  void refuseTokens(const QString &path, const QByteArray &error = "invalid_grant");
  int tokenAnswers() const { return tokenAnswers_; }

  // Requests that carried a header (lower-case name), whatever their path.
  std::vector<FakeRequest> requestsWithHeader(const QByteArray &name) const;

private:
  int tokenAnswers_ = 0;
};

} // namespace zarizo::test
