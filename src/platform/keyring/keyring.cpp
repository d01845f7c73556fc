#include "platform/keyring/keyring.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <QtDebug>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>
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

bool refused(QKeychain::Error error) {
  return error == QKeychain::AccessDenied || error == QKeychain::AccessDeniedByUser;
}

} // namespace keyring_files

using namespace keyring_files;

Keyring::Keyring(QString service, QString fallbackFolder, Backend backend, int timeoutMs)
    : service_(std::move(service)), fallbackFolder_(std::move(fallbackFolder)), backend_(backend),
      timeoutMs_(timeoutMs) {}

QString Keyring::fallbackPath(const QString &key) const {
  const QString safeService = QString::fromLatin1(QUrl::toPercentEncoding(service_));
  const QString safeKey = QString::fromLatin1(QUrl::toPercentEncoding(key));
  return fallbackFolder_ + QStringLiteral("/keyring/") + safeService + QStringLiteral("/") + safeKey;
}

namespace keyring_jobs {

struct JobOutcome {
  QKeychain::Error error = QKeychain::NoBackendAvailable;
  bool answered = false;
};

// Waits for a started keychain job. A keyring that does not answer in time
// counts as absent; the job then deletes itself whenever it ends.
QCoro::Task<JobOutcome> finished(QKeychain::Job *job, int timeoutMs) {
  auto done = co_await qCoro(job, &QKeychain::Job::finished, std::chrono::milliseconds(timeoutMs));
  if (!done) {
    QObject::connect(job, &QKeychain::Job::finished, job, &QObject::deleteLater);
    co_return JobOutcome{};
  }
  co_return JobOutcome{job->error(), true};
}

template <class JobT> std::unique_ptr<JobT> makeJob(const QString &service, const QString &key) {
  auto job = std::make_unique<JobT>(service);
  job->setAutoDelete(false);
  job->setInsecureFallback(false);
  job->setKey(key);
  return job;
}

[[noreturn]] void refusedError(const QKeychain::Job &job) {
  throw KeyringError("the keyring refused access: " + job.errorString().toStdString());
}

} // namespace keyring_jobs

QCoro::Task<Keyring::KeychainAnswer> Keyring::keychainRead(const QString &key) {
  if (backend_ == Backend::FileOnly || keychainMissing_)
    co_return KeychainAnswer{};
  auto job = keyring_jobs::makeJob<QKeychain::ReadPasswordJob>(service_, key);
  job->start();
  const keyring_jobs::JobOutcome outcome = co_await keyring_jobs::finished(job.get(), timeoutMs_);
  if (!outcome.answered) {
    (void)job.release();
    keychainMissing_ = true;
    co_return KeychainAnswer{};
  }
  if (outcome.error == QKeychain::NoError)
    co_return KeychainAnswer{Outcome::Done, job->binaryData()};
  if (outcome.error == QKeychain::EntryNotFound)
    co_return KeychainAnswer{Outcome::NotFound, {}};
  if (refused(outcome.error))
    keyring_jobs::refusedError(*job);
  keychainMissing_ = true;
  co_return KeychainAnswer{};
}

QCoro::Task<Keyring::Outcome> Keyring::keychainWrite(const QString &key, const QByteArray &secret) {
  if (backend_ == Backend::FileOnly || keychainMissing_)
    co_return Outcome::Unavailable;
  auto job = keyring_jobs::makeJob<QKeychain::WritePasswordJob>(service_, key);
  job->setBinaryData(secret);
  job->start();
  const keyring_jobs::JobOutcome outcome = co_await keyring_jobs::finished(job.get(), timeoutMs_);
  if (!outcome.answered) {
    (void)job.release();
    keychainMissing_ = true;
    co_return Outcome::Unavailable;
  }
  if (outcome.error == QKeychain::NoError)
    co_return Outcome::Done;
  if (refused(outcome.error))
    keyring_jobs::refusedError(*job);
  keychainMissing_ = true;
  co_return Outcome::Unavailable;
}

QCoro::Task<Keyring::Outcome> Keyring::keychainRemove(const QString &key) {
  if (backend_ == Backend::FileOnly || keychainMissing_)
    co_return Outcome::Unavailable;
  auto job = keyring_jobs::makeJob<QKeychain::DeletePasswordJob>(service_, key);
  job->start();
  const keyring_jobs::JobOutcome outcome = co_await keyring_jobs::finished(job.get(), timeoutMs_);
  if (!outcome.answered) {
    (void)job.release();
    keychainMissing_ = true;
    co_return Outcome::Unavailable;
  }
  if (outcome.error == QKeychain::NoError)
    co_return Outcome::Done;
  if (outcome.error == QKeychain::EntryNotFound)
    co_return Outcome::NotFound;
  if (refused(outcome.error))
    keyring_jobs::refusedError(*job);
  keychainMissing_ = true;
  co_return Outcome::Unavailable;
}

QCoro::Task<std::optional<QByteArray>> Keyring::read(QString key) {
  const KeychainAnswer answer = co_await keychainRead(key);
  if (answer.outcome == Outcome::Done)
    co_return answer.data;
  // Also after NotFound: a secret written while no keyring ran stays usable.
  const QString path = fallbackPath(key);
  QFuture<FileResult> reading = QtConcurrent::run(readSecretFile, path);
  const FileResult result = co_await reading;
  co_return checked(result).data;
}

QCoro::Task<void> Keyring::write(QString key, QByteArray secret) {
  const QString path = fallbackPath(key);
  if (co_await keychainWrite(key, secret) == Outcome::Done) {
    // The keyring holds it now; no copy stays on disk.
    QFuture<FileResult> removing = QtConcurrent::run(removeSecretFile, path);
    checked(co_await removing);
    co_return;
  }
  QFuture<FileResult> writing = QtConcurrent::run(writeSecretFile, path, secret);
  checked(co_await writing);
}

QCoro::Task<void> Keyring::remove(QString key) {
  co_await keychainRemove(key);
  const QString path = fallbackPath(key);
  QFuture<FileResult> removing = QtConcurrent::run(removeSecretFile, path);
  checked(co_await removing);
}

} // namespace zarizo
