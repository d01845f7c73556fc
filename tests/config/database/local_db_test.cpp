/*
 * Runs LocalDb against real SQLite files and checks the schema, the upserts and searches, the
 * behaviour on bad input and what is left on disk. All tests but the file-mode one start from a
 * named DbFixture, so they share no rows. Calls on LocalDb are asynchronous: awaitTask waits for
 * the result and passes on a task's exception, which the refusal tests catch. Where a test must
 * see the tables themselves, f.sql hands it the raw Database instead. Writes to the cache are
 * followed by flushCache before a test looks for them in the tables or files.
 */
#include "config/database/local_db_queries.h"
#include "config/database/local_db_schema.h"
#include "db_fixture.h"
#include "platform/host/app_paths.h"
#include "platform/store/store_error.h"

#include <QDir>
#include <QFile>
#include <QPromise>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

#include <sys/stat.h>

using namespace zarizo;
using store::Database;

namespace {

// Compared as an ordered list, so a table added, dropped or created in another place fails the
// schema test. The clear test also walks it to count rows, which means a new table needs a row
// written there too.
const QStringList kTableOrder{
    QStringLiteral("cache_model"),           QStringLiteral("inbox_suggestion_model"),
    QStringLiteral("message_channel_model"), QStringLiteral("message_team_model"),
    QStringLiteral("message_member_model"),  QStringLiteral("message_emoji_model"),
    QStringLiteral("message_group_model"),   QStringLiteral("connection_model"),
    QStringLiteral("chat_draft_model")};

// SQLite keeps its schema in sqlite_master, where sorting by rowid gives the order of creation.
// The name filter drops SQLite's own tables, such as sqlite_sequence, and the type filter drops
// indexes.
QStringList tablesInCreationOrder(Database &db) {
  QStringList names;
  for (const auto &row : db.select(QStringLiteral(
           "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' ORDER BY rowid")))
    names << row.text(0);
  return names;
}

// A count(*) gives one row even for an empty table, so front() has something to read. The table
// name is spliced in as a quoted identifier because SQL parameters can stand for values only;
// callers pass names from kTableOrder.
qint64 countRows(Database &db, const QString &table) {
  return db.select(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table)).front().integer(0);
}

ConnectionModelChanges contact(const QString &account, const QString &email, const QString &name) {
  return *connectionRow(account, email, name);
}

// Sorted so that the comparisons don't depend on the order in which a search returns its rows.
QStringList ids(const std::vector<ConnectionModelData> &rows) {
  QStringList out;
  for (const auto &row : rows)
    out << row.id;
  out.sort();
  return out;
}

} // namespace

TEST(LocalDb, ANewFileHasTheNineTablesInOrderAtVersion23) {
  test::DbFixture f("new");
  EXPECT_EQ(LocalDb::schemaVersion, 23);
  EXPECT_TRUE(QFileInfo(f.db->path()).fileName() == QStringLiteral("zarizo.sqlite"));
  EXPECT_EQ(LocalDb::fileName(true), QStringLiteral("zarizo_debug.sqlite"));
  f.sql([](Database &db) {
    EXPECT_EQ(db.userVersion(), 23);
    EXPECT_EQ(tablesInCreationOrder(db), kTableOrder);
    EXPECT_EQ(test::ownIndexes(db), test::kChatNameIndexes);
    // A workspace's name search walks that workspace's part of the index.
    QString plan;
    // The pattern is bound with its real value because SQLite can turn LIKE into an index range
    // only when the pattern starts with a literal character. With "a%" the plan should show both
    // the index name and the two bounds on name. Column 3 of EXPLAIN QUERY PLAN holds the readable
    // step.
    for (const auto &row : db.select(QStringLiteral("EXPLAIN QUERY PLAN SELECT id FROM message_member_model "
                                                    "WHERE team_id = ? AND name LIKE ? ESCAPE '\\'"),
                                     {QStringLiteral("T1"), QStringLiteral("a%")}))
      plan += row.text(3);
    EXPECT_TRUE(plan.contains(QLatin1String("message_member_model_team_name"))) << plan.toStdString();
    EXPECT_TRUE(plan.contains(QLatin1String("name>? AND name<?")))
        << "a prefix walks the index: " << plan.toStdString();
    // Ties the column lists declared in code to the columns SQLite reports, order included, so a
    // table definition and its TableInfo can't drift apart unnoticed.
    for (const TableInfo *table : localDbTables())
      EXPECT_EQ(db.columnNames(QLatin1String(table->name)), table->columnNames()) << table->name;
    // Spelled out by hand, since the loop above would still pass if the declaration and the table
    // changed together.
    EXPECT_EQ(db.columnNames(QStringLiteral("chat_draft_model")),
              (QStringList{"id", "team_id", "channel_id", "thread_id", "content", "editing_message_id"}));
    // Booleans hold 0 or 1 only; required columns refuse NULL.
    EXPECT_THROW(db.execute(QStringLiteral(
                     "INSERT INTO inbox_suggestion_model (id, reason, is_asap) VALUES ('x', 'r', 2)")),
                 store::StoreError);
    EXPECT_THROW(db.execute(QStringLiteral("INSERT INTO cache_model (key, value) VALUES ('k', NULL)")),
                 store::StoreError);
  });
}

