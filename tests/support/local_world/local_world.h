#pragma once

// The signed-in world on this machine: the hosted backend, Google, Microsoft
// and Slack as the fakes of tests/support play them, each on its own port of
// 127.0.0.1, seeded with one user's accounts, plus a control address for
// faults and live changes. The program zarizo-local-world and the tests that
// need a whole world both run this class.

#include "platform/json/json.h"
#include "support/fake_backend/fake_backend.h"
#include "support/fake_http_server.h"
#include "support/fake_providers/fake_mailboxes.h"
#include "support/fake_slack/fake_slack.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <map>
#include <memory>
#include <optional>

namespace zarizo::test {

struct LocalWorldOptions {
  quint32 seed = 1;
  // The world acts by itself every liveIntervalMs.
  bool live = false;
  int liveIntervalMs = 4000;
  // Sizes of the seeded world (tests shrink them).
  int mailThreads = 900; // about 2.3 mails a thread across Gmail and Outlook
  int events = 400;
  int channels = 20;
  int messagesPerChannel = 300;
  int tasks = 100;
  // The moment the world is laid around (invalid: the time it starts).
  QDateTime now{};
  // The deployment's "encryptAESKey": task titles are sealed with it.
  QString encryptionKey = QStringLiteral("placeholder-encryption-passphrase");
};

// The services a fault can be set on.
enum class WorldService { backend, google, microsoft, slack };

// What one service answers while a fault is set.
struct WorldFault {
  int status = 0;            // 500, 429, ... (0: the real answer)
  int retryAfterSeconds = 0; // with 429
  int cutBodyAt = -1;        // bytes of the body written before the connection is cut
  int delayMs = 0;
  // Requests are taken and handled, but no answer is written until the
  // fault is cleared: a service that has not answered yet, however long.
  bool hold = false;
  int remaining = -1; // answers left with the fault; -1: until cleared
  // Only requests of these methods get it ("PATCH", "DELETE"...); empty: every request.
  QList<QByteArray> methods;
};

class LocalWorld : public QObject {
  Q_OBJECT
public:
  static constexpr const char *userEmail = "world@zarizo.test";
  static constexpr const char *userPassword = "world-password-1";
  static constexpr const char *gmailAddress = "world.user@gmail.test";
  static constexpr const char *outlookAddress = "world.user@outlook.test";
  static constexpr const char *slackTeam = "TWORLD01";

  explicit LocalWorld(LocalWorldOptions options = {}, QObject *parent = nullptr);
  ~LocalWorld() override;

  // Every address of the world, as the ready line and the control's /state print them.
  Json addresses() const;
  // The configuration keys that point the app here, merged into a copy of config.
  Json deploymentConfig(const Json &shippedConfig) const;
  // Copies the assets folder to dir and writes its config/config.json;
  // answers an error text, empty on success.
  QString writeDeployment(const QString &assetSource, const QString &dir) const;

  FakeBackend &backend() { return backend_; }
  FakeMailProviders &gmail() { return gmail_; }
  FakeMailProviders &graph() { return graph_; }
  FakeSlack &slack() { return slack_; }
  FakeHttpServer &google() { return google_; }
  FakeHttpServer &microsoft() { return microsoft_; }
  QUrl controlUrl() const { return control_.url(); }
  QString userId() const { return userId_; }
  // Events of every calendar of each provider, exceptions included.
  int googleEventCount() const;
  int graphEventCount() const;

  void setFault(WorldService service, WorldFault fault);
  // Every fault off; held answers are written, in order.
  void clearFaults();
  // Answers the four services have written so far.
  std::size_t answersWritten();
  // Every access token handed out so far stops working (refresh tokens still do).
  void expireTokens(std::optional<WorldService> service = std::nullopt);
  // One step of live mode (the timer calls it; tests may call it by hand).
  void liveStep();
  // Live mode's changes one at a time, each told through the service's own
  // notice path. A new Gmail mail (history record, "gmail_changed") and an
  // Outlook one (Graph change notice); answers the Gmail mail's subject.
  QString deliverMail();
  // Another guest renames an event of the primary Google calendar (each
  // watch channel is told); false when there is no such event.
  bool guestRenamesGoogleEvent(const QString &eventId, const QString &summary);
  // The same in the default Outlook calendar, told by Graph's change notice
  // to each subscription on its events.
  bool guestRenamesOutlookEvent(const QString &eventId, const QString &subject);
  // The Google watch channels open now, as Google answered them.
  const QList<Json> &googleWatchChannels() const { return googleChannels_; }
  // Someone posts in a Slack conversation, told as the relay forwards
  // Slack's events; answers the message's ts.
  QString postSlackMessage(const QString &channel, const QString &text, const QString &user);
  // Another member reacts to a message, told as the relay forwards Slack's
  // reaction_added; false when the conversation holds no such message.
  bool reactToSlackMessage(const QString &channel, const QString &ts, const QString &name,
                           const QString &user);

