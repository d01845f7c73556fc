/*
 * Builds the surroundings in which chat tests run against local fakes of Slack, the backend and
 * the relay. The fixture's constructor defines tables, signs a user in through BackendClient,
 * registers a workspace and then wires a proxy and a datasource to the fakes' URLs. Callbacks
 * given to those objects fill reports_, grants_ and toasts_, which tests read after a call. Tests
 * change pref_ to choose the accounts in use and ws() to choose what Slack holds. The free
 * functions build accounts and channels, look up one workspace's list and turn a failed task into
 * text.
 */
#pragma once

#include "config/core/global_notifiers.h"
#include "features/common/errors/error_reporting.h"
#include "features/message/infrastructure/slack_message_datasource.h"
#include "platform/backend/backend_client.h"
#include "support/await_task.h"
#include "support/fake_backend/fake_backend.h"
#include "support/fake_slack/fake_slack.h"

#include <QNetworkAccessManager>

#include <gtest/gtest.h>

namespace zarizo::test {

// The cookie key is added only when a cookie is given, so its absence marks an account without a
// browser session. Tests that key inbox filters must use the email set here.
inline OAuthEntity slackAccount(const QString &teamId, const QString &token,
                                std::optional<QString> cookie = std::nullopt) {
  OAuthEntity account;
  account.email = QStringLiteral("me@example.com");
  account.type = OAuthType::slack;
  account.accessToken = Json{{"access_token", token.toStdString()}};
  if (cookie)
    account.accessToken["cookie"] = cookie->toStdString();
  MessageTeamEntity team;
  team.slackTeam = Json{{"id", teamId.toStdString()}, {"name", "Team"}};
  account.team = team;
  return account;
}

// A conversation is either a channel or a direct message here, as isIm is the opposite of
// isChannel. Its custom name equals its name, such as "general-C1".
inline MessageChannelEntity slackChannel(const QString &id, const QString &teamId, bool isChannel = true,
                                         const QString &meId = QStringLiteral("U0ME")) {
  SlackMessageChannelEntity c;
  c.id = id;
  c.name = QStringLiteral("general-") + id;
  c.isChannel = isChannel;
  c.isIm = !isChannel;
  return MessageChannelEntity(c, teamId, meId, c.name);
}

// The fake Slack with workspace T1 (token "xoxp-1"), the fake backend with
// a signed-in user and the chat read-state tables, and a Slack source over
// both. Reports filed as automatic feedback are collected.
class ChatSourceTest : public ::testing::Test {
public:
  // The flag is read before anything changes it, so the destructor can put it back. Tables are
  // defined before the client signs in, and userId_ is filled from that session.
  ChatSourceTest() : wasSignedIn_(authStateListenable().value()) {
    backend_.defineTable(QStringLiteral("message_unread"));
    FakeTableOptions open;
    // Rows of this table describe a conversation and not a user, so no owner column is set.
    open.ownerColumn = std::nullopt;
    backend_.defineTable(QStringLiteral("message_channel_last"), open);
    BackendOptions options;
    options.url = backend_.url();
    options.anonKey = backend_.anonKey();
    BackendClient &client = BackendClient::initialize(options);
    awaitTask(client.waitUntilReady());
    backend_.createUser(QStringLiteral("ada@example.com"), QStringLiteral("Corr3ct-Horse-Battery"));
    auto session = awaitTask(client.auth().signInWithPassword(QStringLiteral("ada@example.com"),
                                                              QStringLiteral("Corr3ct-Horse-Battery")));
    EXPECT_TRUE(session.ok());
    userId_ = client.auth().currentUser()->id();
    authStateListenable().setValue(true);
    Utils::setAutoFeedbackSink([this](const QString &text) { reports_.push_back(text); });

    slack_.addWorkspace(QStringLiteral("T1"), QStringLiteral("xoxp-1"));
    pref_.messengerOAuths = QList<OAuthEntity>{slackAccount(QStringLiteral("T1"), QStringLiteral("xoxp-1"))};
    const QUrl origin = slack_.server().url();
    proxy_ = std::make_shared<RequestProxy>(
        &network_,
        [this](const QString &key, bool broken) {
          grants_.push_back({key, broken});
        },
        RequestProxy::ProxyUrl(), [origin](ApiProvider) { return CredentialHosts({origin}); });
    source_ = std::make_shared<SlackMessageDatasource>(proxy_, settings());
  }
  // The report sink captures this fixture and must be taken out before the object goes. The client
  // and the signed-in flag outlive a test as shared state, so both are reset here.
  ~ChatSourceTest() override {
    Utils::setAutoFeedbackSink({});
    BackendClient::disposeInstance();
    authStateListenable().setValue(wasSignedIn_);
  }

  SlackMessageDatasourceSettings settings() {
    SlackMessageDatasourceSettings s;
    s.slackApi = slack_.apiUrl();
    s.relayUrl = relay_.url();
    s.relayAllowsLoopbackHttp = true;
    s.uploadHosts = CredentialHosts({slack_.uploadOrigin()});
    s.network = &network_;
    s.rateLimitToast = [this] { ++toasts_; };
    return s;
  }

  FakeSlackWorkspace &ws() { return slack_.workspace(QStringLiteral("T1")); }
  MessageChannelEntity channel(const QString &id = QStringLiteral("C1")) {
    return slackChannel(id, QStringLiteral("T1"));
  }

  FakeBackend backend_;
  FakeSlack slack_;
  FakeRelay relay_;
  // Declared before the proxy and the source, which hold its address: members are destroyed in
  // reverse order, so it outlives the fixture's references to both.
  QNetworkAccessManager network_;
  std::shared_ptr<RequestProxy> proxy_;
  std::shared_ptr<SlackMessageDatasource> source_;
  LocalPrefEntity pref_;
  QString userId_;
  std::vector<QString> reports_;
  std::vector<std::pair<QString, bool>> grants_;
  int toasts_ = 0;
  bool wasSignedIn_;
};

// A workspace's entry of a channel-list answer; the key must be there.
inline const MessageChannelFetchResultEntity &entryOf(const MessageChannelFetchMap &lists,
                                                      const QString &teamId) {
  // constFind lets a missing workspace throw, where value() would quietly give a default entry.
  // The reference returned points into the map, so the map must outlive it.
  const auto it = lists.constFind(teamId);
  if (it == lists.constEnd())
    throw std::out_of_range("no entry for " + teamId.toStdString());
  return it.value();
}

// Runs a task that is expected to fail and answers its error text.
template <class T> QString errorOf(QCoro::Task<T> task) {
  try {
    awaitTask(std::move(task));
  } catch (...) {
    return Utils::errorText(std::current_exception());
  }
  // An empty string means the task succeeded, which is why callers test isEmpty().
  return QString();
}

} // namespace zarizo::test
