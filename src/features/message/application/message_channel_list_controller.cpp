/*
 * Holds the signed-in user's Slack channel lists by workspace and keeps them, and the cached
 * message pages, in step with what is loaded, read and received. A load shows the stored lists
 * first and Slack's answer after; both go through updateState, which sets the state, writes the
 * cache and reports the workspaces. Smaller changes copy the current map, edit the matching
 * channel and publish the copy. Edits to a cached message page wait in a queue per page, so those
 * that arrive while the page is being read share one write. Signed out, sample lists are shown and
 * the loading and editing operations return early.
 */
#include "features/message/application/message_channel_list_controller.h"

#include "features/auth/application/auth_controller.h"
#include "features/auth/domain/fake_user.h"
#include "features/auth/repository/auth_repository.h"
#include "features/common/sample/sample_state.h"
#include "features/message/application/message_list_controller.h"
#include "features/message/application/message_sample_data.h"
#include "features/message/infrastructure/db_message_datasource.h"
#include "features/notification/application/notification_controller.h"
#include "features/preference/application/local_pref_controller.h"
#include "features/preference/domain/fake_local_pref.h"
#include "platform/async/throttle.h"

#include <QSet>
#include <QTimer>

#include <algorithm>

namespace zarizo {

// Every awaited call is first held in a named task: GCC 12 mishandles the
// temporaries of a full expression that suspends.
namespace {

// Stands in for a missing read time in setChannelUpdated, so a channel without a read cursor turns
// unread on activity later than 1970.
QDateTime epochLocal() {
  return QDateTime::fromMSecsSinceEpoch(0, Qt::LocalTime);
}

std::optional<QDateTime> lastActivityOf(const MessageChannelEntity &c) {
  return c.slackChannel() ? c.slackChannel()->lastUpdated : std::nullopt;
}

// A channel without a Slack payload and one without a count both give 0, so callers can add to the
// result directly.
qint64 unreadOf(const MessageChannelEntity &c) {
  return c.slackChannel() ? c.slackChannel()->unreadCountDisplay.value_or(0) : 0;
}

// The caller drops the task and goes on, so the arguments are taken by value: the coroutine frame
// then owns them, and the repository, until the write ends, even if the controller is gone by
// then.
QCoro::Task<void> cacheLists(std::shared_ptr<MessageRepository> repository, MessageChannelMap channels,
                             MessageChannelListController::Lists lists,
                             QMap<QString, MessageTeamEntity> teams) {
  auto writing =
      repository->cacheChannels(std::move(channels), std::move(lists.emojis), std::move(lists.groups),
                                std::move(lists.members), std::move(teams));
  co_await std::move(writing);
}

// A free function with its own copies, because the debounced step that starts it does not wait for
// it and the controller may be destroyed before the answer comes.
QCoro::Task<void> recordReadCursor(std::shared_ptr<MessageRepository> repository, QString id, QDateTime time,
                                   std::optional<QDateTime> lastActivity, LocalPrefEntity pref,
                                   QString teamId, QString userId, std::optional<QString> readTs) {
  // The local mark stays whatever the backend or Slack answer; the next
  // load rebuilds the read state from the backend.
  auto recording =
      repository->setReadCursor(std::move(id), std::move(time), std::move(lastActivity), std::move(pref),
                                std::move(teamId), std::move(userId), std::move(readTs));
  co_await std::move(recording);
}

// The outcome is dropped on purpose: nothing in the lists depends on these rows having been
// stored.
QCoro::Task<void> storeInfos(std::shared_ptr<AuthRepository> repository, std::vector<Json> rows) {
  auto storing = repository->updateMessageInfos(std::move(rows));
  const Result<bool> stored = co_await std::move(storing);
  Q_UNUSED(stored);
}

QCoro::Task<void> tellLinkedTeams(std::shared_ptr<NotificationController> notifications,
                                  QMap<QString, QStringList> meIdsByTeam) {
  auto telling = notifications->updateLinkedSlackTeam(std::move(meIdsByTeam));
  co_await std::move(telling);
}

// Builds one row tying a member or group to a channel. The id joins kind, team, channel and member
// with dashes, so member U1 in channel C1 of team T1 gives "member-T1-C1-U1"; memberInfoRows
// removes duplicates by it. The channel must have a Slack payload, which is dereferenced here
// unchecked; the caller skips channels without one.
Json infoRow(const char *kind, const MessageChannelEntity &c, const QString &memberId,
             const std::optional<QString> &memberName, const std::optional<QString> &teamName,
             const QString &userId) {
  const QString channelId = c.slackChannel()->id.value_or(QString());
  Json row = Json::object();
  row["id"] = (QLatin1String(kind) + QLatin1Char('-') + c.teamId() + QLatin1Char('-') + channelId +
               QLatin1Char('-') + memberId)
                  .toStdString();
  row["team_id"] = c.teamId().toStdString();
  row["channel_id"] = channelId.toStdString();
  row["member_id"] = memberId.toStdString();
  // A missing member or team name goes through nullableTextJson, whereas a missing channel name is
  // stored as empty text.
  row["member_name"] = json::nullableTextJson(memberName);
  row["channel_name"] = c.customName().value_or(QString()).toStdString();
  row["team_name"] = json::nullableTextJson(teamName);
  row["is_channel"] = c.isChannel();
  row["is_dm"] = c.slackChannel()->isIm.value_or(false);
  row["user_id"] = userId.toStdString();
  return row;
}

} // namespace

// Fills in just the hooks that are not set, so a caller can replace one and keep the defaults for
// the rest. Running it twice is harmless: the second pass finds the hooks present and leaves them.
MessageChannelListEnv MessageChannelListEnv::withDefaults(MessageChannelListEnv env, ContainerRef container) {
  if (!env.user)
    env.user = [container]() -> UserEntity {
      if (container)
        if (auto auth = container.read(authControllerProvider))
          return auth->state();
      // Without a container or an auth controller the user is the fake one, so the hook can be
      // called in either case.
      return fakeUser();
    };
  if (!env.preferences)
    env.preferences = [container]() -> std::optional<LocalPrefEntity> {
      auto prefs = container.readIfExists(localPrefControllerProvider);
      // Copies the preferences out of the controller, so the caller's value stays valid when they
      // change later. No controller or no current value gives nullopt, on which load and the
      // channel edits stop early.
      if (const LocalPrefEntity *p = prefs ? prefs->current() : nullptr)
        return *p;
      return std::nullopt;
    };
  if (!env.linkedSlackTeams)
    env.linkedSlackTeams = [container](QMap<QString, QStringList> meIdsByTeam) {
      if (auto notifications = container.readIfExists(notificationControllerProvider))
        tellLinkedTeams(std::move(notifications), std::move(meIdsByTeam));
    };
  if (!env.storeMemberInfos)
    env.storeMemberInfos = [container](std::vector<Json> rows) {
      // Without a container there is nowhere to store the rows, and they are dropped.
      if (container)
        storeInfos(container.read(authRepositoryProvider), std::move(rows));
    };
  return env;
}

// Reads the sign-in once; the methods below test the stored flag instead of asking again. The
// hooks must be filled before that, because env_.user() is called at once.
MessageChannelListController::MessageChannelListController(std::shared_ptr<MessageRepository> repository,
                                                           MessageChannelListEnv env)
    : Notifier<MessageChannelListState>(MessageChannelListState::data({})),
      repository_(std::move(repository)), env_(MessageChannelListEnv::withDefaults(std::move(env))) {
  signedIn_ = env_.user().isSignedIn();
  // Signed out: the sample workspaces, which nothing ever changes or stores.
  if (!signedIn_) {
    teams_ = message_sample::sampleTeams();
    meMembers_ = message_sample::sampleMe();
    setState(MessageChannelListState::data(message_sample::sampleChannels()));
    for (const QList<MessageChannelEntity> &list : *state().valueOrNull())
      allChannels_.append(list);
  } else if (env_.loadAfterFirstFrame) {
    // The screens paint the empty lists first; a zero timer fires once the
    // events queued now, the first paint among them, are handled.
    std::shared_ptr<bool> alive = alive_;
    // The timer has no context object, so it fires even after the controller is destroyed. The
    // captured flag outlives the controller and is tested before this is used.
    QTimer::singleShot(0, [this, alive] {
      if (*alive)
        load();
    });
  }
}

// load, drainPageEdits, the first-frame timer and the debounced read cursor hold copies of this
// flag. They test it when they resume or fire, and leave without touching the members if it is
// false.
MessageChannelListController::~MessageChannelListController() {
  *alive_ = false;
}

// Returns a copy, so callers may edit the result freely; the state changes when they publish it. A
// state without a value gives an empty map.
MessageChannelMap MessageChannelListController::current() const {
  const MessageChannelMap *map = state().valueOrNull();
  return map ? *map : MessageChannelMap();
}

// Looks through the lists of the shown workspaces and returns a copy of the first channel with
// this Slack id. A channel without an id does not match.
std::optional<MessageChannelEntity> MessageChannelListController::find(const QString &id) const {
  const MessageChannelMap *map = state().valueOrNull();
  if (!map)
    return std::nullopt;
  for (const QList<MessageChannelEntity> &list : *map)
    for (const MessageChannelEntity &c : list)
      if (c.slackChannel() && c.slackChannel()->id == id)
        return c;
  return std::nullopt;
}

// Returns a copy of the current map with the edit applied to each channel that has the id, in
// whichever workspace list it sits. The state itself is left alone until the caller publishes the
// result; an unknown id gives an unchanged copy.
MessageChannelMap MessageChannelListController::replaced(
    const QString &id, const std::function<MessageChannelEntity(const MessageChannelEntity &)> &edit) const {
  MessageChannelMap next = current();
  for (auto it = next.begin(); it != next.end(); ++it)
    for (MessageChannelEntity &c : it.value())
      if (c.slackChannel() && c.slackChannel()->id == id)
        c = edit(c);
  return next;
}

// Runs in two steps: the stored lists are shown while Slack is asked, then Slack's answer takes
// their place. The result is nullopt when signed out, without preferences, after a failure, or
// when a newer load has started. Otherwise it holds just the workspaces that answered, which can
// be fewer than the lists shown.
QCoro::Task<std::optional<MessageChannelMap>> MessageChannelListController::load() {
  if (!signedIn_)
    co_return std::nullopt;
  const std::optional<LocalPrefEntity> pref = env_.preferences();
  if (!pref)
    co_return std::nullopt;
  const QString userId = env_.user().id;
  auto &success = messageChannelSuccessListener();
  auto &loading = messageChannelLoadingListener();
  // Both notifiers are shared by the whole process. Success has three values: unset while a load
  // is under way, then true or false once Slack's answer is in. The check after the local read
  // relies on this reset.
  success.setValue(std::nullopt);
  loading.setValue(true);
  auto alive = alive_;
  auto repository = repository_;
  // Loads are tagged: an answer of an earlier load that lands after a later
  // one started is dropped, so what is shown is always the newest start.
  const quint64 tag = ++loadTag_;

  // The last argument asks for the stored lists alone. A failure here is not reported; the load
  // goes on to ask Slack.
  auto readingLocal = repository->fetchChannels(*pref, userId, std::nullopt, true);
  const Result<MessageChannelFetchMap> stored = co_await std::move(readingLocal);
  if (!*alive)
    co_return std::nullopt;
  // Slack's answer of another load may have landed meanwhile: it wins.
  if (stored && tag == loadTag_ && !success.value() && loading.value() == true) {
    MessageChannelMap channels;
    QMap<QString, MessageMemberEntity> me;
    QMap<QString, MessageTeamEntity> teams;
    ByTeam<MessageMemberEntity> members;
    for (auto it = stored.value().cbegin(); it != stored.value().cend(); ++it) {
      QList<MessageChannelEntity> simple;
      for (const MessageChannelEntity &c : it.value().channels)
        simple.append(c.simplify());
      channels.insert(it.key(), simple);
      me.insert(it.key(), it.value().me);
      teams.insert(it.key(), it.value().team);
      // The own member is the one entry put in the member list here; the fuller list comes with
      // the remote answer.
      members.insert(it.key(), {it.value().me});
    }
    // The last value asks updateState to merge, so a workspace whose stored list is empty does not
    // wipe the channels already shown.
    updateState(channels, me, teams, Lists{members, std::nullopt, std::nullopt, true});
  }

  // Collected after the stored lists were shown, so the remote fetch is handed those channels as
  // well as the ones held before.
  QList<MessageChannelEntity> known;
  for (const QList<MessageChannelEntity> &list : current())
    known.append(list);
  auto readingRemote = repository->fetchChannels(*pref, userId, known);
  const Result<MessageChannelFetchMap> remote = co_await std::move(readingRemote);
  // An outdated load leaves both notifiers alone, since they now describe the newer load; setting
  // them here would end its loading state too early.
  if (!*alive || tag != loadTag_)
    co_return std::nullopt;
  // On failure the lists already shown stay as they are, and only the notifiers change.
  if (!remote) {
    success.setValue(false);
    loading.setValue(false);
    co_return std::nullopt;
  }
  success.setValue(true);
  loading.setValue(false);
  MessageChannelMap channels;
  QMap<QString, MessageMemberEntity> me;
  QMap<QString, MessageTeamEntity> teams;
  ByTeam<MessageMemberEntity> members;
  ByTeam<MessageGroupEntity> groups;
  ByTeam<MessageEmojiEntity> emojis;
  for (auto it = remote.value().cbegin(); it != remote.value().cend(); ++it) {
    QList<MessageChannelEntity> simple;
    for (const MessageChannelEntity &c : it.value().channels)
      simple.append(c.simplify());
    channels.insert(it.key(), simple);
    me.insert(it.key(), it.value().me);
    teams.insert(it.key(), it.value().team);
    // The own member goes last. If the workspace's list already holds it, the id appears twice;
    // memberInfoRows then keeps the earlier entry.
    members.insert(it.key(),
                   it.value().members.value_or(QList<MessageMemberEntity>()) + QList{it.value().me});
    groups.insert(it.key(), it.value().groups.value_or(QList<MessageGroupEntity>()));
    emojis.insert(it.key(), it.value().emojis.value_or(QList<MessageEmojiEntity>()));
  }
  // A workspace that did not answer keeps the lists it has; Slack's answer
  // replaces the others whole.
  MessageChannelMap next = channels;
  const MessageChannelMap held = current();
  for (auto it = held.cbegin(); it != held.cend(); ++it)
    if (!next.contains(it.key()))
      next.insert(it.key(), it.value());
  // When no workspace answered, members stays unset instead of becoming an empty map, so the cache
  // call can tell "not fetched" from "fetched and empty".
  Lists lists;
  if (!remote.value().isEmpty())
    lists.members = members;
  lists.groups = groups;
  lists.emojis = emojis;
  updateState(next, me, teams, lists);
  // Returns the fresh answer and not next, so lists carried over from a silent workspace are not
  // passed off as new.
  co_return channels;
}

// The common end of both load steps. It takes in the teams and own members, works out the new
// lists, shows those of linked workspaces, and then hands the given data to the notification hook,
// the cache and the member store. The last three run after setState, and their tasks are not
// awaited.
void MessageChannelListController::updateState(const MessageChannelMap &channels,
                                               const QMap<QString, MessageMemberEntity> &meMembers,
                                               const QMap<QString, MessageTeamEntity> &teams,
                                               const Lists &lists) {
  if (!signedIn_)
    return;
  // Workspaces count as linked when a messenger account in the preferences has their team id.
  // Without preferences the set is empty, and so is the map shown.
  QSet<QString> linked;
  if (const std::optional<LocalPrefEntity> pref = env_.preferences())
    for (const OAuthEntity &account : pref->messengerOAuths.value_or(QList<OAuthEntity>()))
      if (const std::optional<QString> team = account.teamId())
        linked.insert(*team);
  // Copies first: a caller may hand in these very fields.
  const QMap<QString, MessageTeamEntity> givenTeams = teams;
  const QMap<QString, MessageMemberEntity> givenMe = meMembers;
  // Entries are added or replaced but not removed, so a workspace missing from this call keeps its
  // known team and own member.
  for (auto it = givenTeams.cbegin(); it != givenTeams.cend(); ++it)
    teams_.insert(it.key(), it.value());
  for (auto it = givenMe.cbegin(); it != givenMe.cend(); ++it)
    meMembers_.insert(it.key(), it.value());

  MessageChannelMap result;
  // Merging lets a given list replace the held one only if it has channels. With T1 holding [a,
  // b], a merge of T1 = [] and T2 = [c] leaves T1 at [a, b] and adds T2 = [c]; a plain replacement
  // would leave T1 empty.
  if (lists.merge) {
    result = current();
    for (auto it = channels.cbegin(); it != channels.cend(); ++it)
      if (!it.value().isEmpty())
        result.insert(it.key(), it.value());
  } else {
    result = channels;
  }
  // The state gets the linked workspaces, while allChannels_ gets the whole result. If T1 and T2
  // are in the result and just T1 is linked, the state shows T1 and allChannels_ holds the
  // channels of both.
  MessageChannelMap shown;
  for (auto it = result.cbegin(); it != result.cend(); ++it)
    if (linked.contains(it.key()))
      shown.insert(it.key(), it.value());
  setState(MessageChannelListState::data(shown));
  allChannels_.clear();
  for (const QList<MessageChannelEntity> &list : result)
    allChannels_.append(list);
  // What follows sees the given map, not the merged one.
  QMap<QString, QStringList> meIdsByTeam;
  for (auto it = channels.cbegin(); it != channels.cend(); ++it) {
    // The lookup creates the entry, so a workspace with no channels is still reported, with an
    // empty list of ids.
    QStringList &ids = meIdsByTeam[it.key()];
    for (const MessageChannelEntity &c : it.value())
      ids.append(c.meId());
  }
  if (env_.linkedSlackTeams)
    env_.linkedSlackTeams(meIdsByTeam);
  // The cache receives the given channels and teams, so lists merely carried over by a merge are
  // not written again.
  cacheLists(repository_, channels, lists, givenTeams);
  // Rows are built when members or groups came along; a call with neither leaves the member store
  // alone.
  if ((lists.members || lists.groups) && env_.storeMemberInfos)
    env_.storeMemberInfos(memberInfoRows(channels, lists.members, lists.groups, givenTeams, env_.user().id));
}

// Pairs each channel with each member and each group of its workspace: 2 channels with 3 members
// and 1 group give 2 x (3 + 1) = 8 rows. Channels without a Slack payload and members or groups
// without an id are skipped, as no row id can be built for them.
std::vector<Json> MessageChannelListController::memberInfoRows(
    const MessageChannelMap &channels, const std::optional<ByTeam<MessageMemberEntity>> &members,
    const std::optional<ByTeam<MessageGroupEntity>> &groups, const QMap<QString, MessageTeamEntity> &teams,
    const QString &userId) {
  std::vector<std::pair<std::string, Json>> rows;
  for (auto it = channels.cbegin(); it != channels.cend(); ++it) {
    // A workspace missing from the teams still gets its rows, with no team name in them.
    const std::optional<QString> teamName =
        teams.contains(it.key()) ? teams.value(it.key()).name() : std::optional<QString>();
    for (const MessageChannelEntity &c : it.value()) {
      if (!c.slackChannel())
        continue;
      if (members && members->contains(it.key()))
        for (const MessageMemberEntity &m : members->value(it.key()))
          if (m.payload().id) {
            Json row = infoRow("member", c, *m.payload().id, m.displayName(), teamName, userId);
            // The id is copied out before the row is moved into the pair, because the sort and the
            // duplicate check compare it without reading the JSON.
            std::string id = row["id"].get<std::string>();
            rows.emplace_back(std::move(id), std::move(row));
          }
      if (groups && groups->contains(it.key()))
        for (const MessageGroupEntity &g : groups->value(it.key()))
          if (g.payload().id) {
            Json row = infoRow("group", c, *g.payload().id, g.payload().handle, teamName, userId);
            std::string id = row["id"].get<std::string>();
            rows.emplace_back(std::move(id), std::move(row));
          }
    }
  }
  // Sorted by id as text; of rows with one id the first stays.
  std::stable_sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
  // std::unique drops only neighbouring duplicates, so the sort has to come first. Its stability
  // decides which row survives: the own member that load appends at the end gives way to the same
  // member from the fetched list.
  rows.erase(
      std::unique(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.first == b.first; }),
      rows.end());
  std::vector<Json> out;
  out.reserve(rows.size());
  for (auto &row : rows)
    out.push_back(std::move(row.second));
  return out;
}

