#pragma once

#include "platform/async/clock.h"
#include "platform/backend/session_storage.h"

#include <memory>

namespace zarizo::test {

// The kept session, read back as slowly as a keyring may answer (on the
// process clock, so a virtual one decides when the read ends).
class SlowSessionStorage final : public SessionStorage {
public:
  SlowSessionStorage(std::shared_ptr<SessionStorage> inner, int readMs)
      : inner_(std::move(inner)), readMs_(readMs) {}
  QCoro::Task<std::optional<QString>> getItem(QString key) override {
    co_await delay(readMs_);
    co_return co_await inner_->getItem(key);
  }
  QCoro::Task<bool> setItem(QString key, QString value) override { return inner_->setItem(key, value); }
  QCoro::Task<bool> removeItem(QString key) override { return inner_->removeItem(key); }

private:
  std::shared_ptr<SessionStorage> inner_;
  int readMs_;
};

} // namespace zarizo::test
