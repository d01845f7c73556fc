#pragma once

#include "features/preference/infrastructure/local_pref_datasource.h"

#include <QString>

namespace zarizo {

class LocalDb;

// The preferences under the key-value cache key "pref" (sealed at rest by
// the cache) and the contacts table of the local database.
//
// A stored record that cannot be used (it does not open, is not valid text,
// not JSON, not an object, or holds a field of the wrong kind) is never
// overwritten: its row is first copied as it is stored to a key of its own,
// "pref_damaged_<ms since epoch>", one warning names that key, and the
// device starts from the empty record. A keyring that cannot hand out the
// key is not damage: that error reaches the repository unchanged.
class DbLocalPrefDatasource : public LocalPrefDatasource {
public:
  explicit DbLocalPrefDatasource(LocalDb &db) : db_(db) {}

  static QString damagedKeyPrefix() { return QStringLiteral("pref_damaged_"); }

  QCoro::Task<LocalPrefEntity> getPref() override;
  QCoro::Task<void> setPref(LocalPrefEntity record) override;
  QCoro::Task<void> setConnectionList(QString provider, QList<ConnectionEntity> connections) override;
  QCoro::Task<QList<ConnectionEntity>> searchConnectionList(QString query) override;

private:
  // Copies the stored "pref" row aside; throws when that is impossible.
  QCoro::Task<void> keepAside(QString reason);

  LocalDb &db_;
};

} // namespace zarizo