// Takes the account's workspace out of the lists and returns the map that was published. An
// account without a team id removes nothing, but the map is still published and returned; nullopt
// means signed out or no preferences.
std::optional<MessageChannelMap> MessageChannelListController::removeChannels(const OAuthEntity &account) {
  if (!signedIn_ || !env_.preferences())
    return std::nullopt;
  MessageChannelMap next = current();
  if (const std::optional<QString> team = account.teamId())
    next.remove(*team);
  // The removed workspace's team and own member stay, as the lists keep them.
  publish(next);
  return next;
}

// Orders the workspace lists as the accounts are ordered, then adds the workspaces no account
// names, in map order. With T1, T2 and T3 in the map and accounts T3, T1, T3, the result is T3,
// T1, T2: the repeated account is skipped and T2 is not lost.
QList<QList<MessageChannelEntity>>
MessageChannelListController::inAccountOrder(const MessageChannelMap &map,
                                             const QList<OAuthEntity> &accounts) {
  QList<QList<MessageChannelEntity>> out;
  QStringList taken;
  for (const OAuthEntity &account : accounts) {
    const QString team = account.teamId().value_or(QString());
    if (team.isEmpty() || taken.contains(team) || !map.contains(team))
      continue;
    taken.append(team);
    out.append(map.value(team));
  }
  for (auto it = map.begin(); it != map.end(); ++it)
    if (!taken.contains(it.key()))
      out.append(it.value());
  return out;
}

