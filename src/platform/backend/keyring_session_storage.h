#pragma once

#include "platform/backend/session_storage.h"

#include <memory>

namespace zarizo {

class Keyring;

// The keys under which a signed-out session may still sit in the keyring: a
// removal that the keyring did not take (no answer, a refusal) or that had
// not been answered when the process ended. Kept in a small store that is
// not secret and answers at once (the platform preferences); it names keys
// only, never a session.
class VoidedSessionKeys {
public:
  virtual ~VoidedSessionKeys() = default;
  virtual bool contains(const QString &key) const = 0;
  virtual QStringList keys() const = 0;
  virtual void add(const QString &key) = 0;
  virtual void remove(const QString &key) = 0;
};

// The session storage of the application: the system keyring, or its
// owner-only file fallback. A keyring that refuses or fails reads as "no
// session" and a failed write is reported as such, so a refused keyring
// means signing in again next time, never a session kept in the clear.
//
// A removed item never comes back: the key is noted as void before the
// keyring is asked to remove it, and the note goes only once the keyring
// has removed it or a new value was written under the key. A void key reads
// as nothing, and reading it asks the keyring once more to remove what it
// holds. The first read of a storage also asks for the removal of what
// the other void keys hold (a sign-in's code verifier, say), before any
// sign-in of its own can write under them.
class KeyringSessionStorage final : public SessionStorage {
public:
  explicit KeyringSessionStorage(std::shared_ptr<Keyring> keyring,
                                 std::shared_ptr<VoidedSessionKeys> voided = nullptr);

  QCoro::Task<std::optional<QString>> getItem(QString key) override;
  QCoro::Task<bool> setItem(QString key, QString value) override;
  QCoro::Task<bool> removeItem(QString key) override;

private:
  std::shared_ptr<Keyring> keyring_;
  std::shared_ptr<VoidedSessionKeys> voided_;
  bool sweptVoided_ = false;
};

} // namespace zarizo
