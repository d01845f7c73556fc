#include "features/message/infrastructure/db_message_datasource.h"

#include "config/database/local_db.h"
#include "platform/json/json_view.h"

#include <QHash>

#include <exception>
#include <iterator>

namespace zarizo {

// Every awaited call is first held in a named task: GCC 12 mishandles the
// temporaries of a full expression that suspends (arguments destroyed
// twice), so no co_await here has temporaries of its own.
namespace {

// The stored text of a large kind's record, written without its tree.
template <class Entity> QString recordText(const Entity &entity) {
  thread_local std::string text;
  text.clear();
  entity.writeText(text);
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QString rowText(const Json &json) {
  // As json::dump, without its extra copy of the text.
  const std::string text = json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Rows are read on one thread at a time (the coroutines resume on the
// thread that awaits them); the fast reader lexes a row far quicker than
// the tree parser, with the same depth limit.
JsonTextReader &rowReader() {
  thread_local JsonTextReader reader;
  return reader;
}

Json parsed(const QString &text) {
  return rowReader().parse(text.toUtf8()).toJson();
}

// The large kinds read their records straight from the reader's view, with
// no tree in between.
template <class Entity> Entity viewed(const QString &text) {
  return Entity::fromView(rowReader().parse(text.toUtf8()));
}

QStringList rowIds(const QString &teamId, const QStringList &keys) {
  QStringList out;
  out.reserve(keys.size());
  for (const QString &k : keys)
    out.append(teamId + QLatin1Char('-') + k);
  return out;
}

QString requireId(const std::optional<QString> &id, const char *what) {
  if (!id)
    throw std::logic_error(std::string(what) + " has no Slack id");
  return *id;
}

std::vector<MessageMemberModelChanges> memberRows(const QList<MessageMemberEntity> &members,
                                                  const QString &teamId) {
  std::vector<MessageMemberModelChanges> rows;
  rows.reserve(members.size());
  for (const MessageMemberEntity &m : members)
    rows.push_back({teamId + QLatin1Char('-') + m.id(), teamId, recordText(m),
                    std::optional<QString>(m.displayName()), std::nullopt});
  return rows;
}

std::vector<MessageGroupModelChanges> groupRows(const QList<MessageGroupEntity> &groups,
                                                const QString &teamId, bool byHandle) {
  std::vector<MessageGroupModelChanges> rows;
  rows.reserve(groups.size());
  for (const MessageGroupEntity &g : groups)
    rows.push_back({teamId + QLatin1Char('-') + requireId(g.payload().id, "a user group"), teamId,
                    recordText(g), std::optional<QString>(byHandle ? g.payload().handle : g.payload().name),
                    std::nullopt});
  return rows;
}

std::vector<MessageEmojiModelChanges> emojiRows(const QList<MessageEmojiEntity> &emojis,
                                                const QString &teamId) {
  std::vector<MessageEmojiModelChanges> rows;
  rows.reserve(emojis.size());
  for (const MessageEmojiEntity &e : emojis) {
    const QString name = requireId(e.payload().name, "a custom emoji");
    rows.push_back({teamId + QLatin1Char('-') + name, teamId, recordText(e), std::optional<QString>(name),
                    std::nullopt});
  }
  return rows;
}

template <class Entity, class Row> QList<Entity> decodeRows(const std::vector<Row> &rows) {
  QList<Entity> out;
  out.reserve(qsizetype(rows.size()));
  for (const Row &row : rows)
    out.append(viewed<Entity>(row.value));
  return out;
}

// Every write is waited for before the first error is raised.
QCoro::Task<void> joinWrites(std::vector<QCoro::Task<void>> writes) {
  std::exception_ptr failure;
  for (auto &w : writes) {
    try {
      co_await std::move(w);
    } catch (...) {
      if (!failure)
        failure = std::current_exception();
    }
  }
  if (failure)
    std::rethrow_exception(failure);
}

} // namespace

DbMessageDatasource::DbMessageDatasource(std::function<LocalDb &()> db) : db_(std::move(db)) {}

QString DbMessageDatasource::draftId(const QString &teamId, const QString &channelId,
                                     const std::optional<QString> &threadId) {
  return teamId + QLatin1Char('-') + channelId + QLatin1Char('-') + threadId.value_or(QStringLiteral("null"));
}

QCoro::Task<MessageChannelFetchMap>
DbMessageDatasource::fetchChannels(LocalPrefEntity, QString, std::optional<QList<MessageChannelEntity>>) {
  auto awaited1 = db_().getAllMessageChannels();
  const std::vector<MessageChannelModelData> rows = co_await std::move(awaited1);
  // Grouped by workspace in one pass, in the order the workspaces first
  // appear.
  QHash<QString, QList<MessageChannelEntity>> byTeam;
  QStringList teamIds;
  for (const MessageChannelModelData &row : rows) {
    MessageChannelEntity channel = viewed<MessageChannelEntity>(row.value);
    auto ofTeam = byTeam.find(channel.teamId());
    if (ofTeam == byTeam.end()) {
      teamIds.append(channel.teamId());
      ofTeam = byTeam.insert(channel.teamId(), {});
    }
    ofTeam->append(std::move(channel));
  }
  MessageChannelFetchMap out;
  if (byTeam.isEmpty())
    co_return out;
  auto awaited2 = db_().getMessageTeams(teamIds);
  const std::vector<MessageTeamModelData> teamRows = co_await std::move(awaited2);
  QMap<QString, MessageTeamEntity> teams;
  for (const MessageTeamModelData &row : teamRows) {
    MessageTeamEntity team = MessageTeamEntity::fromJson(parsed(row.value));
    teams.insert(team.id().value_or(row.id), team);
  }
  for (const QString &teamId : teamIds) {
    if (!teams.contains(teamId))
      continue;
    const QList<MessageChannelEntity> ofTeam = byTeam.value(teamId);
    SlackMessageMemberEntity me;
    me.id = ofTeam.first().meId();
    out.insert(teamId, MessageChannelFetchResultEntity{ofTeam, std::nullopt, std::nullopt, std::nullopt,
                                                       MessageMemberEntity(me), teams.value(teamId)});
  }
  co_return out;
}

QCoro::Task<void> DbMessageDatasource::cacheChannels(ByTeam<MessageChannelEntity> channels,
                                                     std::optional<ByTeam<MessageEmojiEntity>> emojis,
                                                     std::optional<ByTeam<MessageGroupEntity>> groups,
                                                     std::optional<ByTeam<MessageMemberEntity>> members,
                                                     QMap<QString, MessageTeamEntity> teams) {
  // Every record that can be refused (one without an id) is checked before
  // the first write is sent, so a refused batch writes nothing. The large
  // kinds are then encoded while the database writes the kind sent before.
  std::vector<QString> channelIds;
  for (auto it = channels.cbegin(); it != channels.cend(); ++it)
    for (const MessageChannelEntity &c : it.value())
      channelIds.push_back(c.id());
  if (members)
    for (auto it = members->cbegin(); it != members->cend(); ++it)
      for (const MessageMemberEntity &m : it.value())
        (void)m.id();
  std::vector<MessageGroupModelChanges> groupList;
  if (groups)
    for (auto it = groups->cbegin(); it != groups->cend(); ++it) {
      auto rows = groupRows(it.value(), it.key(), true);
      groupList.insert(groupList.end(), std::make_move_iterator(rows.begin()),
                       std::make_move_iterator(rows.end()));
    }
  std::vector<MessageEmojiModelChanges> emojiList;
  if (emojis)
    for (auto it = emojis->cbegin(); it != emojis->cend(); ++it) {
      auto rows = emojiRows(it.value(), it.key());
      emojiList.insert(emojiList.end(), std::make_move_iterator(rows.begin()),
                       std::make_move_iterator(rows.end()));
    }
  std::vector<MessageTeamModelChanges> teamRows;
  for (auto it = teams.cbegin(); it != teams.cend(); ++it)
    teamRows.push_back({it.key(), rowText(it.value().toJson()), std::nullopt});

  LocalDb &db = db_();
  std::vector<QCoro::Task<void>> writes;
  if (members) {
    std::vector<MessageMemberModelChanges> memberList;
    for (auto it = members->cbegin(); it != members->cend(); ++it) {
      auto rows = memberRows(it.value(), it.key());
      memberList.insert(memberList.end(), std::make_move_iterator(rows.begin()),
                        std::make_move_iterator(rows.end()));
    }
    writes.push_back(db.upsertMessageMembers(std::move(memberList)));
  }
  if (groups)
    writes.push_back(db.upsertMessageGroups(std::move(groupList)));
  if (emojis)
    writes.push_back(db.upsertMessageEmojis(std::move(emojiList)));
  writes.push_back(db.upsertMessageTeams(std::move(teamRows)));
  if (!channels.isEmpty()) {
    std::vector<MessageChannelModelChanges> channelRows;
    channelRows.reserve(channelIds.size());
    std::size_t next = 0;
    for (auto it = channels.cbegin(); it != channels.cend(); ++it)
      for (const MessageChannelEntity &c : it.value())
        channelRows.push_back({std::move(channelIds[next++]), c.teamId(), recordText(c), std::nullopt});
    writes.push_back(db.upsertMessageChannels(std::move(channelRows)));
  }
  auto awaited3 = joinWrites(std::move(writes));
  co_await std::move(awaited3);
}

QCoro::Task<void> DbMessageDatasource::cacheMembers(QList<MessageMemberEntity> members, QString teamId) {
  auto awaited4 = db_().upsertMessageMembers(memberRows(members, teamId));
  co_await std::move(awaited4);
}

QCoro::Task<void> DbMessageDatasource::cacheGroups(QList<MessageGroupEntity> groups, QString teamId) {
  auto awaited5 = db_().upsertMessageGroups(groupRows(groups, teamId, false));
  co_await std::move(awaited5);
}

QCoro::Task<void> DbMessageDatasource::cacheEmojis(QList<MessageEmojiEntity> emojis, QString teamId) {
  auto awaited6 = db_().upsertMessageEmojis(emojiRows(emojis, teamId));
  co_await std::move(awaited6);
}

QCoro::Task<QList<MessageMemberEntity>> DbMessageDatasource::fetchMembers(LocalPrefEntity, QString teamId,
                                                                          QStringList userIds) {
  auto awaited7 = db_().getMessageMembers(rowIds(teamId, userIds));
  const auto rows = co_await std::move(awaited7);
  co_return decodeRows<MessageMemberEntity>(rows);
}

QCoro::Task<QList<MessageGroupEntity>> DbMessageDatasource::fetchGroups(QStringList ids, LocalPrefEntity,
                                                                        QString teamId) {
  auto awaited8 = db_().getMessageGroups(rowIds(teamId, ids));
  const auto rows = co_await std::move(awaited8);
  co_return decodeRows<MessageGroupEntity>(rows);
}

QCoro::Task<QList<MessageEmojiEntity>> DbMessageDatasource::fetchEmojis(QStringList names, LocalPrefEntity,
                                                                        QString teamId) {
  auto awaited9 = db_().getMessageEmojis(rowIds(teamId, names));
  const auto rows = co_await std::move(awaited9);
  co_return decodeRows<MessageEmojiEntity>(rows);
}

QCoro::Task<QList<MessageEmojiEntity>> DbMessageDatasource::fetchAllEmojisFromTeam(QString teamId) {
  auto awaited10 = db_().getMessageEmojisFromTeam(teamId);
  const auto rows = co_await std::move(awaited10);
  co_return decodeRows<MessageEmojiEntity>(rows);
}

QCoro::Task<QList<MessageMemberEntity>> DbMessageDatasource::searchMembers(QString text, QString teamId) {
  auto awaited11 = db_().searchMessageMembers(text, teamId);
  const auto rows = co_await std::move(awaited11);
  co_return decodeRows<MessageMemberEntity>(rows);
}

QCoro::Task<QList<MessageGroupEntity>> DbMessageDatasource::searchGroups(QString text, QString teamId) {
  auto awaited12 = db_().searchMessageGroups(text, teamId);
  const auto rows = co_await std::move(awaited12);
  co_return decodeRows<MessageGroupEntity>(rows);
}

QCoro::Task<void> DbMessageDatasource::cacheMessages(MessageChannelEntity channel,
                                                     MessageFetchResultEntity page) {
  cache::Entries entries;
  entries.emplace_back(messageListKey(channel.id()), rowText(page.toJson()));
  auto awaited13 = db_().computeCacheWithDatabaseWithArg(std::move(entries));
  co_await std::move(awaited13);
}

QCoro::Task<void> DbMessageDatasource::cacheReplies(MessageChannelEntity channel,
                                                    MessageFetchResultEntity page, QString threadTs) {
  cache::Entries entries;
  entries.emplace_back(replyListKey(channel.id(), threadTs), rowText(page.toJson()));
  auto awaited14 = db_().computeCacheWithDatabaseWithArg(std::move(entries));
  co_await std::move(awaited14);
}

QCoro::Task<MessageFetchResultEntity> DbMessageDatasource::readPage(QString key) {
  QStringList keys;
  keys.append(key);
  auto awaited15 = db_().computeFetchWithDatabaseWithArg(keys);
  const std::vector<CacheReadResult> found = co_await std::move(awaited15);
  if (found.empty()) {
    MessageFetchResultEntity empty;
    empty.hasMore = false;
    co_return empty;
  }
  co_return MessageFetchResultEntity::fromJson(parsed(found.front().value));
}

QCoro::Task<MessageFetchResultEntity> DbMessageDatasource::fetchMessages(MessageChannelEntity channel,
                                                                         std::optional<QString>,
                                                                         LocalPrefEntity,
                                                                         std::optional<QString>) {
  return readPage(messageListKey(channel.id()));
}

QCoro::Task<MessageFetchResultEntity> DbMessageDatasource::fetchReplies(MessageChannelEntity channel,
                                                                        std::optional<QString>,
                                                                        QString threadTs, LocalPrefEntity) {
  return readPage(replyListKey(channel.id(), threadTs));
}

QCoro::Task<void> DbMessageDatasource::saveDraft(ChatDraftEntity draft) {
  ChatDraftModelChanges row;
  row.id = draftId(draft.teamId, draft.channelId, draft.threadId);
  row.teamId = draft.teamId;
  row.channelId = draft.channelId;
  row.threadId = std::optional<QString>(draft.threadId);
  row.content = draft.content;
  row.editingMessageId = std::optional<QString>(draft.editingMessageId);
  auto awaited16 = db_().upsertChatDraft(std::move(row));
  co_await std::move(awaited16);
}

QCoro::Task<std::optional<ChatDraftEntity>> DbMessageDatasource::getDraft(QString teamId, QString channelId,
                                                                          std::optional<QString> threadId) {
  auto awaited17 = db_().getChatDraft(draftId(teamId, channelId, threadId));
  const std::optional<ChatDraftModelData> row = co_await std::move(awaited17);
  if (!row)
    co_return std::nullopt;
  co_return ChatDraftEntity{row->id,       row->teamId,  row->channelId,
                            row->threadId, row->content, row->editingMessageId};
}

} // namespace zarizo
