#include "platform/keyring/keyring.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutex>
#include <QPromise>
#include <QSaveFile>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <QtDebug>

#include <qcoro/qcorofuture.h>
#include <qt6keychain/keychain.h>

#include <chrono>

namespace zarizo {
namespace keyring_files {

constexpr QFileDevice::Permissions kOwnerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kOwnerOnlyFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// File work runs on a pool thread; its failure comes back as text so the
// error keeps its type when it is raised again on the UI thread.
struct FileResult {
  std::optional<QByteArray> data;
  QString error;
};

FileResult readSecretFile(const QString &path) {
  QFile file(path);
  if (!file.exists())
    return {};
  if (!file.open(QIODevice::ReadOnly))
    return {std::nullopt, QStringLiteral("cannot read the secret file ") + path};
  return {file.readAll(), {}};
}

FileResult writeSecretFile(const QString &path, const QByteArray &secret) {
  const QString folder = QFileInfo(path).absolutePath();
  if (!QDir().mkpath(folder) || !QFile::setPermissions(folder, kOwnerOnlyFolder))
    return {std::nullopt, QStringLiteral("cannot prepare the secret folder ") + folder};
  QSaveFile file(path);
  // Owner-only before the first byte of the secret is written.
  if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(kOwnerOnlyFile) ||
      file.write(secret) != secret.size() || !file.commit())
    return {std::nullopt, QStringLiteral("cannot write the secret file ") + path};
  return {};
}

FileResult removeSecretFile(const QString &path) {
  if (QFile::exists(path) && !QFile::remove(path))
    return {std::nullopt, QStringLiteral("cannot remove the secret file ") + path};
  return {};
}

const FileResult &checked(const FileResult &result) {
  if (!result.error.isEmpty())
    throw KeyringError(result.error.toStdString());
  return result;
}

} // namespace keyring_files

using namespace keyring_files;

namespace keyring_system {

// QtKeychain's answers in the terms the Keyring decides on.
KeychainAccess::Status statusOf(QKeychain::Error error) {
  switch (error) {
  case QKeychain::NoError:
    return KeychainAccess::Status::Done;
  case QKeychain::EntryNotFound:
    return KeychainAccess::Status::NotFound;
  case QKeychain::NoBackendAvailable:
  case QKeychain::NotImplemented:
    return KeychainAccess::Status::NoService;
  case QKeychain::AccessDenied:
  case QKeychain::AccessDeniedByUser:
    return KeychainAccess::Status::Refused;
  default:
    return KeychainAccess::Status::Failed;
  }
}

// Blocking D-Bus questions; run on a pool thread. The bus name of the
// keyring service that runs or can be started; empty when there is none.
QString keyringServiceRuns() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || !bus.interface())
    return QString();
  const QStringList names = {QStringLiteral("org.freedesktop.secrets"), QStringLiteral("org.kde.kwalletd6"),
                             QStringLiteral("org.kde.kwalletd5")};
  QDBusConnectionInterface *bus_interface = bus.interface();
  const QDBusReply<QStringList> activatable = bus_interface->activatableServiceNames();
  for (const QString &name : names) {
    if (bus_interface->isServiceRegistered(name).value())
      return name;
    if (activatable.isValid() && activatable.value().contains(name))
      return name;
  }
  return QString();
}

