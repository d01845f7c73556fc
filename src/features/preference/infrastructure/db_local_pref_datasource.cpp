#include "features/preference/infrastructure/db_local_pref_datasource.h"

#include "config/database/cache_chunks.h"
#include "config/database/local_db.h"
#include "platform/async/clock.h"
#include "platform/crypto/crypto_error.h"
#include "platform/json/json.h"
#include "platform/keyring/keyring.h"
#include "platform/store/store_error.h"

#include <QSet>
#include <QtDebug>

#include <exception>

namespace zarizo {
// Named, not anonymous: coroutine frames hold these values.
namespace pref_store_detail {

// Why a stored record could not be used; never the text itself, which holds
// the account tokens.
enum class PrefDamage { none, unreadable, notJson, notObject, wrongField };

QString damageText(PrefDamage damage) {
  switch (damage) {
  case PrefDamage::unreadable:
    return QStringLiteral("it could not be opened or is not valid text");
  case PrefDamage::notJson:
    return QStringLiteral("it is not JSON");
  case PrefDamage::notObject:
    return QStringLiteral("it is not a JSON object");
  case PrefDamage::wrongField:
    return QStringLiteral("a field has the wrong kind of value");
  case PrefDamage::none:
    break;
  }
  return QString();
}

PrefDamage decodePref(const QString &text, LocalPrefEntity &out) {
  Json json;
  try {
    json = json::parse(text.toUtf8());
  } catch (...) {
    return PrefDamage::notJson;
  }
  if (!json.is_object())
    return PrefDamage::notObject;
  try {
    out = LocalPrefEntity::fromJson(json);
  } catch (...) {
    return PrefDamage::wrongField;
  }
  return PrefDamage::none;
}

} // namespace pref_store_detail

namespace {
using pref_store_detail::PrefDamage;

void warnKeptAside(const QString &reason, const QString &key) {
  qWarning().noquote() << QStringLiteral("preferences: the stored record was not used because %1; it is kept "
                                         "unchanged under the cache key \"%2\" and this device starts from "
                                         "empty preferences")
                              .arg(reason, key);
}

} // namespace

using pref_store_detail::PrefDamage;

QCoro::Task<LocalPrefEntity> DbLocalPrefDatasource::getPref() {
  std::vector<CacheReadResult> rows;
  PrefDamage damage = PrefDamage::none;
  try {
    auto read = db_.computeFetchWithDatabaseWithArg(QStringList{cache::prefKey()});
    rows = co_await read;
  } catch (const KeyringError &) {
    // The key is out of reach for now (locked keyring); the record itself
    // may be fine, so it is neither read nor touched.
    throw;
  } catch (const CryptoError &) {
    damage = PrefDamage::unreadable;
  } catch (const store::StoreError &) {
    // Invalid UTF-8 and a failing database raise the same error; keepAside
    // tells them apart, since it needs the database to answer.
    damage = PrefDamage::unreadable;
  }
  LocalPrefEntity record;
  if (damage == PrefDamage::none) {
    if (rows.empty())
      co_return LocalPrefEntity{};
    damage = pref_store_detail::decodePref(rows.front().value, record);
  }
  if (damage != PrefDamage::none) {
    auto kept = keepAside(pref_store_detail::damageText(damage));
    co_await kept;
    co_return LocalPrefEntity{};
  }
  co_return record;
}

QCoro::Task<void> DbLocalPrefDatasource::keepAside(QString reason) {
  LocalDb &db = db_;
  auto lookup = db.getCacheRow(cache::prefKey());
  const std::optional<CacheModelData> row = co_await lookup;
  if (!row)
    co_return;
  // The bytes exactly as stored (still sealed when they were), as Base64 text
  // because every other key holds text.
  const QString key = damagedKeyPrefix() + QString::number(Clock::instance().nowMs());
  auto write =
      db.computeCacheWithDatabaseWithArg(cache::Entries{{key, QString::fromLatin1(row->value.toBase64())}});
  co_await write;
  // On disk before anyone may store a new record over "pref".
  auto flushed = db.flushCache();
  co_await flushed;
  warnKeptAside(reason, key);
}

QCoro::Task<void> DbLocalPrefDatasource::setPref(LocalPrefEntity record) {
  const QString text = QString::fromUtf8(json::dump(record.toJson()));
  auto write = db_.computeCacheWithDatabaseWithArg(cache::Entries{{cache::prefKey(), text}});
  co_await write;
}

QCoro::Task<void> DbLocalPrefDatasource::setConnectionList(QString provider,
                                                           QList<ConnectionEntity> connections) {
  std::vector<ConnectionModelChanges> rows;
  for (const ConnectionEntity &contact : connections) {
    if (!contact.email)
      continue;
    ConnectionModelChanges row;
    row.id = provider + QStringLiteral("_") + *contact.email;
    row.email = *contact.email;
    row.name = contact.name.value_or(QString());
    row.provider = provider;
    rows.push_back(std::move(row));
  }
  auto upsert = db_.upsertConnections(std::move(rows));
  co_await upsert;
}

QCoro::Task<QList<ConnectionEntity>> DbLocalPrefDatasource::searchConnectionList(QString query) {
  auto search = db_.searchConnections(query);
  const std::vector<ConnectionModelData> rows = co_await search;
  QList<ConnectionEntity> found;
  QSet<QString> seen;
  for (const ConnectionModelData &row : rows) {
    if (row.email.isEmpty() || seen.contains(row.email))
      continue;
    seen.insert(row.email);
    found.push_back(ConnectionEntity::fromRow(row));
  }
  co_return found;
}

} // namespace zarizo
