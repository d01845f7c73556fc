#pragma once

#include "platform/backend/session_storage.h"

#include <memory>

namespace zarizo {

class Keyring;

// The session storage of the application: the system keyring, or its
// owner-only file fallback. A keyring that refuses or fails reads as "no
// session" and a failed write is reported as such, so a refused keyring
// means signing in again next time, never a session kept in the clear.
class KeyringSessionStorage final : public SessionStorage {
public:
  explicit KeyringSessionStorage(std::shared_ptr<Keyring> keyring);

  QCoro::Task<std::optional<QString>> getItem(QString key) override;
  QCoro::Task<bool> setItem(QString key, QString value) override;
  QCoro::Task<bool> removeItem(QString key) override;

private:
  std::shared_ptr<Keyring> keyring_;
};

} // namespace zarizo