// Puts one row in each of the nine tables first. Without the count of 1 before clear(), a count of
// 0 afterwards could just mean that a write had never arrived.
TEST(LocalDb, ClearEmptiesEveryTableAndKeepsThem) {
  test::DbFixture f("clear");
  LocalDb &db = *f.db;
  awaitTask(db.computeCacheWithDatabaseWithArg({{QStringLiteral("tasks"), QStringLiteral("[1,2]")}}));
  // The count further down reads cache_model directly, so the cached value has to be flushed to
  // the table before that.
  awaitTask(db.flushCache());
  awaitTask(db.upsertAllInboxSuggestions(
      {InboxSuggestionModelData{QStringLiteral("s"), {}, QStringLiteral("r")}.toChanges()}));
  awaitTask(db.upsertMessageChannels({{QStringLiteral("C1"), QStringLiteral("T1"), QStringLiteral("{}")}}));
  awaitTask(db.upsertMessageTeams({{QStringLiteral("T1"), QStringLiteral("{}")}}));
  awaitTask(db.upsertMessageMembers({{QStringLiteral("T1-U1"), QStringLiteral("T1"), QStringLiteral("{}")}}));
  awaitTask(db.upsertMessageEmojis({{QStringLiteral("T1-e"), QStringLiteral("T1"), QStringLiteral("{}")}}));
  awaitTask(db.upsertMessageGroups({{QStringLiteral("T1-S1"), QStringLiteral("T1"), QStringLiteral("{}")}}));
  awaitTask(
      db.upsertConnections({contact(QStringLiteral("g1"), QStringLiteral("a@x.io"), QStringLiteral("A"))}));
  awaitTask(db.upsertChatDraft({QStringLiteral("T1-C1-null"), QStringLiteral("T1"), QStringLiteral("C1"),
                                std::nullopt, QStringLiteral("<p>hi</p>")}));
  f.sql([](Database &d) {
    for (const QString &table : kTableOrder)
      EXPECT_EQ(countRows(d, table), 1) << table.toStdString();
  });
  awaitTask(db.clear());
  f.sql([](Database &d) {
    // The tables must still exist after clearing, and in the same creation order as in a new file.
    EXPECT_EQ(tablesInCreationOrder(d), kTableOrder);
    for (const QString &table : kTableOrder)
      EXPECT_EQ(countRows(d, table), 0) << table.toStdString();
  });
}

// The stored keys are near misses for a LIKE search. If "_" acted as a wildcard, "tasks___%" would
// also match "tasksX___0" and "tasks_between_dates___0"; if case were ignored, "TASKS___0" would
// match as well. The bare "tasks" row has no chunk suffix and must stay out too.
TEST(LocalDb, KeysStartingWithFindOnlyTheChunkRowsOfThatKey) {
  test::DbFixture f("prefix");
  f.sql([](Database &db) {
    for (const char *key : {"tasks___0", "tasks___1", "tasks_between_dates___0", "TASKS___0", "tasks",
                            "tasksX___0", "message_list_C1___0", "message_list_reply_C1_1.5___0"})
      db.execute(QStringLiteral("INSERT INTO cache_model (key, value) VALUES (?, x'00')"),
                 {QString::fromLatin1(key)});
  });
  struct Case {
    const char *key;
    QStringList expected;
  };
  const Case cases[] = {
      {"tasks", {"tasks___0", "tasks___1"}},
      {"tasks_between_dates", {"tasks_between_dates___0"}},
      {"message_list_C1", {"message_list_C1___0"}},
      {"message_list_reply_C1_1.5", {"message_list_reply_C1_1.5___0"}},
      {"calendars", {}},
  };
  for (const Case &c : cases) {
    QStringList keys = awaitTask(f.db->getKeysStartingWith(QString::fromLatin1(c.key)));
    keys.sort();
    EXPECT_EQ(keys, c.expected) << c.key;
  }
  // The value is a blob of one zero byte, so it must come back with its length and not as an empty
  // string. The expected array is built from a count and a character because a "\0" literal would
  // be read as empty.
  EXPECT_EQ(awaitTask(f.db->getCacheRow(QStringLiteral("tasks")))->value, QByteArray(1, '\0'));
  EXPECT_FALSE(awaitTask(f.db->getCacheRow(QStringLiteral("nothing"))).has_value());
  // Unknown keys are left out of the result, not returned as empty rows: two keys asked for, one
  // row back.
  EXPECT_EQ(awaitTask(f.db->getCacheRows({QStringLiteral("tasks___1"), QStringLiteral("none")})).size(), 1u);
}

