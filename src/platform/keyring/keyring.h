#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace zarizo {

class KeyringError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// A keyring runs but did not answer in time, or answered with an error that
// says nothing about what it holds. Not "no secret": the caller keeps what
// depends on the secret as it is and asks again later.
class KeyringUnavailable : public KeyringError {
public:
  using KeyringError::KeyringError;
};

// The system keyring as the Keyring sees it. The default one speaks to the
// Secret Service (or KWallet) through QtKeychain; tests give their own.
class KeychainAccess {
public:
  enum class Op { Read, Write, Remove };
  enum class Status { Done, NotFound, NoService, Refused, Failed };
  struct Answer {
    Status status = Status::Failed;
    QByteArray data;
    QString message;
  };

  virtual ~KeychainAccess() = default;
  // Whether a keyring service exists in this session at all. Asked once.
  virtual QCoro::Task<bool> present() = 0;
  // Starts op on the calling (UI) thread and calls done with its answer, at
  // most once and on the same thread; a keyring that hangs may never call it.
  virtual void start(Op op, const QString &service, const QString &key, const QByteArray &secret,
                     std::function<void(Answer)> done) = 0;

  static std::shared_ptr<KeychainAccess> system();
};

// Secrets at rest. The operating system's keyring holds them; where no
// keyring service runs (CI, bare sessions) each secret is a file readable by
// the owner only (0600, in a 0700 folder) under the fallback folder. A
// keyring that refuses access raises KeyringError, and one that runs but
// does not answer within the time-out (or fails in a way it does not
// explain) raises KeyringUnavailable: neither falls back to the files, and
// neither is taken as "nothing stored". Used on the UI thread; nothing here
// blocks it.
class Keyring {
public:
  enum class Backend { Automatic, FileOnly };

  Keyring(QString service, QString fallbackFolder, Backend backend = Backend::Automatic, int timeoutMs = 5000,
          std::shared_ptr<KeychainAccess> access = nullptr);

  const QString &service() const { return service_; }
  QString fallbackPath(const QString &key) const;

  // nullopt when nothing is stored under key.
  QCoro::Task<std::optional<QByteArray>> read(QString key);
  QCoro::Task<void> write(QString key, QByteArray secret);
  QCoro::Task<void> remove(QString key);

private:
  QCoro::Task<KeychainAccess::Answer> ask(KeychainAccess::Op op, QString key, QByteArray secret);

  QString service_;
  QString fallbackFolder_;
  Backend backend_;
  int timeoutMs_;
  std::shared_ptr<KeychainAccess> access_;
  // Unknown until the first question; then whether a keyring service runs.
  std::optional<bool> present_;
};

} // namespace zarizo
