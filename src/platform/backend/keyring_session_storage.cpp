#include "platform/backend/keyring_session_storage.h"
#include "platform/backend/backend_http.h"

#include "platform/keyring/keyring.h"

#include <exception>

namespace zarizo {

namespace {
void logKeyringFailure(const char *what) {
  backendLogWarning(QStringLiteral("the keyring refused to ") + QString::fromLatin1(what) +
                    QStringLiteral(" the session"));
}
} // namespace

KeyringSessionStorage::KeyringSessionStorage(std::shared_ptr<Keyring> keyring)
    : keyring_(std::move(keyring)) {}

QCoro::Task<std::optional<QString>> KeyringSessionStorage::getItem(QString key) {
  auto keyring = keyring_;
  std::optional<QByteArray> secret;
  try {
    secret = co_await keyring->read(key);
  } catch (const std::exception &) {
    logKeyringFailure("read");
    co_return std::nullopt;
  }
  if (!secret)
    co_return std::nullopt;
  co_return QString::fromUtf8(*secret);
}

QCoro::Task<bool> KeyringSessionStorage::setItem(QString key, QString value) {
  auto keyring = keyring_;
  const QByteArray secret = value.toUtf8();
  try {
    co_await keyring->write(
        key, secret, keyring->service() + QStringLiteral(" sign-in session (") + key + QLatin1Char(')'));
  } catch (const std::exception &) {
    logKeyringFailure("store");
    co_return false;
  }
  co_return true;
}

QCoro::Task<bool> KeyringSessionStorage::removeItem(QString key) {
  auto keyring = keyring_;
  try {
    co_await keyring->remove(key);
  } catch (const std::exception &) {
    logKeyringFailure("remove");
    co_return false;
  }
  co_return true;
}

} // namespace zarizo
