#pragma once

#include "features/preference/api/account_connector.h"
#include "support/fake_providers/fake_provider_server.h"

#include <QNetworkAccessManager>

#include <gtest/gtest.h>

namespace zarizo::test {

// A connector's settings that send every provider call to one fake server,
// which answers the token grants and says who the Google, Microsoft and Slack
// accounts are. Each test sets the client ids its flows need.
class FakeSignInProviders : public ::testing::Test {
protected:
  FakeSignInProviders() {
    config_.endpoints = fake_.endpoints();
    config_.googlePeople = fake_.url();
    config_.microsoftClientId = QStringLiteral("ms-client");
    config_.backendUrl = QUrl(QStringLiteral("https://backend.example"));
    const CredentialHosts here({fake_.url()});
    config_.googleHosts = config_.microsoftHosts = config_.slackHosts = here;

    fake_.answerTokens(QString::fromLatin1(FakeProviderServer::googleTokenPath));
    fake_.answerTokens(QString::fromLatin1(FakeProviderServer::microsoftTokenPath));
    fake_.route(
        "GET", QString::fromLatin1(FakeProviderServer::googlePeoplePath),
        FakeResponse::json(R"({"emailAddresses":[{"value":"ann@gmail.test"}],"names":[{"displayName":"Ann"}],
                                      "photos":[{"url":"https://photos.example/ann.png"}]})"));
    fake_.route("GET", QString::fromLatin1(FakeProviderServer::graphMePath),
                FakeResponse::json(R"({"mail":"bob@outlook.test","displayName":"Bob"})"));
    fake_.route("POST", FakeProviderServer::slackPath(QStringLiteral("team.info")),
                FakeResponse::json(R"({"ok":true,"team":{"id":"T1","name":"Team One"}})"));
    fake_.route("GET", FakeProviderServer::slackPath(QStringLiteral("users.info")),
                FakeResponse::json(R"({"ok":true,"user":{"id":"U1","profile":{"email":"cat@slack.test"}}})"));
  }

  QNetworkAccessManager network_;
  FakeProviderServer fake_;
  AccountConnectorConfig config_;
};

} // namespace zarizo::test