namespace {
// An unknown archive flag or a missing Slack payload counts as not archived.
bool isArchived(const MessageChannelEntity &c) {
  return c.slackChannel() && c.slackChannel()->isArchived.value_or(false);
}
} // namespace

// Keeps channels proper: direct and group messages are left out, as is an entry without a Slack
// payload, since its kind can't be told. Of the rest, those the user belongs to and that are not
// archived remain, in account order.
QList<MessageChannelEntity>
MessageChannelListController::getAvailableChannels(const MessageChannelMap &map,
                                                   const QList<OAuthEntity> &accounts) {
  QList<MessageChannelEntity> out;
  for (const auto &team : inAccountOrder(map, accounts))
    for (const MessageChannelEntity &c : team) {
      const auto &slack = c.slackChannel();
      if (!slack || slack->isIm.value_or(false) || slack->isMpim.value_or(false))
        continue;
      if (c.isMember() && !c.isDmWithDeletedUser() && !isArchived(c))
        out.append(c);
    }
  return out;
}

// Applies the same membership, deleted-user and archive tests as getAvailableChannels, but lets
// direct and group messages through.
QList<MessageChannelEntity>
MessageChannelListController::getAvailableChannelsAndDms(const MessageChannelMap &map,
                                                         const QList<OAuthEntity> &accounts) {
  QList<MessageChannelEntity> out;
  for (const auto &team : inAccountOrder(map, accounts))
    for (const MessageChannelEntity &c : team)
      if (c.isMember() && !c.isDmWithDeletedUser() && !isArchived(c))
        out.append(c);
  return out;
}