// The same address under accounts g1 and m2 makes two rows, since the account is part of the id.
// The other two contacts differ only slightly, to expose wildcards that leak out of the user's
// text.
TEST(LocalDb, ContactsAreSearchedByNameOrEmailWithTheUsersTextTakenLiterally) {
  test::DbFixture f("contacts");
  awaitTask(f.db->upsertConnections({
      contact(QStringLiteral("g1"), QStringLiteral("ada@lovelace.io"), QStringLiteral("Ada Lovelace")),
      contact(QStringLiteral("g1"), QStringLiteral("grace_h@navy.mil"), QStringLiteral("Grace Hopper")),
      contact(QStringLiteral("m2"), QStringLiteral("ada@lovelace.io"), QStringLiteral("Ada L.")),
      contact(QStringLiteral("m2"), QStringLiteral("gracexh@navy.mil"), QStringLiteral("100% Grace")),
  }));
  struct Case {
    const char *query;
    QStringList expected;
  };
  const Case cases[] = {
      {"", {"g1_ada@lovelace.io", "g1_grace_h@navy.mil", "m2_ada@lovelace.io", "m2_gracexh@navy.mil"}},
      {"ADA", {"g1_ada@lovelace.io", "m2_ada@lovelace.io"}},
      {"hopper", {"g1_grace_h@navy.mil"}},
      {"navy.mil", {"g1_grace_h@navy.mil", "m2_gracexh@navy.mil"}},
      // "_" and "%" are the user's characters, not wildcards.
      {"grace_h", {"g1_grace_h@navy.mil"}},
      {"100%", {"m2_gracexh@navy.mil"}},
      {"%", {"m2_gracexh@navy.mil"}},
      {"\\", {}},
      {"nobody", {}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ids(awaitTask(f.db->searchConnections(QString::fromUtf8(c.query)))), c.expected) << c.query;

  // A contact without an address is not kept; one without a name is.
  EXPECT_FALSE(connectionRow(QStringLiteral("g1"), std::nullopt, QStringLiteral("No Mail")).has_value());
  // The missing name turns into an empty string. An absent one would be refused by
  // upsertConnections, which lists "name" among the required columns in the last check of this
  // test.
  EXPECT_EQ(connectionRow(QStringLiteral("g1"), QStringLiteral("n@x.io"), std::nullopt)->name, QString());

  // Upserting an existing id replaces its columns.
  awaitTask(f.db->upsertConnections(
      {ConnectionModelChanges{QStringLiteral("g1_ada@lovelace.io"), QStringLiteral("ada@new.io"),
                              QStringLiteral("Countess"), QStringLiteral("g9")}}));
  // The row is found by its new name while its id still holds the old address: the id is the key
  // and is not worked out again when the email or provider changes.
  const auto found = awaitTask(f.db->searchConnections(QStringLiteral("Countess")));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found.front(),
            (ConnectionModelData{QStringLiteral("g1_ada@lovelace.io"), QStringLiteral("ada@new.io"),
                                 QStringLiteral("Countess"), QStringLiteral("g9")}));
  EXPECT_EQ(
      found.front().toString(),
      QStringLiteral(
          "ConnectionModelData(id: g1_ada@lovelace.io, email: ada@new.io, name: Countess, provider: g9)"));

  // An incomplete row is refused before anything is written.
  try {
    // A try block is used instead of EXPECT_THROW because the exception's contents are checked
    // too. ADD_FAILURE covers the case where nothing is thrown.
    awaitTask(
        f.db->upsertConnections({ConnectionModelChanges{QStringLiteral("x"), QStringLiteral("x@y.z")}}));
    ADD_FAILURE() << "an incomplete contact was accepted";
  } catch (const InvalidDataError &error) {
    // Both missing columns are reported at once and in a set order, not just the first one found.
    EXPECT_EQ(error.missing(), (QStringList{QStringLiteral("name"), QStringLiteral("provider")}));
  }
}

