#include "platform/backend/keyring_session_storage.h"
#include "platform/backend/backend_http.h"

#include "platform/keyring/keyring.h"

#include <QSet>

#include <exception>

namespace zarizo {

namespace {

// A keyring that did not answer may still hold or take the session later; a
// refusal is the keyring's (or its user's) no. The log tells them apart.
void logKeyringFailure(const char *what, const std::exception &error, const QString &after = {}) {
  const QString verb = QString::fromLatin1(what);
  QString line;
  if (dynamic_cast<const KeyringNoAnswer *>(&error))
    line = QStringLiteral("the keyring did not answer in time to ") + verb + QStringLiteral(" the session");
  else if (dynamic_cast<const KeyringRefused *>(&error))
    line = QStringLiteral("the keyring refused to ") + verb + QStringLiteral(" the session");
  else
    line = QStringLiteral("the keyring could not ") + verb + QStringLiteral(" the session (") +
           QString::fromUtf8(error.what()) + QLatin1Char(')');
  backendLogWarning(after.isEmpty() ? line : line + QStringLiteral("; ") + after);
}

// The void keys whose removal is being asked for now, so that every client
// of a run does not ask again while the keyring keeps one waiting.
QSet<QString> &purging() {
  static QSet<QString> keys;
  return keys;
}

// Runs on by itself: the start that found the key void does not wait for a
// keyring that may not answer.
QCoro::Task<void> purgeVoided(std::shared_ptr<Keyring> keyring, std::shared_ptr<VoidedSessionKeys> voided,
                              QString key) {
  const QString id = keyring->service() + QLatin1Char('\n') + key;
  if (purging().contains(id))
    co_return;
  purging().insert(id);
  bool removed = false;
  try {
    co_await keyring->remove(key);
    removed = true;
  } catch (const std::exception &error) {
    logKeyringFailure("remove", error, QStringLiteral("it stays void and is removed at a later start"));
  }
  purging().remove(id);
  if (removed)
    voided->remove(key);
}

} // namespace

KeyringSessionStorage::KeyringSessionStorage(std::shared_ptr<Keyring> keyring,
                                             std::shared_ptr<VoidedSessionKeys> voided)
    : keyring_(std::move(keyring)), voided_(std::move(voided)) {}

QCoro::Task<std::optional<QString>> KeyringSessionStorage::getItem(QString key) {
  auto keyring = keyring_;
  if (voided_ && !sweptVoided_) {
    sweptVoided_ = true;
    for (const QString &other : voided_->keys())
      if (other != key) [[maybe_unused]]
        auto purge = purgeVoided(keyring, voided_, other);
  }
  if (voided_ && voided_->contains(key)) {
    // Signed out: whatever the keyring still holds under the key is not
    // read, and goes once the keyring takes its removal.
    [[maybe_unused]] auto purge = purgeVoided(keyring, voided_, key);
    co_return std::nullopt;
  }
  std::optional<QByteArray> secret;
  try {
    secret = co_await keyring->read(key);
  } catch (const std::exception &error) {
    logKeyringFailure("read", error,
                      QStringLiteral("signed out for now, the stored session is left as it is"));
    co_return std::nullopt;
  }
  if (!secret)
    co_return std::nullopt;
  co_return QString::fromUtf8(*secret);
}

QCoro::Task<bool> KeyringSessionStorage::setItem(QString key, QString value) {
  auto keyring = keyring_;
  auto voided = voided_;
  const QByteArray secret = value.toUtf8();
  try {
    co_await keyring->write(
        key, secret, keyring->service() + QStringLiteral(" sign-in session (") + key + QLatin1Char(')'));
  } catch (const std::exception &error) {
    // A void key stays void: the keyring may still hold the old session.
    logKeyringFailure("store", error);
    co_return false;
  }
  if (voided)
    voided->remove(key);
  co_return true;
}

QCoro::Task<bool> KeyringSessionStorage::removeItem(QString key) {
  auto keyring = keyring_;
  auto voided = voided_;
  // Noted before the keyring is asked: a process that ends while the keyring
  // keeps it waiting must not find the session at its next start.
  if (voided)
    voided->add(key);
  try {
    co_await keyring->remove(key);
  } catch (const std::exception &error) {
    logKeyringFailure("remove", error,
                      voided ? QStringLiteral("it is kept as signed out and removed at a later start")
                             : QString());
    co_return false;
  }
  if (voided)
    voided->remove(key);
  co_return true;
}

} // namespace zarizo
