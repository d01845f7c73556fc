#include "platform/crypto/encryption_passphrase.h"

#include "platform/crypto/crypto_error.h"

#include <mutex>

namespace zarizo::Utils {
namespace {

std::mutex &passphraseMutex() {
  static std::mutex mutex;
  return mutex;
}
QString &passphraseValue() {
  static QString value;
  return value;
}

} // namespace

void setEncryptionPassphrase(const QString &passphrase) {
  std::lock_guard lock(passphraseMutex());
  passphraseValue() = passphrase;
}

QString encryptionPassphrase() {
  std::lock_guard lock(passphraseMutex());
  return passphraseValue();
}

QString requireEncryptionPassphrase() {
  QString passphrase = encryptionPassphrase();
  if (passphrase.isEmpty())
    throw CryptoError("the encryption passphrase is not set");
  return passphrase;
}

} // namespace zarizo::Utils