TEST(LocalDb, ChatRowsUpsertAndAreFoundByIdTeamAndNamePrefix) {
  test::DbFixture f("chat");
  LocalDb &db = *f.db;
  // A member without a name is fine; one without a team is refused.
  awaitTask(db.upsertMessageMembers({
      {QStringLiteral("T1-U1"), QStringLiteral("T1"), QStringLiteral("{\"id\":\"U1\"}"),
       QStringLiteral("ada")},
      {QStringLiteral("T1-U2"), QStringLiteral("T1"), QStringLiteral("{\"id\":\"U2\"}"),
       QStringLiteral("a_b")},
      {QStringLiteral("T1-U3"), QStringLiteral("T1"), QStringLiteral("{\"id\":\"U3\"}")},
      {QStringLiteral("T2-U1"), QStringLiteral("T2"), QStringLiteral("{\"id\":\"U1\"}"),
       QStringLiteral("adam")},
  }));
  try {
    awaitTask(db.upsertMessageMembers(
        {MessageMemberModelChanges{QStringLiteral("T1-U9"), std::nullopt, QStringLiteral("{}")}}));
    ADD_FAILURE() << "a member without team was accepted";
  } catch (const InvalidDataError &error) {
    // The error names the field "teamId", not the SQL column "team_id".
    EXPECT_EQ(error.missing(), QStringList{QStringLiteral("teamId")});
  }
  struct Case {
    const char *text;
    const char *team;
    QStringList expected;
  };
  // "AD" finds "ada" but not "adam", who belongs to T2, while "ada" in T2 finds "adam" by prefix.
  // With "_" as a wildcard "a_" would match "ada" as well, and with "%" as one "a%" would match
  // both named members of T1.
  const Case cases[] = {
      {"", "T1", {"T1-U1", "T1-U2"}}, // a row without a name has nothing to match
      {"AD", "T1", {"T1-U1"}},        {"a_", "T1", {"T1-U2"}}, {"a%", "T1", {}}, {"ada", "T2", {"T2-U1"}},
  };
  for (const Case &c : cases) {
    QStringList found;
    for (const auto &row :
         awaitTask(db.searchMessageMembers(QString::fromLatin1(c.text), QString::fromLatin1(c.team))))
      found << row.id;
    found.sort();
    EXPECT_EQ(found, c.expected) << c.text << " in " << c.team;
  }
  // The unknown id is skipped without an error. The member stored without a name must read back
  // with no name, which is not the same as an empty one.
  const auto members = awaitTask(db.getMessageMembers({QStringLiteral("T1-U3"), QStringLiteral("T9-U0")}));
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(members.front().name, std::nullopt);

  // Two upserts of the same id under different teams must leave a single row, with both team and
  // value taken from the second.
  awaitTask(
      db.upsertMessageChannels({{QStringLiteral("C1"), QStringLiteral("T1"), QStringLiteral("{\"v\":1}")}}));
  awaitTask(
      db.upsertMessageChannels({{QStringLiteral("C1"), QStringLiteral("T2"), QStringLiteral("{\"v\":2}")}}));
  EXPECT_EQ(awaitTask(db.getAllMessageChannels()),
            (std::vector<MessageChannelModelData>{
                {QStringLiteral("C1"), QStringLiteral("T2"), QStringLiteral("{\"v\":2}")}}));

  // One emoji in each of two teams, so a read that ignored the team would return two.
  awaitTask(db.upsertMessageEmojis(
      {{QStringLiteral("T1-party"), QStringLiteral("T1"), QStringLiteral("{}"), QStringLiteral("party")},
       {QStringLiteral("T2-wave"), QStringLiteral("T2"), QStringLiteral("{}"), QStringLiteral("wave")}}));
  const auto emojis = awaitTask(db.getMessageEmojisFromTeam(QStringLiteral("T1")));
  ASSERT_EQ(emojis.size(), 1u);
  EXPECT_EQ(emojis.front().id, QStringLiteral("T1-party"));
  awaitTask(db.upsertMessageGroups(
      {{QStringLiteral("T1-S1"), QStringLiteral("T1"), QStringLiteral("{}"), QStringLiteral("design")}}));
  EXPECT_EQ(awaitTask(db.searchMessageGroups(QStringLiteral("des"), QStringLiteral("T1"))).size(), 1u);
  // No team was stored in this test, so the lookup gives an empty list and not an error.
  EXPECT_EQ(awaitTask(db.getMessageTeams({QStringLiteral("T1")})).size(), 0u);

  // The draft of a conversation's own input: no thread, "null" in its id.
  const ChatDraftModelData draft{QStringLiteral("T1-C1-null"),
                                 QStringLiteral("T1"),
                                 QStringLiteral("C1"),
                                 std::nullopt,
                                 QStringLiteral("<p>half a thought</p>"),
                                 std::nullopt};
  awaitTask(db.upsertChatDraft(draft.toChanges()));
  EXPECT_EQ(awaitTask(db.getChatDraft(QStringLiteral("T1-C1-null"))),
            std::optional<ChatDraftModelData>(draft));
  // Same team and channel but another ending: a draft is found by its whole id, so this one must
  // not fall back to the draft stored above.
  EXPECT_EQ(awaitTask(db.getChatDraft(QStringLiteral("T1-C1-1.5"))), std::nullopt);
  EXPECT_TRUE(draft.toString().startsWith(QStringLiteral("ChatDraftModelData(id: T1-C1-null, teamId: T1")));
  EXPECT_TRUE(draft.toChanges().toString().endsWith(QStringLiteral(", rowid: absent)")));
}