// Signed out, missing preferences are replaced by the fake ones, so the sample workspaces have
// accounts to be ordered by. Signed in, missing preferences give an empty list.
QList<OAuthEntity> MessageChannelListController::chatAccounts() const {
  std::optional<LocalPrefEntity> prefs = env_.preferences ? env_.preferences() : std::nullopt;
  if (!prefs && !signedIn_)
    prefs = fakeLocalPref();
  return prefs ? prefs->messengerOAuths.value_or(QList<OAuthEntity>()) : QList<OAuthEntity>();
}

// Signed out this gives nullopt even for a sample channel, which find alone would return.
std::optional<MessageChannelEntity> MessageChannelListController::getChannel(const QString &id) const {
  if (!signedIn_)
    return std::nullopt;
  return find(id);
}

std::optional<MessageChannelEntity>
MessageChannelListController::updateChannelLocally(std::optional<MessageChannelEntity> channel) {
  if (!signedIn_ || !channel || !channel->slackChannel() || !channel->slackChannel()->id)
    return std::nullopt;
  const QString id = *channel->slackChannel()->id;
  const std::optional<MessageChannelEntity> existing = find(id);
  if (!existing)
    return std::nullopt;
  publish(replaced(id, [&existing](const MessageChannelEntity &c) {
    MessageChannelEntity::Changes changes;
    changes.lastUpdated = lastActivityOf(*existing) ? lastActivityOf(*existing) : lastActivityOf(c);
    changes.lastReadAt = existing->lastReadAt() ? existing->lastReadAt() : c.lastReadAt();
    changes.unreadCount = unreadOf(*existing);
    return c.copyWith(changes);
  }));
  return channel;
}

