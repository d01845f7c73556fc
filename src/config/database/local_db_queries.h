#pragma once

#include "config/database/table_rows.h"
#include "platform/store/database.h"

#include <QFuture>
#include <QStringList>

#include <optional>
#include <vector>

namespace zarizo {

// One cache entry ready to be written: its key and the bytes to store (UTF-8,
// or the sealed form for "pref").
struct PreparedCacheEntry {
  QString key;
  QByteArray bytes;
  bool single = false; // one row under the key itself ("pref")
};

// The statements of the local database against one connection. Runs on the
// database thread (the Database refuses the UI thread); LocalDb sends these
// calls there as messages.
class LocalDbQueries {
public:
  explicit LocalDbQueries(store::Database &db) : db_(db) {}

  void clear();

  // "SELECT key FROM cache_model WHERE key LIKE ?" with key + "%", keeping the
  // keys that contain key + "___".
  QStringList getKeysStartingWith(const QString &key);
  std::optional<CacheModelData> getCacheRow(const QString &key);
  std::vector<CacheModelData> getCacheRows(const QStringList &keys);
  // The numbered chunk rows of key: (index, bytes), read in slices of at most
  // 200 keys, in index order.
  std::vector<std::pair<qint64, QByteArray>> readChunks(const QString &key);
  // Writes the entries as one transaction: each key's rows are replaced, and
  // its surplus chunk rows removed, so a reader sees the old text or the new.
  void writeCacheEntries(const std::vector<PreparedCacheEntry> &entries);

  // Contacts: name or email containing the query (the user's text matches
  // literally; ASCII letters ignore case).
  std::vector<ConnectionModelData> searchConnections(const QString &query);
  void upsertConnections(const std::vector<ConnectionModelChanges> &rows);

  void upsertAllInboxSuggestions(const std::vector<InboxSuggestionModelChanges> &rows);
  std::vector<InboxSuggestionModelData> getAllInboxSuggestions(const QStringList &ids);

  void upsertMessageChannels(const std::vector<MessageChannelModelChanges> &rows);
  void upsertMessageTeams(const std::vector<MessageTeamModelChanges> &rows);
  void upsertMessageMembers(const std::vector<MessageMemberModelChanges> &rows);
  void upsertMessageEmojis(const std::vector<MessageEmojiModelChanges> &rows);
  void upsertMessageGroups(const std::vector<MessageGroupModelChanges> &rows);
  std::vector<MessageChannelModelData> getAllMessageChannels();
  std::vector<MessageTeamModelData> getMessageTeams(const QStringList &ids);
  std::vector<MessageMemberModelData> getMessageMembers(const QStringList &ids);
  std::vector<MessageEmojiModelData> getMessageEmojis(const QStringList &ids);
  std::vector<MessageGroupModelData> getMessageGroups(const QStringList &ids);
  std::vector<MessageEmojiModelData> getMessageEmojisFromTeam(const QString &teamId);
  // Rows of the team whose name begins with text (matched literally).
  std::vector<MessageMemberModelData> searchMessageMembers(const QString &text, const QString &teamId);
  std::vector<MessageGroupModelData> searchMessageGroups(const QString &text, const QString &teamId);
  // The named chat tables in bulk, as rows of text cells in the table's
  // column order (see LocalDb).
  void upsertMessageChannelTexts(const std::vector<store::TextRows> &blocks);
  void upsertMessageMemberTexts(const std::vector<store::TextRows> &blocks);
  void upsertMessageEmojiTexts(const std::vector<store::TextRows> &blocks);
  void upsertMessageGroupTexts(const std::vector<store::TextRows> &blocks);
  // As above, with blocks still being made on other threads (see LocalDb).
  void upsertMessageChannelTextsAsReady(std::vector<QFuture<store::TextRows>> &blocks);
  void upsertMessageMemberTextsAsReady(std::vector<QFuture<store::TextRows>> &blocks);
  store::TextRows getAllMessageChannelTexts();
  store::TextRows getMessageMemberTexts(const QStringList &ids);
  store::TextRows getMessageEmojiTexts(const QStringList &ids);
  store::TextRows getMessageGroupTexts(const QStringList &ids);
  store::TextRows getMessageEmojiTextsFromTeam(const QString &teamId);
  store::TextRows searchMessageMemberTexts(const QString &text, const QString &teamId);
  store::TextRows searchMessageGroupTexts(const QString &text, const QString &teamId);
  // As getAllMessageChannelTexts and searchMessageMemberTexts, handing the
  // rows to onRun in runs as they are read (see Database::selectText).
  void getAllMessageChannelTexts(std::size_t rowsPerRun, const store::TextRuns &onRun);
  void searchMessageMemberTexts(const QString &text, const QString &teamId, std::size_t rowsPerRun,
                                const store::TextRuns &onRun);
  void upsertChatDraft(const ChatDraftModelChanges &row);
  std::optional<ChatDraftModelData> getChatDraft(const QString &id);

private:
  store::Database &db_;
};

// Escapes "\", "%" and "_" for a LIKE pattern with ESCAPE '\'.
QString escapeLike(const QString &text);

} // namespace zarizo