TEST(LocalDb, ALargeBatchAppliesItsChangesInOrderWhateverTheirShapes) {
  test::DbFixture f("chat-batch");
  // Twice 600 members, the second change of each later; every third change
  // leaves the name out (a statement of another shape). Twice the rows of
  // one prepared run, so the order must hold across runs and shapes.
  constexpr int kMembers = 600;
  // Change i goes to member i % 600, so member 1 gets changes 1 and 601 and must end with value
  // 601 and name "n601". Member 3 gets 3 and 603, both without a name, and must end with none.
  std::vector<MessageMemberModelChanges> rows;
  for (int i = 0; i < 2 * kMembers; ++i) {
    MessageMemberModelChanges row{QStringLiteral("T1-U%1").arg(i % kMembers), QStringLiteral("T1"),
                                  QStringLiteral("{\"v\":%1}").arg(i)};
    // Because 600 is a multiple of 3, both changes of a member leave the name out or both set it.
    // The expected name below tests k % 3 and relies on that, so keep kMembers a multiple of 3.
    if (i % 3 != 0)
      row.name = std::optional<QString>(QStringLiteral("n%1").arg(i));
    rows.push_back(row);
  }
  awaitTask(f.db->upsertMessageMembers(rows));
  QStringList ids;
  for (int k = 0; k < kMembers; ++k)
    ids << QStringLiteral("T1-U%1").arg(k);
  const auto stored = awaitTask(f.db->getMessageMembers(ids));
  ASSERT_EQ(stored.size(), std::size_t(kMembers));
  for (const MessageMemberModelData &member : stored) {
    // Skips the four characters of "T1-U" to get the member's number back. The rows are checked by
    // id, so their order in the result doesn't matter.
    const int k = member.id.mid(4).toInt();
    EXPECT_EQ(member.value, QStringLiteral("{\"v\":%1}").arg(k + kMembers)) << qPrintable(member.id);
    const std::optional<QString> name =
        k % 3 == 0 ? std::nullopt : std::optional<QString>(QStringLiteral("n%1").arg(k + kMembers));
    EXPECT_EQ(member.name, name) << qPrintable(member.id);
  }
}

namespace {

// Cells are appended one after another and TextRows splits them into rows of four: id, team, value
// and name. A nullptr becomes NULL and has to be tested first, since a string_view can't be built
// from a null pointer.
store::TextRows memberTexts(std::initializer_list<std::array<const char *, 4>> rows) {
  store::TextRows out(4);
  for (const auto &row : rows)
    for (const char *cell : row)
      cell ? out.append(std::string_view(cell)) : out.appendNull();
  return out;
}

} // namespace