// Moves the read mark forwards: with the cursor at 10:05, a call for 10:05 or 10:03 is ignored,
// and a channel without a cursor accepts any time. The work is put off by a debounce keyed by
// channel id, so one channel's calls do not hold back another's. The new mark is published before
// the recording starts.
void MessageChannelListController::setReadCursor(const QString &id, const QDateTime &time,
                                                 const std::optional<QString> &readTs) {
  if (!signedIn_)
    return;
  const std::optional<LocalPrefEntity> pref = env_.preferences();
  if (!pref)
    return;
  const std::optional<MessageChannelEntity> found = find(id);
  if (!found)
    return;
  const std::optional<QDateTime> cursor = found->lastReadAt();
  if (cursor && !(time > *cursor))
    return;
  const QString userId = env_.user().id;
  // Taken now because the delayed step sets lastUpdated to the read time; the recording still
  // needs the activity time from before.
  const std::optional<QDateTime> lastActivity = lastActivityOf(*found);
  const QString teamId = found->teamId();
  std::shared_ptr<bool> alive = alive_;
  // The step reads the state current when it runs, so what changed during
  // the quiet second stays.
  Debounce::instance().run(QStringLiteral("setReadCursor:") + id, readCursorQuietMs,
                           [this, alive, id, time, lastActivity, pref = *pref, teamId, userId, readTs] {
                             if (!*alive)
                               return;
                             publish(replaced(id, [&time](const MessageChannelEntity &c) {
                               MessageChannelEntity::Changes changes;
                               changes.lastReadAt = time;
                               changes.lastUpdated = time;
                               changes.unreadCount = 0;
                               return c.copyWith(changes);
                             }));
                             recordReadCursor(repository_, id, time, lastActivity, pref, teamId, userId,
                                              readTs);
                           });
}