  // A single timed event put straight into the provider's primary (Google)
  // or default (Microsoft) calendar, as if made elsewhere before the app
  // looks; answers its id. `zone` is the zone its organiser set it in
  // (Google writes its times there, Graph answers in UTC and keeps the
  // zone as the original one).
  QString addEvent(WorldService provider, const QString &summary, const QDateTime &start, int minutes,
                   const QString &zone = QStringLiteral("UTC"));
  // The same as the first of `count` daily occurrences: the series' id.
  // With guests; on Google the user, its organiser, is on the guest list
  // too, as Google lists an organiser who invites others.
  QString addDailySeries(WorldService provider, const QString &summary, const QDateTime &start, int minutes,
                         int count, const QStringList &guests = {});
  // The event as the provider holds it now, from any of its calendars.
  std::optional<Json> event(WorldService provider, const QString &id) const;
  // Every event the provider holds, of all its calendars: series,
  // exceptions and cancelled ones as stored.
  QList<Json> events(WorldService provider) const;
  void setLive(bool on);

  static std::optional<WorldService> serviceNamed(const QString &name);

private:
  struct Calendar {
    Json resource;
    QList<Json> events;
    qint64 syncCounter = 1;
    // Event id -> syncCounter at its last change; a sync token is the
    // counter it was handed out at, so a later list answers what changed.
    std::map<QString, qint64> changedAt;
  };
  struct GoogleGrant {
    QString email, challenge, method, redirectUri, scope;
  };

  void installBackend();
  void installGoogle();
  void installMicrosoft();
  void installSlack();
  void installControl();
  void installGates();
  FakeHttpServer &serverOf(WorldService service);
  void seed();

  FakeResponse googleAnswer(const FakeRequest &request);
  FakeResponse googleCalendar(const FakeRequest &request, const QString &email);
  FakeResponse microsoftAnswer(const FakeRequest &request);
  FakeResponse graphCalendar(const FakeRequest &request, const QString &email);
  FakeResponse signInPage(const FakeRequest &request, const QString &provider);
  FakeResponse approve(const FakeRequest &request, const QString &provider);
  FakeResponse tokenGrant(const FakeRequest &request, const QString &provider);
  FakeResponse controlAnswer(const FakeRequest &request);
  FakeResponse inboxSuggestions(const FakeCall &call);
  // The backend's functions Graph posts its change notices to, and a notice
  // posted as Graph does to every subscription on `resource`.
  FakeResponse graphNoticeFunction(const FakeCall &call, bool calendar);
  void postGraphNotices(const QString &mailbox, const QString &resource, const QString &changeType,
                        const QString &itemPath, const QString &itemId);
  // A Slack event told to the user's backend channel, as the relay does.
  void relaySlackEvent(const Json &event);
  std::optional<FakeResponse> gate(WorldService service, FakeRequest &request);
  void finish(WorldService service, FakeResponse &response);

  QString issueAccessToken(const QString &provider, const QString &email) const;

  LocalWorldOptions options_;
  FakeBackend backend_;
  FakeHttpServer google_;
  FakeMailProviders gmail_{google_};
  FakeHttpServer microsoft_;
  FakeMailProviders graph_{microsoft_};
  FakeSlack slack_;
  FakeRelay relay_;
  // "<user id>/<team id>" the relay already follows.
  QSet<QString> relayFollowing_;
  FakeHttpServer control_;
  QString userId_;
  QString slackToken_;
  std::map<WorldService, WorldFault> faults_;
  std::map<QString, qint64> tokenGeneration_; // "google", "microsoft", "slack"
  std::map<QString, GoogleGrant> codes_;      // authorization code -> grant
  std::map<QString, QString> refreshTokens_;  // refresh token -> "provider:email"
  std::map<QString, Calendar> googleCalendars_;
  std::map<QString, Calendar> graphCalendars_;
  QList<Json> googleChannels_;
  QNetworkAccessManager notices_;
  QTimer live_;
  int liveCounter_ = 0;
  int mailCounter_ = 0;
  int slackCounter_ = 0;
  int addedEvents_ = 0;
  int codeCounter_ = 0;
};

} // namespace zarizo::test
