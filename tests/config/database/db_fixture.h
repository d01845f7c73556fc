#pragma once

#include "config/database/local_db.h"
#include "platform/keyring/keyring.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include <QFile>

#include <memory>

namespace zarizo::test {

// A LocalDb on a fresh file whose cache key lives in a 0600 file.
struct DbFixture {
  explicit DbFixture(const char *name, const QString &existingFile = {})
      : folder(freshDir(QLatin1String(name))),
        keyring(
            std::make_shared<Keyring>(QStringLiteral("zarizo-test"), folder, Keyring::Backend::FileOnly)) {
    const QString path = folder + QStringLiteral("/") + LocalDb::fileName(false);
    if (!existingFile.isEmpty()) {
      QFile::copy(existingFile, path);
      QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    db = std::make_unique<LocalDb>(path, keyring);
  }

  // Runs fn(Database &) on the database thread and waits for it.
  template <class F> auto sql(F fn) { return awaitFuture(db->serializableConnection().post(std::move(fn))); }

  QString folder;
  std::shared_ptr<Keyring> keyring;
  std::unique_ptr<LocalDb> db;
};

// The file's own indexes as "index: column, column", by name.
inline QStringList ownIndexes(store::Database &db) {
  QStringList out;
  for (const auto &index : db.select(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND "
                                                    "name NOT LIKE 'sqlite%' ORDER BY name"))) {
    QStringList columns;
    for (const auto &column :
         db.select(QStringLiteral("SELECT name FROM pragma_index_info(?) ORDER BY seqno"), {index.text(0)}))
      columns << column.text(0);
    out << index.text(0) + QStringLiteral(": ") + columns.join(QStringLiteral(", "));
  }
  return out;
}

inline const QStringList kChatNameIndexes{QStringLiteral("message_emoji_model_team_name: team_id, name"),
                                          QStringLiteral("message_group_model_team_name: team_id, name"),
                                          QStringLiteral("message_member_model_team_name: team_id, name")};

} // namespace zarizo::test