// Changes the shown state at once and records nothing elsewhere, unlike setReadCursor. Here too
// the cursor only moves forwards.
void MessageChannelListController::setChannelRead(const QString &id, const QDateTime &time) {
  if (!signedIn_ || !env_.preferences())
    return;
  const std::optional<MessageChannelEntity> found = find(id);
  if (!found)
    return;
  if (const std::optional<QDateTime> cursor = found->lastReadAt(); cursor && !(time > *cursor))
    return;
  publish(replaced(id, [&time](const MessageChannelEntity &c) {
    const std::optional<QDateTime> last = lastActivityOf(c);
    MessageChannelEntity::Changes changes;
    changes.lastReadAt = time;
    // The count becomes a flag of 0 or 1. With the last activity at 10:05, reading up to 10:00
    // leaves 1 and reading up to 10:05 gives 0. An unknown last activity counts as unread.
    changes.unreadCount = !last || *last > time ? 1 : 0;
    return c.copyWith(changes);
  }));
}

// Moves the last activity forwards; an equal or earlier time is ignored, so late or repeated
// events do not turn it back.
void MessageChannelListController::setChannelUpdated(const QString &id, const QDateTime &time) {
  if (!signedIn_ || !env_.preferences())
    return;
  const std::optional<MessageChannelEntity> found = find(id);
  if (!found)
    return;
  if (const std::optional<QDateTime> last = lastActivityOf(*found); last && !(time > *last))
    return;
  publish(replaced(id, [&time](const MessageChannelEntity &c) {
    MessageChannelEntity::Changes changes;
    changes.lastUpdated = time;
    // Again 0 or 1, not a count: with the cursor at 10:00, activity at 10:05 gives 1, and activity
    // at 10:00 or before gives 0.
    changes.unreadCount = time > c.lastReadAt().value_or(epochLocal()) ? 1 : 0;
    return c.copyWith(changes);
  }));
}

// Counts a new message and moves the channel's last activity to its time. The user's own message
// adds 0, so a count of 3 stays 3, while someone else's makes it 4. The return value is the
// channel as passed in, not the edited copy.
std::optional<MessageChannelEntity>
MessageChannelListController::incrementChannelUnread(const MessageChannelEntity &channel,
                                                     const MessageEntity &message) {
  if (!signedIn_ || !channel.slackChannel() || !channel.slackChannel()->id)
    return std::nullopt;
  const QString id = *channel.slackChannel()->id;
  const qint64 step = message.isMyMessage(channel) ? 0 : 1;
  std::optional<QDateTime> at;
  // A message whose time can't be read leaves this empty, and the channel then keeps its former
  // activity time; the unread count still goes up.
  try {
    at = message.createdAt();
  } catch (const std::exception &) {
  }
  MessageChannelMap next = current();
  QList<MessageChannelEntity> &ofTeam = next[channel.teamId()];
  // The count is changed in the channel's own workspace alone, whereas the loop after it sets the
  // activity time wherever the id occurs.
  for (MessageChannelEntity &c : ofTeam)
    if (c.slackChannel() && c.slackChannel()->id == id) {
      MessageChannelEntity::Changes changes;
      changes.unreadCount = unreadOf(c) + step;
      c = c.copyWith(changes);
    }
  for (auto it = next.begin(); it != next.end(); ++it)
    for (MessageChannelEntity &c : it.value())
      if (c.slackChannel() && c.slackChannel()->id == id) {
        MessageChannelEntity::Changes changes;
        changes.lastUpdated = at ? at : lastActivityOf(c);
        c = c.copyWith(changes);
      }
  publish(next);
  return channel;
}

