#pragma once

#include "platform/crypto/crypto_error.h"

#include <QByteArray>
#include <QString>

#include <utility>

// Text encrypted for the backend in OpenSSL's salted passphrase format
// ("Salted__", 8-byte salt, AES-256-CBC with PKCS#7 padding, key and IV from
// EVP_BytesToKey with MD5 and one round), carried as Base64. Other clients of
// the backend read and write the same texts, so the format is fixed.
namespace zarizo::Utils {

// Throws CryptoError.
QString encryptSaltedAes(const QString &plainText, const QString &passphrase);
// Throws CryptoError when the text is not Base64, is too short, is not whole
// blocks, or does not unpad (the usual sign of a wrong passphrase).
QString decryptSaltedAes(const QString &encrypted, const QString &passphrase);

// Key (32 bytes) and IV (16 bytes) for a passphrase and an 8-byte salt. Each
// UTF-16 code unit of the passphrase contributes its low 8 bits.
std::pair<QByteArray, QByteArray> deriveKeyAndIV(const QString &passphrase, const QByteArray &salt);
// Eight bytes from the system's secure random source, each in 1..245.
QByteArray genRandomWithNonZero();

} // namespace zarizo::Utils