// The bulk form of the chat tables writes and reads the same rows as the
// record form.
TEST(LocalDb, ChatTextRowsAreTheSameRowsAsTheRecords) {
  test::DbFixture f("chat-texts");
  LocalDb &db = *f.db;
  std::vector<store::TextRows> blocks;
  blocks.push_back(memberTexts({{"T1-U1", "T1", "{\"v\":1}", "ada"},
                                {"T1-U2", "T1", "{\"v\":2}", "a_b"},
                                {"T1-U3", "T1", "{\"v\":3}", nullptr},
                                {"T2-U1", "T2", "{\"v\":4}", "adam"}}));
  // A later block of the same batch wins over an earlier one.
  blocks.push_back(memberTexts({{"T1-U1", "T1", "{\"v\":5}", "Ada"}}));
  awaitTask(db.upsertMessageMemberTexts(std::move(blocks)));

  // T1-U1 is in both blocks, so its value and name must come from the second.
  const auto one = awaitTask(db.getMessageMembers({QStringLiteral("T1-U1")}));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one.front().value, QStringLiteral("{\"v\":5}"));
  EXPECT_EQ(one.front().name, QStringLiteral("Ada"));

  // A required cell left NULL refuses the whole batch.
  std::vector<store::TextRows> refused;
  // The complete row for T1-U7 comes before the faulty one on purpose: finding it absent
  // afterwards shows that the rows ahead of the error were refused as well.
  refused.push_back(memberTexts({{"T1-U7", "T1", "{}", "fine"}, {"T1-U9", nullptr, "{}", "no team"}}));
  try {
    awaitTask(db.upsertMessageMemberTexts(std::move(refused)));
    ADD_FAILURE() << "a member without team was accepted";
  } catch (const InvalidDataError &error) {
    EXPECT_EQ(error.missing(), QStringList{QStringLiteral("teamId")});
  }
  EXPECT_TRUE(awaitTask(db.getMessageMembers({QStringLiteral("T1-U7")})).empty());

  struct Case {
    const char *text;
    const char *team;
  };
  const Case cases[] = {{"", "T1"}, {"AD", "T1"}, {"a_", "T1"}, {"a%", "T1"}, {"ada", "T2"}, {"zzz", "T1"}};
  for (const Case &c : cases) {
    const QString text = QString::fromLatin1(c.text);
    const QString team = QString::fromLatin1(c.team);
    // The record search serves as the reference for the text search. Rows are compared by
    // position, so both forms must return them in the same order, and the sizes are asserted first
    // so that records[r] stays in range.
    const auto records = awaitTask(db.searchMessageMembers(text, team));
    const store::TextRows texts = awaitTask(db.searchMessageMemberTexts(text, team));
    ASSERT_EQ(texts.size(), records.size()) << c.text;
    for (std::size_t r = 0; r < texts.size(); ++r) {
      EXPECT_EQ(texts.qtext(r, 0), records[r].id) << c.text;
      EXPECT_EQ(texts.qtext(r, 2), records[r].value) << c.text;
      // A NULL cell in the text form must correspond to an absent name in the record form.
      EXPECT_EQ(texts.isNull(r, 3), !records[r].name) << c.text;
    }
  }

  // Reads by id in several slices of the IN list, conversations by team.
  std::vector<store::TextRows> many(1, store::TextRows(3));
  QStringList ids;
  for (int i = 0; i < 1200; ++i) {
    const QString id = QStringLiteral("C%1").arg(i);
    many.front().append(id);
    many.front().append(QStringLiteral("T1"));
    many.front().append(QStringLiteral("{\"n\":%1}").arg(i));
    ids << id;
  }
  awaitTask(db.upsertMessageChannelTexts(std::move(many)));
  EXPECT_EQ(awaitTask(db.getAllMessageChannelTexts()).size(), 1200u);
  EXPECT_EQ(awaitTask(db.getAllMessageChannels()).size(), 1200u);
  std::vector<store::TextRows> emojis(1, memberTexts({{"T1-party", "T1", "{}", "party"}}));
  awaitTask(db.upsertMessageEmojiTexts(std::move(emojis)));
  // The only id with an emoji is the last of 1201, so dropping the tail of the list would lose it.
  QStringList emojiIds = ids;
  emojiIds.append(QStringLiteral("T1-party"));
  const store::TextRows found = awaitTask(db.getMessageEmojiTexts(emojiIds));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found.text(0, 3), "party");
  QStringList memberIds = ids;
  // T1-U2 ends up at index 700 and T1-U3 at index 1201, the end of the list. The result must hold
  // both, in the order asked for.
  memberIds.insert(700, QStringLiteral("T1-U2"));
  memberIds.append(QStringLiteral("T1-U3"));
  const store::TextRows sliced = awaitTask(db.getMessageMemberTexts(memberIds));
  ASSERT_EQ(sliced.size(), 2u);
  EXPECT_EQ(sliced.text(0, 0), "T1-U2");
  EXPECT_EQ(sliced.text(1, 0), "T1-U3");
  EXPECT_TRUE(sliced.isNull(1, 3));
}

