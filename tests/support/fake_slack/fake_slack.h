#pragma once

#include "platform/json/json.h"
#include "support/fake_http_server.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace zarizo::test {

// One workspace of the fake: what its Web API methods answer from.
struct FakeSlackWorkspace {
  QString teamId;
  QString token; // the Bearer token that picks this workspace
  QString userId = QStringLiteral("U0ME");
  QString userName = QStringLiteral("me");
  Json team = Json::object();    // team.info's "team"
  Json profile = Json::object(); // users.profile.get's "profile"
  std::vector<Json> members;     // users.list / users.info
  std::vector<Json> groups;      // usergroups.list
  Json emoji = Json::object();   // emoji.list
  std::vector<Json> conversations;
  std::map<QString, std::vector<QString>> conversationMembers; // conversations.members
  // Channel id -> its messages (any order; answers sort by ts).
  std::map<QString, std::vector<Json>> history;
  // search.messages hands these out, count per page.
  std::vector<Json> searchMatches;
};

// A fake of Slack's Web API on 127.0.0.1 that keeps state: conversations,
// members, user groups, custom emoji, history with cursors and
// oldest/latest, thread replies, reactions, search pages and the three steps
// of an external file upload. Answers follow Slack's documented shapes
// ({"ok": true, ...} or {"ok": false, "error": "..."}); a request without a
// known token gets "invalid_auth".
class FakeSlack {
public:
  FakeSlack();

  FakeHttpServer &server() { return server_; }
  // The Web API base ("/api") and the upload host of this fake.
  QUrl apiUrl() const { return server_.url(QStringLiteral("/api")); }
  QUrl uploadOrigin() const { return server_.url(); }

  FakeSlackWorkspace &addWorkspace(const QString &teamId, const QString &token);
  FakeSlackWorkspace &workspace(const QString &teamId);

  // The next `count` calls of the method answer HTTP 429 with
  // {"ok":false,"error":"ratelimited"} and, when given, Retry-After.
  void rateLimit(const QString &method, int count, std::optional<int> retryAfterSeconds = std::nullopt);
  // The next call of the method gets this answer instead.
  void scriptOnce(const QString &method, FakeResponse response);
  // What files.getUploadURLExternal hands out instead of this fake's own
  // upload address (a foreign host, say).
  void setUploadUrl(std::optional<QString> url) { uploadUrlOverride_ = std::move(url); }
  // The upload step answers this status.
  void setUploadStatus(int status) { uploadStatus_ = status; }
  // The seconds since the epoch the fake's ts are counted from: a message
  // written through the Web API is stamped with this clock's now, as Slack
  // stamps a post with its time. Unset, ts count on from a fixed moment.
  void setClock(std::function<qint64()> seconds) { clock_ = std::move(seconds); }

  // Requests of one Web API method, in order.
  std::vector<FakeRequest> calls(const QString &method) const;
  std::vector<FakeRequest> uploads() const { return server_.requestsTo(QStringLiteral("/upload")); }
  // A parameter of a call: the query item of a GET, the JSON body's value of
  // a POST (texts as they are, other values as JSON text).
  static std::optional<QString> param(const FakeRequest &request, const QString &key);

  // The conversation's messages after the writes so far.
  const std::vector<Json> &messages(const QString &teamId, const QString &channel) {
    return workspace(teamId).history[channel];
  }

private:
  FakeResponse handle(const FakeRequest &request);
  FakeResponse answer(const QString &method, const FakeRequest &request, FakeSlackWorkspace &ws);
  QString nextTs();

  FakeHttpServer server_;
  std::map<QString, FakeSlackWorkspace> workspaces_;
  std::map<QString, std::deque<FakeResponse>> scripted_;
  std::optional<QString> uploadUrlOverride_;
  int uploadStatus_ = 200;
  int fileCounter_ = 0;
  qint64 tsCounter_ = 1'765'000'000;
  int tsWithinSecond_ = 0;
  std::function<qint64()> clock_;
};

// The realtime relay: POST /connect answers the scripted statuses in turn
// (200 when none are left).
class FakeRelay {
public:
  FakeRelay();
  QUrl url() const { return server_.url(); }
  void answer(std::vector<int> statuses) { statuses_.assign(statuses.begin(), statuses.end()); }
  std::vector<FakeRequest> connects() const { return server_.requestsTo(QStringLiteral("/connect")); }
  // Judges a connect before the scripted statuses: an answer refuses or
  // settles it, nullopt lets it through.
  void setCheck(std::function<std::optional<FakeResponse>(const FakeRequest &)> check) {
    check_ = std::move(check);
  }

private:
  FakeHttpServer server_;
  std::deque<int> statuses_;
  std::function<std::optional<FakeResponse>(const FakeRequest &)> check_;
};

// A Slack message object as conversations.history lists it.
Json fakeSlackMessage(const QString &ts, const QString &text, const QString &user = QStringLiteral("U0ME"),
                      std::optional<QString> threadTs = std::nullopt);

} // namespace zarizo::test
