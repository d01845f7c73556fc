#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>

namespace zarizo {

class KeyringError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Secrets at rest. The operating system's keyring (Secret Service through
// QtKeychain) holds them; where no keyring service runs (CI, bare sessions)
// each secret is a file readable by the owner only (0600, in a 0700 folder)
// under the fallback folder. A keyring that refuses access raises
// KeyringError instead of falling back: the user said no.
// Used on the UI thread; nothing here blocks it.
class Keyring {
public:
  enum class Backend { Automatic, FileOnly };

  Keyring(QString service, QString fallbackFolder, Backend backend = Backend::Automatic,
          int timeoutMs = 5000);

  const QString &service() const { return service_; }
  QString fallbackPath(const QString &key) const;

  // nullopt when nothing is stored under key.
  QCoro::Task<std::optional<QByteArray>> read(QString key);
  QCoro::Task<void> write(QString key, QByteArray secret);
  QCoro::Task<void> remove(QString key);

private:
  enum class Outcome { Done, NotFound, Unavailable };
  struct KeychainAnswer {
    Outcome outcome = Outcome::Unavailable;
    QByteArray data;
  };
  QCoro::Task<KeychainAnswer> keychainRead(const QString &key);
  QCoro::Task<Outcome> keychainWrite(const QString &key, const QByteArray &secret);
  QCoro::Task<Outcome> keychainRemove(const QString &key);

  QString service_;
  QString fallbackFolder_;
  Backend backend_;
  int timeoutMs_;
  bool keychainMissing_ = false;
};

} // namespace zarizo
