/*
 * Reads and writes chat data through Slack's Web API and turns its JSON answers into the app's
 * message entities. A method picks the workspace's account with accountOf, builds its parameters,
 * and goes through call and send to the request proxy, which yields a SlackAnswer with the status,
 * body and parsed JSON. Tasks start running when they are created, so calls collected in a vector
 * overlap and joinAll gathers their answers in order. Read state also lives in backend tables:
 * fetchWorkspace compares them to decide what is unread, and setReadCursor writes there before it
 * marks Slack. Files need two steps in order, uploadFileToServer and then postFilesToChannel with
 * the file ids it gave. Member, group and emoji lookups repeat a rate-limited call, while message
 * pages report the limit to the caller.
 */
#include "features/message/infrastructure/slack_message_datasource.h"

#include "features/common/api/credentialed_http.h"
#include "features/common/errors/error_reporting.h"
#include "features/common/utils/picked_file.h"
#include "features/common/utils/toast_service.h"
#include "features/message/domain/entities/slack_time.h"
#include "platform/async/clock.h"
#include "platform/backend/backend_client.h"

#include <QHostAddress>
#include <QLoggingCategory>
#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QSet>
#include <QUrlQuery>

#include <algorithm>
#include <exception>

namespace zarizo {

// Every awaited call is first held in a named task: GCC 12 mishandles the
// temporaries of a full expression that suspends (arguments destroyed
// twice), so no co_await here has temporaries of its own.
namespace {
Q_LOGGING_CATEGORY(lcSlackSource, "zarizo.message.slack")

constexpr int kPageLimit = 40;
// Counts the first call too, so a request is repeated at most five times before its rate-limited
// answer goes back to the caller.
constexpr int kMaxBackoffCalls = 6;
// fetchMembers sends its lookups in groups of this size and starts the next group only when the
// whole group before it has finished, backoff waits included.
constexpr int kMembersInFlight = 4;

// A JSON text comes back without its quotes; any other value comes back as its JSON form, so the
// number 5 gives "5" and true gives "true".
QString textOf(const Json &value) {
  if (value.is_string())
    return QString::fromStdString(value.get<std::string>());
  return QString::fromStdString(value.dump());
}

// A missing key, a value of another type and a parent that is not an object all give nullopt, so
// callers can probe an answer without checking its shape first.
std::optional<QString> stringAt(const Json &object, const char *key) {
  if (!object.is_object())
    return std::nullopt;
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string())
    return std::nullopt;
  return QString::fromStdString(it->get<std::string>());
}

// JSON null counts as missing. The pointer refers into the given object, so it is valid only while
// that object lives and is not changed.
const Json *memberAt(const Json &object, const char *key) {
  if (!object.is_object())
    return nullptr;
  const auto it = object.find(key);
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

// Raises the error shared by the require helpers. The text names the Slack method and the key but
// not the value, so no message content gets into it.
[[noreturn]] void typeError(const QString &method, const char *key, const char *expected) {
  throw JsonFormatError(QStringLiteral("%1: \"%2\" is not %3")
                            .arg(method, QLatin1String(key), QLatin1String(expected))
                            .toStdString());
}

// A missing key and a null both arrive here as nullptr from memberAt and fail just like a wrong
// type; there is no default value.
bool requireBool(const Json &object, const QString &method, const char *key) {
  const Json *v = memberAt(object, key);
  if (!v || !v->is_boolean())
    typeError(method, key, "a boolean");
  return v->get<bool>();
}

QString requireString(const Json &object, const QString &method, const char *key) {
  const Json *v = memberAt(object, key);
  if (!v || !v->is_string())
    typeError(method, key, "a text");
  return QString::fromStdString(v->get<std::string>());
}

// A number written with a fraction is refused even when it is whole: 3 passes, 3.0 does not.
qint64 requireInt(const Json &object, const QString &method, const char *key) {
  const Json *v = memberAt(object, key);
  if (!v || !v->is_number_integer())
    typeError(method, key, "an integer");
  return v->get<qint64>();
}

// The reference points into the caller's JSON, so the answer it was read from has to outlive it.
const Json &requireObject(const Json &object, const QString &method, const char *key) {
  const Json *v = memberAt(object, key);
  if (!v || !v->is_object())
    typeError(method, key, "an object");
  return *v;
}

// An empty next_cursor comes back as an empty text, not as nullopt, so a caller that loops over
// pages has to test for both, as _fetchChannelData does.
std::optional<QString> nextCursorOf(const Json &answer) {
  const Json *meta = memberAt(answer, "response_metadata");
  if (!meta)
    return std::nullopt;
  return stringAt(*meta, "next_cursor");
}

bool errorIsRateLimited(const Json &answer) {
  return stringAt(answer, "error") == QStringLiteral("ratelimited");
}

// Message objects that do not read are dropped, as Slack adds kinds of
// messages over time.
QList<MessageEntity> readMessages(const Json *list, std::optional<QString> pageToken = std::nullopt) {
  QList<MessageEntity> out;
  if (!list || !list->is_array())
    return out;
  for (const Json &item : *list) {
    try {
      // The page token is stored with each message, which lets an inbox search result remember the
      // page that follows it; other callers leave it unset.
      out.append(MessageEntity(SlackMessageEntity::fromJson(item), pageToken));
    } catch (const std::exception &) {
    }
  }
  return out;
}

// Keeps the first message of each ts and the order of the list. Messages without a ts cannot be
// compared and all stay in.
QList<MessageEntity> withoutRepeatedTs(const QList<MessageEntity> &messages) {
  QList<MessageEntity> out;
  QSet<QString> seen;
  for (const MessageEntity &m : messages) {
    const QString ts = m.payload().ts.value_or(QString());
    if (m.payload().ts && seen.contains(ts))
      continue;
    seen.insert(ts);
    out.append(m);
  }
  return out;
}

// Starts nothing: the tasks run eagerly, this only joins them. Every task is
// waited for before the first error is raised, so none is left running.
template <class T> QCoro::Task<std::vector<T>> joinAll(std::vector<QCoro::Task<T>> tasks) {
  std::vector<T> out;
  out.reserve(tasks.size());
  // Results stand in the order of the tasks, and callers rely on that to pair answers[i] with
  // their i-th request. A failed task adds nothing, which would shift the later ones, but then the
  // error is raised and the list is not returned.
  std::exception_ptr failure;
  for (auto &task : tasks) {
    try {
      out.push_back(co_await std::move(task));
    } catch (...) {
      if (!failure)
        failure = std::current_exception();
    }
  }
  if (failure)
    std::rethrow_exception(failure);
  co_return out;
}

// Builds a report line from the method, the channel id, the HTTP status and Slack's error code,
// for example "conversations.history C1 status 200 error ratelimited". The body is kept out
// because it holds message texts.
QString feedbackAnswer(const QString &method, const QString &channelId, const SlackAnswer &answer) {
  const std::optional<QString> error = answer.json ? stringAt(*answer.json, "error") : std::nullopt;
  return method + QLatin1Char(' ') + channelId + QStringLiteral(" status ") + QString::number(answer.status) +
         (error ? QStringLiteral(" error ") + *error : QString());
}

bool isLoopback(const QUrl &url) {
  const QHostAddress host(url.host());
  return !host.isNull() && host.isLoopback();
}

// Gives the blocks as one JSON text, because the callers send the blocks argument as a string and
// not as a nested array. Null fields are removed from each block first. A message without blocks
// gives "[]", so callers ask hasBlocks before using it.
QString blocksText(const MessageEntity &message) {
  Json blocks = Json::array();
  for (const SlackMessageBlockEntity &block :
       message.payload().blocks.value_or(QList<SlackMessageBlockEntity>()))
    blocks.push_back(SlackMessageDatasource::recursiveRemoveNull(block.toJson()));
  return QString::fromUtf8(json::dump(blocks));
}

bool hasBlocks(const MessageEntity &message) {
  return message.payload().blocks && !message.payload().blocks->isEmpty();
}

// The day is taken in the time's own zone; the same instant can give another day when the
// QDateTime is in UTC instead of local time.
QString dayText(const QDateTime &time) {
  return time.date().toString(QStringLiteral("yyyy-MM-dd"));
}

// Slack's read-cursor form: seconds with exactly six decimals. A time holds
// milliseconds only: a cursor at a message is told with that message's ts.
// Without one (every conversation read at once, as of its last activity)
// the cursor stands at the end of that millisecond: a message at that time
// has a ts up to 999 microseconds past it, and a cursor at the
// millisecond's start would leave it unread in Slack.
QString markTs(const QDateTime &time) {
  // For 1700000000123 ms this makes 1700000000123999 microseconds, which prints as
  // "1700000000.123999". The remainder is padded to six digits: 5 ms past the second gives
  // ".005999", and without the padding it would read ".5999", a much later time.
  const qint64 micros = time.toMSecsSinceEpoch() * 1000 + 999;
  return QStringLiteral("%1.%2").arg(micros / 1'000'000).arg(micros % 1'000'000, 6, 10, QLatin1Char('0'));
}

// Logging macros name the function they are in, which GCC cannot compile
// inside a coroutine; the coroutines log through these.
void logWorkspaceFailure(const QString &teamId, const QString &text) {
  qCWarning(lcSlackSource) << "a workspace's lists did not load:" << teamId << text;
}
void logRelay(const QString &line) {
  qCDebug(lcSlackSource).noquote() << line;
}

// Stands for "no known activity": it is the starting value of a conversation's last message time
// until a backend row replaces it.
QDateTime epochLocal() {
  return QDateTime::fromMSecsSinceEpoch(0, Qt::LocalTime);
}

} // namespace

// Slack can tell of a limit in two ways, by HTTP status 429, where the body need not be JSON, or
// by the error code "ratelimited" in a JSON body. Either one is enough.
bool SlackAnswer::isRateLimited() const {
  return status == 429 || (json && json->is_object() && errorIsRateLimited(*json));
}

// For callers that cannot go on without a JSON object. A 429 without a JSON body passes through
// send, so it is here that such an answer fails when the caller has not looked at isRateLimited
// first.
const Json &SlackAnswer::object() const {
  if (!json || !json->is_object())
    throw JsonFormatError("the Slack answer is not a JSON object");
  return *json;
}

SlackMessageDatasource::SlackMessageDatasource(std::shared_ptr<const RequestProxy> proxy,
                                               SlackMessageDatasourceSettings settings)
    : proxy_(std::move(proxy)), settings_(std::move(settings)) {
  // A toast function in the settings replaces the default one; after this line the member is set,
  // and the lookups hand it to the backoff loop.
  if (!settings_.rateLimitToast)
    settings_.rateLimitToast = &Utils::showRateLimitedToast;
}

// A backend getter in the settings wins over the shared instance. The client is looked up on each
// use, so one started after this object was built is still found.
BackendClient &SlackMessageDatasource::backend() const {
  BackendClient *client = settings_.backend ? settings_.backend() : BackendClient::instance();
  if (!client)
    throw std::runtime_error("the backend client is not started");
  return *client;
}

// Takes the first Slack account whose team id matches. An account without a team id does not
// match, and finding none throws, so methods that start with this call fail before they send
// anything.
OAuthEntity SlackMessageDatasource::accountOf(const LocalPrefEntity &pref, const QString &teamId) {
  for (const OAuthEntity &account : pref.messengerOAuths.value_or(QList<OAuthEntity>()))
    if (account.type == OAuthType::slack && account.teamId() == teamId)
      return account;
  throw std::runtime_error("oAuth not exists");
}

// Search results carry no thread field that is used here, so the thread is read from the thread_ts
// query item of the message's link. A link without that item gives nullopt, meaning the message is
// not taken as a reply.
std::optional<QString> SlackMessageDatasource::threadTsOfPermalink(const QString &permalink) {
  const QUrl url(permalink);
  const QUrlQuery query(url);
  if (!query.hasQueryItem(QStringLiteral("thread_ts")))
    return std::nullopt;
  return query.queryItemValue(QStringLiteral("thread_ts"), QUrl::FullyDecoded);
}

// Works on a copy and leaves a value that is not an object as it is. An object emptied by the
// removal stays as an empty object: a list holding null and an object whose one field is null
// becomes a list with one empty object.
Json SlackMessageDatasource::recursiveRemoveNull(Json map) {
  if (!map.is_object())
    return map;
  Json out = Json::object();
  for (auto it = map.begin(); it != map.end(); ++it) {
    const Json &value = it.value();
    if (value.is_null())
      continue;
    if (value.is_object()) {
      out[it.key()] = recursiveRemoveNull(value);
    } else if (value.is_array()) {
      Json list = Json::array();
      for (const Json &element : value) {
        if (element.is_null())
          continue;
        // Only objects inside a list are cleaned further. A list placed directly in another list
        // is copied whole, its nulls included.
        list.push_back(element.is_object() ? recursiveRemoveNull(element) : element);
      }
      out[it.key()] = std::move(list);
    } else {
      out[it.key()] = value;
    }
  }
  return out;
}

// Runs the call again while Slack answers with a rate limit and returns the first other answer,
// whatever its status. When the last try is still limited, that answer is returned and nothing is
// thrown, so the caller has to cope with one that lacks the expected data. An exception from the
// call ends the loop at once.
QCoro::Task<SlackAnswer>
SlackMessageDatasource::_callWithSlackBackoff(std::function<QCoro::Task<SlackAnswer>()> call,
                                              std::function<void()> toast) {
  bool toastShown = false;
  for (int attempt = 0;; ++attempt) {
    // The function is called anew on each round because a task gives its result once; that is why
    // callers pass a closure and not a started task.
    auto awaited1 = call();
    SlackAnswer answer = co_await std::move(awaited1);
    if (!answer.isRateLimited())
      co_return answer;
    // The toast appears at most once for each request, however many rounds it takes. Several
    // requests of one batch can each show it.
    if (!toastShown && toast)
      toast();
    toastShown = true;
    // Checked before the delay, so no wait follows the last call.
    if (attempt + 1 >= kMaxBackoffCalls)
      co_return answer;
    // Slack's own Retry-After wins, and 3 becomes 3000 ms. Without it the wait doubles from 400
    // ms: 400, 800, 1600, 3200, 6400 over the five waits that six calls allow. The 8000 ms cap
    // would first apply to a sixth wait.
    const int waitMs =
        answer.retryAfterSeconds ? *answer.retryAfterSeconds * 1000 : std::min(400 << attempt, 8000);
    auto awaited2 = delay(waitMs);
    co_await std::move(awaited2);
  }
}

// The single way out to the proxy for both API calls and file uploads. HTTP error statuses are
// returned in the answer; exceptions stand for a missing proxy, a failed transport, or a body that
// should be JSON and is not. The parameters are taken by value because the coroutine still needs
// them after its caller has moved on.
QCoro::Task<SlackAnswer> SlackMessageDatasource::send(std::optional<OAuthEntity> account, QUrl url, Form form,
                                                      Json params, std::vector<UploadPart> uploads) {
  ProxyRequest request;
  request.url = url;
  request.provider = ApiProvider::slack;
  request.raw = true;
  switch (form) {
  case Form::get:
    request.method = "GET";
    request.headers.append({QByteArray("Content-Type"), QByteArray("application/x-www-form-urlencoded")});
    // Without parameters the body stays unset, unlike the JSON post below, which sets it even when
    // params is null.
    if (params.is_object() && !params.empty())
      request.body = params;
    break;
  case Form::postJson:
    request.method = "POST";
    request.headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
    request.body = params;
    break;
  case Form::multipart:
    request.method = "POST";
    request.headers.append({QByteArray("Content-type"), QByteArray("multipart/form-data")});
    request.uploads = std::move(uploads);
    break;
  }
  // Without an account neither the account key nor the authorization headers are set. The file
  // upload relies on this, as its target is not the API.
  if (account) {
    request.slackAccountKey = account->uniqueId();
    const auto headers = account->authorizationHeaders().value_or(QMap<QString, QString>());
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
      request.headers.append({it.key().toUtf8(), it.value().toUtf8()});
  }
  if (!proxy_)
    throw std::logic_error("the chat source has no request proxy");
  auto sending = proxy_->call(std::move(request));
  Result<ProxyAnswer> sent = co_await std::move(sending);
  // Covers requests that got no answer from the proxy. A refusal by Slack is a success at this
  // level and shows only in the status or the JSON.
  if (!sent)
    throw std::runtime_error(sent.failure().messageText().toStdString());
  SlackAnswer answer;
  answer.status = sent.value().status;
  answer.body = sent.value().body;
  answer.json = json::tryParse(answer.body);
  for (const auto &[name, value] : sent.value().headers) {
    // Header names are compared in lower case, since HTTP does not fix their case.
    if (name.toLower() != "retry-after")
      continue;
    bool ok = false;
    const int seconds = value.trimmed().toInt(&ok);
    // Only a plain, non-negative count of seconds is taken. Retry-After may also be a date by the
    // HTTP standard; that form fails toInt and leaves the backoff to its own waits.
    if (ok && seconds >= 0)
      answer.retryAfterSeconds = seconds;
  }
  // An upload's answer need not be JSON, and a 429 may have an empty body that the callers still
  // want to see as a rate limit. Anything else that does not parse is an error, and the message
  // gives the path without the query.
  if (form != Form::multipart && !answer.json && answer.status != 429)
    throw JsonFormatError(QStringLiteral("The answer of %1 is not JSON (HTTP %2)")
                              .arg(url.path())
                              .arg(answer.status)
                              .toStdString());
  co_return answer;
}

QCoro::Task<SlackAnswer> SlackMessageDatasource::call(OAuthEntity account, QString method, Form form,
                                                      Json params) {
  // Slack method names are the last part of the path, so "team.info" is appended to the configured
  // API address as "/team.info".
  return send(std::move(account), ProviderEndpoints::joined(settings_.slackApi, QLatin1Char('/') + method),
              form, std::move(params));
}

// ---- conversations, members, groups, emojis --------------------------------

QCoro::Task<QList<SlackMessageChannelEntity>> SlackMessageDatasource::_fetchChannelData(OAuthEntity account) {
  // Collects the conversations page by page until Slack gives no further cursor. A page that lacks
  // its list, or a conversation that does not read, fails the whole collection, so a partial list
  // is not taken for a complete one.
  QList<SlackMessageChannelEntity> out;
  std::optional<QString> cursor;
  QSet<QString> seen;
  const QString method = QStringLiteral("users.conversations");
  // A cursor Slack hands out twice would otherwise be followed for ever.
  for (int page = 0; page < 500; ++page) {
    Json params = Json::object();
    if (cursor)
      params["cursor"] = *cursor;
    params["types"] = "public_channel,private_channel,mpim,im";
    params["limit"] = "999";
    params["exclude_archived"] = "true";
    auto awaited3 = call(account, method, Form::get, params);
    const SlackAnswer answer = co_await std::move(awaited3);
    const Json &body = answer.object();
    const Json *channels = memberAt(body, "channels");
    if (!channels || !channels->is_array())
      typeError(method, "channels", "a list");
    for (const Json &c : *channels)
      out.append(SlackMessageChannelEntity::fromJson(c));
    // The object is required on the last page too; there its next_cursor is empty or missing,
    // which ends the loop below.
    const Json &meta = requireObject(body, method, "response_metadata");
    cursor = stringAt(meta, "next_cursor");
    // The cursor is checked after the page's conversations were added, so the last page is kept.
    if (!cursor || cursor->isEmpty() || seen.contains(*cursor))
      break;
    seen.insert(*cursor);
  }
  co_return out;
}

QCoro::Task<MessageChannelFetchMap>
SlackMessageDatasource::fetchChannels(LocalPrefEntity pref, QString userId,
                                      std::optional<QList<MessageChannelEntity>> channels) {
  MessageChannelFetchMap out;
  std::exception_ptr firstFailure;
  int tried = 0;
  for (const OAuthEntity &account : pref.messengerOAuths.value_or(QList<OAuthEntity>())) {
    if (account.type != OAuthType::slack)
      continue;
    ++tried;
    // One workspace that fails must not take the others down with it: its
    // entry is missing, so the caller keeps what it holds for it.
    try {
      auto awaited4 = fetchWorkspace(account, userId, channels);
      MessageChannelFetchResultEntity result = co_await std::move(awaited4);
      // The map is keyed by team id. An account without one is stored under the empty text.
      out.insert(account.teamId().value_or(QString()), std::move(result));
    } catch (...) {
      if (!firstFailure)
        firstFailure = std::current_exception();
      logWorkspaceFailure(account.teamId().value_or(QString()), Utils::errorText(std::current_exception()));
    }
  }
  // An error is raised only when no workspace gave a result. With one of two loaded, the failure
  // is just logged; with no Slack account at all, the empty map is a normal answer.
  if (tried > 0 && out.isEmpty() && firstFailure)
    std::rethrow_exception(firstFailure);
  co_return out;
}

QCoro::Task<MessageChannelFetchResultEntity>
SlackMessageDatasource::fetchWorkspace(OAuthEntity account, QString userId,
                                       std::optional<QList<MessageChannelEntity>> channels) {
  const QString teamId = account.teamId().value_or(QString());
  // These calls and the conversation read below overlap. The answers are picked by position
  // further down, so the order of the pushes and the indexes 0 to 5 must change together.
  std::vector<QCoro::Task<SlackAnswer>> calls;
  calls.push_back(call(account, QStringLiteral("team.info"), Form::postJson));
  calls.push_back(call(account, QStringLiteral("emoji.list"), Form::get));
  // Only the first page of members is read. People beyond it who matter for a conversation's name
  // are fetched one by one later.
  calls.push_back(call(account, QStringLiteral("users.list"), Form::get,
                       Json{{"team_id", teamId.toStdString()}, {"limit", "200"}}));
  calls.push_back(
      call(account, QStringLiteral("usergroups.list"), Form::get, Json{{"include_users", "true"}}));
  calls.push_back(call(account, QStringLiteral("users.profile.get"), Form::get));
  calls.push_back(call(account, QStringLiteral("auth.test"), Form::postJson));
  auto channelRead = _fetchChannelData(account);
  std::exception_ptr failure;
  std::vector<SlackAnswer> answers;
  try {
    auto awaited5 = joinAll(std::move(calls));
    answers = co_await std::move(awaited5);
  } catch (...) {
    // The error is kept instead of leaving at once, because the conversation read is still running
    // and has to be awaited first. The first error is the one raised.
    failure = std::current_exception();
  }
  QList<SlackMessageChannelEntity> slackChannels;
  try {
    slackChannels = co_await std::move(channelRead);
  } catch (...) {
    if (!failure)
      failure = std::current_exception();
  }
  if (failure)
    std::rethrow_exception(failure);

  // object() throws on an answer that is not a JSON object, so one unusable answer of the six
  // fails the whole workspace. fetchChannels catches that and goes on with the next one.
  const Json &teamInfo = answers[0].object();
  const Json &emojiList = answers[1].object();
  const Json &usersList = answers[2].object();
  const Json &groupsList = answers[3].object();
  const Json &profile = answers[4].object();
  const Json &authTest = answers[5].object();

  const Json *teamJson = memberAt(teamInfo, "team");
  if (!teamJson || !teamJson->is_object())
    throw std::runtime_error("team.info gave no workspace record");
  MessageTeamEntity team;
  team.slackTeam = *teamJson;

  QList<MessageEmojiEntity> emojis;
  if (const Json *emoji = memberAt(emojiList, "emoji"); emoji && emoji->is_object()) {
    for (auto it = emoji->begin(); it != emoji->end(); ++it) {
      // Stricter than fetchEmojis, which skips such an entry: here one wrong value fails the
      // workspace's load.
      if (!it.value().is_string())
        typeError(QStringLiteral("emoji.list"), "emoji", "a map of texts");
      emojis.append(
          MessageEmojiEntity(SlackMessagEmojiEntity{QString::fromStdString(it.key()), textOf(it.value())}));
    }
  }

  QList<MessageMemberEntity> members;
  if (const Json *list = memberAt(usersList, "members"); list && list->is_array()) {
    for (const Json &m : *list) {
      SlackMessageMemberEntity member = SlackMessageMemberEntity::fromJson(m);
      // Guests are left out of the member list. One who is a direct message partner still comes in
      // later, because fetchMembers does not apply this filter.
      if (member.isRestricted.value_or(false) || member.isUltraRestricted.value_or(false))
        continue;
      members.append(MessageMemberEntity(std::move(member)));
    }
  }

  QList<MessageGroupEntity> groups;
  if (const Json *list = memberAt(groupsList, "usergroups"); list && list->is_array())
    for (const Json &g : *list)
      groups.append(MessageGroupEntity(SlackMessageGroupEntity::fromJson(g)));

  // The user's own record is put together from two answers: id and name from auth.test, the
  // profile from users.profile.get. A missing profile is accepted; a missing id is not, since each
  // mapped conversation carries it as the user's own id.
  SlackMessageMemberEntity meRecord;
  meRecord.id = stringAt(authTest, "user_id");
  meRecord.name = stringAt(authTest, "user");
  if (const Json *p = memberAt(profile, "profile"); p && p->is_object())
    meRecord.profile = SlackMessageMemberProfileEntity::fromJson(*p);
  if (!meRecord.id)
    throw std::runtime_error("auth.test gave no user id");
  const MessageMemberEntity me(meRecord);

  // Read state lives in the backend rows shared by the user's devices.
  std::vector<FilterValue> ids;
  for (const SlackMessageChannelEntity &c : slackChannels)
    if (c.id)
      ids.emplace_back(*c.id);
  QList<MessageUnreadEntity> unreadRows;
  QList<MessageChannelLastEntity> lastRows;
  // With no conversations there is nothing to ask for, and both row lists stay empty.
  if (!ids.empty()) {
    auto unreadQuery = backend().from(QStringLiteral("message_unread"));
    unreadQuery.select()
        .eq(QStringLiteral("user_id"), userId)
        .in(QStringLiteral("channel_id"), ids)
        .eq(QStringLiteral("team_id"), teamId);
    auto lastQuery = backend().from(QStringLiteral("message_channel_last"));
    lastQuery.select().in(QStringLiteral("channel_id"), ids).eq(QStringLiteral("team_id"), teamId);
    // Both queries are started before either is awaited, and both are awaited before either result
    // is checked, so an error in the first does not leave the second running.
    auto unreadRead = unreadQuery.execute();
    auto lastRead = lastQuery.execute();
    auto unreadAnswer = co_await std::move(unreadRead);
    auto lastAnswer = co_await std::move(lastRead);
    if (!unreadAnswer)
      throw std::runtime_error(unreadAnswer.error().toString().toStdString());
    if (!lastAnswer)
      throw std::runtime_error(lastAnswer.error().toString().toStdString());
    for (const auto &row : unreadAnswer.value())
      unreadRows.append(MessageUnreadEntity::fromJson(row));
    for (const auto &row : lastAnswer.value())
      lastRows.append(MessageChannelLastEntity::fromJson(row));
  }

  // Kept conversations, in Slack's order.
  QList<SlackMessageChannelEntity> kept;
  // Direct messages stay unless the partner is deleted, group DMs only while open and not
  // archived, other conversations unless archived. A missing flag counts as false, so a group DM
  // without an open flag is dropped.
  for (const SlackMessageChannelEntity &c : slackChannels) {
    if (c.isIm.value_or(false)) {
      if (!c.isUserDeleted.value_or(false))
        kept.append(c);
    } else if (c.isMpim.value_or(false)) {
      if (c.isOpen.value_or(false) && !c.isArchived.value_or(false))
        kept.append(c);
    } else if (!c.isArchived.value_or(false)) {
      kept.append(c);
    }
  }

  auto mpimUserNames = [](const SlackMessageChannelEntity &c) {
    const QString name = c.name.value_or(QString());
    if (name.size() < 7)
      throw std::runtime_error("a group direct message's name is too short");
    // Cuts five characters in front and two at the end: "mpdm-alice--bob-1" has 17, so mid(5, 10)
    // gives "alice--bob" and then "alice" and "bob". A shorter name than 7 would make the length
    // negative, which mid reads as "to the end", hence the check above.
    QStringList parts = name.mid(5, name.size() - 7).split(QStringLiteral("--"), Qt::SkipEmptyParts);
    return parts;
  };
  // Searches the list as it is at the time of the call, so members added below are found too. The
  // pointer refers into that list and must not be kept across an append; the naming loop runs
  // after the last one.
  auto memberByName = [&members](const QString &userName) -> const MessageMemberEntity * {
    for (const MessageMemberEntity &m : members)
      if (m.payload().name == userName)
        return &m;
    return nullptr;
  };
  QSet<QString> knownIds;
  for (const MessageMemberEntity &m : members)
    if (m.payload().id)
      knownIds.insert(*m.payload().id);

  // Members outside the first page: partners of direct messages, and the
  // members of group DMs whose names name someone not loaded.
  QStringList missing;
  QStringList mpimIdsToLook;
  for (const SlackMessageChannelEntity &c : kept) {
    if (c.isIm.value_or(false) && c.user)
      missing.append(*c.user);
    if (c.isMpim.value_or(false) && c.id) {
      const QStringList names = mpimUserNames(c);
      // One unknown name is enough to look up the whole group, because the name gives no user id
      // to ask for; the ids come from conversations.members.
      if (std::any_of(names.begin(), names.end(), [&](const QString &n) { return !memberByName(n); }))
        mpimIdsToLook.append(*c.id);
    }
  }
  if (!mpimIdsToLook.isEmpty()) {
    LocalPrefEntity onlyThis;
    onlyThis.messengerOAuths = QList<OAuthEntity>{account};
    auto awaited6 = fetchMemberIdsFromMpimIds(mpimIdsToLook, onlyThis, teamId);
    missing += co_await std::move(awaited6);
  }
  missing.removeDuplicates();
  // The group lookup returns members that are already loaded as well. Removing those and the
  // duplicates keeps the number of users.info calls down to the people really missing.
  missing.removeIf([&knownIds](const QString &id) { return knownIds.contains(id); });
  if (!missing.isEmpty()) {
    LocalPrefEntity onlyThis;
    onlyThis.messengerOAuths = QList<OAuthEntity>{account};
    auto awaited7 = fetchMembers(onlyThis, teamId, missing);
    members += co_await std::move(awaited7);
  }

  QList<MessageChannelEntity> mapped;
  for (const SlackMessageChannelEntity &c : kept) {
    const QString id = c.id.value_or(QString());
    // A conversation without a row keeps the epoch as its last activity.
    QDateTime lastAt = epochLocal();
    for (const MessageChannelLastEntity &row : lastRows)
      if (row.channelId == id) {
        lastAt = row.lastMessageCreatedAt;
        break;
      }
    // Without a read row the conversation counts as read up to its last activity, so it does not
    // show as unread. With last activity at 10:05 and a read row at 10:00 it does; equal times
    // mean read.
    QDateTime readAt = lastAt;
    for (const MessageUnreadEntity &row : unreadRows)
      if (row.channelId == id) {
        readAt = row.lastMessageUserReadAt;
        break;
      }
    const bool unread = readAt < lastAt;

    QString customName;
    if (c.isIm.value_or(false)) {
      for (const MessageMemberEntity &m : members)
        if (c.user && m.payload().id == c.user) {
          customName = m.displayName().value_or(QString());
          break;
        }
    } else if (c.isMpim.value_or(false)) {
      QStringList shown;
      for (const QString &part : mpimUserNames(c)) {
        const MessageMemberEntity *m = memberByName(part);
        // A member who could not be loaded is shown by the raw name part, so the title still lists
        // everybody: "Alice, @bob".
        shown.append(m ? m->displayName().value_or(QString()) : QLatin1Char('@') + part);
      }
      customName = shown.join(QStringLiteral(", "));
    } else {
      customName = c.name.value_or(QString());
    }

    SlackMessageChannelEntity payload = c;
    // Replaces Slack's own read fields with the state from the backend rows. The counts are only a
    // flag, 0 or 1, and not a number of messages.
    payload.lastRead = slackReadCursorText(readAt);
    payload.lastUpdated = lastAt;
    payload.unreadCount = unread ? 1 : 0;
    payload.unreadCountDisplay = unread ? 1 : 0;
    // A conversation without a name is dropped, such as a direct message whose partner's lookup
    // gave no user record.
    if (customName.isEmpty())
      continue;
    mapped.append(MessageChannelEntity(payload, team.id().value_or(teamId), *meRecord.id, customName));
  }
  Q_UNUSED(channels);

  MessageChannelFetchResultEntity result{mapped, members, groups, emojis, me, team};
  co_return result;
}

// Asks for all groups at once and returns their members as one list without duplicates, so the
// result no longer tells which group a person came from. An answer without a member list is
// skipped, and at most 15 members are asked for per group.
QCoro::Task<QStringList>
SlackMessageDatasource::fetchMemberIdsFromMpimIds(QStringList ids, LocalPrefEntity pref, QString teamId) {
  const OAuthEntity account = accountOf(pref, teamId);
  std::vector<QCoro::Task<SlackAnswer>> calls;
  for (const QString &id : ids)
    calls.push_back(call(account, QStringLiteral("conversations.members"), Form::get,
                         Json{{"channel", id.toStdString()}, {"limit", 15}}));
  auto awaited8 = joinAll(std::move(calls));
  const std::vector<SlackAnswer> answers = co_await std::move(awaited8);
  QStringList out;
  for (const SlackAnswer &answer : answers) {
    const Json *members = answer.json ? memberAt(*answer.json, "members") : nullptr;
    if (!members || !members->is_array())
      continue;
    for (const Json &m : *members)
      if (m.is_string() && !out.contains(textOf(m)))
        out.append(textOf(m));
  }
  co_return out;
}

QCoro::Task<QList<MessageMemberEntity>>
SlackMessageDatasource::fetchMembers(LocalPrefEntity pref, QString teamId, QStringList userIds) {
  const OAuthEntity account = accountOf(pref, teamId);
  std::vector<SlackAnswer> answers;
  // Ten ids go out as groups of 4, 4 and 2. The inner loop stops at the list's end, which handles
  // the shorter last group.
  for (int start = 0; start < userIds.size(); start += kMembersInFlight) {
    std::vector<QCoro::Task<SlackAnswer>> batch;
    for (int i = start; i < std::min<int>(start + kMembersInFlight, userIds.size()); ++i) {
      // Copied, and captured by value below, because the closure may be called again for a retry
      // long after this loop step is over.
      const QString id = userIds[i];
      batch.push_back(_callWithSlackBackoff(
          [this, account, id] {
            return call(account, QStringLiteral("users.info"), Form::get, Json{{"user", id.toStdString()}});
          },
          settings_.rateLimitToast));
    }
    auto awaited9 = joinAll(std::move(batch));
    std::vector<SlackAnswer> part = co_await std::move(awaited9);
    answers.insert(answers.end(), part.begin(), part.end());
  }
  QList<MessageMemberEntity> out;
  for (const SlackAnswer &answer : answers) {
    const Json *user = answer.json ? memberAt(*answer.json, "user") : nullptr;
    // An id Slack does not know, or one still rate limited after the last try, has no user record
    // and is skipped. The result can therefore be shorter than userIds and cannot be paired with
    // it by position.
    if (!user || !user->is_object())
      continue;
    out.append(MessageMemberEntity(SlackMessageMemberEntity::fromJson(*user)));
  }
  co_return out;
}

QCoro::Task<QList<MessageGroupEntity>> SlackMessageDatasource::fetchGroups(QStringList, LocalPrefEntity pref,
                                                                           QString teamId) {
  // The list of wanted ids is not used: all groups of the workspace are returned and the caller
  // has to pick. An answer without a group list, a lasting rate limit included, gives an empty
  // list and no error.
  const OAuthEntity account = accountOf(pref, teamId);
  // Closures stay out of the awaited expression: GCC destroys such
  // temporaries twice in a coroutine.
  const std::function<QCoro::Task<SlackAnswer>()> once = [this, account] {
    return call(account, QStringLiteral("usergroups.list"), Form::get, Json{{"include_users", "true"}});
  };
  auto awaited10 = _callWithSlackBackoff(once, settings_.rateLimitToast);
  const SlackAnswer answer = co_await std::move(awaited10);
  QList<MessageGroupEntity> out;
  const Json *list = answer.json ? memberAt(*answer.json, "usergroups") : nullptr;
  if (!list || !list->is_array())
    co_return out;
  for (const Json &g : *list) {
    // One group that does not read is left out and the rest stay, unlike in fetchWorkspace, where
    // it fails the load.
    try {
      out.append(MessageGroupEntity(SlackMessageGroupEntity::fromJson(g)));
    } catch (const std::exception &) {
    }
  }
  co_return out;
}

QCoro::Task<QList<MessageEmojiEntity>> SlackMessageDatasource::fetchEmojis(QStringList, LocalPrefEntity pref,
                                                                           QString teamId) {
  // Like fetchGroups, this returns the workspace's whole set and ignores the requested names.
  const OAuthEntity account = accountOf(pref, teamId);
  const std::function<QCoro::Task<SlackAnswer>()> once = [this, account] {
    return call(account, QStringLiteral("emoji.list"), Form::get);
  };
  auto awaited11 = _callWithSlackBackoff(once, settings_.rateLimitToast);
  const SlackAnswer answer = co_await std::move(awaited11);
  QList<MessageEmojiEntity> out;
  const Json *emoji = answer.json ? memberAt(*answer.json, "emoji") : nullptr;
  if (!emoji || !emoji->is_object())
    co_return out;
  for (auto it = emoji->begin(); it != emoji->end(); ++it)
    if (it.value().is_string())
      out.append(
          MessageEmojiEntity(SlackMessagEmojiEntity{QString::fromStdString(it.key()), textOf(it.value())}));
  co_return out;
}

// ---- pages -------------------------------------------------------------------

QCoro::Task<MessageFetchResultEntity> SlackMessageDatasource::fetchMessages(MessageChannelEntity channel,
                                                                            std::optional<QString> cursor,
                                                                            LocalPrefEntity pref,
                                                                            std::optional<QString> targetId) {
  const OAuthEntity account = accountOf(pref, channel.teamId());
  const QString channelId = channel.id();
  const QString method = QStringLiteral("conversations.history");
  // Names and message texts stay out of the reports: ids and codes only.
  Utils::reportAutoFeedback(QStringLiteral("slackMessageDatasource fetchMessages : ") + channelId);
  Json base = Json::object();
  base["channel"] = channelId.toStdString();
  base["limit"] = std::to_string(kPageLimit);
  base["include_all_metadata"] = true;

  MessageFetchResultEntity result;
  result.channel = channel;
  // Without a target this is ordinary paging by cursor. With one the cursor is ignored, and two
  // pages around the target are read instead.
  if (!targetId) {
    Json params = base;
    if (cursor)
      params["cursor"] = cursor->toStdString();
    auto awaited12 = call(account, method, Form::postJson, params);
    const SlackAnswer answer = co_await std::move(awaited12);
    Utils::reportAutoFeedback(QStringLiteral("slackMessageDatasource fetchMessages response : ") +
                              feedbackAnswer(method, channelId, answer));
    const bool limited = answer.isRateLimited();
    // A 429 without a JSON object is replaced by an empty object, so the check below can raise
    // SlackRateLimited instead of a format error. The conditional yields a temporary copy, which
    // the const reference keeps alive to the end of the block.
    const Json &body =
        limited && (!answer.json || !answer.json->is_object()) ? Json::object() : answer.object();
    // A limited answer that still carries has_more is used as a page with isRateLimited set; one
    // without it has nothing to show and is thrown.
    if (limited && !memberAt(body, "has_more"))
      throw SlackRateLimited(method);
    result.messages = readMessages(memberAt(body, "messages"));
    result.hasMore = requireBool(body, method, "has_more");
    result.nextCursor = nextCursorOf(body);
    result.isRateLimited = limited;
    result.hasRecent = false;
  } else {
    // The newer half starts at the target and includes it. The older half ends at the target and
    // does not ask for inclusion, so the target is expected from the newer half.
    Json newer = base;
    newer["oldest"] = targetId->toStdString();
    newer["inclusive"] = "true";
    Json older = base;
    older["latest"] = targetId->toStdString();
    std::vector<QCoro::Task<SlackAnswer>> calls;
    calls.push_back(call(account, method, Form::postJson, newer));
    calls.push_back(call(account, method, Form::postJson, older));
    auto awaited13 = joinAll(std::move(calls));
    const std::vector<SlackAnswer> answers = co_await std::move(awaited13);
    for (const SlackAnswer &a : answers)
      Utils::reportAutoFeedback(QStringLiteral("slackMessageDatasource fetchMessages response : ") +
                                feedbackAnswer(method, channelId, a));
    const bool limited = answers[0].isRateLimited() || answers[1].isRateLimited();
    // Both halves are needed: if either is limited and one of them lacks has_more, the whole read
    // fails instead of showing a page with a gap next to the target.
    if (limited && (!answers[0].json || !memberAt(*answers[0].json, "has_more") || !answers[1].json ||
                    !memberAt(*answers[1].json, "has_more")))
      throw SlackRateLimited(method);
    const Json &a = answers[0].object();
    const Json &b = answers[1].object();
    result.messages = readMessages(memberAt(a, "messages")) + readMessages(memberAt(b, "messages"));
    // The newer half's has_more means there are messages more recent than this page, the older
    // half's that there are earlier ones. The cursor comes from the older half, so paging on from
    // here goes back in time.
    result.hasRecent = requireBool(a, method, "has_more");
    result.hasMore = requireBool(b, method, "has_more");
    result.nextCursor = nextCursorOf(b);
    result.isRateLimited = limited;
  }
  // The two halves can overlap around the target; the first copy, from the newer half, is kept.
  result.messages = withoutRepeatedTs(result.messages);
  co_return result;
}

QCoro::Task<MessageFetchResultEntity> SlackMessageDatasource::fetchReplies(MessageChannelEntity channel,
                                                                           std::optional<QString> cursor,
                                                                           QString threadTs,
                                                                           LocalPrefEntity pref) {
  const OAuthEntity account = accountOf(pref, channel.teamId());
  const QString method = QStringLiteral("conversations.replies");
  Json params = Json::object();
  params["channel"] = channel.id().toStdString();
  params["ts"] = threadTs.toStdString();
  params["limit"] = std::to_string(kPageLimit);
  if (cursor)
    params["cursor"] = cursor->toStdString();
  auto awaited14 = call(account, method, Form::get, params);
  const SlackAnswer answer = co_await std::move(awaited14);
  MessageFetchResultEntity result;
  result.channel = channel;
  // The same rule as for channel pages: a limited answer is used when it still holds a page, and
  // otherwise raised as SlackRateLimited.
  if (answer.isRateLimited() && (!answer.json || !memberAt(*answer.json, "has_more")))
    throw SlackRateLimited(method);
  const Json &body = answer.object();
  result.messages = readMessages(memberAt(body, "messages"));
  result.hasMore = requireBool(body, method, "has_more");
  result.nextCursor = nextCursorOf(body);
  result.isRateLimited = answer.isRateLimited();
  co_return result;
}

QCoro::Task<std::optional<MessageEntity>>
SlackMessageDatasource::fetchMessageAt(MessageChannelEntity channel, QString ts,
                                       std::optional<QString> threadTs, LocalPrefEntity pref) {
  const OAuthEntity account = accountOf(pref, channel.teamId());
  // A thread's first message has a thread ts equal to its own ts and is read from the channel's
  // history. Only a real reply is looked for in the thread.
  const bool reply = threadTs && *threadTs != ts;
  const QString method =
      reply ? QStringLiteral("conversations.replies") : QStringLiteral("conversations.history");
  Json params = Json::object();
  params["channel"] = channel.id().toStdString();
  if (reply)
    params["ts"] = threadTs->toStdString();
  // Oldest and latest are the same ts, so the range is a single point; without inclusive the
  // message at that point would be left out.
  params["oldest"] = ts.toStdString();
  params["latest"] = ts.toStdString();
  params["inclusive"] = "true";
  params["limit"] = "1";
  auto asking = call(account, method, reply ? Form::get : Form::postJson, params);
  const SlackAnswer answer = co_await std::move(asking);
  const Json &body = answer.object();
  // Here "the message is gone" and "Slack refused" must stay apart: two known error codes give
  // nullopt, any other refusal throws, so a caller does not take a failed request for a deleted
  // message.
  if (!requireBool(body, method, "ok")) {
    const std::optional<QString> error = stringAt(body, "error");
    // A thread whose parent is gone has no replies left either.
    if (error == QStringLiteral("thread_not_found") || error == QStringLiteral("message_not_found"))
      co_return std::nullopt;
    throw std::runtime_error(
        (method + QStringLiteral(" refused: ") + error.value_or(QString())).toStdString());
  }
  // The ts is compared again because the answer may hold some other message; only an exact match
  // counts as found.
  for (const MessageEntity &m : readMessages(memberAt(body, "messages")))
    if (m.payload().ts == ts)
      co_return m;
  co_return std::nullopt;
}

QCoro::Task<MessageFetchResultEntity> SlackMessageDatasource::fetchMessageForInbox(
    QList<MessageChannelEntity> channels, std::optional<QDateTime> before,
    std::optional<QMap<QString, QString>> pageTokens, LocalPrefEntity pref, QString query,
    std::optional<QDateTime> after, UserEntity user) {
  const QString method = QStringLiteral("search.messages");
  QStringList teams;
  for (const MessageChannelEntity &c : channels)
    if (!teams.contains(c.teamId()))
      teams.append(c.teamId());

  MessageFetchResultEntity result;
  result.hasMore = false;
  bool limited = false;
  QMap<QString, std::optional<QString>> tokens;
  for (const QString &teamId : teams) {
    std::optional<OAuthEntity> account;
    try {
      account = accountOf(pref, teamId);
    } catch (const std::exception &) {
      // A conversation list may name a workspace that has no Slack account in the preferences; it
      // is skipped and the other workspaces are still searched.
      continue;
    }
    QString dates;
    // Slack's "after:" leaves out the day it names, so the day before is given: to include the
    // 10th the query says after the 9th.
    if (after)
      dates += QStringLiteral(" after:") + dayText(after->addDays(-1));
    if (before)
      dates += QStringLiteral(" before:") + dayText(*before);
    // The user's inbox filters are stored under the team id directly followed by the account's
    // email, so two accounts in one workspace have separate settings.
    const QString filterKey = teamId + account->email;
    const std::optional<MessageInboxFilterType> dmFilter =
        user.messageDmInboxFilterTypes && user.messageDmInboxFilterTypes->contains(filterKey)
            ? std::optional(user.messageDmInboxFilterTypes->value(filterKey))
            : std::nullopt;
    const std::optional<MessageInboxFilterType> channelFilter =
        user.messageChannelInboxFilterTypes && user.messageChannelInboxFilterTypes->contains(filterKey)
            ? std::optional(user.messageChannelInboxFilterTypes->value(filterKey))
            : std::nullopt;
    const MessageChannelEntity *first = nullptr;
    for (const MessageChannelEntity &c : channels)
      if (c.teamId() == teamId) {
        first = &c;
        break;
      }
    // The mention search needs the user's own id in this workspace, which is taken from any of its
    // conversations.
    if (!first || first->meId().isEmpty())
      continue;
    const QString me = QStringLiteral("<@") + first->meId() + QLatin1Char('>');
    // Only this workspace's channels: a channel of another workspace in the
    // query matches nothing here and only lengthens it.
    QStringList inChannels;
    for (const MessageChannelEntity &c : channels)
      if (c.teamId() == teamId && c.isChannel())
        inChannels.append(QStringLiteral("in:<#") + c.id() + QLatin1Char('>'));
    const QString ch = inChannels.join(QLatin1Char(' '));

    std::optional<QString> channelQuery;
    // A typed query overrides the inbox filters. An unset filter differs from none, so channels
    // are then searched for mentions of the user; only an explicit none turns the search off.
    if (!query.isEmpty())
      channelQuery = query + dates + QLatin1Char(' ') + ch + QStringLiteral(" -is:dm");
    else if (channelFilter != MessageInboxFilterType::none)
      channelQuery =
          me + QLatin1Char(' ') + dates + QLatin1Char(' ') + ch + QStringLiteral(" -from:me -is:dm");
    std::optional<QString> dmQuery;
    if (!query.isEmpty())
      dmQuery = query + dates + QLatin1Char(' ') + QStringLiteral(" is:dm");
    else if (dmFilter == MessageInboxFilterType::mentions)
      dmQuery = me + QLatin1Char(' ') + dates + QLatin1Char(' ') + QStringLiteral(" -from:me is:dm");
    else if (dmFilter != MessageInboxFilterType::none)
      dmQuery = dates + QLatin1Char(' ') + QStringLiteral("  -from:me is:dm");

    struct Search {
      QString key;
      QString text;
      std::optional<QString> page;
    };
    std::vector<Search> searches;
    auto plan = [&](const QString &key, const std::optional<QString> &text) {
      if (!text)
        return;
      // With page tokens this is a later page, and a search whose key is missing has no further
      // page and is not repeated. Without tokens the first page of each planned search is asked
      // for.
      if (pageTokens) {
        if (!pageTokens->contains(key))
          return;
        searches.push_back({key, *text, pageTokens->value(key)});
      } else {
        searches.push_back({key, *text, std::nullopt});
      }
    };
    // The prefixes keep the channel and direct message searches of one workspace apart. The same
    // keys go out in nextPageTokens, so they must stay the same between calls.
    plan(QStringLiteral("cm") + teamId, channelQuery);
    plan(QStringLiteral("dm") + teamId, dmQuery);

    std::vector<QCoro::Task<SlackAnswer>> calls;
    for (const Search &s : searches) {
      Json params = Json::object();
      params["query"] = s.text.toStdString();
      params["count"] = std::to_string(kPageLimit);
      if (s.page)
        params["page"] = s.page->toStdString();
      params["sort"] = "timestamp";
      calls.push_back(call(*account, method, Form::get, params));
    }
    auto awaited15 = joinAll(std::move(calls));
    const std::vector<SlackAnswer> answers = co_await std::move(awaited15);
    for (std::size_t i = 0; i < answers.size(); ++i) {
      const SlackAnswer &answer = answers[i];
      if (answer.isRateLimited()) {
        limited = true;
        // A limited search without results is passed over, while results of the other searches are
        // kept; isRateLimited tells the caller that the list may be incomplete.
        if (!answer.json || !memberAt(*answer.json, "messages"))
          continue;
      }
      const Json &body = answer.object();
      const Json &messages = requireObject(body, method, "messages");
      const Json &pagination = requireObject(messages, method, "pagination");
      const qint64 page = requireInt(pagination, method, "page");
      const qint64 pageCount = requireInt(pagination, method, "page_count");
      // Search pages are numbers, not cursors: page 2 of 5 gives "3", page 5 of 5 gives no token.
      const std::optional<QString> next =
          page < pageCount ? std::optional(QString::number(page + 1)) : std::nullopt;
      // answers and searches run in parallel, so the same index names the search this answer
      // belongs to.
      tokens.insert(searches[i].key, next);
      Json matches = Json::array();
      if (const Json *m = memberAt(messages, "matches"); m && m->is_array()) {
        for (const Json &match : *m) {
          if (!match.is_object())
            continue;
          // A search match is shaped differently from a history message, so a copy is adjusted
          // before it is read: the channel object becomes its id, and the thread, link and team
          // are filled in. An absent thread is set to null.
          Json copy = match;
          if (const Json *c = memberAt(match, "channel"); c && c->is_object())
            copy["channel"] = c->contains("id") ? (*c)["id"] : Json();
          const QString permalink = stringAt(match, "permalink").value_or(QString());
          const std::optional<QString> threadTs = threadTsOfPermalink(permalink);
          copy["thread_ts"] = threadTs ? Json(threadTs->toStdString()) : Json();
          copy["link"] = permalink.toStdString();
          copy["team"] = teamId.toStdString();
          matches.push_back(std::move(copy));
        }
      }
      result.messages += readMessages(&matches, next);
      if (next)
        result.nextCursor = next;
    }
  }
  result.isRateLimited = limited;
  // Each search's next page, so that the caller can ask for exactly those.
  result.nextPageTokens = tokens;
  co_return result;
}

// ---- writes ------------------------------------------------------------------

QCoro::Task<MessageEntity> SlackMessageDatasource::postMessage(MessageChannelEntity channel, bool isEdit,
                                                               MessageEntity message, LocalPrefEntity pref,
                                                               std::optional<QString> threadTs) {
  // Posts a new message or changes an existing one; the two differ in the method name and in the
  // ts that names the message to change.
  const OAuthEntity account = accountOf(pref, channel.teamId());
  Json body = Json::object();
  body["channel"] = channel.id().toStdString();
  if (hasBlocks(message))
    body["blocks"] = blocksText(message).toStdString();
  // The text is in Slack's escaped form already (the message builder
  // escapes &, < and >), so a typed "<!channel>" reaches Slack as text.
  if (message.payload().text)
    body["text"] = message.payload().text->toStdString();
  if (message.payload().attachments && !message.payload().attachments->isEmpty()) {
    Json list = Json::array();
    for (const SlackMessageAttachmentEntity &a : *message.payload().attachments)
      list.push_back(a.toJson());
    // The attachments go out as JSON text inside the JSON body, in the same way as the blocks.
    body["attachments"] = json::dump(list).toStdString();
  }
  if (isEdit)
    body["ts"] = message.payload().ts.value_or(QString()).toStdString();
  if (threadTs)
    body["thread_ts"] = threadTs->toStdString();
  const QString method = isEdit ? QStringLiteral("chat.update") : QStringLiteral("chat.postMessage");
  auto awaited16 = call(account, method, Form::postJson, body);
  const SlackAnswer answer = co_await std::move(awaited16);
  // A refused post has no message object, so it ends here as an exception. On success the entity
  // is built from what Slack stored, not from what was sent.
  const Json &posted = requireObject(answer.object(), method, "message");
  co_return MessageEntity(SlackMessageEntity::fromJson(posted));
}

QCoro::Task<std::optional<MessageUploadingTempFileEntity>>
SlackMessageDatasource::uploadFileToServer(PickedFile file, LocalPrefEntity pref, QString teamId) {
  // Uploading has three stages: Slack names an address and a file id, the bytes go to that
  // address, and postFilesToChannel later shares the id in a conversation. Until then the file is
  // in no channel.
  const OAuthEntity account = accountOf(pref, teamId);
  const QString method = QStringLiteral("files.getUploadURLExternal");
  Json ask = Json::object();
  ask["filename"] = file.name.toStdString();
  ask["length"] = std::to_string(file.size);
  auto awaited17 = call(account, method, Form::get, ask);
  const SlackAnswer answer = co_await std::move(awaited17);
  const QString uploadUrl = requireString(answer.object(), method, "upload_url");
  const QString fileId = requireString(answer.object(), method, "file_id");
  // The bytes go only to Slack's own file host, and the token and cookie
  // never go with them: the address came from an answer, not from us.
  const QUrl target(uploadUrl);
  if (!settings_.uploadHosts.allows(target))
    throw std::runtime_error("the upload address is not a Slack file host");

  auto awaited18 = Utils::compressOnlyVideoFileInMobile(file);
  PickedFile loaded = co_await std::move(awaited18);
  const QByteArray bytes = loaded.bytes.value_or(QByteArray());
  // The type is judged by name and content together. When only the generic default type comes out,
  // the part is sent as image/png.
  const QMimeType type = QMimeDatabase().mimeTypeForFileNameAndData(file.name, bytes);
  const QByteArray contentType =
      type.isValid() && !type.isDefault() ? type.name().toUtf8() : QByteArrayLiteral("image/png");
  std::vector<UploadPart> parts;
  parts.push_back(UploadPart{QStringLiteral("file"), file.name, contentType, bytes});
  auto awaited19 = send(std::nullopt, target, Form::multipart, Json(), std::move(parts));
  const SlackAnswer uploaded = co_await std::move(awaited19);
  // A refused upload gives nullopt, while a refused request for the address or a host that is not
  // allowed throws; callers have to handle both.
  if (uploaded.status != 200)
    co_return std::nullopt;
  MessageUploadingTempFileEntity entry;
  entry.file = file;
  entry.isUploading = false;
  entry.fileId = fileId;
  entry.isSuccess = true;
  co_return entry;
}

QCoro::Task<QList<MessageFileEntity>>
SlackMessageDatasource::postFilesToChannel(QString channelId, QList<MessageUploadingTempFileEntity> files,
                                           MessageEntity message, LocalPrefEntity pref, QString teamId,
                                           std::optional<QString> threadTs) {
  const OAuthEntity account = accountOf(pref, teamId);
  Json list = Json::array();
  for (const MessageUploadingTempFileEntity &f : files)
    if (f.isSuccess.value_or(false))
      list.push_back(
          Json{{"id", f.fileId.value_or(QString()).toStdString()}, {"title", f.file.name.toStdString()}});
  Json body = Json::object();
  body["channel_id"] = channelId.toStdString();
  if (hasBlocks(message))
    body["blocks"] = blocksText(message).toStdString();
  if (threadTs)
    body["thread_ts"] = threadTs->toStdString();
  // The text is sent as a comment only when there are no blocks, so the message is not given in
  // two forms at once.
  if (!hasBlocks(message) && message.payload().text && !message.payload().text->isEmpty())
    body["initial_comment"] = message.payload().text->toStdString();
  body["files"] = json::dump(list).toStdString();
  auto awaited20 = call(account, QStringLiteral("files.completeUploadExternal"), Form::postJson, body);
  const SlackAnswer answer = co_await std::move(awaited20);
  QList<MessageFileEntity> out;
  const Json *shared = memberAt(answer.object(), "files");
  // A refused share has no file list and gives an empty result, not an exception.
  if (!shared || !shared->is_array())
    co_return out;
  for (const Json &f : *shared) {
    try {
      out.append(MessageFileEntity(SlackMessageFileEntity::fromJson(f)));
    } catch (const std::exception &) {
    }
  }
  co_return out;
}

QCoro::Task<bool> SlackMessageDatasource::addReaction(QString channelId, QString name, QString ts,
                                                      LocalPrefEntity pref, QString teamId) {
  const OAuthEntity account = accountOf(pref, teamId);
  const QString method = QStringLiteral("reactions.add");
  Json body = Json::object();
  body["channel"] = channelId.toStdString();
  body["name"] = name.toStdString();
  body["timestamp"] = ts.toStdString();
  auto awaited21 = call(account, method, Form::postJson, body);
  const SlackAnswer answer = co_await std::move(awaited21);
  // A refusal by Slack, such as a reaction that is already there, gives false. An answer without a
  // boolean "ok" throws.
  co_return requireBool(answer.object(), method, "ok");
}

QCoro::Task<bool> SlackMessageDatasource::removeReaction(QString channelId, QString name, QString ts,
                                                         LocalPrefEntity pref, QString teamId) {
  const OAuthEntity account = accountOf(pref, teamId);
  const QString method = QStringLiteral("reactions.remove");
  Json body = Json::object();
  body["channel"] = channelId.toStdString();
  body["name"] = name.toStdString();
  body["timestamp"] = ts.toStdString();
  auto awaited22 = call(account, method, Form::postJson, body);
  const SlackAnswer answer = co_await std::move(awaited22);
  // The result follows the same rule as addReaction: false when Slack refuses, an exception when
  // the answer cannot be read.
  co_return requireBool(answer.object(), method, "ok");
}

QCoro::Task<bool> SlackMessageDatasource::deleteMessage(QString channelId, QString ts, LocalPrefEntity pref,
                                                        QString teamId) {
  const OAuthEntity account = accountOf(pref, teamId);
  const QString method = QStringLiteral("chat.delete");
  Json body = Json::object();
  body["channel"] = channelId.toStdString();
  body["ts"] = ts.toStdString();
  auto awaited23 = call(account, method, Form::postJson, body);
  const SlackAnswer answer = co_await std::move(awaited23);
  // False means Slack refused the deletion, so the message should still be taken as present.
  co_return requireBool(answer.object(), method, "ok");
}

QCoro::Task<void> SlackMessageDatasource::setReadCursor(QString channelId, QDateTime readAt,
                                                        std::optional<QDateTime> lastMessageAt,
                                                        LocalPrefEntity pref, QString teamId, QString userId,
                                                        std::optional<QString> readTs) {
  const OAuthEntity account = accountOf(pref, teamId);
  // The backend row takes the later of the two times. With reading at 10:00:00.100 and the last
  // message at 10:00:00.250 it stores .250, so the comparison in fetchWorkspace finds the
  // conversation read.
  const QDateTime cursor = lastMessageAt && *lastMessageAt > readAt ? *lastMessageAt : readAt;
  BackendJson row = BackendJson::object();
  // The id is made from user, team and channel, so each conversation has one row per user and a
  // later call replaces it.
  row["id"] = (userId + teamId + channelId).toStdString();
  row["user_id"] = userId.toStdString();
  row["channel_id"] = channelId.toStdString();
  row["team_id"] = teamId.toStdString();
  row["last_message_user_read_at"] = cursor.toUTC().toString(Qt::ISODateWithMs).toStdString();
  auto upsert = backend().from(QStringLiteral("message_unread"));
  upsert.upsert(row);
  auto writing = upsert.execute();
  auto written = co_await std::move(writing);
  // The backend is written first, and a failure there stops the method before Slack's own cursor
  // moves.
  if (!written)
    throw std::runtime_error(written.error().toString().toStdString());
  Json mark = Json::object();
  mark["channel"] = channelId.toStdString();
  // An exact message ts is preferred; otherwise the cursor is derived from readAt, not from the
  // later time stored in the row.
  mark["ts"] = (readTs ? *readTs : markTs(readAt)).toStdString();
  auto awaited24 = call(account, QStringLiteral("conversations.mark"), Form::postJson, mark);
  // Slack's answer is awaited but not inspected, so a refused mark is not reported. A transport
  // failure or an unreadable answer still throws from send.
  co_await std::move(awaited24);
}

// ---- workspaces --------------------------------------------------------------

QCoro::Task<void> SlackMessageDatasource::attachMessageChangeListener(LocalPrefEntity pref, UserEntity user) {
  for (const OAuthEntity &account : pref.messengerOAuths.value_or(QList<OAuthEntity>())) {
    // Accounts are connected one after the other, and the first failure throws, so later
    // workspaces are then not asked for.
    if (account.type != OAuthType::slack || account.isAppAuth())
      continue;
    const QUrl target = ProviderEndpoints::joined(settings_.relayUrl, QStringLiteral("/connect"));
    const bool secure = target.scheme() == QLatin1String("https");
    const bool loopback =
        settings_.relayAllowsLoopbackHttp && target.scheme() == QLatin1String("http") && isLoopback(target);
    // Checked before any credentials are put together. Plain http passes only if the settings
    // allow it and the host is a loopback address literal.
    if (settings_.relayUrl.isEmpty() || !(secure || loopback))
      throw std::runtime_error("Failed to request Slack RTM connection: the relay address is not https");
    // The relay gets the workspace's credentials, so it has to be able to
    // tell that the one asking is the user named in the body.
    const QString backendToken = backend().accessToken();
    if (backendToken.isEmpty())
      throw std::runtime_error("Failed to request Slack RTM connection: nobody is signed in");

    Json body = Json::object();
    body["userId"] = user.id.toStdString();
    const std::optional<QString> teamId = account.teamId();
    body["workspaceId"] = teamId ? Json(teamId->toStdString()) : Json();
    const auto headers = account.authorizationHeaders();
    if (headers) {
      Json map = Json::object();
      for (auto it = headers->cbegin(); it != headers->cend(); ++it)
        map[it.key().toStdString()] = it.value().toStdString();
      body["authorizationHeaders"] = std::move(map);
    } else {
      // Sent as null rather than left out, so the field is present in the body either way.
      body["authorizationHeaders"] = Json();
    }

    // A local manager is enough when none is configured: it lives in the coroutine's frame and is
    // destroyed only after the answer has been awaited.
    QNetworkAccessManager fallback;
    QNetworkAccessManager *network = settings_.network ? settings_.network : &fallback;
    QUrl origin = target;
    // Path and query are cleared so that the allowed host entry is just scheme, host and port of
    // the relay; the bearer token is bound to that origin.
    origin.setPath(QString());
    origin.setQuery(QString());
    CredentialedHttp http(network, CredentialHosts({origin}));
    QNetworkRequest request(target);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    auto sending =
        http.send(QByteArrayLiteral("POST"), request, json::dump(body), Credentials::bearer(backendToken));
    Result<HttpAnswer> sent = co_await std::move(sending);
    if (!sent)
      throw std::runtime_error("Failed to request Slack RTM connection: " +
                               sent.failure().messageText().toStdString());
    const int status = sent.value().status;
    const QString answerText = QString::fromUtf8(sent.value().body);
    if (status == 200) {
      logRelay(QStringLiteral("Relay connect requested: ") + answerText);
    } else if (status == 409) {
      logRelay(QStringLiteral("Relay already connected: ") + answerText);
    } else {
      logRelay(QStringLiteral("Relay connect failed: %1 %2").arg(status).arg(answerText));
      throw std::runtime_error("Failed to request Slack RTM connection");
    }
  }
}

QCoro::Task<std::optional<OAuthEntity>> SlackMessageDatasource::integrate() {
  // The sign-in itself is supplied through the settings. A failed sign-in, whatever its cause,
  // throws with the failure's text, and a success always holds an account.
  if (!settings_.connectSlack)
    throw std::runtime_error("no Slack sign-in flow is set up");
  auto awaited25 = settings_.connectSlack();
  Result<OAuthEntity> connected = co_await std::move(awaited25);
  if (!connected)
    throw std::runtime_error(connected.failure().messageText().toStdString());
  co_return std::optional<OAuthEntity>(std::move(connected).value());
}

} // namespace zarizo
