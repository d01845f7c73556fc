/*
 * Runs the preference store's reads and writes and turns what they throw into failed results, so
 * that callers look at the Result and need no catch of their own. It also defines the two
 * providers that build the database-backed store and the repository over it.
 */
#include "features/preference/repository/local_pref_repository.h"

#include "config/core/providers.h"
#include "features/common/errors/error_reporting.h"
#include "features/preference/infrastructure/db_local_pref_datasource.h"

namespace zarizo {

QCoro::Task<Result<LocalPrefEntity>> LocalPrefRepository::getPref() {
  // A copy in the coroutine frame keeps the datasource alive across the await, even if the
  // repository is destroyed meanwhile.
  auto datasource = datasource_;
  try {
    auto read = datasource->getPref();
    co_return Result<LocalPrefEntity>(co_await read);
  } catch (...) {
    co_return Utils::debugLeft<LocalPrefEntity>(std::current_exception());
  }
}

QCoro::Task<Result<bool>> LocalPrefRepository::setPref(LocalPrefEntity record) {
  auto datasource = datasource_;
  try {
    auto write = datasource->setPref(std::move(record));
    co_await write;
    // The value is never false: a write gives either true or a failure.
    co_return Result<bool>(true);
  } catch (...) {
    co_return Utils::debugLeft<bool>(std::current_exception());
  }
}

QCoro::Task<Result<bool>> LocalPrefRepository::setConnectionList(QString provider,
                                                                 QList<ConnectionEntity> connections) {
  auto datasource = datasource_;
  try {
    auto write = datasource->setConnectionList(std::move(provider), std::move(connections));
    co_await write;
    co_return Result<bool>(true);
  } catch (...) {
    co_return Utils::debugLeft<bool>(std::current_exception());
  }
}

QCoro::Task<Result<QList<ConnectionEntity>>> LocalPrefRepository::searchConnectionList(QString query) {
  auto datasource = datasource_;
  try {
    auto search = datasource->searchConnectionList(std::move(query));
    co_return Result<QList<ConnectionEntity>>(co_await search);
  } catch (...) {
    co_return Utils::debugLeft<QList<ConnectionEntity>>(std::current_exception());
  }
}

const Provider<LocalPrefDatasource> dbLocalPrefDatasourceProvider(
    "dbLocalPrefDatasourceProvider",
    [](Ref &) -> std::shared_ptr<LocalPrefDatasource> {
      return std::make_shared<DbLocalPrefDatasource>(appLocalDb());
    },
    true);

// Takes the store from the provider above and not from DbLocalPrefDatasource directly, so this
// code does not depend on which store it is.
const Provider<LocalPrefRepository> localPrefRepositoryProvider(
    "localPrefRepositoryProvider",
    [](Ref &ref) { return std::make_shared<LocalPrefRepository>(ref.read(dbLocalPrefDatasourceProvider)); },
    true);

} // namespace zarizo
