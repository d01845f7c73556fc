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

// The keyring said nothing within the time-out (a prompt left open, a
// service that hangs): it may still do what it was asked, later.
class KeyringNoAnswer : public KeyringUnavailable {
public:
  using KeyringUnavailable::KeyringUnavailable;
};

// The keyring answered that it will not give or take the secret (a locked
// collection, a user who said no).
class KeyringRefused : public KeyringError {
public:
  using KeyringError::KeyringError;
};

// The system keyring as the Keyring sees it. The default one speaks to the
// Secret Service (or KWallet) through QtKeychain; tests give their own.
class KeychainAccess {
public:
  enum class Op { Read, Write, Remove };
  // NoAnswer is the Keyring's own, for a keychain that did not answer
  // within the time-out; a keychain never answers it.
  enum class Status { Done, NotFound, NoService, Refused, Failed, NoAnswer };
  struct Answer {
    Status status = Status::Failed;
    QByteArray data;
    QString message;
  };
  // A read asked for ahead: whether a keyring service runs (unknown when
  // the keyring did not answer in time) and its answer.
  struct EarlyRead {
    std::optional<bool> present;
    Answer answer;
  };

  virtual ~KeychainAccess() = default;
  // Whether a keyring service exists in this session at all. Asked once.
  virtual QCoro::Task<bool> present() = 0;
  // The keyring's name for the log, once present() has answered.
  virtual QString name() const { return QStringLiteral("the system keyring"); }
  // Starts op on the calling (UI) thread and calls done with its answer, at
  // most once and on the same thread; a keyring that hangs may never call it.
  // label names a written item in the keyring's own lists.
  virtual void start(Op op, const QString &service, const QString &key, const QByteArray &secret,
                     const QString &label, std::function<void(Answer)> done) = 0;
  // Asks present() and, where a keyring runs, reads key, on a thread of the
  // keychain's own: the answer can come before the UI thread first turns
  // its event loop. done is called at most once, on any thread. False where
  // the keychain reads nothing ahead (done is then never called).
  virtual bool readAhead(const QString & /*service*/, const QString & /*key*/,
                         std::function<void(EarlyRead)> /*done*/) {
    return false;
  }

  static std::shared_ptr<KeychainAccess> system();
};

// Secrets at rest. The operating system's keyring holds them; where no
// keyring service runs (CI, bare sessions) each secret is a file readable by
// the owner only (0600, in a 0700 folder) under the fallback folder. A
// keyring that refuses access raises KeyringError, and one that runs but
// does not answer within the time-out (or fails in a way it does not
// explain) raises KeyringUnavailable: neither falls back to the files, and
// neither is taken as "nothing stored". A time-out raises KeyringNoAnswer
// and a refusal KeyringRefused. Used on the UI thread; nothing here
// blocks it.
class Keyring {
public:
  enum class Backend { Automatic, FileOnly };

  Keyring(QString service, QString fallbackFolder, Backend backend = Backend::Automatic, int timeoutMs = 5000,
          std::shared_ptr<KeychainAccess> access = nullptr);

  const QString &service() const { return service_; }
  QString fallbackPath(const QString &key) const;
  // The one fallback folder of the application's secrets in its data folder.
  static QString fallbackFolderIn(const QString &dataFolder);
  // A folder whose fallback files an earlier version wrote: a secret found
  // only there is moved to where it belongs now when it is read.
  void setEarlierFallbackFolder(QString folder) { earlierFallbackFolder_ = std::move(folder); }

  // nullopt when nothing is stored under key.
  QCoro::Task<std::optional<QByteArray>> read(QString key);
  // label is what the keyring shows for the item; the service and key when
  // empty.
  QCoro::Task<void> write(QString key, QByteArray secret, QString label = {});
  QCoro::Task<void> remove(QString key);
  // Starts reading key at once, where the keychain can away from the UI
  // thread: for a secret a start needs before its window is made. Every
  // question to the keyring waits for that read; the first read of key
  // takes its answer (a write or removal of key before it drops it).
  void readAhead(const QString &key);

private:
  QCoro::Task<KeychainAccess::Answer> ask(KeychainAccess::Op op, QString key, QByteArray secret,
                                          QString label = {});
  void logStore(bool present) const;

  QString service_;
  QString fallbackFolder_;
  QString earlierFallbackFolder_;
  Backend backend_;
  int timeoutMs_;
  std::shared_ptr<KeychainAccess> access_;
  // Unknown until the first question; then whether a keyring service runs.
  std::optional<bool> present_;
  struct Ahead;
  std::shared_ptr<Ahead> ahead_;
};

} // namespace zarizo