// Queues an edit for one cached page and starts a drain if that page has none running. A thread's
// replies and the channel's own messages have separate keys, so they are queued and written apart
// from each other.
void MessageChannelListController::editPage(const MessageChannelEntity &channel,
                                            const std::optional<QString> &threadTs, PageEdit edit) {
  if (!signedIn_ || !env_.preferences() || !channel.slackChannel() || !channel.slackChannel()->id)
    return;
  const QString key = threadTs ? DbMessageDatasource::replyListKey(channel.id(), *threadTs)
                               : DbMessageDatasource::messageListKey(channel.id());
  PageQueue &queue = pageQueues_[key];
  queue.edits.push_back(std::move(edit));
  if (queue.running)
    return;
  // Set before the drain starts, because a coroutine runs at once up to its first suspension. A
  // drain that ends without suspending clears the flag itself, and setting it afterwards would
  // leave the page blocked.
  queue.running = true;
  auto draining = drainPageEdits(key, channel, threadTs);
  Q_UNUSED(draining);
}

// Reads the cached page once, applies the queued edits in the order they came and writes the
// result once. The arguments are copies, as the caller returns while this is suspended.
QCoro::Task<void> MessageChannelListController::drainPageEdits(QString key, MessageChannelEntity channel,
                                                               std::optional<QString> threadTs) {
  auto alive = alive_;
  // The page as stored now, which an open list may have written since this
  // queue's own last write.
  std::optional<MessageFetchResultEntity> page;
  if (const std::optional<LocalPrefEntity> pref = env_.preferences()) {
    auto reading = threadTs ? repository_->fetchReplies(channel, *threadTs, *pref, true)
                            : repository_->fetchMessages(channel, *pref, true);
    const Result<MessageFetchResultEntity> stored = co_await std::move(reading);
    if (!*alive)
      co_return;
    if (stored)
      page = stored.value();
  }
  PageQueue &queue = pageQueues_[key];
  // No preferences or a failed read leaves no page to edit. The queued edits are dropped and
  // nothing is written, and clearing the flag lets a later edit start a new drain.
  if (!page) {
    queue.edits.clear();
    queue.running = false;
    co_return;
  }
  // Edits that came in while the page was read go on the same page, in order.
  while (!queue.edits.empty()) {
    PageEdit edit = std::move(queue.edits.front());
    queue.edits.pop_front();
    page->messages = edit(page->messages);
  }
  // Nothing suspends between the loop's last test and this line, so an edit queued from the same
  // thread either was applied above or finds the flag cleared and starts its own drain.
  queue.running = false;
  auto writing = threadTs ? repository_->cacheReplies(channel, *page, *threadTs)
                          : repository_->cacheMessages(channel, *page);
  co_await std::move(writing);
}

// Waits by looking again after a short delay until no page has a drain running or an edit queued.
QCoro::Task<void> MessageChannelListController::pageEditsSettled() {
  auto alive = alive_;
  for (;;) {
    bool busy = false;
    for (const auto &[key, queue] : pageQueues_)
      busy = busy || queue.running || !queue.edits.empty();
    if (!busy || !*alive)
      co_return;
    auto waiting = delay(1);
    co_await std::move(waiting);
  }
}

namespace {
bool isReply(const MessageEntity &m) {
  return m.payload().threadTs && m.payload().threadTs != m.payload().ts;
}
// Picks the page a message belongs to: a reply goes to the list under its root's ts, and a root or
// plain message to the channel's own list, for which the result is nullopt.
std::optional<QString> pageThreadOf(const MessageEntity &m) {
  return isReply(m) ? m.payload().threadTs : std::nullopt;
}
} // namespace

// Puts a new message on its cached page and, unless the channel is open, counts it as unread. The
// channel list changes at once; the page follows when its queue is drained.
void MessageChannelListController::addMessageThenCacheAll(const MessageChannelEntity &channel, bool open,
                                                          const MessageEntity &message) {
  if (!signedIn_ || !env_.preferences())
    return;
  // For an open channel both the unread count and the last activity are left as they are, since
  // incrementChannelUnread changes the two together.
  if (!open)
    incrementChannelUnread(channel, message);
  const bool reply = isReply(message);
  editPage(channel, pageThreadOf(message), [message, reply](QList<MessageEntity> messages) {
    const QString ts = message.payload().ts.value_or(QString());
    // Replies are appended and other messages put in front. The first of two equal ts values
    // stays, so the position decides which copy wins: adding a new m3 to [m3, m2] keeps the new
    // one, while adding a new r2 to [r1, r2] keeps the one already held.
    QList<MessageEntity> out =
        reply ? messages + QList<MessageEntity>{message} : QList<MessageEntity>{message} + messages;
    QSet<QString> seen;
    out.removeIf([&seen](const MessageEntity &m) {
      const QString id = m.payload().ts.value_or(QString());
      if (seen.contains(id))
        return true;
      seen.insert(id);
      return false;
    });
    return out;
  });
}

