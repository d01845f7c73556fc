/*
 * Plays a small online world for the application: backend, Google, Microsoft and Slack servers
 * with one seeded user, and a control server that breaks or steps them. The constructor installs
 * routes and gates before it seeds, since seeding needs the user id from installBackend() and the
 * Slack token from installSlack(). A request to one of the four services meets gate(), then its
 * handler, then finish(). Sign-in runs through signInPage(), approve() and tokenGrant(), joined by
 * the codes and refresh tokens kept here. The changes liveStep() sets off alter the stored data
 * first and notify the user's realtime channel second, so a sync started by the notice finds them.
 */
#include "support/local_world/local_world.h"

#include "platform/crypto/salted_aes.h"
#include "support/fake_backend/fake_time_saved.h"
#include "support/local_world/world_recurrence.h"
#include "support/local_world/world_seed.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTimeZone>
#include <QUrlQuery>
#include <QUuid>

#include <algorithm>

namespace zarizo::test {

namespace {

// Json holds std::string, so Qt text goes through here, as UTF-8, on its way into a body.
std::string s(const QString &text) {
  return text.toStdString();
}

// A missing key, a null, a number and a value that is no object all give an empty string, so
// callers can read fields of unchecked client bodies without a test first. The price is that an
// absent field and an empty one look the same.
QString text(const Json &j, const char *key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// The compact dump is what goes on the wire. dump() throws on text that is not valid UTF-8, which
// strings made by s() cannot be.
QByteArray bytes(const Json &j) {
  return QByteArray::fromStdString(j.dump());
}

// Needed for the approve link in the sign-in page: its query is joined with "&", which has to
// stand as "&amp;" inside the href.
QString htmlEscaped(const QString &t) {
  return t.toHtmlEscaped();
}

// The parameters of a call, wherever its method puts them: a GET has them in the URL, other
// methods in a form-encoded body.
QUrlQuery formOf(const FakeRequest &request) {
  if (request.method == "GET")
    return request.query;
  // A form writes a space as "+", which QUrlQuery leaves alone. The swap is done while the text is
  // still percent-encoded, so a real plus, sent as "%2B", is not touched and comes out as "+" when
  // formValue() decodes it.
  QUrlQuery form(QString::fromUtf8(request.body).replace(u'+', u' '));
  return form;
}

// Full decoding matters for values compared or followed later, such as a redirect address:
// "%3A%2F%2F" has to come back as "://".
QString formValue(const QUrlQuery &form, const char *key) {
  return form.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
}

// Google's and Microsoft's OAuth error answers.
FakeResponse oauthError(const char *error, const QString &description, int status = 400) {
  // The two fields are the ones OAuth 2.0 defines for a failed token request. The status is 400
  // unless the caller names another.
  Json j = Json::object();
  j["error"] = error;
  j["error_description"] = s(description);
  return FakeResponse::json(bytes(j), status);
}

// Google API error body (the v1 error model every Google REST API sends).
FakeResponse googleError(int status, const QString &message, const char *reason, const char *statusName) {
  // The status goes out twice, as the HTTP status and as "code" in the body, and the message too,
  // at the top and in the "errors" entry, so a client may read either place. The reason is the
  // finer key: a 403 or 429 can have several.
  Json error = Json::object();
  error["code"] = status;
  error["message"] = s(message);
  // The extra braces make an array that holds one object. With one pair fewer the three pairs
  // would be read as the array's own elements.
  error["errors"] = Json::array({{{"message", s(message)}, {"domain", "global"}, {"reason", reason}}});
  error["status"] = statusName;
  return FakeResponse::json(bytes(Json{{"error", error}}), status);
}

// The guest list's read-only marks, as Google sets them on every copy of
// an event it answers with and ignores when a client writes them:
// `organizer` on the organizer's own entry, `self` on the entry of the
// calendar this copy is on. A mark that does not hold is left out.
void markGoogleAttendees(Json &event, const QString &calendarId) {
  // A copy without a guest list is left as it is, so callers may pass any event, including one
  // whose client wrote "attendees" as something other than an array.
  if (!event.is_object() || !event.contains("attendees") || !event["attendees"].is_array())
    return;
  // Without an organizer the address is empty, and the test below then marks nobody as organizer,
  // even a guest entry that has no address itself.
  const QString organizer = event.contains("organizer") && event["organizer"].is_object()
                                ? text(event["organizer"], "email")
                                : QString();
  for (Json &attendee : event["attendees"]) {
    if (!attendee.is_object())
      continue;
    const QString email = text(attendee, "email");
    // Erasing is as important as setting: a client that sends back "self" on the wrong guest must
    // not see it kept. The key is removed rather than set to false.
    const auto mark = [&attendee](const char *key, bool holds) {
      if (holds)
        attendee[key] = true;
      else
        attendee.erase(key);
    };
    // Addresses are compared without regard to case, so a guest written as "Ann@..." still matches
    // a calendar id written "ann@...". One entry can get both marks, when the organizer's own
    // calendar holds the copy.
    mark("organizer", !organizer.isEmpty() && email.compare(organizer, Qt::CaseInsensitive) == 0);
    mark("self", !email.isEmpty() && email.compare(calendarId, Qt::CaseInsensitive) == 0);
  }
}

// Graph's error body.
FakeResponse graphError(int status, const char *code, const QString &message) {
  // The request id is new for each error and the date is the current UTC time, so two error bodies
  // are not byte for byte equal; compare the code or the message instead.
  Json inner = {{"date", s(QDateTime::currentDateTimeUtc().toString(Qt::ISODate))},
                {"request-id", s(QUuid::createUuid().toString(QUuid::WithoutBraces))}};
  Json error = {{"code", code}, {"message", s(message)}, {"innerError", inner}};
  return FakeResponse::json(bytes(Json{{"error", error}}), status);
}

// The address is sent encoded, in the header and again as a link in the body. A query value that
// holds "&" or a space would otherwise break the Location header apart.
FakeResponse redirect(const QUrl &to) {
  FakeResponse r;
  r.status = 302;
  r.headers.append({QByteArray("Location"), to.toEncoded()});
  r.headers.append({QByteArray("Content-Type"), QByteArray("text/html; charset=utf-8")});
  r.body = "<a href=\"" + to.toEncoded() + "\">continue</a>";
  return r;
}

// The page goes out as UTF-8 and the header says so. signInPage() uses the status for its 400
// pages.
FakeResponse html(const QString &page, int status = 200) {
  FakeResponse r;
  r.status = status;
  r.body = page.toUtf8();
  r.headers.append({QByteArray("Content-Type"), QByteArray("text/html; charset=utf-8")});
  return r;
}

// The S256 transform of PKCE (RFC 7636): SHA-256 of the verifier, in base64url without padding.
// The 32 hash bytes become 43 characters; with the trailing "=" kept, the result would not equal
// the challenge a client sends.
QString pkceS256(const QString &verifier) {
  return QString::fromLatin1(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                 .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The services that take faults, expiry, gates and traffic counts. The control server and the
// Slack relay are not here, so a fault on the four services does not shut the control server off
// from a caller who wants to clear it.
constexpr WorldService kServices[] = {WorldService::backend, WorldService::google, WorldService::microsoft,
                                      WorldService::slack};

// These names are more than labels. They are the keys of tokenGeneration_, where
// issueAccessToken() looks up the provider strings the routes pass in, and the words the control
// server accepts. If a name here differed from the route's string, expireTokens() would raise a
// counter no new token reads.
QString serviceName(WorldService service) {
  switch (service) {
  case WorldService::backend:
    return QStringLiteral("backend");
  case WorldService::google:
    return QStringLiteral("google");
  case WorldService::microsoft:
    return QStringLiteral("microsoft");
  case WorldService::slack:
    return QStringLiteral("slack");
  }
  return QString();
}

// UTC with milliseconds, so two changes within a second still tend to differ in their stamps.
// Order between changes is kept by the calendars' syncCounter, not by this text.
QString nowIso() {
  return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// The world's clock in seconds: what its services stamp new things with.
qint64 worldSeconds() {
  // The same function is handed to slack_ as its clock and read by postSlackMessage(), so both
  // stamp posts from one source.
  return QDateTime::currentSecsSinceEpoch();
}

// The page of items after pageToken (an offset), pageSize at a time.
Json pageOf(const QList<Json> &items, const QUrlQuery &query, int defaultSize, const char *kind) {
  // A missing or unreadable token converts to 0, which is the first page.
  const int offset = query.queryItemValue(QStringLiteral("pageToken")).toInt();
  // maxResults is held between 1 and 2500, so 0 gives pages of one item and 9000 gives 2500. When
  // the parameter is absent, the clamped value is not used and defaultSize applies.
  const int size = std::clamp(query.queryItemValue(QStringLiteral("maxResults")).toInt(), 1, 2500);
  const int take = query.hasQueryItem(QStringLiteral("maxResults")) ? size : defaultSize;
  Json out = Json::object();
  out["kind"] = kind;
  Json list = Json::array();
  for (int i = offset; i < items.size() && i < offset + take; ++i)
    list.push_back(items[i]);
  out["items"] = list;
  // The token is the offset of the next item. With 600 items and maxResults=250 the pages start at
  // 0, 250 and 500; after the third, 500 + 250 is past the end and no token is sent, which tells
  // the client to stop.
  if (offset + take < items.size())
    out["nextPageToken"] = s(QString::number(offset + take));
  return out;
}

// A Graph series' exceptions in one calendar.
// Graph reads a written time as the wall clock of the zone named beside it
// (a suffix such as "Z" or "+02:00" is not heeded) and keeps that zone as the
// event's original one.
void graphTimesWritten(Json &event, const Json &body) {
  // Matches at the end of the text alone, in the forms "Z", "+0200" and "+02:00". The pattern is
  // static since it is needed for each written event.
  static const QRegularExpression suffix(QStringLiteral("(Z|[+-]\\d\\d:?\\d\\d)$"));
  for (const auto &[field, original] :
       {std::pair{"start", "originalStartTimeZone"}, {"end", "originalEndTimeZone"}}) {
    // On a PATCH that leaves a side out, that side keeps its time and its original zone.
    if (!body.contains(field) || !body[field].is_object())
      continue;
    // The first 19 characters are the date and time up to the seconds, "2024-05-01T09:00:00". What
    // follows may be a fraction and a suffix: from "2024-05-01T09:00:00.000+02:00" the suffix goes
    // and the fraction stays. Cutting at 19 also keeps the pattern away from the hyphens of the
    // date.
    const QString at = text(body[field], "dateTime");
    if (at.size() > 19)
      event[field]["dateTime"] = s(at.left(19) + at.mid(19).remove(suffix));
    // The original zone lives in a field of its own because an answer may be converted:
    // graphTimesAnswered() overwrites the zone beside the time, and this one still tells where the
    // event was made.
    if (body[field].contains("timeZone"))
      event[original] = body[field]["timeZone"];
  }
}

// The zone a caller's Prefer header asks Graph to answer times in
// (outlook.timezone="..."), with the name it was asked by; none when it asks
// for none or for one Graph does not know.
std::optional<std::pair<QTimeZone, QString>> graphAnswerZone(const QByteArray &prefer) {
  // Takes what stands between the quotes, with or without spaces around the equals sign, and finds
  // it among other preferences in the same header.
  static const QRegularExpression asked(QStringLiteral("outlook\\.timezone\\s*=\\s*\"([^\"]+)\""));
  const QRegularExpressionMatch m = asked.match(QString::fromUtf8(prefer));
  if (!m.hasMatch())
    return std::nullopt;
  // The name is tried as an IANA id first and as a Windows id second, since Graph clients use
  // both: "W. Europe Standard Time" is no IANA id and is turned into one such as "Europe/Berlin".
  // The answer then repeats the name as it was asked, not the id it was resolved to.
  const QString name = m.captured(1);
  QTimeZone zone(name.toUtf8());
  if (!zone.isValid())
    zone = QTimeZone(QTimeZone::windowsIdToDefaultIanaId(name.toUtf8()));
  if (!zone.isValid())
    return std::nullopt;
  return std::pair{zone, name};
}

// An event's start and end as Graph answers them in the asked zone: the wall
// clock there, with seven fraction digits, and the zone's name beside it.
void graphTimesAnswered(Json &event, const QTimeZone &zone, const QString &zoneName) {
  // A day-long event is a date, not a moment: its midnights stay midnights.
  const bool allDay = event.value("isAllDay", false);
  // The two ends are converted apart from each other, since an event may start in one zone and end
  // in another.
  for (const char *field : {"start", "end"}) {
    if (!event.contains(field) || !event[field].is_object() || !event[field].contains("dateTime"))
      continue;
    // Zones are resolved as in graphAnswerZone(), but an unknown or missing one counts as UTC
    // here, so the event is still answered with a time.
    const QString written = text(event[field], "timeZone");
    QTimeZone from(written.toUtf8());
    if (!from.isValid())
      from = QTimeZone(QTimeZone::windowsIdToDefaultIanaId(written.toUtf8()));
    if (!from.isValid())
      from = QTimeZone::utc();
    // The fraction is dropped before parsing and written back as zeros. A time that cannot be
    // parsed stays as it is, with its own zone.
    QDateTime at = QDateTime::fromString(text(event[field], "dateTime").left(19), Qt::ISODate);
    if (!at.isValid())
      continue;
    // setTimeZone() keeps the wall clock and changes what it means; toTimeZone() below keeps the
    // moment and changes the clock. So 09:00 stored as UTC and asked for in Berlin in summer is
    // read as 09:00 UTC and answered as 11:00. A day-long event is read in the asked zone at once,
    // which makes the second step change nothing: midnight stays 00:00.
    at.setTimeZone(allDay ? zone : from);
    event[field]["dateTime"] = s(at.toTimeZone(zone).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.0000000")));
    event[field]["timeZone"] = s(zoneName);
  }
}

// A Graph answer of events (a list, or one event with its exceptions) with
// every time in the zone the Prefer header asks for.
FakeResponse graphAnsweredIn(FakeResponse response, const QByteArray &prefer) {
  // Three cases pass through untouched: no usable zone in the header, an error status, and a body
  // that is no JSON object, such as the empty one after a delete.
  const auto zone = graphAnswerZone(prefer);
  if (!zone || response.status >= 300)
    return response;
  std::optional<Json> body = json::tryParse(response.body);
  if (!body || !body->is_object())
    return response;
  // An expanded series carries its exceptions inside it, so they are converted with it; otherwise
  // one answer would mix two zones. Objects without start and end, such as calendars, come out
  // unchanged.
  const auto convert = [&](Json &event) {
    graphTimesAnswered(event, zone->first, zone->second);
    if (event.contains("exceptionOccurrences") && event["exceptionOccurrences"].is_array())
      for (Json &e : event["exceptionOccurrences"])
        graphTimesAnswered(e, zone->first, zone->second);
  };
  if (body->contains("value") && (*body)["value"].is_array())
    for (Json &event : (*body)["value"])
      convert(event);
  else
    convert(*body);
  response.body = bytes(*body);
  return response;
}

// The stored occurrences that differ from their series. They sit beside the master in the same
// list and point to it by seriesMasterId; the list returned is a copy, so it outlives later
// changes to the calendar.
template <class Calendar> QList<Json> graphExceptionsOf(const Calendar &calendar, const QString &masterId) {
  QList<Json> out;
  for (const Json &e : calendar.events)
    if (text(e, "type") == QLatin1String("exception") && text(e, "seriesMasterId") == masterId)
      out << e;
  return out;
}

} // namespace

// The order of the steps counts. installBackend() makes userId_, which seed() writes into the
// tasks; installSlack() makes slackToken_, which seed() gives the workspace. The live timer starts
// last, when there is data for its steps to change.
LocalWorld::LocalWorld(LocalWorldOptions options, QObject *parent) : QObject(parent), options_(options) {
  // A world runs for hours: keep the last requests only.
  for (FakeHttpServer *server : {&backend_.server(), &google_, &microsoft_, &slack_.server(), &control_})
    server->setRecordLimit(2000);
  installBackend();
  installGoogle();
  installMicrosoft();
  installSlack();
  // Slack's ts of a post is the moment it was posted.
  slack_.setClock(&worldSeconds);
  installControl();
  installGates();
  seed();
  connect(&live_, &QTimer::timeout, this, &LocalWorld::liveStep);
  // The interval has to be set before setLive() starts the timer. With options_.live off the world
  // stands still until it is switched on or stepped by hand.
  live_.setInterval(options_.liveIntervalMs);
  setLive(options_.live);
}

LocalWorld::~LocalWorld() = default;

// --- backend ------------------------------------------------------------------------------

void LocalWorld::installBackend() {
  // ownerColumn names the column that ties a row to its user, and it differs by table: the user's
  // own row is found by "id", a task by "owner_id". Tables defined with the untouched options take
  // the default column.
  FakeTableOptions users;
  users.ownerColumn = QStringLiteral("id");
  backend_.defineTable(QStringLiteral("users"), users);
  FakeTableOptions tasks;
  tasks.ownerColumn = QStringLiteral("owner_id");
  backend_.defineTable(QStringLiteral("tasks"), tasks);
  FakeTableOptions prefs;
  // A preference is identified by user and key together, so two users can both hold the same key.
  prefs.uniqueKeys = {{QStringLiteral("user_id"), QStringLiteral("key")}};
  backend_.defineTable(QStringLiteral("prefs"), prefs);
  FakeTableOptions owned;
  backend_.defineTable(QStringLiteral("inbox_config"), owned);
  backend_.defineTable(QStringLiteral("message_unread"), owned);
  backend_.defineTable(QStringLiteral("calendar_reminder"), owned);
  backend_.defineTable(QStringLiteral("notifications"), owned);
  backend_.defineTable(QStringLiteral("notes"), owned);
  // Null says that no column marks an owner, for rows that belong to no single user. Compare
  // "config" below, which also lets callers in who are not signed in.
  FakeTableOptions open;
  open.ownerColumn = std::nullopt;
  backend_.defineTable(QStringLiteral("message_channel_last"), open);
  backend_.defineTable(QStringLiteral("message_member_info"), open);
  FakeTableOptions config;
  config.ownerColumn = std::nullopt;
  config.anonAccess = true;
  backend_.defineTable(QStringLiteral("global_config"), config);
  // The world cannot play Slack's web sign-in page, so the deployment sends
  // Slack connections through the app's own OAuth grant.
  backend_.seedRows(QStringLiteral("global_config"),
                    Json::array({{{"id", "use_slack_app_to_integrate"}, {"bool_value", true}}}));
  FakeTableOptions feedbacks;
  feedbacks.ownerColumn = QStringLiteral("author_id");
  backend_.defineTable(QStringLiteral("feedbacks"), feedbacks);
  installTimeSavedBackend(backend_);
  // The buckets and functions below, like the tables, have to exist before the first request, so
  // they are set up in the constructor's course rather than when needed.
  backend_.serveTasksForInboxes();
  backend_.createBucket(QStringLiteral("notification_images"));
  backend_.createBucket(QStringLiteral("feedback"));
  // A connected workspace's picture goes here.
  backend_.createBucket(QStringLiteral("notification_profile"));

  // These handlers capture this and read its members when a call comes in, so they see the data as
  // it is then, not as it was at set-up.
  backend_.onFunction(QStringLiteral("inbox_suggestions"),
                      [this](const FakeCall &call) { return inboxSuggestions(call); });
  // Slack's OAuth redirect lands here, as at the hosted function: the code is
  // traded for the user token and the app's scheme gets the e-mail and token.
  backend_.onPublicFunction(QStringLiteral("slack_auth"), [this](const FakeCall &call) {
    const QString code = call.request.query.queryItemValue(QStringLiteral("code"));
    const QString state = call.request.query.queryItemValue(QStringLiteral("state"));
    // codes_ is shared by the three sign-ins. approve() stores a Slack grant's account as "slack:"
    // plus the team, and the prefix is what keeps a Google or Microsoft code from being traded
    // here.
    auto grant = codes_.find(code);
    if (grant == codes_.end() || !grant->second.email.startsWith(QStringLiteral("slack:")))
      return FakeResponse::json(R"({"ok":false,"error":"invalid_code"})", 400);
    // Erased before the answer is built: a code is good for one trade, and a second call with it
    // gets invalid_code.
    codes_.erase(grant);
    QUrl back(QStringLiteral("com.zazevavi.kestrin.slack://auth"));
    // The state goes back as it came, so the app can match the answer to the sign-in it started.
    // The token is of the kind gate() understands, with its generation in front.
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("state"), state);
    q.addQueryItem(QStringLiteral("email"), QString::fromLatin1(userEmail));
    q.addQueryItem(QStringLiteral("token"),
                   issueAccessToken(QStringLiteral("slack"), QString::fromLatin1(slackTeam)));
    back.setQuery(q);
    return redirect(back);
  });
  // Graph posts its change notices here; the hosted functions tell the
  // user's devices on their channel.
  backend_.onPublicFunction(QStringLiteral("graph_mail"),
                            [this](const FakeCall &call) { return graphNoticeFunction(call, false); });
  backend_.onPublicFunction(QStringLiteral("graph_calendar"),
                            [this](const FakeCall &call) { return graphNoticeFunction(call, true); });
  // The function that takes a widget's change notice: nothing to relay here.
  backend_.onFunction(QStringLiteral("sendtaskoreventchangenotificationforwidgets"),
                      [](const FakeCall &) { return FakeResponse::json(R"({"ok":true})"); });
  backend_.onFunction(QStringLiteral("delete_user"), [this](const FakeCall &call) {
    // The user's sessions are ended, but the user and the rows stay, so a later sign-in in the
    // same world still finds them.
    if (call.userId)
      backend_.revokeSessions(*call.userId);
    return FakeResponse::json(R"({"ok":true})");
  });

  // The id is made by the backend and differs from anything in the seed, so it is kept: the
  // realtime topic, the users row and the seeded tasks are all tied to it.
  userId_ = backend_.createUser(QString::fromLatin1(userEmail), QString::fromLatin1(userPassword), true);
  Json user = Json::object();
  user["id"] = s(userId_);
  user["email"] = userEmail;
  user["name"] = "World User";
  backend_.seedRows(QStringLiteral("users"), Json::array({user}));
}

FakeResponse LocalWorld::graphNoticeFunction(const FakeCall &call, bool calendar) {
  // A new subscription's address is checked with a token Graph wants back as text.
  const QString validation =
      call.request.query.queryItemValue(QStringLiteral("validationToken"), QUrl::FullyDecoded);
  // This test comes before the body is looked at, since the check of a new address carries no
  // notices and would otherwise get a 400.
  if (!validation.isEmpty())
    return FakeResponse::text(validation.toUtf8());
  if (!call.body.is_object() || !call.body.contains("value") || !call.body["value"].is_array())
    return FakeResponse::json(R"({"error":"the body holds no change notices"})", 400);
  // One topic per user, the same one the Google and Slack notices go out on.
  const QString topic = QStringLiteral("realtime:") + userId_;
  for (const Json &notice : call.body["value"]) {
    const QString id = text(notice, "subscriptionId");
    QString mailbox;
    std::optional<Json> subscription;
    // A notice names its subscription but not its mailbox, so the accounts are searched for the
    // one that holds it. The mailbox is needed for the mail broadcast, which tells the app by
    // address which account changed.
    for (auto account = graph_.graph.cbegin(); account != graph_.graph.cend(); ++account)
      for (const Json &candidate : account->subscriptions)
        if (text(candidate, "id") == id) {
          mailbox = account.key();
          subscription = candidate;
        }
    // A notice without the subscription's own client state is not Graph's.
    if (!subscription || text(*subscription, "clientState") != text(notice, "clientState"))
      continue;
    // A notice without resourceData gives an empty id instead of an exception, and is still passed
    // on.
    const QString itemId = text(notice.value("resourceData", Json::object()), "id");
    // The two broadcasts differ in what the app has to act on: a calendar change carries the
    // subscription and its client state, a mail change the mailbox and the kind of change.
    if (calendar)
      backend_.realtime().sendBroadcast(topic, QStringLiteral("outlook_cal_changed"),
                                        {{"eventId", s(itemId)},
                                         {"clientState", s(text(notice, "clientState"))},
                                         {"subscriptionId", s(id)}});
    else
      backend_.realtime().sendBroadcast(
          topic, QStringLiteral("outlook_mail_changed"),
          {{"messageId", s(itemId)}, {"email", s(mailbox)}, {"changeType", s(text(notice, "changeType"))}});
  }
  // The answer is 202 even if some notices were skipped above, so the sender learns nothing about
  // which of them matched.
  return FakeResponse::text("", 202);
}

// Sends a change to the subscriptions that asked for it, over HTTP to the address they gave, and
// does not wait. In the deployment written here that address leads back to graphNoticeFunction(),
// which turns the notice into a broadcast; a change is thus announced by the same path for mail
// and events.
void LocalWorld::postGraphNotices(const QString &mailbox, const QString &resource, const QString &changeType,
                                  const QString &itemPath, const QString &itemId) {
  const auto account = graph_.graph.constFind(mailbox);
  if (account == graph_.graph.cend())
    return;
  for (const Json &subscription : account->subscriptions) {
    // The resource has to match as a whole, apart from case, so callers pass it as it was
    // subscribed, "me/messages" with no leading slash. The change types are a comma list:
    // "created,updated" takes an "updated" notice and no "deleted" one.
    if (text(subscription, "resource").compare(resource, Qt::CaseInsensitive) != 0 ||
        !text(subscription, "changeType").split(u',').contains(changeType))
      continue;
    // Nothing leaves this machine.
    const QUrl to(text(subscription, "notificationUrl"));
    if (to.host() != QLatin1String("127.0.0.1"))
      continue;
    // The kind is read off the resource: "me/calendars/AAMkCalMain/events" holds "/events" and is
    // an event, "me/messages" does not and is a message.
    const bool isEvent = resource.contains(QLatin1String("/events"), Qt::CaseInsensitive);
    Json notice = {{"subscriptionId", subscription.value("id", Json())},
                   {"subscriptionExpirationDateTime", subscription.value("expirationDateTime", Json())},
                   {"changeType", s(changeType)},
                   {"resource", s(itemPath)},
                   {"resourceData",
                    {{"@odata.type", isEvent ? "#Microsoft.Graph.Event" : "#Microsoft.Graph.Message"},
                     {"@odata.id", s(itemPath)},
                     {"id", s(itemId)}}},
                   {"clientState", subscription.value("clientState", Json())},
                   {"tenantId", "00000000-0000-4000-8000-00000000w0r1"}};
    // One request per subscription with a list of one notice, the shape graphNoticeFunction()
    // loops over. The client state is copied from the subscription, without which the receiver
    // drops the notice.
    QNetworkRequest request(to);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QNetworkReply *reply = notices_.post(request, bytes(Json{{"value", Json::array({notice})}}));
    // The reply belongs to the caller of post(). Deleting it later, once it has finished, frees it
    // without doing so inside its own signal.
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
  }
}

FakeResponse LocalWorld::inboxSuggestions(const FakeCall &call) {
  // The request carries the instruction and the items as a JSON array after it.
  QString content;
  // The shape is checked step by step because indexing a constant Json with a missing key or an
  // index past the end is undefined.
  if (call.body.is_object() && call.body.contains("input") && call.body["input"].is_array() &&
      !call.body["input"].empty() && call.body["input"][0].is_object())
    content = QString::fromStdString(call.body["input"][0].value("content", std::string()));
  // The last "Items:" is used, since the instruction before it may hold the word too, and the
  // first bracket after it opens the array. Without the word the search starts at the beginning.
  // The rest of the text has to be the array alone: words after the closing bracket make the parse
  // fail and the answer a 400.
  const int start = content.lastIndexOf(QStringLiteral("Items:"));
  const int open = content.indexOf(u'[', start < 0 ? 0 : start);
  const std::optional<Json> items =
      open < 0 ? std::nullopt : json::tryParse(content.mid(open).trimmed().toUtf8());
  if (!items || !items->is_array()) {
    Json error = {{"error",
                   {{"message", "The input has no items to triage."},
                    {"type", "invalid_request_error"},
                    {"param", "input"},
                    {"code", nullptr}}}};
    return FakeResponse::json(bytes(error), 400);
  }
  Json suggestions = Json::array();
  for (const Json &item : *items) {
    const QString title = text(item, "title");
    const QString snippet = text(item, "snippet");
    // Title and snippet are judged together and in lower case, with a space between them so that
    // the end of one and the start of the other do not form a word.
    const QString lower = (title + u' ' + snippet).toLower();
    // The first rule that fits wins, so the order is part of the result. "Big sale, please look
    // today?" is "none", as "sale" is tested before the question mark, "please" and "today"; add
    // "urgent" and it becomes "urgent". Text that fits no rule is "need_review".
    const char *reason =
        lower.contains(QStringLiteral("urgent")) || lower.contains(QStringLiteral("asap"))       ? "urgent"
        : lower.contains(QStringLiteral("newsletter")) || lower.contains(QStringLiteral("sale")) ? "none"
        : lower.contains(u'?') || lower.contains(QStringLiteral("please")) ? "action_required"
        : lower.contains(QStringLiteral("today"))                          ? "important"
                                                                           : "need_review";
    // Plain substring tests, so "called" and "recall" count as a call too. A hit makes the
    // suggestion an event of 30 minutes; otherwise it is a task without a duration.
    const bool meeting = lower.contains(QStringLiteral("meeting")) || lower.contains(QStringLiteral("call"));
    Json suggestion = Json::object();
    // The id is handed back as it came, which is how the caller ties a suggestion to its item.
    suggestion["id"] = s(text(item, "id"));
    // The summary is at most 60 characters, from the title or, without one, from the snippet. The
    // body quotes the first 20 characters of the snippet, or is null when there is none.
    suggestion["summary"] = s(title.isEmpty() ? snippet.left(60) : title.left(60));
    suggestion["reason"] = reason;
    suggestion["reasoned_body"] = snippet.isEmpty() ? Json(nullptr) : Json(s(snippet.left(20)));
    suggestion["date_type"] = meeting ? "event" : "task";
    suggestion["target_date"] = nullptr;
    suggestion["duration"] = meeting ? Json(30) : Json(nullptr);
    suggestion["is_asap"] = lower.contains(QStringLiteral("asap"));
    suggestion["is_date_only"] = false;
    suggestions.push_back(suggestion);
  }
  // The suggestions travel as text inside the message, JSON within JSON, so the caller has to
  // parse twice: the answer first, then its output_text.
  const std::string outputText = Json{{"suggestions", suggestions}}.dump();
  Json message = {
      {"type", "message"},
      {"id", "msg_world"},
      {"status", "completed"},
      {"role", "assistant"},
      {"content",
       Json::array({{{"type", "output_text"}, {"text", outputText}, {"annotations", Json::array()}}})}};
  Json answer = {{"id", "resp_world"},
                 {"object", "response"},
                 {"status", "completed"},
                 {"model", "world-triage"},
                 {"output", Json::array({message})}};
  return FakeResponse::json(bytes(answer));
}

// --- OAuth sign-in pages and tokens ------------------------------------------------------

QString LocalWorld::issueAccessToken(const QString &provider, const QString &email) const {
  // A provider that has not been expired yet has no entry and counts as generation 0. A lookup
  // with find() keeps this method const, where operator[] would add an entry.
  auto it = tokenGeneration_.find(provider);
  const qint64 generation = it == tokenGeneration_.end() ? 0 : it->second;
  // The mailboxes pick the account by "token-<e-mail>"; the gate takes the
  // generation off again (see gate()).
  return QStringLiteral("w%1.token-%2").arg(generation).arg(email);
}

// The first of the three sign-in steps. It checks what the app sent and shows a page whose "Allow"
// link leads to approve() with the same query, so the state, the challenge and the redirect
// address reach the next step without being stored here.
FakeResponse LocalWorld::signInPage(const FakeRequest &request, const QString &provider) {
  const QUrlQuery &q = request.query;
  const QString clientId = formValue(q, "client_id");
  const QString redirectUri = formValue(q, "redirect_uri");
  if (clientId.isEmpty() || redirectUri.isEmpty()) {
    if (provider == QLatin1String("slack"))
      return html(QStringLiteral("<h1>Invalid client_id or redirect_uri</h1>"), 400);
    return html(QStringLiteral("<h1>Error 400: invalid_request</h1><p>Missing required parameter: %1</p>")
                    .arg(clientId.isEmpty() ? QStringLiteral("client_id") : QStringLiteral("redirect_uri")),
                400);
  }
  // Google and Microsoft sign-ins have to bring a PKCE challenge, since tokenGrant() will check a
  // verifier against it. Slack's code is traded by the slack_auth function, which has no verifier
  // to check.
  if (provider != QLatin1String("slack") && formValue(q, "code_challenge").isEmpty())
    return html(QStringLiteral("<h1>Error 400: invalid_request</h1><p>Missing code_challenge</p>"), 400);
  const QString account = provider == QLatin1String("google")      ? QString::fromLatin1(gmailAddress)
                          : provider == QLatin1String("microsoft") ? QString::fromLatin1(outlookAddress)
                                                                   : QString::fromLatin1(slackTeam);
  // The approve path is the sign-in path with "/approve" after it. It is relative, so the link
  // stays on the server that showed the page.
  QUrl approveUrl = request.rawTarget.startsWith("/oauth/v2/authorize")
                        ? QUrl(QStringLiteral("/oauth/v2/authorize/approve"))
                    : request.rawTarget.startsWith("/o/oauth2/v2/auth")
                        ? QUrl(QStringLiteral("/o/oauth2/v2/auth/approve"))
                        : QUrl(QStringLiteral("/common/oauth2/v2.0/authorize/approve"));
  QUrlQuery forward = q;
  // The account travels as login_hint, and approve() binds the grant to it. The world offers one
  // account per provider, so the page has no choice to make.
  forward.addQueryItem(QStringLiteral("login_hint"), account);
  approveUrl.setQuery(forward);
  const QString title = provider == QLatin1String("google") ? QStringLiteral("Sign in with Google")
                        : provider == QLatin1String("microsoft")
                            ? QStringLiteral("Sign in to your account")
                            : QStringLiteral("Add Zarizo to your Slack workspace");
  return html(
      QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><title>%1</title></head><body>"
                     "<h1>%1</h1><p>The local world signs you in as <b id=\"account\">%2</b>.</p>"
                     "<p><a id=\"approve\" href=\"%3\">Allow</a></p></body></html>")
          .arg(title, htmlEscaped(account), htmlEscaped(QString::fromUtf8(approveUrl.toEncoded()))));
}

// The second step: makes a code, files under it what tokenGrant() or slack_auth will need, and
// sends the browser back to the app.
FakeResponse LocalWorld::approve(const FakeRequest &request, const QString &provider) {
  const QUrlQuery &q = request.query;
  // The counter is shared with the refresh tokens and does not go back, so codes and tokens stay
  // unique over the world's life: "google-code-1", "google-refresh-2", "microsoft-code-3".
  const QString code = QStringLiteral("%1-code-%2").arg(provider).arg(++codeCounter_);
  GoogleGrant grant;
  // The prefix marks a grant as Slack's, since codes_ does not record the provider otherwise;
  // slack_auth refuses a code without it.
  grant.email = provider == QLatin1String("slack") ? QStringLiteral("slack:") + formValue(q, "login_hint")
                                                   : formValue(q, "login_hint");
  grant.challenge = formValue(q, "code_challenge");
  grant.method = formValue(q, "code_challenge_method");
  grant.redirectUri = formValue(q, "redirect_uri");
  grant.scope = formValue(q, "scope");
  codes_[code] = grant;
  // Starts from the redirect address's own query, so parameters the app put there are kept and
  // code and state are added after them.
  QUrl back(grant.redirectUri);
  QUrlQuery answer(back);
  answer.addQueryItem(QStringLiteral("code"), code);
  answer.addQueryItem(QStringLiteral("state"), formValue(q, "state"));
  if (provider == QLatin1String("google"))
    answer.addQueryItem(QStringLiteral("scope"), grant.scope);
  back.setQuery(answer);
  return redirect(back);
}

// The third step, and the one a client comes back to: trades a code, or a refresh token, for a new
// pair of tokens. Both branches do no more than find out the account; what follows is the same for
// them.
FakeResponse LocalWorld::tokenGrant(const FakeRequest &request, const QString &provider) {
  const QUrlQuery form = formOf(request);
  const QString type = formValue(form, "grant_type");
  QString email;
  if (type == QLatin1String("authorization_code")) {
    auto grant = codes_.find(formValue(form, "code"));
    if (grant == codes_.end())
      return provider == QLatin1String("google")
                 ? oauthError("invalid_grant", QStringLiteral("Malformed auth code."))
                 : oauthError(
                       "invalid_grant",
                       QStringLiteral("AADSTS70000: The provided authorization code is invalid or expired."));
    // The grant is copied and erased before it is checked. A wrong redirect address or verifier
    // therefore uses the code up, and the client has to sign in again rather than try once more.
    const GoogleGrant g = grant->second;
    codes_.erase(grant);
    if (formValue(form, "redirect_uri") != g.redirectUri)
      return oauthError("redirect_uri_mismatch", QStringLiteral("Bad Request"));
    const QString verifier = formValue(form, "code_verifier");
    // With S256 the verifier is hashed before the comparison; with any other method, or none, it
    // has to equal the challenge itself, which is PKCE's "plain".
    if (g.method == QLatin1String("S256") ? pkceS256(verifier) != g.challenge : verifier != g.challenge)
      return provider == QLatin1String("google")
                 ? oauthError("invalid_grant", QStringLiteral("Invalid code verifier."))
                 : oauthError("invalid_grant",
                              QStringLiteral("AADSTS501481: The Code_Verifier does not match "
                                             "the code_challenge supplied in the authorization "
                                             "request."));
    email = g.email;
  } else if (type == QLatin1String("refresh_token")) {
    // Refresh tokens are kept as "provider:account". The prefix test refuses a token that the
    // other provider issued, and cutting provider.size() + 1 characters, 7 for "google:", leaves
    // the account.
    auto known = refreshTokens_.find(formValue(form, "refresh_token"));
    if (known == refreshTokens_.end() || !known->second.startsWith(provider + u':'))
      return provider == QLatin1String("google")
                 ? oauthError("invalid_grant", QStringLiteral("Token has been expired or revoked."))
                 : oauthError("invalid_grant",
                              QStringLiteral("AADSTS700082: The refresh token has expired due "
                                             "to inactivity."));
    email = known->second.mid(provider.size() + 1);
  } else {
    return oauthError("unsupported_grant_type", QStringLiteral("Invalid grant_type: ") + type);
  }
  // A refresh hands out a new refresh token and leaves the one used in place, so a client that
  // lost the answer can repeat the request with the old one.
  const QString refresh = QStringLiteral("%1-refresh-%2").arg(provider).arg(++codeCounter_);
  refreshTokens_[refresh] = provider + u':' + email;
  Json answer = Json::object();
  // The access token gets the generation of this moment. After expireTokens() this is what makes a
  // refresh work: the old token is refused, the new one carries the raised number.
  answer["access_token"] = s(issueAccessToken(provider, email));
  answer["expires_in"] = 3599;
  answer["token_type"] = "Bearer";
  answer["refresh_token"] = s(refresh);
  // The scope is repeated from the request; a request without one is told the basic sign-in
  // scopes.
  answer["scope"] = s(formValue(form, "scope").isEmpty() ? QStringLiteral("openid email profile")
                                                         : formValue(form, "scope"));
  return FakeResponse::json(bytes(answer));
}

// --- Google ------------------------------------------------------------------------------

void LocalWorld::installGoogle() {
  // Sign-in and token calls have routes of their own; everything else falls to googleAnswer(),
  // which serves People itself and leaves the rest to the Gmail mailboxes.
  google_.route("GET", QStringLiteral("/o/oauth2/v2/auth"),
                [this](const FakeRequest &r) { return signInPage(r, QStringLiteral("google")); });
  google_.route("GET", QStringLiteral("/o/oauth2/v2/auth/approve"),
                [this](const FakeRequest &r) { return approve(r, QStringLiteral("google")); });
  google_.route("POST", QStringLiteral("/token"),
                [this](const FakeRequest &r) { return tokenGrant(r, QStringLiteral("google")); });
  google_.setFallback([this](const FakeRequest &r) { return googleAnswer(r); });
  // Calendar calls reach this world through the mailbox's hook, with the account already worked
  // out from the token. An empty optional says the target is not a calendar one.
  gmail_.extraCall = [this](const QString &email, const QByteArray &method, const QString &target,
                            const Json &body) -> std::optional<FakeResponse> {
    if (!target.startsWith(QLatin1String("/calendar/v3/")))
      return std::nullopt;
    FakeRequest inner;
    inner.method = method;
    // The target is a path with a query and no host; a made-up host lets QUrl split it. The path
    // is then decoded, since calendar ids hold "@", which clients may send as "%40", and are
    // compared as plain text.
    const QUrl url = QUrl::fromEncoded("http://h" + target.toUtf8());
    inner.path = url.path(QUrl::FullyDecoded);
    inner.query = QUrlQuery(url);
    inner.body = body.is_null() ? QByteArray() : bytes(body);
    return googleCalendar(inner, email);
  };
}

FakeResponse LocalWorld::googleAnswer(const FakeRequest &request) {
  // By now gate() has taken the generation off, so the header reads "Bearer token-" and the
  // address; those 13 characters are cut. A header of another form leaves the address empty, which
  // the People calls answer with 401.
  const QByteArray auth = request.header("authorization");
  const QString email = auth.startsWith("Bearer token-") ? QString::fromUtf8(auth.mid(13)) : QString();
  if (request.path == QLatin1String("/v1/people/me")) {
    if (email.isEmpty())
      return googleError(401, QStringLiteral("Request had invalid authentication credentials."), "authError",
                         "UNAUTHENTICATED");
    Json person = {
        {"resourceName", "people/w1"},
        {"emailAddresses", Json::array({{{"value", s(email)}, {"metadata", {{"primary", true}}}}})},
        {"names", Json::array({{{"displayName", "World User"}}})},
        {"photos", Json::array()}};
    return FakeResponse::json(bytes(person));
  }
  if (request.path == QLatin1String("/v1/otherContacts")) {
    if (email.isEmpty())
      return googleError(401, QStringLiteral("Request had invalid authentication credentials."), "authError",
                         "UNAUTHENTICATED");
    return FakeResponse::json(bytes(worldOtherContacts(options_.seed)));
  }
  return gmail_.answer(request);
}

// Serves the Calendar API on the calendars kept here. Paths are
// calendars/{calendar}/events/{event}/{action}, and the tests run from the special cases to the
// general: the list and channel calls, then "watch" and the two kinds of list, then calls on one
// event. An occurrence that is named for the first time is stored before those last calls look for
// it.
FakeResponse LocalWorld::googleCalendar(const FakeRequest &request, const QString &email) {
  Q_UNUSED(email);
  const QString path = request.path.mid(int(qstrlen("/calendar/v3/")));
  const QStringList seg = path.split(u'/');
  // A body that is missing or no JSON becomes null. text() reads null as empty and the writing
  // calls test is_object() first, so a bad body ends in a 400 or an empty field.
  const Json body = json::tryParse(request.body).value_or(Json());
  if (request.method == "GET" && path == QLatin1String("users/me/calendarList")) {
    QList<Json> items;
    for (const auto &[id, calendar] : googleCalendars_)
      items << calendar.resource;
    Json page = pageOf(items, request.query, 250, "calendar#calendarList");
    page["nextSyncToken"] = "calendar-list-1";
    return FakeResponse::json(bytes(page));
  }
  if (request.method == "POST" && path == QLatin1String("channels/stop")) {
    // A stopped channel hears nothing more.
    googleChannels_.removeIf([&](const Json &c) {
      return text(c, "id") == text(body, "id") && text(c, "resourceId") == text(body, "resourceId");
    });
    return FakeResponse::text("", 204);
  }
  if (seg.size() < 3 || seg[0] != QLatin1String("calendars") || seg[2] != QLatin1String("events"))
    return googleError(404, QStringLiteral("Not Found"), "notFound", "NOT_FOUND");
  auto calendar = googleCalendars_.find(seg[1]);
  if (calendar == googleCalendars_.end())
    return googleError(404, QStringLiteral("Not Found"), "notFound", "NOT_FOUND");
  QList<Json> &events = calendar->second.events;
  // value() gives an empty string past the end, so no event id and no action are simply empty here
  // and below.
  const QString eventId = seg.value(3);
  // Looks up by id in a plain list and returns an iterator into it. An append to events can move
  // the list's storage, after which the iterator has to be fetched again.
  auto find = [&](const QString &id) {
    return std::find_if(events.begin(), events.end(), [&](const Json &e) { return text(e, "id") == id; });
  };
  // Marks an event as changed: a higher syncCounter, the same number as its etag, and a note of it
  // in changedAt. If the counter goes from 4 to 5, a client that holds "sync-4" is given the
  // event, as 5 > 4, and one with "sync-5" is not. The id has to be in the event before the call,
  // as it is the key.
  auto stamp = [&](Json &event) {
    event["updated"] = s(nowIso());
    event["etag"] = s(QStringLiteral("\"%1\"").arg(++calendar->second.syncCounter));
    calendar->second.changedAt[text(event, "id")] = calendar->second.syncCounter;
  };
  if (request.method == "POST" && eventId == QLatin1String("watch")) {
    // The resourceId is derived from the calendar, "res-" and its id. guestRenamesGoogleEvent()
    // uses that to find the channels to tell, and channels/stop needs it beside the channel's own
    // id. The expiration is seven days ahead, in milliseconds, sent as text.
    Json channel = {
        {"kind", "api#channel"},
        {"id", body.value("id", std::string())},
        {"resourceId", s(QStringLiteral("res-") + seg[1])},
        {"resourceUri", s(google_.url(request.path).toString())},
        {"expiration", s(QString::number(QDateTime::currentMSecsSinceEpoch() + 7LL * 24 * 3600 * 1000))}};
    // The token is the client's own mark and comes back with each notice, so it is kept exactly as
    // given.
    if (body.contains("token"))
      channel["token"] = body["token"];
    googleChannels_ << channel;
    return FakeResponse::json(bytes(channel));
  }
  if (request.method == "GET" && eventId.isEmpty() &&
      request.query.hasQueryItem(QStringLiteral("syncToken"))) {
    // An incremental list: what changed since the token, deletions as
    // "cancelled" items; a token this calendar never gave is gone.
    const QString token = request.query.queryItemValue(QStringLiteral("syncToken"), QUrl::FullyDecoded);
    bool ok = false;
    // Tokens read "sync-" and a counter value. One without the prefix, without a number, below 1
    // or above the calendar's counter gets 410, the answer at which a client drops its copy and
    // lists anew.
    const qint64 since = token.startsWith(QLatin1String("sync-")) ? token.mid(5).toLongLong(&ok) : 0;
    if (!ok || since < 1 || since > calendar->second.syncCounter)
      return googleError(410, QStringLiteral("Sync token is no longer valid, a full sync is required."),
                         "fullSyncRequired", "GONE");
    QList<Json> items;
    for (const Json &event : events) {
      // Events that came with the seed have no entry in changedAt until they are changed, so they
      // do not show up in incremental lists.
      const auto changed = calendar->second.changedAt.find(text(event, "id"));
      if (changed != calendar->second.changedAt.end() && changed->second > since)
        items << event;
    }
    Json page = pageOf(items, request.query, 250, "calendar#events");
    page["summary"] = calendar->second.resource.value("summary", std::string());
    page["timeZone"] = calendar->second.resource.value("timeZone", std::string("UTC"));
    // The next token is given with the last page only: a client that stored it earlier and stopped
    // halfway would miss the remaining pages for good.
    if (!page.contains("nextPageToken"))
      page["nextSyncToken"] = s(QStringLiteral("sync-%1").arg(calendar->second.syncCounter));
    return FakeResponse::json(bytes(page));
  }
  if (request.method == "GET" && eventId.isEmpty()) {
    // A missing or unreadable bound is an invalid QDateTime, and the tests below then skip it, so
    // the list is open on that side.
    const QDateTime min = QDateTime::fromString(
        request.query.queryItemValue(QStringLiteral("timeMin"), QUrl::FullyDecoded), Qt::ISODate);
    const QDateTime max = QDateTime::fromString(
        request.query.queryItemValue(QStringLiteral("timeMax"), QUrl::FullyDecoded), Qt::ISODate);
    QList<Json> items;
    for (const Json &event : events) {
      // A deleted single event is left out of a full list. A deleted occurrence stays, marked
      // "cancelled", because the client expands the series itself and has to know which day to
      // drop.
      if (text(event, "status") == QLatin1String("cancelled") && !event.contains("recurringEventId"))
        continue;
      // A series is kept whatever its first day, since it may still run inside the window: one
      // begun last year has occurrences today. For a single event the start plus one day stands in
      // for its end.
      const bool repeats = event.contains("recurrence");
      const QDateTime start = worldEventStart(event);
      if (!repeats && min.isValid() && start.isValid() && start.addDays(1) < min)
        continue;
      if (max.isValid() && start.isValid() && start > max)
        continue;
      items << event;
    }
    Json page = pageOf(items, request.query, 250, "calendar#events");
    page["summary"] = calendar->second.resource.value("summary", std::string());
    page["timeZone"] = calendar->second.resource.value("timeZone", std::string("UTC"));
    page["nextSyncToken"] = s(QStringLiteral("sync-%1").arg(calendar->second.syncCounter));
    return FakeResponse::json(bytes(page));
  }
  if (request.method == "POST" && eventId.isEmpty()) {
    if (!body.is_object() || !body.contains("start") || !body.contains("end"))
      return googleError(400, QStringLiteral("Missing end time."), "required", "INVALID_ARGUMENT");
    Json event = body;
    // The id is set before stamp() runs, which files the change under it. Fields the client sent
    // for id, status, organizer and the like are overwritten here, as the server decides them.
    event["id"] = s(QStringLiteral("w") + QUuid::createUuid().toString(QUuid::Id128).left(20));
    event["status"] = "confirmed";
    event["kind"] = "calendar#event";
    event["created"] = s(nowIso());
    // The organizer is the calendar the event is written to, the creator the signed-in account;
    // they differ on a secondary calendar. It has to be set before the guests are marked, which
    // reads it.
    event["organizer"] = {{"email", s(seg[1])}, {"self", true}};
    event["creator"] = {{"email", gmailAddress}, {"self", true}};
    event["htmlLink"] = s(google_.url(QStringLiteral("/calendar/event")).toString());
    event["iCalUID"] = s(text(event, "id") + QStringLiteral("@google.com"));
    // A sequence number the client gives is kept, as iCalendar's.
    event["sequence"] =
        body.contains("sequence") && body["sequence"].is_number_integer() ? body["sequence"].get<int>() : 0;
    markGoogleAttendees(event, seg[1]);
    stamp(event);
    events << event;
    return FakeResponse::json(bytes(event));
  }
  auto it = find(eventId);
  if (it == events.end() && eventId.contains(u'_')) {
    // An occurrence is written by its own id: it becomes an exception of its series.
    const QString masterId = eventId.left(eventId.lastIndexOf(u'_'));
    const auto master = find(masterId);
    if (master != events.end() && master->contains("recurrence")) {
      QList<Json> exceptions;
      for (const Json &event : events)
        if (text(event, "recurringEventId") == masterId)
          exceptions << event;
      // Copied first, since the append below can move the list that master points into.
      const Json series = *master;
      // The ids are compared with what the series really yields, so an id that belongs to no
      // occurrence of it is not stored. What is stored is unstamped; the write that follows stamps
      // it.
      for (const Json &occurrence : googleOccurrences(series, exceptions, {}))
        if (text(occurrence, "id") == eventId) {
          events << occurrence;
          break;
        }
      // The list has grown, so the earlier end iterator means nothing any more and the search is
      // done again.
      it = find(eventId);
    }
  }
  if (it == events.end())
    return googleError(404, QStringLiteral("Not Found"), "notFound", "NOT_FOUND");
  if (request.method == "GET" && seg.value(4) == QLatin1String("instances")) {
    // An event that does not repeat has no instances: an empty page, not an error.
    if (!it->contains("recurrence"))
      return FakeResponse::json(bytes(pageOf({}, request.query, 250, "calendar#events")));
    QList<Json> exceptions;
    for (const Json &event : events)
      if (text(event, "recurringEventId") == eventId)
        exceptions << event;
    // The bounds may be absent here, unlike in Graph's call for instances, which refuses a request
    // without both.
    OccurrenceWindow window;
    window.from = QDateTime::fromString(
        request.query.queryItemValue(QStringLiteral("timeMin"), QUrl::FullyDecoded), Qt::ISODate);
    window.to = QDateTime::fromString(
        request.query.queryItemValue(QStringLiteral("timeMax"), QUrl::FullyDecoded), Qt::ISODate);
    const bool showDeleted =
        request.query.queryItemValue(QStringLiteral("showDeleted")) == QLatin1String("true");
    return FakeResponse::json(bytes(pageOf(googleOccurrences(*it, exceptions, window, showDeleted),
                                           request.query, 250, "calendar#events")));
  }
  if (request.method == "GET")
    return FakeResponse::json(bytes(*it));
  // The event is kept and marked, not erased: the incremental list needs it to report the
  // deletion. A second delete meets the mark and gets 410.
  if (request.method == "DELETE") {
    if (text(*it, "status") == QLatin1String("cancelled"))
      return googleError(410, QStringLiteral("Resource has been deleted"), "deleted", "NOT_FOUND");
    (*it)["status"] = "cancelled";
    stamp(*it);
    return FakeResponse::text("", 204);
  }
  if (request.method == "PATCH" || request.method == "PUT") {
    if (!body.is_object())
      return googleError(400, QStringLiteral("Parse Error"), "parseError", "INVALID_ARGUMENT");
    // A PUT starts from the body alone, so fields it leaves out are gone. A PATCH starts from the
    // stored event and replaces whole top-level fields: a patch with "start" swaps the entire
    // start object, not single keys in it.
    Json event = request.method == "PUT" ? body : *it;
    if (request.method == "PATCH")
      for (auto field = body.begin(); field != body.end(); ++field)
        event[field.key()] = field.value();
    // What the client may not change is put back from the stored event, after the merge. Without
    // it a PUT would lose the id, and stamp() would file the change under an empty one.
    for (const char *keep : {"id", "created", "organizer", "creator", "htmlLink", "iCalUID", "kind"})
      if (it->contains(keep))
        event[keep] = (*it)[keep];
    // With attendeesOmitted the guests written are only those that change
    // (a guest's own answer): each is merged into the event's list by
    // address, and the other guests stay.
    if (body.value("attendeesOmitted", false) && body.contains("attendees") && body["attendees"].is_array()) {
      // Taken from the stored event, since event already holds the client's short list at this
      // point and the other guests would be lost.
      Json guests = it->value("attendees", Json::array());
      for (const Json &written : body["attendees"]) {
        const QString email = text(written, "email");
        const auto same = std::find_if(guests.begin(), guests.end(), [&](const Json &g) {
          return text(g, "email").compare(email, Qt::CaseInsensitive) == 0;
        });
        if (same == guests.end())
          guests.push_back(written);
        else {
          // The guests were matched without regard to case, so the written address may be spelled
          // otherwise. The stored spelling is put back after the merge, while answers and comments
          // are taken over.
          const Json address = (*same)["email"];
          same->update(written);
          (*same)["email"] = address;
        }
      }
      event["attendees"] = guests;
      // The mark belongs to this one request. Stored with the event it would come back in later
      // answers and tell clients that guests are missing.
      event.erase("attendeesOmitted");
    }
    // The sequence number the client writes is the event's from then on;
    // one below the event's own is refused. Without one, the change counts
    // as the next. An occurrence written for the first time has its series'.
    const int current = it->value("sequence", 0);
    if (body.contains("sequence") && body["sequence"].is_number_integer()) {
      // With 3 stored, a written 2 is refused, 3 is accepted and stays, 5 becomes the new number,
      // and a request without one makes it 4. The refusal comes before anything is stored, so the
      // event is unchanged after it.
      if (body["sequence"].get<int>() < current)
        return googleError(400,
                           QStringLiteral("Invalid sequence value. The specified sequence number is below "
                                          "the current sequence number of the resource. Re-fetch the "
                                          "resource and use its sequence number on the following request."),
                           "invalid", "INVALID_ARGUMENT");
      event["sequence"] = body["sequence"].get<int>();
    } else {
      event["sequence"] = current + 1;
    }
    // Done after the organizer was put back and the guests merged, as the marks depend on both;
    // stamp() follows so that the stored copy and the answer carry the same etag.
    markGoogleAttendees(event, seg[1]);
    stamp(event);
    *it = event;
    return FakeResponse::json(bytes(event));
  }
  return googleError(405, QStringLiteral("Method Not Allowed"), "httpMethodNotAllowed", "UNIMPLEMENTED");
}

// --- Microsoft ---------------------------------------------------------------------------

void LocalWorld::installMicrosoft() {
  // As with Google, sign-in has its routes and the rest falls through to the mailboxes, which hand
  // calendar calls back by the hook below.
  microsoft_.route("GET", QStringLiteral("/common/oauth2/v2.0/authorize"),
                   [this](const FakeRequest &r) { return signInPage(r, QStringLiteral("microsoft")); });
  microsoft_.route("GET", QStringLiteral("/common/oauth2/v2.0/authorize/approve"),
                   [this](const FakeRequest &r) { return approve(r, QStringLiteral("microsoft")); });
  microsoft_.route("POST", QStringLiteral("/common/oauth2/v2.0/token"),
                   [this](const FakeRequest &r) { return tokenGrant(r, QStringLiteral("microsoft")); });
  microsoft_.setFallback([this](const FakeRequest &r) { return microsoftAnswer(r); });
  graph_.extraCall = [this](const QString &email, const QByteArray &method, const QString &target,
                            const Json &body) -> std::optional<FakeResponse> {
    const QUrl url = QUrl::fromEncoded("http://h" + target.toUtf8());
    const QString path = url.path(QUrl::FullyDecoded);
    if (path == QLatin1String("/me") && method == "GET") {
      Json me = {{"id", "world-user-id"},
                 {"displayName", "World User"},
                 {"mail", s(email)},
                 {"userPrincipalName", s(email)}};
      return FakeResponse::json(bytes(me));
    }
    if (path == QLatin1String("/me/contacts"))
      return FakeResponse::json(R"({"value":[]})");
    // Contacts and the profile were answered above; a target outside calendars and events is left
    // to the mailbox by an empty optional.
    if (!path.startsWith(QLatin1String("/me/calendars")) && !path.startsWith(QLatin1String("/me/events")))
      return std::nullopt;
    FakeRequest inner;
    inner.method = method;
    inner.path = path;
    inner.query = QUrlQuery(url);
    inner.body = body.is_null() ? QByteArray() : bytes(body);
    // Conversion is done here, in one place and on the finished answer, so that graphCalendar()
    // can store and compare times without thinking of the caller's zone.
    return graphAnsweredIn(graphCalendar(inner, email), graph_.graphPrefer);
  };
}

FakeResponse LocalWorld::microsoftAnswer(const FakeRequest &request) {
  return graph_.answer(request);
}

// Serves the calendar calls of Graph. It first stores a newly named occurrence, then finds the
// calendar and the event from either form of path, answers the lists, and last handles calls on
// one event. Iterators and the calendar pointer are taken after the first step, because that step
// may append.
FakeResponse LocalWorld::graphCalendar(const FakeRequest &request, const QString &email) {
  Q_UNUSED(email);
  const QStringList seg = request.path.mid(1).split(u'/'); // me, calendars, {id}, events, {eid}, action
  const Json body = json::tryParse(request.body).value_or(Json());
  if (request.path == QLatin1String("/me/calendars") && request.method == "GET") {
    Json list = Json::array();
    for (const auto &[id, calendar] : graphCalendars_)
      list.push_back(calendar.resource);
    return FakeResponse::json(bytes(Json{{"value", list}}));
  }
  // An occurrence is written by its own id: it becomes an exception of its series.
  const QString named = seg.value(1) == QLatin1String("events") ? seg.value(2) : seg.value(4);
  // A POST is left out, since accept, decline and cancel come as POST and do not write fields. The
  // part before "_occ_" is the series' id.
  if (named.contains(QLatin1String("_occ_")) && request.method != "POST") {
    const QString masterId = named.section(QStringLiteral("_occ_"), 0, 0);
    for (auto &[id, c] : graphCalendars_) {
      const auto master = std::find_if(c.events.begin(), c.events.end(),
                                       [&](const Json &e) { return text(e, "id") == masterId; });
      // If the occurrence was stored by an earlier write it is not added again, which would give
      // two events with one id and lose the earlier changes from view.
      const bool known = std::any_of(c.events.begin(), c.events.end(),
                                     [&](const Json &e) { return text(e, "id") == named; });
      if (master == c.events.end() || known)
        continue;
      // The series is copied, as the append below can move the list it is in. The loop takes each
      // occurrence by value because its type is changed before it is stored; graphExceptionsOf()
      // later finds it by that type.
      const Json series = *master;
      for (Json occurrence : graphOccurrences(series, graphExceptionsOf(c, masterId), {})) {
        if (text(occurrence, "id") != named)
          continue;
        occurrence["type"] = "exception";
        c.events << occurrence;
        break;
      }
    }
  }
  // "/me/events/{id}" names an event of any calendar.
  Calendar *calendar = nullptr;
  // A pointer and not a reference, because the calendar may turn out not to exist. It points into
  // a map, whose entries stay where they are.
  QString eventId;
  QString action;
  if (seg.value(1) == QLatin1String("events")) {
    eventId = seg.value(2);
    action = seg.value(3);
    for (auto &[id, c] : graphCalendars_)
      for (const Json &e : c.events)
        if (text(e, "id") == eventId)
          calendar = &c;
    // A new event without a named calendar goes to the first one in the map, which is ordered by
    // id.
    if (!calendar && request.path == QLatin1String("/me/events") && !graphCalendars_.empty())
      calendar = &graphCalendars_.begin()->second;
  } else {
    auto found = graphCalendars_.find(seg.value(2));
    if (found != graphCalendars_.end())
      calendar = &found->second;
    eventId = seg.value(4);
    action = seg.value(5);
    if (seg.value(3) == QLatin1String("calendarView") ||
        (seg.value(3) == QLatin1String("events") && eventId.isEmpty() && request.method == "GET")) {
      // Tested here as well as below, since the list is built from the calendar right away.
      if (!calendar)
        return graphError(404, "ErrorItemNotFound",
                          QStringLiteral("The specified object was not found in the store."));
      // Unreadable or missing bounds are invalid dates and leave that side of the list open, as in
      // the Google list.
      const QDateTime min = QDateTime::fromString(
          request.query.queryItemValue(QStringLiteral("startDateTime"), QUrl::FullyDecoded), Qt::ISODate);
      const QDateTime max = QDateTime::fromString(
          request.query.queryItemValue(QStringLiteral("endDateTime"), QUrl::FullyDecoded), Qt::ISODate);
      // The calendar view holds each occurrence of a series in the window
      // (its exceptions in their place), never the series itself.
      const bool view = seg.value(3) == QLatin1String("calendarView");
      QList<Json> items;
      for (const Json &event : calendar->events) {
        const bool master = text(event, "type") == QLatin1String("seriesMaster");
        // In a view the series is replaced by its occurrences, and stored exceptions are skipped
        // in the loop, because graphOccurrences() was given them and puts them in their place;
        // without the skip they would appear twice. A plain event list has the masters and
        // exceptions as stored.
        if (view && master) {
          items << graphOccurrences(event, graphExceptionsOf(*calendar, text(event, "id")), {min, max});
          continue;
        }
        if (view && text(event, "type") == QLatin1String("exception"))
          continue;
        const QDateTime start = worldEventStart(event);
        // A master passes whatever its start, since its occurrences can lie later. For the others
        // the start plus one day is compared with the lower bound, so an event under way when the
        // window opens is kept.
        if (!master && min.isValid() && start.isValid() && start.addDays(1) < min)
          continue;
        if (max.isValid() && start.isValid() && start > max)
          continue;
        items << event;
      }
      // Pages hold 50 items. With 120 of them the first answer links to $skip=50, the second to
      // $skip=100, and the third has 20 items and no link.
      const int skip = request.query.queryItemValue(QStringLiteral("$skip")).toInt();
      const int top = 50;
      Json list = Json::array();
      for (int i = skip; i < items.size() && i < skip + top; ++i)
        list.push_back(items[i]);
      Json out = {{"value", list}};
      if (skip + top < items.size()) {
        // The link repeats the request's whole query, so the window stays the same from page to
        // page. The old $skip is removed first; two of them would leave the client on the page it
        // just read.
        QUrlQuery next = request.query;
        next.removeAllQueryItems(QStringLiteral("$skip"));
        next.addQueryItem(QStringLiteral("$skip"), QString::number(skip + top));
        // The version is put back in front, since the path this method gets begins at "/me" while
        // a client calls the link as it stands.
        QUrl link = microsoft_.url(QStringLiteral("/v1.0") + request.path);
        link.setQuery(next);
        out["@odata.nextLink"] = s(link.toString(QUrl::FullyEncoded));
      }
      return FakeResponse::json(bytes(out));
    }
  }
  if (!calendar)
    return graphError(404, "ErrorItemNotFound",
                      QStringLiteral("The specified object was not found in the store."));
  QList<Json> &events = calendar->events;
  if (request.method == "POST" && eventId.isEmpty()) {
    if (!body.is_object() || !body.contains("start"))
      return graphError(400, "ErrorInvalidRequest",
                        QStringLiteral("Your request can't be completed. The event "
                                       "must have a start time."));
    Json event = body;
    // Id, stamps and type are written over whatever the client sent, and graphTimesWritten() runs
    // on the finished copy, as it changes the start and end already in it.
    event["id"] = s(QStringLiteral("AAMk") + QUuid::createUuid().toString(QUuid::Id128));
    event["createdDateTime"] = s(nowIso());
    event["lastModifiedDateTime"] = s(nowIso());
    event["changeKey"] = s(QString::number(++calendar->syncCounter));
    // A client may send "recurrence": null for an event that does not repeat. That has to count as
    // a single one, or the calendar view would try to expand it.
    event["type"] =
        body.contains("recurrence") && !body["recurrence"].is_null() ? "seriesMaster" : "singleInstance";
    event["isOrganizer"] = true;
    event["webLink"] = s(microsoft_.url(QStringLiteral("/owa/event")).toString());
    graphTimesWritten(event, body);
    events << event;
    return FakeResponse::json(bytes(event), 201);
  }
  // Searched after the occurrence step above, so an occurrence written for the first time is found
  // here like any other event.
  auto it =
      std::find_if(events.begin(), events.end(), [&](const Json &e) { return text(e, "id") == eventId; });
  if (it == events.end())
    return graphError(404, "ErrorItemNotFound",
                      QStringLiteral("The specified object was not found in the store."));
  if (request.method == "GET" && action == QLatin1String("instances")) {
    const OccurrenceWindow window{
        QDateTime::fromString(
            request.query.queryItemValue(QStringLiteral("startDateTime"), QUrl::FullyDecoded), Qt::ISODate),
        QDateTime::fromString(request.query.queryItemValue(QStringLiteral("endDateTime"), QUrl::FullyDecoded),
                              Qt::ISODate)};
    // The window is required because a series can be endless; with an open end there would be no
    // last occurrence to answer.
    if (!window.from.isValid() || !window.to.isValid())
      return graphError(400, "ErrorInvalidParameter",
                        QStringLiteral("This request requires a time window specified by the query string "
                                       "parameters StartDateTime and EndDateTime."));
    Json list = Json::array();
    for (const Json &e : graphOccurrences(*it, graphExceptionsOf(*calendar, eventId), window))
      list.push_back(e);
    return FakeResponse::json(bytes(Json{{"value", list}}));
  }
  if (request.method == "GET") {
    // A copy, so the exceptions are added to this answer and not to the stored event.
    Json event = *it;
    if (request.query.queryItemValue(QStringLiteral("$expand"), QUrl::FullyDecoded)
            .contains(QLatin1String("exceptionOccurrences"))) {
      Json list = Json::array();
      for (const Json &e : graphExceptionsOf(*calendar, eventId))
        list.push_back(e);
      event["exceptionOccurrences"] = list;
    }
    return FakeResponse::json(bytes(event));
  }
  if (request.method == "DELETE") {
    // A deleted occurrence stays out of its series' view.
    if (text(*it, "type") == QLatin1String("exception"))
      (*it)["isCancelled"] = true;
    else
      events.erase(it);
    return FakeResponse::text("", 204);
  }
  // Cancel removes the event. The other three actions are accepted and change nothing stored. The
  // answer has no body, so the erased iterator is not read again.
  if (request.method == "POST" &&
      (action == QLatin1String("cancel") || action == QLatin1String("decline") ||
       action == QLatin1String("accept") || action == QLatin1String("tentativelyAccept"))) {
    if (action == QLatin1String("cancel"))
      events.erase(it);
    return FakeResponse::text("", 202);
  }
  if (request.method == "PATCH") {
    if (!body.is_object())
      return graphError(400, "BadRequest", QStringLiteral("Empty Payload. JSON content expected."));
    // Top-level fields are replaced whole. graphTimesWritten() has to come after the loop, which
    // would otherwise write the raw suffix back over the cleaned time.
    for (auto field = body.begin(); field != body.end(); ++field)
      (*it)[field.key()] = field.value();
    graphTimesWritten(*it, body);
    (*it)["lastModifiedDateTime"] = s(nowIso());
    (*it)["changeKey"] = s(QString::number(++calendar->syncCounter));
    return FakeResponse::json(bytes(*it));
  }
  return graphError(405, "Request_BadRequest",
                    QStringLiteral("Specified HTTP method is not allowed for the request target."));
}

// --- Slack --------------------------------------------------------------------------------

void LocalWorld::installSlack() {
  // The relay follows a workspace for the signed-in user named in the body,
  // with that workspace's credentials; once per user and workspace.
  relay_.setCheck([this](const FakeRequest &request) -> std::optional<FakeResponse> {
    // The order of the tests decides which error a request with several faults gets: who is
    // calling, then whether the body can be read, whether it speaks for the caller, the workspace,
    // and last the Slack credentials.
    const QByteArray auth = request.header("authorization");
    const std::optional<QString> caller =
        auth.startsWith("Bearer ") ? backend_.userIdOfToken(QString::fromUtf8(auth.mid(7))) : std::nullopt;
    if (!caller)
      return FakeResponse::json(R"({"error":"unauthorized"})", 401);
    const std::optional<Json> body = json::tryParse(request.body);
    if (!body || !body->is_object())
      return FakeResponse::json(R"({"error":"invalid_body"})", 400);
    if (text(*body, "userId") != *caller)
      return FakeResponse::json(R"({"error":"user_mismatch"})", 403);
    // The workspace may be left out or null, which is taken as the one workspace there is. Named,
    // it has to be the seeded one.
    const Json workspace = body->value("workspaceId", Json());
    if (!workspace.is_null() && text(*body, "workspaceId") != QLatin1String(slackTeam))
      return FakeResponse::json(R"({"error":"unknown_workspace"})", 404);
    const Json headers = body->value("authorizationHeaders", Json());
    const QString slackAuth = headers.is_object() ? text(headers, "Authorization") : QString();
    if (!slackAuth.startsWith(QLatin1String("Bearer xox")))
      return FakeResponse::json(R"({"error":"invalid_auth"})", 400);
    // User and team together make the key, and it is added only after the tests above, so a
    // refused request does not block the next try. No call in this class removes it: a second
    // request gets 409 for as long as the world lives.
    const QString key = *caller + u'/' + QLatin1String(slackTeam);
    if (relayFollowing_.contains(key))
      return FakeResponse::json(R"({"status":"already_connected"})", 409);
    relayFollowing_.insert(key);
    return FakeResponse::json(R"({"status":"connecting"})");
  });
  FakeHttpServer &server = slack_.server();
  server.route("GET", QStringLiteral("/oauth/v2/authorize"),
               [this](const FakeRequest &r) { return signInPage(r, QStringLiteral("slack")); });
  server.route("GET", QStringLiteral("/oauth/v2/authorize/approve"),
               [this](const FakeRequest &r) { return approve(r, QStringLiteral("slack")); });
  // The token the workspace itself knows. The app does not get it from the sign-in; gate() puts it
  // in place of the app's own token. It has to be set before seed() adds the workspace.
  slackToken_ = QStringLiteral("xoxp-world-") + QString::fromLatin1(slackTeam);
}

// --- faults and tokens -------------------------------------------------------------------

std::optional<WorldService> LocalWorld::serviceNamed(const QString &name) {
  // The reverse of serviceName(), by trying the names in turn. "all" is no service and gives an
  // empty optional; callers deal with that word themselves.
  for (WorldService service :
       {WorldService::backend, WorldService::google, WorldService::microsoft, WorldService::slack})
    if (serviceName(service) == name)
      return service;
  return std::nullopt;
}

// A service has one fault at a time, and a new one replaces the old with its counter. Passing hold
// in both directions means a later fault without it also ends the holding.
void LocalWorld::setFault(WorldService service, WorldFault fault) {
  faults_[service] = fault;
  serverOf(service).holdAnswers(fault.hold);
}

void LocalWorld::clearFaults() {
  faults_.clear();
  // Each server is told, whether it held answers or not, as the faults that knew are already gone.
  for (WorldService each : kServices)
    serverOf(each).holdAnswers(false);
}

std::size_t LocalWorld::answersWritten() {
  std::size_t n = 0;
  for (WorldService each : kServices)
    n += serverOf(each).answersWritten();
  return n;
}

// Slack leaves the switch by break, so that the function ends in a return whatever the value.
FakeHttpServer &LocalWorld::serverOf(WorldService service) {
  switch (service) {
  case WorldService::backend:
    return backend_.server();
  case WorldService::google:
    return google_;
  case WorldService::microsoft:
    return microsoft_;
  case WorldService::slack:
    break;
  }
  return slack_.server();
}

// Makes the access tokens handed out so far stale without touching the refresh tokens, so a client
// sees a 401 and can renew. Without a service it goes through the ones that can expire.
void LocalWorld::expireTokens(std::optional<WorldService> service) {
  for (WorldService each : kServices) {
    if (service && *service != each)
      continue;
    // Slack's user tokens of a grant without token rotation never expire,
    // and the workspace's grant here has none (no refresh token is handed
    // out to renew one with).
    if (each == WorldService::slack)
      continue;
    if (each == WorldService::backend)
      backend_.expireAccessTokens();
    else
      ++tokenGeneration_[serviceName(each)];
  }
}

// Runs ahead of a service's own handler. An answer returned here stands in for the handler's; an
// empty optional lets the request go on. The request is taken by reference because its
// authorization header is rewritten on the way through.
std::optional<FakeResponse> LocalWorld::gate(WorldService service, FakeRequest &request) {
  auto fault = faults_.find(service);
  // A status fault applies while remaining is not 0. A count of 2 fails two requests and lets the
  // third pass; a negative one is not counted down and lasts until cleared. A request whose method
  // is not listed neither fails nor uses up the count.
  if (fault != faults_.end() && fault->second.status != 0 && fault->second.remaining != 0 &&
      (fault->second.methods.isEmpty() || fault->second.methods.contains(request.method))) {
    if (fault->second.remaining > 0)
      --fault->second.remaining;
    // The status is copied and the body is written in the service's own error form, so a client's
    // error parser is exercised as well as its status check. The 429 bodies have their own texts.
    const int status = fault->second.status;
    FakeResponse r;
    if (service == WorldService::slack && status == 429) {
      r = FakeResponse::json(R"({"ok":false,"error":"ratelimited"})", 429);
    } else if (service == WorldService::slack) {
      r = FakeResponse::json(R"({"ok":false,"error":"internal_error"})", status);
    } else if (service == WorldService::google) {
      r = status == 429 ? googleError(429, QStringLiteral("Resource has been exhausted (e.g. check quota)."),
                                      "rateLimitExceeded", "RESOURCE_EXHAUSTED")
                        : googleError(status, QStringLiteral("Internal error encountered."), "backendError",
                                      "INTERNAL");
    } else if (service == WorldService::microsoft) {
      r = status == 429 ? graphError(429, "TooManyRequests", QStringLiteral("Too many requests."))
                        : graphError(status, "generalException",
                                     QStringLiteral("General exception while "
                                                    "processing."));
    } else {
      r = status == 429 ? FakeResponse::json(R"({"code":429,"message":"Too many requests"})", 429)
                        : FakeResponse::json(R"({"code":"500","message":"Internal Server Error"})", status);
    }
    if (status == 429 && fault->second.retryAfterSeconds > 0)
      r.headers.append({QByteArray("Retry-After"), QByteArray::number(fault->second.retryAfterSeconds)});
    return r;
  }
  // The backend issues and checks its own tokens, so the generation test below is for the three
  // providers.
  if (service == WorldService::backend)
    return std::nullopt;
  // Provider tokens carry the generation they were issued in.
  const QByteArray auth = request.header("authorization");
  // A request without a world token passes unchanged: sign-in pages and token calls have none, and
  // the handler decides about any other.
  if (!auth.startsWith("Bearer w"))
    return std::nullopt;
  // "Bearer w" is 8 characters, so the number lies between there and the dot: "Bearer
  // w1.token-..." gives 1. After one expireTokens() the counter is 1 and "w0" is refused. A token
  // without a dot is refused whatever its number.
  const int dot = auth.indexOf('.');
  const qint64 generation = auth.mid(8, dot - 8).toLongLong();
  const QString name = serviceName(service);
  if (dot < 0 || generation != (tokenGeneration_.count(name) ? tokenGeneration_[name] : 0)) {
    if (service == WorldService::google)
      return googleError(401,
                         QStringLiteral("Request had invalid authentication credentials. Expected OAuth 2 "
                                        "access token, login cookie or other valid authentication "
                                        "credential."),
                         "authError", "UNAUTHENTICATED");
    if (service == WorldService::microsoft)
      return graphError(401, "InvalidAuthenticationToken",
                        QStringLiteral("Lifetime validation failed, the token "
                                       "is expired."));
    // Slack reports an error in the body under status 200, so a client has to read "ok" to notice
    // it.
    return FakeResponse::json(R"({"ok":false,"error":"token_expired"})");
  }
  const QByteArray bare = auth.mid(dot + 1); // "token-<e-mail or team>"
  // The mailboxes know an account by "token-" and its address, so the generation goes. For Slack
  // the whole token is swapped for the workspace's own.
  request.headers.insert("authorization", service == WorldService::slack ? "Bearer " + slackToken_.toUtf8()
                                                                         : "Bearer " + bare);
  // Placed after the token test, so a file asked for with a stale token gets the error above and
  // not the picture. The same bytes are served for any file path.
  if (service == WorldService::slack && request.path.startsWith(QLatin1String("/files-pri/"))) {
    FakeResponse file;
    file.body = worldFileBytes();
    file.headers.append({QByteArray("Content-Type"), QByteArray("image/png")});
    return file;
  }
  return std::nullopt;
}

// Works on the answer after it was made, for the faults that let the handler run: the request has
// had its effect, and the client sees it late or cut short.
void LocalWorld::finish(WorldService service, FakeResponse &response) {
  auto fault = faults_.find(service);
  if (fault == faults_.end())
    return;
  // A delay is not counted, so it lasts until the fault is cleared or replaced.
  if (fault->second.delayMs > 0)
    response.delayMs = fault->second.delayMs;
  // Cutting starts at 0, where nothing of the body is sent; a negative value means no cut. It
  // shares the count with the status faults, and the status test keeps one fault from being
  // counted twice for a request. The list of methods is not looked at here.
  if (fault->second.cutBodyAt >= 0 && fault->second.status == 0 && fault->second.remaining != 0) {
    if (fault->second.remaining > 0)
      --fault->second.remaining;
    response.cutBodyAt = fault->second.cutBodyAt;
  }
}

void LocalWorld::installGates() {
  for (WorldService which : kServices) {
    // The loop variable is captured by value. By reference, the four gates would read a variable
    // that has ended with the loop.
    serverOf(which).setGate([this, which](FakeRequest &r) { return gate(which, r); });
    serverOf(which).setFinish([this, which](const FakeRequest &, FakeResponse &r) { finish(which, r); });
  }
}

// --- control ------------------------------------------------------------------------------

void LocalWorld::installControl() {
  // A fallback instead of routes: the paths are told apart in controlAnswer(), which also answers
  // the unknown ones.
  control_.setFallback([this](const FakeRequest &r) { return controlAnswer(r); });
}

// Lets another process drive the world by plain requests, with the parameters in the query even
// for a POST. Apart from /fault the method is not checked, so the commands can be given from a
// browser's address line.
FakeResponse LocalWorld::controlAnswer(const FakeRequest &request) {
  const QUrlQuery &q = request.query;
  const auto value = [&](const char *key) {
    return q.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
  };
  if (request.path == QLatin1String("/state"))
    return FakeResponse::json(bytes(addresses()));
  if (request.path == QLatin1String("/mails")) {
    // The auth service's mails, each with the link the confirmation mail holds.
    Json list = Json::array();
    for (const FakeMail &mail : backend_.mails()) {
      Json entry = {{"kind", s(mail.kind)}, {"email", s(mail.email)}};
      if (!mail.link.isEmpty())
        entry["link"] = s(mail.link.toString(QUrl::FullyEncoded));
      list.push_back(entry);
    }
    return FakeResponse::json(bytes(list));
  }
  if (request.path == QLatin1String("/fault")) {
    if (request.method != "POST")
      return FakeResponse::json(R"({"error":"use POST"})", 405);
    const QString name = value("service");
    // A fault starts empty and the mode fills in one part of it, so a delay has no status and a
    // status has no cut. Numbers that cannot be read become 0.
    WorldFault fault;
    const QString mode = value("mode");
    if (mode == QLatin1String("500"))
      fault.status = 500;
    else if (mode == QLatin1String("429")) {
      fault.status = 429;
      fault.retryAfterSeconds =
          q.hasQueryItem(QStringLiteral("retryAfter")) ? value("retryAfter").toInt() : 1;
    } else if (mode == QLatin1String("cut"))
      fault.cutBodyAt = q.hasQueryItem(QStringLiteral("at")) ? value("at").toInt() : 16;
    else if (mode == QLatin1String("delay"))
      fault.delayMs = value("ms").toInt();
    else if (mode == QLatin1String("hold"))
      fault.hold = true;
    else if (mode == QLatin1String("status"))
      fault.status = value("status").toInt();
    else
      return FakeResponse::json(R"({"error":"mode is one of 500, 429, cut, delay, hold, status"})", 400);
    if (q.hasQueryItem(QStringLiteral("count")))
      fault.remaining = value("count").toInt();
    // "get, post" becomes GET and POST: the parts are trimmed and raised, as gate() compares them
    // with the request's method exactly. No parameter leaves the list empty, which means any
    // method.
    for (const QString &method : value("methods").split(u',', Qt::SkipEmptyParts))
      fault.methods << method.trimmed().toUpper().toLatin1();
    const QStringList names = name == QLatin1String("all")
                                  ? QStringList{QStringLiteral("backend"), QStringLiteral("google"),
                                                QStringLiteral("microsoft"), QStringLiteral("slack")}
                                  : QStringList{name};
    // A single unknown name is refused before anything is set, and the names behind "all" are
    // known, so a 400 leaves the faults as they were.
    for (const QString &each : names) {
      const std::optional<WorldService> service = serviceNamed(each);
      if (!service)
        return FakeResponse::json(R"({"error":"service is one of backend, google, microsoft, slack, all"})",
                                  400);
      setFault(*service, fault);
    }
    return FakeResponse::json(R"({"ok":true})");
  }
  if (request.path == QLatin1String("/traffic")) {
    // What each service was asked and how many answers went out, held ones
    // only once released: a start drawn from its cache asks and gets nothing.
    Json asked = Json::object();
    for (WorldService each : kServices)
      asked[s(serviceName(each))] = serverOf(each).requestsSeen();
    return FakeResponse::json(bytes(Json{{"requests", asked}, {"answersWritten", answersWritten()}}));
  }
  if (request.path == QLatin1String("/clear")) {
    clearFaults();
    return FakeResponse::json(R"({"ok":true})");
  }
  if (request.path == QLatin1String("/expire")) {
    const QString name = value("service");
    // Tokens of one service or of the lot; an unknown name changes nothing. Naming slack succeeds
    // and has no effect, as expireTokens() passes it over.
    if (name.isEmpty() || name == QLatin1String("all"))
      expireTokens();
    else if (const std::optional<WorldService> service = serviceNamed(name))
      expireTokens(service);
    else
      return FakeResponse::json(R"({"error":"unknown service"})", 400);
    return FakeResponse::json(R"({"ok":true})");
  }
  if (request.path == QLatin1String("/live")) {
    // Anything but "0" switches the changes on, including a request without the parameter.
    setLive(value("on") != QLatin1String("0"));
    return FakeResponse::json(R"({"ok":true})");
  }
  if (request.path == QLatin1String("/step")) {
    // Takes one step now, whether the timer runs or not. The steps follow the same counter, so
    // four calls go once through the kinds of change.
    liveStep();
    return FakeResponse::json(R"({"ok":true})");
  }
  if (request.path == QLatin1String("/drop-realtime")) {
    backend_.realtime().dropConnections();
    return FakeResponse::json(R"({"ok":true})");
  }
  return FakeResponse::json(R"({"error":"unknown control path"})", 404);
}

// --- addresses and the deployment ---------------------------------------------------------

Json LocalWorld::addresses() const {
  const auto str = [](const QUrl &u) { return s(u.toString()); };
  Json out = Json::object();
  // What a caller outside needs to find and sign in to the world: the addresses, the account and
  // the seed. Ports are read from the running servers, so this is asked after construction.
  out["control"] = str(control_.url());
  out["backend"] = str(backend_.url());
  out["backendRealtime"] = str(backend_.realtimeUrl());
  out["anonKey"] = s(backend_.anonKey());
  out["google"] = str(google_.url());
  out["microsoft"] = str(microsoft_.url());
  out["slack"] = str(const_cast<FakeSlack &>(slack_).server().url());
  out["slackRelay"] = str(relay_.url());
  out["userEmail"] = userEmail;
  out["userPassword"] = userPassword;
  out["gmailAddress"] = gmailAddress;
  out["outlookAddress"] = outlookAddress;
  out["slackTeam"] = slackTeam;
  out["seed"] = options_.seed;
  out["live"] = live_.isActive();
  return out;
}

// Starts from the shipped configuration and replaces the entries that would lead to real services.
// Other settings stay as shipped, so the app runs with its ordinary ones.
Json LocalWorld::deploymentConfig(const Json &shipped) const {
  Json config = shipped;
  const auto url = [](const QUrl &u, const QString &path = QString()) {
    QUrl out = u;
    // setPath() replaces the whole path. Without a path given, the address has none, not even "/",
    // so a client that appends "/v1/..." does not get two slashes.
    out.setPath(path);
    return s(out.toString());
  };
  // server() cannot be called on a constant FakeSlack, and this method only reads the address from
  // it.
  FakeSlack &slack = const_cast<FakeSlack &>(slack_);
  config["supabaseUrl"] = url(backend_.url());
  config["supabaseAnonKey"] = s(backend_.anonKey());
  config["supabaseRealtimeUrl"] = s(backend_.realtimeUrl().toString());
  config["googleAuthorizeUrl"] = url(google_.url(), QStringLiteral("/o/oauth2/v2/auth"));
  config["googleTokenUrl"] = url(google_.url(), QStringLiteral("/token"));
  config["gmailApiUrl"] = url(google_.url());
  config["googleCalendarApiUrl"] = url(google_.url());
  config["googlePeopleApiUrl"] = url(google_.url());
  config["microsoftLoginUrl"] = url(microsoft_.url());
  config["microsoftGraphUrl"] = url(microsoft_.url());
  config["slackAuthorizeUrl"] = url(slack.server().url(), QStringLiteral("/oauth/v2/authorize"));
  config["slackApiUrl"] = url(slack.server().url(), QStringLiteral("/api"));
  config["slackFilesUrl"] = url(slack.server().url());
  config["slackRelayUrl"] = url(relay_.url());
  // The push paths the services would call: the world plays them itself.
  config["gmailWatchTopic"] = "projects/local-world/topics/gmail";
  // These two are the addresses Graph subscriptions will carry, and postGraphNotices() posts to
  // them. They name the functions that installBackend() registered.
  config["graphMailNotificationUrl"] = url(backend_.url(), QStringLiteral("/functions/v1/graph_mail"));
  config["graphCalendarNotificationUrl"] =
      url(backend_.url(), QStringLiteral("/functions/v1/graph_calendar"));
  config["googleCalendarWebhookUrl"] = url(backend_.url(), QStringLiteral("/functions/v1/google_calendar"));
  return config;
}

// Copies the assets to dir and writes the world's own configuration over the shipped one. The
// result is an empty string when it worked, or a message for the user; on a failure, files already
// copied stay.
QString LocalWorld::writeDeployment(const QString &assetSource, const QString &dir) const {
  const QDir source(assetSource);
  if (!source.exists(QStringLiteral("config/config.json")))
    return QStringLiteral("%1 holds no config/config.json").arg(assetSource);
  // Hidden files are included, and subfolders are walked; the relative path keeps each file in its
  // place below dir.
  QDirIterator it(assetSource, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString from = it.next();
    const QString to = dir + u'/' + source.relativeFilePath(from);
    QDir().mkpath(QFileInfo(to).path());
    // QFile::copy() does not overwrite, so the file of an earlier run has to go first. Files in
    // dir that the source does not have are left alone.
    QFile::remove(to);
    if (!QFile::copy(from, to))
      return QStringLiteral("could not copy %1 to %2").arg(from, to);
  }
  // Read from the source, not from the copy, so the shipped values are the starting point however
  // often this runs.
  QFile shipped(source.filePath(QStringLiteral("config/config.json")));
  if (!shipped.open(QIODevice::ReadOnly))
    return QStringLiteral("could not read %1").arg(shipped.fileName());
  const std::optional<Json> config = json::tryParse(shipped.readAll());
  if (!config || !config->is_object())
    return QStringLiteral("%1 is not a JSON object").arg(shipped.fileName());
  const QString target = dir + QStringLiteral("/config/config.json");
  // The copy has the permissions of its source, and a read-only one could not be opened for
  // writing. A new file gets ordinary ones.
  QFile::remove(target);
  QFile out(target);
  if (!out.open(QIODevice::WriteOnly))
    return QStringLiteral("could not write %1").arg(target);
  out.write(QByteArray::fromStdString(deploymentConfig(*config).dump(2)) + '\n');
  return QString();
}

// --- seeding and live mode ----------------------------------------------------------------

int LocalWorld::googleEventCount() const {
  // Counts what is stored: a series is one, each stored exception is one more, and deleted events
  // that are kept as "cancelled" count as well.
  int n = 0;
  for (const auto &[id, calendar] : googleCalendars_)
    n += int(calendar.events.size());
  return n;
}

int LocalWorld::graphEventCount() const {
  // Counted as for Google, except that a deleted single event is really gone here.
  int n = 0;
  for (const auto &[id, calendar] : graphCalendars_)
    n += int(calendar.events.size());
  return n;
}

void LocalWorld::seed() {
  // The seed number decides the content, so a world can be made again. The mailboxes are moved out
  // of the result; the calendars and events are taken from it next.
  WorldSeed seeded = makeWorldSeed(options_.seed, options_);
  gmail_.gmail[QString::fromLatin1(gmailAddress)] = std::move(seeded.gmail);
  graph_.graph[QString::fromLatin1(outlookAddress)] = std::move(seeded.outlook);
  // Calendars come before events: an event is put in place by operator[], which would make a
  // calendar without a resource if its own were not there yet.
  for (const auto &[id, resource] : seeded.googleCalendars.asKeyValueRange()) {
    Calendar c;
    c.resource = resource;
    googleCalendars_[id] = c;
  }
  for (Json event : seeded.googleEvents) {
    // "x-calendar" is the seed's own field that says where an event belongs. The guests are marked
    // now, against that calendar, so seeded events look like those written through the API.
    const QString calendarId = text(event, "x-calendar");
    markGoogleAttendees(event, calendarId);
    googleCalendars_[calendarId].events << event;
  }
  for (const auto &[id, resource] : seeded.graphCalendars.asKeyValueRange()) {
    Calendar c;
    c.resource = resource;
    graphCalendars_[id] = c;
  }
  for (const Json &event : seeded.graphEvents)
    graphCalendars_[text(event, "x-calendar")].events << event;
  // The workspace is registered under the token that gate() sends on, and the reference is filled
  // in place, first by the seed and then by the loop over its files.
  FakeSlackWorkspace &ws = slack_.addWorkspace(QString::fromLatin1(slackTeam), slackToken_);
  seeded.applySlack(ws);
  // Files are served by the world's Slack host, with the token.
  for (auto &[channel, messages] : ws.history)
    for (Json &message : messages)
      if (message.contains("files"))
        for (Json &file : message["files"])
          file["url_private"] = s(slack_.server().url(text(file, "url_private")).toString());
  Json tasks = Json::array();
  for (Json task : seeded.tasks) {
    // The seed cannot know the user's id, which the backend made up, so it is put in here. Without
    // it the tasks would belong to nobody and the app would not see them.
    task["owner_id"] = s(userId_);
    tasks.push_back(task);
  }
  backend_.seedRows(QStringLiteral("tasks"), tasks);
}

void LocalWorld::setLive(bool on) {
  // Switching on while it runs starts the interval again. The first change comes after one full
  // interval, not at once.
  if (on)
    live_.start();
  else
    live_.stop();
}

void LocalWorld::liveStep() {
  // The counter is raised first, so the steps begin with 1: a calendar change, then Slack, a task,
  // and mail at 4. It also goes into the texts, which makes each step's change a visible one.
  const int n = ++liveCounter_;
  switch (n % 4) {
  case 0:
    deliverMail();
    break;
  case 1: {
    // Another guest moves an event of the primary calendar.
    auto calendar = googleCalendars_.find(QString::fromLatin1(gmailAddress));
    if (calendar != googleCalendars_.end() && !calendar->second.events.isEmpty()) {
      // Walks through the events as the counter grows. What changes is the title alone; the times
      // stay.
      const Json &event = calendar->second.events[n % calendar->second.events.size()];
      guestRenamesGoogleEvent(text(event, "id"),
                              text(event, "summary").section(QStringLiteral(" (moved"), 0, 0) +
                                  QStringLiteral(" (moved by a guest %1)").arg(n));
    }
    // A guest moves a single event of the default Outlook calendar too.
    auto outlook = graphCalendars_.find(QStringLiteral("AAMkCalMain"));
    if (outlook != graphCalendars_.end()) {
      QList<Json> &events = outlook->second.events;
      // Series and exceptions are passed over, so a rename concerns one event. Positions are
      // collected instead of copies, and the counter picks among them.
      QList<int> singles;
      for (int i = 0; i < events.size(); ++i)
        if (text(events[i], "type") == QLatin1String("singleInstance"))
          singles << i;
      if (!singles.isEmpty()) {
        const Json &event = events[singles[n % singles.size()]];
        guestRenamesOutlookEvent(text(event, "id"),
                                 text(event, "subject").section(QStringLiteral(" (moved"), 0, 0) +
                                     QStringLiteral(" (moved by a guest %1)").arg(n));
      }
    }
    break;
  }
  case 2: {
    // A Slack message and a reaction, as the relay forwards Slack's events.
    FakeSlackWorkspace &ws = slack_.workspace(QString::fromLatin1(slackTeam));
    if (ws.conversations.empty())
      break;
    const QString channel = text(ws.conversations.front(), "id");
    // Post first, react second: the reaction is found by the ts the post returns. The two people
    // are other users than the signed-in one, as far as the ids given here go.
    const QString ts = postSlackMessage(channel, QStringLiteral("Live message %1 from the world").arg(n),
                                        QStringLiteral("U0ANNA"));
    reactToSlackMessage(channel, ts, QStringLiteral("eyes"), QStringLiteral("U0BEN"));
    break;
  }
  case 3: {
    // A task changed on another device: a row change on the tasks table.
    std::vector<BackendJson> tasks = backend_.rows(QStringLiteral("tasks"));
    if (tasks.empty())
      break;
    BackendJson before = tasks[n % tasks.size()];
    BackendJson after = before;
    QString title;
    try {
      title = Utils::decryptSaltedAes(text(before, "title"), options_.encryptionKey);
    } catch (const std::exception &) {
      title = QStringLiteral("Task");
    }
    title = title.section(QStringLiteral(" (edited"), 0, 0) + QStringLiteral(" (edited elsewhere %1)").arg(n);
    // Encrypted again with the same key, so the app can read the title as it reads its own. The
    // stored row is changed before the notice goes out; the other order would let a reader fetch
    // the old one.
    after["title"] = s(Utils::encryptSaltedAes(title, options_.encryptionKey));
    after["updated_at"] = s(nowIso());
    backend_.updateRowAsService(QStringLiteral("tasks"), after);
    backend_.publishChange(QStringLiteral("tasks"), FakeRealtime::Change::update, before, after);
    break;
  }
  }
}

QString LocalWorld::deliverMail() {
  // The same number goes to both mail makers, so the Gmail and the Outlook mail of one delivery
  // belong to one step.
  const int n = ++mailCounter_;
  const QString topic = QStringLiteral("realtime:") + userId_;
  // Told as Gmail's push notice is relayed: the history grows and the
  // user's channel hears the new history id.
  FakeGmailAccount &account = gmail_.gmail[QString::fromLatin1(gmailAddress)];
  Json message = worldLiveMail(options_.seed, n);
  // The hosted function keeps the mailbox's history id from the last
  // notice and tells that one: the app reads the history since it.
  const QString since = QString::number(account.historyId);
  account.historyId += 1;
  message["historyId"] = s(QString::number(account.historyId));
  account.messages << message;
  // The record names the message by its ids and labels alone. A client has to fetch the message
  // itself, which is why it was stored before the broadcast.
  Json added = {
      {"message",
       {{"id", message["id"]}, {"threadId", message["threadId"]}, {"labelIds", message["labelIds"]}}}};
  account.history << Json{{"id", s(QString::number(account.historyId))},
                          {"messages", Json::array({added["message"]})},
                          {"messagesAdded", Json::array({added})}};
  backend_.realtime().sendBroadcast(topic, QStringLiteral("gmail_changed"),
                                    {{"email", gmailAddress}, {"historyId", s(since)}});
  // And one in Outlook, told by Graph's change notice.
  const Json outlook = worldLiveOutlookMail(options_.seed, n);
  graph_.graph[QString::fromLatin1(outlookAddress)].messages << outlook;
  // Goes out as an HTTP post and comes back through the hosted function, so the Outlook notice
  // arrives later than the Gmail one and only if the app has subscribed to the messages.
  postGraphNotices(
      QString::fromLatin1(outlookAddress), QStringLiteral("me/messages"), QStringLiteral("created"),
      QStringLiteral("Users/world-user-id/Messages/") + text(outlook, "id"), text(outlook, "id"));
  // The subject of the Gmail message is returned, so a caller can wait for it to show up; header
  // names are compared without regard to case. A message without one gives an empty string.
  for (const Json &header : message["payload"]["headers"])
    if (text(header, "name").compare(QLatin1String("Subject"), Qt::CaseInsensitive) == 0)
      return text(header, "value");
  return QString();
}

// Changes an event of the primary calendar as another guest would and tells the app. False means
// that the calendar or the event is not there, and then nothing was sent.
bool LocalWorld::guestRenamesGoogleEvent(const QString &eventId, const QString &summary) {
  auto calendar = googleCalendars_.find(QString::fromLatin1(gmailAddress));
  if (calendar == googleCalendars_.end())
    return false;
  for (Json &event : calendar->second.events) {
    if (text(event, "id") != eventId)
      continue;
    // The same bookkeeping as a write through the API: new etag, next sequence, and the counter in
    // changedAt, without which an incremental list would not show the change. It has to be
    // complete before the notice sends the client to look.
    event["summary"] = s(summary);
    event["updated"] = s(nowIso());
    event["etag"] = s(QStringLiteral("\"%1\"").arg(++calendar->second.syncCounter));
    event["sequence"] = event.value("sequence", 0) + 1;
    calendar->second.changedAt[eventId] = calendar->second.syncCounter;
    // Google tells each watch channel on the calendar, with its token.
    for (const Json &channel : googleChannels_)
      if (text(channel, "resourceId") == QStringLiteral("res-") + QString::fromLatin1(gmailAddress))
        backend_.realtime().sendBroadcast(QStringLiteral("realtime:") + userId_,
                                          QStringLiteral("gcal_changed"),
                                          {{"calendarId", gmailAddress},
                                           {"channelId", channel.value("id", Json())},
                                           {"token", channel.value("token", Json())}});
    return true;
  }
  return false;
}

// The counterpart for the default Outlook calendar. There is no sequence and no incremental list
// to serve here: the changeKey shows that the event differs.
bool LocalWorld::guestRenamesOutlookEvent(const QString &eventId, const QString &subject) {
  auto calendar = graphCalendars_.find(QStringLiteral("AAMkCalMain"));
  if (calendar == graphCalendars_.end())
    return false;
  for (Json &event : calendar->second.events) {
    if (text(event, "id") != eventId)
      continue;
    event["subject"] = s(subject);
    event["lastModifiedDateTime"] = s(nowIso());
    // The stored event is finished before the notice is posted. The resource given below has to be
    // spelled as the app subscribed to it, apart from case.
    event["changeKey"] = s(QString::number(++calendar->second.syncCounter));
    // Graph tells each subscription on the calendar's events.
    postGraphNotices(QString::fromLatin1(outlookAddress), QStringLiteral("me/calendars/AAMkCalMain/events"),
                     QStringLiteral("updated"), QStringLiteral("Users/world-user-id/Events/") + eventId,
                     eventId);
    return true;
  }
  return false;
}

// Adds a message from another user and relays it, and returns its ts, by which
// reactToSlackMessage() finds it again.
QString LocalWorld::postSlackMessage(const QString &channel, const QString &messageText,
                                     const QString &user) {
  FakeSlackWorkspace &ws = slack_.workspace(QString::fromLatin1(slackTeam));
  // Later than anything the conversation holds, as a new message is.
  qint64 seconds = worldSeconds();
  // If the newest post held is at 1700000005 and the clock says 1700000003, the new one gets
  // 1700000006. The seconds are compared as numbers, cut off before the dot.
  for (const Json &m : ws.history[channel])
    seconds = std::max(seconds, text(m, "ts").section(u'.', 0, 0).toLongLong() + 1);
  // The counter, padded to six digits, is the fraction, so ts has Slack's form, such as
  // "1700000006.000001", and stays unique.
  const QString ts = QStringLiteral("%1.%2").arg(seconds).arg(++slackCounter_, 6, 10, QLatin1Char('0'));
  Json message = fakeSlackMessage(ts, messageText, user);
  ws.history[channel].push_back(message);
  // The event sent out has the channel in it, which the stored message lacks, since the history is
  // already kept by channel. A copy keeps the two apart.
  Json event = message;
  event["type"] = "message";
  event["channel"] = s(channel);
  relaySlackEvent(event);
  return ts;
}

// Adds one user's reaction as Slack keeps it: one entry per name, with the users and their number.
// True means that the reaction stands, false that the message was not found.
bool LocalWorld::reactToSlackMessage(const QString &channel, const QString &ts, const QString &name,
                                     const QString &user) {
  FakeSlackWorkspace &ws = slack_.workspace(QString::fromLatin1(slackTeam));
  Json *message = nullptr;
  for (Json &m : ws.history[channel])
    if (text(m, "ts") == ts)
      message = &m;
  if (!message)
    return false;
  if (!message->contains("reactions") || !(*message)["reactions"].is_array())
    (*message)["reactions"] = Json::array();
  Json *given = nullptr;
  // Points into the message's own array, so the changes below are made in place and need no
  // writing back.
  for (Json &r : (*message)["reactions"])
    if (text(r, "name") == name)
      given = &r;
  if (!given) {
    (*message)["reactions"].push_back({{"name", s(name)}, {"users", Json::array()}, {"count", 0}});
    // Taken after the push, which may move the array's elements and with them anything pointed to
    // before.
    given = &(*message)["reactions"].back();
  }
  // A user counts once for a name. A repeated reaction is a success without a second event, so the
  // count stays right and the app is not told twice.
  for (const Json &u : (*given)["users"])
    if (u.is_string() && QString::fromStdString(u.get<std::string>()) == user)
      return true;
  (*given)["users"].push_back(s(user));
  (*given)["count"] = (*given)["users"].size();
  // The item names the message by channel and ts, as the event has no text of it. The event's own
  // time is that of the message, which is close enough for a reaction added at once.
  const Json reaction = {{"type", "reaction_added"},
                         {"user", s(user)},
                         {"reaction", s(name)},
                         {"item", {{"type", "message"}, {"channel", s(channel)}, {"ts", s(ts)}}},
                         {"event_ts", s(ts)}};
  relaySlackEvent(reaction);
  return true;
}

void LocalWorld::relaySlackEvent(const Json &event) {
  // As the relay hands on Slack's event envelope: the workspace beside it.
  backend_.realtime().sendBroadcast(
      QStringLiteral("realtime:") + userId_, QStringLiteral("slack_changed"),
      {{"teamId", slackTeam}, {"body", {{"event", event}, {"team_id", slackTeam}}}});
}

// Puts a single event into the primary Google or default Outlook calendar and returns its id. Any
// provider other than Google is handled as Microsoft. No notice is sent, so the app finds it when
// it next lists.
QString LocalWorld::addEvent(WorldService provider, const QString &summary, const QDateTime &start,
                             int minutes, const QString &zone) {
  // One counter serves both providers: "wgevadded1" can be followed by "AAMkWorldEvadded2". The
  // "added" part keeps these ids apart from those made for API writes.
  const QString id =
      QStringLiteral("%1added%2")
          .arg(provider == WorldService::google ? QStringLiteral("wgev") : QStringLiteral("AAMkWorldEv"))
          .arg(++addedEvents_);
  // Both ends are worked out in UTC, so the length is right across a change of the clocks: 60
  // minutes are 60 minutes, whatever the wall clock does in between.
  const QDateTime from = start.toUTC();
  const QDateTime to = from.addSecs(qint64(minutes) * 60);
  if (provider == WorldService::google) {
    Calendar &calendar = googleCalendars_[QString::fromLatin1(gmailAddress)];
    const QTimeZone in(zone.toUtf8());
    Json event = {
        {"kind", "calendar#event"},
        {"id", s(id)},
        {"status", "confirmed"},
        {"summary", s(summary)},
        {"created", s(nowIso())},
        {"updated", s(nowIso())},
        {"etag", s(QStringLiteral("\"%1\"").arg(++calendar.syncCounter))},
        {"iCalUID", s(id + QStringLiteral("@google.com"))},
        {"sequence", 0},
        {"x-calendar", gmailAddress},
        {"organizer", {{"email", gmailAddress}, {"self", true}}},
        {"creator", {{"email", gmailAddress}, {"self", true}}},
        {"start", {{"dateTime", s(from.toTimeZone(in).toString(Qt::ISODate))}, {"timeZone", s(zone)}}},
        {"end", {{"dateTime", s(to.toTimeZone(in).toString(Qt::ISODate))}, {"timeZone", s(zone)}}}};
    calendar.events << event;
    // Entered as changed, so an incremental list with an older token brings it. The number is the
    // one its etag was given above.
    calendar.changedAt[id] = calendar.syncCounter;
  } else {
    Calendar &calendar = graphCalendars_[QStringLiteral("AAMkCalMain")];
    // Graph's form, with seven fraction digits and no suffix: the time is kept in UTC, and the
    // zone asked for goes into the original-zone fields. Google's event above has the offset in
    // the time itself.
    const QString format = QStringLiteral("yyyy-MM-ddTHH:mm:ss.0000000");
    Json event = {{"id", s(id)},
                  {"x-calendar", "AAMkCalMain"},
                  {"subject", s(summary)},
                  {"bodyPreview", ""},
                  {"body", {{"contentType", "html"}, {"content", ""}}},
                  {"isAllDay", false},
                  {"isCancelled", false},
                  {"isOrganizer", true},
                  {"showAs", "busy"},
                  {"createdDateTime", s(nowIso())},
                  {"lastModifiedDateTime", s(nowIso())},
                  {"changeKey", s(QString::number(++calendar.syncCounter))},
                  {"organizer", {{"emailAddress", {{"name", "World User"}, {"address", outlookAddress}}}}},
                  {"start", {{"dateTime", s(from.toString(format))}, {"timeZone", "UTC"}}},
                  {"end", {{"dateTime", s(to.toString(format))}, {"timeZone", "UTC"}}},
                  {"originalStartTimeZone", s(zone)},
                  {"originalEndTimeZone", s(zone)},
                  {"type", "singleInstance"},
                  {"recurrence", nullptr},
                  {"attendees", Json::array()}};
    calendar.events << event;
  }
  return id;
}

QString LocalWorld::addDailySeries(WorldService provider, const QString &summary, const QDateTime &start,
                                   int minutes, int count, const QStringList &guests) {
  // The event is made as a single one first and then turned into a series where it lies, so ids,
  // stamps and the change entry come from one place.
  const QString id = addEvent(provider, summary, start, minutes);
  std::map<QString, Calendar> &calendars =
      provider == WorldService::google ? googleCalendars_ : graphCalendars_;
  for (auto &[calendarId, calendar] : calendars)
    for (Json &e : calendar.events) {
      if (text(e, "id") != id)
        continue;
      if (provider == WorldService::google) {
        // A count of 5 gives "RRULE:FREQ=DAILY;COUNT=5": five days with the first one included.
        e["recurrence"] = Json::array({s(QStringLiteral("RRULE:FREQ=DAILY;COUNT=%1").arg(count))});
        if (!guests.isEmpty()) {
          // The account is listed first, as a guest who has accepted, and marked as organizer and
          // self by the call below. The others have yet to answer.
          Json attendees = Json::array({{{"email", gmailAddress}, {"responseStatus", "accepted"}}});
          for (const QString &guest : guests)
            attendees.push_back({{"email", s(guest)}, {"responseStatus", "needsAction"}});
          e["attendees"] = attendees;
          markGoogleAttendees(e, calendarId);
        }
      } else {
        // The type is what the calendar view goes by; with "singleInstance" left in place the
        // recurrence would not be expanded.
        e["type"] = "seriesMaster";
        e["recurrence"] = {{"pattern", {{"type", "daily"}, {"interval", 1}, {"firstDayOfWeek", "sunday"}}},
                           {"range",
                            {{"type", "numbered"},
                             {"startDate", s(start.toUTC().date().toString(Qt::ISODate))},
                             {"numberOfOccurrences", count},
                             {"recurrenceTimeZone", "UTC"}}}};
        if (!guests.isEmpty()) {
          Json attendees = Json::array();
          // Guests only; the organizer has a field of its own in this form and is not repeated.
          // The time of an answer not yet given is Graph's zero date.
          for (const QString &guest : guests)
            attendees.push_back({{"type", "required"},
                                 {"status", {{"response", "none"}, {"time", "0001-01-01T00:00:00Z"}}},
                                 {"emailAddress", {{"name", s(guest)}, {"address", s(guest)}}}});
          e["attendees"] = attendees;
        }
      }
    }
  return id;
}

// Returns a copy of the stored event, in the provider's own form, so a test can check what the app
// wrote. Later changes do not show in it. Nothing is expanded: an occurrence is found once it has
// been stored as an exception.
std::optional<Json> LocalWorld::event(WorldService provider, const QString &id) const {
  const std::map<QString, Calendar> &calendars =
      provider == WorldService::google ? googleCalendars_ : graphCalendars_;
  for (const auto &[calendarId, calendar] : calendars)
    for (const Json &e : calendar.events)
      if (text(e, "id") == id)
        return std::optional<Json>(e);
  return std::nullopt;
}

// The stored events of a provider's calendars, one calendar after another. A series is one entry,
// and Google events that were deleted are among them, with the status "cancelled".
QList<Json> LocalWorld::events(WorldService provider) const {
  QList<Json> out;
  for (const auto &[calendarId, calendar] :
       provider == WorldService::google ? googleCalendars_ : graphCalendars_)
    out << calendar.events;
  return out;
}

} // namespace zarizo::test

#include "moc_local_world.cpp"
