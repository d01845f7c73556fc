#pragma once

#include "features/common/domain/connection_entity.h"
#include "features/preference/domain/local_pref_entity.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

namespace zarizo {

// The store of this device's preferences and of the contacts cache.
// Implementations may throw; the repository turns errors into failures.
class LocalPrefDatasource {
public:
  virtual ~LocalPrefDatasource() = default;

  // The stored record; the empty record when nothing (usable) is stored.
  virtual QCoro::Task<LocalPrefEntity> getPref() = 0;
  // Completes when the record was handed to the cache writer.
  virtual QCoro::Task<void> setPref(LocalPrefEntity record) = 0;
  // provider: the account's unique id. Contacts without an address are dropped.
  virtual QCoro::Task<void> setConnectionList(QString provider, QList<ConnectionEntity> connections) = 0;
  virtual QCoro::Task<QList<ConnectionEntity>> searchConnectionList(QString query) = 0;
};

} // namespace zarizo