// Blocks still being made when the batch is sent: each is written once it
// is ready, in order, and any one that fails leaves nothing of the batch.
TEST(LocalDb, ChatTextBlocksMadeElsewhereAreWrittenInOrderOrNotAtAll) {
  test::DbFixture f("chat-texts-as-ready");
  LocalDb &db = *f.db;
  // A block made on another thread, `delayMs` late, or failing.
  const auto later = [](store::TextRows rows, int delayMs, bool fails = false) {
    auto promise = std::make_shared<QPromise<store::TextRows>>();
    promise->start();
    QFuture<store::TextRows> future = promise->future();
    std::thread([promise, rows = std::move(rows), delayMs, fails]() mutable {
      std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
      if (fails)
        promise->setException(std::make_exception_ptr(std::runtime_error("could not encode")));
      else
        promise->addResult(std::move(rows));
      promise->finish();
    }).detach();
    return future;
  };
  // An absent member gives an empty string. The values stored in this test are never empty, so
  // comparing with QString() is a check that no row exists.
  const auto memberValue = [&](const char *id) {
    const auto rows = awaitTask(db.getMessageMembers({QString::fromLatin1(id)}));
    return rows.empty() ? QString() : rows.front().value;
  };

  // The first block is the last to be ready; the later block still wins.
  std::vector<QFuture<store::TextRows>> blocks;
  // The first block takes 80 ms and the second is ready at once. Written in order of readiness,
  // T1-U1 would end with value 1; written in list order, it ends with 3. T1-U2 is only in the slow
  // block and shows that it was waited for.
  blocks.push_back(
      later(memberTexts({{"T1-U1", "T1", "{\"v\":1}", "ada"}, {"T1-U2", "T1", "{\"v\":2}", "bo"}}), 80));
  blocks.push_back(later(memberTexts({{"T1-U1", "T1", "{\"v\":3}", "ada"}}), 0));
  awaitTask(db.upsertMessageMemberTextsAsReady(std::move(blocks)));
  EXPECT_EQ(memberValue("T1-U1"), QStringLiteral("{\"v\":3}"));
  EXPECT_EQ(memberValue("T1-U2"), QStringLiteral("{\"v\":2}"));

  struct Case {
    const char *name;
    bool lastFails;
    const char *lastTeam; // nullptr: a required cell left NULL
  };
  const Case cases[] = {{"a block that could not be made", true, "T1"},
                        {"a block with a NULL team", false, nullptr}};
  // The good blocks are due at 0 and 20 ms and the bad one at 40 ms, so the failure turns up after
  // the others could have been written. T1-U2 must then still hold 2 from the batch above, not 9,
  // and neither T1-U7 nor T1-U8 may exist.
  for (const Case &c : cases) {
    std::vector<QFuture<store::TextRows>> refused;
    refused.push_back(later(memberTexts({{"T1-U2", "T1", "{\"v\":9}", "bo"}}), 0));
    refused.push_back(later(memberTexts({{"T1-U7", "T1", "{}", "cy"}}), 20));
    refused.push_back(later(memberTexts({{"T1-U8", c.lastTeam, "{}", "di"}}), 40, c.lastFails));
    // EXPECT_THROW takes the type as a macro argument, so it can't come from the case table. A
    // block that fails passes on its own runtime_error, while a NULL team raises InvalidDataError.
    if (c.lastFails)
      EXPECT_THROW(awaitTask(db.upsertMessageMemberTextsAsReady(std::move(refused))), std::runtime_error)
          << c.name;
    else
      EXPECT_THROW(awaitTask(db.upsertMessageMemberTextsAsReady(std::move(refused))), InvalidDataError)
          << c.name;
    EXPECT_EQ(memberValue("T1-U2"), QStringLiteral("{\"v\":2}")) << c.name;
    EXPECT_EQ(memberValue("T1-U7"), QString()) << c.name;
    EXPECT_EQ(memberValue("T1-U8"), QString()) << c.name;
  }

  // Conversations the same way; no blocks at all write nothing.
  awaitTask(db.upsertMessageChannelTextsAsReady({}));
  EXPECT_TRUE(awaitTask(db.getAllMessageChannels()).empty());
  store::TextRows conversation(3);
  for (const char *cell : {"C1", "T1", "{}"})
    conversation.append(std::string_view(cell));
  std::vector<QFuture<store::TextRows>> conversations;
  conversations.push_back(later(conversation, 10));
  awaitTask(db.upsertMessageChannelTextsAsReady(std::move(conversations)));
  EXPECT_EQ(awaitTask(db.getAllMessageChannels()).size(), 1u);
}

TEST(LocalDb, InboxSuggestionsKeepWholeSecondsAndFlags) {
  test::DbFixture f("suggestions");
  // The time ends in 456 ms and the value read back ends in 000: the fraction of a second is lost
  // in storage, so a date with milliseconds doesn't compare equal after a round trip.
  const QDateTime target = QDateTime::fromMSecsSinceEpoch(1'710'000'123'456);
  InboxSuggestionModelData row{QStringLiteral("mail_1"),
                               QStringLiteral("Numbers"),
                               QStringLiteral("meeting"),
                               std::nullopt,
                               target,
                               30,
                               true,
                               false,
                               QStringLiteral("due")};
  awaitTask(f.db->upsertAllInboxSuggestions({row.toChanges()}));
  // The second upsert uses the same id with a new summary, so one row must remain. The read also
  // asks for "mail_2", which was never stored and is skipped.
  row.summary = QStringLiteral("Numbers, revised");
  awaitTask(f.db->upsertAllInboxSuggestions({row.toChanges()}));
  const auto rows =
      awaitTask(f.db->getAllInboxSuggestions({QStringLiteral("mail_1"), QStringLiteral("mail_2")}));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows.front().summary, QStringLiteral("Numbers, revised"));
  EXPECT_EQ(rows.front().targetDate->toMSecsSinceEpoch(), 1'710'000'123'000);
  EXPECT_EQ(rows.front().targetDate->timeSpec(), Qt::LocalTime);
  // The two flags have different values, so columns mixed up on the way in or out would show.
  EXPECT_EQ(rows.front().isAsap, true);
  EXPECT_EQ(rows.front().isDateOnly, false);
  EXPECT_EQ(rows.front().duration, 30);
}