// QtKeychain names every item of ours alike; the Secret Service's item gets
// the label that says what it holds. Best effort: an item left with
// QtKeychain's label still works. then runs once the labels are set (or
// could not be).
void labelSecretServiceItem(const QString &service, const QString &key, const QString &label,
                            std::function<void()> then) {
  static const QMetaType registered = qDBusRegisterMetaType<QMap<QString, QString>>();
  Q_UNUSED(registered);
  QDBusConnection bus = QDBusConnection::sessionBus();
  const QString secrets = QStringLiteral("org.freedesktop.secrets");
  QDBusMessage search = QDBusMessage::createMethodCall(secrets, QStringLiteral("/org/freedesktop/secrets"),
                                                       QStringLiteral("org.freedesktop.Secret.Service"),
                                                       QStringLiteral("SearchItems"));
  // QtKeychain's attributes: the key is the "user", the service the "server".
  QMap<QString, QString> attributes{{QStringLiteral("user"), key}, {QStringLiteral("server"), service}};
  search << QVariant::fromValue(attributes);
  auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(search, 5000));
  QObject::connect(
      watcher, &QDBusPendingCallWatcher::finished, watcher,
      [label, secrets, then = std::move(then)](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QList<QDBusObjectPath>, QList<QDBusObjectPath>> found = *w;
        const QList<QDBusObjectPath> items =
            found.isError() ? QList<QDBusObjectPath>() : found.argumentAt<0>();
        auto left = std::make_shared<int>(int(items.size()));
        if (*left == 0) {
          then();
          return;
        }
        for (const QDBusObjectPath &item : items) {
          QDBusMessage set = QDBusMessage::createMethodCall(
              secrets, item.path(), QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
          set << QStringLiteral("org.freedesktop.Secret.Item") << QStringLiteral("Label")
              << QVariant::fromValue(QDBusVariant(label));
          auto *setting = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(set, 5000));
          QObject::connect(setting, &QDBusPendingCallWatcher::finished, setting,
                           [left, then](QDBusPendingCallWatcher *sw) {
                             sw->deleteLater();
                             if (--*left == 0)
                               then();
                           });
        }
      });
}

// The thread every job of the system keychain runs on, for the life of the
// application: a Secret Service read takes a few round trips over the bus,
// each answered on the event loop of the thread that asked, and on the UI
// thread the first of them would wait until the window is made. One thread
// for all, so that the library under QtKeychain keeps its connection and
// its signals on one event loop.
class KeychainThread {
public:
  // The object whose thread runs the jobs; made on first use.
  static QObject *context() {
    QMutexLocker lock(&mutex());
    if (!context_) {
      thread_ = new QThread;
      thread_->setObjectName(QStringLiteral("keychain"));
      context_ = new QObject;
      context_->moveToThread(thread_);
      thread_->start();
      // Ended with the application object, before the statics go.
      qAddPostRoutine(&KeychainThread::stop);
    }
    return context_;
  }

private:
  static QMutex &mutex() {
    static QMutex m;
    return m;
  }
  static void stop() {
    QMutexLocker lock(&mutex());
    if (!thread_)
      return;
    // Deleted as the thread ends, on the thread.
    context_->deleteLater();
    thread_->quit();
    // A question to a bus that hangs must not hold the exit: such a thread
    // is left to the end of the process.
    if (thread_->wait(QDeadlineTimer(2000)))
      delete thread_;
    thread_ = nullptr;
    context_ = nullptr;
  }
  static inline QThread *thread_ = nullptr;
  static inline QObject *context_ = nullptr;
};

// Runs op through QtKeychain on the calling thread (the keychain thread) and
// calls done there with its answer. labelled: the item gets its label once
// written.
void runJob(KeychainAccess::Op op, const QString &service, const QString &key, const QByteArray &secret,
            bool labelled, const QString &label, std::function<void(KeychainAccess::Answer)> done) {
  using Op = KeychainAccess::Op;
  QKeychain::Job *job = nullptr;
  switch (op) {
  case Op::Read:
    job = new QKeychain::ReadPasswordJob(service);
    break;
  case Op::Write: {
    auto *writing = new QKeychain::WritePasswordJob(service);
    writing->setBinaryData(secret);
    job = writing;
    break;
  }
  case Op::Remove:
    job = new QKeychain::DeletePasswordJob(service);
    break;
  }
  // The job deletes itself once it has answered, also after the Keyring
  // stopped waiting for it.
  job->setAutoDelete(true);
  job->setInsecureFallback(false);
  job->setKey(key);
  QObject::connect(job, &QKeychain::Job::finished, job, [job, done = std::move(done), labelled, label] {
    KeychainAccess::Answer answer;
    answer.status = statusOf(job->error());
    answer.message = job->errorString();
    if (auto *reading = qobject_cast<QKeychain::ReadPasswordJob *>(job))
      answer.data = reading->binaryData();
    if (labelled && answer.status == KeychainAccess::Status::Done) {
      // Answered once the item has its label: a write that has returned
      // left nothing half done.
      labelSecretServiceItem(job->service(), job->key(), label,
                             [done, answer]() mutable { done(std::move(answer)); });
      return;
    }
    done(std::move(answer));
  });
  job->start();
}

