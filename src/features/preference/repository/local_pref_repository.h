/*
 * Declares the repository through which preferences and connection lists are read and written as
 * Results, and the providers that supply it and its datasource. Each call is a coroutine that
 * passes its arguments to the datasource.
 */
#pragma once

#include "features/common/domain/connection_entity.h"
#include "features/preference/domain/local_pref_entity.h"
#include "features/preference/infrastructure/local_pref_datasource.h"
#include "platform/result/result.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <memory>

namespace zarizo {

// Wraps the preference store: every error becomes a badRequest failure
// (logged and filed as automatic feedback).
class LocalPrefRepository {
public:
  explicit LocalPrefRepository(std::shared_ptr<LocalPrefDatasource> datasource)
      : datasource_(std::move(datasource)) {}

  QCoro::Task<Result<LocalPrefEntity>> getPref();
  QCoro::Task<Result<bool>> setPref(LocalPrefEntity record);
  QCoro::Task<Result<bool>> setConnectionList(QString provider, QList<ConnectionEntity> connections);
  QCoro::Task<Result<QList<ConnectionEntity>>> searchConnectionList(QString query);

private:
  // Shared, because a running call holds its own copy and may outlast the repository.
  std::shared_ptr<LocalPrefDatasource> datasource_;
};

extern const Provider<LocalPrefDatasource> dbLocalPrefDatasourceProvider;
extern const Provider<LocalPrefRepository> localPrefRepositoryProvider;

} // namespace zarizo
