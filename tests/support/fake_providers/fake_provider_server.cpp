#include "support/fake_providers/fake_provider_server.h"

namespace zarizo::test {

ProviderEndpoints FakeProviderServer::endpoints() const {
  ProviderEndpoints out;
  out.googleAuthorize = url(QStringLiteral("/o/oauth2/v2/auth"));
  out.googleToken = url(QString::fromLatin1(googleTokenPath));
  out.googleApi = url();
  out.microsoftLogin = url();
  out.microsoftGraph = url();
  out.slackAuthorize = url(QStringLiteral("/oauth/v2/authorize"));
  out.slackApi = url(QStringLiteral("/api"));
  return out;
}

void FakeProviderServer::answerTokens(const QString &path, const QString &refreshToken, int expiresIn,
                                      int delayMs) {
  route("POST", path, [this, refreshToken, expiresIn, delayMs](const FakeRequest &) {
    ++tokenAnswers_;
    QByteArray body = R"({"token_type":"Bearer","access_token":"access-)" +
                      QByteArray::number(tokenAnswers_) + R"(","expires_in":)" +
                      QByteArray::number(expiresIn);
    if (!refreshToken.isEmpty())
      body += R"(,"refresh_token":")" + refreshToken.toUtf8() + '"';
    body += '}';
    FakeResponse response = FakeResponse::json(body);
    response.delayMs = delayMs;
    return response;
  });
}

void FakeProviderServer::refuseTokens(const QString &path, const QByteArray &error) {
  route("POST", path,
        [error](const FakeRequest &) { return FakeResponse::json(R"({"error":")" + error + R"("})", 400); });
}

std::vector<FakeRequest> FakeProviderServer::requestsWithHeader(const QByteArray &name) const {
  std::vector<FakeRequest> out;
  for (const FakeRequest &request : requests())
    if (request.headers.contains(name.toLower()))
      out.push_back(request);
  return out;
}

} // namespace zarizo::test