class SystemKeychain : public KeychainAccess {
public:
  QCoro::Task<bool> present() override {
    QFuture<QString> asking = QtConcurrent::run(keyringServiceRuns);
    const QString name = co_await asking;
    setName(name);
    co_return !name.isEmpty();
  }

  QString name() const override {
    QMutexLocker lock(&named_->mutex);
    return QStringLiteral("the keyring service ") + named_->name;
  }

  void start(Op op, const QString &service, const QString &key, const QByteArray &secret,
             const QString &label, std::function<void(Answer)> done) override {
    bool labelled = false;
    {
      QMutexLocker lock(&named_->mutex);
      labelled = op == Op::Write && named_->name == QLatin1String("org.freedesktop.secrets");
    }
    // The answer goes back to the UI thread, which asked.
    QMetaObject::invokeMethod(
        KeychainThread::context(), [op, service, key, secret, labelled, label, done = std::move(done)] {
          runJob(op, service, key, secret, labelled, label, [done](Answer answer) {
            if (QCoreApplication *app = QCoreApplication::instance())
              QMetaObject::invokeMethod(app, [done, answer = std::move(answer)] { done(answer); });
          });
        });
  }

  bool readAhead(const QString &service, const QString &key, std::function<void(EarlyRead)> done) override {
    std::shared_ptr<Named> named = named_;
    QMetaObject::invokeMethod(KeychainThread::context(), [named, service, key, done = std::move(done)] {
      const QString name = keyringServiceRuns();
      {
        QMutexLocker lock(&named->mutex);
        named->name = name;
      }
      if (name.isEmpty()) {
        done(EarlyRead{false, Answer{Status::NoService, {}, {}}});
        return;
      }
      runJob(Op::Read, service, key, {}, false, {}, [done](Answer answer) { done(EarlyRead{true, answer}); });
    });
    return true;
  }

private:
  // The bus name of the keyring service, as the probe found it; asked on
  // the UI thread and on the keychain thread.
  struct Named {
    QMutex mutex;
    QString name;
  };
  void setName(const QString &name) {
    QMutexLocker lock(&named_->mutex);
    named_->name = name;
  }
  std::shared_ptr<Named> named_ = std::make_shared<Named>();
};

} // namespace keyring_system

std::shared_ptr<KeychainAccess> KeychainAccess::system() {
  return std::make_shared<keyring_system::SystemKeychain>();
}

Keyring::Keyring(QString service, QString fallbackFolder, Backend backend, int timeoutMs,
                 std::shared_ptr<KeychainAccess> access)
    : service_(std::move(service)), fallbackFolder_(std::move(fallbackFolder)), backend_(backend),
      timeoutMs_(timeoutMs), access_(access ? std::move(access) : KeychainAccess::system()) {}

QString Keyring::fallbackFolderIn(const QString &dataFolder) {
  return dataFolder + QStringLiteral("/secrets");
}

namespace {
Q_LOGGING_CATEGORY(lcKeyring, "zarizo.keyring")
}

// Once a process for each store: where its secrets are kept.
void Keyring::logStore(bool present) const {
  static QMutex mutex;
  static QSet<QString> logged;
  const QString store = present ? access_->name() : fallbackFolder_ + QStringLiteral("/keyring");
  {
    QMutexLocker lock(&mutex);
    if (logged.contains(service_ + store))
      return;
    logged.insert(service_ + store);
  }
  if (present)
    qCInfo(lcKeyring).noquote() << "secrets of" << service_ << "are kept in" << store;
  else
    qCInfo(lcKeyring).noquote() << "no keyring service runs in this session: secrets of" << service_
                                << "are kept in owner-only files under" << store;
}