// Replaces a message on the cached page by its ts. One that is not on the page is not added;
// upsertMessageThenCacheAll does that.
void MessageChannelListController::updateMessageThenCacheAll(const MessageChannelEntity &channel,
                                                             const MessageEntity &message) {
  editPage(channel, pageThreadOf(message), [message](QList<MessageEntity> messages) {
    for (MessageEntity &m : messages)
      if (m.payload().ts == message.payload().ts)
        m = message;
    return messages;
  });
}

// Replaces the message where it stands if the page has its ts, so the order is kept. Otherwise it
// goes where a new one would: a reply at the end, another message at the front. The unread count
// is not touched.
void MessageChannelListController::upsertMessageThenCacheAll(const MessageChannelEntity &channel,
                                                             const MessageEntity &message) {
  const bool reply = isReply(message);
  editPage(channel, pageThreadOf(message), [message, reply](QList<MessageEntity> messages) {
    bool held = false;
    for (MessageEntity &m : messages)
      if (m.payload().ts == message.payload().ts) {
        m = message;
        held = true;
      }
    if (!held) {
      if (reply)
        messages.append(message);
      else
        messages.prepend(message);
    }
    return messages;
  });
}

// Removes the message with this ts from its page; if the page does not hold it, the list stays the
// same.
void MessageChannelListController::deleteMessageThenCacheAll(const MessageChannelEntity &channel,
                                                             const MessageEntity &message) {
  editPage(channel, pageThreadOf(message), [message](QList<MessageEntity> messages) {
    messages.removeIf([&](const MessageEntity &m) { return m.payload().ts == message.payload().ts; });
    return messages;
  });
}

// Adds the user's reaction to the cached copy of a message. The rule for doing so is
// MessageListController's; when it returns nothing, the message is left unchanged.
void MessageChannelListController::addReactionThenCacheAll(const MessageChannelEntity &channel,
                                                           const QString &ts, const QString &name,
                                                           const std::optional<QString> &threadTs,
                                                           const QString &userId) {
  // A threadTs equal to the message's own ts marks a thread's root, which is kept on the channel's
  // page. With ts 5.0, threadTs 5.0 selects the channel page and threadTs 4.0 the replies under
  // 4.0.
  const std::optional<QString> thread = threadTs && *threadTs != ts ? threadTs : std::nullopt;
  editPage(channel, thread, [ts, name, userId](QList<MessageEntity> messages) {
    for (MessageEntity &m : messages)
      if (m.payload().ts == ts)
        if (auto after = MessageListController::withReaction(m.reactions(), name, userId)) {
          MessageEntity::Changes changes;
          changes.reactions = *after;
          m = m.copyWith(changes);
        }
    return messages;
  });
}

// The counterpart of addReactionThenCacheAll: it picks the page by the same rule and skips the
// message when withoutReaction returns nothing.
void MessageChannelListController::removeReactionThenCacheAll(const MessageChannelEntity &channel,
                                                              const QString &ts, const QString &name,
                                                              const std::optional<QString> &threadTs,
                                                              const QString &userId) {
  const std::optional<QString> thread = threadTs && *threadTs != ts ? threadTs : std::nullopt;
  editPage(channel, thread, [ts, name, userId](QList<MessageEntity> messages) {
    for (MessageEntity &m : messages)
      if (m.payload().ts == ts)
        if (auto after = MessageListController::withoutReaction(m.reactions(), name, userId)) {
          MessageEntity::Changes changes;
          changes.reactions = *after;
          m = m.copyWith(changes);
        }
    return messages;
  });
}

// Asks for the delayed first load, which the constructor starts only for a signed-in user. The
// hooks are bound to this container here; the constructor's own call to withDefaults then finds
// them set and keeps them.
const Provider<MessageChannelListController> messageChannelListControllerProvider(
    "messageChannelListControllerProvider",
    [](Ref &ref) {
      MessageChannelListEnv env;
      env.loadAfterFirstFrame = true;
      return std::make_shared<MessageChannelListController>(
          ref.read(messageRepositoryProvider),
          MessageChannelListEnv::withDefaults(std::move(env), &ref.container()));
    },
    true);

// Created on the first call and shared by all callers, so loads of different controllers write to
// the same notifier. It has no value until a first load starts.
ValueNotifier<std::optional<bool>> &messageChannelLoadingListener() {
  static ValueNotifier<std::optional<bool>> notifier;
  return notifier;
}
// Each load that gets past the sign-in and preference checks unsets this again, so true or false
// speaks of a finished load and not of the one under way.
ValueNotifier<std::optional<bool>> &messageChannelSuccessListener() {
  static ValueNotifier<std::optional<bool>> notifier;
  return notifier;
}

} // namespace zarizo