TEST(LocalDb, AnUnreadableFileIsKeptAsideAndAFreshOneServes) {
  const QString source = test::freshDir(QStringLiteral("garbage")) + QStringLiteral("/junk");
  {
    // The inner scope closes the file, which writes out its buffer before the fixture is given the
    // path. Ten thousand "#" characters don't begin with the header of an SQLite file.
    QFile junk(source);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(10000, '#'));
  }
  test::DbFixture f("unreadable", source);
  awaitTask(f.db->upsertConnections(
      {contact(QStringLiteral("g1"), QStringLiteral("a@x.io"), QStringLiteral("A"))}));
  // An empty query returns all contacts, so the count of 1 shows that the fresh database both
  // stores and reads.
  EXPECT_EQ(awaitTask(f.db->searchConnections(QString())).size(), 1u);
  // The name set aside has a varying ending, hence the pattern. One match of the full 10000 bytes
  // shows that the unreadable file was kept whole.
  const QStringList kept = QDir(f.folder).entryList({QStringLiteral("zarizo.sqlite.corrupt-*")}, QDir::Files);
  ASSERT_EQ(kept.size(), 1);
  EXPECT_EQ(QFileInfo(f.folder + QStringLiteral("/") + kept.front()).size(), 10000);
}

namespace {
// Returns 0 when the path can't be read, which equals neither mode expected below, so a missing
// file fails the check. The mask keeps the permission bits and drops the file type.
unsigned dbFileMode(const QString &path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0)
    return 0;
  return unsigned(info.st_mode) & 0777u;
}

// A file that can't be opened counts as empty, so the caller can ask for a "-wal" file whether or
// not there is one.
QByteArray dbFileBytes(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

// Under the common umask 022 a new file would be 0644 and a new folder
// 0755: readable by every account on the machine.
TEST(LocalDb, TheFilesAndFoldersAreOwnerOnlyWhateverTheUmask) {
  // Set explicitly because under a stricter umask such as 077 the files would come out as 0600
  // anyway and the test would prove nothing. The umask belongs to the whole process, so the old
  // value is kept and put back at the end.
  const mode_t previous = ::umask(022);
  struct Case {
    const char *name;
    bool existingLooseFile;
  };
  for (const Case &c : {Case{"new file", false}, Case{"file made before at 0644", true}}) {
    SCOPED_TRACE(c.name);
    // The first three letters give "modes-new" and "modes-fil", a separate folder for each case.
    const QString folder = test::freshDir(QStringLiteral("modes-") + QString::fromLatin1(c.name).left(3));
    const QString path = folder + QStringLiteral("/zarizo.sqlite");
    if (c.existingLooseFile) {
      {
        // Creates the database and closes it again, so that the LocalDb below meets an existing
        // file whose mode has been loosened. A chmod of "-wal" or "-shm" may find nothing, as
        // SQLite normally removes them when the last connection closes; the result is ignored for
        // that reason.
        LocalDb first(path);
        awaitTask(first.getKeysStartingWith(QStringLiteral("x")));
      }
      for (const char *suffix : {"", "-wal", "-shm"})
        ::chmod(QFile::encodeName(path + QLatin1String(suffix)).constData(), 0644);
    }
    LocalDb db(path);
    // The write makes SQLite create its log and shared-memory files. The modes are read while db
    // is still open, because closing it may remove both.
    awaitTask(db.computeCacheWithDatabaseWithArg({{QStringLiteral("tasks"), QStringLiteral("[1]")}}));
    awaitTask(db.flushCache());
    for (const char *suffix : {"", "-wal", "-shm"}) {
      const QString file = path + QLatin1String(suffix);
      ASSERT_TRUE(QFile::exists(file)) << suffix;
      EXPECT_EQ(dbFileMode(file), 0600u) << suffix;
    }
  }
  for (const QString &folder : {AppPaths::applicationSupport(), AppPaths::cache()})
    EXPECT_EQ(dbFileMode(folder), 0700u) << folder.toStdString();
  ::umask(previous);
}

// After a sign-out the next user must not find the last one's rows, neither
// in the file's free pages nor in the write-ahead log.
TEST(LocalDb, ClearLeavesNoTraceOfTheRowsInTheFiles) {
  test::DbFixture f("clear-traces");
  LocalDb &db = *f.db;
  // The marker is plain ASCII, so its UTF-8 bytes can be searched for in the raw files.
  const QString marker = QStringLiteral("private-subject-7f3a9c");
  QString text;
  // The repeated text runs to 9890 characters, more than two of SQLite's default 4096-byte pages.
  // Each copy holds the whole marker, so one leftover fragment is enough to fail the test.
  for (int i = 0; i < 400; ++i)
    text += marker + QString::number(i);
  awaitTask(db.computeCacheWithDatabaseWithArg({{QStringLiteral("email_list__inbox"), text}}));
  awaitTask(db.flushCache());
  // A second table carries the marker too, in the contact's id, email and name.
  awaitTask(db.upsertConnections({contact(QStringLiteral("g1"), marker + QStringLiteral("@x.io"), marker)}));
  awaitTask(db.clear());
  // Read while the database is still open, so the write-ahead log is examined as clear() left it
  // and not after closing has removed it.
  const QByteArray onDisk = dbFileBytes(db.path()) + dbFileBytes(db.path() + QStringLiteral("-wal"));
  EXPECT_FALSE(onDisk.contains(marker.toUtf8()));
}