namespace {
QString fallbackPathIn(const QString &folder, const QString &service, const QString &key) {
  const QString safeService = QString::fromLatin1(QUrl::toPercentEncoding(service));
  const QString safeKey = QString::fromLatin1(QUrl::toPercentEncoding(key));
  return folder + QStringLiteral("/keyring/") + safeService + QStringLiteral("/") + safeKey;
}
} // namespace

QString Keyring::fallbackPath(const QString &key) const {
  return fallbackPathIn(fallbackFolder_, service_, key);
}

namespace keyring_jobs {

using Answer = KeychainAccess::Answer;
using Status = KeychainAccess::Status;

// The first of the keyring's answer and the time-out wins; a late answer is
// dropped.
// An answer read ahead comes on the keychain's thread, its time-out on the
// UI thread.
template <typename T> struct Pending {
  QPromise<T> promise;
  QMutex mutex;
  bool settled = false;

  void settle(T answer) {
    QMutexLocker lock(&mutex);
    if (settled)
      return;
    settled = true;
    promise.addResult(std::move(answer));
    promise.finish();
  }
};
using PendingAnswer = Pending<Answer>;

KeychainAccess::Answer timedOut(int timeoutMs) {
  return {Status::NoAnswer, {}, QStringLiteral("no answer within %1 ms").arg(timeoutMs)};
}

const char *verb(KeychainAccess::Op op) {
  switch (op) {
  case KeychainAccess::Op::Read:
    return "read";
  case KeychainAccess::Op::Write:
    return "store";
  case KeychainAccess::Op::Remove:
    return "remove";
  }
  return "use";
}

} // namespace keyring_jobs

struct Keyring::Ahead {
  QString key;
  QFuture<KeychainAccess::EarlyRead> answer;
};

QCoro::Task<KeychainAccess::Answer> Keyring::ask(KeychainAccess::Op op, QString key, QByteArray secret,
                                                 QString label) {
  using keyring_jobs::Status;
  if (backend_ == Backend::FileOnly)
    co_return keyring_jobs::Answer{Status::NoService, {}, {}};
  // A read asked for ahead is waited for first: it says whether a keyring
  // runs, and a question after it is answered after it. The first question
  // about its key takes it: a read its answer, a write or a removal (after
  // which it is stale) nothing.
  std::optional<keyring_jobs::Answer> early;
  if (const std::shared_ptr<Ahead> ahead = ahead_) {
    const bool same = key == ahead->key;
    if (same)
      ahead_.reset();
    const KeychainAccess::EarlyRead got = co_await ahead->answer;
    if (got.present && !present_) {
      logStore(*got.present);
      present_ = got.present;
    }
    if (same && op == KeychainAccess::Op::Read)
      early = got.answer;
  }

  keyring_jobs::Answer answer;
  if (early) {
    answer = std::move(*early);
  } else {
    if (!present_) {
      std::shared_ptr<KeychainAccess> access = access_;
      const bool present = co_await access->present();
      if (!present_)
        logStore(present);
      present_ = present;
    }
    if (!*present_)
      co_return keyring_jobs::Answer{Status::NoService, {}, {}};

    auto pending = std::make_shared<keyring_jobs::PendingAnswer>();
    pending->promise.start();
    QFuture<keyring_jobs::Answer> answered = pending->promise.future();
    const int timeoutMs = timeoutMs_;
    QTimer::singleShot(timeoutMs, QCoreApplication::instance(),
                       [pending, timeoutMs] { pending->settle(keyring_jobs::timedOut(timeoutMs)); });
    if (label.isEmpty())
      label = service_ + QStringLiteral(": ") + key;
    access_->start(op, service_, key, secret, label,
                   [pending](keyring_jobs::Answer answer) { pending->settle(std::move(answer)); });
    answer = co_await answered;
  }
  switch (answer.status) {
  case Status::Done:
  case Status::NotFound:
    break;
  case Status::NoService:
    // The service went away (or never held anything): the files take over.
    if (present_.value_or(false))
      logStore(false);
    present_ = false;
    break;
  // The cause goes in brackets: the log's scrubber takes a "secret:" for a
  // field and would hide the word after it.
  case Status::Refused:
    throw KeyringRefused(std::string("the keyring refused to ") + keyring_jobs::verb(op) + " a secret (" +
                         answer.message.toStdString() + ")");
  case Status::NoAnswer:
    throw KeyringNoAnswer(std::string("the keyring did not answer when asked to ") + keyring_jobs::verb(op) +
                          " a secret (" + answer.message.toStdString() + ")");
  case Status::Failed:
    throw KeyringUnavailable(std::string("the keyring could not ") + keyring_jobs::verb(op) + " a secret (" +
                             answer.message.toStdString() + ")");
  }
  co_return answer;
}

