/*
 * Keeps one preference record in memory in place of the stored one. Tests seed or inspect the
 * public fields directly, and the counters go up even for calls that then throw. A test calls
 * hold() before starting a read, and release() lets that read go on.
 */
#pragma once

#include "features/preference/infrastructure/local_pref_datasource.h"

#include <QFuture>
#include <QPromise>

#include <qcoro/qcorofuture.h>

#include <memory>
#include <optional>
#include <stdexcept>

namespace zarizo::test {

// An in-memory preference store whose reads can be held and whose writes can
// be made to fail.
class MemoryPrefDatasource : public LocalPrefDatasource {
public:
  std::optional<LocalPrefEntity> stored;
  int reads = 0;
  int writes = 0;
  bool failReads = false;
  bool failWrites = false;
  QList<QPair<QString, QList<ConnectionEntity>>> connectionWrites;
  // While set, reads wait until release() is called.
  std::shared_ptr<QPromise<void>> gate;

  void hold() {
    gate = std::make_shared<QPromise<void>>();
    gate->start();
  }
  void release() {
    // The gate stays set after finishing, so later reads find a finished future and go straight
    // on.
    if (gate)
      gate->finish();
  }

  QCoro::Task<LocalPrefEntity> getPref() override {
    ++reads;
    // The local copy keeps the promise alive while the read is suspended, even if gate is replaced
    // meanwhile.
    if (auto g = gate) {
      QFuture<void> open = g->future();
      co_await open;
    }
    // Checked after the wait, so a test can still choose failure while a read is held.
    if (failReads)
      throw std::runtime_error("disk I/O error");
    co_return stored.value_or(LocalPrefEntity{});
  }
  QCoro::Task<void> setPref(LocalPrefEntity record) override {
    ++writes;
    if (failWrites)
      throw std::runtime_error("database is locked");
    stored = std::move(record);
    co_return;
  }
  QCoro::Task<void> setConnectionList(QString provider, QList<ConnectionEntity> connections) override {
    connectionWrites.push_back({provider, connections});
    co_return;
  }
  QCoro::Task<QList<ConnectionEntity>> searchConnectionList(QString) override {
    co_return QList<ConnectionEntity>();
  }
};

} // namespace zarizo::test
