#include "features/message/infrastructure/db_message_datasource.h"

#include "config/database/local_db.h"
#include "platform/json/json_view.h"

#include <QHash>
#include <QPromise>
#include <QStringEncoder>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <cstring>
#include <numeric>
#include <span>

#include <exception>
#include <iterator>
#include <memory>

namespace zarizo {

// Every awaited call is first held in a named task: GCC 12 mishandles the
// temporaries of a full expression that suspends (arguments destroyed
// twice), so no co_await here has temporaries of its own.
namespace {

using store::TextRows;

// The value column of the conversation, member, emoji and group rows.
constexpr int kValueColumn = 2;
// Room after a text that the fast reader may look into; with it the reader
// works on the row's bytes without a copy of its own.
constexpr qsizetype kReaderRoom = 64;

void appendUtf8(std::string &out, const QString &text) {
  const std::size_t at = out.size();
  out.resize(at + std::size_t(text.size()) * 3);
  QStringEncoder encoder(QStringEncoder::Utf8);
  char *end = encoder.appendToBuffer(out.data() + at, text);
  out.resize(std::size_t(end - out.data()));
}

// Row cells are written straight into the rows' buffer: the key (team,
// "-", the record's own key), the team and the record's stored text.
template <class Entity>
void appendKeyTeamValue(TextRows &rows, const std::string &team, const QString &key, const Entity &entity) {
  std::string &id = rows.open();
  id += team;
  id += '-';
  appendUtf8(id, key);
  rows.close();
  rows.append(std::string_view(team));
  entity.writeText(rows.open());
  rows.close();
}

void appendOptional(TextRows &rows, const std::optional<QString> &text) {
  if (text)
    rows.append(*text);
  else
    rows.appendNull();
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
// no tree in between. Each row's bytes are copied into one buffer kept with
// room after the text, so no row allocates.
template <class Entity> Entity viewed(std::string_view text) {
  thread_local QByteArray buffer;
  const qsizetype size = qsizetype(text.size());
  if (buffer.capacity() < size + kReaderRoom)
    buffer.reserve(size + kReaderRoom);
  buffer.resize(size);
  std::memcpy(buffer.data(), text.data(), text.size());
  return Entity::fromView(rowReader().parse(buffer));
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

// Member, emoji and group rows: id, team_id, value, name.
constexpr int kNamedColumns = 4;
// A record's stored text is a few hundred bytes.
constexpr std::size_t kRowBytes = 320;

template <class Entity> std::span<const Entity> all(const QList<Entity> &list) {
  return std::span<const Entity>(list.constData(), std::size_t(list.size()));
}

void appendMemberRows(TextRows &rows, std::span<const MessageMemberEntity> members, const QString &teamId) {
  const std::string team = teamId.toStdString();
  for (const MessageMemberEntity &m : members) {
    appendKeyTeamValue(rows, team, m.id(), m);
    appendOptional(rows, m.displayName());
  }
}

void appendGroupRows(TextRows &rows, std::span<const MessageGroupEntity> groups, const QString &teamId,
                     bool byHandle) {
  const std::string team = teamId.toStdString();
  for (const MessageGroupEntity &g : groups) {
    appendKeyTeamValue(rows, team, requireId(g.payload().id, "a user group"), g);
    appendOptional(rows, byHandle ? g.payload().handle : g.payload().name);
  }
}

void appendEmojiRows(TextRows &rows, std::span<const MessageEmojiEntity> emojis, const QString &teamId) {
  const std::string team = teamId.toStdString();
  for (const MessageEmojiEntity &e : emojis) {
    const QString name = requireId(e.payload().name, "a custom emoji");
    appendKeyTeamValue(rows, team, name, e);
    rows.append(name);
  }
}

void appendMemberSlice(TextRows &rows, const QString &teamId, std::span<const MessageMemberEntity> slice) {
  appendMemberRows(rows, slice, teamId);
}
void appendEmojiSlice(TextRows &rows, const QString &teamId, std::span<const MessageEmojiEntity> slice) {
  appendEmojiRows(rows, slice, teamId);
}

// Conversation rows: id, team_id, value.
constexpr int kChannelColumns = 3;

// Lists of workspaces with thousands of members and conversations are
// encoded and decoded in slices side by side: on the thread pool, with the
// calling thread taking its share, so this thread is never left waiting
// for a full pool. Shorter lists stay on the calling thread.
constexpr std::size_t kSliceRows = 1024;
// What is read or written while the rest is still decoded or encoded goes
// in shorter runs: a run is worked on by one thread, and the database waits
// for the first block of a write, as the reader for the last run of a read.
constexpr std::size_t kRunRows = 256;

// Helpers for the calling thread: all cores but one for them and one for
// the database thread, which writes the blocks already encoded while these
// encode the rest.
QThreadPool &slicePool() {
  static QThreadPool pool;
  static const bool sized = [] {
    pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 2));
    return true;
  }();
  (void)sized;
  return pool;
}

std::size_t sliceCount(std::size_t rows) {
  const std::size_t wanted = (rows + kSliceRows - 1) / kSliceRows;
  return std::max<std::size_t>(1,
                               std::min<std::size_t>(wanted, std::size_t(slicePool().maxThreadCount() + 1)));
}

// Runs work(i) for every i below count; the first failure is raised once
// every slice has finished.
void forEachSlice(std::size_t count, const std::function<void(std::size_t)> &work) {
  if (count == 1) {
    work(0);
    return;
  }
  std::vector<std::size_t> slices(count);
  std::iota(slices.begin(), slices.end(), std::size_t(0));
  std::vector<std::exception_ptr> failures(count);
  QtConcurrent::blockingMap(&slicePool(), slices, [&](const std::size_t &i) {
    try {
      work(i);
    } catch (...) {
      failures[i] = std::current_exception();
    }
  });
  for (const std::exception_ptr &failure : failures)
    if (failure)
      std::rethrow_exception(failure);
}

template <class Entity> QList<Entity> decodeRows(const TextRows &rows) {
  const std::size_t count = sliceCount(rows.size());
  const std::size_t per = (rows.size() + count - 1) / std::max<std::size_t>(count, 1);
  std::vector<QList<Entity>> parts(count);
  forEachSlice(count, [&](std::size_t i) {
    const std::size_t from = i * per;
    const std::size_t to = std::min(rows.size(), from + per);
    QList<Entity> &part = parts[i];
    part.reserve(qsizetype(to > from ? to - from : 0));
    for (std::size_t r = from; r < to; ++r)
      part.append(viewed<Entity>(rows.text(r, kValueColumn)));
  });
  if (count == 1)
    return std::move(parts.front());
  QList<Entity> out;
  out.reserve(qsizetype(rows.size()));
  for (QList<Entity> &part : parts)
    out.append(std::move(part));
  return out;
}

template <class Entity> QList<Entity> decodeRun(const TextRows &rows) {
  QList<Entity> out;
  out.reserve(qsizetype(rows.size()));
  for (std::size_t r = 0; r < rows.size(); ++r)
    out.append(viewed<Entity>(rows.text(r, kValueColumn)));
  return out;
}

// Decodes a read's runs of rows on the pool as the database hands them
// over, so that decoding overlaps the rest of the read. add() is called on
// the database thread; take() on the reader's thread once the read is done.
template <class Entity> class RunDecoder {
public:
  void add(TextRows rows) {
    auto part = std::make_shared<Part>();
    part->done = QtConcurrent::run(&slicePool(), [part, rows = std::move(rows)] {
      try {
        part->records = decodeRun<Entity>(rows);
      } catch (...) {
        part->failure = std::current_exception();
      }
    });
    parts_.push_back(std::move(part));
  }

  // Every run's records in the order read; the first failure is raised once
  // every run is decoded.
  QList<Entity> take() {
    qsizetype count = 0;
    for (const auto &part : parts_) {
      part->done.waitForFinished();
      count += part->records.size();
    }
    for (const auto &part : parts_)
      if (part->failure)
        std::rethrow_exception(part->failure);
    if (parts_.size() == 1)
      return std::move(parts_.front()->records);
    QList<Entity> out;
    out.reserve(count);
    for (const auto &part : parts_)
      out.append(std::move(part->records));
    return out;
  }

private:
  struct Part {
    QFuture<void> done;
    QList<Entity> records;
    std::exception_ptr failure;
  };
  std::vector<std::shared_ptr<Part>> parts_;
};

// A read whose rows are decoded run by run while it goes on; every run is
// decoded, also when the read fails part way.
template <class Entity, class Read> QCoro::Task<QList<Entity>> readDecoded(Read read) {
  auto decoder = std::make_shared<RunDecoder<Entity>>();
  std::exception_ptr failure;
  try {
    auto awaited = read([decoder](TextRows rows) { decoder->add(std::move(rows)); });
    co_await std::move(awaited);
  } catch (...) {
    failure = std::current_exception();
  }
  QList<Entity> records = decoder->take();
  if (failure)
    std::rethrow_exception(failure);
  co_return records;
}

// A slice of one workspace's list of records.
template <class Entity> struct TeamSlice {
  const QString *teamId;
  const QList<Entity> *records;
  qsizetype from;
  qsizetype to;
};

template <class Entity> std::vector<TeamSlice<Entity>> teamSlices(const ByTeam<Entity> &byTeam) {
  std::vector<TeamSlice<Entity>> out;
  for (auto it = byTeam.cbegin(); it != byTeam.cend(); ++it)
    for (qsizetype from = 0; from < it.value().size(); from += qsizetype(kSliceRows))
      out.push_back(
          {&it.key(), &it.value(), from, std::min(it.value().size(), from + qsizetype(kSliceRows))});
  return out;
}

// The rows of every workspace's records, in blocks written in order as one
// batch; append(rows, teamId, records of one slice) writes a slice's rows.
template <class Entity, class Append>
std::vector<TextRows> encodeByTeam(const ByTeam<Entity> &byTeam, int columns, Append append) {
  const std::vector<TeamSlice<Entity>> slices = teamSlices(byTeam);
  std::vector<TextRows> blocks(slices.size(), TextRows(columns));
  forEachSlice(std::max<std::size_t>(slices.size(), 1), [&](std::size_t i) {
    if (i >= slices.size())
      return;
    const TeamSlice<Entity> &slice = slices[i];
    blocks[i].reserve(std::size_t(slice.to - slice.from), kRowBytes);
    append(
        blocks[i], *slice.teamId,
        std::span<const Entity>(slice.records->constData() + slice.from, std::size_t(slice.to - slice.from)));
  });
  return blocks;
}

// As encodeByTeam, without waiting: every slice is encoded on the pool, and
// each block is ready on its own, so the database can write the first while
// the rest are still encoded. The tasks hold shares of the lists, not
// pointers into them.
template <class Entity, class Append>
std::vector<QFuture<TextRows>> encodeByTeamAsReady(const ByTeam<Entity> &byTeam, int columns, Append append) {
  std::vector<QFuture<TextRows>> blocks;
  for (auto it = byTeam.cbegin(); it != byTeam.cend(); ++it) {
    const QString teamId = it.key();
    const QList<Entity> records = it.value();
    for (qsizetype from = 0; from < records.size(); from += qsizetype(kRunRows)) {
      const qsizetype to = std::min(records.size(), from + qsizetype(kRunRows));
      auto promise = std::make_shared<QPromise<TextRows>>();
      promise->start();
      blocks.push_back(promise->future());
      slicePool().start([promise, teamId, records, from, to, columns, append] {
        try {
          TextRows rows(columns);
          rows.reserve(std::size_t(to - from), kRowBytes);
          append(rows, teamId, std::span<const Entity>(records.constData() + from, std::size_t(to - from)));
          promise->addResult(std::move(rows));
        } catch (...) {
          promise->setException(std::current_exception());
        }
        promise->finish();
      });
    }
  }
  return blocks;
}

void appendChannelSlice(TextRows &rows, const QString &, std::span<const MessageChannelEntity> slice) {
  for (const MessageChannelEntity &c : slice) {
    rows.append(c.id());
    rows.append(c.teamId());
    c.writeText(rows.open());
    rows.close();
  }
}

// Raises what id() raises for the first record without one: conversations
// first, then members, each in list order. Tens of thousands of records are
// looked at side by side, slice by slice.
void requireIds(const ByTeam<MessageChannelEntity> &channels,
                const std::optional<ByTeam<MessageMemberEntity>> &members) {
  const auto channelSlices = teamSlices(channels);
  const auto memberSlices = members ? teamSlices(*members) : std::vector<TeamSlice<MessageMemberEntity>>();
  const auto check = [](const auto &slice) {
    for (qsizetype r = slice.from; r < slice.to; ++r)
      (void)(*slice.records)[r].id();
  };
  forEachSlice(std::max<std::size_t>(channelSlices.size() + memberSlices.size(), 1), [&](std::size_t i) {
    if (i < channelSlices.size())
      check(channelSlices[i]);
    else if (i - channelSlices.size() < memberSlices.size())
      check(memberSlices[i - channelSlices.size()]);
  });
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
  LocalDb &db = db_();
  auto awaited1 = readDecoded<MessageChannelEntity>(
      [&db](store::TextRuns onRun) { return db.streamAllMessageChannelTexts(kRunRows, std::move(onRun)); });
  QList<MessageChannelEntity> decoded = co_await std::move(awaited1);
  // Grouped by workspace in one pass, in the order the workspaces first
  // appear; a workspace's rows mostly follow each other.
  QHash<QString, QList<MessageChannelEntity>> byTeam;
  QStringList teamIds;
  QList<MessageChannelEntity> *current = nullptr;
  QString currentTeam;
  for (MessageChannelEntity &channel : decoded) {
    if (!current || channel.teamId() != currentTeam) {
      currentTeam = channel.teamId();
      auto ofTeam = byTeam.find(currentTeam);
      if (ofTeam == byTeam.end()) {
        teamIds.append(currentTeam);
        ofTeam = byTeam.insert(currentTeam, {});
      }
      current = &ofTeam.value();
    }
    current->append(std::move(channel));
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
  // the first write is sent, so a refused batch writes nothing. Members and
  // conversations are encoded on the pool while the database writes the
  // blocks already made.
  requireIds(channels, members);
  std::vector<TextRows> groupList;
  if (groups)
    groupList =
        encodeByTeam(*groups, kNamedColumns,
                     [](TextRows &rows, const QString &team, std::span<const MessageGroupEntity> slice) {
                       appendGroupRows(rows, slice, team, true);
                     });
  std::vector<TextRows> emojiList;
  if (emojis)
    emojiList = encodeByTeam(*emojis, kNamedColumns, &appendEmojiSlice);
  std::vector<MessageTeamModelChanges> teamRows;
  for (auto it = teams.cbegin(); it != teams.cend(); ++it)
    teamRows.push_back({it.key(), rowText(it.value().toJson()), std::nullopt});

  LocalDb &db = db_();
  std::vector<QCoro::Task<void>> writes;
  if (members)
    writes.push_back(
        db.upsertMessageMemberTextsAsReady(encodeByTeamAsReady(*members, kNamedColumns, &appendMemberSlice)));
  if (groups)
    writes.push_back(db.upsertMessageGroupTexts(std::move(groupList)));
  if (emojis)
    writes.push_back(db.upsertMessageEmojiTexts(std::move(emojiList)));
  writes.push_back(db.upsertMessageTeams(std::move(teamRows)));
  if (!channels.isEmpty())
    writes.push_back(db.upsertMessageChannelTextsAsReady(
        encodeByTeamAsReady(channels, kChannelColumns, &appendChannelSlice)));
  auto awaited3 = joinWrites(std::move(writes));
  co_await std::move(awaited3);
}

QCoro::Task<void> DbMessageDatasource::cacheMembers(QList<MessageMemberEntity> members, QString teamId) {
  ByTeam<MessageMemberEntity> byTeam;
  byTeam.insert(teamId, members);
  auto awaited4 = db_().upsertMessageMemberTexts(encodeByTeam(byTeam, kNamedColumns, &appendMemberSlice));
  co_await std::move(awaited4);
}

QCoro::Task<void> DbMessageDatasource::cacheGroups(QList<MessageGroupEntity> groups, QString teamId) {
  std::vector<TextRows> rows(1, TextRows(kNamedColumns));
  appendGroupRows(rows.front(), all(groups), teamId, false);
  auto awaited5 = db_().upsertMessageGroupTexts(std::move(rows));
  co_await std::move(awaited5);
}

QCoro::Task<void> DbMessageDatasource::cacheEmojis(QList<MessageEmojiEntity> emojis, QString teamId) {
  std::vector<TextRows> rows(1, TextRows(kNamedColumns));
  appendEmojiRows(rows.front(), all(emojis), teamId);
  auto awaited6 = db_().upsertMessageEmojiTexts(std::move(rows));
  co_await std::move(awaited6);
}

QCoro::Task<QList<MessageMemberEntity>> DbMessageDatasource::fetchMembers(LocalPrefEntity, QString teamId,
                                                                          QStringList userIds) {
  auto awaited7 = db_().getMessageMemberTexts(rowIds(teamId, userIds));
  const auto rows = co_await std::move(awaited7);
  co_return decodeRows<MessageMemberEntity>(rows);
}

QCoro::Task<QList<MessageGroupEntity>> DbMessageDatasource::fetchGroups(QStringList ids, LocalPrefEntity,
                                                                        QString teamId) {
  auto awaited8 = db_().getMessageGroupTexts(rowIds(teamId, ids));
  const auto rows = co_await std::move(awaited8);
  co_return decodeRows<MessageGroupEntity>(rows);
}

QCoro::Task<QList<MessageEmojiEntity>> DbMessageDatasource::fetchEmojis(QStringList names, LocalPrefEntity,
                                                                        QString teamId) {
  auto awaited9 = db_().getMessageEmojiTexts(rowIds(teamId, names));
  const auto rows = co_await std::move(awaited9);
  co_return decodeRows<MessageEmojiEntity>(rows);
}

QCoro::Task<QList<MessageEmojiEntity>> DbMessageDatasource::fetchAllEmojisFromTeam(QString teamId) {
  auto awaited10 = db_().getMessageEmojiTextsFromTeam(teamId);
  const auto rows = co_await std::move(awaited10);
  co_return decodeRows<MessageEmojiEntity>(rows);
}

QCoro::Task<QList<MessageMemberEntity>> DbMessageDatasource::searchMembers(QString text, QString teamId) {
  LocalDb &db = db_();
  auto awaited11 = readDecoded<MessageMemberEntity>([&db, text, teamId](store::TextRuns onRun) {
    return db.streamMessageMemberSearch(text, teamId, kRunRows, std::move(onRun));
  });
  QList<MessageMemberEntity> found = co_await std::move(awaited11);
  co_return found;
}

QCoro::Task<QList<MessageGroupEntity>> DbMessageDatasource::searchGroups(QString text, QString teamId) {
  auto awaited12 = db_().searchMessageGroupTexts(text, teamId);
  const auto rows = co_await std::move(awaited12);
  co_return decodeRows<MessageGroupEntity>(rows);
}

QCoro::Task<void> DbMessageDatasource::writePage(QString key, QString text) {
  written_[key] = text;
  cache::Entries entries;
  entries.emplace_back(std::move(key), std::move(text));
  auto awaited13 = db_().computeCacheWithDatabaseWithArg(std::move(entries));
  co_await std::move(awaited13);
}

QCoro::Task<void> DbMessageDatasource::cacheMessages(MessageChannelEntity channel,
                                                     MessageFetchResultEntity page) {
  return writePage(messageListKey(channel.id()), rowText(page.toJson()));
}

QCoro::Task<void> DbMessageDatasource::cacheReplies(MessageChannelEntity channel,
                                                    MessageFetchResultEntity page, QString threadTs) {
  return writePage(replyListKey(channel.id(), threadTs), rowText(page.toJson()));
}

QCoro::Task<MessageFetchResultEntity> DbMessageDatasource::readPage(QString key) {
  if (const auto it = written_.find(key); it != written_.end())
    co_return MessageFetchResultEntity::fromJson(parsed(it->second));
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