void Keyring::readAhead(const QString &key) {
  if (backend_ == Backend::FileOnly || present_ || ahead_)
    return;
  auto pending = std::make_shared<keyring_jobs::Pending<KeychainAccess::EarlyRead>>();
  pending->promise.start();
  if (!access_->readAhead(service_, key,
                          [pending](KeychainAccess::EarlyRead got) { pending->settle(std::move(got)); }))
    return;
  // A keyring that hangs is given up on as in any other question; whether
  // one runs is then still unknown.
  const int timeoutMs = timeoutMs_;
  QTimer::singleShot(timeoutMs, QCoreApplication::instance(), [pending, timeoutMs] {
    pending->settle(KeychainAccess::EarlyRead{std::nullopt, keyring_jobs::timedOut(timeoutMs)});
  });
  ahead_ = std::make_shared<Ahead>(Ahead{key, pending->promise.future()});
}

QCoro::Task<std::optional<QByteArray>> Keyring::read(QString key) {
  const KeychainAccess::Answer answer = co_await ask(KeychainAccess::Op::Read, key, QByteArray());
  if (answer.status == KeychainAccess::Status::Done)
    co_return answer.data;
  // Also after NotFound: a secret written while no keyring ran stays usable.
  const QString path = fallbackPath(key);
  QFuture<FileResult> reading = QtConcurrent::run(readSecretFile, path);
  const FileResult result = co_await reading;
  if (checked(result).data || earlierFallbackFolder_.isEmpty())
    co_return result.data;
  // Written by an earlier version into the folder it used then: moved to
  // the keyring (or the one folder) before the earlier file goes.
  const QString earlierPath = fallbackPathIn(earlierFallbackFolder_, service_, key);
  QFuture<FileResult> readingEarlier = QtConcurrent::run(readSecretFile, earlierPath);
  const FileResult found = co_await readingEarlier;
  if (!checked(found).data)
    co_return std::nullopt;
  co_await write(key, *found.data);
  QFuture<FileResult> removing = QtConcurrent::run(removeSecretFile, earlierPath);
  checked(co_await removing);
  co_return found.data;
}

QCoro::Task<void> Keyring::write(QString key, QByteArray secret, QString label) {
  const QString path = fallbackPath(key);
  const KeychainAccess::Answer answer = co_await ask(KeychainAccess::Op::Write, key, secret, label);
  if (answer.status == KeychainAccess::Status::Done) {
    // The keyring holds it now; no copy stays on disk.
    QFuture<FileResult> removing = QtConcurrent::run(removeSecretFile, path);
    checked(co_await removing);
    co_return;
  }
  QFuture<FileResult> writing = QtConcurrent::run(writeSecretFile, path, secret);
  checked(co_await writing);
}

QCoro::Task<void> Keyring::remove(QString key) {
  co_await ask(KeychainAccess::Op::Remove, key, QByteArray());
  const QString path = fallbackPath(key);
  QFuture<FileResult> removing = QtConcurrent::run(removeSecretFile, path);
  checked(co_await removing);
}

} // namespace zarizo
